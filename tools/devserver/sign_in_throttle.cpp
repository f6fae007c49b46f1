/*
 * Tracks failed sign-ins in one map keyed by lower-cased address, with one mutex around the public
 * calls. held only reads a record, so the count moves only when the caller reports an outcome
 * through failed or succeeded.
 */
#include "sign_in_throttle.hpp"

#include <algorithm>

namespace vaelmoor::devserver {
namespace {

// Made-up addresses cannot grow the table without end: past this many,
// records whose hold has run out are dropped.
constexpr std::size_t max_records = 10'000;

}  // namespace

std::string SignInThrottle::key(std::string_view email) {
    std::string out(email);
    std::ranges::transform(out, out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

std::optional<std::chrono::seconds> SignInThrottle::held(std::string_view email) {
    std::lock_guard lock(mutex_);
    const auto it = records_.find(key(email));
    const auto now = Clock::now();
    if (it == records_.end() || it->second.held_until <= now) return std::nullopt;
    // Whole seconds, rounded up, as Retry-After gives them.
    return std::chrono::ceil<std::chrono::seconds>(it->second.held_until - now);
}

void SignInThrottle::failed(std::string_view email) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (records_.size() >= max_records) forget_stale(now);
    Record& record = records_[key(email)];
    ++record.failures;
    if (record.failures < free_failures) return;
    // The fifth failure holds for 1 second, the sixth for 2, the thirteenth for 256; the
    // fourteenth would give 512 and is cut to 300. The cap of 16 keeps the shift within an int.
    const int doublings = std::min(record.failures - free_failures, 16);
    record.held_until = now + std::min<std::chrono::seconds>(first_hold * (1 << doublings), longest_hold);
}

void SignInThrottle::succeeded(std::string_view email) {
    std::lock_guard lock(mutex_);
    records_.erase(key(email));
}

// The caller must already hold mutex_, which is not recursive.
void SignInThrottle::forget_stale(Clock::time_point now) {
    std::erase_if(records_, [now](const auto& entry) { return entry.second.held_until <= now; });
}

}  // namespace vaelmoor::devserver
