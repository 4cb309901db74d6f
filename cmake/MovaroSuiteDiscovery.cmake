# Run by CTest (through the include file of a test program registered with
# SUITE_PROCESSES) before it runs the tests: lists the program's GoogleTest
# suites and registers each suite as one test, run in a process of its own;
# its tests each still get a fresh MOVARO_ROOT from the test kit.
#
# Set by the include file: MOVARO_TEST_PROGRAM, MOVARO_TEST_LIST (the list of
# tests written here, kept until the program changes), MOVARO_TEST_DIR,
# MOVARO_TEST_LABEL, MOVARO_TEST_TIMEOUT (seconds per test),
# MOVARO_TEST_ENVIRONMENT.

if(NOT EXISTS "${MOVARO_TEST_PROGRAM}")
  get_filename_component(name "${MOVARO_TEST_PROGRAM}" NAME)
  add_test("${name}_NOT_BUILT" "${name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${MOVARO_TEST_LIST}" OR "${MOVARO_TEST_PROGRAM}" IS_NEWER_THAN "${MOVARO_TEST_LIST}")
  execute_process(COMMAND "${MOVARO_TEST_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${MOVARO_TEST_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${MOVARO_TEST_PROGRAM} could not list its tests (${status}):\n${listing}${listing_errors}")
  endif()

  # The listing names a suite at the start of a line ("Suite." or
  # "Instance/Suite.", a comment may follow) and its tests indented below.
  set(suites "")
  set(suite "")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( |$)")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(count_${suite} 0)
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        math(EXPR count_${suite} "${count_${suite}} + 1")
      endif()
    endif()
  endforeach()

  # The test kit's watchdog ends a program whose one test runs past its bound
  # (five minutes unless told) with the test's name and every thread's stack;
  # a program that declares longer tests gets that time as the bound. CTest's
  # limit on the whole suite stays behind it, at least the bound and the
  # watchdog's two minutes for the stacks, and a minute more.
  set(watchdog 300)
  set(environment "${MOVARO_TEST_ENVIRONMENT}")
  if(MOVARO_TEST_TIMEOUT GREATER watchdog)
    set(watchdog ${MOVARO_TEST_TIMEOUT})
    list(APPEND environment "MOVARO_TEST_WATCHDOG_SECONDS=${watchdog}")
  endif()
  math(EXPR least "${watchdog} + 180")

  set(text "")
  foreach(suite IN LISTS suites)
    if(count_${suite} EQUAL 0 OR suite MATCHES "^DISABLED_")
      continue()
    endif()
    math(EXPR cost "${MOVARO_TEST_TIMEOUT} * ${count_${suite}}")
    set(timeout ${cost})
    if(timeout LESS least)
      set(timeout ${least})
    endif()
    string(APPEND text
      "add_test([==[${suite}]==] [==[${MOVARO_TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES"
      " WORKING_DIRECTORY [==[${MOVARO_TEST_DIR}]==]"
      " LABELS [==[${MOVARO_TEST_LABEL}]==]"
      " TIMEOUT ${timeout} COST ${cost}")
    if(environment)
      string(APPEND text " ENVIRONMENT [==[${environment}]==]")
    endif()
    string(APPEND text ")\n")
  endforeach()
  file(WRITE "${MOVARO_TEST_LIST}" "${text}")
endif()

include("${MOVARO_TEST_LIST}")
