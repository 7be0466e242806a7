#!/usr/bin/env bash
# The batch's widest summary as a zenity dialog on a screen 1000 pixels wide (Xvfb): five
# names of 246 characters that are no 8-bit bitmaps, and a program folder whose path is
# long too. The dialog stays within the screen, and the batch ends when it is closed.
# Usage: summary_dialog_test.sh NATIVE_KESTRIVEL_BATCH
set -u
batch=$1
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
for tool in Xvfb zenity xdotool; do
  command -v "$tool" >/dev/null || { echo "not run: $tool is not installed"; exit 77; }
done

start_display 1000x700 || exit 1
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT

program="$scratch/$(printf 'p%.0s' {1..120})"
mkdir -p "$program" "$scratch/wide"
cp "$batch" "$program/kestrivel-batch"
for i in 1 2 3 4 5; do
  printf 'BM' >"$scratch/wide/$i$(printf 'x%.0s' {1..245})_c.bmp"
done
"$program/kestrivel-batch" "$scratch/wide" >/dev/null 2>&1 &
run=$!

# The dialog, once it is shown: its geometry as shell variables. Gives up after 60 s,
# which only a broken program reaches.
dialog() {
  local window
  for window in $(xdotool search --onlyvisible --name '^KESTRIVEL$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    return 0
  done
  return 1
}
shown=1
for _ in $(seq 600); do
  dialog && { shown=0; break; }
  sleep 0.1
done
check "the summary is shown as a dialog within 60 s" test "$shown" -eq 0
if [ "$shown" -eq 0 ]; then
  check "the dialog is within the 1000-pixel screen (${WIDTH} pixels wide, at $X)" \
    test "$WIDTH" -le 1000 -a "$X" -ge 0 -a $((X + WIDTH)) -le 1000
  xdotool windowclose "$WINDOW" 2>/dev/null || xdotool windowkill "$WINDOW"
fi
for _ in $(seq 600); do
  kill -0 "$run" 2>/dev/null || break
  sleep 0.1
done
kill "$run" 2>/dev/null
wait "$run"
code=$?
check "the batch ends once its dialog is closed, exit code 1 ($code)" test "$code" -eq 1
summary
