#!/usr/bin/env bash
# The batch exe's progress window, under wine in a virtual display (Xvfb), driven as a user
# would with the mouse and keys (xdotool), and probed as Windows itself would probe it
# (window_probe.exe):
# - on a batch of thousands of sprites it appears once the batch has run for a second,
#   showing how far it has come; Cancel stops the batch after the file it is converting;
#   the summary then comes in front, as the foreground window, and waits for its answer,
#   Yes to open the program's folder or No;
# - on 20,000 files it appears within about a second, while the files are still being
#   listed, and Cancel stops the batch there, before anything is converted;
# - while the batch waits for masks that other programs hold, it answers at all times;
# - logging off part-way (WM_QUERYENDSESSION, then WM_ENDSESSION) leaves no temporary file;
# - Yes, on a short batch that shows no window, opens the folder in Explorer.
# Every mask written is whole, and the exit codes say whether every file got its mask.
# Wine's desktop takes its display when its server starts, so this test keeps a prefix and
# a server of its own (WINEPREFIX), started here with the virtual display.
# Usage: windows_progress_test.sh KESTRIVEL_BATCH_EXE NATIVE_KESTRIVEL SOURCE_DIR
#        HOLD_FILE_EXE WINDOW_PROBE_EXE
set -u
batch_exe=$1 native=$2 source_dir=$3 hold_file=$4 probe_exe=$5
wine=${WINELOADER:-/usr/lib/wine/wine64}
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"

# A display of its own: Xvfb picks a free number and writes it on the descriptor given.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 -u "$display_fd" number || { echo "Xvfb did not start"; kill "$xvfb"; exit 1; }
export DISPLAY=":$number"
trap 'wineserver -k 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null
wineserver -p </dev/null >/dev/null 2>&1
timeout 300 "$wine" wineboot -i </dev/null >/dev/null 2>&1

winpath() { printf 'Z:%s' "${1//\//\\}"; }
# What window_probe.exe answers, its line end without the CR; its exit code kept.
probe() {
  local answer code
  answer=$("$wine" "$probe_exe" "$@" 2>/dev/null)
  code=$?
  [ -z "$answer" ] || printf '%s\n' "${answer//$'\r'/}"
  return "$code"
}
now_ms() { date +%s%3N; }
copies() {  # copies FOLDER COUNT: COUNT copies of the sample sprite, s00000_c.bmp and on
  mkdir -p "$1"
  /usr/bin/python3 - "$source_dir/samples/sprite_c.bmp" "$1" "$2" <<'PY'
import shutil, sys
for i in range(int(sys.argv[3])):
    shutil.copyfile(sys.argv[1], "%s/s%05d_c.bmp" % (sys.argv[2], i))
PY
}
mkdir -p "$scratch/program" "$scratch/reference"
cp "$batch_exe" "$scratch/program/kestrivel-batch.exe"
cp "$native" "$scratch/reference/kestrivel"
"$scratch/reference/kestrivel" "$source_dir/samples/sprite_c.bmp"
masks() { find "$scratch/program" -name '*_o8.bmp' | wc -l; }
temporary_files() { find "$scratch/program" -name '*.tmp' | wc -l; }
clean() { find "$scratch/program" -name '*_o8.bmp' -delete; }
start_batch() {  # start_batch WINDOWS_PATH...: sets $batch and $started
  started=$(now_ms)
  "$wine" "$scratch/program/kestrivel-batch.exe" "$@" >/dev/null 2>&1 &
  batch=$!
}

# A visible window titled KESTRIVEL, once it is there, its geometry as shell variables:
# the progress window (420 by 118 at 96 dpi), or any other, which is a message box.
wait_for_window() {  # wait_for_window SECONDS progress|message: sets WINDOW X Y WIDTH HEIGHT
  local tries=$(($1 * 10)) window
  while ((tries-- > 0)); do
    for window in $(xdotool search --onlyvisible --name '^KESTRIVEL$' 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$window")"
      if [ "$2" = progress ] && [ "${WIDTH}x${HEIGHT}" = 420x118 ]; then return 0; fi
      if [ "$2" = message ] && [ "${WIDTH}x${HEIGHT}" != 420x118 ]; then return 0; fi
    done
    sleep 0.1
  done
  return 1
}
# Answers the program's message box: yes, no or ok, as a click on that button.
answer() { probe press "$1" >/dev/null; }
cancel() { xdotool mousemove $((X + 363)) $((Y + 90)) click 1; }  # bottom right of the window
# Waits for the batch to end by itself (killed after 10 s): its exit code.
end_of_batch() {
  for _ in $(seq 100); do kill -0 "$batch" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$batch" 2>/dev/null && { kill "$batch"; echo "the batch did not end: killed"; }
  wait "$batch"
}
# The Explorer processes that show the program's folder.
explorers() { pgrep -f "explorer.exe Z:.*program.\\.$" | wc -l; }
whole_masks() {
  local whole=0 mask
  for mask in "$scratch"/program/*_o8.bmp; do
    [ -e "$mask" ] && cmp -s "$mask" "$scratch/reference/sprite_o8.bmp" && whole=$((whole + 1))
  done
  echo "$whole"
}

# Thousands of sprites: the window, its Cancel, the summary in front, No.
copies "$scratch/sprites" 3000
start_batch "$(winpath "$scratch/sprites")"
check "the progress window appears" wait_for_window 60 progress
# Once the files are listed, it says how far the conversion has come.
for _ in $(seq 600); do [[ "$(probe label)" =~ ^[0-9]+\ of\ 3000:\ s[0-9]+_c\.bmp$ ]] && break; sleep 0.1; done
label=$(probe label)
check "it shows how far the batch has come (it says: $label)" test "${label#* of 3000: }" != "$label"
check "it appears while the batch goes on" test "$(masks)" -lt 3000
cancel
sleep 2
stopped=$(masks)
sleep 1
check "Cancel stops the batch" test "$(masks)" -eq "$stopped" -a "$stopped" -lt 3000
check "the summary is shown" wait_for_window 20 message
check "the summary is the foreground window" test "$(probe foreground)" = "#32770 KESTRIVEL"
kill -0 "$batch" 2>/dev/null
check "the batch waits for the summary's answer" test $? -eq 0
answer no
end_of_batch
check "exit code 1: not every file got its mask" test $? -eq 1
check "No opens nothing" test "$(explorers)" -eq 0
check "every mask written is whole" test "$(whole_masks)" -eq "$stopped"
check "no new file left" test "$(temporary_files)" -eq 0
check "the settings file and whole masks only" \
  test "$(find "$scratch/program" -type f | wc -l)" -eq $((stopped + 2))

# 20,000 files: the window comes while they are still being listed, and Cancel stops the
# batch there; nothing is converted.
clean
copies "$scratch/many" 20000
start_batch "$(winpath "$scratch/many")"
check "with 20,000 files the window appears within about a second" wait_for_window 3 progress
appeared=$(($(now_ms) - started))
echo "the window appeared after $appeared ms"
check "it appears within 2 s of the start" test "$appeared" -le 2000
label=$(probe label)
check "it says the files are being listed (it says: $label)" test "${label#Listing the files: }" != "$label"
cancel
check "Cancel while listing: the summary is shown" wait_for_window 30 message
said=$(probe message)
check "Cancel while listing: the summary says so" test "${said#*Cancelled while the files were being listed}" != "$said"
answer ok
end_of_batch
check "Cancel while listing: exit code 1" test $? -eq 1
check "Cancel while listing: nothing converted" test "$(masks)" -eq 0
rm -rf "$scratch/many"

# Masks that other programs hold for 6 s each: the batch waits about a second for each,
# and the window answers all the while.
clean
copies "$scratch/held" 6
holders=()
for i in 0 1 2 3 4 5; do
  cp "$scratch/reference/sprite_o8.bmp" "$scratch/program/s0000${i}_o8.bmp"
  "$wine" "$hold_file" "$(winpath "$scratch/program/s0000${i}_o8.bmp")" 6000 \
    "$(winpath "$scratch/held_$i")" >/dev/null 2>&1 &
  holders+=($!)
done
for i in 0 1 2 3 4 5; do
  for _ in $(seq 100); do [ -e "$scratch/held_$i" ] && break; sleep 0.1; done
done
start_batch "$(winpath "$scratch/held")"
check "held masks: the progress window appears" wait_for_window 20 progress
answered=0
for _ in $(seq 6); do
  probe answers 1000 >/dev/null && answered=$((answered + 1))
  sleep 0.5
done
check "held masks: the window answered within a second, each of 6 times ($answered)" test "$answered" -eq 6
check "held masks: the summary is shown" wait_for_window 30 message
answer no
end_of_batch
check "held masks: exit code 1" test $? -eq 1
wait "${holders[@]}"
check "held masks: kept as they were" test "$(whole_masks)" -eq 6

# Logging off part-way: the session may end, and the file being written is removed (on
# Windows, as under wine, its name may stay until its handle is closed, and it is then
# never moved onto its name); no later file is written.
clean
mkdir -p "$scratch/large"
for i in 0 1; do
  head -c 1078 "$source_dir/samples/sprite_c.bmp" >"$scratch/large/large${i}_c.bmp"
  truncate -s $((1024 * 1024 * 1024)) "$scratch/large/large${i}_c.bmp"  # sparse: no disk
done
start_batch "$(winpath "$scratch/large")"
for _ in $(seq 300); do [ "$(temporary_files)" -gt 0 ] && break; sleep 0.05; done
check "logoff: a mask is being written" test "$(temporary_files)" -gt 0
check "logoff: the session may end" test "$(probe endsession)" = "may end"
if wait_for_window 60 message; then answer ok; fi
end_of_batch
check "logoff: no temporary file left" test "$(temporary_files)" -eq 0
check "logoff: the mask being written is not written, nor any after it" test "$(masks)" -eq 0
rm -rf "$scratch/large"

# A short batch shows no progress window, only its summary; Yes opens the program's folder
# in Explorer, which the batch does not wait for.
clean
start_batch "$(winpath "$scratch/sprites/s00001_c.bmp")"
check "a short batch's summary is shown" wait_for_window 20 message
check "a short batch's summary is the foreground window" test "$(probe foreground)" = "#32770 KESTRIVEL"
answer yes
end_of_batch
check "exit code 0: every file got its mask" test $? -eq 0
for _ in $(seq 50); do [ "$(explorers)" -gt 0 ] && break; sleep 0.1; done
check "Yes opens the program's folder in Explorer" test "$(explorers)" -eq 1
summary
