// Pictures made 8-bit: the rule for index 0 over every alpha and around the key, colours
// kept or reduced, every way a bitmap picture can be refused, and the program's mark on
// what it made. (PNG and GIF through the system's decoders: tests/picture_drop_test.py.)
#include "picture/picture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "test_support.h"

namespace kestrivel {
namespace {

using test::Bytes;
using test::picture_bitmap;
using test::Rgba;

// What make_8bit made of `picture`: its outcome, and where made, each pixel's index (top
// row first) and the palette's colours.
struct Made {
  PictureMade outcome = PictureMade::kDamaged;
  std::vector<std::uint8_t> indices;
  std::vector<Rgb> palette;
  std::string bitmap;
};

std::uint32_t le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

Made make(const Bytes& picture, const std::optional<Rgb>& key = std::nullopt) {
  std::istringstream input{std::string(picture.begin(), picture.end())};
  Made made;
  made.outcome = make_8bit(input, key, made.bitmap);
  if (made.outcome != PictureMade::kMade) return made;
  const std::string& b = made.bitmap;
  const std::uint32_t width = le(b, 18, 4);
  const std::uint32_t height = le(b, 22, 4);
  const std::size_t stride = (std::size_t{width} + 3) / 4 * 4;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      made.indices.push_back(static_cast<std::uint8_t>(b[1078 + stride * (height - 1 - y) + x]));
    }
  }
  for (std::size_t i = 0; i < 256; ++i) {
    const std::size_t at = 54 + 4 * i;
    made.palette.push_back({static_cast<std::uint8_t>(b[at + 2]),
                            static_cast<std::uint8_t>(b[at + 1]),
                            static_cast<std::uint8_t>(b[at])});
  }
  return made;
}

// Every alpha from 0 to 255 on a colour, on the key, and on each colour one step from the
// key: with and without the key, index 0 exactly where the pixel is less than half opaque
// or the key's; every other pixel on an entry of its exact colour.
TEST(PictureTest, IndexZeroIsExactlyTheTransparentAndTheKeyAtEveryAlpha) {
  const Rgb key{255, 0, 255};
  const std::vector<Rgb> colours = {{0, 0, 0},     {255, 0, 255}, {254, 0, 255}, {255, 1, 255},
                                    {255, 0, 254}, {0, 0, 255},   {90, 200, 30}};
  std::vector<Rgba> pixels;
  for (const Rgb& c : colours) {
    for (int alpha = 0; alpha < 256; ++alpha) {
      pixels.push_back({c.red, c.green, c.blue, static_cast<std::uint8_t>(alpha)});
    }
  }
  for (const std::optional<Rgb>& with : {std::optional<Rgb>(), std::optional<Rgb>(key)}) {
    SCOPED_TRACE(with ? "with the key" : "without a key");
    const Made made = make(picture_bitmap(256, pixels), with);
    ASSERT_EQ(made.outcome, PictureMade::kMade);
    ASSERT_EQ(made.indices.size(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const Rgba& p = pixels[i];
      const Rgb colour{p[0], p[1], p[2]};
      const bool transparent = p[3] <= 127 || (with && colour == *with);
      ASSERT_EQ(made.indices[i] == 0, transparent) << "colour " << i / 256 << " alpha " << i % 256;
      if (!transparent) {
        ASSERT_EQ(made.palette[made.indices[i]], colour) << i;
      }
    }
    EXPECT_EQ(made.palette[0], with.value_or(key));  // magenta without a key
  }
}

// A picture of 1 to 70,000 opaque colours, and transparent pixels of the same colours: at
// most 255 keep their exact colours, one entry each; more take all 255 entries, each pixel
// on the mean of the colours near its own. No opaque pixel is ever on index 0, no
// transparent one elsewhere.
TEST(PictureTest, ColoursAreKeptUpTo255AndReducedPastThemNeverOntoIndexZero) {
  std::mt19937 random(7);
  for (const std::size_t count : {1U, 254U, 255U, 256U, 257U, 4000U, 70000U}) {
    SCOPED_TRACE(std::to_string(count) + " colours");
    std::vector<Rgba> pixels;
    std::set<std::uint32_t> seen;
    while (seen.size() < count) {
      const std::uint32_t c = random() & 0xFFFFFF;
      if (!seen.insert(c).second) continue;
      const auto r = static_cast<std::uint8_t>(c >> 16), g = static_cast<std::uint8_t>(c >> 8),
                 b = static_cast<std::uint8_t>(c);
      pixels.push_back({r, g, b, 255});
      pixels.push_back({r, g, b, 0});
    }
    const std::int32_t width = count <= 257 ? 2 : 100;
    const Made made = make(picture_bitmap(width, pixels));
    ASSERT_EQ(made.outcome, PictureMade::kMade);
    std::set<std::uint8_t> used;
    int worst = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      ASSERT_EQ(made.indices[i] == 0, pixels[i][3] == 0) << i;
      if (pixels[i][3] == 0) continue;
      used.insert(made.indices[i]);
      const Rgb& on = made.palette[made.indices[i]];
      const int off = std::max({std::abs(on.red - pixels[i][0]), std::abs(on.green - pixels[i][1]),
                                std::abs(on.blue - pixels[i][2])});
      worst = std::max(worst, off);
    }
    EXPECT_EQ(used.size(), std::min<std::size_t>(count, 255));
    if (count <= 255) {
      EXPECT_EQ(worst, 0);
    }
    // Random colours over the whole cube: 255 boxes of it are at most about a fifth of
    // the cube's side wide; each pixel is nearer its box's mean than that.
    EXPECT_LE(worst, 64);
  }
}

// Every way a picture that is a bitmap can be refused, and the few that are taken.
TEST(PictureTest, BitmapPicturesAreTakenOrRefusedEachWayTheyCanBe) {
  const std::vector<Rgba> pixels = {{1, 2, 3, 255}, {4, 5, 6, 0}, {7, 8, 9, 200}, {0, 0, 0, 255}};
  const Bytes good = picture_bitmap(2, pixels);
  const auto with = [&](std::size_t at, std::uint32_t value, int width) {
    Bytes changed = good;
    for (int i = 0; i < width; ++i)
      changed.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
    return changed;
  };
  const auto cut = [&](std::size_t size) {
    return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
  };
  Bytes plain24 = test::make_bitmap({{1, 2, 3, 4, 5, 6}}, 24);
  test::put_le(plain24, 18, 2, 4);  // two pixels of three bytes
  const struct {
    const char* what;
    Bytes picture;
    PictureMade outcome;
  } rows[] = {
      {"32 bits with masks", good, PictureMade::kMade},
      {"24 bits", plain24, PictureMade::kMade},
      {"top-down", with(22, static_cast<std::uint32_t>(-2), 4), PictureMade::kMade},
      {"an 8-bit bitmap", test::sprite_bitmap(), PictureMade::kNotAPicture},
      {"16 bits", with(28, 16, 2), PictureMade::kNotAPicture},
      {"24 bits with masks", with(28, 24, 2), PictureMade::kNotAPicture},
      {"32 bits, RLE8", with(30, 1, 4), PictureMade::kNotAPicture},
      {"a 12-byte header", with(14, 12, 4), PictureMade::kNotAPicture},
      {"no signature", with(0, 'X', 1), PictureMade::kNotAPicture},
      {"cut before its bit count", cut(30), PictureMade::kNotAPicture},
      {"the masks cut short", cut(60), PictureMade::kDamaged},
      {"the pixels cut short", cut(good.size() - 1), PictureMade::kDamaged},
      {"a width of 0", with(18, 0, 4), PictureMade::kDamaged},
      {"a negative width", with(18, static_cast<std::uint32_t>(-2), 4), PictureMade::kDamaged},
      {"a height of 0", with(22, 0, 4), PictureMade::kDamaged},
      {"the lowest height", with(22, 0x80000000, 4), PictureMade::kDamaged},
      {"pixels before the header's end", with(10, 100, 4), PictureMade::kDamaged},
      {"pixels past the end", with(10, static_cast<std::uint32_t>(good.size()), 4),
       PictureMade::kDamaged},
      {"a red mask in two runs", with(54, 0x00F0F000, 4), PictureMade::kDamaged},
      // Over the limits, by side and by count: refused before the file's length is looked
      // at, and before any pixel's memory is taken.
      {"65,537 wide", with(18, 65537, 4), PictureMade::kTooLarge},
      {"65,537 high", with(22, 65537, 4), PictureMade::kTooLarge},
      {"8193 x 8192",
       [&] {
         Bytes large = with(18, 8193, 4);
         test::put_le(large, 22, 8192, 4);
         return large;
       }(),
       PictureMade::kTooLarge},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Made made = make(row.picture);
    EXPECT_EQ(made.outcome, row.outcome);
    EXPECT_EQ(made.bitmap.empty(), row.outcome != PictureMade::kMade);
    std::istringstream input{std::string(row.picture.begin(), row.picture.end())};
    EXPECT_EQ(is_picture(input), row.outcome != PictureMade::kNotAPicture);
  }
}

// A 32-bit bitmap without masks has alpha in its fourth bytes only where one is not 0: an
// older editor's opaque picture stays opaque.
TEST(PictureTest, ThirtyTwoBitsWithoutMasksAreOpaqueWhereNoAlphaIsSet) {
  for (const std::uint8_t alpha : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE("alpha " + std::to_string(alpha));
    Bytes picture = picture_bitmap(2, {{1, 2, 3, 0}, {4, 5, 6, alpha}});
    test::put_le(picture, 30, 0, 4);  // BI_RGB: the masks are not read
    const Made made = make(picture);
    ASSERT_EQ(made.outcome, PictureMade::kMade);
    EXPECT_EQ(made.indices,
              alpha == 0 ? (std::vector<std::uint8_t>{1, 2}) : (std::vector<std::uint8_t>{0, 0}));
  }
}

// What the program made is known by its mark, its layout and its size; a change to any
// of them, or the same picture saved by anything else, is not.
TEST(PictureTest, AMadeBitmapIsKnownAndNothingElse) {
  const Made made = make(picture_bitmap(3, {{1, 2, 3, 255}, {4, 5, 6, 0}, {7, 8, 9, 255}}));
  ASSERT_EQ(made.outcome, PictureMade::kMade);
  const auto known = [](const std::string& bytes) {
    std::istringstream input{bytes};
    return is_made_bitmap(input);
  };
  EXPECT_TRUE(known(made.bitmap));
  for (const std::size_t at : {0, 1, 2, 6, 7, 8, 9, 10, 14, 28, 30}) {
    std::string changed = made.bitmap;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_FALSE(known(changed)) << "byte " << at;
  }
  EXPECT_FALSE(known(made.bitmap + '\0'));
  EXPECT_FALSE(known(made.bitmap.substr(0, 53)));
  const Bytes sprite = test::sprite_bitmap();
  EXPECT_FALSE(known(std::string(sprite.begin(), sprite.end())));
}

TEST(PictureTest, AColourIsSixHexDigits) {
  EXPECT_EQ(parse_colour("ff00FF"), (Rgb{255, 0, 255}));
  EXPECT_EQ(parse_colour("#102030"), (Rgb{16, 32, 48}));
  for (const char* bad : {"", "#", "ff00f", "ff00ff0", "gg0000", "ff 0ff", "0xff00", "-10000"}) {
    EXPECT_EQ(parse_colour(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace kestrivel
