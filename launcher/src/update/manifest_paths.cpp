#include "update/manifest_paths.hpp"

#include <vector>

namespace vaelmoor {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool names_drive(std::string_view path) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return path.size() >= 2 && letter(path[0]) && path[1] == ':';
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
    std::string joined;
    std::size_t start = 0;
    while (start <= manifest_path.size()) {
        std::size_t end = start;
        while (end < manifest_path.size() && !is_separator(manifest_path[end])) ++end;
        const std::string_view component = manifest_path.substr(start, end - start);
        if (component == "..") return std::unexpected(std::string("the path leaves the installation folder"));
        if (!component.empty() && component != ".") {
            if (!joined.empty()) joined.push_back('/');
            joined.append(component);
        }
        start = end + 1;
    }
    if (joined.empty()) return std::unexpected(std::string("the path names no file"));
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
    address.reserve(base.size() + 7 + path.size());
    address.append(base).append("/files/");
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = u > 0x20 && u < 0x7F && std::string_view("\"#<>?`{}").find(c) == std::string_view::npos;
        if (plain) {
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
