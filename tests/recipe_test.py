#!/usr/bin/python3
"""The README's recipe for a picture that is not an 8-bit bitmap, run end to end as a user
runs it: picture -> each recipe line, copied from the README -> kestrivel -> the mask, read
back with Pillow, black exactly where the picture is transparent and white elsewhere.

The pictures are made to catch what a careless recipe gets wrong: transparent pixels whose
colour is black beside opaque black ones (a recipe that drops alpha merges them), pixels at
alpha 127 and 128 (the threshold), opaque pixels of a colour one step from the key, more
than 255 opaque colours (reduced, never onto index 0), and pictures with nothing opaque or
nothing transparent.

Usage: recipe_test.py KESTRIVEL SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

MAGENTA = (255, 0, 255)


def sprite():
    """32x32 RGBA: black transparent background, opaque black outline, colours inside,
    and a column of each alpha from 0 to 255 along the bottom rows."""
    picture = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    for y in range(4, 24):
        for x in range(4, 28):
            edge = x in (4, 27) or y in (4, 23)
            picture.putpixel((x, y), (0, 0, 0, 255) if edge else (40 * (x % 6), 200, 9 * y, 255))
    for i in range(256):
        picture.putpixel((i % 32, 24 + i // 32), (255, 0, 255, i))  # magenta at every alpha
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


def expected_black(picture, key):
    """The pixels the mask must show black: alpha below 128, or the key colour."""
    rgba = picture.convert("RGBA")
    return [a < 128 or (key is not None and (r, g, b) == key) for r, g, b, a in rgba.getdata()]


def recipe_lines(source_dir):
    """The README's recipe commands, as they stand."""
    with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    return [line.split("#")[0].strip() for line in text.splitlines()
            if re.match(r"\s*python3 tools/to_8bit_bmp\.py ", line)]


def main():
    kestrivel, source_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    lines = recipe_lines(source_dir)
    failures = []
    checked = 0
    if len(lines) != 2 or "--key ff00ff" not in lines[1]:
        failures.append(f"the README gives two recipe lines, the second with --key ff00ff: {lines}")
    pictures = {
        "sprite with alpha": (sprite(), "picture.png"),
        "key colour on magenta": (keyed(), "picture.png"),
        "4,032 colours": (gradient(), "picture.png"),
        "nothing opaque": (Image.new("RGBA", (5, 3), (9, 9, 9, 0)), "picture.png"),
        "nothing transparent": (Image.new("RGB", (5, 3), (0, 0, 0)), "picture.png"),
    }
    for line in lines:
        key = MAGENTA if "--key ff00ff" in line else None
        for name, (picture, file_name) in pictures.items():
            with tempfile.TemporaryDirectory() as scratch:
                program_dir = os.path.join(scratch, "program")
                os.mkdir(program_dir)
                shutil.copy(kestrivel, program_dir)
                os.symlink(os.path.join(source_dir, "tools"), os.path.join(scratch, "tools"))
                picture.save(os.path.join(scratch, file_name))
                # The python3 a user of Debian's python3-pil has, whatever else is first
                # on this machine's PATH.
                path = "/usr/bin:" + os.environ.get("PATH", "")
                run = subprocess.run(["bash", "-c", line], cwd=scratch, capture_output=True,
                                     text=True, env=dict(os.environ, PATH=path))
                label = f"{line} on {name}"
                checked += 1
                if run.returncode != 0:
                    failures.append(f"{label}: exit code {run.returncode}: {run.stderr}")
                    continue
                bitmap = os.path.join(scratch, "picture_c.bmp")
                with open(bitmap, "rb") as f:
                    head = f.read(54)
                if head[28] != 8 or int.from_bytes(head[10:14], "little") != 1078 or \
                        int.from_bytes(head[14:18], "little") != 40:
                    failures.append(f"{label}: not a classic 8-bit bitmap")
                    continue
                convert = subprocess.run([os.path.join(program_dir, "kestrivel"), bitmap],
                                         capture_output=True, text=True)
                mask_path = os.path.join(program_dir, "picture_o8.bmp")
                if convert.returncode != 0 or not os.path.exists(mask_path):
                    failures.append(f"{label}: kestrivel gave {convert.returncode}: {convert.stderr}")
                    continue
                with Image.open(mask_path) as mask:
                    shown = list(mask.convert("L").getdata())
                want = expected_black(picture, key)
                wrong = [i for i, (s, w) in enumerate(zip(shown, want))
                         if (s == 0) != w or s not in (0, 255)]
                if len(shown) != len(want) or wrong:
                    failures.append(f"{label}: {len(wrong)} pixels wrong, first at "
                                    f"{[(i % picture.width, i // picture.width) for i in wrong[:3]]}")
                # Opaque pixels keep their colours where the picture has 255 or fewer.
                with Image.open(bitmap) as made:
                    colours = list(made.convert("RGB").getdata())
                source = list(picture.convert("RGBA").getdata())
                if len({p[:3] for p, w in zip(source, want) if not w}) <= 255:
                    changed = sum(1 for c, p, w in zip(colours, source, want) if not w and c != p[:3])
                    if changed:
                        failures.append(f"{label}: {changed} opaque pixels changed colour")
    for failure in failures:
        print("FAILED:", failure)
    print(f"{checked} recipe runs, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
