#!/usr/bin/env bash
# The code checks: clang-format (the code follows .clang-format), clang-tidy (.clang-tidy)
# and cppcheck, on the project's own code. Needs the compile databases of build/native and
# build/fuzz (the test command makes both); the Windows files are checked with mingw headers.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0
# The project's own C++ sources (found without git, which a release job's checkout may lack).
mapfile -t sources < <(find app files naming mask picture convert fuzz tests -name '*.cpp' -o -name '*.h' | sort)

clang-format --dry-run -Werror "${sources[@]}" || status=1

tidy() {  # clang-tidy fails on any finding (WarningsAsErrors); show only the findings
  local output status
  output=$(clang-tidy --quiet "$@" 2>&1)
  status=$?
  grep -v 'warnings generated' <<<"$output" | grep -E '^/|error'
  return $status
}
tidy -p build/native $(ls app/*.cpp | grep -v _windows) files/files_posix.cpp files/file_buffers.cpp \
  files/utf16.cpp files/upper_case.cpp convert/*.cpp naming/*.cpp mask/*.cpp picture/picture.cpp \
  picture/bitmap_decoder.cpp picture/decoders_posix.cpp \
  $(ls tests/*.cpp | grep -v -e hold_file -e window_probe -e progress_test -e taskbar_log) || status=1
tidy -p build/fuzz fuzz/*.cpp || status=1
includes=$(i686-w64-mingw32-g++-posix -E -x c++ - -v </dev/null 2>&1 |
  sed -n '/search starts here/,/End of search list/p' | grep '^ /' | grep -v -E 'include(-fixed)?$' |
  sed 's/^ /-isystem/')
includes="$includes -isystem/usr/i686-w64-mingw32/include"  # without GCC's own intrinsics
# shellcheck disable=SC2086
tidy app/desktop_windows.cpp app/progress_windows.cpp files/files_windows.cpp picture/decoders_windows.cpp \
  tests/hold_file.cpp \
  tests/window_probe.cpp tests/progress_test.cpp tests/taskbar_log.cpp \
  -- --target=i686-w64-mingw32 -std=c++17 -DKESTRIVEL_VERSION=\"lint\" -I. -I/usr/src/googletest/googletest/include -nostdinc++ \
  -nostdlibinc $includes || status=1

cppcheck --enable=warning,style,performance,portability --std=c++17 --error-exitcode=1 \
  --inline-suppr --quiet --library=googletest --suppress=useStlAlgorithm -I . \
  files naming mask picture convert app tests fuzz || status=1

exit $status
