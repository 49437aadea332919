# 64-bit Windows: the same program for hosts that cannot run 32-bit code,
# where the tests run under 64-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VZ_MINGW_ARCH x86_64)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-common.cmake")
