#pragma once

#include <chrono>
#include <optional>

#include "account/auth_event.hpp"

namespace vaelmoor::test {

// The next event on the channel, waiting up to `timeout` for it.
std::optional<AuthEvent> wait_for_event(AuthEventReceiver& receiver,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace vaelmoor::test
