#!/usr/bin/env python3
"""Draws 8-bit bitmaps side by side as text, for a terminal: two pixel rows per line.

    preview.py MODE WIDTH FILE...
MODE: "truecolor" (Unicode half blocks in 24-bit colour), "256" (the same in the
terminal's 256 colours) or "plain" (characters, no colour, no escape codes). WIDTH is the
terminal's: wider bitmaps are not drawn. Uncompressed and RLE8 bitmaps; standard library
only, so it runs wherever the program builds.
"""
import struct
import sys

GAP = "  "
RAMP = " .:-=+*#%@"  # plain mode: darker to lighter


def read_bitmap(path):
    """(width, height, rows of (r, g, b) from the top), or a reason it cannot be drawn."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 30 or data[:2] != b"BM":
        return "not a bitmap"
    offset, info_size = struct.unpack_from("<II", data, 10)
    if info_size < 16 or len(data) < 14 + info_size:
        return "an unknown header"
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    compression = struct.unpack_from("<I", data, 30)[0] if info_size >= 20 else 0
    if bits != 8 or compression not in (0, 1) or width <= 0 or height == 0:
        return "not an uncompressed or RLE8 8-bit bitmap"
    used = struct.unpack_from("<I", data, 46)[0] if info_size >= 40 else 0
    count = min(used or 256, max(0, (offset - 14 - info_size) // 4))
    palette = [tuple(data[14 + info_size + 4 * i + 2 - k] for k in range(3)) for i in range(count)]
    palette += [(0, 0, 0)] * (256 - len(palette))
    rows_n = abs(height)
    indices = [[0] * width for _ in range(rows_n)]
    if compression == 0:
        stride = (width + 3) // 4 * 4
        for y in range(rows_n):
            row = data[offset + y * stride:offset + y * stride + width]
            indices[y][:len(row)] = row
    else:
        x = y = 0
        i = offset
        while i + 1 < len(data) and y < rows_n:
            n, value = data[i], data[i + 1]
            i += 2
            if n > 0:
                for _ in range(n):
                    if x < width:
                        indices[y][x] = value
                    x += 1
            elif value == 0:
                x, y = 0, y + 1
            elif value == 1:
                break
            elif value == 2:
                x, y = x + data[i], y + data[i + 1]
                i += 2
            else:
                for k in range(value):
                    if x < width and i + k < len(data):
                        indices[y][x] = data[i + k]
                    x += 1
                i += value + (value & 1)
    if height > 0:
        indices.reverse()  # stored from the bottom up
    return width, rows_n, [[palette[v] for v in row] for row in indices]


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
