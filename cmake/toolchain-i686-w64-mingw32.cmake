# 32-bit Windows (the shipped program) with MinGW-w64's posix thread model.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VZ_MINGW_ARCH i686)
# SSE2 is the program's floor (x264 assumes it too). The libraries that
# tools/build-deps.sh builds with CMake get it from here: without __SSE__
# libyuv leaves out every x86 row function and converts pictures in plain C.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-common.cmake")
