#!/usr/bin/env bash
# The batch exe's progress window, under wine in a virtual display (Xvfb), driven as a user
# would with the mouse (xdotool): on a batch of thousands of sprites it appears once the
# batch has run for a second, showing how far it has come; Cancel stops the batch after the
# file it is converting; the summary then waits for its answer, Yes to open the program's
# folder or No. Every mask written is whole, no new file is left, and the exit code says
# not every file got its mask. Yes, on another batch, opens the folder in Explorer.
# Wine's desktop takes its display when its server starts, so this test keeps a prefix and
# a server of its own (WINEPREFIX), started here with the virtual display.
# Usage: windows_progress_test.sh KESTRIVEL_BATCH_EXE NATIVE_KESTRIVEL SOURCE_DIR
set -u
batch_exe=$1 native=$2 source_dir=$3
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

mkdir -p "$scratch/program" "$scratch/sprites"
cp "$batch_exe" "$scratch/program/kestrivel-batch.exe"
total=3000
/usr/bin/python3 - "$source_dir/samples/sprite_c.bmp" "$scratch/sprites" "$total" <<'PY'
import shutil, sys
for i in range(int(sys.argv[3])):
    shutil.copyfile(sys.argv[1], "%s/s%05d_c.bmp" % (sys.argv[2], i))
PY

# The window a title names, once it is there: its geometry as shell variables.
wait_for_window() {  # wait_for_window SECONDS: sets WINDOW X Y WIDTH HEIGHT of the first KESTRIVEL window
  local window="" tries=$(($1 * 10))
  while [ -z "$window" ] && ((tries-- > 0)); do
    window=$(xdotool search --name '^KESTRIVEL$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || sleep 0.1
  done
  [ -n "$window" ] && eval "$(xdotool getwindowgeometry --shell "$window")"
}
# Answers the message box WINDOW with the key of one of its buttons, y or n.
answer() { xdotool windowactivate --sync "$WINDOW" 2>/dev/null; xdotool key --window "$WINDOW" "$1"; }
# The Explorer processes that show the program's folder.
explorers() { pgrep -f "explorer.exe Z:.*program.\\.$" | wc -l; }

"$wine" "$scratch/program/kestrivel-batch.exe" "Z:${scratch//\//\\}\\sprites" >/dev/null 2>&1 &
batch=$!
check "the progress window appears" wait_for_window 60
check "it is the progress window (420 by 118 at 96 dpi)" test "${WIDTH:-0}x${HEIGHT:-0}" = 420x118
masks() { find "$scratch/program" -name '*_o8.bmp' | wc -l; }
check "it appears while the batch goes on" test "$(masks)" -lt "$total"
# Cancel, at the bottom right of the window.
xdotool mousemove $((X + 363)) $((Y + 90)) click 1
sleep 2
stopped=$(masks)
sleep 1
check "Cancel stops the batch" test "$(masks)" -eq "$stopped" -a "$stopped" -lt "$total"
# The summary waits for its answer: No.
check "the summary is shown" wait_for_window 20
check "the summary is not the progress window" test "${WIDTH:-0}x${HEIGHT:-0}" != 420x118
kill -0 "$batch" 2>/dev/null
check "the batch waits for the summary's answer" test $? -eq 0
answer n
for _ in $(seq 100); do kill -0 "$batch" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$batch" 2>/dev/null; then
  kill "$batch"
  echo "the batch did not end after its summary's No"
fi
wait "$batch"
check "exit code 1: not every file got its mask" test $? -eq 1
check "No opens nothing" test "$(explorers)" -eq 0
mkdir -p "$scratch/reference"
cp "$native" "$scratch/reference/kestrivel"
"$scratch/reference/kestrivel" "$source_dir/samples/sprite_c.bmp"
whole=0
for mask in "$scratch"/program/*_o8.bmp; do
  cmp -s "$mask" "$scratch/reference/sprite_o8.bmp" && whole=$((whole + 1))
done
check "every mask written is whole" test "$whole" -eq "$stopped"
check "no new file left" test -z "$(find "$scratch/program" -name '*.tmp')"
check "the settings file and whole masks only" test "$(find "$scratch/program" -type f | wc -l)" -eq $((stopped + 2))

# A short batch shows no progress window, only its summary; Yes opens the program's folder
# in Explorer, which the batch does not wait for.
"$wine" "$scratch/program/kestrivel-batch.exe" "Z:${scratch//\//\\}\\sprites\\s00001_c.bmp" >/dev/null 2>&1 &
batch=$!
check "a short batch's summary is shown" wait_for_window 20
answer y
for _ in $(seq 100); do kill -0 "$batch" 2>/dev/null || break; sleep 0.1; done
wait "$batch"
check "exit code 0: every file got its mask" test $? -eq 0
for _ in $(seq 50); do [ "$(explorers)" -gt 0 ] && break; sleep 0.1; done
check "Yes opens the program's folder in Explorer" test "$(explorers)" -eq 1
summary
