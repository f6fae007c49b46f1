#include "update/release_version.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/shared_file.hpp"
#include "update/manifest.hpp"

namespace vaelmoor {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_digit); }

bool is_identifier(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    });
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

// By value, whatever their length: no number is too large to order.
std::weak_ordering compare_numbers(std::string_view a, std::string_view b) {
    const auto significant = [](std::string_view n) {
        const auto first = n.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : n.substr(first);
    };
    a = significant(a);
    b = significant(b);
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a <=> b;
}

struct Version {
    std::array<std::string_view, 3> numbers;
    std::vector<std::string_view> pre_release;  // empty for a release
};

std::optional<Version> parse(std::string_view text) {
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        for (const auto part : split_dots(text.substr(plus + 1)))
            if (!is_identifier(part)) return std::nullopt;
        text = text.substr(0, plus);
    }
    Version version;
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        version.pre_release = split_dots(text.substr(dash + 1));
        if (!std::ranges::all_of(version.pre_release, is_identifier)) return std::nullopt;
        text = text.substr(0, dash);
    }
    const auto numbers = split_dots(text);
    if (numbers.size() != 3 || !std::ranges::all_of(numbers, all_digits)) return std::nullopt;
    std::ranges::copy(numbers, version.numbers.begin());
    return version;
}

std::weak_ordering compare_identifiers(std::string_view a, std::string_view b) {
    const bool a_number = all_digits(a);
    const bool b_number = all_digits(b);
    if (a_number && b_number) return compare_numbers(a, b);
    if (a_number != b_number) return a_number ? std::weak_ordering::less : std::weak_ordering::greater;
    return a <=> b;
}

}  // namespace

std::optional<std::weak_ordering> compare_versions(std::string_view a, std::string_view b) {
    const auto left = parse(a);
    const auto right = parse(b);
    if (!left || !right) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (const auto order = compare_numbers(left->numbers[i], right->numbers[i]); order != 0) return order;
    const auto& x = left->pre_release;
    const auto& y = right->pre_release;
    // A pre-release comes before its release.
    if (x.empty() != y.empty()) return x.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
    for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i)
        if (const auto order = compare_identifiers(x[i], y[i]); order != 0) return order;
    return x.size() <=> y.size();
}

std::string installed_version(const std::filesystem::path& install_dir) {
    // Far above any real record; a larger file is no record of ours.
    constexpr std::size_t limit = std::size_t{64} << 20;
    const std::string none = "0.0.0";
    auto file = platform::SharedReadFile::open(install_dir / "version.json");
    if (!file) return none;
    std::string text;
    std::array<std::uint8_t, 65536> buffer;
    for (;;) {
        const auto n = file->read(buffer);
        if (!n || text.size() + *n > limit) return none;
        if (*n == 0) break;
        text.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
    auto manifest = read_manifest(text);
    return manifest ? manifest->version : none;
}

std::optional<std::string> downgrade_refusal(std::string_view version, std::string_view installed) {
    // A new installation, or one whose version cannot be ordered, has no
    // release to keep.
    const auto recorded = compare_versions(installed, "0.0.0");
    if (!recorded || *recorded == 0) return std::nullopt;
    const auto order = compare_versions(version, installed);
    const std::string versions = " (manifest " + std::string(version) + ", installed " + std::string(installed) + ")";
    if (!order) return "Manifest version is not a semantic version" + versions;
    if (*order < 0) return "Manifest is older than the installed release" + versions;
    return std::nullopt;
}

}  // namespace vaelmoor
