#!/usr/bin/python3
"""Draws the picture at the top of the README: what kestrivel does, at a glance.

Row one: the sample sprite, the mask the program makes of it, and the sprite cut out
through that mask over a checkerboard, which is what a mask is for. Row two: the same
sprite with eyes painted in palette index 1, whose colour is black: they stay white in the
mask, since the index decides, not the colour. The masks are the program's own, made by
running it; every panel is enlarged without smoothing, so each pixel stays a sharp square.

    draw_at_a_glance.py PROGRAM [OUTPUT.png]    draw (default: at-a-glance.png beside this)
    draw_at_a_glance.py PROGRAM --check         fail unless the committed picture is the same
Needs python3-pil.
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "samples", "sprite_c.bmp")
COMMITTED = os.path.join(HERE, "at-a-glance.png")

SCALE = 10            # each sprite pixel becomes a SCALE x SCALE square
SQUARE = 20           # the checkerboard's squares
GAP = 24              # between panels and around them
LABEL_SCALE = 2       # the built-in bitmap font, enlarged the same sharp way
PAGE = (250, 250, 250)
INK = (30, 30, 36)
CHECKER = ((255, 255, 255), (204, 204, 204))
EYES = [(8, 5), (9, 5), (8, 6), (9, 6), (14, 5), (15, 5), (14, 6), (15, 6)]  # x, y from the top


def with_black_eyes(bitmap):
    """The sample with palette entry 1 made black and the eyes painted in index 1."""
    data = bytearray(bitmap)
    data[54 + 4:54 + 8] = bytes(4)                     # entry 1: blue, green, red, 0
    width = int.from_bytes(data[18:22], "little")
    height = int.from_bytes(data[22:26], "little")
    stride = (width + 3) // 4 * 4
    start = int.from_bytes(data[10:14], "little")
    for x, y in EYES:
        data[start + (height - 1 - y) * stride + x] = 1  # rows are stored bottom-up
    return bytes(data)


def masks_by_the_program(program, sprites):
    """Runs the program on each (name, bytes) sprite; the decoded source and mask of each."""
    pairs = []
    with tempfile.TemporaryDirectory() as folder:
        installed = os.path.join(folder, "kestrivel")
        shutil.copy(program, installed)
        for name, content in sprites:
            dropped = os.path.join(folder, name + "_c.bmp")
            with open(dropped, "wb") as f:
                f.write(content)
            subprocess.run([installed, dropped], check=True, env={"PATH": "/usr/bin:/bin"})
            with open(os.path.join(folder, name + "_o8.bmp"), "rb") as f:
                mask = Image.open(io.BytesIO(f.read())).convert("RGB")
            pairs.append((Image.open(io.BytesIO(content)).convert("RGB"), mask))
    return pairs


def enlarged(image):
    return image.resize((image.width * SCALE, image.height * SCALE), Image.NEAREST)


def cut_out(source, mask):
    """The source where the mask is white, over a checkerboard where it is black."""
    width, height = source.width * SCALE, source.height * SCALE
    board = Image.new("RGB", (width, height))
    draw = ImageDraw.Draw(board)
    for top in range(0, height, SQUARE):
        for left in range(0, width, SQUARE):
            colour = CHECKER[(left // SQUARE + top // SQUARE) % 2]
            draw.rectangle([left, top, left + SQUARE - 1, top + SQUARE - 1], fill=colour)
    board.paste(enlarged(source), (0, 0), enlarged(mask.convert("L")))
    return board


def label(text):
    """`text` in the built-in font, enlarged without smoothing."""
    font = ImageFont.load_default()
    left, top, right, bottom = font.getbbox(text)
    small = Image.new("RGB", (right + 1, bottom + 1), PAGE)
    ImageDraw.Draw(small).text((0, 0), text, font=font, fill=INK)
    return small.resize((small.width * LABEL_SCALE, small.height * LABEL_SCALE), Image.NEAREST)


def picture(rows):
    """Rows of (image, caption) panels, each caption under its panel."""
    column_w = max(max(image.width, label(caption).width) for row in rows for image, caption in row)
    panel_h = max(image.height for row in rows for image, _ in row)
    label_h = max(label(caption).height for row in rows for _, caption in row)
    columns = max(len(row) for row in rows)
    width = GAP + columns * (column_w + GAP)
    height = GAP + len(rows) * (panel_h + label_h + 2 * GAP)
    page = Image.new("RGB", (width, height), PAGE)
    for r, row in enumerate(rows):
        top = GAP + r * (panel_h + label_h + 2 * GAP)
        for c, (image, caption) in enumerate(row):
            left = GAP + c * (column_w + GAP)
            page.paste(image, (left + (column_w - image.width) // 2, top))
            text = label(caption)
            page.paste(text, (left + (column_w - text.width) // 2, top + panel_h + GAP // 2))
    return page


def draw(program):
    with open(SAMPLE, "rb") as f:
        sample = f.read()
    (plain, plain_mask), (eyes, eyes_mask) = masks_by_the_program(
        program, [("sprite", sample), ("eyes", with_black_eyes(sample))])
    rows = [
        [(enlarged(plain), "dropped: sprite_c.bmp"),
         (enlarged(plain_mask), "its mask: sprite_o8.bmp"),
         (cut_out(plain, plain_mask), "cut out through the mask")],
        [(enlarged(eyes), "eyes in index 1, black"),
         (enlarged(eyes_mask), "index 1 is white"),
         (cut_out(eyes, eyes_mask), "so the eyes stay")],
    ]
    out = io.BytesIO()
    picture(rows).save(out, "PNG")
    return out.getvalue()


def main(argv):
    if len(argv) < 2 or len(argv) > 3:
        sys.exit(__doc__)
    drawn = draw(argv[1])
    if len(argv) == 3 and argv[2] == "--check":
        with open(COMMITTED, "rb") as f:
            if f.read() != drawn:
                sys.exit("docs/at-a-glance.png is not what docs/draw_at_a_glance.py draws: "
                         "run the script to redraw it")
        print("docs/at-a-glance.png is what the script draws")
        return
    with open(argv[2] if len(argv) == 3 else COMMITTED, "wb") as f:
        f.write(drawn)


if __name__ == "__main__":
    main(sys.argv)
