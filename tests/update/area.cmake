# The signing side of manifests, and the tool itself for the end-to-end runs.
target_link_libraries(update_tests PRIVATE vaelmoor_release_signing)
target_compile_definitions(update_tests PRIVATE
  VAELMOOR_MANIFEST_TOOL="$<TARGET_FILE:vaelmoor-manifest>"
  VAELMOOR_DEV_RELEASE_KEY="${VAELMOOR_DEV_RELEASE_KEY}")
add_dependencies(update_tests vaelmoor-manifest)
