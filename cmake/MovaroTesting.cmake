# movaro_add_test(<name> LABEL <label> SOURCES <files...> LIBS <targets...> [NO_PIPE_LOG])
#
# Builds one GoogleTest executable linked with the shared test support (a fresh
# MOVARO_ROOT for every test, the pipe logger installed as the route of log
# lines) and registers each of its tests with CTest. NO_PIPE_LOG leaves the
# pipe logger out: the suites of the libraries below it, which log nothing,
# then link nothing above their own library.
function(movaro_add_test name)
  cmake_parse_arguments(ARG "NO_PIPE_LOG" "LABEL;TIMEOUT;ENVIRONMENT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE test_support ${ARG_LIBS} GTest::gmock)
  # Log lines take the route to the pipe logger, as in the program.
  if(NOT ARG_NO_PIPE_LOG)
    target_link_libraries(${name} PRIVATE test_support_pipe_log)
  endif()
  # ENVIRONMENT: one NAME=value (no semicolons) for every test of the executable.
  if(ARG_ENVIRONMENT)
    set(ARG_ENVIRONMENT_PROPERTY ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # The programs given more time start first (the cost): on a fresh build
  # ctest knows no test's duration and would start them in the order declared,
  # the engine's and the program's last, and then wait for them alone.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT} COST ${ARG_TIMEOUT} ${ARG_ENVIRONMENT_PROPERTY})
endfunction()
