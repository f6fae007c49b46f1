#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/logged_program.hpp"

namespace vaelmoor::test {

struct DevBackendSetup {
    std::filesystem::path program;  // the vaelmoor-devserver executable
    std::filesystem::path database;
    std::optional<std::filesystem::path> release = std::nullopt;
    std::vector<std::string> extra_args = {};
    // Port 0: one the system picks.
    std::string listen = "127.0.0.1:0";
};

// The real development backend as a child process on a loopback port (by
// default one the system picks), its log in a file. `start` returns once it listens (and
// throws with its log when it does not); `stop` ends it cleanly. It can be
// started again on the same database; the port then changes.
class DevBackend {
public:
    explicit DevBackend(DevBackendSetup setup, std::filesystem::path log_file);
    ~DevBackend();

    void start();
    void stop();

    // "http://127.0.0.1:<port>", without a trailing "/".
    const std::string& base_url() const { return base_url_; }
    std::uint16_t port() const {
        return static_cast<std::uint16_t>(std::stoi(base_url_.substr(base_url_.rfind(':') + 1)));
    }
    pid_t pid() const { return program_ ? program_->pid() : -1; }
    // Everything every run logged so far.
    std::string log() const;
    // Waits up to `timeout` until the log holds `text`. A request's line is
    // written just after its answer has gone, so a client that has its
    // answer may not find the line yet.
    bool wait_for_log(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    DevBackendSetup setup_;
    std::filesystem::path log_file_;
    std::unique_ptr<LoggedProgram> program_;
    std::string base_url_;
};

}  // namespace vaelmoor::test
