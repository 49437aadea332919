# 32-bit Windows (the shipped program) with MinGW-w64's posix thread model.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VZ_MINGW_ARCH i686)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-common.cmake")
