/*
 * Finds a name to show for a signed-in player by trying sources in turn. fetch_display_name asks
 * the account service first; any failure there comes back as an empty optional and leads on to the
 * claims inside the tokens, then to a fixed name. No step reports an error to the caller, so a
 * refused or nameless answer shows up only in the log.
 */
#include "account/display_name.hpp"

#include "core/base64.hpp"
#include "core/json_record.hpp"
#include "core/log.hpp"
#include "core/peer_text.hpp"
#include "net/http_client.hpp"

namespace vaelmoor {

// Tells read_json_record how to fill a CharactersResponse. The specialization has to stand before
// the first use of that template with this type, so it sits above parse_characters_response.
template <>
struct JsonRecord<CharactersResponse> {
    static constexpr std::string_view name = "CharactersResponse";
    static inline const auto fields = std::tuple{json_optional("display_name", &CharactersResponse::display_name)};
};

namespace {

constexpr std::string_view characters_path = "/auth/me/characters";
// A name longer than this does not fit the main screen anyway.
constexpr std::size_t display_name_characters = 64;

// The name the account service gives, or none after logging why not.
// Transport failures and unreadable bodies are not logged.
std::optional<std::string> name_from_account_service(std::string_view access_token, std::string_view api_base) {
    auto client = build_http_client();
    if (!client) return std::nullopt;
    auto response = send(with_bearer_token(
        new_request(*client, "GET", std::string(api_base) + std::string(characters_path)), access_token));
    if (!response) return std::nullopt;
    const std::string prefix = "[AUTH] " + std::string(characters_path);
    if (!response->success()) {
        // A refusal's body is only logged, so one that cannot be read becomes empty text and the
        // status is still reported.
        log_stderr(prefix + " HTTP " + http_status_text(response->status) + ": " +
                   peer_text(response->text().value_or(""), {access_token}));
        return std::nullopt;
    }
    auto body = response->text();
    if (!body) return std::nullopt;
    auto characters = parse_characters_response(*body);
    if (!characters) {
        log_stderr(prefix + " bad JSON: " + characters.error() + " body=" + peer_text(*body, {access_token}));
        return std::nullopt;
    }
    // A missing name and an empty one are treated alike, so that the tokens' claims get their turn
    // instead of a blank name being shown.
    if (!characters->display_name || characters->display_name->empty()) {
        log_stderr(prefix + " returned no display_name; body=" + peer_text(*body, {access_token}));
        return std::nullopt;
    }
    return peer_text(*characters->display_name, {access_token}, display_name_characters);
}

// The middle one of exactly three "."-separated parts.
std::optional<std::string_view> payload_part(std::string_view token) {
    const auto first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const auto second = token.find('.', first + 1);
    // For "a.b.c" the dots are at 1 and 3, which gives "b". Both "a.b" and "a.b.c.d" are turned
    // down, so an access token that is not a JSON Web Token usually ends here.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
    return token.substr(first + 1, second - first - 1);
}

}  // namespace

std::expected<CharactersResponse, std::string> parse_characters_response(std::string_view body) {
    return read_json_record<CharactersResponse>(body);
}

std::optional<std::string> display_name_from_claims(std::string_view token) {
    const auto payload = payload_part(token);
    if (!payload) return std::nullopt;
    // Tokens leave the padding off, but some issuers keep it.
    auto bytes = base64_decode(*payload, Base64Alphabet::url_safe, Base64Padding::none);
    if (!bytes) bytes = base64_decode(*payload, Base64Alphabet::url_safe, Base64Padding::required);
    if (!bytes) return std::nullopt;

    // The view borrows the decoded bytes without copying them, so bytes must stay alive while the
    // text is parsed.
    const auto claims = read_json_value(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!claims || !claims->is_object()) return std::nullopt;
    // The order is the preference. A claim that is empty or not text is passed over: with
    // "preferred_username" empty and "name" a number, "nickname" is tried next.
    for (const char* key : {"preferred_username", "name", "nickname", "email"}) {
        const auto it = claims->find(key);
        if (it != claims->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return peer_text(it->get_ref<const std::string&>(), {}, display_name_characters);
    }
    return std::nullopt;
}

std::string display_name_from_tokens(std::string_view access_token, const std::optional<std::string>& id_token) {
    // An identity token without a usable name does not end the search; the access token is still
    // tried.
    if (id_token) {
        if (auto name = display_name_from_claims(*id_token)) return *name;
    }
    if (auto name = display_name_from_claims(access_token)) return *name;
    return std::string(fallback_display_name);
}

std::string fetch_display_name(std::string_view access_token, const std::optional<std::string>& id_token,
                               std::string_view api_base) {
    if (auto name = name_from_account_service(access_token, api_base)) return *name;
    return display_name_from_tokens(access_token, id_token);
}

}  // namespace vaelmoor
