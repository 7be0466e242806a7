#!/usr/bin/env bash
# The shipped 32-bit exe's speed beside its 64-bit twin's: each converts the same 128 MiB
# classic bitmap, and 128 MiB of RLE8 codes, under wine of its own width, with one
# persistent wine server per prefix, two warm-up runs each, then the median of paired runs
# and of their ratios (i686 / x86_64). Given an earlier i686 exe, it runs in the same pairs,
# so a change is measured against what it replaces.
# Usage: bench/wine.sh [EARLIER_I686_EXE]
# Environment: PAIRS (default 9), BENCH_DIR (default a temp dir).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
earlier=${1:-}
if reason=$("$root/scripts/no-32bit-reason.sh") && [ -n "$reason" ]; then
  echo "cannot measure the 32-bit exe here: $reason"
  exit 0
fi
pairs=${PAIRS:-9}

# Both exes, built as the test command builds them.
for tree in "win32 i686" "win64 x86_64"; do
  read -r dir arch <<<"$tree"
  cmake -S "$root" -B "$root/build/$dir" --toolchain "$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/$dir" --target kestrivel -j "$(nproc)" >/dev/null
done

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/kestrivel-wine-bench.XXXXXX")
# shellcheck source=inputs.sh
. "$root/bench/inputs.sh"
make_bitmap 16384 8192 "$work/big_c.bmp"  # 128 MiB of pixels
make_rle8 "$work/rle_c.bmp" 128

# One program folder and one persistent prefix per exe, the prefixes kept in the build tree
# so that only the first run of the benchmark pays for creating them.
declare -A exe=([i686]="$root/build/win32/kestrivel.exe" [x86_64]="$root/build/win64/kestrivel.exe")
declare -A loader=([i686]=/usr/lib/wine/wine [x86_64]=/usr/lib/wine/wine64)
declare -A winearch=([i686]=win32 [x86_64]=win64)
kinds=(i686 x86_64)
if [ -n "$earlier" ]; then
  kinds+=(earlier)
  exe[earlier]=$earlier loader[earlier]=/usr/lib/wine/wine winearch[earlier]=win32
fi
prefix() { case $1 in x86_64) echo "$root/build/bench-wine64" ;; *) echo "$root/build/bench-wine32" ;; esac; }
in_wine() {  # in_wine KIND COMMAND...: with the prefix and loader of that kind
  local kind=$1; shift
  WINEPREFIX=$(prefix "$kind") WINEARCH=${winearch[$kind]} WINELOADER=${loader[$kind]} WINEDEBUG=-all "$@"
}
stop_servers() {
  for kind in i686 x86_64; do in_wine "$kind" wineserver -k >/dev/null 2>&1 || true; done
  rm -rf "$work"
}
trap stop_servers EXIT
for kind in "${kinds[@]}"; do
  mkdir -p "$work/$kind"
  cp "${exe[$kind]}" "$work/$kind/kestrivel.exe"
done
for kind in i686 x86_64; do  # the earlier exe shares the i686 prefix and server
  mkdir -p "$(prefix "$kind")"
  in_wine "$kind" wineserver -p </dev/null >/dev/null 2>&1
  in_wine "$kind" timeout 300 "${loader[$kind]}" wineboot -i </dev/null >/dev/null 2>&1
done

convert() {  # convert KIND NAME: prints the run's time in ms
  local kind=$1 t0 t1
  rm -f "$work/$kind/${2}_o8.bmp"
  t0=$(now_ns)
  in_wine "$kind" "${loader[$kind]}" "$work/$kind/kestrivel.exe" "Z:${work//\//\\}\\${2}_c.bmp" \
    </dev/null >/dev/null 2>&1
  t1=$(now_ns)
  echo $(((t1 - t0) / 1000000))
}

# of_pairs EXPRESSION: the median over the pairs of an awk expression of the run times.
of_pairs() { awk "{ print $1 }" "$work/times" | median; }

printf '%-30s %12s %12s %8s' "converted under wine" "i686" "x86_64" "ratio"
[ -n "$earlier" ] && printf ' %12s %8s' "earlier i686" "ratio"
printf '\n'
for name in big rle; do
  for kind in "${kinds[@]}"; do convert "$kind" "$name" >/dev/null; convert "$kind" "$name" >/dev/null; done
  : >"$work/times"
  for _ in $(seq "$pairs"); do
    line=""
    for kind in "${kinds[@]}"; do line+="$(convert "$kind" "$name") "; done
    echo "$line" >>"$work/times"
  done
  cmp -s "$work/i686/${name}_o8.bmp" "$work/x86_64/${name}_o8.bmp" ||
    { echo "the two exes' masks of $name differ"; exit 1; }
  case $name in big) what="128 MiB bitmap" ;; rle) what="128 MiB of RLE8 codes" ;; esac
  printf '%-30s %10sms %10sms %8.2f' "$what" "$(of_pairs '$1')" "$(of_pairs '$2')" "$(of_pairs '$1 / $2')"
  [ -n "$earlier" ] && printf ' %10sms %8.2f' "$(of_pairs '$3')" "$(of_pairs '$3 / $2')"
  printf '  (median of %d runs)\n' "$pairs"
done
