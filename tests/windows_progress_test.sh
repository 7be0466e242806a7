#!/usr/bin/env bash
# The batch exe's progress window, under wine in a virtual display (Xvfb), driven as a user
# would with the mouse and keys (window_probe.exe's SendInput), and probed as Windows itself
# would probe it
# (window_probe.exe):
# - a batch with nothing to do shows its one message and never makes a window;
# - on a batch of thousands of sprites the window appears once the batch has run for a
#   second (by the program's own clock, read from the relay's timestamps of its calls),
#   showing how far it has come and its percentage in its title, in front but not
#   activated: keys typed meanwhile do not press its Stop; a click does, the label says
#   the batch stops after the file in hand, and it does; the window then shows how the
#   batch ended and becomes the summary, with "Open folder", "Show report" and "Close",
#   every part of it whole and its text inside it; its close box closes it;
# - keys typed into the window the user works in (Notepad) while the summary comes and
#   after it reach that window: the summary stays unanswered, until a click on Close;
# - once the user has clicked into the window, the keyboard works it: Esc in the summary's
#   text closes it, Tab goes through the text and the buttons, Enter presses the button
#   that has the focus, Esc on Close closes it, Esc while the batch runs stops it; the exit
#   code is always the batch's own;
# - a mask held by another program: the window says the batch waits for it, until the
#   test lets go; Stop clicked then is said too; the mask is written after the release, and
#   the window and the summary agree the batch went through every input;
# - the taskbar button is told the progress (moving while listing, the count, cleared at
#   the end; never red for a file that failed), only once the taskbar has made the button,
#   read from a stand-in for the shell's taskbar list registered in the test's prefix
#   (taskbar_log.dll), which writes down every call;
# - on 20,000 files it is shown while the files are still being listed, and Stop stops the
#   batch there, before anything is converted;
# - minimised while it runs and restored after it became the summary, it comes back whole;
# - with a message font half as large again (set in the test's own prefix), no text of any
#   part is wider than the part;
# - while the batch waits for masks that other programs hold, it answers within the time
#   after which Windows calls a window "Not Responding";
# - logging off and an installer's Restart Manager end the batch part-way, with no
#   temporary file left and no summary that no one would answer; taskkill's WM_CLOSE and
#   the close box stop it after the file in hand, as Stop does, and close its summary;
# - Yes, on a short batch that shows no window, opens the folder in Explorer;
# - the widest summary, of names and a folder as long as they come, fits the screen.
# Every mask written is whole, and the exit codes say whether every file got its mask.
# No check bounds the time the test takes: each proves an order or a state. Every file the
# test holds is held until the test has seen what it checks. A wait gives up only so that
# a broken program cannot hang the test, and the part it was in ends there, with its
# failure: nothing is clicked or answered blindly afterwards.
# Wine's desktop takes its display when its server starts, so this test keeps a prefix and
# a server of its own (WINEPREFIX), started here with the virtual display.
# The window's own GoogleTest executable (progress_test.exe) runs here too, in the display.
# On Windows itself (windows_host.sh) the same parts run on the real desktop, keys and clicks
# sent by window_probe.exe as under wine; what only wine shows (its relay trace, the
# taskbar stand-in in its prefix, a font set there, its processes) is said to be not run.
# Usage: windows_progress_test.sh KESTRIVEL_BATCH_EXE SOURCE_DIR HOLD_FILE_EXE
#        WINDOW_PROBE_EXE PROGRESS_TEST_EXE TASKBAR_LOG_DLL
#        (KESTRIVEL_REFERENCE_MASK names the reference mask's program)
set -u
batch_exe=$1 source_dir=$2 hold_file=$3 probe_exe=$4 progress_test=$5 taskbar_log=$6
export WINELOADER=${WINELOADER:-/usr/lib/wine/wine64}
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
# shellcheck source=windows_host.sh
. "$(dirname "$0")/windows_host.sh"

taskbar_to() { :; }
if on_wine; then
  start_display 1024x768 || exit 1
  trap 'wineserver -k 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
  mkdir -p "$WINEPREFIX"
  wineserver -k 2>/dev/null
  wineserver -p </dev/null >/dev/null 2>&1
  timeout 300 "$wine" wineboot -i </dev/null >/dev/null 2>&1
  # The stand-in for the shell's taskbar list, in the test's own prefix: the program's
  # CoCreateInstance(CLSID_TaskbarList) gets it; each part that reads it names its log.
  taskbar_class='HKLM\Software\Classes\CLSID\{56FDF344-FD6D-11d0-958A-006097C9A090}\InprocServer32'
  "$wine" reg add "$taskbar_class" /ve /d "$(winpath "$taskbar_log")" /f >/dev/null 2>&1
  "$wine" reg add "$taskbar_class" /v ThreadingModel /d Both /f >/dev/null 2>&1
  taskbar_to() {  # taskbar_to FILE: where the stand-in writes what it is told, from now on
    rm -f "$1"
    "$wine" reg add 'HKCU\Software\KestrivelTest' /v TaskbarLog /d "$(winpath "$1")" /f >/dev/null 2>&1
  }
else
  echo "not run on Windows: the taskbar's calls, read from a stand-in registered in wine's prefix"
fi
# What the taskbar was told, in order: the states (0 none, 1 moving, 2 normal, 4 error),
# each once where it was told again; then the values, as COMPLETED of TOTAL.
taskbar_states() { awk '$1 == "SetProgressState" && $2 != last { printf "%s ", $2; last = $2 }' "$1" | sed 's/ $//'; }
taskbar_values() { awk '$1 == "SetProgressValue" { print $2 }' "$1"; }
# True when the values rise, each told once (told again, it is a call the button does not
# need), none while the button moves (a value would stop the moving: Windows shows a count
# then), and the last is LAST of 1000, told before the clearing.
values_rise_to() {  # values_rise_to LOG LAST
  awk -v last="$2" '
    $1 == "SetProgressState" { state = $2 }
    $1 == "SetProgressValue" {
      if ((told && $2 <= previous) || $3 != 1000 || state == 1) bad = 1
      previous = $2; told = 1; final = $2
    }
    $1 == "SetProgressState" && $2 == 0 { cleared = 1; if (!told || final != last) bad = 1 }
    END { exit (bad || !cleared) }' "$1"
}

# What window_probe.exe answers, its line end without the CR; its exit code kept.
probe() {
  local answer code
  answer=$(run_windows "$probe_exe" "$@" 2>/dev/null)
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
"$KESTRIVEL_REFERENCE_MASK" "$source_dir/samples/sprite_c.bmp" "$scratch/reference/sprite_o8.bmp"
# An earlier mask of another picture, which a mask of the sprite replaces.
"$KESTRIVEL_REFERENCE_MASK" "$source_dir/tests/fixtures/two_colours.bmp" "$scratch/reference/other_o8.bmp"
masks() { find "$scratch/program" -name '*_o8.bmp' | wc -l; }
temporary_files() { find "$scratch/program" -name '*.tmp' | wc -l; }
clean() { find "$scratch/program" -name '*_o8.bmp' -delete; }
start_batch() {  # start_batch WINDOWS_PATH...: sets $batch
  run_windows "$scratch/program/kestrivel-batch.exe" "$@" >/dev/null 2>&1 &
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

# The program's window once it is there, its geometry as shell variables: the progress
# window, the same window once it is the summary, or the program's message box.
find_window() {  # find_window progress|summary|message: sets X Y WIDTH HEIGHT
  local kind where
  if [ "$1" = message ]; then
    where=$(probe messagewhere) || return 1
    read -r X Y WIDTH HEIGHT <<<"$where"
    return 0
  fi
  where=$(probe where) || return 1
  read -r kind X Y WIDTH HEIGHT <<<"$where"
  [ "$kind" = "$1" ]
}
wait_for_window() { until_true "$1" find_window "$2"; }  # wait_for_window SECONDS progress|summary|message
# True when the window found last stands in the middle of the work area (within a pixel
# across, and as far up or down as its frame and rounding may put it), wholly inside it.
in_the_middle() {
  local left top right bottom
  read -r left top right bottom <<<"$(probe workarea)"
  local across=$((X + WIDTH / 2 - (left + right) / 2)) down=$((Y + HEIGHT / 2 - (top + bottom) / 2))
  ((across >= -1 && across <= 1 && down >= -14 && down <= 14 && X >= left && Y >= top &&
    X + WIDTH <= right && Y + HEIGHT <= bottom))
}
# Answers the program's message box: yes, no or ok, as a click on that button.
answer() { probe press "$1" >/dev/null; }
# Clicks a button of the window, where it is on the screen: Stop, Close, Open folder.
click() {
  local at
  at=$(probe button "$1") || return 1
  # shellcheck disable=SC2086: the two coordinates
  probe click $at
}
# Clicks into the window, below its parts, as a user clicks into a window to work it by
# keys (a click on its label, which takes no clicks, goes through to what is below).
click_into() { probe click $((X + WIDTH / 2)) $((Y + HEIGHT - 8)); }
# Clicks into the summary's text.
click_into_text() { probe click $((X + WIDTH / 2)) $((Y + HEIGHT / 2)); }
# The summary's parts a user can click, and where the keyboard focus is: Open folder (when
# masks were written), Show report (when the report names a file) and Close, none the
# default, and the focus on none of them (on the read-only text, where no key answers).
unanswerable_by_keys() {
  local buttons
  buttons=$(probe buttons)
  [[ "$buttons" != *"(default)"* && "$buttons" != *"focus: Button"* && "$buttons" == *Close* ]]
}
# The taskbar makes the window's button, as Explorer's does (wine in a virtual display has
# no taskbar of its own): from then on the window tells it the progress.
taskbar_made() { probe taskbar >/dev/null; }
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
title_says() { [[ "$(probe title)" =~ $1 ]]; }
masks_over() { (($(masks) > $1)); }
# The relay trace of the batch's own calls that time and make its window: the clock read,
# the window and its parts made, shown and given their font; with the process that made
# each call and the time it was called. Wine, more lenient than Windows, draws a part given
# no font all the same: what each is handed shows it.
relay_key='HKCU\Software\Wine\Debug'
relayed='KERNEL32.GetTickCount;user32.CreateWindowExW;user32.ShowWindow;user32.SendMessageW'
summary_text() { probe summary; }
summary_shown() { [ -n "$(probe summary 2>/dev/null)" ]; }
summary_anywhere() { summary_shown || find_window message; }
cancel_disabled() { [ "$(probe cancel)" = disabled ]; }
notepad_in_front() { [ "$(probe foreground)" = "Notepad Untitled - Notepad" ]; }
words_typed() { (($(probe typed | grep -o word | wc -l) == $1)); }
typed_is() { [ "$(probe typed | tr -d '\r\n')" = "$1" ]; }

# A batch with nothing to do: its one message, and no window of the batch's class made at
# any time, as the relay trace of every window it makes shows.
nothing_to_do() {
  on_wine && "$wine" reg add "$relay_key" /v RelayInclude /t REG_SZ /d 'user32.CreateWindowExW;user32.MessageBoxA' /f >/dev/null 2>&1
  : >"$scratch/nothing.log"
  WINEDEBUG=-all,+relay run_windows "$scratch/program/kestrivel-batch.exe" >/dev/null 2>"$scratch/nothing.log" &
  batch=$!
  require "no file: its message is shown" wait_for_window 60 message || { abandon; return; }
  check "no file: the message says so ($(probe message))" \
    test "$(probe message)" = "Error. Please drop file onto application window (drag n' drop)"
  check "no file: no progress window beside it" test "$(probe label; echo $?)" = 1
  answer ok
  end_of_batch
  check "no file: exit code 0" test $? -eq 0
  on_wine && "$wine" reg delete "$relay_key" /v RelayInclude /f >/dev/null 2>&1
  wine_check "no file: no window of the batch's class was made at any time" \
    test "$(grep -a -c 'Call user32.CreateWindowExW([0-9a-f]*,[0-9a-f]* L"KestrivelProgress"' "$scratch/nothing.log")" -eq 0
  wine_check "no file: one message box" test "$(grep -a -c 'Call user32.MessageBoxA(' "$scratch/nothing.log")" -eq 1
}

# Thousands of sprites: the window comes a second into the batch, and not in front; keys
# meant for another window do not stop it; a click on Stop does; how the batch ended, the
# summary in the window, whole, not activated; its close box closes it.
thousands() {
  copies "$scratch/sprites" 3000
  taskbar_to "$scratch/taskbar_thousands.log"
  on_wine && "$wine" reg add "$relay_key" /v RelayInclude /t REG_SZ /d "$relayed" /f >/dev/null 2>&1
  : >"$scratch/relay.log"
  WINEDEBUG=-all,+timestamp,+pid,+relay run_windows "$scratch/program/kestrivel-batch.exe" \
    "$(winpath "$scratch/sprites")" >/dev/null 2>"$scratch/relay.log" &
  batch=$!
  require "the progress window appears" wait_for_window 60 progress || { abandon; return; }
  on_wine && "$wine" reg delete "$relay_key" /v RelayInclude /f >/dev/null 2>&1
  taskbar_made
  # By the program's own clock: from its first reading of the clock, the program's first
  # act, to the window shown, at least the second that keeps short batches free of it;
  # and once the window exists, it is shown within the time after which Windows calls a
  # window that does not answer "Not Responding" (5 s).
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
        if (line[i] ~ /Call KERNEL32.GetTickCount/ && !start) start = t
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
  wine_check "the window is shown no sooner than a second into the batch ($shown ms; less a tick of the clock)" \
    test "$shown" -ge 990
  wine_check "once made, it is shown within the 5 s of a window that answers ($made, $shown ms)" \
    test "$shown" -le $((made > 1000 ? made + 5000 : 6000))
  wine_check "it is shown without being activated (SW_SHOWNOACTIVATE)" test "$unactivated" = 1
  wine_check "each of its $parts parts is given a font ($fonted)" test "$parts" -eq 3 -a "$fonted" -eq 3
  check "it is not the foreground window" test "$(probe foreground)" != "KestrivelProgress KESTRIVEL"
  check "it stands in the middle of the screen ($X, $Y, ${WIDTH}x$HEIGHT)" in_the_middle
  require "it shows how far the batch has come (it says: $(probe label))" \
    until_true 60 label_says '^[0-9]+ of 3000: s[0-9]+_c\.bmp$' || { abandon; return; }
  check "its title shows how far in hundredths, and what the batch was given ($(probe title))" \
    until_true 30 title_says '^[0-9]+% complete - sprites - KESTRIVEL$' 
  # Space, Enter and Esc, typed into whatever the user works in: a window that took the
  # focus would take them too. The batch goes on.
  local before
  before=$(masks)
  probe keys space Return Escape
  require "keys typed elsewhere do not stop the batch" until_true 60 masks_over $((before + 50)) ||
    { abandon; return; }
  check "the window is still not the foreground one" test "$(probe foreground)" != "KestrivelProgress KESTRIVEL"
  click Stop
  require "Stop: the window becomes the summary" until_true 60 summary_shown || { abandon; return; }
  local stopped said
  stopped=$(masks)
  said=$(summary_text)
  local ending="Stopped after $stopped of 3000: the rest were left as they were."
  check "Stop stops the batch part-way ($stopped masks)" test "$stopped" -gt "$before" -a "$stopped" -lt 3000
  check "the window says how the batch ended, after its $stopped masks (it says: $(probe label))" \
    test "$(probe label)" = "$ending"
  check "its title names what the batch was given, without the percentage ($(probe title))" \
    test "$(probe title)" = "sprites - KESTRIVEL"
  check "its bar stands at that count ($(probe bar))" test "$(probe bar)" = "$((stopped * 1000 / 3000)) of 1000"
  check "its Stop is disabled" test "$(probe cancel)" = disabled
  check "the summary says so in the window, the ending in the label alone (it says: ${said//$'\n'/ / })" \
    test "${said#"Masks written: $stopped of 3000, into "}" != "$said" -a "${said#*"$ending"}" = "$said"
  check "it offers Open folder, Show report and Close, none the default nor holding the focus ($(probe buttons | tr '\n' ' '))" \
    unanswerable_by_keys
  check "the keyboard focus is on the summary's text, not on Stop, which is gone ($(probe focus))" \
    focus_is Edit
  check "its buttons, in order ($(probe buttons | head -n 3 | tr '\n' ' '))" \
    test "$(probe buttons | head -n 3 | tr '\n' ' ')" = "Open folder Show report Close "
  find_window message
  check "no message box beside it" test $? -ne 0
  wait_for_window 10 summary
  check "the summary window stands in the middle of the screen (${WIDTH}x$HEIGHT at $X, $Y)" \
    in_the_middle
  check "every part of the summary is whole, its text inside it ($(probe fits | tr '\n' ' '))" probe fits
  check "the batch waits for the summary's answer" kill -0 "$batch"
  # The close box of the finished window closes it: the summary is answered, the folder
  # not opened.
  probe closebox >/dev/null
  end_of_batch
  check "the close box closes the summary; exit code 1: not every file got its mask" test $? -eq 1
  wine_check "closing opens nothing" test "$(explorers)" -eq 0
  check "every mask written is whole" test "$(whole_masks)" -eq "$stopped"
  check "no new file left" test "$(temporary_files)" -eq 0
  check "the settings file, the report and whole masks only" \
    test "$(find "$scratch/program" -type f | wc -l)" -eq $((stopped + 3))
  # The taskbar: normal, with values rising to the count where the batch stopped (after
  # moving, if it was shown while the files were still listed), then cleared.
  wine_check "the taskbar was told: normal, then cleared ($(taskbar_states "$scratch/taskbar_thousands.log"))" \
    grep -q -x -E '(1 )?2 0' <<<"$(taskbar_states "$scratch/taskbar_thousands.log")"
  wine_check "its values rose to the count where the batch stopped, $((stopped * 1000 / 3000)) of 1000" \
    values_rise_to "$scratch/taskbar_thousands.log" $((stopped * 1000 / 3000))
}

# Keys typed into the window the user works in (Notepad, the foreground window) while the
# batch goes on, as its summary comes, and after: each reaches Notepad, none answers the
# summary, which stays until a click on Close. The first input is not a bitmap: the
# taskbar stays as it was (red is for a batch that failed, not a file), and its values
# rise to the whole count.
# Notepad closed, its process gone, so that no later part types into it or finds it in front.
close_notepad() {
  probe closenotepad >/dev/null
  until_true 30 sh -c "! kill -0 $notepad 2>/dev/null"
  kill "$notepad" 2>/dev/null
  wait "$notepad" 2>/dev/null
}
keys_elsewhere() {
  copies "$scratch/sprites_keys" 1500
  printf 'BM' >"$scratch/sprites_keys/a_bad_c.bmp"
  run_windows notepad >/dev/null 2>&1 &
  local notepad=$!
  if ! require "Notepad is the foreground window, where the user types" \
    until_true 60 notepad_in_front; then
    close_notepad
    return
  fi
  # The keyboard's focus on Notepad's window, as a user who works there has it.
  probe activate Notepad
  taskbar_to "$scratch/taskbar_keys.log"
  start_batch "$(winpath "$scratch/sprites_keys")"
  # Typed until the summary is up, a word at a time; each word has reached Notepad before
  # the next is typed.
  local words=0 told=0
  while ! summary_shown && kill -0 "$batch" 2>/dev/null && ((words < 500)); do
    if ((told == 0)) && find_window progress; then
      taskbar_made
      told=1
    fi
    probe type "word "
    words=$((words + 1))
    until_true 30 words_typed "$words" || break
  done
  if ! require "the summary comes while the user types ($words words typed)" summary_shown; then
    abandon
    close_notepad
    return
  fi
  # What answers a message box or a dialog from the keyboard: Enter, Space, Esc, y, n, o.
  probe keys Return space Escape y n o
  require "the keys typed after the summary came reached Notepad" \
    until_true 30 typed_is "$(printf 'word %.0s' $(seq "$words")) yno" ||
    { abandon; close_notepad; return; }
  check "Notepad is still the foreground window" test "$(probe foreground)" = "Notepad Untitled - Notepad"
  check "the summary stands, unanswered" kill -0 "$batch"
  wine_check "no key opened the folder" test "$(explorers)" -eq 0
  local said
  said=$(summary_text)
  check "the summary names the file that is not a bitmap (it says: ${said//$'\n'/ / })" \
    test "${said#"Masks written: 1500 of 1501"*"Neither an 8-bit bitmap nor a picture this program reads (1):"*a_bad_c.bmp}" != "$said"
  check "the window says how many of the inputs got a mask (it says: $(probe label))" \
    test "$(probe label)" = "Done: 1500 of 1501 got a mask."
  click Close
  end_of_batch
  check "a click on Close answers it; exit code 1: one file got no mask" test $? -eq 1
  wine_check "Close opens nothing" test "$(explorers)" -eq 0
  close_notepad
  wine_check "the taskbar was told: never red, cleared at the end ($(taskbar_states "$scratch/taskbar_keys.log"))" \
    grep -q -x -E '(1 )?2 0' <<<"$(taskbar_states "$scratch/taskbar_keys.log")"
  wine_check "its values rose to the whole count, 1000 of 1000" values_rise_to "$scratch/taskbar_keys.log" 1000
  rm -rf "$scratch/sprites_keys"
}

# The last file's mask held by another program until the test has seen what it checks:
# the window says the batch waits for it; Stop, clicked while it waits, is said too; after
# the release the mask is written, and the batch, which had no input left to leave, went
# through every input: the window and the summary agree. Open folder opens the folder.
last_file() {
  mkdir -p "$scratch/two"
  cp "$source_dir/samples/sprite_c.bmp" "$scratch/two/a_c.bmp"
  cp "$source_dir/samples/sprite_c.bmp" "$scratch/two/b_c.bmp"
  cp "$scratch/reference/other_o8.bmp" "$scratch/program/b_o8.bmp"  # an earlier mask
  rm -f "$scratch/last_held" "$scratch/last_release"
  run_windows "$hold_file" "$(winpath "$scratch/program/b_o8.bmp")" "$(winpath "$scratch/last_held")" \
    "$(winpath "$scratch/last_release")" >/dev/null 2>&1 &
  local holder=$!
  until_true 30 test -e "$scratch/last_held"
  start_batch "$(winpath "$scratch/two")"
  local stop
  if require "last file: the window appears" wait_for_window 60 progress &&
    stop=$(probe button Stop) &&
    require "last file: it says it waits for the held mask (it says: $(probe label))" \
      until_true 60 label_says '^Waiting for b_o8\.bmp, which another program has open$'; then
    # shellcheck disable=SC2086: the two coordinates
    probe click $stop
    require "last file: Stop, clicked while it waits, is said (it says: $(probe label))" \
      until_true 30 label_says '^Stopping after this file$'
    touch "$scratch/last_release"
    if require "last file: the summary comes" until_true 60 summary_shown; then
      local said
      said=$(summary_text)
      check "last file: the held mask is written after the release" \
        cmp -s "$scratch/program/b_o8.bmp" "$scratch/reference/sprite_o8.bmp"
      check "last file: the window says the batch went through every input (it says: $(probe label))" \
        test "$(probe label)" = "Done: 2 of 2 got a mask."
      check "last file: the summary agrees (it says: ${said//$'\n'/ / })" \
        test "${said#Masks written: 2 of 2}" != "$said" -a "${said#*Stopped}" = "$said"
      wait_for_window 10 summary
      click "Open folder"
      end_of_batch
      check "last file: exit code 0" test $? -eq 0
      wine_check "last file: Open folder opens the program's folder in Explorer" until_true 30 explorer_opened
    else
      abandon
    fi
  else
    abandon
  fi
  touch "$scratch/last_release"
  wait "$holder"
  on_wine && pkill -f "explorer.exe Z:.*program.\\.$"
  rm -rf "$scratch/two"
}

# 20,000 files: the window is shown while they are still being listed, and Stop stops the
# batch there; nothing is converted. The taskbar button moved meanwhile. Under wine at 200%
# (192 dots to the inch, set in its prefix) on the 1024-pixel screen: the summary, with the
# longest ending, stays inside the work area, every part whole.
desktop_key='HKCU\Control Panel\Desktop'
listing() {
  copies "$scratch/many" 20000
  on_wine && "$wine" reg add "$desktop_key" /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
  taskbar_to "$scratch/taskbar_listing.log"
  start_batch "$(winpath "$scratch/many")"
  require "with 20,000 files the window appears" wait_for_window 120 progress || { abandon; return; }
  taskbar_made
  local label
  label=$(probe label)
  require "it is shown while the files are being listed (it says: $label)" \
    test "${label#Listing the files: }" != "$label" || { abandon; return; }
  click Stop
  require "Stop while listing: the summary is shown in the window" until_true 60 summary_shown ||
    { abandon; return; }
  local said
  said=$(summary_text)
  check "Stop while listing: the summary counts what was found (it says: ${said%%$'\n'*})" \
    test "${said#Masks written: 0 of }" != "$said"
  label=$(probe label)
  check "Stop while listing: the window says so (it says: $label)" \
    test "${label#Stopped while the files were being listed}" != "$label"
  check "Stop while listing: with nothing written, no Open folder ($(probe buttons | tr '\n' ' '))" \
    test "$(probe buttons | head -n 2 | tr '\n' ' ')" = "Show report Close "
  wait_for_window 10 summary
  check "Stop while listing: the summary stands inside the work area ($X, $Y, ${WIDTH}x$HEIGHT)" \
    in_the_middle
  check "Stop while listing: every part whole, its text inside it ($(probe fits | tr '\n' ' '))" \
    probe fits
  probe choose close >/dev/null
  end_of_batch
  check "Stop while listing: exit code 1" test $? -eq 1
  check "Stop while listing: nothing converted" test "$(masks)" -eq 0
  wine_check "Stop while listing: the taskbar moved, then was cleared ($(taskbar_states "$scratch/taskbar_listing.log"))" \
    test "$(taskbar_states "$scratch/taskbar_listing.log")" = "1 0"
  on_wine && "$wine" reg delete "$desktop_key" /v LogPixels /f >/dev/null 2>&1
  rm -rf "$scratch/many"
}

# Masks that other programs hold until the test lets go: the batch waits for each, and the
# window answers all the while, within what Windows allows before it calls a window "Not
# Responding". The summary, in the window, names them.
held() {
  copies "$scratch/held" 3
  local holders=() i
  rm -f "$scratch/held_release"
  for i in 0 1 2; do
    cp "$scratch/reference/other_o8.bmp" "$scratch/program/s0000${i}_o8.bmp"
    run_windows "$hold_file" "$(winpath "$scratch/program/s0000${i}_o8.bmp")" \
      "$(winpath "$scratch/held_$i")" "$(winpath "$scratch/held_release")" >/dev/null 2>&1 &
    holders+=($!)
  done
  for i in 0 1 2; do until_true 30 test -e "$scratch/held_$i"; done
  start_batch "$(winpath "$scratch/held")"
  if require "held masks: the progress window appears" wait_for_window 60 progress; then
    local answered=0 asked=0
    while ! summary_shown && kill -0 "$batch" 2>/dev/null; do
      asked=$((asked + 1))
      probe answers 5000 >/dev/null && answered=$((answered + 1))
    done
    check "held masks: the window answered each of $asked times ($answered)" test "$answered" -eq "$asked" -a "$asked" -gt 0
    if require "held masks: the summary is shown" until_true 60 summary_shown; then
      local said
      said=$(summary_text)
      check "held masks: the summary names them (it says: ${said//$'\n'/ / })" \
        test "${said#*open in another program, or not yours to replace (3):}" != "$said"
      probe choose close >/dev/null
      end_of_batch
      check "held masks: exit code 1" test $? -eq 1
    else
      abandon
    fi
  else
    abandon
  fi
  touch "$scratch/held_release"
  wait "${holders[@]}"
  check "held masks: kept as they were" \
    test "$(cat "$scratch"/program/s0000?_o8.bmp | md5sum)" = "$(cat "$scratch"/reference/other_o8.bmp{,,} | md5sum)"
}

# Ended from outside part-way through a mask of 1 GiB: logging off and an installer's
# Restart Manager end the session's part: the file being written is removed (on Windows,
# as under wine, its name may stay until its handle is closed, and it is then never moved
# onto its name), no later file is written, and the program ends by itself, with no
# summary that no one would answer. taskkill's WM_CLOSE and the close box stop the batch
# as Stop does, after the file it is converting; the summary says where, and the same way
# closes it. The masks finished before the message came are whole.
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
    if [ "$how" = close ] || [ "$how" = closebox ]; then
      # As Stop: after the file in hand. The summary, in the window when it was shown by
      # then, else as a message; the same way closes it.
      if require "$how: the summary is shown" until_true 120 summary_anywhere; then
        # In the window, its label says how the batch ended; in a message, the message.
        if summary_shown; then said=$(probe label); else said=$(probe message); fi
        local after=${said#*Stopped after }
        after=${after%% of 2:*}
        read -r all whole <<<"$(large_masks)"
        check "$how: the summary says where the batch stopped ($after), every mask before it whole ($all, $whole)" \
          test "$after" -le 1 -a "$all" -eq "$after" -a "$whole" -eq "$all"
        if summary_shown; then
          # shellcheck disable=SC2086: the probe's question
          probe $row >/dev/null
        else
          answer no
        fi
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
      check "$how: no summary was shown" test -z "$(probe summary 2>/dev/null; probe message 2>/dev/null)"
      read -r all whole <<<"$(large_masks)"
      check "$how: the mask being written is not written, nor any after it ($all, $whole whole)" \
        test "$all" -le 1 -a "$whole" -eq "$all"
    fi
    check "$how: no temporary file left" test "$(temporary_files)" -eq 0
    rm -rf "$scratch/large"
  done
}

# Once the user has clicked into the window, the keyboard works it, as in any dialog: in a
# batch whose summary comes in the window, Esc in the summary's text closes it; Tab goes
# from the text through Open folder and Close (every mask written: no report to show),
# Shift+Tab back, and Enter
# presses the button that has the focus; Esc on Close closes it. Each time the exit code
# is the batch's own, 0: every file got its mask. Esc while the batch runs stops it after
# the file in hand, and Esc in the summary that comes then closes it, exit code 1.
focus_is() { [ "$(probe focus)" = "$1" ]; }  # focus_is CLASS[ TEXT]
keyboard() {
  copies "$scratch/sprites_keyboard" 600
  local round code
  for round in "Esc in the text" "Tab and Enter" "Esc on Close"; do
    clean
    start_batch "$(winpath "$scratch/sprites_keyboard")"
    if ! require "$round: the summary comes in the window" wait_for_window 120 summary; then
      abandon
      continue
    fi
    click_into_text
    if ! require "$round: a click puts the focus in the summary's text ($(probe focus))" \
      until_true 30 focus_is Edit; then
      abandon
      continue
    fi
    case $round in
      "Esc in the text")
        probe keys Escape
        ;;
      "Tab and Enter")
        probe keys Tab
        check "$round: Tab goes to Open folder ($(probe focus))" until_true 30 focus_is "Button Open folder"
        probe keys Tab
        check "$round: then to Close, no report to show ($(probe focus))" until_true 30 focus_is "Button Close"
        probe keys Tab
        check "$round: then to the text again ($(probe focus))" until_true 30 focus_is Edit
        probe keys shift+Tab shift+Tab
        check "$round: Shift+Tab goes back to Open folder ($(probe focus))" \
          until_true 30 focus_is "Button Open folder"
        probe keys Return
        ;;
      "Esc on Close")
        probe keys Tab Tab
        check "$round: the focus on Close ($(probe focus))" until_true 30 focus_is "Button Close"
        probe keys Escape
        ;;
    esac
    end_of_batch
    code=$?
    check "$round: the summary closes; exit code 0, the batch's own ($code)" test "$code" -eq 0
    if [ "$round" = "Tab and Enter" ]; then
      wine_check "$round: Enter on Open folder opens the folder ($(explorers) Explorers, $(probe foreground))" until_true 30 explorer_opened
      on_wine && pkill -f "explorer.exe Z:.*program.\\.$"
    else
      wine_check "$round: nothing opened" test "$(explorers)" -eq 0
    fi
  done
  clean
  copies "$scratch/sprites_running" 3000
  start_batch "$(winpath "$scratch/sprites_running")"
  if require "Esc while running: the window appears" wait_for_window 60 progress &&
    require "Esc while running: the batch is converting" until_true 60 label_says '^[0-9]+ of 3000: '; then
    click_into
    probe keys Escape
    if require "Esc while running: the summary comes" until_true 60 summary_shown; then
      check "Esc while running: the batch stopped part-way (it says: $(probe label))" \
        label_says '^Stopped after [0-9]+ of 3000: the rest were left as they were\.$'
      wait_for_window 10 summary
      click_into_text
      until_true 30 focus_is Edit
      probe keys Escape
      end_of_batch
      code=$?
      check "Esc while running, then in the summary: exit code 1, not every file got its mask ($code)" \
        test "$code" -eq 1
    else
      abandon
    fi
  else
    abandon
  fi
  rm -rf "$scratch/sprites_keyboard" "$scratch/sprites_running"
}

# Minimised while the batch runs, as its taskbar button minimises it, and restored once the
# window has become the summary: it comes back whole, at the size the same summary has
# where the window was never minimised (asked with GetWindowPlacement), every part inside
# it, and Close, clicked where it is seen, closes it.
summary_made() { [ -n "$(probe summary 2>/dev/null)" ]; }
placement_says() { [[ "$(probe placement)" =~ $1 ]]; }
minimised() {
  copies "$scratch/sprites_minimised" 1500
  start_batch "$(winpath "$scratch/sprites_minimised")"
  require "minimised: the summary of a batch never minimised" wait_for_window 120 summary ||
    { abandon; return; }
  local size
  size=$(probe placement)
  click Close
  end_of_batch
  clean
  start_batch "$(winpath "$scratch/sprites_minimised")"
  require "minimised: the window appears" wait_for_window 60 progress || { abandon; return; }
  probe show minimize >/dev/null
  require "minimised: it is minimised while the batch runs" until_true 30 placement_says minimised ||
    { abandon; return; }
  require "minimised: the summary comes, the window minimised" until_true 120 summary_made ||
    { abandon; return; }
  check "minimised: still minimised" placement_says minimised
  probe show restore >/dev/null
  if require "minimised: restored" wait_for_window 30 summary; then
    check "minimised: restored at the size of the summary never minimised ($(probe placement); $size)" \
      test "$(probe placement)" = "$size"
    check "minimised: restored whole, every part inside it ($(probe fits | tr '\n' ' '))" probe fits
    click Close
    end_of_batch
    check "minimised: Close, clicked where it is seen, closes it; exit code 0" test $? -eq 0
  else
    abandon
  fi
  rm -rf "$scratch/sprites_minimised"
}

# The message font a user makes larger (Windows' "Make text bigger"), set in the test's own
# prefix at 150% and 200% of wine's: the window measures its text, and no part's text is
# wider than the part, none cut off, in the progress window and in the summary.
font_rest=0000000000000000000000009001000000000000000000224D00530020005300680065006C006C00200044006C00670000000000000000000000000000000000000000000000000000000000000000000000000000000000
metrics_key='HKCU\Control Panel\Desktop\WindowMetrics'
larger_font() {
  wine_only "a larger message font, set in wine's prefix" || return
  copies "$scratch/sprites_font" 1200
  printf 'BM' >"$scratch/sprites_font/z_bad_c.bmp"
  local height scale
  for scale in "150% EFFFFFFF" "200% EAFFFFFF"; do
    read -r scale height <<<"$scale"
    "$wine" reg add "$metrics_key" /v MessageFont /t REG_BINARY /d "$height$font_rest" /f >/dev/null 2>&1
    clean
    start_batch "$(winpath "$scratch/sprites_font")"
    if require "text at $scale: the window appears" wait_for_window 60 progress; then
      check "text at $scale: the progress window's parts fit their text ($(probe fits | tr '\n' ' '))" \
        probe fits
      if require "text at $scale: the summary comes" wait_for_window 120 summary; then
        check "text at $scale: the summary's parts fit their text ($(probe fits | tr '\n' ' '))" \
          probe fits
        click Close
        end_of_batch
      else
        abandon
      fi
    else
      abandon
    fi
  done
  "$wine" reg add "$metrics_key" /v MessageFont /t REG_BINARY /d "F5FFFFFF$font_rest" /f >/dev/null 2>&1
  rm -rf "$scratch/sprites_font"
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
  wine_check "Yes opens the program's folder in Explorer" until_true 30 explorer_opened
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
  run_windows "$long_folder/kestrivel-batch.exe" "$(winpath "$scratch/wide")" >/dev/null 2>&1 &
  batch=$!
  require "the widest summary is shown" wait_for_window 60 message || { abandon; return; }
  check "the widest summary is narrower than the 1024-pixel screen (${WIDTH} pixels, at $X)" \
    test "$WIDTH" -le 1024 -a "$X" -ge 0
  answer no
  end_of_batch
  check "exit code 1: no file got its mask" test $? -eq 1
  rm -rf "$long_folder" "$scratch/wide"
}

# Stop clicked, then the keyboard alone: the click gave Stop the focus, and the window, which
# then disabled and hid it, moved the focus on, to the summary's text once it came; Tab,
# Esc and Enter work there with no click into the text.
stop_then_keys() {
  copies "$scratch/sprites_stop_keys" 3000
  start_batch "$(winpath "$scratch/sprites_stop_keys")"
  require "Stop, then keys: the window appears" wait_for_window 60 progress || { abandon; return; }
  require "Stop, then keys: the batch is converting" until_true 60 label_says '^[0-9]+ of 3000: ' ||
    { abandon; return; }
  click Stop
  require "Stop, then keys: the summary comes" until_true 60 summary_shown || { abandon; return; }
  check "Stop, then keys: the focus is on the summary's text ($(probe focus))" \
    until_true 30 focus_is Edit
  probe keys Tab
  check "Stop, then keys: Tab goes to Open folder ($(probe focus))" \
    until_true 30 focus_is "Button Open folder"
  probe keys Escape
  end_of_batch
  code=$?
  check "Stop, then keys: Esc closes the summary; exit code 1, the batch's own ($code)" \
    test "$code" -eq 1
  rm -rf "$scratch/sprites_stop_keys"
}

# A file of a name of 120 characters whose mask another program holds: the window says it
# waits for that mask, the name shortened in its middle so that the reason shows whole,
# every part inside the window.
long_name() {
  local name
  name="$(printf 'n%.0s' {1..114})_c.bmp"
  mkdir -p "$scratch/long_name"
  cp "$source_dir/samples/sprite_c.bmp" "$scratch/long_name/$name"
  for i in $(seq 1 1200); do cp "$source_dir/samples/sprite_c.bmp" "$scratch/long_name/a$i.bmp"; done
  cp "$scratch/reference/other_o8.bmp" "$scratch/program/${name%_c.bmp}_o8.bmp"
  rm -f "$scratch/long_held" "$scratch/long_release"
  run_windows "$hold_file" "$(winpath "$scratch/program/${name%_c.bmp}_o8.bmp")" \
    "$(winpath "$scratch/long_held")" "$(winpath "$scratch/long_release")" >/dev/null 2>&1 &
  local holder=$!
  until_true 30 test -e "$scratch/long_held"
  start_batch "$(winpath "$scratch/long_name")"
  if require "a long name: the window appears" wait_for_window 60 progress &&
    require "a long name: it says it waits for the held mask, its name shortened, the reason whole (it says: $(probe label))" \
      until_true 60 label_says '^Waiting for n+…[n_o8]*\.bmp, which another program has open$'; then
    check "a long name: every part of the window whole, its text inside it ($(probe fits | tr '\n' ' '))" \
      probe fits
  else
    abandon
  fi
  touch "$scratch/long_release"
  wait "$holder"
  if require "a long name: the summary comes" until_true 120 summary_shown; then
    click Close
    end_of_batch
  else
    abandon
  fi
  rm -rf "$scratch/long_name"
}

# Two batches at once from one folder: each window names what its batch was given, stands
# where it is seen beside the other, and each summary names its own report, which holds
# its own batch's files: the one that took the report's name first keeps it for as long
# as its summary stands, and the other's report stands beside it.
report_named() {  # report_named SUMMARY: the report file it names, as a path here
  local named=${1##*$'\n'}
  named=${named#"The report lists every file without a mask, and why: "}
  printf '%s/%s' "$scratch/program" "${named##*\\}"
}
two_at_once() {
  copies "$scratch/first" 3000
  printf 'BM' >"$scratch/first/a_bad_c.bmp"
  mkdir -p "$scratch/second"
  for i in $(seq 1 400); do printf 'BM' >"$scratch/second/x${i}_c.bmp"; done
  start_batch "$(winpath "$scratch/first")"
  local first=$batch
  require "two at once: the first window appears" wait_for_window 60 progress || { abandon; return; }
  local first_at="$X $Y"
  # Its report is made once its files are listed, before the first is converted.
  require "two at once: the first converts" until_true 120 label_says '^[0-9]+ of 3001: ' ||
    { abandon; return; }
  start_batch "$(winpath "$scratch/second")"
  local second=$batch second_report
  if require "two at once: the second's summary comes while the first runs" \
    until_true 120 probe_title_is "second - KESTRIVEL"; then
    wait_for_window 10 summary
    check "two at once: the second window stands beside the first ($X $Y; $first_at)" \
      test "$X $Y" != "$first_at"
    second_report=$(report_named "$(summary_text)")
    probe choose close >/dev/null
    batch=$second
    end_of_batch
  else
    batch=$second
    abandon
  fi
  batch=$first
  if require "two at once: the first's summary comes" until_true 120 summary_shown; then
    local first_report
    first_report=$(report_named "$(summary_text)")
    check "two at once: each summary names a report of its own ($first_report; $second_report)" \
      test "$first_report" != "$second_report"
    check "two at once: the second's report holds its 400 files" \
      test "$(grep -c 'Neither an 8-bit bitmap' "$second_report")" -eq 400
    check "two at once: the first's report holds its one" \
      test "$(grep -c 'Neither an 8-bit bitmap' "$first_report")" -eq 1
    probe choose close >/dev/null
    end_of_batch
  else
    abandon
  fi
  rm -rf "$scratch/first" "$scratch/second"
}
probe_title_is() { [ "$(probe title)" = "$1" ] && summary_shown; }

# Logging off at the summary of a batch whose every file got its mask ends the program with
# that batch's own exit code, 0.
logoff_at_summary() {
  copies "$scratch/sprites_logoff" 1500
  start_batch "$(winpath "$scratch/sprites_logoff")"
  require "logoff at the summary: the summary comes" until_true 120 summary_shown ||
    { abandon; return; }
  check "logoff at the summary: the program may be ended" \
    test "$(probe endsession logoff)" = "may end"
  end_of_batch
  code=$?
  check "logoff at the summary: exit code 0, every file got its mask ($code)" test "$code" -eq 0
  rm -rf "$scratch/sprites_logoff"
}

# The window's own GoogleTest executable (memory running out on the window's thread, in
# the test's process), where this run is asked for it.
if [ "${WINDOW_TEST_OWN:-yes}" = yes ]; then
  run_windows "$progress_test" >"$scratch/progress_test.log" 2>&1
  code=$?
  check "the window's own test passes (exit code $code)" test "$code" -eq 0
  [ "$code" -eq 0 ] || cat "$scratch/progress_test.log"
fi

# Each part in turn, with the seconds it took (WINDOW_TEST_PARTS names fewer: the build
# runs the parts in two halves, each in a display and a prefix of its own, side by side).
for part in ${WINDOW_TEST_PARTS:-nothing_to_do thousands stop_then_keys keys_elsewhere last_file \
  listing keyboard minimised larger_font held long_name two_at_once ended_from_outside \
  logoff_at_summary short widest}; do
  clean
  started=$SECONDS
  "$part"
  echo "part $part: $((SECONDS - started)) s"
done
summary
