# Cross build for 32-bit Windows with Debian's mingw-w64: the shipped kestrivel.exe.
# 32-bit programs cannot run on the build machines, so this build is checked statically.
set(KESTRIVEL_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s")  # stripped, as it is shipped
