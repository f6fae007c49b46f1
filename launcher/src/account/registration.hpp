#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

#include "account/auth_event.hpp"
#include "vaelmoor/settings.hpp"

namespace vaelmoor {

// The account service's answer to an accepted registration.
struct RegisterResponse {
    std::string status;  // "verify_email": the account waits for the e-mail confirmation
    std::string email;
    std::string message;
};

std::expected<RegisterResponse, std::string> parse_register_response(std::string_view body);

// The event for a refused registration, from the answer's status and body:
// the message and the per-field errors come from the body's "detail", and the
// sign-up page is offered when the service's gateway failed (502). The texts
// are the service's, fit for the screen and with none of `secrets` (what the
// form sent) in them.
AuthEvent::RegistrationFailed registration_refusal(int status, std::string_view body,
                                                   std::initializer_list<std::string_view> secrets = {});

// Thread body of the create-account form: posts the new account and sends
// exactly one event, Registered or RegistrationFailed. Signs nobody in and
// stores nothing.
void register_account(AuthEventSender sender, std::string username, std::string email, std::string password,
                      std::string password_repeat, std::string_view api_base = settings::api_base);

}  // namespace vaelmoor
