# movaro_add_test(<name> LABEL <label> SOURCES <files...> LIBS <targets...> [NO_PIPE_LOG]
#                 [SUITE_PROCESSES])
#
# Builds one GoogleTest executable linked with the shared test support (a fresh
# MOVARO_ROOT for every test, the pipe logger installed as the route of log
# lines) and registers it with CTest as one test, all its suites in one
# process. NO_PIPE_LOG leaves the pipe logger out: the suites of the libraries
# below it, which log nothing, then link nothing above their own library.
# SUITE_PROCESSES registers each suite as a test of its own instead, for a
# program whose suites cannot share a process.
function(movaro_add_test name)
  cmake_parse_arguments(ARG "NO_PIPE_LOG;SUITE_PROCESSES" "LABEL;TIMEOUT;ENVIRONMENT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE test_support ${ARG_LIBS} GTest::gmock)
  # Log lines take the route to the pipe logger, as in the program.
  if(NOT ARG_NO_PIPE_LOG)
    target_link_libraries(${name} PRIVATE test_support_pipe_log)
  endif()
  # TIMEOUT: seconds for each test of the executable; ENVIRONMENT: NAME=value
  # entries for every test of it.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The tests are listed when CTest runs (see MovaroSuiteDiscovery.cmake). The
  # programs given more time start first (the cost): on a fresh build ctest
  # knows no test's duration and would start them in the order declared, the
  # engine's and the program's last, and then wait for them alone.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(MOVARO_TEST_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(MOVARO_TEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(MOVARO_TEST_INCLUDE [==[${include_file}]==])
set(MOVARO_TEST_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(MOVARO_TEST_LABEL [==[${ARG_LABEL}]==])
set(MOVARO_TEST_TIMEOUT ${ARG_TIMEOUT})
set(MOVARO_TEST_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
set(MOVARO_TEST_SUITE_PROCESSES ${ARG_SUITE_PROCESSES})
include([==[${PROJECT_SOURCE_DIR}/cmake/MovaroSuiteDiscovery.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
