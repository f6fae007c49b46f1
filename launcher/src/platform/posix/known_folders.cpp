/*
 * Finds the desktop folder by XDG rules, from the environment and the user's "user-dirs.dirs"
 * file. Every lookup starts from an absolute HOME, without which there is no answer. A usable
 * configured entry comes first, then "Desktop" under the home folder. The folder is not checked
 * for existence.
 */
#include "platform/known_folders.hpp"

#include <fstream>
#include <string>
#include <string_view>

#include "platform/environment.hpp"

namespace vaelmoor::platform {
namespace {

namespace fs = std::filesystem;

// The XDG rules take relative values as invalid.
std::optional<fs::path> absolute_from_env(const char* name) {
    auto value = folder_from_env(name);
    if (!value || !value->is_absolute()) return std::nullopt;
    return value;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// One value of "user-dirs.dirs": a double-quoted "$HOME/..." or absolute
// path, with backslash escapes. Anything else is not a folder.
std::optional<fs::path> user_dir_value(std::string_view quoted, const fs::path& home) {
    // The size test comes first because a lone quote would pass as both the opening and the
    // closing one.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
    std::string text;
    const auto inner = quoted.substr(1, quoted.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // A backslash is dropped and the next character kept as it is, so `a\"b` becomes `a"b`; a
        // final lone backslash stays.
        if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
        text.push_back(inner[i]);
    }
    constexpr std::string_view home_prefix = "$HOME";
    if (text.starts_with(home_prefix)) {
        const std::string_view rest = std::string_view(text).substr(home_prefix.size());
        if (rest.empty()) return home;
        // With home /home/u, "$HOME/Desk" gives /home/u/Desk, while "$HOMEX" names another
        // variable and is refused.
        if (rest.front() != '/') return std::nullopt;
        return home / rest.substr(1);
    }
    if (text.starts_with('/')) return fs::path(text);
    return std::nullopt;
}

std::optional<fs::path> configured_desktop(const fs::path& config_home, const fs::path& home) {
    std::ifstream in(config_home / "user-dirs.dirs");
    constexpr std::string_view key = "XDG_DESKTOP_DIR=";
    std::optional<fs::path> found;
    std::string line;
    // The file is shell syntax, so a later assignment wins.
    while (std::getline(in, line)) {
        const auto entry = trimmed(line);
        if (!entry.starts_with(key)) continue;
        // An unusable value leaves an earlier good one in place. A missing file yields no lines,
        // so the result is none.
        if (auto value = user_dir_value(trimmed(entry.substr(key.size())), home)) found = std::move(value);
    }
    return found;
}

}  // namespace

std::optional<fs::path> user_desktop_folder() {
    const auto home = absolute_from_env("HOME");
    if (!home) return std::nullopt;
    // A relative or empty XDG_CONFIG_HOME counts as unset and falls back to ".config" under the
    // home folder.
    const auto config_home = absolute_from_env("XDG_CONFIG_HOME").value_or(*home / ".config");
    if (auto configured = configured_desktop(config_home, *home)) return configured;
    return *home / "Desktop";
}

std::optional<fs::path> folder_from_env(const char* name) {
    auto value = get_env(name);
    if (!value || value->empty()) return std::nullopt;
    return fs::path(*value);
}

}  // namespace vaelmoor::platform
