target_link_libraries(bench_idle_cpu PRIVATE vaelmoor_window_host)
target_compile_definitions(bench_idle_cpu PRIVATE VAELMOOR_LAUNCHER_PATH="$<TARGET_FILE:vaelmoor-launcher>")
add_dependencies(bench_idle_cpu vaelmoor-launcher)
