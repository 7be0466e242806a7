#!/usr/bin/env bash
# The Windows zip a user downloads, and the test kit the end-to-end suite runs it with, as
# both the test command and the CI workflows make them: the shipped 32-bit programs and
# their tests built into build/win32, checked for what they are, the zip made into OUT_DIR
# with its SHA-256 sum, and build/kit/kestrivel-windows-test-kit.zip (the programs built for
# old Windows and the test helpers, in the layout of the build tree). Prints the zip's path.
# Needs what scripts/install-deps.sh installs.
# Usage: windows-zip.sh OUT_DIR [CMAKE-ARGS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
shift
"$root/scripts/suite.sh" win32 --build-only --toolchain "$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >&2
"$root/scripts/check-windows-exe.sh" "$root/build/win32" >&2
zip=$("$root/scripts/package.sh" "$root/build/win32" "$out")
unzip -l "$zip" >&2
"$root/scripts/check-windows-zip.sh" "$root/build/win32" "$zip" >&2
mkdir -p "$root/build/kit"
kit=$root/build/kit/kestrivel-windows-test-kit.zip
rm -f "$kit"
(cd "$root/build/win32" && cmake -E tar cf "$kit" --format=zip kestrivel-ansi.exe \
  kestrivel-batch-ansi.exe tests/hold_file.exe tests/window_probe.exe tests/progress_test.exe \
  tests/reference_mask.exe tests/taskbar_log.dll)
echo "$zip"
