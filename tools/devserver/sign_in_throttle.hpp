#pragma once

// Slows down password guessing per e-mail address: after a few failed
// sign-ins in a row, the address is held for a time that doubles with each
// further failure, whatever password comes. A success clears it.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vaelmoor::devserver {

class SignInThrottle {
public:
    using Clock = std::chrono::steady_clock;

    // How long the address is still held; none when it may sign in now.
    std::optional<std::chrono::seconds> held(std::string_view email);
    void failed(std::string_view email);
    void succeeded(std::string_view email);

    static constexpr int free_failures = 5;
    static constexpr std::chrono::seconds first_hold{1};
    static constexpr std::chrono::seconds longest_hold{300};

private:
    struct Record {
        int failures = 0;
        Clock::time_point held_until{};
    };
    // Addresses compare without regard to ASCII case, like the accounts.
    static std::string key(std::string_view email);
    void forget_stale(Clock::time_point now);

    std::mutex mutex_;
    std::map<std::string, Record> records_;
};

}  // namespace vaelmoor::devserver
