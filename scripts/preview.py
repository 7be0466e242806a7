#!/usr/bin/env python3
"""Draws 8-bit bitmaps side by side as text, for a terminal: two pixel rows per line.

    preview.py MODE WIDTH FILE...
MODE: "truecolor" (Unicode half blocks in 24-bit colour), "256" (the same in the
terminal's 256 colours) or "plain" (characters, no colour, no escape codes). WIDTH is the
terminal's: wider bitmaps are not drawn. Uncompressed and RLE8 bitmaps (scripts/bitmap_indices.py); standard
library only, so it runs wherever the program builds.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bitmap_indices import read_indices, u32  # noqa: E402

GAP = "  "
RAMP = " .:-=+*#%@"  # plain mode: darker to lighter


def read_bitmap(path):
    """(width, height, rows of (r, g, b) from the top), or a reason it cannot be drawn."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54 or data[:2] != b"BM":
        return "not a bitmap"
    offset, info_size = u32(data, 10), u32(data, 14)
    bits = struct.unpack_from("<H", data, 28)[0]
    compression = u32(data, 30) if info_size >= 20 else 0
    if info_size < 16 or len(data) < 14 + info_size or bits != 8 or compression not in (0, 1):
        return "not an uncompressed or RLE8 8-bit bitmap"
    width, height, indices, _ = read_indices(data)
    if width <= 0 or height == 0:
        return "empty"
    used = u32(data, 46) if info_size >= 40 else 0
    count = min(used or 256, max(0, (offset - 14 - info_size) // 4))
    palette = [tuple(data[14 + info_size + 4 * i + 2 - k] for k in range(3)) for i in range(count)]
    palette += [(0, 0, 0)] * (256 - len(palette))
    return width, height, [[palette[v] for v in row] for row in indices]


def colour_256(rgb):
    return 16 + 36 * round(rgb[0] / 51) + 6 * round(rgb[1] / 51) + round(rgb[2] / 51)


def cell(mode, top, bottom):
    """One character showing two pixels, one above the other (bottom None past the end)."""
    if mode == "plain":
        light = lambda p: (p[0] * 299 + p[1] * 587 + p[2] * 114) / 255000
        level = (light(top) + light(bottom if bottom else top)) / 2
        return RAMP[min(len(RAMP) - 1, int(level * len(RAMP)))]
    if mode == "truecolor":
        fg = "38;2;%d;%d;%d" % top
        bg = "48;2;%d;%d;%d" % bottom if bottom else "49"
    else:
        fg = "38;5;%d" % colour_256(top)
        bg = "48;5;%d" % colour_256(bottom) if bottom else "49"
    return "\033[%s;%sm\u2580" % (fg, bg)


def main(argv):
    if len(argv) < 4 or argv[1] not in ("truecolor", "256", "plain"):
        sys.exit(__doc__)
    mode, columns, paths = argv[1], int(argv[2]), argv[3:]
    pictures = []
    for path in paths:
        picture = read_bitmap(path)
        if isinstance(picture, str):
            print("(no preview: %s is %s)" % (path, picture))
            return
        pictures.append(picture)
    if sum(p[0] for p in pictures) + len(GAP) * (len(pictures) - 1) > columns:
        print("(no preview: the bitmaps are wider than the terminal's %d columns)" % columns)
        return
    reset = "" if mode == "plain" else "\033[0m"
    height = max(p[1] for p in pictures)
    for y in range(0, height, 2):
        parts = []
        for width, rows_n, rows in pictures:
            if y >= rows_n:
                parts.append(" " * width)
                continue
            below = rows[y + 1] if y + 1 < rows_n else [None] * width
            parts.append("".join(cell(mode, t, b) for t, b in zip(rows[y], below)) + reset)
        print(GAP.join(parts))


if __name__ == "__main__":
    main(sys.argv)
