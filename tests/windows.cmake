# The tests of the Windows build, run under Wine through ctest's emulator.
# The shared tests of the core run as they are; those that need what only
# the Linux test session has (fork, X11, the Secret Service, the stand-ins
# of Windows tools) are left out below, each with its reason, which the
# configure step prints. Windows-only tests live in <area>/win32/.
include(GoogleTest)

# GoogleTest and GoogleMock from the sources Debian's googletest package ships
# (they name their targets GTest::gtest, GTest::gtest_main and GTest::gmock).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
# Full regular expressions in matchers, as on Linux (support/win32/posix_regex).
target_sources(gtest PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/win32/posix_regex/regex.cpp")
target_include_directories(gtest PUBLIC "${CMAKE_SOURCE_DIR}/tests/support/win32/posix_regex")
target_compile_definitions(gtest PUBLIC GTEST_HAS_POSIX_RE=1)

set(tests_dir "${CMAKE_SOURCE_DIR}/tests")

# Shared fixtures: the portable ones, and Windows versions in support/win32.
set(windows_support_left_out
  closed_port.cpp env_guard.cpp stderr_capture.cpp  # support/win32 has these
  descriptors.cpp process_run.cpp raw_connection.cpp stand_in.cpp x_server.cpp x_window.cpp
  # the end-to-end fixtures: network namespaces, session buses, the development backend
  dev_backend.cpp logged_program.cpp private_keyring.cpp private_network.cpp)
file(GLOB support_sources CONFIGURE_DEPENDS "${tests_dir}/support/*.cpp")
foreach(name IN LISTS windows_support_left_out)
  list(FILTER support_sources EXCLUDE REGEX "/support/${name}$")
endforeach()
file(GLOB support_win32 CONFIGURE_DEPENDS "${tests_dir}/support/win32/*.cpp")
add_library(vaelmoor_test_support STATIC ${support_sources} ${support_win32})
target_include_directories(vaelmoor_test_support PUBLIC "${tests_dir}")
target_link_libraries(vaelmoor_test_support PUBLIC vaelmoor_services vaelmoor_httplib GTest::gtest GTest::gmock PRIVATE ws2_32)
vaelmoor_strict(vaelmoor_test_support)

# Shared test files that cannot run here, and why.
set(windows_left_out
  "net/loopback_server_test.cpp|forks a copy of the test to run out of sockets"
  "platform/process_test.cpp|runs POSIX shells (the Windows process tests are in platform/win32)"
  "platform/window_test.cpp|drives an X server (the Windows window tests are in platform/win32)"
  "platform/file_output_test.cpp|checks the POSIX execute bits of written programs (Windows files have none)"
  "platform/files_test.cpp|tests POSIX renames (the Windows renames are tested in platform/win32)"
  "platform/known_folders_test.cpp|tests the XDG folders (the Windows known folders are tested in platform/win32)"
  "update/branding_test.cpp|drives stand-ins of reg and powershell through POSIX processes"
  "update/manifest_tool_test.cpp|runs the tool through fork and POSIX pipes"
  "update/web_server_download_test.cpp|runs Debian's nginx (the address both builds send is tested in update/download_test.cpp)"
  "update/self_update_test.cpp|expects the Linux stand-in cmd (the real cmd is tested in update/win32)"
  "account/game_client_test.cpp|starts POSIX stand-in clients and forks for the exit"
  "account/browser_sign_in_test.cpp|opens the browser through the xdg-open stand-in"
  "account/ticket_refresh_server_test.cpp|forks to run out of sockets"
  "account/refresh_token_store_test.cpp|reads the entry back with the Secret Service's tool (the Credential Manager is tested in account/win32)"
  "update/installed_files_test.cpp|holds a file open from a POSIX shell and ends it with a signal (shared reading is tested in update/win32)")
set(windows_left_out_files)
foreach(entry IN LISTS windows_left_out)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 file)
  list(GET parts 1 reason)
  message(STATUS "Windows build: tests/${file} is not built: ${reason}")
  list(APPEND windows_left_out_files "${tests_dir}/${file}")
endforeach()

set(VAELMOOR_TEST_PROGRAMS_DIR "${CMAKE_BINARY_DIR}/tests/programs")
file(GLOB program_sources CONFIGURE_DEPENDS "${tests_dir}/programs/win32/*.cpp")
vaelmoor_add_test_programs(${program_sources})

foreach(area IN ITEMS core net account update platform)
  file(GLOB area_sources CONFIGURE_DEPENDS "${tests_dir}/${area}/*.cpp" "${tests_dir}/${area}/win32/*.cpp")
  list(REMOVE_ITEM area_sources ${windows_left_out_files})
  if(NOT area_sources)
    continue()
  endif()
  add_executable(${area}_tests ${area_sources})
  target_link_libraries(${area}_tests PRIVATE vaelmoor_test_support GTest::gtest_main)
  if(area STREQUAL "update")
    target_link_libraries(update_tests PRIVATE vaelmoor_release_signing)
    target_compile_definitions(update_tests PRIVATE
      VAELMOOR_MANIFEST_TOOL="$<TARGET_FILE:vaelmoor-manifest>"
      VAELMOOR_DEV_RELEASE_KEY="${VAELMOOR_DEV_RELEASE_KEY}")
    add_dependencies(update_tests vaelmoor-manifest)
  endif()
  target_compile_definitions(${area}_tests PRIVATE
    VAELMOOR_TEST_PROGRAMS_DIR="${VAELMOOR_TEST_PROGRAMS_DIR}"
    VAELMOOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(test_programs)
    add_dependencies(${area}_tests ${test_programs})
  endif()
  vaelmoor_strict(${area}_tests)
  gtest_discover_tests(${area}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT 300)
endforeach()

# The signing tool's key file, seen from the host: Wine keeps a file's access
# list as its mode.
add_test(NAME ManifestTool.KeygenMakesTheKeyFileTheOwnersAlone
  COMMAND bash "${tests_dir}/update/win32/keygen_key_mode.sh" "${CMAKE_SOURCE_DIR}/tools/wine-run.sh"
    "$<TARGET_FILE:vaelmoor-manifest>")
