# Cross build for 32-bit Windows with Debian's mingw-w64: the shipped kestrivel.exe, whose
# tests run under 32-bit wine. The -posix compilers, since GoogleTest needs std::mutex and
# the win32-thread ones have none.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Static and stripped, so the exe needs no DLL beyond the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -s")
# 32-bit wine's own loader runs the test executables.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
