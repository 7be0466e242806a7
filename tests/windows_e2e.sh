#!/usr/bin/env bash
# The end-to-end suite of the Windows programs, on either host (windows_host.sh): under wine
# here, where the test command runs each part as a test of its own, and on Windows itself,
# where the CI workflow's Windows job runs it on the exes of the zip a user downloads,
# unpacked as a user unpacks it. PROGRAM_DIR holds kestrivel.exe and kestrivel-batch.exe;
# KIT_DIR is a Windows build tree, or the test kit made from one (scripts/windows-kit.sh):
# the programs built for old Windows, and the helpers in tests/. PARTS: cli, names,
# progress (all three when none is given). Exit code 0 when every part passed.
# Usage: windows_e2e.sh wine|windows PROGRAM_DIR KIT_DIR SOURCE_DIR [PART...]
set -u
host=$1 program=$2 kit=$3 source_dir=$4
shift 4
tests=$(cd "$(dirname "$0")" && pwd)
export KESTRIVEL_TEST_HOST=$host
# The tests' own reference mask: this machine's build of it under wine, the kit's on Windows.
if [ "$host" = windows ]; then export KESTRIVEL_REFERENCE_MASK="$kit/tests/reference_mask.exe"; fi
: "${KESTRIVEL_REFERENCE_MASK:?names the reference mask program}"
status=0
for part in "${@:-cli names progress}"; do
  for part in $part; do
    echo "=== windows $part, on $host"
    case $part in
      cli)
        "$tests/windows_cli_test.sh" "$program/kestrivel.exe" "$source_dir" "$program/kestrivel-batch.exe" \
          "$kit/tests/hold_file.exe" "$kit/tests/window_probe.exe" || status=1 ;;
      names)
        "$tests/windows_names_test.sh" "$kit/kestrivel-ansi.exe" "$kit/kestrivel-batch-ansi.exe" \
          "$source_dir" || status=1 ;;
      progress)
        "$tests/windows_progress_test.sh" "$program/kestrivel-batch.exe" "$source_dir" \
          "$kit/tests/hold_file.exe" "$kit/tests/window_probe.exe" "$kit/tests/progress_test.exe" \
          "$kit/tests/taskbar_log.dll" || status=1 ;;
      *) echo "no such part: $part"; status=2 ;;
    esac
  done
done
exit $status
