find_package(PkgConfig REQUIRED)
pkg_check_modules(SPNG REQUIRED IMPORTED_TARGET spng)
target_link_libraries(bench_png_decode PRIVATE vaelmoor_screens PkgConfig::SPNG)
