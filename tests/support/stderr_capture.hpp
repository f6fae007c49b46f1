#pragma once

#include <string>
#include <vector>

namespace vaelmoor::test {

// Sends this process's standard error stream into a temporary file while the
// object lives, so tests can read the exact log lines written meanwhile.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far.
    std::string text() const;
    std::vector<std::string> lines() const;

private:
    int saved_fd_ = -1;
    int capture_fd_ = -1;
};

}  // namespace vaelmoor::test
