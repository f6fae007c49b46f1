# Third-party pieces of the Windows build. Debian ships them for Linux only,
# so the header-only ones are taken from their Linux packages (through a
# folder of their own, never all of /usr/include) and the rest are built
# here or come from the mingw packages of tools/setup.sh --windows.

# The launcher's icon, version and manifest resources.
enable_language(RC)

# nlohmann/json: header-only, the same on every platform.
set(VAELMOOR_WIN_INCLUDE "${CMAKE_BINARY_DIR}/third-party/include")
file(MAKE_DIRECTORY "${VAELMOOR_WIN_INCLUDE}")
file(CREATE_LINK /usr/include/nlohmann "${VAELMOOR_WIN_INCLUDE}/nlohmann" SYMBOLIC)
add_library(vaelmoor_json INTERFACE)
target_include_directories(vaelmoor_json SYSTEM INTERFACE "${VAELMOOR_WIN_INCLUDE}")
add_library(nlohmann_json::nlohmann_json ALIAS vaelmoor_json)

# cpp-httplib: Debian's header is the split form, whose implementation is a
# Linux shared library; the source package's header holds all of it.
file(GLOB httplib_dirs "${CMAKE_SOURCE_DIR}/.cache/cpp-httplib/cpp-httplib-*")
list(GET httplib_dirs 0 httplib_dir)
if(NOT EXISTS "${httplib_dir}/httplib.h")
  message(FATAL_ERROR "cpp-httplib source not found in .cache/: run tools/setup.sh --windows")
endif()
add_library(vaelmoor_httplib INTERFACE)
target_include_directories(vaelmoor_httplib SYSTEM INTERFACE "${httplib_dir}")
target_link_libraries(vaelmoor_httplib INTERFACE ws2_32)

# libgcrypt for SHA-256 and Ed25519, linked statically (its archives, not
# the DLL import libraries).
find_library(VAELMOOR_GCRYPT NAMES libgcrypt.a REQUIRED)
find_library(VAELMOOR_GPG_ERROR NAMES libgpg-error.a REQUIRED)
add_library(vaelmoor_gcrypt INTERFACE)
target_link_libraries(vaelmoor_gcrypt INTERFACE "${VAELMOOR_GCRYPT}" "${VAELMOOR_GPG_ERROR}" ws2_32)
