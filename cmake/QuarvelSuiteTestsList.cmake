# Read by ctest (through TEST_INCLUDE_FILES): lists the suites of the test
# program and adds one test per suite. See QuarvelSuiteTests.cmake.

if(NOT EXISTS "${quarvel_suite_program}")
  add_test(quarvel_tests_not_built "${quarvel_suite_program}")
  return()
endif()

execute_process(
  COMMAND "${quarvel_suite_cmake}" -E env ${quarvel_suite_environment} "${quarvel_suite_program}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  # Fails visibly instead of running nothing.
  add_test(quarvel_tests_listing_failed "${quarvel_suite_program}" --gtest_list_tests)
  return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite line ends in "." (typed suites add "  # TypeParam = ...").
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    string(REPLACE "/" "_" result_name "${suite}")
    add_test("${suite}.*" "${quarvel_suite_program}" "--gtest_filter=${suite}.*"
             "--gtest_output=xml:${quarvel_suite_results}/${result_name}.xml")
    set_tests_properties("${suite}.*" PROPERTIES ENVIRONMENT "${quarvel_suite_environment}"
                         TIMEOUT "${quarvel_suite_timeout}")
  endif()
endforeach()
