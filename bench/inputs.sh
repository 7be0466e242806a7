# Sourced by the benchmarks: the inputs they convert, and how they time and summarise.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
# make_bitmap WIDTH HEIGHT FILE [INFO_SIZE]: an 8-bit bitmap of random indices (about 1 in 256
# is 0) with a full palette after an info header of INFO_SIZE bytes (default 40).
make_bitmap() {
  local width=$1 height=$2 info=${4:-40} stride=$((($1 + 3) / 4 * 4))
  local pixels=$((stride * height)) start=$((14 + ${4:-40} + 1024))
  { printf 'BM'; le32 $((start + pixels)); le32 0; le32 "$start"
    le32 "$info"; le32 "$width"; le32 "$height"; printf '\x01\x00\x08\x00'; le32 0; le32 "$pixels"
    le32 2835; le32 2835; le32 256; le32 0
    head -c $((info - 40 + 1024)) /dev/zero
    head -c "$pixels" /dev/urandom; } >"$3"
}
# make_rle8 FILE [MIB]: a classic RLE8 bitmap of 16384-pixel rows and MIB (default 256) MiB
# of codes: runs of 1 to 16 pixels and absolute runs of 3 to 40, about half of the pixels
# each, 1 in 16 of index 0.
make_rle8() {
  python3 - "$1" "${2:-256}" <<'PY'
import random, struct, sys
random.seed(7)
width, size = 16384, int(sys.argv[2]) << 20
def index():
    return 0 if random.random() < 1 / 16 else random.randrange(1, 256)
def row():
    codes, x = bytearray(), 0
    while x < width:
        n = min(width - x, random.randint(1, 16) if random.random() < 0.5 else random.randint(3, 40))
        if n >= 3 and random.random() < 0.5:
            codes += bytes([0, n]) + bytes(index() for _ in range(n)) + bytes(n % 2)
        else:
            codes += bytes([n, index()])
        x += n
    return bytes(codes + b"\0\0")
rows = [row() for _ in range(64)]
count = 0
with open(sys.argv[1], "wb") as f:
    f.seek(1078)
    while f.tell() < 1078 + size:
        f.write(rows[count % len(rows)])
        count += 1
    f.write(b"\0\1")
    end = f.tell()
    f.seek(0)
    f.write(b"BM" + struct.pack("<IIII", end, 0, 1078, 40))
    f.write(struct.pack("<iiHHIIiiII", width, count, 1, 8, 1, end - 1078, 2835, 2835, 256, 0))
    f.write(bytes(1024))
PY
}
now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
