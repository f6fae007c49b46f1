#pragma once

// What the end-to-end tests do on a display as a player would: waiting for
// a state, real pointer clicks and keys through xdotool.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process_run.hpp"

namespace vaelmoor::test {

// Polls `ready` for up to `limit`.
inline bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

inline void xdotool(const std::string& display, const std::vector<std::string>& args) {
    const auto run = run_program("/usr/bin/xdotool", args, {{"DISPLAY", display}});
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
}

// A press and release at a point of `window` on `display`.
inline void click(const std::string& display, unsigned long window, int x, int y) {
    xdotool(display, {"mousemove", "--sync", "--window", std::to_string(window), std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool(display, {"mousedown", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool(display, {"mouseup", "1"});
}

}  // namespace vaelmoor::test
