#include "core/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/console.hpp"

namespace vaelmoor {

void log_stderr(std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    // One write per line already keeps short lines whole; the lock also keeps
    // long ones whole, which a pipe alone does not promise past PIPE_BUF.
    static std::mutex write_lock;
    std::error_code ec;
    {
        std::lock_guard lock(write_lock);
        ec = platform::write_stderr(text);
    }
    if (ec) {
        // Nowhere left to report to but the stream that just failed.
        const std::string message = "failed printing to stderr: " + ec.message() + "\n";
        (void)platform::write_stderr(message);
        std::abort();
    }
}

}  // namespace vaelmoor
