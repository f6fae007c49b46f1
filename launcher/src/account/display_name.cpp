#include "account/display_name.hpp"

#include <nlohmann/json.hpp>
#include <vector>

#include "core/base64.hpp"

namespace vaelmoor {
namespace {

// The middle one of exactly three "."-separated parts.
std::optional<std::string_view> payload_part(std::string_view token) {
    const auto first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
    return token.substr(first + 1, second - first - 1);
}

}  // namespace

std::optional<std::string> display_name_from_claims(std::string_view token) {
    const auto payload = payload_part(token);
    if (!payload) return std::nullopt;
    // Tokens leave the padding off, but some issuers keep it.
    auto bytes = base64_decode(*payload, Base64Alphabet::url_safe, Base64Padding::none);
    if (!bytes) bytes = base64_decode(*payload, Base64Alphabet::url_safe, Base64Padding::required);
    if (!bytes) return std::nullopt;

    const auto claims = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, /*allow_exceptions=*/false);
    if (!claims.is_object()) return std::nullopt;
    for (const char* key : {"preferred_username", "name", "nickname", "email"}) {
        const auto it = claims.find(key);
        if (it != claims.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    }
    return std::nullopt;
}

std::string display_name_from_tokens(std::string_view access_token, const std::optional<std::string>& id_token) {
    if (id_token) {
        if (auto name = display_name_from_claims(*id_token)) return *name;
    }
    if (auto name = display_name_from_claims(access_token)) return *name;
    return std::string(fallback_display_name);
}

}  // namespace vaelmoor
