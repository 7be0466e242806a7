#!/usr/bin/env bash
# Speed and memory of kestrivel, each figure beside a baseline measured in the same run:
#   - 256 MiB inputs converted (a classic bitmap, one with a version 5 header, an RLE8 one),
#     against `cat in > out` of the same file (median of alternating pairs, and the ratio);
#   - peak resident memory on 16 MiB and 512 MiB bitmaps and the two other 256 MiB inputs,
#     beside that of cat and cp on the same file (/usr/bin/time);
#   - blocks of 300 runs on a 64x64 sprite, alternating with 300 runs of `cp` of it.
# Usage: bench/run.sh [KESTRIVEL_BINARY]   (default: builds build/native/kestrivel)
# Environment: PAIRS (default 7), SPRITE_RUNS (default 300), SPRITE_BLOCKS (default 5),
# BENCH_DIR (default a temp dir).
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

# shellcheck source=inputs.sh
. "$root/bench/inputs.sh"

make_bitmap 16384 16384 "$work/big_c.bmp"      # 256 MiB of pixels
make_bitmap 16384 16384 "$work/v5_c.bmp" 124   # 256 MiB after a version 5 header
make_rle8 "$work/rle_c.bmp"                    # 256 MiB of RLE8 codes
make_bitmap 4096 4096 "$work/mid_c.bmp"        # 16 MiB
make_bitmap 16384 32768 "$work/huge_c.bmp"     # 512 MiB
make_bitmap 64 64 "$work/sprite_c.bmp"

# against_cat NAME: median times of the program and of `cat` on $work/NAME_c.bmp, and the
# median ratio, over alternating pairs so both see the same cache and machine load.
against_cat() {
  local input=$work/$1_c.bmp
  "$work/prog/kestrivel" "$input"; cat "$input" >"$work/cat.out"  # warm up
  : >"$work/times"
  for _ in $(seq "$pairs"); do
    rm -f "$work/prog/$1_o8.bmp" "$work/cat.out"
    t0=$(now_ns); "$work/prog/kestrivel" "$input"; t1=$(now_ns)
    cat "$input" >"$work/cat.out"; t2=$(now_ns)
    echo "$((t1 - t0)) $((t2 - t1))" >>"$work/times"
  done
  rm -f "$work/prog/$1_o8.bmp" "$work/cat.out"
  echo "$(awk '{ print $1 / 1e6 }' "$work/times" | median) $(awk '{ print $2 / 1e6 }' "$work/times" | median) $(awk '{ print $1 / $2 }' "$work/times" | median)"
}
read -r k_ms c_ms r_ms <<<"$(against_cat big)"
read -r k_v5 c_v5 r_v5 <<<"$(against_cat v5)"
read -r k_rle c_rle r_rle <<<"$(against_cat rle)"

# Peak memory (KiB) on each input, with cat and cp of the same file beside it.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
memory_rows=()
for name in mid huge v5 rle; do
  k=$(peak "$work/prog/kestrivel" "$work/${name}_c.bmp")
  c=$(peak cat "$work/${name}_c.bmp")
  p=$(peak cp "$work/${name}_c.bmp" "$work/cp.out")
  rm -f "$work/prog/"*_o8.bmp "$work/cp.out" "$work/${name}_c.bmp"
  memory_rows+=("$name:$k:$c:$p")
done

# Start-up: blocks of many runs on a tiny sprite, alternating with as many copies of it.
: >"$work/times"
for _ in $(seq "${SPRITE_BLOCKS:-5}"); do
  t0=$(now_ns)
  for _ in $(seq "$sprite_runs"); do "$work/prog/kestrivel" "$work/sprite_c.bmp"; done
  t1=$(now_ns)
  for _ in $(seq "$sprite_runs"); do cp "$work/sprite_c.bmp" "$work/sprite.copy"; done
  t2=$(now_ns)
  echo "$((t1 - t0)) $((t2 - t1))" >>"$work/times"
done
k_sprite=$(awk '{ print $1 / 1e6 }' "$work/times" | median)
c_sprite=$(awk '{ print $2 / 1e6 }' "$work/times" | median)
r_sprite=$(awk '{ print $1 / $2 }' "$work/times" | median)

printf '%-40s %12s %12s %8s\n' "measure" "kestrivel" "cat" "ratio"
for row in "256 MiB bitmap:$k_ms:$c_ms:$r_ms" "256 MiB, version 5 header:$k_v5:$c_v5:$r_v5" \
  "256 MiB of RLE8 codes:$k_rle:$c_rle:$r_rle"; do
  IFS=: read -r what k c r <<<"$row"
  printf '%-40s %10.1fms %10.1fms %8.2f  (median of %d pairs: cat in > out)\n' \
    "$what, time" "$k" "$c" "$r" "$pairs"
done
printf '\n%-40s %12s %12s %12s\n' "peak memory" "kestrivel" "cat" "cp"
for row in "${memory_rows[@]}"; do
  IFS=: read -r name k c p <<<"$row"
  case $name in mid) what="16 MiB bitmap" ;; huge) what="512 MiB bitmap" ;;
    v5) what="256 MiB, version 5 header" ;; rle) what="256 MiB of RLE8 codes" ;; esac
  printf '%-40s %9dKiB %9dKiB %9dKiB\n' "$what" "$k" "$c" "$p"
done
printf '\n%-40s %12s %12s %8s\n' "start-up" "kestrivel" "cp" "ratio"
printf '%-40s %10.0fms %10.0fms %8.2f  (median of %d blocks)\n' "$sprite_runs runs on a 64x64 sprite" \
  "$k_sprite" "$c_sprite" "$r_sprite" "${SPRITE_BLOCKS:-5}"
