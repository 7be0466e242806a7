#!/usr/bin/env bash
# Starts (start) or stops (stop) the wine server for one test run, with the prefix kept
# in the build tree (WINEPREFIX). Wine's own chatter goes to a log beside the prefix, so
# no process it leaves running holds the test runner's output open.
set -u
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix of the build tree}"
log="${WINEPREFIX%/}.log"
case "${1:-}" in
  start)
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >>"$log" 2>&1
    # Creates the prefix on the first run (some seconds), checks it on later ones.
    timeout 300 "${WINELOADER:-/usr/lib/wine/wine}" wineboot -i </dev/null >>"$log" 2>&1
    ;;
  stop)
    wineserver -k </dev/null >>"$log" 2>&1
    exit 0
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
