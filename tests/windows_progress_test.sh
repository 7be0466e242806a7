#!/usr/bin/env bash
# The batch exe's progress window, under wine in a virtual display (Xvfb), driven as a user
# would with the mouse and keys (xdotool), and probed as Windows itself would probe it
# (window_probe.exe):
# - on a batch of thousands of sprites it appears once the batch has run for a second (by
#   the program's own clock, read from the relay's timestamps of its calls), showing how
#   far it has come, behind the window the user works in: keys typed meanwhile do not
#   press its Cancel; a click does, and the batch stops after the file it is converting;
#   the window then shows the final count, and the summary comes in front, as the
#   foreground window, and waits for its answer, Yes to open the program's folder or No;
# - on 20,000 files it is shown while the files are still being listed, and Cancel stops
#   the batch there, before anything is converted;
# - while the batch waits for masks that other programs hold, it answers within the time
#   after which Windows calls a window "Not Responding";
# - logging off, an installer's Restart Manager or taskkill end the batch part-way, with
#   no temporary file left and no summary that no one would answer; its close box stops
#   it as Cancel does;
# - Yes, on a short batch that shows no window, opens the folder in Explorer;
# - the widest summary, of names and a folder as long as they come, fits the screen.
# Every mask written is whole, and the exit codes say whether every file got its mask.
# No check bounds the time the test takes: each proves an order or a state. A wait gives up
# only so that a broken program cannot hang the test, and the part it was in ends there,
# with its failure: nothing is clicked or answered blindly afterwards.
# Wine's desktop takes its display when its server starts, so this test keeps a prefix and
# a server of its own (WINEPREFIX), started here with the virtual display.
# The window's own GoogleTest executable (progress_test.exe) runs here too, in the display.
# Usage: windows_progress_test.sh KESTRIVEL_BATCH_EXE NATIVE_KESTRIVEL SOURCE_DIR
#        HOLD_FILE_EXE WINDOW_PROBE_EXE PROGRESS_TEST_EXE
set -u
batch_exe=$1 native=$2 source_dir=$3 hold_file=$4 probe_exe=$5 progress_test=$6
wine=${WINELOADER:-/usr/lib/wine/wine64}
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"

start_display 1024x768 || exit 1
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
start_batch() {  # start_batch WINDOWS_PATH...: sets $batch
  "$wine" "$scratch/program/kestrivel-batch.exe" "$@" >/dev/null 2>&1 &
  batch=$!
}

# until LIMIT COMMAND...: waits until COMMAND succeeds; false after LIMIT seconds, which
# only a broken program reaches.
until_true() {
  local tries=$(($1 * 10))
  shift
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# require NAME COMMAND...: a check that the rest of its part stands on; false when it failed.
require() {
  local before=$failed
  check "$@"
  ((failed == before))
}
# Ends a batch that a failed part left running, without answering or clicking anything.
abandon() {
  kill "$batch" 2>/dev/null
  wait "$batch" 2>/dev/null
  echo "this part ended at its failure"
}
ended() { ! kill -0 "$batch" 2>/dev/null; }

# A visible window titled KESTRIVEL, once it is there, its geometry as shell variables:
# the progress window (420 by 118 at 96 dpi), or any other, which is a message box.
find_window() {  # find_window progress|message: sets WINDOW X Y WIDTH HEIGHT
  local window
  for window in $(xdotool search --onlyvisible --name '^KESTRIVEL$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    if [ "$1" = progress ] && [ "${WIDTH}x${HEIGHT}" = 420x118 ]; then return 0; fi
    if [ "$1" = message ] && [ "${WIDTH}x${HEIGHT}" != 420x118 ]; then return 0; fi
  done
  return 1
}
wait_for_window() { until_true "$1" find_window "$2"; }  # wait_for_window SECONDS progress|message
# Answers the program's message box: yes, no or ok, as a click on that button.
answer() { probe press "$1" >/dev/null; }
# A click on Cancel, at the bottom right of the progress window found last.
cancel() { xdotool mousemove $((X + 363)) $((Y + 90)) click 1; }
# Waits for the batch to end by itself: its exit code (killed after 60 s).
end_of_batch() {
  until_true 60 ended || { kill "$batch"; echo "the batch did not end: killed"; }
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
writing() { (($(temporary_files) > 0)); }
explorer_opened() { (($(explorers) == 1)); }
label_says() { [[ "$(probe label)" =~ $1 ]]; }
masks_over() { (($(masks) > $1)); }
# The relay trace of the batch's own calls that make and time its window: the window's
# thread started, the window and its parts made, shown and given their font; with the
# process that made each call and the time it was called. Wine, more lenient than Windows,
# draws a part given no font all the same: what each is handed shows it.
relay_key='HKCU\Software\Wine\Debug'
relayed='KERNEL32.CreateThread;user32.CreateWindowExW;user32.ShowWindow;user32.SendMessageW'

# Thousands of sprites: the window comes a second into the batch, and not in front; keys
# meant for another window do not cancel it; a click on Cancel does; the final count, the
# summary in front, No.
thousands() {
  copies "$scratch/sprites" 3000
  "$wine" reg add "$relay_key" /v RelayInclude /t REG_SZ /d "$relayed" /f >/dev/null 2>&1
  WINEDEBUG=-all,+timestamp,+pid,+relay "$wine" "$scratch/program/kestrivel-batch.exe" \
    "$(winpath "$scratch/sprites")" >/dev/null 2>"$scratch/relay.log" &
  batch=$!
  require "the progress window appears" wait_for_window 60 progress || { abandon; return; }
  "$wine" reg delete "$relay_key" /v RelayInclude /f >/dev/null 2>&1
  # By the program's own clock: from the start of the window's thread, the program's
  # first act, to the window shown, at least the second that keeps short batches free of
  # it; and once the window exists, it is shown within the time after which Windows calls
  # a window that does not answer "Not Responding" (5 s).
  # Each line is TIME:PROCESS:THREAD:Call or Ret; the calls of other processes (wine's
  # desktop, started by the batch) are left out.
  local times
  times=$(awk -F: '
    /Call user32.CreateWindowExW\([0-9a-f]+,[0-9a-f]+ L"KestrivelProgress"/ { ours = $2 }
    { line[NR] = $0 }
    END {
      for (i = 1; i <= NR; ++i) {
        split(line[i], f, ":")
        if (f[2] != ours) continue
        t = f[1] * 1000
        if (line[i] ~ /Call KERNEL32.CreateThread/ && !start) start = t
        if (line[i] ~ /L"KestrivelProgress"/ && !made) made = t
        if (line[i] ~ /Call user32.ShowWindow/ && !shown) { shown = t; how = line[i] }
        if (line[i] ~ /Call user32.CreateWindowExW\([0-9a-f]+,[0-9a-f]+ L"(STATIC|msctls_progress32|BUTTON)"/) part[f[3]] = 1
        else if (part[f[3]] && line[i] ~ /Ret  user32.CreateWindowExW/) {
          sub(/.*retval=/, "", line[i]); sub(/ .*/, "", line[i]); parts[line[i]] = 1; part[f[3]] = 0
        }
        if (line[i] ~ /Call user32.SendMessageW\([0-9a-f]+,00000030,/) {
          split(line[i], a, /[(,]/)
          if (a[4] !~ /^0+$/) fonted[a[2]] = 1
        }
      }
      for (p in parts) { count++; if (p in fonted) given++ }
      printf "%d %d %d %d %d\n", made - start, shown - start, (how ~ /,00000004\) ret/), count, given
    }' "$scratch/relay.log")
  read -r made shown unactivated parts fonted <<<"$times"
  echo "by the program's clock: window made after $made ms, shown after $shown ms"
  check "the window is shown no sooner than a second into the batch ($shown ms; less a tick of the clock)" \
    test "$shown" -ge 990
  check "once made, it is shown within the 5 s of a window that answers ($made, $shown ms)" \
    test "$shown" -le $((made > 1000 ? made + 5000 : 6000))
  check "it is shown without being activated (SW_SHOWNOACTIVATE)" test "$unactivated" = 1
  check "each of its $parts parts is given a font ($fonted)" test "$parts" -eq 3 -a "$fonted" -eq 3
  check "it is not the foreground window" test "$(probe foreground)" != "KestrivelProgress KESTRIVEL"
  check "it stands in the middle of the screen ($X, $Y, ${WIDTH}x$HEIGHT)" \
    test $((X + WIDTH / 2)) -eq 512 -a $((Y + HEIGHT / 2)) -ge 370 -a $((Y + HEIGHT / 2)) -le 398
  require "it shows how far the batch has come (it says: $(probe label))" \
    until_true 60 label_says '^[0-9]+ of 3000: s[0-9]+_c\.bmp$' || { abandon; return; }
  # Space, Enter and Esc, typed into whatever the user works in, with the mouse over the
  # window (X sends the keys where the mouse is, when no window holds the focus): a window
  # that took the focus would take them too. The batch goes on.
  local before
  before=$(masks)
  xdotool mousemove $((X + 100)) $((Y + 20)) key space Return Escape
  require "keys typed elsewhere do not stop the batch" until_true 60 masks_over $((before + 50)) ||
    { abandon; return; }
  check "the window is still not the foreground one" test "$(probe foreground)" != "KestrivelProgress KESTRIVEL"
  find_window progress
  cancel
  require "Cancel: the summary is shown" wait_for_window 60 message || { abandon; return; }
  local stopped
  stopped=$(masks)
  check "Cancel stops the batch part-way ($stopped masks)" test "$stopped" -gt "$before" -a "$stopped" -lt 3000
  check "the window shows the final count (it says: $(probe label))" \
    test "$(probe label)" = "Cancelled after $stopped of 3000"
  check "its bar stands at that count ($(probe bar))" test "$(probe bar)" = "$((stopped * 1000 / 3000)) of 1000"
  check "its Cancel is disabled" test "$(probe cancel)" = disabled
  check "the summary is the foreground window" test "$(probe foreground)" = "#32770 KESTRIVEL"
  check "the batch waits for the summary's answer" kill -0 "$batch"
  answer no
  end_of_batch
  check "exit code 1: not every file got its mask" test $? -eq 1
  check "No opens nothing" test "$(explorers)" -eq 0
  check "every mask written is whole" test "$(whole_masks)" -eq "$stopped"
  check "no new file left" test "$(temporary_files)" -eq 0
  check "the settings file and whole masks only" \
    test "$(find "$scratch/program" -type f | wc -l)" -eq $((stopped + 2))
}

# 20,000 files: the window is shown while they are still being listed, and Cancel stops
# the batch there; nothing is converted.
listing() {
  copies "$scratch/many" 20000
  start_batch "$(winpath "$scratch/many")"
  require "with 20,000 files the window appears" wait_for_window 120 progress || { abandon; return; }
  local label
  label=$(probe label)
  require "it is shown while the files are being listed (it says: $label)" \
    test "${label#Listing the files: }" != "$label" || { abandon; return; }
  cancel
  require "Cancel while listing: the summary is shown" wait_for_window 60 message || { abandon; return; }
  local said
  said=$(probe message)
  check "Cancel while listing: the summary says so" test "${said#*Cancelled while the files were being listed}" != "$said"
  label=$(probe label)
  check "Cancel while listing: the window says so (it says: $label)" test "${label#Cancelled after 0 of }" != "$label"
  answer ok
  end_of_batch
  check "Cancel while listing: exit code 1" test $? -eq 1
  check "Cancel while listing: nothing converted" test "$(masks)" -eq 0
  rm -rf "$scratch/many"
}

# Masks that other programs hold for 6 s each: the batch waits about a second for each,
# and the window answers all the while, within what Windows allows before it calls a
# window "Not Responding".
held() {
  copies "$scratch/held" 6
  local holders=() i
  for i in 0 1 2 3 4 5; do
    cp "$scratch/reference/sprite_o8.bmp" "$scratch/program/s0000${i}_o8.bmp"
    "$wine" "$hold_file" "$(winpath "$scratch/program/s0000${i}_o8.bmp")" 6000 \
      "$(winpath "$scratch/held_$i")" >/dev/null 2>&1 &
    holders+=($!)
  done
  for i in 0 1 2 3 4 5; do until_true 30 test -e "$scratch/held_$i"; done
  start_batch "$(winpath "$scratch/held")"
  if require "held masks: the progress window appears" wait_for_window 60 progress; then
    local answered=0
    for _ in $(seq 6); do
      probe answers 5000 >/dev/null && answered=$((answered + 1))
      sleep 0.5
    done
    check "held masks: the window answered each of 6 times ($answered)" test "$answered" -eq 6
    if require "held masks: the summary is shown" wait_for_window 60 message; then
      answer no
      end_of_batch
      check "held masks: exit code 1" test $? -eq 1
    else
      abandon
    fi
  else
    abandon
  fi
  wait "${holders[@]}"
  check "held masks: kept as they were" test "$(whole_masks)" -eq 6
}

# Ended from outside part-way through a mask of 1 GiB: logging off, an installer's Restart
# Manager (which sends WM_CLOSE to a program still there after WM_ENDSESSION), taskkill.
# The file being written is removed (on Windows, as under wine, its name may stay until
# its handle is closed, and it is then never moved onto its name), no later file is
# written, and the program ends by itself, with no summary that no one would answer. The
# close box, the user's own, stops the batch as Cancel does, after the file it is
# converting, and the summary says how many were left. The masks that were finished
# before the message came are whole.
large_masks() {  # the masks of the large inputs, each whole or not
  local mask whole=0 all=0
  for mask in "$scratch"/program/*_o8.bmp; do
    [ -e "$mask" ] || continue
    all=$((all + 1))
    [ "$(stat -c %s "$mask")" -eq $((1024 * 1024 * 1024)) ] && whole=$((whole + 1))
  done
  echo "$all $whole"
}
ended_from_outside() {
  local row how said i
  for row in "endsession logoff" "endsession closeapp" "close" "closebox"; do
    how=${row#endsession }
    clean
    mkdir -p "$scratch/large"
    for i in 0 1; do
      head -c 1078 "$source_dir/samples/sprite_c.bmp" >"$scratch/large/large${i}_c.bmp"
      truncate -s $((1024 * 1024 * 1024)) "$scratch/large/large${i}_c.bmp"  # sparse: no disk
    done
    start_batch "$(winpath "$scratch/large")"
    if ! require "$how: a mask is being written" until_true 60 writing; then
      abandon
      continue
    fi
    # shellcheck disable=SC2086: the probe's question and its argument
    said=$(probe $row)
    [ "$row" != "$how" ] && check "$how: the program may be ended" test "$said" = "may end"
    if [ "$how" = closebox ]; then
      if require "$how: the summary is shown" wait_for_window 120 message; then
        said=$(probe message)
        local left=${said#*Cancelled: }
        left=${left%% files*}
        read -r all whole <<<"$(large_masks)"
        check "$how: the summary says how many were left ($left), the rest are whole masks ($all, $whole)" \
          test "$left" -ge 1 -a $((all + left)) -eq 2 -a "$whole" -eq "$all"
        answer no
        end_of_batch
        code=$?
        check "$how: exit code 1 ($code)" test "$code" -eq 1
      else
        abandon
      fi
    else
      if require "$how: the program ends by itself" until_true 60 ended; then
        wait "$batch"
        check "$how: exit code 1" test $? -eq 1
      else
        abandon
      fi
      check "$how: no summary was shown" test -z "$(xdotool search --name '^KESTRIVEL$' 2>/dev/null)"
      read -r all whole <<<"$(large_masks)"
      check "$how: the mask being written is not written, nor any after it ($all, $whole whole)" \
        test "$all" -le 1 -a "$whole" -eq "$all"
    fi
    check "$how: no temporary file left" test "$(temporary_files)" -eq 0
    rm -rf "$scratch/large"
  done
}

# A short batch shows no progress window, only its summary; Yes opens the program's folder
# in Explorer, which the batch does not wait for.
short() {
  start_batch "$(winpath "$source_dir/samples/sprite_c.bmp")"
  require "a short batch's summary is shown" wait_for_window 60 message || { abandon; return; }
  find_window progress
  check "a short batch shows no progress window" test $? -ne 0
  check "a short batch's summary is the foreground window" test "$(probe foreground)" = "#32770 KESTRIVEL"
  answer yes
  end_of_batch
  check "exit code 0: every file got its mask" test $? -eq 0
  check "Yes opens the program's folder in Explorer" until_true 30 explorer_opened
}

# The widest summary: five names of 246 characters, none readable as an 8-bit bitmap, in a
# program folder whose path is long too. The message box stays narrower than the screen.
widest() {
  local long_folder="$scratch/program/$(printf 'f%.0s' {1..120})" i
  mkdir -p "$long_folder" "$scratch/wide"
  cp "$batch_exe" "$long_folder/kestrivel-batch.exe"
  for i in 1 2 3 4 5; do
    printf 'BM' >"$scratch/wide/$i$(printf 'x%.0s' {1..245})_c.bmp"
  done
  "$wine" "$long_folder/kestrivel-batch.exe" "$(winpath "$scratch/wide")" >/dev/null 2>&1 &
  batch=$!
  require "the widest summary is shown" wait_for_window 60 message || { abandon; return; }
  check "the widest summary is narrower than the 1024-pixel screen (${WIDTH} pixels, at $X)" \
    test "$WIDTH" -le 1024 -a "$X" -ge 0
  answer ok
  end_of_batch
  check "exit code 1: no file got its mask" test $? -eq 1
  rm -rf "$long_folder" "$scratch/wide"
}

# Memory running out on the window's own thread, in the test's process.
"$wine" "$progress_test" >"$scratch/progress_test.log" 2>&1
code=$?
check "the window's own test passes (exit code $code)" test "$code" -eq 0
[ "$code" -eq 0 ] || cat "$scratch/progress_test.log"

thousands
clean
listing
clean
held
ended_from_outside
clean
short
widest
summary
