# The real development backend, started as a child process.
target_compile_definitions(devserver_tests PRIVATE VAELMOOR_DEVSERVER_PATH="$<TARGET_FILE:vaelmoor-devserver>")
add_dependencies(devserver_tests vaelmoor-devserver)
