#include "update/manifest_paths.hpp"

#include <algorithm>
#include <array>

#include "core/ascii.hpp"

namespace vaelmoor {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// What an address carries as it is: a server decodes every escape, so each
// other byte, "%" among them, is sent escaped and reaches it as it was.
bool is_unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool names_drive(std::string_view path) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return path.size() >= 2 && letter(path[0]) && path[1] == ':';
}

// Windows opens a device for these names whatever extension follows, and
// drops the spaces before that extension when it looks.
bool is_device_name(std::string_view component) {
    std::string_view stem = component.substr(0, component.find('.'));
    while (stem.ends_with(' ')) stem.remove_suffix(1);
    for (const std::string_view name : {"CON", "PRN", "AUX", "NUL"})
        if (ascii_iequals(stem, name)) return true;
    if (stem.size() < 4) return false;
    const std::string_view prefix = stem.substr(0, 3);
    if (!ascii_iequals(prefix, "COM") && !ascii_iequals(prefix, "LPT")) return false;
    const std::string_view number = stem.substr(3);
    // The digits, and the superscripts one to three in UTF-8.
    static constexpr std::array<std::string_view, 3> superscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
           std::ranges::find(superscripts, number) != superscripts.end();
}

}  // namespace

std::expected<std::string, std::string> contained_manifest_path(std::string_view manifest_path) {
    if (!manifest_path.empty() && is_separator(manifest_path.front()))
        return std::unexpected(std::string("the path is absolute"));
    if (names_drive(manifest_path)) return std::unexpected(std::string("the path names a drive"));
    // No system takes a NUL in a file name: it would cut the path short and
    // name another file, the launcher itself among them.
    if (manifest_path.find('\0') != std::string_view::npos)
        return std::unexpected(std::string("the path holds a NUL character"));
    // On Windows a colon names a drive or a file's alternate data stream.
    if (manifest_path.find(':') != std::string_view::npos)
        return std::unexpected(std::string("the path holds a colon"));
    if (manifest_path.empty()) return std::unexpected(std::string("the path names no file"));

    // One file has one spelling: another one could pass for a different
    // file, the running launcher among them.
    std::string joined;
    std::size_t start = 0;
    while (start <= manifest_path.size()) {
        std::size_t end = start;
        while (end < manifest_path.size() && !is_separator(manifest_path[end])) ++end;
        const std::string_view component = manifest_path.substr(start, end - start);
        if (component == "..") return std::unexpected(std::string("the path leaves the installation folder"));
        if (component.empty() || component == ".")
            return std::unexpected(std::string("the path is not in its plain spelling"));
        // Windows drops a trailing dot or space, so two entries would name
        // one file.
        if (component.ends_with('.') || component.ends_with(' '))
            return std::unexpected(std::string("the path has a name ending in a dot or a space"));
        if (is_device_name(component)) return std::unexpected(std::string("the path names a device on Windows"));
        if (!joined.empty()) joined.push_back('/');
        joined.append(component);
        start = end + 1;
    }
    return joined;
}

std::string_view manifest_file_name(std::string_view manifest_path) {
    const auto last = manifest_path.find_last_of("/\\");
    return last == std::string_view::npos ? manifest_path : manifest_path.substr(last + 1);
}

std::string file_address(std::string_view base, std::string_view manifest_path) {
    std::string path(manifest_path);
    for (auto& c : path)
        if (c == '\\') c = '/';
    if (path.starts_with("packed/")) path.erase(0, 7);

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string address;
    address.reserve(base.size() + 7 + path.size() * 3);
    address.append(base).append("/files/");
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || is_unreserved(c)) {
            address.push_back(c);
        } else {
            address.push_back('%');
            address.push_back(hex[u >> 4]);
            address.push_back(hex[u & 0xF]);
        }
    }
    return address;
}

}  // namespace vaelmoor
