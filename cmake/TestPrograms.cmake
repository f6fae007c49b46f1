# Stand-in programs that tests start as real child processes: one executable
# per source file, collected in VAELMOOR_TEST_PROGRAMS_DIR, which tests put
# first on PATH. Sets test_programs in the caller to the targets made.
function(vaelmoor_add_test_programs)
  set(made)
  foreach(source IN LISTS ARGN)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(test_program_${name} "${source}")
    set_target_properties(test_program_${name} PROPERTIES
      OUTPUT_NAME "${name}" RUNTIME_OUTPUT_DIRECTORY "${VAELMOOR_TEST_PROGRAMS_DIR}")
    target_link_libraries(test_program_${name} PRIVATE vaelmoor_test_support)
    vaelmoor_strict(test_program_${name})
    list(APPEND made test_program_${name})
  endforeach()
  set(test_programs ${made} PARENT_SCOPE)
endfunction()
