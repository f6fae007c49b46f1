#include "core/jobs.hpp"
#include "main/launcher_main.hpp"

int main() { vaelmoor::end_launcher(vaelmoor::launcher_main()); }
