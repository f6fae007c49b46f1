#include "platform/browser.hpp"

#include <system_error>
#include <thread>

#include "platform/process.hpp"

namespace vaelmoor::platform {

std::expected<void, std::string> open_in_browser(const std::string& url) {
    // The desktop's opener, by its bare name through the search path. It may
    // stay until the browser it starts closes, so it is reaped from a thread
    // of its own rather than waited for.
    SpawnOptions options;
    options.stdin_mode = StdStream::null;
    auto opener = spawn_process("xdg-open", {url}, options);
    if (!opener) return std::unexpected(opener.error());
    try {
        std::thread([child = std::move(*opener)]() mutable { (void)child.wait(); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the opener is left unreaped; the browser opens all the same.
    }
    return {};
}

}  // namespace vaelmoor::platform
