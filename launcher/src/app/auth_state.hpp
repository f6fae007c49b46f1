#pragma once

#include <string>
#include <variant>

namespace vaelmoor {

// The sign-in state the screens show.
struct AuthState {
    struct SignedOut {};
    struct Working {};
    struct SignedIn {
        std::string display_name;
    };
    struct Failed {
        std::string message;
    };
    using Value = std::variant<SignedOut, Working, SignedIn, Failed>;
    Value value;

    bool signed_out() const { return std::holds_alternative<SignedOut>(value); }
    bool working() const { return std::holds_alternative<Working>(value); }
    // The display name when signed in, else null.
    const std::string* display_name() const {
        const auto* s = std::get_if<SignedIn>(&value);
        return s ? &s->display_name : nullptr;
    }
    // The message when a sign-in failed, else null.
    const std::string* failure() const {
        const auto* f = std::get_if<Failed>(&value);
        return f ? &f->message : nullptr;
    }
};

}  // namespace vaelmoor
