#include "support/descriptors.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>

namespace vaelmoor::test {

void forbid_new_descriptors() {
    // The lowest free descriptor is the next one the system would hand out.
    const int next = ::dup(STDIN_FILENO);
    if (next < 0) throw std::runtime_error("dup failed");
    ::close(next);
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("getrlimit failed");
    limit.rlim_cur = static_cast<rlim_t>(next);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

}  // namespace vaelmoor::test
