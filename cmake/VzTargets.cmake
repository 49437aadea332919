
set(VZ_WARNINGS -Wall -Wextra)

# vz_add_library(<name> DIR <folders...> [LIBS <targets...>])
# One static library from every .cpp of the folders; includes are from the repo root.
function(vz_add_library name)
  cmake_parse_arguments(L "" "" "DIR;LIBS" ${ARGN})
  set(_srcs)
  foreach(_d IN LISTS L_DIR)
    file(GLOB _found CONFIGURE_DEPENDS "${_d}/*.cpp" "${_d}/*.c")
    list(APPEND _srcs ${_found})
  endforeach()
  if(NOT _srcs)
    # A folder whose code has not landed yet still gives a linkable target.
    set(_srcs "${PROJECT_SOURCE_DIR}/cmake/empty.cpp")
  endif()
  add_library(${name} STATIC ${_srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()

# Every test runs in a slot of its own (tools/wine-test.sh, tools/test-slot.sh):
# an X display, a wineserver booted on it, a prefix and a network-namespace
# prefix that no other test uses while it runs. So "screen" (input, focus,
# screen pixels) and "netns" need no lock across the suite: they are labels.
# VZ_TEST_TIMEOUT tells the test programs' watchdog CTest's limit
# (tests/support/output/watchdog.cpp).
set(VZ_SLOT_LABELS screen netns)

# Splits a test's locks into those the slot gives (labels) and the others.
function(_vz_split_locks locks out_locks out_labels)
  set(_locks)
  set(_labels)
  foreach(_l IN LISTS locks)
    if(_l IN_LIST VZ_SLOT_LABELS)
      list(APPEND _labels ${_l})
    else()
      list(APPEND _locks ${_l})
    endif()
  endforeach()
  set(${out_locks} ${_locks} PARENT_SCOPE)
  set(${out_labels} ${_labels} PARENT_SCOPE)
endfunction()

# A test that keeps a processor busy for most of its run also takes two
# "processors" (half a processor each, tools/wine-test.sh offers two per
# processor the run may use), a journey three: on a machine of few processors
# a journey then never runs beside such a test, where both would be starved.
set(VZ_BUSY_TEST processors:2)
set(VZ_JOURNEY_PROCESSORS processors:3)

# Puts the tests of the calling folder that were added with add_test into
# slots (vz_add_test_exe's own tests are already): each takes one "display"
# (and two "processors" with the test property VZ_BUSY), its "screen" and
# "netns" locks become labels, its watchdog learns its limit.
# A Wine program the test starts through ${CMAKE_CROSSCOMPILING_EMULATOR}
# then runs in the slot; a command that needs the slot's display itself
# starts with ${VZ_TEST_SLOT}. Deferred to the end of every folder that adds
# test programs; a folder with add_test alone calls it last.
set(VZ_TEST_SLOT "${PROJECT_SOURCE_DIR}/tools/test-slot.sh")
function(vz_slot_tests)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_t IN LISTS _tests)
    get_test_property(${_t} RESOURCE_GROUPS _groups)
    if(_groups)
      continue()
    endif()
    get_test_property(${_t} TIMEOUT _timeout)
    get_test_property(${_t} VZ_BUSY _busy)
    get_test_property(${_t} RESOURCE_LOCK _all)
    if(NOT _timeout)
      set(_timeout 1500)  # CTest's own default
    endif()
    if(NOT _all)
      set(_all)
    endif()
    _vz_split_locks("${_all}" _locks _labels)
    set_property(TEST ${_t} PROPERTY TIMEOUT ${_timeout})
    if(_busy)
      set_property(TEST ${_t} PROPERTY RESOURCE_GROUPS display:1,${VZ_BUSY_TEST})
    else()
      set_property(TEST ${_t} PROPERTY RESOURCE_GROUPS display:1)
    endif()
    set_property(TEST ${_t} PROPERTY RESOURCE_LOCK ${_locks})
    set_property(TEST ${_t} APPEND PROPERTY LABELS ${_labels})
    set_property(TEST ${_t} APPEND PROPERTY ENVIRONMENT VZ_TEST_TIMEOUT=${_timeout})
  endforeach()
endfunction()

function(_vz_slot_tests_at_end)
  get_property(_deferred DIRECTORY PROPERTY VZ_SLOT_TESTS_DEFERRED)
  if(NOT _deferred)
    set_property(DIRECTORY PROPERTY VZ_SLOT_TESTS_DEFERRED TRUE)
    cmake_language(DEFER CALL vz_slot_tests)
  endif()
endfunction()

# One CTest test for the whole program (per test suite with PER_SUITE, per
# test with PER_TEST), listed when CTest starts and the program is newer than
# the list (cmake/VzSuiteTests.cmake). <each> is one test's limit. With
# VZ_TESTS_PER_SUITE=1 in CTest's environment a whole-program test is
# listed per suite instead (`-R '^<program>\.<Suite>$'` runs one suite).
function(_vz_suite_tests name each props split busy)
  get_property(_emulator TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR)
  if(NOT _emulator)
    set(_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  if(split)
    set(_mode "set(_vz_split ${split})\n")
  else()
    set(_mode "set(_vz_split \"\")\nif(\"\$ENV{VZ_TESTS_PER_SUITE}\")\n  set(_vz_split PER_SUITE)\nendif()\n")
  endif()
  string(CONCAT _include
    "${_mode}"
    "set(_vz_list \"${_base}_tests\${_vz_split}.cmake\")\n"
    "if(EXISTS \"$<TARGET_FILE:${name}>\")\n"
    "  if(NOT EXISTS \"\${_vz_list}\" OR\n"
    "     NOT \"\${_vz_list}\" IS_NEWER_THAN \"$<TARGET_FILE:${name}>\" OR\n"
    "     NOT \"\${_vz_list}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"\${_vz_list}\" IS_NEWER_THAN \"${PROJECT_SOURCE_DIR}/cmake/VzSuiteTests.cmake\")\n"
    "    include(\"${PROJECT_SOURCE_DIR}/cmake/VzSuiteTests.cmake\")\n"
    "    vz_write_suite_tests(EXE [==[$<TARGET_FILE:${name}>]==] EMULATOR [==[${_emulator}]==]\n"
    "      PREFIX [==[${name}.]==] EACH ${each} OUT \"\${_vz_list}\" \${_vz_split}\n"
    "      PROPERTIES [==[${props}]==] BUSY [==[${busy}]==] BUSY_GROUP ${VZ_BUSY_TEST})\n"
    "  endif()\n"
    "  if(EXISTS \"\${_vz_list}\")\n"
    "    include(\"\${_vz_list}\")\n"
    "  endif()\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${_base}_include.cmake" CONTENT "${_include}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_base}_include.cmake")
endfunction()

# vz_add_test_exe(<name> DIR <folder> LIBS <targets...> [LOCK <resource>] [NETNS]
#                 [OWN_MAIN] [PROCESS_PER_SUITE | PROCESS_PER_TEST] [TIMEOUT <seconds>]
#                 [BUSY | BUSY_TESTS <regex>]
#                 [SOURCES <extra files...>] [WRAPPER <command...>])
# One gtest executable from every .cpp of <folder>, run through Wine by CTest:
# one process for all its tests; with PROCESS_PER_SUITE one per test suite
# (suites that leave state in the process or on the screen that a later
# suite would meet), with PROCESS_PER_TEST one per test (tests that each
# start the program's windows, whose state is the process's own).
# TIMEOUT is one test's limit.
# LOCK serialises tests that share something beyond their slot; "screen"
# (input, focus or screen pixels) is what the slot gives every test, so it
# is a label. NETNS runs each test in a private network namespace with its
# own Wine prefix (tools/netns-run.sh). WRAPPER runs each test's Wine program
# through a command of its own (one that prepares a prefix, say).
# BUSY: the program's tests keep a processor busy for most of their run (see
# VZ_BUSY_TEST); BUSY_TESTS: those of its tests whose "Suite.Test" the regex
# matches (with PROCESS_PER_TEST).
function(vz_add_test_exe name)
  cmake_parse_arguments(T "NETNS;OWN_MAIN;PROCESS_PER_SUITE;PROCESS_PER_TEST;BUSY" "DIR;LOCK;TIMEOUT;BUSY_TESTS" "LIBS;SOURCES;WRAPPER" ${ARGN})
  _vz_slot_tests_at_end()
  file(GLOB _srcs CONFIGURE_DEPENDS "${T_DIR}/*.cpp")
  if(NOT _srcs)
    # Tests whose sources have not landed in this tree yet.
    message(STATUS "${name}: no sources in ${T_DIR}, skipped")
    return()
  endif()
  add_executable(${name} ${_srcs} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM vz_test_output)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} vz_test_output GTest::gmock)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(_locks ${T_LOCK})
  if(T_NETNS)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
      "${VZ_TEST_SLOT};${PROJECT_SOURCE_DIR}/tools/netns-run.sh;${PROJECT_SOURCE_DIR}/tools/wine.sh")
    list(APPEND _locks netns)
  endif()
  if(T_WRAPPER)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
      "${VZ_TEST_SLOT};${T_WRAPPER};${PROJECT_SOURCE_DIR}/tools/wine.sh")
  endif()
  _vz_split_locks("${_locks}" _locks _labels)
  set(_props RESOURCE_GROUPS display:1)
  list(LENGTH _locks _count)
  if(_count GREATER 1)
    message(FATAL_ERROR "${name}: one LOCK at most")
  elseif(_locks)
    list(APPEND _props RESOURCE_LOCK ${_locks})
  endif()
  if(_labels)
    list(GET _labels 0 _label)
    list(APPEND _props LABELS ${_label})
  endif()
  if(T_BUSY)
    set(T_BUSY_TESTS ".")
  endif()
  if(T_PROCESS_PER_TEST)
    _vz_suite_tests(${name} ${T_TIMEOUT} "${_props}" PER_TEST "${T_BUSY_TESTS}")
  elseif(T_PROCESS_PER_SUITE)
    _vz_suite_tests(${name} ${T_TIMEOUT} "${_props}" PER_SUITE "${T_BUSY_TESTS}")
  else()
    _vz_suite_tests(${name} ${T_TIMEOUT} "${_props}" "" "${T_BUSY_TESTS}")
  endif()
endfunction()

# vz_add_bench(<name> SOURCES <files...> LIBS <targets...>): not run by CTest.
function(vz_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  foreach(_s IN LISTS B_SOURCES)
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${_s}" AND NOT EXISTS "${_s}")
      message(STATUS "${name}: ${_s} not in this tree yet, skipped")
      return()
    endif()
  endforeach()
  add_executable(${name} ${B_SOURCES})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
