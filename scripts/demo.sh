#!/usr/bin/env bash
# Builds the program (no tests) and converts a bitmap with it: the sample shipped in
# samples/, or the file given. The mask appears beside the program, in build/release/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
input=$(realpath "${1:-$root/samples/sprite_c.bmp}")
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" >/dev/null
status=0
"$root/build/release/kestrivel" "$input" || status=$?
echo "kestrivel $input -> exit code $status; the program directory now holds:"
ls -l "$root/build/release" | grep -E 'o8\.bmp|vaskel_variable\.ini' || true
exit "$status"
