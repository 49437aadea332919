# Shared by the MinGW-w64 toolchain files; VZ_MINGW_ARCH is i686 or x86_64.
set(CMAKE_SYSTEM_NAME Windows)
set(_host ${VZ_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_host}-g++-posix)
set(CMAKE_RC_COMPILER ${_host}-windres)
set(CMAKE_AR ${_host}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_host}-ranlib CACHE FILEPATH "")

# The cross-built libraries (tools/build-deps.sh <arch>).
if(NOT VZ_DEPS_PREFIX)
  if(DEFINED ENV{VZ_DEPS_PREFIX})
    set(VZ_DEPS_PREFIX "$ENV{VZ_DEPS_PREFIX}")
  else()
    set(VZ_DEPS_PREFIX "$ENV{HOME}/.cache/vantalo-deps/${VZ_MINGW_ARCH}/current")
  endif()
endif()
set(VZ_DEPS_PREFIX "${VZ_DEPS_PREFIX}" CACHE PATH "Prefix of the cross-built libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VZ_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_host} "${VZ_DEPS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${VZ_DEPS_PREFIX}/lib/pkgconfig:/usr/${_host}/lib/pkgconfig")

# Test executables run through Wine (tools/wine.sh picks the loader that can
# run them) in the display, prefix and wineserver of the slot CTest gave the
# test (tools/test-slot.sh).
get_filename_component(_vz_repo "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_vz_repo}/tools/test-slot.sh;${_vz_repo}/tools/wine.sh")
