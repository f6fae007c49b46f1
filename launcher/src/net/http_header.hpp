#pragma once

// Header lists of requests and answers, client and listener alike. Names
// compare without regard to ASCII case; values byte for byte; order is kept.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii.hpp"

namespace vaelmoor {

struct HttpHeader {
    std::string name;
    std::string value;

    bool operator==(const HttpHeader&) const = default;
};

using HttpHeaders = std::vector<HttpHeader>;

inline bool has_header(const HttpHeaders& headers, std::string_view name) {
    return std::ranges::any_of(headers, [&](const HttpHeader& h) { return ascii_iequals(h.name, name); });
}

// The first value of the header `name`.
inline std::optional<std::string_view> find_header(const HttpHeaders& headers, std::string_view name) {
    for (const auto& header : headers)
        if (ascii_iequals(header.name, name)) return header.value;
    return std::nullopt;
}

// Every value of the header `name`, in order.
inline std::vector<std::string_view> header_values(const HttpHeaders& headers, std::string_view name) {
    std::vector<std::string_view> values;
    for (const auto& header : headers)
        if (ascii_iequals(header.name, name)) values.push_back(header.value);
    return values;
}

// Sets the header, dropping any earlier one of that name.
inline void put_header(HttpHeaders& headers, std::string name, std::string value) {
    std::erase_if(headers, [&](const HttpHeader& h) { return ascii_iequals(h.name, name); });
    headers.push_back({std::move(name), std::move(value)});
}

}  // namespace vaelmoor
