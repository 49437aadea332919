# Run by CTest before the tests (see vz_add_test_exe): lists a test program's
# tests and adds one CTest test for the whole program (<name>), which runs
# all its tests in one process (--gtest_filter=*). Starting a Wine process
# and the harness around it costs about a second and a half of CPU, more
# than most tests themselves, and the program's tests need no separate
# start.
#
# vz_write_suite_tests(EXE <program> EMULATOR <command;list> PREFIX <prefix>
#                      EACH <seconds> OUT <file> [PER_TEST | PER_SUITE]
#                      [PROPERTIES <name value...>] [BUSY <regex> BUSY_GROUP <need>])
# EACH is one test's limit: the program's watchdog ends a test that outlives
# it (VZ_TEST_EACH), and CTest's limit for a program is EACH times its tests.
# PER_SUITE adds one CTest test per test suite instead (<prefix><Suite>),
# PER_TEST one per test (<prefix><Suite>.<Test>), for programs whose tests
# each need a process of their own. <prefix> is <name> and a dot.
# A test whose filter BUSY matches (the whole program's filter is "*") adds
# BUSY_GROUP to its RESOURCE_GROUPS.
#
# A listing that fails (a Wine process that dies at its start under load) is
# tried again; one that still fails adds a single failing test,
# <prefix>LISTING, that says why, and writes no list, so that the next run
# lists the program again. The other programs' tests run all the same.

function(vz_write_suite_tests)
  cmake_parse_arguments(S "PER_TEST;PER_SUITE" "EXE;PREFIX;EACH;OUT;BUSY;BUSY_GROUP" "EMULATOR;PROPERTIES" ${ARGN})
  set(report "")
  foreach(attempt 1 2 3)
    execute_process(
      COMMAND ${S_EMULATOR} "${S_EXE}" --gtest_list_tests
      TIMEOUT 120
      OUTPUT_VARIABLE listing
      ERROR_VARIABLE errors
      RESULT_VARIABLE result)
    if(result EQUAL 0 AND listing MATCHES "\n  [A-Za-z_]")
      break()
    endif()
    string(STRIP "${listing}${errors}" said)
    string(APPEND report "attempt ${attempt}: exit status ${result}\n${said}\n")
    if(attempt LESS 3)
      execute_process(COMMAND sleep 1)
    endif()
  endforeach()
  if(NOT result EQUAL 0 OR NOT listing MATCHES "\n  [A-Za-z_]")
    file(REMOVE "${S_OUT}")
    message(WARNING "listing the tests of ${S_EXE} failed:\n${report}")
    string(REPLACE "\n" "\n  " report "  ${report}")
    file(WRITE "${S_OUT}.failed" "listing the tests of ${S_EXE} failed:\n${report}")
    add_test("${S_PREFIX}LISTING" /bin/sh -c "cat \"$0\"; exit 1" "${S_OUT}.failed")
    return()
  endif()
  file(REMOVE "${S_OUT}.failed")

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
      set(test "${CMAKE_MATCH_1}")
      if(NOT test MATCHES "^DISABLED_")
        if(NOT DEFINED count_${suite})
          list(APPEND suites "${suite}")
          set(count_${suite} 0)
        endif()
        math(EXPR count_${suite} "${count_${suite}} + 1")
        list(APPEND tests_${suite} "${test}")
      endif()
    endif()
  endforeach()
  if(NOT suites)
    message(WARNING "${S_EXE} lists no tests that run:\n${listing}")
  endif()

  set(command "")
  foreach(word IN LISTS S_EMULATOR)
    string(APPEND command " [==[${word}]==]")
  endforeach()
  set(extra "")
  set(groups "")
  set(props ${S_PROPERTIES})
  while(props)
    list(POP_FRONT props key value)
    if(key STREQUAL "RESOURCE_GROUPS")
      set(groups "${value}")
    else()
      string(APPEND extra " ${key} [==[${value}]==]")
    endif()
  endwhile()
  # One "name filter limit" entry per CTest test.
  set(entries)
  if(S_PER_TEST OR S_PER_SUITE)
    foreach(suite IN LISTS suites)
      if(S_PER_TEST)
        foreach(test IN LISTS tests_${suite})
          list(APPEND entries "${S_PREFIX}${suite}.${test}" "${suite}.${test}" ${S_EACH})
        endforeach()
      else()
        math(EXPR limit "${S_EACH} * ${count_${suite}}")
        list(APPEND entries "${S_PREFIX}${suite}" "${suite}.*" ${limit})
      endif()
    endforeach()
  elseif(suites)
    set(count 0)
    foreach(suite IN LISTS suites)
      math(EXPR count "${count} + ${count_${suite}}")
    endforeach()
    string(REGEX REPLACE "\\.$" "" name "${S_PREFIX}")
    math(EXPR limit "${S_EACH} * ${count}")
    list(APPEND entries "${name}" "*" ${limit})
  endif()
  set(content "")
  while(entries)
    list(POP_FRONT entries name filter limit)
    set(needs "${groups}")
    if(S_BUSY AND filter MATCHES "${S_BUSY}")
      if(needs)
        string(APPEND needs ",")
      endif()
      string(APPEND needs "${S_BUSY_GROUP}")
    endif()
    if(needs)
      set(needs " RESOURCE_GROUPS [==[${needs}]==]")
    endif()
    string(APPEND content
      "add_test([==[${name}]==]${command} [==[${S_EXE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${limit}"
      " ENVIRONMENT [==[VZ_TEST_TIMEOUT=${limit};VZ_TEST_EACH=${S_EACH}]==]${needs}${extra})\n")
  endwhile()
  file(WRITE "${S_OUT}" "${content}")
endfunction()
