#pragma once

#include <expected>
#include <string>

namespace vaelmoor::test {

// Moves the calling thread, and every process it starts from now on, into a
// network namespace of its own with only a loopback interface. End-to-end
// tests serve the launcher's built-in addresses (127.0.0.1:8787) there
// without meeting any other test or program on the machine. Needs root
// (CAP_SYS_ADMIN); call it before the test starts any thread.
std::expected<void, std::string> enter_private_network();

}  // namespace vaelmoor::test
