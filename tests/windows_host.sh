# Sourced by the Windows end-to-end scripts: what differs between the two hosts they run
# on, and nothing else. KESTRIVEL_TEST_HOST is wine (the default: wine of the exe's width,
# WINELOADER, on Linux, in a prefix of the build tree) or windows (Windows itself, the
# scripts in Git Bash, as the CI workflow's Windows job runs them on the zip a user gets).
#   run_windows PROGRAM ARGS...  starts a Windows program and waits for it: its exit code
#   run_answered EXE ARGS...     the same for one of the programs, each message box it
#                                shows answered (OK, or No where it asks), its output none
#   winpath PATH                 PATH as a Windows program takes it
#   reference_mask BITMAP MASK   writes the tests' own reference mask of BITMAP
#   message_calls_of EXE ARGS... runs EXE and prints each message box it showed, as
#                                OWNER,"TEXT","CAPTION",STYLE, then "exit CODE"; with
#                                no_output=1, EXE has no standard output (as from Explorer)
#   map_drive LETTER FOLDER      gives FOLDER a drive letter; unmap_drive LETTER ends it
#   wine_only REASON             true under wine; on Windows it says what is not run there
#   wine_check NAME COMMAND...   check under wine alone
# Needs $scratch (checks.sh) and, on Windows, $probe_exe (window_probe.exe).
host=${KESTRIVEL_TEST_HOST:-wine}
on_wine() { [ "$host" = wine ]; }
wine_only() {
  [ "$host" = wine ] && return 0
  echo "not run on Windows: $1"
  return 1
}
# wine_check NAME COMMAND...: a check (checks.sh) of what only wine shows (its relay trace,
# a stand-in registered in its prefix, its processes); said to be not run on Windows.
wine_check() { if on_wine; then check "$@"; else echo "not run on Windows: $1"; fi; }

if [ "$host" = windows ]; then
  winpath() { cygpath -w "$1"; }
  run_windows() { "$@"; }
  run_answered() {
    local code
    code=$(message_calls_of "$@" | sed -n 's/^exit //p')
    return "${code:-1}"
  }
  reference_mask() { "$KESTRIVEL_REFERENCE_MASK" "$(winpath "$1")" "$(winpath "$2")"; }
  map_drive() { subst "$1:" "$(winpath "$2")"; }
  unmap_drive() { subst "$1:" /d >/dev/null; }
  # Each box is read and answered (No where it asks, else OK) by window_probe, as it comes;
  # the probe's own line gives its owner, text, caption and the style its buttons show.
  message_calls_of() {
    local exe=$1
    shift
    if [ -n "${no_output:-}" ]; then "$exe" "$@" >&- 2>/dev/null & else "$exe" "$@" >/dev/null 2>&1 & fi
    local run=$! winpid
    winpid=$(cat "/proc/$run/winpid" 2>/dev/null)
    while kill -0 "$run" 2>/dev/null; do
      "$probe_exe" boxof "$winpid" 2>/dev/null | tr -d '\r'
      sleep 0.1
    done
    wait "$run"
    echo "exit $?"
  }
else
  wine=${WINELOADER:-/usr/lib/wine/wine}
  winpath() { printf 'Z:%s' "${1//\//\\}"; }
  run_windows() { "$wine" "$@"; }
  run_answered() { "$wine" "$@" >/dev/null; }
  reference_mask() { "$KESTRIVEL_REFERENCE_MASK" "$1" "$2"; }
  map_drive() { ln -sfn "$2" "$WINEPREFIX/dosdevices/$(tr 'A-Z' 'a-z' <<<"$1"):"; }
  unmap_drive() { rm -f "$WINEPREFIX/dosdevices/$(tr 'A-Z' 'a-z' <<<"$1"):"; }
  # Without a display a message box returns at once; wine's relay trace shows its call.
  # (It writes a character outside ASCII as \ and its code in hex.)
  message_calls_of() {
    local exe=$1
    shift
    if [ -n "${no_output:-}" ]; then
      WINEDEBUG=-all,+relay "$wine" "$exe" "$@" 2>"$scratch/relay.log" >&-
    else
      WINEDEBUG=-all,+relay "$wine" "$exe" "$@" 2>"$scratch/relay.log" >/dev/null
    fi
    local code=$?
    grep -a -E 'Call user32.MessageBox[AW]\(' "$scratch/relay.log" |
      sed -E 's/^.*Call user32\.MessageBox[AW]\(//; s/[0-9a-f]+ L?"/"/g; s/\) ret=.*$//; s/^0+,/0,/; s/,0+$/,0/'
    echo "exit $code"
  }
fi
