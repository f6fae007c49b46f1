find_package(X11 REQUIRED)
target_link_libraries(app_tests PRIVATE X11::X11)
