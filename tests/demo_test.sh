#!/usr/bin/env bash
# The first run as a newcomer makes it: scripts/demo.sh names the mask it wrote by its
# absolute path, draws the bitmap and its mask on a terminal (in colour where the terminal
# has it, in plain characters where not), writes no escape codes into a pipe, and exits
# with the program's exit code. Then the README's quick-use commands, copied from the
# README itself, run as a newcomer types them; and both programs' --help and --version.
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

# The README's quick-use commands, as they stand in its "Use it" block, each run from the
# checkout's top folder against the programs the demo built.
release=$source_dir/build/release
version=$(sed -n -E 's/^project\(kestrivel VERSION ([0-9.]+) .*/\1/p' "$source_dir/CMakeLists.txt")
commands=$(awk '/^## Use it/ { in_section = 1 } in_section && /^```sh/ { in_block = 1; next }
  in_block && /^```/ { exit } in_block { print }' "$source_dir/README.md")
check "README: the archives it names are this version's ($version)" \
  grep -q "kestrivel-$version-windows.zip" "$source_dir/README.md"
check "README: the Linux archive it names is this version's" \
  grep -q "kestrivel-$version-linux-x86_64.tar.gz" "$source_dir/README.md"
check "CHANGELOG: this version comes first" \
  test "$(grep -m1 '^## ' "$source_dir/CHANGELOG.md" | cut -d ' ' -f 2)" = "$version"
check "README: a quick-use block of three commands" test "$(grep -c . <<<"$commands")" -eq 3
cp "$release/sprite_o8.bmp" "$scratch/demo_mask.bmp"
rm -f "$release/sprite_o8.bmp"
outputs=()
codes=()
while IFS= read -r command; do
  [ -n "$command" ] || continue
  outputs+=("$(cd "$source_dir" && bash -c "$command" 2>&1)")
  codes+=($?)
done <<<"$commands"
check "README, one file: exit code 0 and silent (${codes[0]:-none}: ${outputs[0]:-})" \
  test "${codes[0]:-1}" -eq 0 -a -z "${outputs[0]-x}"
check "README, one file: the mask where the README says" cmp -s "$release/sprite_o8.bmp" "$scratch/demo_mask.bmp"
check "README, batch: exit code 0 and its summary (${outputs[1]:-})" \
  test "${codes[1]:-1}" -eq 0 -a "${outputs[1]:-}" = "KESTRIVEL: Masks written: 2 of 2, into $release/
Of them made from pictures: 1, each with its 8-bit bitmap beside its mask"
check "README, batch: the sample picture made 8-bit beside its mask" \
  test -f "$release/hero_c.bmp" -a -f "$release/hero_o8.bmp"
check "README, version: the project's ($version)" test "${codes[2]:-1}" -eq 0 -a "${outputs[2]:-}" = "kestrivel $version"

# Help and version of both programs, on standard output, exit code 0; nothing written. A
# file named like an option is an input: refused as a file with no dot, never the help.
for program in kestrivel kestrivel-batch; do
  for option in --help -h; do
    out=$(cd "$scratch" && "$release/$program" "$option" 2>/dev/null)
    code=$?
    check "$program $option: its usage, exit code 0 ($code: ${out%%$'\n'*})" \
      test "$code" -eq 0 -a "${out#"Usage: $program "}" != "$out"
  done
  out=$(cd "$scratch" && "$release/$program" --version 2>&1)
  code=$?
  check "$program --version: $program $version ($code: $out)" test "$code" -eq 0 -a "$out" = "$program $version"
  out=$(cd "$scratch" && "$release/$program" --help 2>/dev/null)
  check "$program --help: an example line" grep -q "^  $program [a-z]" <<<"$out"
  for option in -V --verbose; do
    out=$(cd "$scratch" && "$release/$program" "$option" 2>&1)
    code=$?
    check "$program $option: named, with a hint to --help, exit code 1 ($code: $out)" \
      test "$code" -eq 1 -a "$out" = "KESTRIVEL: Unknown option $option; --help lists the options"
  done
  mkdir -p "$scratch/named"
  cp "$source_dir/samples/sprite_c.bmp" "$scratch/named/--help"
  out=$(cd "$scratch/named" && "$release/$program" --help 2>&1)
  code=$?
  check "$program, a file named --help: taken as a file, refused for its name ($code: ${out:0:80})" \
    test "$code" -eq 1 -a "${out#Usage}" = "$out" -a "${out#*Cannot make a mask name}${out#*No mask name}" != "$out$out"
  check "$program, a file named --help: the file untouched" cmp -s "$scratch/named/--help" "$source_dir/samples/sprite_c.bmp"
done

# On a terminal the batch's progress line is drawn again at most every tenth of a second
# (the program's own redraw interval), however fast the files go: over 3,000 sprites, no
# more draws than the tenths of a second the batch took, and the first.
mkdir -p "$scratch/many" "$scratch/many_program"
cp "$release/kestrivel-batch" "$scratch/many_program/"
/usr/bin/python3 -c "
import shutil, sys
for i in range(3000): shutil.copyfile(sys.argv[1], '%s/s%04d_c.bmp' % (sys.argv[2], i))
" "$source_dir/samples/sprite_c.bmp" "$scratch/many"
start=$(date +%s%N)
out=$(script -qec "TERM=dumb '$scratch/many_program/kestrivel-batch' '$scratch/many'" /dev/null)
tenths=$((($(date +%s%N) - start) / 100000000))
draws=$(grep -o ' of 3000: ' <<<"$out" | wc -l)
check "terminal: the progress line drawn $draws times in $tenths tenths of a second" \
  test "$draws" -ge 1 -a "$draws" -le $((tenths + 1))

# The README's "From source" line, run as written in a fresh copy of the sources on a
# machine without GoogleTest (hidden in a mount namespace of its own): it builds both
# programs, says the tests are left out, and builds none.
from_source=$(awk '/^\*\*From source\*\*/ { on = 1 } on && /^    cmake / { sub(/^    /, ""); print; exit }' \
  "$source_dir/README.md")
check "README: a From source line that builds in parallel ($from_source)" \
  grep -q -- '--parallel' <<<"$from_source"
if unshare -m true 2>/dev/null; then
  copy=$scratch/fresh
  mkdir -p "$copy"
  (cd "$source_dir" && tar --exclude=./build --exclude=./.git -cf - .) | tar -xf - -C "$copy"
  hide=()
  for path in /usr/include/gtest /usr/include/gmock /usr/lib/*/cmake/GTest /usr/src/googletest; do
    [ -e "$path" ] && hide+=("$path")
  done
  out=$(cd "$copy" && unshare -m bash -c '
    for path in "$@"; do mount -t tmpfs none "$path" || exit 99; done
    test ! -e /usr/include/gtest/gtest.h || exit 98
    '"$from_source" hide "${hide[@]}" 2>&1)
  code=$?
  check "From source without GoogleTest: exit code 0 ($code: $(tail -n 3 <<<"$out"))" test "$code" -eq 0
  check "From source without GoogleTest: says the tests are left out" grep -q "GoogleTest not found" <<<"$out"
  check "From source without GoogleTest: both programs" \
    test -x "$copy/build/release/kestrivel" -a -x "$copy/build/release/kestrivel-batch"
  check "From source without GoogleTest: no test built" test ! -e "$copy/build/release/tests"
else
  echo "From source without GoogleTest: not run (no mount namespace to hide GoogleTest in; needs root)"
fi

summary
