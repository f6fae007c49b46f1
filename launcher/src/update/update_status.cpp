/*
 * Keeps the update status behind one mutex that is not recursive, so neither a change nor an
 * observer may call back into the same record.
 */
#include "update/update_status.hpp"

namespace vaelmoor {

std::vector<std::string> UpdateStatus::builtin_news_lines() {
    return {
        "Welcome to Vaelmoor: Quenmark!",
        "",
        "Recent Updates:",
        "\u2022 Time of day lighting system",
        "\u2022 Light-emitting objects (torches, lamps)",
        "\u2022 Improved chat with scrolling and bubbles",
        "\u2022 Status messages in sidebar",
        "\u2022 Network stability improvements",
        "\u2022 Performance optimizations",
    };
}

bool SharedUpdateStatus::write(const std::function<void(UpdateStatus&)>& change) {
    std::lock_guard lock(mutex_);
    if (poisoned_) return false;
    try {
        change(status_);
    } catch (...) {
        // The change may have stopped halfway, so the record is given up, not rolled back; nothing
        // here clears the flag again.
        poisoned_ = true;
        return false;
    }
    // Outside the try block: an exception from the observer reaches the writer's caller and does
    // not poison the record.
    if (observer_) observer_(status_);
    return true;
}

void SharedUpdateStatus::set_observer(std::function<void(const UpdateStatus&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::optional<UpdateStatus> SharedUpdateStatus::snapshot() const {
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::nullopt;
    return status_;
}

bool SharedUpdateStatus::poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
}

}  // namespace vaelmoor
