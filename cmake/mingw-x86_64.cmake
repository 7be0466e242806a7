# Cross build for 64-bit Windows: the same sources as the shipped 32-bit exe, tested under
# 64-bit wine, which runs on every machine, also where no 32-bit program can.
set(KESTRIVEL_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
