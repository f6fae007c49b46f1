// vaelmoor-manifest: the studio's side of signed updates.
//
//   vaelmoor-manifest keygen DIR
//   vaelmoor-manifest build FOLDER --version V [--build-time T] [--base-url U]
//   vaelmoor-manifest sign MANIFEST --key release.key
//   vaelmoor-manifest verify MANIFEST --pubkey HEX
//
// Results go to the standard output, errors to the standard error stream
// with exit code 1.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

#include "core/utf8.hpp"
#include "release_signing.hpp"
#include "update/installed_files.hpp"
#include "update/manifest.hpp"
#include "update/signature.hpp"

namespace {

using namespace vaelmoor;
namespace fs = std::filesystem;

constexpr std::string_view usage =
    "usage: vaelmoor-manifest keygen DIR\n"
    "       vaelmoor-manifest build FOLDER --version V [--build-time T] [--base-url U]\n"
    "       vaelmoor-manifest sign MANIFEST --key release.key\n"
    "       vaelmoor-manifest verify MANIFEST --pubkey HEX";

struct Arguments {
    std::string subject;                         // the one positional argument
    std::map<std::string, std::string> options;  // "--name" -> value
};

std::expected<Arguments, std::string> parse_arguments(std::span<char* const> args,
                                                      std::initializer_list<std::string_view> allowed) {
    Arguments parsed;
    bool have_subject = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg.starts_with("--")) {
            if (std::find(allowed.begin(), allowed.end(), arg) == allowed.end())
                return std::unexpected("unknown option " + std::string(arg));
            if (i + 1 == args.size()) return std::unexpected(std::string(arg) + " needs a value");
            if (!parsed.options.emplace(arg, args[++i]).second)
                return std::unexpected(std::string(arg) + " given twice");
        } else if (!have_subject) {
            parsed.subject = arg;
            have_subject = true;
        } else {
            return std::unexpected("unexpected argument " + std::string(arg));
        }
    }
    if (!have_subject) return std::unexpected(std::string("missing argument"));
    return parsed;
}

std::optional<std::string> option(const Arguments& args, const std::string& name) {
    const auto it = args.options.find(name);
    if (it == args.options.end()) return std::nullopt;
    return it->second;
}

std::expected<std::string, std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path_to_utf8(path));
    // In blocks, not byte by byte: a manifest runs to megabytes.
    std::string text;
    std::error_code size_error;
    if (const auto size = fs::file_size(path, size_error); !size_error) text.reserve(size);
    std::array<char, 1 << 16> block;
    while (in.read(block.data(), block.size()) || in.gcount() > 0)
        text.append(block.data(), static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::unexpected("cannot read " + path_to_utf8(path));
    return text;
}

std::string utc_now() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text;
}

bool is_utf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

std::expected<std::string, std::string> keygen(const Arguments& args) {
    auto key = ReleaseKey::generate();
    if (!key) return std::unexpected(key.error());
    if (auto written = key->write_pair(args.subject); !written) return std::unexpected(written.error());
    return key->public_key_hex();
}

std::expected<std::string, std::string> build(const Arguments& args) {
    const auto version = option(args, "--version");
    if (!version) return std::unexpected(std::string("build needs --version"));
    Manifest manifest;
    manifest.version = *version;
    manifest.build_time = option(args, "--build-time").value_or(utc_now());
    manifest.base_url = option(args, "--base-url");

    const fs::path root = args.subject;
    std::error_code error;
    if (!fs::is_directory(root, error)) return std::unexpected(path_to_utf8(root) + " is not a folder");
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const std::string path = it->path().lexically_relative(root).generic_string();
        if (!is_utf8(path)) return std::unexpected(path_to_utf8(it->path()) + ": file name is not UTF-8");
        auto hash = hash_local_file(it->path());
        if (!hash) return std::unexpected("cannot hash " + path_to_utf8(it->path()) + ": " + hash.error());
        const auto size = fs::file_size(it->path(), error);
        if (error) break;
        FileInfo& info = manifest.files[path];
        info.hash = std::move(*hash);
        info.size = size;
    }
    if (error) return std::unexpected("cannot list " + path_to_utf8(root) + ": " + error.message());
    return write_manifest_pretty(manifest);
}

std::expected<std::string, std::string> sign(const Arguments& args) {
    const auto key_file = option(args, "--key");
    if (!key_file) return std::unexpected(std::string("sign needs --key"));
    const auto text = read_text(args.subject);
    if (!text) return std::unexpected(text.error());
    // A launcher would refuse it after the signature check anyway.
    if (const auto manifest = read_manifest(*text); !manifest)
        return std::unexpected("not a valid manifest: " + manifest.error());
    const auto key = ReleaseKey::load(*key_file);
    if (!key) return std::unexpected(key.error());
    return sign_manifest(*text, *key);
}

std::expected<std::string, std::string> verify(const Arguments& args) {
    const auto public_key = option(args, "--pubkey");
    if (!public_key) return std::unexpected(std::string("verify needs --pubkey"));
    const auto text = read_text(args.subject);
    if (!text) return std::unexpected(text.error());
    const auto manifest = verify_manifest_signature(*text, *public_key);
    if (!manifest) return std::unexpected(manifest.error());
    return write_manifest_pretty(*manifest);
}

}  // namespace

int main(int argc, char** argv) {
    using Command = std::expected<std::string, std::string> (*)(const Arguments&);
    struct Entry {
        std::string_view name;
        Command run;
        std::initializer_list<std::string_view> options;
    };
    const Entry commands[] = {
        {"keygen", keygen, {}},
        {"build", build, {"--version", "--build-time", "--base-url"}},
        {"sign", sign, {"--key"}},
        {"verify", verify, {"--pubkey"}},
    };
    if (argc >= 2) {
        for (const auto& command : commands) {
            if (command.name != argv[1]) continue;
            const auto args =
                parse_arguments(std::span<char* const>(argv + 2, static_cast<std::size_t>(argc - 2)), command.options);
            if (!args) {
                std::cerr << "vaelmoor-manifest " << command.name << ": " << args.error() << '\n' << usage << '\n';
                return 1;
            }
            const auto result = command.run(*args);
            if (!result) {
                std::cerr << result.error() << '\n';
                return 1;
            }
            std::cout << *result << '\n';
            return std::cout.flush() ? 0 : 1;
        }
    }
    std::cerr << usage << '\n';
    return 1;
}
