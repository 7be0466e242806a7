#!/usr/bin/python3
"""Draws the program's icon: a rounded tile split in two, on the left a coloured sprite on
the magenta of its transparent colour, on the right the same sprite as its mask, white on
black. What the program makes, at a glance.

Writes kestrivel-16.png, -32, -48 and -256.png, kestrivel.png (the 256-pixel image, for the
Linux launcher) and kestrivel.ico (all four, for the Windows exe) into the folder given, or
beside this script. Needs python3-pil and icoutils (icotool).
    draw_icon.py [FOLDER]
"""
import os
import shutil
import subprocess
import sys

from PIL import Image, ImageDraw

SIZES = (16, 32, 48, 256)
MAGENTA = (230, 40, 200)
FRAME = (40, 40, 48)


def sprite(draw, box, body, wing, eye):
    """A small bird in flight inside `box` (x0, y0, x1, y1): body, wings, eye."""
    x0, y0, x1, y1 = box
    w, h = x1 - x0, y1 - y0
    at = lambda fx, fy: (x0 + fx * w, y0 + fy * h)
    draw.polygon([at(0.02, 0.15), at(0.50, 0.45), at(0.98, 0.15), at(0.70, 0.62), at(0.50, 0.98),
                  at(0.30, 0.62)], fill=wing)
    draw.ellipse([at(0.32, 0.30), at(0.68, 0.80)], fill=body)
    if eye is not None:
        draw.ellipse([at(0.40, 0.42), at(0.50, 0.52)], fill=eye)


def draw(size):
    """The icon at `size` pixels, drawn 8 times larger and scaled down smoothly."""
    scale = 8
    big = size * scale
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    margin = big // 16
    radius = big // 6
    tile = [margin, margin, big - margin - 1, big - margin - 1]
    half = big // 2
    # The two halves: magenta left, black right, inside one rounded tile.
    d.rounded_rectangle(tile, radius, fill=MAGENTA)
    right = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    ImageDraw.Draw(right).rounded_rectangle(tile, radius, fill=(0, 0, 0, 255))
    image.paste(right.crop((half, 0, big, big)), (half, 0))
    d = ImageDraw.Draw(image)
    # The sprite across the middle; its right half becomes the mask.
    box = (margin * 2, big * 0.2, big - margin * 2, big * 0.85)
    sprite(d, box, body=(250, 170, 40), wing=(200, 90, 30), eye=(30, 30, 30))
    mask = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    sprite(ImageDraw.Draw(mask), box, body=(255, 255, 255), wing=(255, 255, 255), eye=None)
    image.paste(mask.crop((half, 0, big, big)), (half, 0), mask.crop((half, 0, big, big)))
    d.line([(half, margin), (half, big - margin)], fill=(255, 255, 255), width=max(scale, big // 64))
    d.rounded_rectangle(tile, radius, outline=FRAME, width=max(scale, big // 40))
    return image.resize((size, size), Image.LANCZOS)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    pngs = []
    for size in SIZES:
        path = os.path.join(folder, f"kestrivel-{size}.png")
        draw(size).save(path, optimize=True)
        pngs.append(path)
    shutil.copy(pngs[-1], os.path.join(folder, "kestrivel.png"))
    # The small images as bitmaps, the 256-pixel one as PNG, as Windows expects them.
    subprocess.run(["icotool", "--create", "--output", os.path.join(folder, "kestrivel.ico")]
                   + pngs[:-1] + ["--raw", pngs[-1]], check=True)


if __name__ == "__main__":
    main()
