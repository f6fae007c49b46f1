/*
 * Reads the process's variables and arguments; the arguments come from procfs, so no `main` has to
 * pass them in.
 */
#include "platform/environment.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vaelmoor::platform {

std::optional<std::string> get_env(const char* name) {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
}

std::vector<std::string> command_line_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    std::size_t start = 0;
    // Each argument ends in a NUL, so empty ones survive: "prog\0\0-x\0" gives "prog", "" and
    // "-x". An unreadable file gives an empty list.
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.emplace_back(raw, start, end - start);
        start = end + 1;
    }
    if (!args.empty()) args.erase(args.begin());  // the program name
    return args;
}

}  // namespace vaelmoor::platform
