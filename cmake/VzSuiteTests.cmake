# Run by CTest before the tests (see vz_add_test_exe): lists a test program's
# tests and adds one CTest test per test suite, which runs the suite's tests
# in one process (--gtest_filter=<suite>.*). Starting a Wine process costs
# about a second and a half of CPU, more than most tests themselves; one per
# suite instead of one per test takes most of that off the suite's run.
#
# vz_write_suite_tests(EXE <program> EMULATOR <command;list> PREFIX <prefix>
#                      EACH <seconds> OUT <file> [PROPERTIES <name value...>])
# EACH is one test's limit: the program's watchdog ends a test that outlives
# it (VZ_TEST_EACH), and CTest's limit for a suite is EACH times its tests.

function(vz_write_suite_tests)
  cmake_parse_arguments(S "" "EXE;PREFIX;EACH;OUT" "EMULATOR;PROPERTIES" ${ARGN})
  execute_process(
    COMMAND ${S_EMULATOR} "${S_EXE}" --gtest_list_tests
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "listing the tests of ${S_EXE} failed (${result}):\n${listing}\n${errors}")
  endif()

  # "Suite." lines, each followed by "  Test" lines; either may end in a
  # "  # TypeParam = ..." or "  # GetParam() = ..." remark.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "  #.*$" "" line "${line}")
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "(^|/)DISABLED_")
        set(suite)
      endif()
    elseif(suite AND line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)$")
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        if(NOT DEFINED count_${suite})
          list(APPEND suites "${suite}")
          set(count_${suite} 0)
        endif()
        math(EXPR count_${suite} "${count_${suite}} + 1")
      endif()
    endif()
  endforeach()
  if(NOT suites)
    message(FATAL_ERROR "${S_EXE} lists no tests:\n${listing}")
  endif()

  set(content "")
  foreach(suite IN LISTS suites)
    math(EXPR limit "${S_EACH} * ${count_${suite}}")
    set(name "${S_PREFIX}${suite}")
    set(command "")
    foreach(word IN LISTS S_EMULATOR)
      string(APPEND command " [==[${word}]==]")
    endforeach()
    string(APPEND content
      "add_test([==[${name}]==]${command} [==[${S_EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${limit}"
      " ENVIRONMENT [==[VZ_TEST_TIMEOUT=${limit};VZ_TEST_EACH=${S_EACH}]==]")
    set(props ${S_PROPERTIES})
    while(props)
      list(POP_FRONT props key value)
      string(APPEND content " ${key} [==[${value}]==]")
    endwhile()
    string(APPEND content ")\n")
  endforeach()
  file(WRITE "${S_OUT}" "${content}")
endfunction()
