// Stand-in for the registry tool: records its run and exits with the code
// set for its command and root, e.g. STAND_IN_EXIT_REG_QUERY_HKLM=1 for a key
// that HKLM does not hold.

#include <cctype>
#include <string>

#include "support/stand_in.hpp"

int main(int argc, char** argv) {
    vaelmoor::test::record_run(argc, argv);
    std::string command = argc > 1 ? argv[1] : "";
    for (auto& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string key = argc > 2 ? argv[2] : "";
    const std::string root = key.substr(0, key.find('\\'));
    return vaelmoor::test::stand_in_exit_code("REG_" + command + "_" + root);
}
