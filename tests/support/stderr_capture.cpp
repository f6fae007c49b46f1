#include "support/stderr_capture.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vaelmoor::test {

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    char name[] = "/tmp/vaelmoor-stderr-XXXXXX";
    capture_fd_ = ::mkstemp(name);
    if (capture_fd_ < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(name);
    saved_fd_ = ::dup(STDERR_FILENO);
    ::dup2(capture_fd_, STDERR_FILENO);
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
    ::close(capture_fd_);
}

std::string StderrCapture::text() const {
    std::fflush(stderr);
    std::string out;
    char buffer[65536];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(capture_fd_, buffer, sizeof buffer, offset);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    return out;
}

}  // namespace vaelmoor::test
