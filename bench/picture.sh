#!/usr/bin/env bash
# Pictures made 8-bit by kestrivel-batch, beside an independent tool's plain decode and save
# of the same picture in the same run, each with its peak memory:
#   - a 4096x4096 PNG with alpha of 255 opaque colours and soft transparent edges (every
#     colour kept exact, one decode), and one of thousands of colours (reduced by median
#     cut, a second decode);
#   - the batch (decode, 8-bit bitmap, mask, both written) against Pillow opening the PNG
#     and saving it as a bitmap, and against `cat` of the PNG, the floor.
# Timed in rounds that take turns, so that all see the same cache and machine load; the
# figures are medians, and the ratios are per round. Peak resident memory by /usr/bin/time.
# Usage: bench/picture.sh   Environment: ROUNDS (default 5), SIZE (4096), BENCH_DIR.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-5} size=${SIZE:-4096}
cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/native" --target kestrivel-batch -j "$(nproc)" >/dev/null
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/kestrivel-picture-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=inputs.sh
. "$root/bench/inputs.sh"
mkdir -p "$work/program" "$work/exact" "$work/reduced"
cp "$root/build/native/kestrivel-batch" "$work/program/"

/usr/bin/python3 - "$work" "$size" <<'PY'
import sys
from PIL import Image, ImageDraw
work, size = sys.argv[1], int(sys.argv[2])
def picture(colours):
    # Tiles of `colours` colours, each a disc with a soft rim on transparency.
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    tile = 64
    for n, (x, y) in enumerate((x, y) for y in range(0, size, tile) for x in range(0, size, tile)):
        c = n % colours
        colour = (c * 37 % 256, c * 101 % 256, c * 211 % 256)
        for r in range(tile // 2, 0, -1):
            alpha = 255 if r < tile // 2 - 4 else 60 * (tile // 2 - r)
            draw.ellipse((x + tile // 2 - r, y + tile // 2 - r, x + tile // 2 + r, y + tile // 2 + r),
                         fill=colour + (alpha,))
    return image
picture(255).save(work + "/exact/exact_c.png")
picture(4000).save(work + "/reduced/reduced_c.png")
PY

cat >"$work/pillow_save.py" <<'PY'
import sys
from PIL import Image
with Image.open(sys.argv[1]) as image:
    image.load()
    image.save(sys.argv[2], format="BMP")
PY

# timed COMMAND...: the wall time of COMMAND in ms.
timed() {
  local start end
  start=$(now_ns)
  "$@" >/dev/null 2>&1
  end=$(now_ns)
  echo $(((end - start) / 1000000))
}
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }  # peak memory in KiB

for kind in exact reduced; do
  png=$work/$kind/${kind}_c.png
  : >"$work/times"
  for ((round = 0; round < rounds; ++round)); do
    rm -f "$work/program/${kind}_c.bmp" "$work/program/${kind}_o8.bmp"
    batch=$(timed env -u DISPLAY -u WAYLAND_DISPLAY "$work/program/kestrivel-batch" "$png")
    pillow=$(timed /usr/bin/python3 "$work/pillow_save.py" "$png" "$work/pillow.bmp")
    floor=$(timed sh -c "cat '$png' >'$work/cat.out'")
    echo "$batch $pillow $floor" >>"$work/times"
  done
  rm -f "$work/program/${kind}_c.bmp" "$work/program/${kind}_o8.bmp"
  batch_peak=$(peak env -u DISPLAY -u WAYLAND_DISPLAY "$work/program/kestrivel-batch" "$png")
  pillow_peak=$(peak /usr/bin/python3 "$work/pillow_save.py" "$png" "$work/pillow.bmp")
  cat_peak=$(peak sh -c "cat '$png' >'$work/cat.out'")
  col() { awk "{ print \$$1 }" "$work/times" | median; }
  printf '%s: %sx%s PNG with alpha, %s MiB; median of %s rounds\n' "$kind" "$size" "$size" \
    "$(du -m "$png" | cut -f1)" "$rounds"
  printf '  %-44s %8s ms  peak %7s KiB\n' "kestrivel-batch (8-bit bitmap and mask)" "$(col 1)" "$batch_peak"
  printf '  %-44s %8s ms  peak %7s KiB\n' "Pillow, open and save as BMP" "$(col 2)" "$pillow_peak"
  printf '  %-44s %8s ms  peak %7s KiB\n' "cat of the PNG" "$(col 3)" "$cat_peak"
  printf '  batch / Pillow: %.2f   batch / cat: %.1f\n' \
    "$(awk '{ print $1 / $2 }' "$work/times" | median)" \
    "$(awk '{ print $1 / ($3 > 0 ? $3 : 1) }' "$work/times" | median)"
done
