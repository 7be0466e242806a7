#!/usr/bin/env bash
# Runs the 64-bit Windows suite under wine ROUNDS times (default 5) while busy loops keep
# every core of the machine loaded (two per core), as a user's or developer's busy machine
# is, and prints how many rounds passed. The suite's tests prove order and state, never a
# time, so they must pass here as they do on a quiet machine.
# Usage: scripts/windows-under-load.sh [ROUNDS]   (after scripts/test.sh has built build/win64)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
[ -d "$root/build/win64" ] || { echo "build/win64 is not built: run scripts/test.sh first"; exit 2; }
loops=()
for _ in $(seq $(($(nproc) * 2))); do
  (while :; do :; done) &
  loops+=($!)
done
trap 'kill "${loops[@]}" 2>/dev/null' EXIT
echo "busy loops: ${#loops[@]} on $(nproc) cores"
passed=0
for round in $(seq "$rounds"); do
  start=$SECONDS
  if ctest --test-dir "$root/build/win64" --output-on-failure >"$root/build/win64/under-load-$round.log" 2>&1; then
    passed=$((passed + 1))
    echo "round $round: passed ($((SECONDS - start)) s)"
  else
    echo "round $round: FAILED ($((SECONDS - start)) s); see build/win64/under-load-$round.log"
    grep -E "FAILED|Failed" "$root/build/win64/under-load-$round.log" | head -20
  fi
done
echo "under load: $passed of $rounds rounds passed"
((passed == rounds))
