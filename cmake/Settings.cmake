# Built-in settings: compiled into one generated header, never read at run time.
# The defaults point at the development backend on 127.0.0.1:8787.
set(VAELMOOR_DEV_BACKEND "http://127.0.0.1:8787")

set(VAELMOOR_API_BASE "${VAELMOOR_DEV_BACKEND}" CACHE STRING "Account service base address (no trailing /)")
set(VAELMOOR_TOKEN_ENDPOINT "${VAELMOOR_DEV_BACKEND}/oauth2/token" CACHE STRING "Identity provider token endpoint")
set(VAELMOOR_AUTHORIZE_ENDPOINT "${VAELMOOR_DEV_BACKEND}/oauth2/authorize" CACHE STRING "Identity provider authorization endpoint")
set(VAELMOOR_IDP_BASE "${VAELMOOR_DEV_BACKEND}" CACHE STRING "Host of the account recovery and enrollment pages")
set(VAELMOOR_UPDATE_PRIMARY "${VAELMOOR_DEV_BACKEND}/updates" CACHE STRING "Primary update base address (no trailing /)")
set(VAELMOOR_UPDATE_SECONDARY "${VAELMOOR_DEV_BACKEND}/mirror" CACHE STRING "Secondary update base address (no trailing /)")
set(VAELMOOR_RELEASE_PUBKEY "" CACHE STRING "Ed25519 release public key, 64 hexadecimal digits")
# A development build signs with a key pair of its own, made once in the build
# folder (never in the source tree); VAELMOOR_RELEASE_PUBKEY then defaults to
# its public half. A release build passes the studio's key with
# -DVAELMOOR_RELEASE_PUBKEY=<64 hexadecimal digits>.
# The Windows build takes the Linux build's folder, so that one development
# backend serves both.
set(VAELMOOR_DEV_KEY_DIR "${CMAKE_BINARY_DIR}/dev-release-key" CACHE PATH
  "Folder of the development release key pair, made there when missing")
set(VAELMOOR_DEV_RELEASE_KEY "")
if(VAELMOOR_RELEASE_PUBKEY STREQUAL "")
  set(dev_key_dir "${VAELMOOR_DEV_KEY_DIR}")
  set(dev_key "${dev_key_dir}/release.key")
  find_program(VAELMOOR_OPENSSL_TOOL openssl)
  if(NOT VAELMOOR_OPENSSL_TOOL)
    message(WARNING "openssl not found: no development release key; every manifest will be refused")
  else()
    if(NOT EXISTS "${dev_key}")
      file(MAKE_DIRECTORY "${dev_key_dir}")
      file(CHMOD "${dev_key_dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
      execute_process(COMMAND "${VAELMOOR_OPENSSL_TOOL}" genpkey -algorithm ed25519 -out "${dev_key}"
                      RESULT_VARIABLE keygen_result OUTPUT_QUIET ERROR_VARIABLE keygen_error)
      if(NOT keygen_result EQUAL 0)
        message(FATAL_ERROR "openssl genpkey failed: ${keygen_error}")
      endif()
      file(CHMOD "${dev_key}" PERMISSIONS OWNER_READ OWNER_WRITE)
      message(STATUS "Generated the development release key ${dev_key}")
    endif()
    # The DER public key is a fixed 12-byte header and then the 32 raw bytes.
    execute_process(COMMAND "${VAELMOOR_OPENSSL_TOOL}" pkey -in "${dev_key}" -pubout -outform DER
                            -out "${dev_key_dir}/release.pub.der"
                    RESULT_VARIABLE pub_result ERROR_VARIABLE pub_error)
    file(READ "${dev_key_dir}/release.pub.der" pub_der HEX)
    if(NOT pub_result EQUAL 0 OR NOT pub_der MATCHES "^302a300506032b6570032100([0-9a-f]+)$")
      message(FATAL_ERROR "cannot read the development public key from ${dev_key}: ${pub_error}")
    endif()
    set(VAELMOOR_RELEASE_PUBKEY "${CMAKE_MATCH_1}")
    set(VAELMOOR_DEV_RELEASE_KEY "${dev_key}")
    file(WRITE "${dev_key_dir}/release.pub" "${VAELMOOR_RELEASE_PUBKEY}\n")
  endif()
else()
  string(LENGTH "${VAELMOOR_RELEASE_PUBKEY}" pubkey_length)
  if(NOT pubkey_length EQUAL 64 OR NOT VAELMOOR_RELEASE_PUBKEY MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "VAELMOOR_RELEASE_PUBKEY must be 64 hexadecimal digits")
  endif()
endif()
set(VAELMOOR_SERVER_GLOBAL "127.0.0.1:7000" CACHE STRING "Game server value for \"Global\"")
set(VAELMOOR_SERVER_TEST "127.0.0.1:7001" CACHE STRING "Game server value for \"Test\"")
set(VAELMOOR_UNINSTALL_KEY "VaelmoorQuenmark_is1" CACHE STRING "Last component of the installer's uninstall key")
set(VAELMOOR_WEBSITE "${VAELMOOR_DEV_BACKEND}" CACHE STRING "The game's web site address")

set(VAELMOOR_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/cmake/settings.hpp.in"
               "${VAELMOOR_GENERATED_DIR}/vaelmoor/settings.hpp" @ONLY)
