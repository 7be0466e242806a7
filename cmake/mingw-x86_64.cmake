# Cross build for 64-bit Windows with Debian's mingw-w64; the tests run under wine64.
set(KESTRIVEL_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
