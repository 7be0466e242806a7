#!/usr/bin/env bash
# The first run as a newcomer makes it: scripts/demo.sh names the mask it wrote by its
# absolute path, draws the bitmap and its mask on a terminal (in colour where the terminal
# has it, in plain characters where not), writes no escape codes into a pipe, and exits
# with the program's exit code.
# Usage: demo_test.sh SOURCE_DIR
set -u
source_dir=$(cd "$1" && pwd)
demo=$source_dir/scripts/demo.sh
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
esc=$'\033'
on_terminal() {  # on_terminal ENV...: demo.sh on a pseudo-terminal, its output and exit code
  script -qec "env $* '$demo'; echo \"exit \$?\"" /dev/null | tr -d '\r'
}

out=$("$demo" 2>&1)
code=$?
check "pipe: exit code 0" test "$code" -eq 0
check "pipe: the mask by its absolute path" grep -qxF "mask: $source_dir/build/release/sprite_o8.bmp" <<<"$out"
check "pipe: the mask is there" test -f "$source_dir/build/release/sprite_o8.bmp"
check "pipe: no escape codes" test "$out" = "${out//$esc/}"

out=$(on_terminal COLORTERM=truecolor TERM=xterm-256color)
check "truecolor terminal: the magenta of index 0 in 24-bit colour" grep -qF "${esc}[38;2;255;0;255;" <<<"$out"
check "truecolor terminal: half blocks" grep -qF "▀" <<<"$out"
check "truecolor terminal: exit code 0" grep -qx "exit 0" <<<"$out"

out=$(on_terminal TERM=dumb)
check "plain terminal: no escape codes" test "$out" = "${out//$esc/}"
check "plain terminal: the mask's white as characters" grep -qF "@@@@@@@@@@" <<<"$out"

# The program's exit code comes through: a 24-bit file (0, no mask), a name with no dot (1).
{ head -c 28 "$source_dir/samples/sprite_c.bmp"; printf '\x18\x00'; head -c 2000 /dev/zero; } >"$scratch/deep_c.bmp"
out=$("$demo" "$scratch/deep_c.bmp" 2>&1)
check "24-bit: exit code 0" test $? -eq 0
check "24-bit: no mask" grep -qF "no mask written" <<<"$out"
cp "$source_dir/samples/sprite_c.bmp" "$scratch/nodot"
"$demo" "$scratch/nodot" >/dev/null 2>&1
check "no mask name: exit code 1" test $? -eq 1

summary
