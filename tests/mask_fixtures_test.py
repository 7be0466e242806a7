#!/usr/bin/python3
"""The built program on every fixture bitmap in tests/fixtures, each mask read back as a
user's image viewer would read it.

For each fixture the program runs in a scratch program folder (trim count 0), and:
- a bitmap whose layout is known gives a mask in the classic layout (40-byte info header,
  pixels at 1078) that Pillow renders at the source's size, black exactly where the source
  has palette index 0 and white everywhere else;
- a fixture with a mask in tests/fixtures/unchanged (classic uncompressed bitmaps, and
  layouts the program cannot know) gives that mask byte for byte: the one the program
  made before it learnt other layouts.

The source's indices come from a small reader (scripts/bitmap_indices.py) that knows
every layout of the fixtures; where Pillow can read a source too, both must agree. Pillow 9.4 reads four
bytes after an RLE8 delta code instead of two and refuses a stream that ends early; for
such masks the reader here renders them, through the mask's own palette.

Usage: mask_fixtures_test.py KESTRIVEL FIXTURES_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from bitmap_indices import read_indices, u32  # noqa: E402




def pillow_indices(path):
    """The source's indices as Pillow reads them, or None where Pillow cannot."""
    try:
        with Image.open(path) as image:
            image.load()
            if image.mode not in ("P", "L"):
                return None
            return [list(image.getdata())[r * image.width : (r + 1) * image.width]
                    for r in range(image.height)]
    except (OSError, ValueError, SyntaxError):
        return None


def rendered(mask_path, mask, has_delta):
    """(width, height, rows of RGB colours) of the mask as a viewer shows it: as Pillow
    renders it, or, where Pillow misreads (a delta) or refuses (a stream that ends early),
    as the reader here renders it through the mask's palette."""
    if not has_delta:
        try:
            with Image.open(mask_path) as image:
                rgb = image.convert("RGB")
                pixels = list(rgb.getdata())
                return rgb.width, rgb.height, [pixels[r * rgb.width : (r + 1) * rgb.width]
                                               for r in range(rgb.height)]
        except (OSError, ValueError):
            pass
    width, height, grid, _ = read_indices(mask)
    colour = lambda i: (mask[54 + 4 * i + 2], mask[54 + 4 * i + 1], mask[54 + 4 * i])
    return width, height, [[colour(i) for i in row] for row in grid]


def check(source_path, mask_path, unchanged_path):
    """The failures for one fixture, as text; empty when it passes."""
    with open(source_path, "rb") as f:
        source = f.read()
    if not os.path.exists(mask_path):
        return ["no mask written"]
    with open(mask_path, "rb") as f:
        mask = f.read()
    if os.path.exists(unchanged_path):
        with open(unchanged_path, "rb") as f:
            return [] if mask == f.read() else ["mask differs from the one made before"]

    failures = []
    if u32(mask, 10) != 1078 or u32(mask, 14) != 40:
        failures.append("mask not in the classic layout")
    width, height, indices, has_delta = read_indices(source)
    by_pillow = pillow_indices(source_path)
    if by_pillow is not None and not has_delta and by_pillow != indices:
        failures.append("the test's reader and Pillow disagree on the source")
    shown_width, shown_height, shown = rendered(mask_path, mask, has_delta)
    if (shown_width, shown_height) != (width, height):
        failures.append(f"mask is {shown_width}x{shown_height}, source {width}x{height}")
        return failures
    wrong = sum(
        shown[y][x] != ((0, 0, 0) if indices[y][x] == 0 else (255, 255, 255))
        for y in range(height)
        for x in range(width)
    )
    if wrong:
        failures.append(f"{wrong} of {width * height} pixels wrong")
    if all(v != 0 for row in indices for v in row) or all(v == 0 for row in indices for v in row):
        failures.append("the fixture does not hold both index 0 and other indices")
    return failures


def main():
    program, fixtures = sys.argv[1], sys.argv[2]
    names = sorted(n for n in os.listdir(fixtures) if n.endswith(".bmp"))
    failed = 0
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copy(program, os.path.join(scratch, "kestrivel"))
        with open(os.path.join(scratch, "vaskel_variable.ini"), "w") as f:
            f.write("0\n")  # the mask's name is the fixture's name without .bmp, then o8.bmp
        for name in names:
            source = os.path.join(fixtures, name)
            run = subprocess.run([os.path.join(scratch, "kestrivel"), source],
                                 capture_output=True, text=True, env={"PATH": "/usr/bin:/bin"})
            stem = name[: -len(".bmp")]
            failures = [] if run.returncode == 0 else [f"exit code {run.returncode}: {run.stderr}"]
            failures += check(source, os.path.join(scratch, stem + "o8.bmp"),
                              os.path.join(fixtures, "unchanged", stem + "o8.bmp"))
            print(f"{'FAILED' if failures else 'ok':6} {name}" +
                  ("".join(f"\n       {f}" for f in failures)))
            failed += bool(failures)
    print(f"{len(names) - failed} passed, {failed} failed")
    return 1 if failed or not names else 0


if __name__ == "__main__":
    sys.exit(main())
