#include <cstdio>
#include <string>

#include "core/log.hpp"
#include "main/launcher_main.hpp"

int main() {
    auto result = vaelmoor::launcher_main();
    if (!result) {
        vaelmoor::log_stderr("Error: " + result.error());
        return 1;
    }
    return 0;
}
