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

# The mask is named as the program names it: the input's name cut at its last dot and by
# the trim count (the settings file's first number), then o8.bmp, for an input the program
# converted (exit code 0, and 8 at byte 28). A mask already there with the same bytes is
# left as it is, so its name, not a new file, tells where it is.
status=0
"$program_dir/kestrivel" "$input" || status=$?
echo "kestrivel $input: exit code $status"
mask=""
if ((status == 0)) && [ "$(od -An -tu1 -j28 -N1 "$input" | tr -d ' ')" = 8 ]; then  # an 8-bit bitmap
  trim=$(grep -o -m 1 -E '^[[:space:]]*-?[0-9]+' "$program_dir/vaskel_variable.ini" | tr -d '[:space:]')
  stem=$(basename "$input")
  stem=${stem%.*}
  if ((${trim:-1} >= 0 && ${trim:-1} <= ${#stem})); then
    mask=$program_dir/${stem:0:${#stem}-${trim:-1}}o8.bmp
  fi
  [ -f "$mask" ] || mask=""
fi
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
