// Stand-in for PowerShell: records its run, waits at the gate when one is
// named, and exits with STAND_IN_EXIT_POWERSHELL.

#include "support/stand_in.hpp"

int main(int argc, char** argv) {
    vaelmoor::test::record_run(argc, argv);
    vaelmoor::test::wait_at_gate();
    return vaelmoor::test::stand_in_exit_code("POWERSHELL");
}
