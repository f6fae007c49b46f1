#pragma once

// The create-account form's checks and messages, apart from the drawing.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vaelmoor::ui {

using FieldErrors = std::unordered_map<std::string, std::vector<std::string>>;

// The form's rows, top to bottom: field key, hint, and whether it takes a
// password.
struct RegistrationRow {
    std::string_view key;
    std::string_view hint;
    bool password = false;
};
inline constexpr std::array<RegistrationRow, 4> registration_rows{{
    {"username", "Username"},
    {"email", "Email"},
    {"password", "Password", true},
    {"password_repeat", "Confirm password", true},
}};
// The key of messages that belong to no field.
inline constexpr std::string_view form_key = "form";

struct RegistrationInput {
    std::string_view username;
    std::string_view email;
    std::string_view password;
    std::string_view password_repeat;
};

// `text` without the white space at either end.
std::string trimmed(std::string_view text);

// Whether a trimmed, non-empty address looks like one: an at sign, and a
// dot somewhere after the last one. Nothing more is asked of it; the account
// service has the last word.
bool plausible_email(std::string_view email);

// The errors the form shows before anything is sent; none means the
// registration may start. User name and e-mail count as empty when only
// white space is typed, the passwords only when nothing is.
FieldErrors validate_registration(const RegistrationInput& input);

// The line under the form: the "form" messages and the refusal's message,
// joined by one space. While some field is in error the refusal's message
// shows only when there are no "form" messages; otherwise it comes first.
// Empty when there is nothing to say.
std::string form_message(const FieldErrors& errors, const std::optional<std::string>& failure);

}  // namespace vaelmoor::ui
