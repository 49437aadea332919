# Imported targets over the static libraries of tools/build-deps.sh.
set(_p "${VZ_DEPS_PREFIX}")
if(NOT EXISTS "${_p}/share/deps-complete")
  message(FATAL_ERROR "Cross-built libraries not found in ${_p}: run tools/build-deps.sh")
endif()
set(_mingw /usr/${VZ_MINGW_ARCH}-w64-mingw32)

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
vz_dep(fdkaac LIBS fdk-aac INCLUDES "${_p}/include;${_p}/include/fdk-aac")
vz_dep(yuv LIBS yuv)
vz_dep(crypto LIBS crypto SYSLIBS ws2_32 gdi32 crypt32 advapi32 user32)
vz_dep(sdl2 LIBS SDL2 INCLUDES "${_p}/include;${_p}/include/SDL2" DEFINES SDL_MAIN_HANDLED
  SYSLIBS m user32 gdi32 winmm imm32 ole32 oleaut32 version uuid advapi32 setupapi shell32 dinput8)
vz_dep(freetype LIBS freetype DEPS deps::zlib INCLUDES "${_p}/include;${_p}/include/freetype2")
vz_dep(sdl2ttf LIBS SDL2_ttf DEPS deps::sdl2 deps::freetype INCLUDES "${_p}/include;${_p}/include/SDL2")
vz_dep(httplib SYSLIBS ws2_32 crypt32)
vz_dep(hidapi LIBS hidapi INCLUDES "${_p}/include;${_p}/include/hidapi")
vz_dep(minizip LIBS minizip DEPS deps::zlib INCLUDES "${_p}/include;${_p}/include/minizip")

if(VZ_WITH_FAAC)
  find_library(VZ_FAAC_LIB faac REQUIRED)
  add_library(deps::faac INTERFACE IMPORTED GLOBAL)
  set_target_properties(deps::faac PROPERTIES INTERFACE_LINK_LIBRARIES "${VZ_FAAC_LIB}")
endif()

# Test and benchmark frameworks.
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
