#pragma once

#include <sys/types.h>

#include <string>

namespace vaelmoor::test {

// An Xvfb of its own, for tests whose windows must not meet those of other
// tests on the shared display. Ended when the object goes.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // The value for DISPLAY, such as ":7".
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace vaelmoor::test
