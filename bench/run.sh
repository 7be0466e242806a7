#!/usr/bin/env bash
# Speed and memory of kestrivel, each figure beside a baseline measured in the same run:
#   - a 256 MiB 8-bit bitmap converted, against `cat in > out` of the same file
#     (median of alternating pairs, and the ratio);
#   - peak resident memory on a 16 MiB and a 512 MiB input (/usr/bin/time);
#   - 300 runs on a 64x64 sprite, against 300 runs of `cp` of it.
# Usage: bench/run.sh [KESTRIVEL_BINARY]   (default: builds build/native/kestrivel)
# Environment: PAIRS (default 7), SPRITE_RUNS (default 300), BENCH_DIR (default a temp dir).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-}
if [ -z "$binary" ]; then
  cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/native" --target kestrivel -j "$(nproc)" >/dev/null
  binary=$root/build/native/kestrivel
fi
pairs=${PAIRS:-7}
sprite_runs=${SPRITE_RUNS:-300}
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/kestrivel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prog"
cp "$binary" "$work/prog/kestrivel"

le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
# make_bitmap WIDTH HEIGHT FILE: an 8-bit bitmap of random indices (about 1 in 256 is 0).
make_bitmap() {
  local width=$1 height=$2 stride=$((($1 + 3) / 4 * 4))
  local pixels=$((stride * height))
  { printf 'BM'; le32 $((1078 + pixels)); le32 0; le32 1078
    le32 40; le32 "$width"; le32 "$height"; printf '\x01\x00\x08\x00'; le32 0; le32 "$pixels"
    le32 2835; le32 2835; le32 256; le32 0
    head -c 1024 /dev/zero
    head -c "$pixels" /dev/urandom; } >"$3"
}
now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

make_bitmap 16384 16384 "$work/big_c.bmp"      # 256 MiB of pixels
make_bitmap 4096 4096 "$work/mid_c.bmp"        # 16 MiB
make_bitmap 16384 32768 "$work/huge_c.bmp"     # 512 MiB
make_bitmap 64 64 "$work/sprite_c.bmp"

# Throughput: alternate the two so both see the same cache and machine load.
"$work/prog/kestrivel" "$work/big_c.bmp"; cat "$work/big_c.bmp" >"$work/cat.out"  # warm up
: >"$work/times"
for _ in $(seq "$pairs"); do
  rm -f "$work/prog/big_o8.bmp" "$work/cat.out"
  t0=$(now_ns); "$work/prog/kestrivel" "$work/big_c.bmp"; t1=$(now_ns)
  cat "$work/big_c.bmp" >"$work/cat.out"; t2=$(now_ns)
  echo "$((t1 - t0)) $((t2 - t1))" >>"$work/times"
done
k_ms=$(awk '{ print $1 / 1e6 }' "$work/times" | median)
c_ms=$(awk '{ print $2 / 1e6 }' "$work/times" | median)
r_ms=$(awk '{ print $1 / $2 }' "$work/times" | median)

# Peak memory (KiB), with cat of the same file beside it.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
k_mid=$(peak "$work/prog/kestrivel" "$work/mid_c.bmp")
c_mid=$(peak cat "$work/mid_c.bmp")
rm -f "$work/prog/"*_o8.bmp
k_huge=$(peak "$work/prog/kestrivel" "$work/huge_c.bmp")
c_huge=$(peak cat "$work/huge_c.bmp")
rm -f "$work/prog/"*_o8.bmp "$work/cat.out" "$work/big_c.bmp" "$work/mid_c.bmp" "$work/huge_c.bmp"

# Start-up: many runs on a tiny sprite, against as many copies of it.
t0=$(now_ns)
for _ in $(seq "$sprite_runs"); do "$work/prog/kestrivel" "$work/sprite_c.bmp"; done
t1=$(now_ns)
for _ in $(seq "$sprite_runs"); do cp "$work/sprite_c.bmp" "$work/sprite.copy"; done
t2=$(now_ns)
k_sprite=$(((t1 - t0) / 1000000)) c_sprite=$(((t2 - t1) / 1000000))

printf '%-44s %12s %12s %8s\n' "measure" "kestrivel" "baseline" "ratio"
printf '%-44s %10.1fms %10.1fms %8.2f  (median of %d pairs; baseline: cat in > out)\n' \
  "256 MiB bitmap, median time" "$k_ms" "$c_ms" "$r_ms" "$pairs"
printf '%-44s %10dKiB %10dKiB %8s  (baseline: cat)\n' "peak memory, 16 MiB input" "$k_mid" "$c_mid" "-"
printf '%-44s %10dKiB %10dKiB %8s  (baseline: cat)\n' "peak memory, 512 MiB input" "$k_huge" "$c_huge" "-"
printf '%-44s %10dms %10dms %8.2f  (baseline: cp)\n' "$sprite_runs runs on a 64x64 sprite" "$k_sprite" "$c_sprite" \
  "$(awk -v a="$k_sprite" -v b="$c_sprite" 'BEGIN { print a / b }')"
