#!/usr/bin/env bash
# kestrivel-batch on a folder of 5,000 sprites of 64x64 and 100 bitmaps of 1024x1024: the
# first time, run again (every earlier mask is there, read whole to know it before it is
# replaced), and with a file of the user's at every mask's name (each kept aside), beside
# what a user would do otherwise, from one run:
#   - a shell loop of kestrivel, one process per file;
#   - cp -r of the folder, the floor for reading and writing every file;
#   - a Pillow script that writes the same masks in one process.
# Each is timed in rounds that take turns (so all see the same cache and machine load); the
# figures are medians: the time, the time per file, and the ratio against kestrivel-batch.
# Then the same under 64-bit wine: the batch exe on the folder against a loop of the
# one-file exe on part of it, where starting a process costs far more.
# With EARLIER, the path of an earlier build's kestrivel-batch, each of the three batch runs
# is timed in pairs with it too, and the ratios printed.
# Usage: bench/batch.sh   Environment: ROUNDS (default 3), SPRITES (5000), LARGE (100),
# WINE_LOOP (files the wine loop converts, default 40), BENCH_DIR (default a temp dir),
# EARLIER (none), WINE (1; 0 leaves the wine part out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-3} sprites=${SPRITES:-5000} large=${LARGE:-100} wine_loop=${WINE_LOOP:-40}
cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/native" --target kestrivel kestrivel-batch -j "$(nproc)" >/dev/null
work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/kestrivel-batch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=inputs.sh
. "$root/bench/inputs.sh"

# The inputs: random indices, about 1 in 256 of them 0, in classic 8-bit bitmaps.
/usr/bin/python3 - "$work/sprites" "$sprites" "$large" <<'PY'
import os, struct, sys
folder, sprites, large = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(folder)
def bitmap(size):
    pixels = size * size
    header = b"BM" + struct.pack("<IIII", 1078 + pixels, 0, 1078, 40)
    header += struct.pack("<iiHHIIiiII", size, size, 1, 8, 0, pixels, 2835, 2835, 256, 0)
    return header + bytes(range(256)) * 4 + os.urandom(pixels)
for i in range(sprites):
    with open(os.path.join(folder, "sprite%05d_c.bmp" % i), "wb") as f:
        f.write(bitmap(64))
for i in range(large):
    with open(os.path.join(folder, "large%03d_c.bmp" % i), "wb") as f:
        f.write(bitmap(1024))
PY
files=$((sprites + large))
mib=$(du -sm "$work/sprites" | cut -f1)

# The peer a user would write: the same masks, pixel for pixel, with Pillow in one process.
cat >"$work/pillow_masks.py" <<'PY'
import os, sys
from PIL import Image
source, target = sys.argv[1], sys.argv[2]
palette = [0, 0, 0] + [255, 255, 255] * 255
lut = [0] + [255] * 255
for name in sorted(os.listdir(source)):
    if name.lower().endswith(".bmp"):
        with Image.open(os.path.join(source, name)) as image:
            mask = image.point(lut)
            mask.putpalette(palette)
            mask.save(os.path.join(target, name[: name.rindex(".") - 1] + "o8.bmp"))
PY

mkdir -p "$work/prog" "$work/pillow" "$work/earlier"
cp "$root/build/native/kestrivel" "$root/build/native/kestrivel-batch" "$work/prog/"
if [ -n "${EARLIER:-}" ]; then cp "$EARLIER" "$work/earlier/kestrivel-batch"; fi
clean() {
  find "$work/prog" "$work/earlier" -name '*o8.bmp*' -delete
  rm -rf "$work/copy" "$work/pillow"/*
}
# A file of the user's at every mask's name in FOLDER: a copy of the next sprite, of the
# same size and other bytes, as a user's own bitmap of that name would be.
plant() {
  /usr/bin/python3 -c '
import os, sys
source, target = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(source))
for i, name in enumerate(names):
    with open(os.path.join(source, names[(i + 1) % len(names)]), "rb") as f:
        data = f.read()
    with open(os.path.join(target, name[:-6] + "_o8.bmp"), "wb") as f:
        f.write(data)
' "$work/sprites" "$1"
}
time_ms() {  # time_ms COMMAND...: runs it, prints its time in ms
  local t0 t1
  t0=$(now_ns)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  t1=$(now_ns)
  echo $(((t1 - t0) / 1000000))
}
# The same for a batch that may end with exit code 1 (an earlier build refuses a file at a
# mask's name), but not for want of its program.
time_any() { time_ms sh -c '"$@"; [ $? -le 1 ]' sh "$@"; }
loop() { for f in "$work"/sprites/*.bmp; do "$work/prog/kestrivel" "$f"; done; }

: >"$work/times"
"$work/prog/kestrivel-batch" "$work/sprites" >/dev/null 2>&1  # warm the cache
: >"$work/earlier-times"
for _ in $(seq "$rounds"); do
  clean; b=$(time_ms "$work/prog/kestrivel-batch" "$work/sprites")
  a=$(time_ms "$work/prog/kestrivel-batch" "$work/sprites")
  clean; plant "$work/prog"; k=$(time_any "$work/prog/kestrivel-batch" "$work/sprites")
  clean; l=$(time_ms loop)
  clean; c=$(time_ms cp -r "$work/sprites" "$work/copy")
  o=$(time_ms cp -r "$work/sprites/." "$work/copy/")
  clean; p=$(time_ms /usr/bin/python3 "$work/pillow_masks.py" "$work/sprites" "$work/pillow")
  echo "$b $l $c $p $a $k $o" >>"$work/times"
  if [ -n "${EARLIER:-}" ]; then
    clean; eb=$(time_ms "$work/earlier/kestrivel-batch" "$work/sprites")
    ea=$(time_ms "$work/earlier/kestrivel-batch" "$work/sprites")
    clean; plant "$work/earlier"; ek=$(time_any "$work/earlier/kestrivel-batch" "$work/sprites")
    echo "$b $a $k $eb $ea $ek" >>"$work/earlier-times"
  fi
done
# The masks are the same pictures: Pillow reads kestrivel's mask of a sprite as its own.
clean
"$work/prog/kestrivel-batch" "$work/sprites" >/dev/null 2>&1
/usr/bin/python3 "$work/pillow_masks.py" "$work/sprites" "$work/pillow"
/usr/bin/python3 - "$work" <<'PY'
import sys
from PIL import Image
work = sys.argv[1]
ours = Image.open(work + "/prog/sprite00000_o8.bmp").convert("L")
theirs = Image.open(work + "/pillow/sprite00000_o8.bmp").convert("L")
assert ours.tobytes() == theirs.tobytes(), "the Pillow script's masks differ from kestrivel's"
PY

column() { awk "{ print \$$1 }" "$work/times" | median; }
ratio() { awk "{ print \$$1 / \$1 }" "$work/times" | median; }
printf '%s files (%s sprites of 64x64, %s bitmaps of 1024x1024, %s MiB), median of %s rounds\n' \
  "$files" "$sprites" "$large" "$mib" "$rounds"
printf '%-36s %10s %12s %10s\n' "" "time" "per file" "ratio"
row() {  # row NAME COLUMN
  local ms
  ms=$(column "$2")
  printf '%-36s %8sms %10.0fus %10.2f\n' "$1" "$ms" "$(echo "$ms $files" | awk '{ print $1 * 1000 / $2 }')" "$(ratio "$2")"
}
row "kestrivel-batch on the folder" 1
row "kestrivel-batch again, its masks there" 5
row "kestrivel-batch, a user's file at each name" 6
row "kestrivel, one process per file" 2
row "cp -r of the folder" 3
row "cp -r again, over its copies" 7
row "Pillow script, one process" 4
echo "(ratio: that command's time over kestrivel-batch's, pair by pair)"
printf 'run again over cp -r again: %.2f; with a user'"'"'s file at each name, over cp -r: %.2f\n' \
  "$(awk '{ print $5 / $7 }' "$work/times" | median)" "$(awk '{ print $6 / $3 }' "$work/times" | median)"
if [ -n "${EARLIER:-}" ]; then
  pair() { awk "{ print \$$1 / \$$2 }" "$work/earlier-times" | median; }
  printf 'against %s, in pairs (this over that): first run %.2f, run again %.2f, a user'"'"'s file at each name %.2g\n' \
    "$EARLIER" "$(pair 1 4)" "$(pair 2 5)" "$(pair 3 6)"
fi

# Under 64-bit wine, with a server kept up and a warm-up run of each exe.
if [ "${WINE:-1}" = 0 ]; then exit 0; fi
if ! [ -x /usr/lib/wine/wine64 ]; then echo "no 64-bit wine here"; exit 0; fi
cmake -S "$root" -B "$root/build/win64" --toolchain "$root/cmake/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/win64" --target kestrivel kestrivel-batch -j "$(nproc)" >/dev/null
export WINEPREFIX=$root/build/bench-wine64 WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 WINEDEBUG=-all
mkdir -p "$WINEPREFIX" "$work/wine"
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may be up already
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
timeout 300 /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
cp "$root/build/win64/kestrivel.exe" "$root/build/win64/kestrivel-batch.exe" "$work/wine/"
folder="Z:${work//\//\\}\\sprites"
wine_batch() { /usr/lib/wine/wine64 "$work/wine/kestrivel-batch.exe" "$folder"; }
wine_loop() {
  local f
  for f in $(ls "$work/sprites" | head -n "$wine_loop"); do
    /usr/lib/wine/wine64 "$work/wine/kestrivel.exe" "$folder\\$f"
  done
}
wine_batch >/dev/null 2>&1; wine_loop >/dev/null 2>&1
: >"$work/times"
for _ in $(seq "$rounds"); do
  find "$work/wine" -name '*o8.bmp' -delete; b=$(time_ms wine_batch)
  find "$work/wine" -name '*o8.bmp' -delete; l=$(time_ms wine_loop)
  echo "$b $l" | awk -v n="$files" -v m="$wine_loop" '{ print $1 * 1000 / n, $2 * 1000 / m }' >>"$work/times"
done
printf '\nunder 64-bit wine, median of %s rounds %22s %10s\n' "$rounds" "per file" "ratio"
printf '%-58s %8.0fus %10.2f\n' "kestrivel-batch.exe on the folder ($files files)" "$(column 1)" 1
printf '%-58s %8.0fus %10.2f\n' "kestrivel.exe, one process per file (first $wine_loop files)" \
  "$(column 2)" "$(ratio 2)"
