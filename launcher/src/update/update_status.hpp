#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vaelmoor {

// What the update worker tells the screens. The worker writes it; the frame
// copies it once per frame.
struct UpdateStatus {
    std::string status_text = "Checking for updates...";
    std::vector<std::string> news_lines = builtin_news_lines();
    std::optional<std::string> error;
    float progress = 0.0f;
    bool finished = false;
    bool working = true;
    bool restart_required = false;

    static std::vector<std::string> builtin_news_lines();

    bool operator==(const UpdateStatus&) const = default;
};

// The mutex-guarded record behind a shared handle.
//
// std::mutex cannot be poisoned, so this stands in for it: a writer that
// throws while it holds the lock poisons the record. From then on `write`
// refuses (the worker ends on that) and `snapshot` gives none, so the frame
// keeps showing the last copy it took.
class SharedUpdateStatus {
public:
    SharedUpdateStatus() = default;
    explicit SharedUpdateStatus(UpdateStatus initial) : status_(std::move(initial)) {}

    // Runs `change` on the record under the lock. False when poisoned.
    bool write(const std::function<void(UpdateStatus&)>& change);

    // A full copy taken under the lock, or none when poisoned.
    std::optional<UpdateStatus> snapshot() const;

    bool poisoned() const;

    // Called with the record after every successful write, under the lock,
    // so that a test or a trace sees each step and not only what a frame
    // happens to catch. It must not touch this record.
    void set_observer(std::function<void(const UpdateStatus&)> observer);

private:
    mutable std::mutex mutex_;
    UpdateStatus status_;
    bool poisoned_ = false;
    std::function<void(const UpdateStatus&)> observer_;
};

using UpdateStatusHandle = std::shared_ptr<SharedUpdateStatus>;

inline UpdateStatusHandle make_update_status() { return std::make_shared<SharedUpdateStatus>(); }

}  // namespace vaelmoor
