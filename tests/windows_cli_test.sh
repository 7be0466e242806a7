#!/usr/bin/env bash
# End to end on Windows: kestrivel.exe and kestrivel-batch.exe (the shipped 32-bit ones, or
# their 64-bit twins) in scratch program folders, on either host of windows_host.sh (under
# wine here, on Windows itself in the CI workflow's Windows job): against the tests' own
# reference masks for the same inputs and against each other, and their message boxes as
# each host shows them. What only wine can show (its relay trace of the calls made) is
# checked under wine alone, and said so on Windows.
# Usage: windows_cli_test.sh KESTRIVEL_EXE SOURCE_DIR KESTRIVEL_BATCH_EXE HOLD_FILE_EXE
#        WINDOW_PROBE_EXE   (KESTRIVEL_REFERENCE_MASK names the reference's program)
set -u
exe=$1 source_dir=$2 batch_exe=$3 hold_file=$4 probe_exe=$5
unset DISPLAY WAYLAND_DISPLAY  # under wine, no desktop: MessageBoxA returns at once

# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
# shellcheck source=windows_host.sh
. "$(dirname "$0")/windows_host.sh"

# A fresh program folder DIR (under the scratch folder) holding the exe.
fresh() {
  rm -rf "${scratch:?}/$1"; mkdir -p "$scratch/$1"
  cp "$exe" "$scratch/$1/kestrivel.exe"
}
run_exe() { local dir=$1; shift; WINEDEBUG=-all run_answered "$scratch/$dir/kestrivel.exe" "$@" 2>/dev/null; }
message_calls() { local dir=$1; shift; message_calls_of "$scratch/$dir/kestrivel.exe" "$@"; }

# Inputs: the shipped sample, every index in every position, and one not 8-bit.
mkdir -p "$scratch/art"
cp "$source_dir/samples/sprite_c.bmp" "$scratch/art/sprite_c.bmp"
{ head -c 1078 "$source_dir/samples/sprite_c.bmp"
  for _ in $(seq 64); do printf "$(printf '\\x%02x' $(seq 0 255))"; done; } >"$scratch/art/all_b.bmp"
{ head -c 28 "$source_dir/samples/sprite_c.bmp"; printf '\x18\x00'; head -c 2000 /dev/zero; } >"$scratch/art/deep_c.bmp"

# The reference's masks, in the program folder, never beside the input.
fresh win; mkdir -p "$scratch/ref"
for name in sprite_c all_b; do
  run_exe win "$(winpath "$scratch/art/$name.bmp")"
  check "$name exit code" test $? -eq 0
  reference_mask "$scratch/art/$name.bmp" "$scratch/ref/${name%_?}_o8.bmp"
  check "$name mask equals the reference's" cmp -s "$scratch/win/${name%_?}_o8.bmp" "$scratch/ref/${name%_?}_o8.bmp"
done
check "no mask beside the input" test -z "$(ls "$scratch/art" | grep o8)"
printf '1 ::End_Name Variable (Wording is descriptive, unused)\r\n' >"$scratch/expected.ini"
check "settings file with CR LF" cmp -s "$scratch/win/vaskel_variable.ini" "$scratch/expected.ini"

# An earlier mask (of the sprite before its last pixel changed) is replaced; a file that is
# no mask is kept beside it.
cp "$scratch/ref/sprite_o8.bmp" "$scratch/earlier_o8.bmp"
last=$(tail -c 1 "$scratch/earlier_o8.bmp" | od -An -tx1 | tr -d ' ')
printf "$([ "$last" = ff ] && echo '\x00' || echo '\xff')" |
  dd of="$scratch/earlier_o8.bmp" bs=1 seek=$(($(stat -c %s "$scratch/earlier_o8.bmp") - 1)) conv=notrunc 2>/dev/null
check "the earlier mask is another" test -n "$(cmp "$scratch/earlier_o8.bmp" "$scratch/ref/sprite_o8.bmp")"
cp "$scratch/earlier_o8.bmp" "$scratch/win/sprite_o8.bmp"
run_exe win "$(winpath "$scratch/art/sprite_c.bmp")"
check "earlier mask replaced" cmp -s "$scratch/win/sprite_o8.bmp" "$scratch/ref/sprite_o8.bmp"
check "earlier mask replaced, nothing kept aside" test ! -e "$scratch/win/sprite_o8.bmp.~1~"
printf 'old' >"$scratch/win/sprite_o8.bmp"
run_exe win "$(winpath "$scratch/art/sprite_c.bmp")"
check "a file that is no mask: kept aside" test "$(cat "$scratch/win/sprite_o8.bmp.~1~")" = old
check "a file that is no mask: the mask written" cmp -s "$scratch/win/sprite_o8.bmp" "$scratch/ref/sprite_o8.bmp"
rm -f "$scratch/win/sprite_o8.bmp.~1~"

# A link at the mask's name, planted by someone else, is kept aside; its target's bytes are
# kept. (Wine moves the file a Unix link leads to, where Windows moves a link itself.)
printf 'precious data' >"$scratch/victim.txt"
rm -f "$scratch/win/sprite_o8.bmp"
ln -s "$scratch/victim.txt" "$scratch/win/sprite_o8.bmp"
run_exe win "$(winpath "$scratch/art/sprite_c.bmp")"
check "link at the mask's name: exit code" test $? -eq 0
check "link at the mask's name: now the mask" test ! -L "$scratch/win/sprite_o8.bmp"
check "link at the mask's name: its bytes" cmp -s "$scratch/win/sprite_o8.bmp" "$scratch/ref/sprite_o8.bmp"
check "link at the mask's name: its target's bytes kept" \
  test "$(cat "$scratch/victim.txt" 2>/dev/null || cat "$scratch/win/sprite_o8.bmp.~1~")" = "precious data"
check "no temporary file left" test -z "$(ls -A "$scratch/win" | grep tmp)"

# Every fixture bitmap (other headers, short palettes, RLE8, unknown layouts): the
# reference's mask, as the fixture test also reads the native masks back with Pillow.
fresh fixtures; mkdir -p "$scratch/fixtures_ref"
printf '0\r\n' >"$scratch/fixtures/vaskel_variable.ini"
for fixture in "$source_dir"/tests/fixtures/*.bmp; do
  name=$(basename "$fixture" .bmp)
  run_exe fixtures "$(winpath "$fixture")"
  reference_mask "$fixture" "$scratch/fixtures_ref/${name}o8.bmp"
  check "fixture $name: mask equals the reference's" \
    cmp -s "$scratch/fixtures/${name}o8.bmp" "$scratch/fixtures_ref/${name}o8.bmp"
done

# Names in any language: the exe gets them whole (the manifest's UTF-8 code page) and the
# trim count cuts whole characters. The program folder's own name is Cyrillic too.
fresh программа
for pair in "кот.bmp коo8.bmp" "спрайт_c.bmp спрайт_o8.bmp" "スプライト_c.bmp スプライト_o8.bmp"; do
  read -r dropped mask <<<"$pair"
  cp "$scratch/art/sprite_c.bmp" "$scratch/art/$dropped"
  run_exe программа "$(winpath "$scratch/art/$dropped")"
  check "$dropped gives $mask" cmp -s "$scratch/программа/$mask" "$scratch/ref/sprite_o8.bmp"
done

# The two messages of the program: one MessageBoxA each, no owner, caption, MB_OK.
fresh msg
check "no argument: one message box" test "$(message_calls msg)" = \
  $'0,"Error. Please drop file onto application window (drag n\' drop)","KESTRIVEL",0\nexit 0'
check "no argument: no settings file" test ! -e "$scratch/msg/vaskel_variable.ini"
check "24-bit: one message box" test "$(message_calls msg "$(winpath "$scratch/art/deep_c.bmp")")" = \
  $'0,"File is not an 8bit bmp! Click OK to close. ..","KESTRIVEL",0\nexit 0'
check "24-bit: no mask" test ! -e "$scratch/msg/deepo8.bmp" -a ! -e "$scratch/msg/deep_o8.bmp"

# Help and version: kestrivel.exe, a console program, prints them; the batch exe prints
# them where it has an output, and with none (started from Explorer) shows them in its one
# message. Neither writes anything.
version=$(sed -n -E 's/^project\(kestrivel VERSION ([0-9.]+) .*/\1/p' "$source_dir/CMakeLists.txt")
fresh options
cp "$batch_exe" "$scratch/options/kestrivel-batch.exe"
check "kestrivel.exe --version prints kestrivel $version" \
  test "$(WINEDEBUG=-all run_windows "$scratch/options/kestrivel.exe" --version 2>/dev/null | tr -d '\r')" = "kestrivel $version"
check "kestrivel.exe --help prints its usage" \
  grep -q '^Usage: kestrivel FILE.bmp' <<<"$(WINEDEBUG=-all run_windows "$scratch/options/kestrivel.exe" --help 2>/dev/null)"
check "kestrivel-batch.exe --help prints its usage where it has an output" \
  grep -q '^Usage: kestrivel-batch \[--key RRGGBB\] FILE-OR-FOLDER' <<<"$(WINEDEBUG=-all run_windows "$scratch/options/kestrivel-batch.exe" --help 2>/dev/null)"
got=$(no_output=1 message_calls_of "$scratch/options/kestrivel-batch.exe" --version)
check "kestrivel-batch.exe --version with no output: one message, saying kestrivel-batch $version, exit code 0" \
  test "$got" = "0,\"kestrivel-batch $version\",\"KESTRIVEL\",0"$'\nexit 0'
check "options write nothing" test "$(ls "$scratch/options" | tr '\n' ' ')" = "kestrivel-batch.exe kestrivel.exe "

# The mended faults: no name, the dropped file itself (spelled in another case), a
# mask that cannot be moved onto its name (a folder is there).
fresh fault
check "no mask name" test "$(message_calls fault "$(winpath "$scratch/art/nodot")")" = \
  $'0,"Cannot make a mask name for this file! Click OK to close. ..","KESTRIVEL",0\nexit 1'
printf '2\r\n' >"$scratch/fault/vaskel_variable.ini"
cp "$scratch/art/sprite_c.bmp" "$scratch/fault/ao8.bmp"
check "would replace the dropped file" test "$(message_calls fault "$(winpath "$scratch/fault/AO8.BMP")")" = \
  $'0,"The mask would replace the dropped file! Click OK to close. ..","KESTRIVEL",0\nexit 1'
check "dropped file untouched" cmp -s "$scratch/fault/ao8.bmp" "$scratch/art/sprite_c.bmp"
printf '1\r\n' >"$scratch/fault/vaskel_variable.ini"
mkdir -p "$scratch/fault/sprite_o8.bmp/keep"
check "failed write" test "$(message_calls fault "$(winpath "$scratch/art/sprite_c.bmp")")" = \
  $'0,"Could not write the mask file! Click OK to close. ..","KESTRIVEL",0\nexit 1'
check "no temporary file left" test -z "$(ls -A "$scratch/fault" | grep tmp)"

# A program path longer than 260 characters is found whole: the settings file lands in
# the program's real folder. The ANSI calls cannot move or remove a mask there, so none
# is started: the failure is reported and nothing is left behind.
# (Windows starts no program from such a path unless long paths are turned on.)
if wine_only "a program started from a path of 260 characters or more"; then
  fresh long
  long="$scratch/long/$(printf 'long%.0s' $(seq 30))/$(printf 'deeper%.0s' $(seq 30))"
  mkdir -p "$long"
  mv "$scratch/long/kestrivel.exe" "$long/kestrivel.exe"
  check "long program path: write failure" test "$(message_calls "${long#"$scratch"/}" "$(winpath "$scratch/art/sprite_c.bmp")")" = \
    $'0,"Could not write the mask file! Click OK to close. ..","KESTRIVEL",0\nexit 1'
  check "long program path: settings in the real folder" test -f "$long/vaskel_variable.ini"
  check "long program path: nothing else written" test "$(ls -A "$long")" = $'kestrivel.exe\nvaskel_variable.ini'
fi

# What wine forgives, seen in what the system is handed. Wine takes a path of 260
# characters or more without the \\?\ form, where Windows fails the call: in the folder
# above, every file call of both programs names its path in that form. And each program's
# first call asks the system to fail a call that reaches a drive without its disk, instead
# of showing its own box, which the batch would wait on and wine never shows.
if wine_only "the calls handed to the system, read from wine's relay trace"; then
  "$wine" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /f /d \
    'KERNEL32.SetErrorMode;KERNEL32.CreateFileW;KERNEL32.MoveFileExW;KERNEL32.DeleteFileW;KERNEL32.GetFileAttributesW;KERNEL32.FindFirstFileExW' \
    >/dev/null 2>&1
  cp "$batch_exe" "$long/kestrivel-batch.exe"
  for program in kestrivel kestrivel-batch; do
    WINEDEBUG=-all,+relay "$wine" "$long/$program.exe" "$(winpath "$scratch/art/sprite_c.bmp")" \
      >/dev/null 2>"$scratch/relay.log"
    calls=$(grep -a -E 'Call KERNEL32\.(SetErrorMode|CreateFileW|MoveFileExW|DeleteFileW|GetFileAttributesW|FindFirstFileExW)\(' "$scratch/relay.log")
    check "$program: its first call is SetErrorMode(SEM_FAILCRITICALERRORS) ($(head -1 <<<"$calls" | sed -E 's/.*Call KERNEL32\.([A-Za-z]+)\(([0-9a-f]{8}\))?.*/\1(\2/'))" \
      grep -q -F 'Call KERNEL32.SetErrorMode(00000001)' <<<"$(head -1 <<<"$calls")"
    long_form=$(grep -c -F 'L"\\\\?\\Z:' <<<"$calls")
    plain_form=$(grep -c -E 'L"Z:[^"]*longlonglong' <<<"$calls")
    check "$program: a path deeper than 260 characters goes to the system in the \\\\?\\ form ($long_form calls so, $plain_form not)" \
      test "$long_form" -ge 2 -a "$plain_form" -eq 0
  done
  "$wine" reg delete 'HKCU\Software\Wine\Debug' /v RelayInclude /f >/dev/null 2>&1
fi

# The limit counts characters, not bytes: a folder of Cyrillic letters whose path is under
# 260 characters but over 260 bytes in UTF-8 works.
fresh wide
wide="$scratch/wide/$(printf 'папка%.0s' $(seq 15))/$(printf 'папка%.0s' $(seq 15))"
mkdir -p "$wide"
mv "$scratch/wide/kestrivel.exe" "$wide/kestrivel.exe"
run_exe "${wide#"$scratch"/}" "$(winpath "$scratch/art/sprite_c.bmp")"
check "path of many bytes but few characters: mask written" \
  cmp -s "$wide/sprite_o8.bmp" "$scratch/ref/sprite_o8.bmp"

# A mask that cannot be replaced at once. Held open by another program (as antivirus
# scanners, the indexer and thumbnailers hold new files) without sharing deletion: the run
# waits, and once the holder lets go it replaces the mask. Held for longer than the run
# waits (5 s), the write is reported as failed. Marked read-only (as version control marks
# files), or a folder: no wait changes that, and the run fails at once. Each failure keeps
# what was there and leaves no new file. Every hold lasts until the test lets go, after it
# has seen what it checks.
fresh held
cp "$scratch/art/sprite_c.bmp" "$scratch/art/held_c.bmp"
# How long a run takes before its message, from the relay's timestamps of its first file
# call and of the message box (which wine without a display is sometimes slow to give up
# on): only those calls, and the moves that may find the mask held, are relayed meanwhile.
relay_key='HKCU\Software\Wine\Debug'
on_wine && "$wine" reg add "$relay_key" /v RelayInclude /t REG_SZ /d 'KERNEL32.CreateFileW;KERNEL32.MoveFileExW;user32.MessageBoxA' /f >/dev/null 2>&1
until_seen() {  # until_seen PATTERN FILE: waits until FILE holds PATTERN; false after 60 s
  local tries=600
  while ((tries-- > 0)); do
    grep -q -a -E "$1" "$2" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# holder_ready READY PID: waits until the holder PID has made READY, however long wine takes
# to start it (with the other Windows suite running beside it, over a minute); false when it
# ended without, unable to hold its file.
holder_ready() {
  until [ -e "$1" ]; do
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
}
# plant_at_mask held|released|read-only|folder: puts at held_o8.bmp an earlier mask held open
# until release_holder (its holder's process in $holder), one marked read-only, or a folder.
earlier_mask="$scratch/earlier_o8.bmp"  # another picture's: the same one would be left as it is
plant_at_mask() {
  rm -rf "$scratch/held/held_o8.bmp"* "$scratch/held/kestrivel-batch-report"*
  holder=""
  case $1 in
  held | released)
    cp "$earlier_mask" "$scratch/held/held_o8.bmp"
    rm -f "$scratch/ready" "$scratch/release"
    run_windows "$hold_file" "$(winpath "$scratch/held/held_o8.bmp")" "$(winpath "$scratch/ready")" \
      "$(winpath "$scratch/release")" >/dev/null 2>&1 &
    holder=$!
    check "$1: the earlier mask is held" holder_ready "$scratch/ready" "$holder"
    ;;
  read-only) cp "$earlier_mask" "$scratch/held/held_o8.bmp"; chmod a-w "$scratch/held/held_o8.bmp" ;;
  folder) mkdir -p "$scratch/held/held_o8.bmp/keep" ;;
  esac
}
release_holder() {
  [ -n "$holder" ] || return 0
  touch "$scratch/release"
  wait "$holder"
  holder=""
}
declare -A took
rows=("held 1" "read-only 1" "folder 1")
# The release part-way is seen in the relay trace: the run's move that failed.
wine_only "a mask held until the run has found it held" && rows=("released 0" "${rows[@]}")
for row in "${rows[@]}"; do
  read -r what expected_code <<<"$row"
  plant_at_mask "$what"
  : >"$scratch/timed.log"
  WINEDEBUG=-all,+timestamp,+relay run_answered "$scratch/held/kestrivel.exe" "$(winpath "$scratch/art/held_c.bmp")" \
    2>"$scratch/timed.log" &
  run=$!
  if [ "$what" = released ]; then
    # Let go once the run has found the mask held: a move that failed.
    check "$what: the run found the mask held" until_seen 'Ret  KERNEL32.MoveFileExW\(.*retval=00000000' "$scratch/timed.log"
    release_holder
  fi
  wait "$run"
  code=$?
  took[$what]=$(grep -a -E 'Call (KERNEL32.CreateFileW|user32.MessageBoxA)' "$scratch/timed.log" |
    awk -F: '{ t = $1 * 1000 } NR == 1 { first = t } { last = t } END { printf "%d\n", last - first }')
  release_holder
  check "$what: exit code $expected_code ($code)" test "$code" -eq "$expected_code"
  if [ "$expected_code" = 0 ]; then
    check "$what: the mask replaced" cmp -s "$scratch/held/held_o8.bmp" "$scratch/ref/sprite_o8.bmp"
  elif [ "$what" = folder ]; then
    check "$what: the folder kept" test -d "$scratch/held/held_o8.bmp/keep"
  else
    check "$what: the earlier mask kept" cmp -s "$scratch/held/held_o8.bmp" "$earlier_mask"
  fi
  check "$what: no new file left" test -z "$(ls -A "$scratch/held" | grep tmp)"
  chmod -R u+w "$scratch/held"
done
if wine_only "how long each failed write took, read from wine's relay timestamps"; then
  "$wine" reg delete "$relay_key" /v RelayInclude /f >/dev/null 2>&1
  echo "failed writes took: held ${took[held]} ms, read-only ${took[read-only]} ms, folder ${took[folder]} ms"
  check "read-only fails at once, not after the held file's wait" \
    test "${took[read-only]}" -lt $((took[held] - 500))
  check "a folder fails at once, not after the held file's wait" \
    test "${took[folder]}" -lt $((took[held] - 500))
fi

# The batch names each cause of a mask it could not put at its name, as Windows tells it:
# held past the time it waits, marked read-only, a folder.
cp "$batch_exe" "$scratch/held/kestrivel-batch.exe"
for row in "held:Could not replace the mask: the file there is open in another program, or not yours to replace (1):" \
  "read-only:Could not replace the mask: the file there is marked read-only (1):" \
  "folder:Could not write the mask: a folder has its name (1):"; do
  what=${row%%:*} heading=${row#*:}
  plant_at_mask "$what"
  got=$(message_calls_of "$scratch/held/kestrivel-batch.exe" "$(winpath "$scratch/art/held_c.bmp")")
  release_holder
  check "batch, $what: the summary names that cause ($(head -c 300 <<<"$got"))" grep -qF "$heading" <<<"$got"
  check "batch, $what: exit code 1" test "$(tail -n 1 <<<"$got")" = "exit 1"
  chmod -R u+w "$scratch/held"
done

# A folder held for good: the batch waits for each held mask up to 5 s, and 20 s over the
# whole batch; after that, 250 ms for each. What it asked the system to wait is read from
# the relay trace of its Sleep calls, whatever the machine's speed: 4 × 5 s, then 2 × 250 ms.
if wine_only "how long the batch waits in all, read from wine's relay trace of its Sleep calls"; then
  fresh held_all
  cp "$batch_exe" "$scratch/held_all/kestrivel-batch.exe"
  mkdir -p "$scratch/held_art"
  rm -f "$scratch/release"
  holders=()
  for i in 1 2 3 4 5 6; do
    cp "$scratch/art/sprite_c.bmp" "$scratch/held_art/h${i}_c.bmp"
    printf 'the earlier mask' >"$scratch/held_all/h${i}_o8.bmp"
    rm -f "$scratch/ready$i"
    "$wine" "$hold_file" "$(winpath "$scratch/held_all/h${i}_o8.bmp")" "$(winpath "$scratch/ready$i")" \
      "$(winpath "$scratch/release")" >/dev/null 2>&1 &
    holders+=($!)
  done
  for i in 1 2 3 4 5 6; do
    check "held for good: h${i}_o8.bmp is held" holder_ready "$scratch/ready$i" "${holders[i - 1]}"
  done
  "$wine" reg add "$relay_key" /v RelayInclude /t REG_SZ /d 'KERNEL32.Sleep;user32.MessageBoxW' /f >/dev/null 2>&1
  WINEDEBUG=-all,+relay "$wine" "$scratch/held_all/kestrivel-batch.exe" "$(winpath "$scratch/held_art")" \
    >/dev/null 2>"$scratch/sleeps.log"
  code=$?
  "$wine" reg delete "$relay_key" /v RelayInclude /f >/dev/null 2>&1
  touch "$scratch/release"
  wait "${holders[@]}"
  slept=$(grep -a -o -E 'Call KERNEL32.Sleep\([0-9a-f]+\)' "$scratch/sleeps.log" |
    sed -E 's/.*\(([0-9a-f]+)\)/\1/' | while read -r hex; do echo $((16#$hex)); done |
    awk '{ s += $1 } END { print s + 0 }')
  check "held for good: the batch waited 20.5 s in all ($slept ms)" test "$slept" -eq 20500
  check "held for good: the summary names all six" \
    grep -q -a -F 'not yours to replace (6):' "$scratch/sleeps.log"
  check "held for good: exit code 1" test "$code" -eq 1
  check "held for good: every earlier mask kept" \
    test "$(cat "$scratch"/held_all/h?_o8.bmp | grep -o 'the earlier mask' | wc -l)" -eq 6
fi

# A path of 260 characters or more comes from Explorer in its short 8.3 form: the mask is
# named after the long name all the same, by both programs.
fresh short
cp "$batch_exe" "$scratch/short/kestrivel-batch.exe"
long_folder="$scratch/art/a folder with a rather long name"
mkdir -p "$long_folder"
cp "$scratch/art/sprite_c.bmp" "$long_folder/wall_colour_c.bmp"
short=$(WINEDEBUG=-all run_windows "$probe_exe" short "$(winpath "$long_folder/wall_colour_c.bmp")" | tr -d '\r')
echo "short form: $short"
# A drive whose short names are turned off (fsutil 8dot3name) gives the long path back.
if [ "$host" = wine ] || [ "$short" != "$(winpath "$long_folder/wall_colour_c.bmp")" ]; then
  check "the system gives a short form" test -n "$short" -a "$short" != "$(winpath "$long_folder/wall_colour_c.bmp")"
  run_exe short "$short"
  check "short name: the mask has the long name" cmp -s "$scratch/short/wall_colour_o8.bmp" "$scratch/ref/sprite_o8.bmp"
  rm -f "$scratch/short/wall_colour_o8.bmp"
  WINEDEBUG=-all run_answered "$scratch/short/kestrivel-batch.exe" "$short" 2>/dev/null
  check "short name, batch: the mask has the long name" cmp -s "$scratch/short/wall_colour_o8.bmp" "$scratch/ref/sprite_o8.bmp"
  check "short name: no other mask" test "$(ls "$scratch/short" | grep -c o8)" -eq 1
else
  echo "not run on this drive: it makes no short names"
fi

# An empty drive root (a drive letter mapped to an empty folder) is a folder without
# bitmaps, named by its drive, not a file with no name.
fresh root
cp "$batch_exe" "$scratch/root/kestrivel-batch.exe"
mkdir -p "$scratch/empty_drive"
map_drive Q "$scratch/empty_drive"
got=$(message_calls_of "$scratch/root/kestrivel-batch.exe" 'Q:\')
unmap_drive Q
root_folder=$(winpath "$scratch/root" | sed 's/\\/\\\\/g')
expected="0,\"Masks written: 0 of 1, into $root_folder\\\\\n\nFolders with no bitmap or picture directly in them (1):\nQ:\n\nThe report lists every file without a mask, and why: $root_folder\\\\kestrivel-batch-report.txt\n\nOpen the report?\",\"KESTRIVEL\",00050004
exit 1"
check "empty drive root: a folder with no bitmap, named by its drive ($got)" test "$got" = "$expected"
[ "$got" = "$expected" ] || printf 'got:\n%s\n' "$got"

# Ctrl+C part-way through a large mask (wine turns SIGINT into the console's Ctrl+C event):
# the run removes its new file before it ends; no mask appears, an earlier one is kept.
if wine_only "Ctrl+C sent to the program's console as wine sends it, from a signal"; then
  fresh interrupted
  { head -c 1078 "$source_dir/samples/sprite_c.bmp"; } >"$scratch/art/huge_c.bmp"
  truncate -s $((1024 * 1024 * 1024)) "$scratch/art/huge_c.bmp"
  printf 'the earlier mask' >"$scratch/interrupted/huge_o8.bmp"
  WINEDEBUG=-all "$wine" "$scratch/interrupted/kestrivel.exe" "$(winpath "$scratch/art/huge_c.bmp")" >/dev/null 2>&1 &
  run=$!
  seen=0
  for _ in $(seq 400); do
    new=$(find "$scratch/interrupted" -name '*.tmp' -size +1M | head -n 1)
    [ -n "$new" ] && { seen=1; break; }
    sleep 0.05
  done
  kill -INT "$run"
  wait "$run"
  check "Ctrl+C: the mask was seen being written" test "$seen" = 1
  check "Ctrl+C: no new file left" test -z "$(find "$scratch/interrupted" -name '*.tmp')"
  check "Ctrl+C: the earlier mask kept" test "$(cat "$scratch/interrupted/huge_o8.bmp")" = "the earlier mask"
  rm -f "$scratch/art/huge_c.bmp"
fi

# The batch exe against the one-file exe: each input converted alone by kestrivel.exe gives
# the mask the batch writes for it, byte for byte. The inputs: a folder (an upper-case
# .BMP, a 24-bit file, two names that collide, Cyrillic names, a subfolder and a text file,
# which are not taken) and the program's own folder. One message: the summary, through
# MessageBoxW, with Yes and No to open the program's folder (no one answers here).
fresh batch
cp "$batch_exe" "$scratch/batch/kestrivel-batch.exe"
mkdir -p "$scratch/batch_art/sub"
for name in UPPER_c.BMP rock_c.bmp sprite_c.bmp кот_c.bmp sub/inner_c.bmp notes.txt; do
  cp "$scratch/art/sprite_c.bmp" "$scratch/batch_art/$name"
done
cp "$scratch/art/all_b.bmp" "$scratch/batch_art/rock_d.bmp"
# Of 4 bits a pixel: neither an 8-bit bitmap nor a picture the batch makes 8-bit.
{ head -c 28 "$source_dir/samples/sprite_c.bmp"; printf '\x04\x00'; head -c 2000 /dev/zero; } >"$scratch/batch_art/deep_c.bmp"
cp "$scratch/batch_art/deep_c.bmp" "$scratch/batch_art/бит_c.bmp"
cp "$scratch/art/all_b.bmp" "$scratch/batch/own_c.bmp"
# The relay trace cuts a long text short with "...: what it shows must begin the summary.
got=$(message_calls_of "$scratch/batch/kestrivel-batch.exe" \
  "$(winpath "$scratch/batch_art")" "$(winpath "$scratch/batch")")
summary="Masks written: 5 of 8, into $(winpath "$scratch/batch" | sed 's/\\/\\\\/g')\\\\\n\nNeither an 8-bit bitmap nor a picture this program reads (2):\ndeep_c.bmp, \0431\0438\0442_c.bmp\nSave them as PNG pictures with transparency, and drop them again.\n\nThe mask's name, or a picture's 8-bit bitmap's, was taken by an earlier file of this batch (1):\nrock_d.bmp (by rock_c.bmp)\nTrim count 0 keeps every whole name: make the first number in vaskel_variable.ini, in the program's folder, 0.\n\nThe report lists every file without a mask, and why: $(winpath "$scratch/batch" | sed 's/\\/\\\\/g')\\\\kestrivel-batch-report.txt\n\nOpen the report?"
shown=$(head -n1 <<<"$got" | sed -E 's/^0,"//; s/"(\.\.\.)?,"KESTRIVEL",00050004$//')
check "batch: one message, with Yes and No" test "$(sed -E 's/^0,".*,("KESTRIVEL",00050004)$/\1/' <<<"$got" | tr '\n' ' ')" = '"KESTRIVEL",00050004 exit 1 '
check "batch: the message is the summary" test -n "$shown" -a "${summary#"$shown"}" != "$summary"
[ "${summary#"$shown"}" != "$summary" ] || printf 'got:\n%s\n' "$got"
for name in UPPER_c.BMP rock_c.bmp sprite_c.bmp кот_c.bmp own_c.bmp; do
  fresh "alone_$name"
  input="$scratch/batch_art/$name"
  [ "$name" = own_c.bmp ] && input="$scratch/batch/own_c.bmp"
  run_exe "alone_$name" "$(winpath "$input")"
  mask="${name%_?.*}_o8.bmp"
  check "batch: $name's mask as kestrivel.exe makes it alone" \
    cmp -s "$scratch/batch/$mask" "$scratch/alone_$name/$mask"
done
check "batch: the first of two files keeps the name" cmp -s "$scratch/batch/rock_o8.bmp" "$scratch/ref/sprite_o8.bmp"
check "batch: nothing else written" test "$(cd "$scratch/batch" && ls | tr '\n' ' ')" = \
  "UPPER_o8.bmp kestrivel-batch-report.txt kestrivel-batch.exe kestrivel.exe own_c.bmp own_o8.bmp rock_o8.bmp sprite_o8.bmp vaskel_variable.ini кот_o8.bmp "
# The report, as Notepad reads it: UTF-8 with its mark, CR LF at every line's end, each name
# whole, also one outside every ANSI code page's letters.
report="$scratch/batch/kestrivel-batch-report.txt"
check "batch report: UTF-8 with its mark" test "$(head -c 3 "$report" | od -An -tx1 | tr -d ' ')" = efbbbf
check "batch report: CR LF at every line's end" test "$(grep -c $'\r$' "$report")" -eq "$(wc -l <"$report")"
check "batch report: a Cyrillic name whole, with its reason" \
  grep -qxF "$(winpath "$scratch/batch_art")\\бит_c.bmp"$'\tNeither an 8-bit bitmap nor a picture this program reads\r' "$report"
check "batch report: its last line, how the batch ended" \
  test "$(tail -n 1 "$report" | tr -d '\r')" = "Done: 5 of 8 got a mask."

# A folder so deep that the mask's path just fits in the classic 260 characters, though
# the temporary name of the new file, longer than this mask's, would not: the mask is
# written all the same, and nothing is left beside it.
fresh deep
base=$(winpath "$scratch/deep")
name=$(printf 'x%.0s' $(seq $((259 - ${#base} - 15))))
mkdir -p "$scratch/deep/$name"
mv "$scratch/deep/kestrivel.exe" "$scratch/deep/$name/"
mask_path="$(winpath "$scratch/deep/$name")\\sprite_o8.bmp"
check "the mask's path is 259 characters" test "${#mask_path}" -eq 259
run_exe "deep/$name" "$(winpath "$scratch/art/sprite_c.bmp")"
check "deep folder: exit code 0" test $? -eq 0
check "deep folder: the mask" cmp -s "$scratch/deep/$name/sprite_o8.bmp" "$scratch/ref/sprite_o8.bmp"
check "deep folder: nothing else" test "$(ls -A "$scratch/deep/$name" | tr '\n' ' ')" = \
  "kestrivel.exe sprite_o8.bmp vaskel_variable.ini "

# Each exe's manifest names the architecture it is built for, as Windows checks (it starts
# no exe whose manifest names another, which this host's run of them shows too).
if wine_only "the manifest read by wrestool (icoutils)"; then
  architecture=x86
  file -b "$exe" | grep -q x86-64 && architecture=amd64
  for program in "$exe" "$batch_exe"; do
    check "$(basename "$program"): manifest for $architecture" sh -c \
      "wrestool -x --raw --type=24 '$program' | grep -q 'processorArchitecture=\"$architecture\"/>'"
  done
fi

# A sparse input of 2 GiB + 4 KiB: the 32-bit exe converts it whole, to its last byte.
# Sizes past 2 GiB are a limit of 32-bit processes alone, so the twin skips this.
if [ "${WINEARCH:-${KESTRIVEL_EXE_ARCH:-}}" != win32 ]; then summary; exit; fi
fresh big
{ head -c 1078 "$source_dir/samples/sprite_c.bmp"; } >"$scratch/art/big_c.bmp"
truncate -s $((2 * 1024 * 1024 * 1024 + 4096 - 1)) "$scratch/art/big_c.bmp"
printf '\x05' >>"$scratch/art/big_c.bmp"
run_exe big "$(winpath "$scratch/art/big_c.bmp")"
check "2 GiB + 4 KiB: exit code" test $? -eq 0
check "2 GiB + 4 KiB: mask size" test "$(stat -c %s "$scratch/big/big_o8.bmp" 2>/dev/null)" = \
  "$(stat -c %s "$scratch/art/big_c.bmp")"
check "2 GiB + 4 KiB: last byte" test "$(tail -c 1 "$scratch/big/big_o8.bmp" | od -An -tx1 | tr -d ' ')" = ff
rm -f "$scratch/big/big_o8.bmp" "$scratch/art/big_c.bmp"

summary
