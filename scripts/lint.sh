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

# clang-tidy fails on any finding (WarningsAsErrors); only the findings are shown. One
# clang-tidy per file, as many at a time as there are cores: the checks are most of the
# time of the test command's last steps. Arguments after the first `--` are clang-tidy's.
tidy() {
  local files=() extra=()
  while (($#)) && [ "$1" != -- ]; do files+=("$1"); shift; done
  (($#)) && shift && extra=("$@")
  printf '%s\0' "${files[@]}" | xargs -0 -I '{}' -P "$(nproc)" sh -c '
    output=$(clang-tidy --quiet "$@" 2>&1); status=$?
    printf "%s\n" "$output" | grep -v "warnings generated" | grep -E "^/|error"
    exit $((status != 0))' tidy '{}' "${extra[@]}"
}
tidy $(ls app/*.cpp | grep -v _windows) files/files_posix.cpp files/file_buffers.cpp \
  files/utf16.cpp files/upper_case.cpp convert/*.cpp naming/*.cpp mask/*.cpp picture/picture.cpp \
  picture/bitmap_decoder.cpp picture/decoders_posix.cpp \
  $(ls tests/*.cpp | grep -v -e hold_file -e window_probe -e progress_test -e taskbar_log) -- -p build/native || status=1
tidy fuzz/*.cpp -- -p build/fuzz || status=1
includes=$(i686-w64-mingw32-g++-posix -E -x c++ - -v </dev/null 2>&1 |
  sed -n '/search starts here/,/End of search list/p' | grep '^ /' | grep -v -E 'include(-fixed)?$' |
  sed 's/^ /-isystem/')
includes="$includes -isystem/usr/i686-w64-mingw32/include"  # without GCC's own intrinsics
# shellcheck disable=SC2086
tidy app/desktop_windows.cpp app/progress_windows.cpp files/files_windows.cpp picture/decoders_windows.cpp \
  tests/hold_file.cpp \
  tests/window_probe.cpp tests/progress_test.cpp tests/taskbar_log.cpp \
  -- -- --target=i686-w64-mingw32 -std=c++17 -DKESTRIVEL_VERSION=\"lint\" -I. -I/usr/src/googletest/googletest/include -nostdinc++ \
  -nostdlibinc $includes || status=1

cppcheck --enable=warning,style,performance,portability --std=c++17 --error-exitcode=1 \
  -j "$(nproc)" --inline-suppr --quiet --library=googletest --suppress=useStlAlgorithm -I . \
  files naming mask picture convert app tests fuzz || status=1

exit $status
