#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/channel.hpp"

namespace vaelmoor {

// The one result of an account job, posted to the frame on the account-event
// channel.
struct AuthEvent {
    struct SignedIn {
        std::string display_name;
        std::string access_token;
        std::optional<std::string> refresh_token;  // absent when the provider sent none
    };
    struct Error {
        std::string message;  // shown to the player unchanged
    };
    struct GameTicket {
        std::string ticket;
    };
    struct Registered {
        std::string email;
        std::string message;
        bool verify_email = false;  // the account must be confirmed by e-mail
    };
    struct RegistrationFailed {
        std::string message;
        std::map<std::string, std::vector<std::string>> field_errors;  // form field -> its messages, in order
        bool offer_web_signup = false;
    };

    using Value = std::variant<SignedIn, Error, GameTicket, Registered, RegistrationFailed>;
    Value value;

    template <typename T>
    requires std::is_constructible_v<Value, T&&> AuthEvent(T&& v)
        : value(std::forward<T>(v)) {}  // NOLINT: implicit by design

    template <typename T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
};

using AuthEventSender = ChannelSender<AuthEvent>;
using AuthEventReceiver = ChannelReceiver<AuthEvent>;

inline std::pair<AuthEventSender, AuthEventReceiver> make_auth_event_channel() { return make_channel<AuthEvent>(); }

}  // namespace vaelmoor
