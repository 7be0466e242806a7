#!/usr/bin/env bash
# Builds the program (no tests) and converts a bitmap with it: the sample shipped in
# samples/, or the file given. The mask appears beside the program, in build/release/.
# Says where the mask is, by its absolute path, and on a terminal draws the bitmap and its
# mask side by side. Exits with the program's exit code.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
input=$(realpath "${1:-$root/samples/sprite_c.bmp}")
program_dir=$root/build/release
cmake -S "$root" -B "$program_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$program_dir" -j "$(nproc)" >/dev/null

# The mask is the one bitmap in the program's folder that this run wrote. The program moves
# a new file onto the mask's name, so it is the one whose file number is new, whatever the
# file system's timestamps can tell apart.
masks() { find "$program_dir" -maxdepth 1 -name '*o8.bmp' -printf '%i %p\n' | sort; }
before=$(masks)
status=0
"$program_dir/kestrivel" "$input" || status=$?
mask=$(comm -13 <(echo "$before") <(masks) | head -n 1 | cut -d ' ' -f 2-)
echo "kestrivel $input: exit code $status"
if [ -z "$mask" ]; then
  echo "no mask written (the program's message says why)"
  exit "$status"
fi
echo "mask: $mask"

# On a terminal: half blocks in 24-bit colour where it says it has them, in its 256 colours
# where it has those, else plain characters. Never escape codes into a file or a pipe.
if [ -t 1 ]; then
  colours=$(tput colors 2>/dev/null || echo 0)
  if [ -n "${NO_COLOR:-}" ] || ((colours < 8)); then
    mode=plain
  elif [[ ${COLORTERM:-} == truecolor || ${COLORTERM:-} == 24bit ]]; then
    mode=truecolor
  elif ((colours >= 256)); then
    mode=256
  else
    mode=plain
  fi
  python3 "$root/scripts/preview.py" "$mode" "$(tput cols 2>/dev/null || echo 80)" "$input" "$mask" ||
    true  # the picture is a courtesy: the conversion's result stands
fi
exit "$status"
