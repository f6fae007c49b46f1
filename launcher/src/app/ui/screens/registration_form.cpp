#include "app/ui/screens/registration_form.hpp"

namespace vaelmoor::ui {
namespace {

constexpr std::string_view white_space = " \t\n\r\f\v";

constexpr std::string_view required = "Required";
constexpr std::string_view invalid_email = "Enter a valid email address";
constexpr std::string_view mismatch = "Passwords don't match";

}  // namespace

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(white_space);
    return std::string(text.substr(first, last - first + 1));
}

bool plausible_email(std::string_view email) {
    const std::size_t at = email.rfind('@');
    return at != std::string_view::npos && email.find('.', at + 1) != std::string_view::npos;
}

FieldErrors validate_registration(const RegistrationInput& input) {
    FieldErrors errors;
    const std::string username = trimmed(input.username);
    const std::string email = trimmed(input.email);
    if (username.empty()) errors["username"].emplace_back(required);
    if (email.empty()) errors["email"].emplace_back(required);
    if (input.password.empty()) errors["password"].emplace_back(required);
    if (input.password_repeat.empty()) errors["password_repeat"].emplace_back(required);
    if (!email.empty() && !plausible_email(email)) errors["email"].emplace_back(invalid_email);
    if (!input.password_repeat.empty() && input.password_repeat != input.password)
        errors["password_repeat"].emplace_back(mismatch);
    return errors;
}

std::string form_message(const FieldErrors& errors, const std::optional<std::string>& failure) {
    static const std::vector<std::string> none;
    const auto form = errors.find(std::string(form_key));
    const std::vector<std::string>& form_list = form == errors.end() ? none : form->second;
    const bool field_in_error = errors.size() > (form == errors.end() ? 0u : 1u);

    std::vector<std::string_view> parts;
    const auto add_failure = [&] {
        if (failure && !failure->empty()) parts.emplace_back(*failure);
    };
    if (field_in_error) {
        if (form_list.empty()) add_failure();
    } else {
        add_failure();
    }
    for (const std::string& message : form_list) parts.emplace_back(message);

    std::string line;
    for (std::string_view part : parts) {
        if (!line.empty()) line += ' ';
        line += part;
    }
    return line;
}

}  // namespace vaelmoor::ui
