#include "account/registration.hpp"

#include <nlohmann/json.hpp>

#include "core/json_record.hpp"
#include "core/json_write.hpp"
#include "core/log.hpp"
#include "core/peer_text.hpp"
#include "net/http_client.hpp"

namespace vaelmoor {

template <>
struct JsonRecord<RegisterResponse> {
    static constexpr std::string_view name = "RegisterResponse";
    static inline const auto fields = std::tuple{
        json_required("status", &RegisterResponse::status),
        json_required("email", &RegisterResponse::email),
        json_required("message", &RegisterResponse::message),
    };
};

namespace {

using Json = nlohmann::json;

constexpr std::string_view register_path = "/auth/launcher-register";
// A message under a field or above the form; longer ones do not fit.
constexpr std::size_t message_characters = 180;

std::string generic_message(int status) {
    return "Sign-up failed (HTTP " + std::to_string(status) + "). Please try again.";
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// One validation error of a list: its field is the last part of "loc".
void add_list_error(const Json& error, AuthEvent::RegistrationFailed& refusal) {
    std::string field = "form";
    if (const Json* loc = member(error, "loc"); loc && loc->is_array() && !loc->empty() && loc->back().is_string())
        field = loc->back().get<std::string>();
    const Json* msg = member(error, "msg");
    refusal.field_errors[field].push_back(msg && msg->is_string() ? msg->get<std::string>() : "Invalid value");
}

void add_field_lists(const Json& fields, AuthEvent::RegistrationFailed& refusal) {
    if (!fields.is_object()) return;
    for (const auto& [name, value] : fields.items()) {
        auto& messages = refusal.field_errors[name];
        if (!value.is_array()) continue;
        for (const Json& message : value)
            if (message.is_string()) messages.push_back(message.get<std::string>());
    }
}

AuthEvent::RegistrationFailed refusal_from_detail(int status, std::string_view body) {
    AuthEvent::RegistrationFailed refusal{generic_message(status), {}, status == 502};
    const Json parsed = read_json_value(body).value_or(nullptr);
    const Json* detail = member(parsed, "detail");
    if (!detail) return refusal;

    if (detail->is_string()) {
        if (const auto& text = detail->get_ref<const std::string&>(); !text.empty()) refusal.message = text;
    } else if (detail->is_array()) {
        refusal.message = "Please fix the highlighted fields.";
        for (const Json& error : *detail) add_list_error(error, refusal);
    } else if (detail->is_object()) {
        if (const Json* message = member(*detail, "message");
            message && message->is_string() && !message->get_ref<const std::string&>().empty())
            refusal.message = message->get<std::string>();
        if (const Json* fields = member(*detail, "fields")) add_field_lists(*fields, refusal);
    }
    return refusal;
}

AuthEvent attempt(const std::string& username, const std::string& email, const std::string& password,
                  const std::string& password_repeat, std::string_view api_base) {
    auto client = build_http_client();
    if (!client) return AuthEvent::RegistrationFailed{client.error(), {}, false};
    auto request = with_body_text(
        with_json_content_type(new_request(*client, "POST", std::string(api_base) + std::string(register_path))),
        canonical_json(
            {{"email", email}, {"password", password}, {"password_repeat", password_repeat}, {"username", username}}));
    auto response = send(std::move(request));
    if (!response) return AuthEvent::RegistrationFailed{"Network error: " + response.error(), {}, false};
    const std::string body = response->text().value_or("");
    if (response->success()) {
        auto accepted = parse_register_response(body);
        if (!accepted) return AuthEvent::RegistrationFailed{"Bad response from server: " + accepted.error(), {}, false};
        return AuthEvent::Registered{peer_text(accepted->email, {password, password_repeat}, message_characters),
                                     peer_text(accepted->message, {password, password_repeat}, message_characters),
                                     accepted->status == "verify_email"};
    }
    log_stderr("[AUTH] " + std::string(register_path) + " HTTP " + http_status_text(response->status) + ": " +
               peer_text(body, {password, password_repeat}));
    return registration_refusal(response->status, body, {password, password_repeat});
}

}  // namespace

std::expected<RegisterResponse, std::string> parse_register_response(std::string_view body) {
    return read_json_record<RegisterResponse>(body);
}

AuthEvent::RegistrationFailed registration_refusal(int status, std::string_view body,
                                                   std::initializer_list<std::string_view> secrets) {
    AuthEvent::RegistrationFailed refusal = refusal_from_detail(status, body);
    refusal.message = peer_text(refusal.message, secrets, message_characters);
    for (auto& [field, messages] : refusal.field_errors)
        for (auto& message : messages) message = peer_text(message, secrets, message_characters);
    return refusal;
}

void register_account(AuthEventSender sender, std::string username, std::string email, std::string password,
                      std::string password_repeat, std::string_view api_base) {
    sender.send(attempt(username, email, password, password_repeat, api_base));
}

}  // namespace vaelmoor
