find_package(X11 REQUIRED)
target_link_libraries(app_tests PRIVATE X11::X11)

# The headless GUI harness: the screens target alone, no window.
add_library(vaelmoor_gui_harness STATIC "${CMAKE_CURRENT_LIST_DIR}/harness/gui_harness.cpp")
target_include_directories(vaelmoor_gui_harness PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(vaelmoor_gui_harness PUBLIC vaelmoor_screens)
vaelmoor_strict(vaelmoor_gui_harness)
target_link_libraries(app_tests PRIVATE vaelmoor_gui_harness)
