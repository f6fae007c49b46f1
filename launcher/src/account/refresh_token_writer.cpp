#include "account/refresh_token_writer.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "account/refresh_token_store.hpp"
#include "core/jobs.hpp"

namespace vaelmoor {

namespace detail {

struct RefreshTokenWriterState {
    struct Write {
        std::optional<std::string> token;  // none clears the entry
        std::string service;
    };
    std::mutex mutex;
    std::condition_variable done;
    std::deque<Write> waiting;
    // One job at most, taking the writes in order; it ends when none is left.
    bool job_running = false;
};

}  // namespace detail

namespace {

using State = detail::RefreshTokenWriterState;

void run_writes(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    while (!state->waiting.empty()) {
        State::Write write = std::move(state->waiting.front());
        state->waiting.pop_front();
        lock.unlock();
        if (write.token)
            (void)save_refresh_token(*write.token, write.service);
        else
            clear_refresh_token(write.service);
        lock.lock();
    }
    state->job_running = false;
    state->done.notify_all();
}

void enqueue(const std::shared_ptr<State>& state, State::Write write) {
    std::lock_guard lock(state->mutex);
    state->waiting.push_back(std::move(write));
    if (state->job_running) return;
    state->job_running = true;
    spawn_job([state] { run_writes(state); });
}

}  // namespace

RefreshTokenWriter::RefreshTokenWriter() : state_(std::make_shared<State>()) {}

RefreshTokenWriter::~RefreshTokenWriter() { wait_until_done(); }

void RefreshTokenWriter::save(std::string token, std::string service) {
    enqueue(state_, {std::move(token), std::move(service)});
}

void RefreshTokenWriter::clear(std::string service) { enqueue(state_, {std::nullopt, std::move(service)}); }

void RefreshTokenWriter::wait_until_done() {
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [&] { return !state_->job_running; });
}

}  // namespace vaelmoor
