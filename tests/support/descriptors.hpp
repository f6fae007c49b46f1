#pragma once

namespace vaelmoor::test {

// Lowers this process's limit on open files to what is open now, so that
// every later socket or file fails with "Too many open files". Only for a
// forked copy of the test (run_in_child): the limit stays.
void forbid_new_descriptors();

}  // namespace vaelmoor::test
