include(GoogleTest)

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

# vz_add_test_exe(<name> DIR <folder> LIBS <targets...> [LOCK <resource>] [NETNS]
#                 [OWN_MAIN] [TIMEOUT <seconds>] [SOURCES <extra files...>])
# One gtest executable from every .cpp of <folder>, run through Wine by CTest.
# LOCK serialises tests that share something (use "screen" for input, focus or
# screen pixels). NETNS runs each test in a private network namespace with its
# own Wine prefix (tools/netns-run.sh).
function(vz_add_test_exe name)
  cmake_parse_arguments(T "NETNS;OWN_MAIN" "DIR;LOCK;TIMEOUT" "LIBS;SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS "${T_DIR}/*.cpp")
  if(NOT _srcs)
    # Tests whose sources have not landed in this tree yet.
    message(STATUS "${name}: no sources in ${T_DIR}, skipped")
    return()
  endif()
  add_executable(${name} ${_srcs} ${T_SOURCES}
    "${PROJECT_SOURCE_DIR}/tests/support/output/unbuffered_output.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/output/thread_starts_at_exit.cpp"
    "${PROJECT_SOURCE_DIR}/tests/support/output/process_threads.cpp")
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(_props TIMEOUT ${T_TIMEOUT})
  set(_locks ${T_LOCK})
  if(T_NETNS)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
      "${PROJECT_SOURCE_DIR}/tools/netns-run.sh;${PROJECT_SOURCE_DIR}/tools/wine.sh")
    list(APPEND _locks netns)
  endif()
  if(_locks)
    list(JOIN _locks "\\;" _locks)
    list(APPEND _props RESOURCE_LOCK "${_locks}")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${_props})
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
