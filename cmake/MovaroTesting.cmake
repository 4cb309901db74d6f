# movaro_add_test(<name> LABEL <label> SOURCES <files...> LIBS <targets...> [NO_PIPE_LOG]
#                 [SUITE_PROCESSES])
#
# Builds one GoogleTest executable linked with the shared test support (a fresh
# MOVARO_ROOT for every test, the pipe logger installed as the route of log
# lines) and registers it with CTest as one test, all its suites in one
# process: a test process of ours costs a second or two of loading and
# sanitizer set-up, and many suites make the same tones and stand-ins, which
# the program then makes once. GTEST_FILTER in CTest's environment leaves
# suites out. NO_PIPE_LOG leaves the pipe logger out: the suites of the
# libraries below it, which log nothing, then link nothing above their own
# library. SUITE_PROCESSES registers each suite as a test of its own instead,
# run in a process of its own, for a program whose suites cannot share one.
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

  if(ARG_SUITE_PROCESSES)
    # Each suite is one test, listed when CTest runs (see
    # MovaroSuiteDiscovery.cmake).
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"set(MOVARO_TEST_PROGRAM [==[$<TARGET_FILE:${name}>]==])
set(MOVARO_TEST_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake]==])
set(MOVARO_TEST_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(MOVARO_TEST_LABEL [==[${ARG_LABEL}]==])
set(MOVARO_TEST_TIMEOUT ${ARG_TIMEOUT})
set(MOVARO_TEST_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/MovaroSuiteDiscovery.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
    return()
  endif()

  # The programs with more tests and more time a test start first (the cost,
  # from the tests their sources declare when configured): on a fresh build
  # ctest knows no test's duration and would start them in the order
  # declared, the engine's and the program's last, and then wait for them
  # alone. CTest's limit on the whole program stays far behind the watchdog,
  # which names the test that hangs.
  set(tests 0)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path "${source}" ABSOLUTE)
    if(path MATCHES "\\.cpp$" AND EXISTS "${path}")
      file(STRINGS "${path}" declared REGEX "^(TEST|TEST_F|TEST_P)\\(")
      list(LENGTH declared count)
      math(EXPR tests "${tests} + ${count}")
    endif()
  endforeach()
  math(EXPR cost "${ARG_TIMEOUT} * (${tests} + 1)")
  # The test kit's watchdog ends a program whose one test runs past its bound
  # (five minutes unless told) with the test's name and every thread's stack;
  # a program that declares longer tests gets that time as the bound.
  set(environment "${ARG_ENVIRONMENT}")
  if(ARG_TIMEOUT GREATER 300)
    list(APPEND environment "MOVARO_TEST_WATCHDOG_SECONDS=${ARG_TIMEOUT}")
  endif()
  # Registered when CTest runs, and only once built, so that a stage that
  # builds some programs finds only their tests by label; one not built shows
  # as a test of its own that fails.
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  add_test([==[${name}]==] [==[$<TARGET_FILE:${name}>]==])
  set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
    LABELS [==[${ARG_LABEL}]==] TIMEOUT 3600 COST ${cost} ENVIRONMENT [==[${environment}]==])
else()
  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
