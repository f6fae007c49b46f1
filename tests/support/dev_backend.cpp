/*
 * Runs the backend through a LoggedProgram and learns its address from the log line that announces
 * it. Each start replaces `program_` and `base_url_`, while the setup and the log file stay, so
 * later runs append to the same log.
 */
#include "support/dev_backend.hpp"

#include <stdexcept>
#include <thread>

#include "support/temp_dir.hpp"

namespace vaelmoor::test {

DevBackend::DevBackend(DevBackendSetup setup, std::filesystem::path log_file)
    : setup_(std::move(setup)), log_file_(std::move(log_file)) {
    start();
}

DevBackend::~DevBackend() { stop(); }

void DevBackend::start() {
    std::vector<std::string> args{"--listen", setup_.listen, "--database", setup_.database.string()};
    if (setup_.release) args.insert(args.end(), {"--release", setup_.release->string()});
    args.insert(args.end(), setup_.extra_args.begin(), setup_.extra_args.end());
    // On a restart, call stop() first: the new program is launched before this assignment destroys
    // an old one.
    program_ = std::make_unique<LoggedProgram>(setup_.program, args, log_file_);
    constexpr std::string_view marker = "Listening on ";
    // Searches this run's output only, so the address of an earlier run cannot match.
    const auto line = program_->wait_for_line(marker, std::chrono::seconds(30));
    if (!line) throw std::runtime_error("the development backend did not start:\n" + log());
    base_url_ = line->substr(line->find(marker) + marker.size());
}

void DevBackend::stop() {
    if (program_) program_->stop();
    program_.reset();
}

std::string DevBackend::log() const { return read_file(log_file_); }

bool DevBackend::wait_for_log(std::string_view text, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Searches the whole file, so text from an earlier run matches at once.
    while (log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace vaelmoor::test
