# One CTest test per GoogleTest suite instead of one per case.
#
# Starting a test process costs more than most cases do (the toolkit, the
# forms and the first entering), so a process per case spent most of the
# test time starting. The one-process shuffled run shows the cases do not
# depend on each other, so a suite's cases share one process; each suite
# still runs in a process of its own.
#
# The suites are listed from the built program when ctest starts (as
# gtest_discover_tests does), so a new suite needs no reconfigure. Each
# suite writes its cases' results to <build>/test-results/, which
# tools/test_summary.py counts case by case.

function(quarvel_add_suite_tests target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(results_dir "${CMAKE_BINARY_DIR}/test-results")
  file(MAKE_DIRECTORY "${results_dir}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(quarvel_suite_cmake \"${CMAKE_COMMAND}\")
set(quarvel_suite_program \"$<TARGET_FILE:${target}>\")
set(quarvel_suite_results \"${results_dir}\")
set(quarvel_suite_environment \"${ARG_ENVIRONMENT}\")
set(quarvel_suite_timeout \"${ARG_TIMEOUT}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/QuarvelSuiteTestsList.cmake\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
