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
set(VAELMOOR_SERVER_GLOBAL "127.0.0.1:7000" CACHE STRING "Game server value for \"Global\"")
set(VAELMOOR_SERVER_TEST "127.0.0.1:7001" CACHE STRING "Game server value for \"Test\"")
set(VAELMOOR_UNINSTALL_KEY "VaelmoorQuenmark_is1" CACHE STRING "Last component of the installer's uninstall key")
set(VAELMOOR_WEBSITE "${VAELMOOR_DEV_BACKEND}" CACHE STRING "The game's web site address")

set(VAELMOOR_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/cmake/settings.hpp.in"
               "${VAELMOOR_GENERATED_DIR}/vaelmoor/settings.hpp" @ONLY)
