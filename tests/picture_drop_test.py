#!/usr/bin/python3
"""Pictures made 8-bit by a drop on the batch program, as a user drops them, each 8-bit
bitmap and mask read back with Pillow and held against the picture's own transparency,
pixel for pixel: black in the mask, and index 0 in the bitmap, exactly where a pixel is
less than half opaque or of the --key colour.

The pictures are made to catch what a careless conversion gets wrong: transparent pixels
whose colour is black beside opaque black ones, every alpha from 0 to 255 (127 and 128 at
the threshold), opaque colours one step from the key, more than 255 opaque colours
(reduced, never onto index 0), nothing opaque, nothing transparent; and every way a PNG
holds its pixels that the decoders must widen: 16-bit grey (scaled, never clipped), 16-bit
alpha at the threshold, a palette with tRNS, grey with alpha, interlaced (Adam7); GIFs with
a transparent colour, interlaced and not; bitmaps of 32 bits with and without an alpha
mask, and of 24. Then the bad inputs: each damaged picture and one over the size limit is
named in the report with its reason, the exit code is 1, and nothing is left of it.

Usage: picture_drop_test.py [--wine] BATCH_PROGRAM
  --wine: BATCH_PROGRAM is the Windows exe, run under wine (WINELOADER, WINEPREFIX).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

from PIL import Image

MAGENTA = (255, 0, 255)
failures = []


def fail(label, text):
    failures.append(f"{label}: {text}")


# Pictures and the colours they should keep -------------------------------------------

def sprite():
    """32x32 RGBA: black transparent background, opaque black outline, colours inside,
    and magenta at every alpha from 0 to 255 along the bottom rows."""
    picture = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    for y in range(4, 24):
        for x in range(4, 28):
            edge = x in (4, 27) or y in (4, 23)
            picture.putpixel((x, y), (0, 0, 0, 255) if edge else (40 * (x % 6), 200, 9 * y, 255))
    for i in range(256):
        picture.putpixel((i % 32, 24 + i // 32), (255, 0, 255, i))
    return picture


def keyed():
    """24x16 RGB on magenta: opaque black, and opaque colours one step from magenta."""
    picture = Image.new("RGB", (24, 16), MAGENTA)
    for x in range(2, 22):
        picture.putpixel((x, 3), (0, 0, 0))
        picture.putpixel((x, 8), (254, 0, 255))
        picture.putpixel((x, 12), (255, 1, 255))
    return picture


def gradient():
    """64x64 RGBA of 4,032 opaque colours and a transparent black band."""
    picture = Image.new("RGBA", (64, 64))
    for y in range(64):
        for x in range(64):
            picture.putpixel((x, y), (0, 0, 0, 0) if 20 <= y < 23 else (4 * x, 4 * y, 255 - x, 255))
    return picture


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, width, height, colour_type, depth, rows, interlaced=False, extra=b""):
    """A PNG written byte by byte: rows of raw samples (bytes), Adam7 where interlaced."""
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bits = channels * depth

    def scanlines(pixel_rows, columns):
        out = b""
        for row in pixel_rows:
            out += b"\0" + row[:(columns * bits + 7) // 8]
        return out

    if not interlaced:
        data = scanlines(rows, width)
    else:
        assert bits % 8 == 0
        size = bits // 8
        data = b""
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
                  (0, 1, 1, 2)]
        for x0, y0, dx, dy in passes:
            columns = list(range(x0, width, dx))
            if not columns:
                continue
            sub = [b"".join(rows[y][x * size:(x + 1) * size] for x in columns)
                   for y in range(y0, height, dy)]
            if sub:
                data += scanlines(sub, len(columns))
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra +
                png_chunk(b"IDAT", zlib.compress(data)) + png_chunk(b"IEND", b""))


def write_bitmap32(path, picture, with_mask, alpha=True):
    """A 32-bit bitmap of the RGBA `picture`: a version 4 header with an alpha mask, or
    a 40-byte header, no masks, alpha in every fourth byte (as many editors write it), or
    without `alpha` 0 there (as older ones write an opaque picture)."""
    width, height = picture.size
    pixels = b"".join(bytes((b, g, r, a if alpha else 0)) for y in range(height - 1, -1, -1)
                      for r, g, b, a in (picture.getpixel((x, y)) for x in range(width)))
    if with_mask:
        info = struct.pack("<IiiHHIIiiII", 108, width, height, 1, 32, 3, len(pixels), 2835, 2835, 0, 0)
        info += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
        info += b"BGRs" + bytes(36) + bytes(12)
    else:
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + pixels)


def grey16_rows(width, height):
    """16-bit grey samples: 200 levels across the whole range, none a multiple of 257."""
    values = [min(65535, 327 * i + 100) for i in range(200)]
    rows = []
    for y in range(height):
        rows.append(b"".join(struct.pack(">H", values[(x + y * width) % 200]) for x in range(width)))
    return rows, values


# The cases ------------------------------------------------------------------------------

def make_pictures(folder):
    """Writes every picture into `folder`; returns {file name: (RGBA pixels as 8-bit,
    size, whether its opaque colours are to stay exact, tolerance of a colour)}."""
    cases = {}

    def add(name, picture, exact=True, tolerance=0):
        rgba = picture.convert("RGBA")
        cases[name] = (list(rgba.getdata()), rgba.size, exact, tolerance)

    sprite().save(os.path.join(folder, "sprite_c.png"))
    add("sprite_c.png", sprite())
    keyed().save(os.path.join(folder, "keyed_c.png"))
    add("keyed_c.png", keyed())
    gradient().save(os.path.join(folder, "gradient_c.png"))
    add("gradient_c.png", gradient(), exact=False)
    Image.new("RGBA", (5, 3), (9, 9, 9, 0)).save(os.path.join(folder, "clear_c.png"))
    add("clear_c.png", Image.new("RGBA", (5, 3), (9, 9, 9, 0)))
    Image.new("RGB", (5, 3), (0, 0, 0)).save(os.path.join(folder, "solid_c.png"))
    add("solid_c.png", Image.new("RGB", (5, 3), (0, 0, 0)))

    # 16-bit grey, no alpha: each grey scaled (rounded on Linux, its high byte on Windows).
    rows, values = grey16_rows(20, 10)
    write_png(os.path.join(folder, "grey16_c.png"), 20, 10, 0, 16, rows)
    grey = Image.new("RGBA", (20, 10))
    grey.putdata([(v, v, v, 255) for v in
                  (round(values[i % 200] / 257) for i in range(200))])
    add("grey16_c.png", grey, tolerance=1)

    # 16-bit RGBA: alpha on each side of half, in 16 bits.
    alphas = [0, 32639, 32767, 32768, 32895, 65535]
    rows = [b"".join(struct.pack(">HHHH", 1000 * x, 0, 65535, a) for x, a in enumerate(alphas))]
    write_png(os.path.join(folder, "alpha16_c.png"), 6, 1, 6, 16, rows)
    half = Image.new("RGBA", (6, 1))
    half.putdata([(round(1000 * x / 257), 0, 255, 0 if a < 32768 else 255)
                  for x, a in enumerate(alphas)])
    add("alpha16_c.png", half, tolerance=1)

    # A palette with tRNS: entries at alpha 0, 127, 128 and 255 (and one past the table).
    palette = Image.new("P", (8, 2))
    palette.putpalette([0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 255, 0, 255] + [0] * 753)
    palette.putdata([0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0])
    palette.info["transparency"] = bytes([0, 127, 128, 255])
    palette.save(os.path.join(folder, "palette_c.png"), transparency=bytes([0, 127, 128, 255]))
    add("palette_c.png", Image.open(os.path.join(folder, "palette_c.png")))

    # Grey with alpha.
    grey_alpha = Image.new("LA", (16, 16))
    grey_alpha.putdata([(x * 16, y * 17) for y in range(16) for x in range(16)])
    grey_alpha.save(os.path.join(folder, "greyalpha_c.png"))
    add("greyalpha_c.png", grey_alpha)

    # Interlaced RGBA, written by hand (Pillow writes none).
    picture = sprite()
    rows = [b"".join(bytes(picture.getpixel((x, y))) for x in range(32)) for y in range(32)]
    write_png(os.path.join(folder, "interlaced_c.png"), 32, 32, 6, 8, rows, interlaced=True)
    add("interlaced_c.png", picture)

    # GIFs with a transparent colour, interlaced (Pillow's default) and not.
    # (Pillow interlaces from 16 rows on; each row here differs from the others.)
    gif = Image.new("P", (20, 24))
    gif.putpalette([0, 0, 0, 0, 0, 0, 200, 30, 30, 30, 200, 30] + [0] * 756)
    gif.putdata([(x * (y + 1) + y) % 4 for y in range(24) for x in range(20)])
    for name, interlace in (("gif_c.gif", True), ("flat_c.gif", False)):
        gif.save(os.path.join(folder, name), transparency=0, interlace=interlace)
        with Image.open(os.path.join(folder, name)) as read:
            add(name, read)

    # Bitmaps of 32 bits with and without an alpha mask, and of 24.
    write_bitmap32(os.path.join(folder, "masked_c.bmp"), sprite(), True)
    add("masked_c.bmp", sprite())
    write_bitmap32(os.path.join(folder, "plain32_c.bmp"), sprite(), False)
    add("plain32_c.bmp", sprite())
    write_bitmap32(os.path.join(folder, "zero32_c.bmp"), sprite(), False, alpha=False)
    opaque = sprite()
    opaque.putalpha(255)
    add("zero32_c.bmp", opaque)
    keyed().save(os.path.join(folder, "rgb24_c.bmp"))
    add("rgb24_c.bmp", keyed())
    return cases


def make_bad(folder):
    """Bad pictures: {file name: the reason the report gives}."""
    damaged = "A picture that could not be read to its end"
    large = "A picture larger than this program takes"
    sprite().save(os.path.join(folder, "whole.png"))
    with open(os.path.join(folder, "whole.png"), "rb") as f:
        png = f.read()
    with open(os.path.join(folder, "cut_c.png"), "wb") as f:
        f.write(png[:len(png) // 2])
    os.remove(os.path.join(folder, "whole.png"))
    header = struct.pack(">IIBBBBB", 70000, 70000, 8, 6, 0, 0, 0)
    with open(os.path.join(folder, "huge_c.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
                png_chunk(b"IDAT", zlib.compress(b"\0" * 64)) + png_chunk(b"IEND", b""))
    Image.new("P", (30, 30)).save(os.path.join(folder, "whole.gif"))
    with open(os.path.join(folder, "whole.gif"), "rb") as f:
        gif = f.read()
    with open(os.path.join(folder, "cut_c.gif"), "wb") as f:
        f.write(gif[:20])
    os.remove(os.path.join(folder, "whole.gif"))
    write_bitmap32(os.path.join(folder, "cut_c.bmp"), sprite(), True)
    with open(os.path.join(folder, "cut_c.bmp"), "r+b") as f:
        f.truncate(200)
    return {"cut_c.png": damaged, "huge_c.png": large, "cut_c.gif": damaged, "cut_c.bmp": damaged}


# Running the batch as a user does ------------------------------------------------------

def run_batch(program, arguments, wine):
    if wine:
        loader = os.environ.get("WINELOADER", "wine")
        windows = [a if a.startswith("--") or all(c in "0123456789abcdefABCDEF" for c in a)
                   else "Z:" + a.replace("/", "\\") for a in arguments]
        return subprocess.run([loader, program] + windows, capture_output=True,
                              env=dict(os.environ, WINEDEBUG="-all")).returncode
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    return subprocess.run([program] + arguments, capture_output=True, env=env).returncode


def expected_black(pixels, key):
    return [a < 128 or (key is not None and (r, g, b) == key) for r, g, b, a in pixels]


def mean_error(pairs):
    """How far, on average over the pixels' channels, each colour is from its own."""
    return sum(abs(a - b) for c, p in pairs for a, b in zip(c, p)) / max(1, 3 * len(pairs))


def check_made(label, program_dir, name, case, key):
    pixels, size, exact, tolerance = case
    stem = name.rsplit(".", 1)[0]
    bitmap_path = os.path.join(program_dir, stem + ".bmp")
    mask_path = os.path.join(program_dir, stem[:-1] + "o8.bmp")
    want = expected_black(pixels, key)
    if not os.path.exists(bitmap_path) or not os.path.exists(mask_path):
        fail(label, f"no 8-bit bitmap or mask: {sorted(os.listdir(program_dir))}")
        return
    with open(bitmap_path, "rb") as f:
        head = f.read(54)
    if head[28] != 8 or int.from_bytes(head[10:14], "little") != 1078 or \
            int.from_bytes(head[14:18], "little") != 40:
        fail(label, "the 8-bit bitmap is not in the classic layout")
        return
    with Image.open(bitmap_path) as bitmap, Image.open(mask_path) as mask:
        if bitmap.mode != "P" or bitmap.size != size or mask.size != size:
            fail(label, f"bitmap {bitmap.mode} {bitmap.size}, mask {mask.size}, picture {size}")
            return
        indices = list(bitmap.getdata())
        colours = list(bitmap.convert("RGB").getdata())
        shown = list(mask.convert("L").getdata())
    wrong_index = [i for i, (index, black) in enumerate(zip(indices, want)) if (index == 0) != black]
    wrong_mask = [i for i, (s, black) in enumerate(zip(shown, want))
                  if s not in (0, 255) or (s == 0) != black]
    where = lambda wrong: [(i % size[0], i // size[0]) for i in wrong[:3]]
    if wrong_index:
        fail(label, f"{len(wrong_index)} pixels with index 0 wrong, first at {where(wrong_index)}")
    if wrong_mask:
        fail(label, f"{len(wrong_mask)} mask pixels wrong, first at {where(wrong_mask)}")
    opaque = [(c, p[:3]) for c, p, black in zip(colours, pixels, want) if not black]
    if exact:
        changed = [(c, p) for c, p in opaque if max(abs(a - b) for a, b in zip(c, p)) > tolerance]
        if changed:
            fail(label, f"{len(changed)} opaque pixels changed colour, as {changed[:2]}")
    else:
        # Reduced as well as Pillow's own median cut reduces the same colours, within a tenth.
        ours = mean_error(opaque)
        picture = Image.new("RGBA", size)
        picture.putdata(pixels)
        theirs = picture.convert("RGB").quantize(255, method=Image.Quantize.MEDIANCUT).convert("RGB")
        reference = mean_error([(c, p[:3]) for c, p, black in zip(theirs.getdata(), pixels, want)
                                if not black])
        if ours > 1.1 * reference:
            fail(label, f"reduced {ours:.2f} off a channel on average, Pillow's median cut {reference:.2f}")
    if max(indices) > 255 or (opaque and len(set(colours)) > 256):
        fail(label, "more than 256 colours")


def main():
    wine = sys.argv[1] == "--wine"
    program = os.path.abspath(sys.argv[2 if wine else 1])
    with tempfile.TemporaryDirectory() as scratch:
        program_dir = os.path.join(scratch, "program")
        pictures = os.path.join(scratch, "pictures")
        keyed_dir = os.path.join(scratch, "keyed")
        bad = os.path.join(scratch, "bad")
        for folder in (program_dir, pictures, keyed_dir, bad):
            os.mkdir(folder)
        copy = os.path.join(program_dir, os.path.basename(program))
        shutil.copy(program, copy)
        cases = make_pictures(pictures)

        # Every picture in one drop of their folder, then the key's pictures with --key.
        code = run_batch(copy, [pictures], wine)
        if code != 0:
            fail("the folder of pictures", f"exit code {code}: {read_report(program_dir)}")
        for name, case in cases.items():
            check_made(name, program_dir, name, case, None)
        for name in ("keyed_c.png", "sprite_c.png", "rgb24_c.bmp"):
            shutil.copy(os.path.join(pictures, name), keyed_dir)
        code = run_batch(copy, ["--key", "ff00ff", keyed_dir], wine)
        if code != 0:
            fail("--key ff00ff", f"exit code {code}")
        for name in ("keyed_c.png", "sprite_c.png", "rgb24_c.bmp"):
            check_made(name + " with --key ff00ff", program_dir, name, cases[name], MAGENTA)

        # The bad pictures: each named with its reason, exit code 1, nothing left of them.
        reasons = make_bad(bad)
        before = set(os.listdir(program_dir))
        code = run_batch(copy, [bad], wine)
        if code != 1:
            fail("the bad pictures", f"exit code {code}, not 1")
        report = read_report(program_dir)
        for name, reason in reasons.items():
            line = [l for l in report.splitlines() if l.split("\t")[0].endswith(name)]
            if not line or reason not in line[0]:
                fail(name, f"the report says {line}, not {reason!r}")
        left = set(os.listdir(program_dir)) - before - {"kestrivel-batch-report.txt"}
        if left:
            fail("the bad pictures", f"left {sorted(left)}")
    for failure in failures:
        print("FAILED:", failure)
    print(f"{len(cases) + 3 + len(reasons)} pictures checked, {len(failures)} failed")
    return 1 if failures else 0


def read_report(program_dir):
    try:
        with open(os.path.join(program_dir, "kestrivel-batch-report.txt"), encoding="utf-8-sig") as f:
            return f.read()
    except OSError:
        return ""


if __name__ == "__main__":
    sys.exit(main())
