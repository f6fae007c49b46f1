#include "net/request_head.hpp"

#include <algorithm>
#include <vector>

namespace vaelmoor {
namespace {

bool is_tchar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_tchar); }

bool is_white(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_white(std::string_view text) {
    while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_white(text.back())) text.remove_suffix(1);
    return text;
}

// The head's lines without their line ends ("\r\n" or a bare "\n").
std::vector<std::string_view> split_lines(std::string_view head) {
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + 1);
    }
    return lines;
}

// Visible ASCII and bytes above it; no space, no control character.
bool is_target(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u != 0x7F;
    });
}

bool is_field_value(std::string_view text) {
    return std::ranges::all_of(text, [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7F);
    });
}

// The comma-separated elements of every value of `name`, trimmed.
std::vector<std::string_view> list_elements(const HttpHeaders& headers, std::string_view name) {
    std::vector<std::string_view> elements;
    for (std::string_view value : header_values(headers, name)) {
        while (true) {
            const std::size_t comma = value.find(',');
            const std::string_view element = trim_white(value.substr(0, comma));
            if (!element.empty()) elements.push_back(element);
            if (comma == std::string_view::npos) break;
            value.remove_prefix(comma + 1);
        }
    }
    return elements;
}

}  // namespace

std::optional<std::size_t> find_request_head_end(std::string_view bytes) {
    std::size_t start = 0;
    bool request_line_seen = false;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = bytes.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        start = end + 1;
        if (!line.empty())
            request_line_seen = true;
        else if (request_line_seen)
            return start;
    }
    return std::nullopt;
}

std::expected<RequestHead, int> parse_request_head(std::string_view head) {
    auto lines = split_lines(head);
    auto line = lines.begin();
    while (line != lines.end() && line->empty()) ++line;
    if (line == lines.end()) return std::unexpected(400);

    // method SP target SP version, one space each.
    const std::string_view request_line = *line++;
    const std::size_t first = request_line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : request_line.find(' ', first + 1);
    if (second == std::string_view::npos) return std::unexpected(400);
    RequestHead result;
    const std::string_view method = request_line.substr(0, first);
    const std::string_view target = request_line.substr(first + 1, second - first - 1);
    const std::string_view version = request_line.substr(second + 1);
    if (!is_token(method) || !is_target(target)) return std::unexpected(400);
    if (version == "HTTP/1.1")
        result.minor_version = 1;
    else if (version == "HTTP/1.0")
        result.minor_version = 0;
    else if (version.size() == 8 && version.starts_with("HTTP/") && version[6] == '.')
        return std::unexpected(505);
    else
        return std::unexpected(400);
    result.method = method;
    result.target = target;

    for (; line != lines.end() && !line->empty(); ++line) {
        // A folded line (starting with white space) and a name followed by
        // white space before the colon are both refused.
        const std::size_t colon = line->find(':');
        if (colon == std::string_view::npos) return std::unexpected(400);
        const std::string_view name = line->substr(0, colon);
        const std::string_view value = trim_white(line->substr(colon + 1));
        if (!is_token(name) || !is_field_value(value)) return std::unexpected(400);
        if (result.headers.size() == max_request_header_fields) return std::unexpected(431);
        result.headers.push_back({std::string(name), std::string(value)});
    }
    return result;
}

std::expected<BodyFraming, int> request_body_framing(const HttpHeaders& headers) {
    const auto codings = list_elements(headers, "Transfer-Encoding");
    const auto lengths = header_values(headers, "Content-Length");
    if (!codings.empty()) {
        // A length beside a coding is how requests get smuggled past a peer.
        if (!lengths.empty()) return std::unexpected(400);
        if (codings.size() != 1 || !ascii_iequals(codings.front(), "chunked")) return std::unexpected(501);
        return BodyFraming{BodyFraming::Kind::chunked, 0};
    }
    if (lengths.empty()) return BodyFraming{};
    std::optional<std::uint64_t> length;
    for (const std::string_view text : list_elements(headers, "Content-Length")) {
        if (text.size() > 18 || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
            return std::unexpected(400);
        std::uint64_t value = 0;
        for (const char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (length && *length != value) return std::unexpected(400);
        length = value;
    }
    if (!length) return std::unexpected(400);
    return BodyFraming{BodyFraming::Kind::length, *length};
}

bool request_keeps_alive(const RequestHead& head) {
    const auto options = list_elements(head.headers, "Connection");
    const auto has = [&](std::string_view option) {
        return std::ranges::any_of(options, [&](std::string_view o) { return ascii_iequals(o, option); });
    };
    return head.minor_version == 1 ? !has("close") : has("keep-alive");
}

}  // namespace vaelmoor
