# The real launcher, the real development backend and the demo game client,
# each a child process, in a private network namespace.
target_link_libraries(e2e_tests PRIVATE vaelmoor_release_signing)
target_compile_definitions(e2e_tests PRIVATE
  VAELMOOR_DEVSERVER_PATH="$<TARGET_FILE:vaelmoor-devserver>"
  VAELMOOR_DEMO_GAME_PATH="$<TARGET_FILE:vaelmoor-demo-game>"
  VAELMOOR_E2E_SHOTS_DIR="${CMAKE_BINARY_DIR}/tests/e2e-screenshots")
add_dependencies(e2e_tests vaelmoor-devserver vaelmoor-demo-game)
# The Windows launcher's screenshots are read back for the comparison with
# the Linux launcher's.
target_link_libraries(e2e_tests PRIVATE vaelmoor_screens)
