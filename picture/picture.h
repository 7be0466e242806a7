// A picture (PNG, GIF, or a bitmap of 24 or 32 bits a pixel) made into the 8-bit bitmap
// the mask program reads: palette index 0 holds exactly its transparent pixels, and no
// other pixel. Decoded by the system's own decoders (libpng and giflib on Linux, the
// Windows Imaging Component on Windows); bitmaps by this module.
#ifndef KESTRIVEL_PICTURE_PICTURE_H
#define KESTRIVEL_PICTURE_PICTURE_H

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace kestrivel {

// A colour of 8 bits a channel.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

// The colour "RRGGBB" (six hex digits, an optional leading '#') names; none for any other text.
std::optional<Rgb> parse_colour(const std::string& text);

// The most pixels a picture may have (8192 x 8192), and on a side: its 8-bit bitmap, one
// byte a pixel, is held whole while it is made, and a decoder's row, up to 8 bytes a pixel.
// Checked before any pixel's memory is taken.
inline constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{8192} * 8192;
inline constexpr std::uint32_t kMaxPictureSide = 65536;

// How making an 8-bit bitmap of a picture ended.
enum class PictureMade {
  kMade,
  kNotAPicture,  // no PNG, GIF or bitmap of 24 or 32 bits a pixel begins the input
  kDamaged,      // it begins as one, but cannot be read to its end
  kTooLarge,     // more than kMaxPicturePixels, or more than memory holds
};

// True when the seekable `input` begins as a picture make_8bit takes (its signature and, for
// a bitmap, 24 or 32 bits a pixel uncompressed or with colour masks). An 8-bit bitmap is none.
bool is_picture(std::istream& input);

// Reads the picture in the seekable `input` and sets `bitmap` to its 8-bit bitmap in the
// classic layout (40-byte info header, 256 palette entries, pixels at 1078, bottom row
// first), marked as made by this program. Index 0 is every pixel less than half opaque
// (alpha below 128 after 16-bit channels are scaled to 8) and every pixel of the colour
// `key`; its palette entry is `key`, else magenta. The other pixels keep their exact colours
// on indices 1 to 255 where they have at most 255; more are reduced to 255 by median cut,
// never onto index 0. `bitmap` is left empty unless kMade.
PictureMade make_8bit(std::istream& input, const std::optional<Rgb>& key, std::string& bitmap);

// True when the seekable `input` is an 8-bit bitmap make_8bit made: its mark, the classic
// layout, and the size its header says.
bool is_made_bitmap(std::istream& input);

}  // namespace kestrivel

#endif
