# Cross build for 32-bit Windows with Debian's mingw-w64: the shipped kestrivel.exe, whose
# tests run under 32-bit wine where the machine runs 32-bit programs at all.
set(KESTRIVEL_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# 32-bit wine's own loader runs the test executables.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
