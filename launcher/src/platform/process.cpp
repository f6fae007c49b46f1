#include "platform/process.hpp"

namespace vaelmoor::platform {

std::expected<int, std::string> run_hidden_and_wait(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args) {
    // The null device takes the output, so no pipe has to be drained here.
    SpawnOptions options;
    options.stdin_mode = StdStream::null;
    options.stdout_mode = StdStream::null;
    options.stderr_mode = StdStream::null;
    options.no_window = true;
    auto child = spawn_process(program, args, options);
    if (!child) return std::unexpected(child.error());
    return child->wait();
}

}  // namespace vaelmoor::platform
