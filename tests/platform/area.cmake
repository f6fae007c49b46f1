find_package(X11 REQUIRED)
target_link_libraries(platform_tests PRIVATE X11::X11)
