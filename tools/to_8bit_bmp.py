#!/usr/bin/env python3
"""Saves a picture as the 8-bit bitmap kestrivel reads: palette index 0 holds exactly the
transparent pixels, and no other pixel.

    python3 to_8bit_bmp.py picture.png picture_c.bmp
    python3 to_8bit_bmp.py --key ff00ff picture.png picture_c.bmp

Transparent are the pixels less than half opaque (alpha below 128; --threshold changes
that), and with --key also every pixel of that exact colour. A semi-transparent pixel at or
above the threshold is taken as opaque, in its own colour. The other pixels keep their
colours on palette indices 1 to 255; a picture of more than 255 such colours is reduced to
255 (median cut, no dithering). Index 0 gets the key colour, or magenta without --key. The
bitmap is in the classic layout: 40-byte header, 256 palette entries, pixels at 1078.

Needs Pillow (python3 -m pip install Pillow). Exit code 0 when the bitmap was written,
1 when the picture could not be read or the bitmap not written, 2 for wrong arguments.
"""
import argparse
import sys

try:
    from PIL import Image, ImageChops
except ImportError:
    sys.exit("to_8bit_bmp: needs Pillow, which this Python lacks: python3 -m pip install Pillow")

OPAQUE_COLOURS = 255  # index 0 is the transparent one's


def colour(text):
    """RRGGBB in hex, with or without a leading #, as an (r, g, b) tuple."""
    digits = text.lstrip("#")
    if len(digits) != 6:
        raise argparse.ArgumentTypeError(f"not a colour as RRGGBB: {text}")
    try:
        return tuple(int(digits[i:i + 2], 16) for i in (0, 2, 4))
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a colour as RRGGBB: {text}") from None


def transparent_mask(picture, threshold, key):
    """An 'L' image, 255 where the pixel is transparent, 0 elsewhere."""
    mask = picture.getchannel("A").point(lambda a: 255 if a < threshold else 0)
    if key is not None:
        bands = [band.point(lambda v, want=want: 255 if v == want else 0)
                 for band, want in zip(picture.convert("RGB").split(), key)]
        keyed = ImageChops.darker(ImageChops.darker(bands[0], bands[1]), bands[2])
        mask = ImageChops.lighter(mask, keyed)
    return mask


def convert(picture, threshold, key):
    """The picture as a 'P' image with the transparent pixels at index 0."""
    picture = picture.convert("RGBA")
    transparent = transparent_mask(picture, threshold, key)
    rgb = picture.convert("RGB")
    first_opaque = transparent.tobytes().find(b"\x00")
    if first_opaque < 0:  # nothing opaque: every pixel is index 0
        indices = Image.new("L", picture.size, 0)
        opaque_palette = []
    else:
        # The transparent pixels take an opaque pixel's colour, so that they cost the
        # opaque ones no palette entry; they are set to index 0 afterwards.
        width = picture.size[0]
        filled = rgb.copy()
        filled.paste(rgb.getpixel((first_opaque % width, first_opaque // width)),
                     mask=transparent)
        quantized = filled.quantize(colors=OPAQUE_COLOURS, method=Image.Quantize.MEDIANCUT)
        used = quantized.getextrema()[1] + 1
        opaque_palette = quantized.getpalette()[:3 * used]
        indices = Image.frombytes("L", picture.size, quantized.tobytes()).point(lambda i: i + 1)
        indices.paste(0, mask=transparent)
    first = list(key) if key is not None else [255, 0, 255]
    palette = first + opaque_palette
    palette += [0] * (768 - len(palette))
    result = Image.frombytes("P", picture.size, indices.tobytes())
    result.putpalette(palette)
    return result


def main(argv):
    parser = argparse.ArgumentParser(
        description="Saves a picture as an 8-bit bitmap whose palette index 0 is exactly "
                    "its transparent pixels.")
    parser.add_argument("picture", help="the picture: PNG, GIF, BMP, or any Pillow reads")
    parser.add_argument("bitmap", help="the 8-bit bitmap to write (.bmp)")
    parser.add_argument("--key", type=colour, metavar="RRGGBB",
                        help="a colour that is transparent too, such as ff00ff (magenta)")
    parser.add_argument("--threshold", type=int, default=128, choices=range(0, 257),
                        metavar="0-256",
                        help="pixels whose alpha is below this are transparent (default 128)")
    arguments = parser.parse_args(argv)
    try:
        with Image.open(arguments.picture) as picture:
            result = convert(picture, arguments.threshold, arguments.key)
        result.save(arguments.bitmap, format="BMP")
    except (OSError, ValueError) as error:
        print(f"to_8bit_bmp: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
