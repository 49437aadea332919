# Imported targets over the static libraries of tools/build-deps.sh.
set(_p "${VZ_DEPS_PREFIX}")
if(NOT EXISTS "${_p}/share/deps-complete")
  message(FATAL_ERROR "Cross-built libraries not found in ${_p}: run tools/build-deps.sh")
endif()
set(_mingw /usr/${VZ_MINGW_ARCH}-w64-mingw32)

# Which package each library came from and the licence it is used under
# (tools/build-deps.sh checked it against the licences the program allows).
file(STRINGS "${_p}/share/deps-libs.txt" _vz_lib_packages)
file(STRINGS "${_p}/share/deps-licences.txt" _vz_package_licences)
function(_vz_require_licence dep file)
  get_filename_component(_n "${file}" NAME)
  foreach(_line IN LISTS _vz_lib_packages)
    string(REPLACE " " ";" _f "${_line}")
    list(GET _f 0 _lib)
    if(_lib STREQUAL _n)
      list(GET _f 1 _pkg)
      foreach(_l IN LISTS _vz_package_licences)
        if(_l MATCHES "^${_pkg} ")
          return()
        endif()
      endforeach()
    endif()
  endforeach()
  message(FATAL_ERROR "deps::${dep}: ${_n} has no checked licence; only libraries that "
    "tools/build-deps.sh builds, with a licence the program's GPL-3.0-or-later allows, may be linked")
endfunction()

function(vz_dep name)
  cmake_parse_arguments(D "" "" "LIBS;SYSLIBS;DEPS;INCLUDES;DEFINES" ${ARGN})
  add_library(deps::${name} INTERFACE IMPORTED GLOBAL)
  set(_libs)
  foreach(l IN LISTS D_LIBS)
    if(IS_ABSOLUTE "${l}")
      set(_f "${l}")
    else()
      set(_f "${_p}/lib/lib${l}.a")
    endif()
    if(NOT EXISTS "${_f}")
      message(FATAL_ERROR "deps::${name}: missing ${_f}")
    endif()
    _vz_require_licence(${name} "${_f}")
    list(APPEND _libs "${_f}")
  endforeach()
  if(NOT D_INCLUDES)
    set(D_INCLUDES "${_p}/include")
  endif()
  set_target_properties(deps::${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${D_INCLUDES}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${D_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${_libs};${D_DEPS};${D_SYSLIBS}"
    INTERFACE_COMPILE_DEFINITIONS "${D_DEFINES}")
endfunction()

vz_dep(zlib LIBS ${_mingw}/lib/libz.a INCLUDES ${_mingw}/include)
vz_dep(spdlog LIBS spdlog fmt DEFINES SPDLOG_COMPILED_LIB SPDLOG_FMT_EXTERNAL)
vz_dep(x264 LIBS x264)
vz_dep(openh264 LIBS openh264 INCLUDES "${_p}/include;${_p}/include/wels")
# The AAC encoder and decoder alone (libavcodec over libavutil).
vz_dep(avcodec LIBS avcodec avutil SYSLIBS bcrypt ole32 user32)
vz_dep(yuv LIBS yuv)
vz_dep(crypto LIBS crypto SYSLIBS ws2_32 gdi32 crypt32 advapi32 user32)
vz_dep(sdl2 LIBS SDL2 INCLUDES "${_p}/include;${_p}/include/SDL2" DEFINES SDL_MAIN_HANDLED
  SYSLIBS m user32 gdi32 winmm imm32 ole32 oleaut32 version uuid advapi32 setupapi shell32)
# Header-only, and the tests' alone (tools/notices.py fails a program whose
# sources include it).
vz_dep(httplib SYSLIBS ws2_32 crypt32)
vz_dep(hidapi LIBS hidapi INCLUDES "${_p}/include;${_p}/include/hidapi")
vz_dep(minizip LIBS minizip DEPS deps::zlib INCLUDES "${_p}/include;${_p}/include/minizip")

# Every program's THIRD-PARTY-NOTICES.txt is made from what its link took
# (tools/notices.py), out of the licence records and notices that
# tools/build-deps.sh keeps here, the compiler's runtime among them.
if(NOT EXISTS "${_p}/share/deps-headers.txt")
  message(FATAL_ERROR "${_p} has no licence records of the compiler's runtime and the "
    "header-only libraries: run tools/build-deps.sh")
endif()

# Test and benchmark frameworks, built only for the architecture whose tests
# run on the build machine (tools/build-deps.sh; VZ_DEPS_TESTS=all builds
# them for every one): without them there is nothing to build the tests with.
if(NOT EXISTS "${_p}/lib/libgtest.a" OR NOT EXISTS "${_p}/lib/libbenchmark.a")
  message(STATUS "No GoogleTest or Google Benchmark in ${_p}: tests and benchmarks left out "
    "(VZ_DEPS_TESTS=all tools/build-deps.sh ${VZ_MINGW_ARCH} builds them)")
  set(VZ_BUILD_TESTS OFF)
  set(VZ_BUILD_BENCHMARKS OFF)
  return()
endif()
add_library(GTest::gtest INTERFACE IMPORTED GLOBAL)
set_target_properties(GTest::gtest PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_p}/include" INTERFACE_LINK_LIBRARIES "${_p}/lib/libgtest.a")
add_library(GTest::gmock INTERFACE IMPORTED GLOBAL)
set_target_properties(GTest::gmock PROPERTIES
  INTERFACE_LINK_LIBRARIES "${_p}/lib/libgmock.a;GTest::gtest")
add_library(GTest::gtest_main INTERFACE IMPORTED GLOBAL)
set_target_properties(GTest::gtest_main PROPERTIES
  INTERFACE_LINK_LIBRARIES "${_p}/lib/libgtest_main.a;GTest::gtest")
add_library(benchmark::benchmark INTERFACE IMPORTED GLOBAL)
set_target_properties(benchmark::benchmark PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_p}/include"
  INTERFACE_COMPILE_DEFINITIONS BENCHMARK_STATIC_DEFINE
  INTERFACE_LINK_LIBRARIES "${_p}/lib/libbenchmark.a;shlwapi")
