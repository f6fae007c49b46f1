/*
 * Polls the receiver every 5 ms; trying before the deadline check gives even a zero timeout one
 * attempt, so an event already waiting is found.
 */
#include "support/auth_events.hpp"

#include <thread>

namespace vaelmoor::test {

std::optional<AuthEvent> wait_for_event(AuthEventReceiver& receiver, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto event = receiver.try_receive()) return event;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace vaelmoor::test
