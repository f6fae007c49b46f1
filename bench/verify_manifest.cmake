target_link_libraries(bench_verify_manifest PRIVATE vaelmoor_release_signing)
# The whole check as a process, the signing tool's verify.
target_compile_definitions(bench_verify_manifest PRIVATE VAELMOOR_MANIFEST_TOOL="$<TARGET_FILE:vaelmoor-manifest>")
add_dependencies(bench_verify_manifest vaelmoor-manifest)
