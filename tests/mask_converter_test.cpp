#include "mask/mask_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

#include "mask/byte_map.h"
#include "reference_mask.h"
#include "test_support.h"

namespace kestrivel::test {
namespace {

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The stream core on an in-memory bitmap, read in blocks of `block_size` bytes: the mask,
// or nothing when it is refused.
std::optional<Bytes> mask_of(const Bytes& input, std::size_t block_size = MaskBuffers::kBlockSize) {
  std::istringstream in{to_string(input)};
  if (read_bit_count(in) != BitCount::kEight) return std::nullopt;
  std::ostringstream out;
  MaskBuffers buffers{block_size};
  EXPECT_EQ(write_mask(in, out, buffers), MaskWritten::kComplete);
  return to_bytes(out.str());
}

struct Entry {
  int index;
  int blue, green, red;
};

// The twenty fixed entries and three of the rule's, as the palette's documentation gives them.
TEST(MaskPalette, MatchesTheDocumentedEntries) {
  const Entry documented[] = {
      {0, 0, 0, 0},         {1, 0, 0, 128},      {2, 0, 128, 0},       {3, 0, 128, 128},
      {4, 128, 0, 0},       {5, 128, 0, 128},    {6, 128, 128, 0},     {7, 192, 192, 192},
      {8, 192, 220, 192},   {9, 240, 202, 166},  {246, 240, 251, 255}, {247, 164, 160, 160},
      {248, 128, 128, 128}, {249, 0, 0, 255},    {250, 0, 255, 0},     {251, 0, 255, 255},
      {252, 255, 0, 0},     {253, 255, 0, 255},  {254, 255, 255, 0},   {255, 255, 255, 255},
      {10, 0, 32, 64},      {100, 64, 128, 128}, {245, 192, 192, 160},
  };
  for (const Entry& e : documented) {
    SCOPED_TRACE("entry " + std::to_string(e.index));
    EXPECT_EQ(kMaskPalette[4 * e.index + 0], e.blue);
    EXPECT_EQ(kMaskPalette[4 * e.index + 1], e.green);
    EXPECT_EQ(kMaskPalette[4 * e.index + 2], e.red);
    EXPECT_EQ(kMaskPalette[4 * e.index + 3], 0);
  }
}

TEST(MaskPalette, FollowsTheRuleFromTenTo245) {
  for (int i = 10; i <= 245; ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(kMaskPalette[4 * i + 0], 64 * (i / 64));
    EXPECT_EQ(kMaskPalette[4 * i + 1], 32 * ((i / 8) % 8));
    EXPECT_EQ(kMaskPalette[4 * i + 2], 32 * (i % 8));
    EXPECT_EQ(kMaskPalette[4 * i + 3], 0);
  }
}

// Every index maps by itself alone: 0 to 0x00, 1..255 to 0xFF.
TEST(WriteMask, MapsAllByteValues) {
  Bytes row(256);
  for (int i = 0; i < 256; ++i) row[i] = static_cast<std::uint8_t>(i);
  const Bytes input = make_bitmap({row});
  const auto mask = mask_of(input);
  ASSERT_TRUE(mask.has_value());
  ASSERT_EQ(mask->size(), input.size());
  EXPECT_EQ((*mask)[1078], 0x00);
  for (int i = 1; i < 256; ++i) EXPECT_EQ((*mask)[1078 + i], 0xFF) << "index " << i;
}

// The map works a machine word or a vector at a time where it can, with the rest of a block
// one byte at a time. Every length up to three vectors and a bit (so every remainder), and a
// single index 0 or 1 at every position of that length, against the rule itself: 0 to 0x00,
// anything else to 0xFF. Both the map the converter uses and the plain one it falls back to
// on CPUs without vector instructions, into another buffer and in place.
TEST(MapBytes, EveryLengthAndEveryPositionOfIndexZero) {
  using Map = void (*)(const char*, char*, std::size_t);
  const std::pair<const char*, Map> maps[] = {
      {"map_bytes", map_bytes},
      {"map_bytes_portable", map_bytes_portable},
#ifdef KESTRIVEL_SSE2_MAP
      {"map_bytes_sse2", map_bytes_sse2},  // the 32-bit exe's, tested on every x86 machine
#endif
  };
  for (const auto& [name, map] : maps) {
    for (std::size_t length = 0; length <= 53; ++length) {
      for (std::size_t position = 0; position < std::max<std::size_t>(length, 1); ++position) {
        for (const char odd_one : {'\0', '\1'}) {
          SCOPED_TRACE(testing::Message() << name << ", length " << length << ", byte "
                                          << int{odd_one} << " at " << position);
          // Around the odd byte: 0x80 (the sign bit alone) and 1, each of which maps to 0xFF,
          // or 0 where the odd byte is the non-zero one.
          std::string input(length, odd_one == 0 ? '\x80' : '\0');
          if (odd_one == 0) {
            for (std::size_t i = 0; i < length; i += 2) input[i] = '\1';
          }
          if (length > 0) input[position] = odd_one;
          std::string expected(length, '\0');
          for (std::size_t i = 0; i < length; ++i) expected[i] = input[i] == 0 ? '\x00' : '\xFF';

          std::string out(length + 1, '\x5A');  // one guard byte past the end
          map(input.data(), out.data(), length);
          EXPECT_EQ(out.substr(0, length), expected);
          EXPECT_EQ(out[length], '\x5A') << "wrote past the end";
          map(input.data(), input.data(), length);
          EXPECT_EQ(input, expected) << "in place";
        }
      }
    }
  }
}

// The awkward sprite: header copied, palette replaced, index 5 (black in the source)
// becomes white, padding mapped by the same rule as pixels.
TEST(WriteMask, KeepsTheHeaderAndMapsPixelsAndPadding) {
  const Bytes input = sprite_bitmap();
  const auto mask = mask_of(input);
  ASSERT_TRUE(mask.has_value());
  ASSERT_EQ(mask->size(), input.size());
  EXPECT_TRUE(std::equal(input.begin(), input.begin() + 54, mask->begin()));
  EXPECT_TRUE(std::equal(kMaskPalette.begin(), kMaskPalette.end(), mask->begin() + 54));
  const Bytes pixels(mask->begin() + 1078, mask->end());
  EXPECT_EQ(pixels, (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF}));
}

TEST(WriteMask, ImageFilledWithIndexZeroIsAllBlack) {
  const Bytes input = make_bitmap({Bytes(5, 0), Bytes(5, 0)});
  const auto mask = mask_of(input);
  ASSERT_TRUE(mask.has_value());
  EXPECT_EQ(*mask, expected_mask(input));
  EXPECT_EQ(std::count(mask->begin() + 1078, mask->end(), 0), 16);
}

// A 9-entry palette, as Pillow writes it: the pixels start at 90, not 1078. The mask moves
// them to 1078 behind the full palette and says so in its header; the picture's own fields
// stay. Expected values worked out by hand from the header layout.
TEST(WriteMask, ShortPaletteGetsTheClassicLayout) {
  BitmapLayout layout;
  layout.palette_entries = 9;
  layout.colours_used = 9;
  layout.width = 3;
  layout.height = 2;
  layout.pixels = stored_rows({{0, 5, 8}, {8, 0, 0}}, 0x7F);
  const Bytes input = build_bitmap(layout);
  ASSERT_EQ(input.size(), 90u + 8);
  const auto mask = mask_of(input);
  ASSERT_TRUE(mask.has_value());
  ASSERT_EQ(mask->size(), 1078u + 8);
  auto u32 = [&](std::size_t at) {
    return (*mask)[at] | (*mask)[at + 1] << 8 | (*mask)[at + 2] << 16 | (*mask)[at + 3] << 24;
  };
  EXPECT_EQ(u32(2), 1078 + 8);  // the mask's own file size
  EXPECT_EQ(u32(10), 1078);     // pixels behind the full palette
  EXPECT_EQ(u32(14), 40);
  EXPECT_TRUE(std::equal(input.begin() + 18, input.begin() + 46, mask->begin() + 18));
  EXPECT_EQ(u32(46), 256);  // colours used: the whole mask palette
  EXPECT_EQ(u32(50), 0);
  EXPECT_TRUE(std::equal(kMaskPalette.begin(), kMaskPalette.end(), mask->begin() + 54));
  EXPECT_EQ(Bytes(mask->begin() + 1078, mask->end()),
            (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(*mask, reference::mask(input));
}

// The layouts today's tools write, and the older ones: each gets the classic layout with
// its picture's fields and pixels, as the independent reference states it. Each is also
// read back by an image decoder in the fixture test.
TEST(WriteMask, KnownLayoutsGetTheClassicLayout) {
  const Bytes rows = stored_rows({{0, 5, 255}, {7, 0, 0}}, 0x7F);
  const struct {
    const char* what;
    BitmapLayout layout;
  } cases[] = {
      {"OS/2 2.x, 16-byte header", {16, 256, 0, 0, 0, 8, 3, 2, rows}},
      {"OS/2 2.x, 64-byte header", {64, 256, 0, 0, 0, 8, 3, 2, rows}},
      {"52-byte header", {52, 256, 0, 0, 0, 8, 3, 2, rows}},
      {"56-byte header", {56, 256, 0, 0, 0, 8, 3, 2, rows}},
      {"version 4 header", {108, 256, 0, 0, 0, 8, 3, 2, rows}},
      {"version 5 header", {124, 256, 0, 0, 0, 8, 3, 2, rows}},
      {"version 5, 3 colours", {124, 3, 3, 0, 0, 8, 3, 2, rows}},
      {"252 colours", {40, 252, 252, 0, 0, 8, 3, 2, rows}},
      {"2 colours", {40, 2, 2, 0, 0, 8, 3, 2, rows}},
      {"no palette at all", {40, 0, 0, 0, 0, 8, 3, 2, rows}},
      {"a gap after 16 colours", {40, 16, 16, 100, 0, 8, 3, 2, rows}},
      {"an odd gap after 16 colours", {40, 16, 16, 3, 0, 8, 3, 2, rows}},
      {"full palette, 16 colours used", {40, 256, 16, 0, 0, 8, 3, 2, rows}},
      {"top-down rows", {124, 16, 16, 0, 0, 8, 3, -2, rows}},
      {"RLE8 after 4 colours", {40, 4, 4, 0, 1, 8, 3, 2, {2, 0, 1, 5, 0, 0, 3, 7, 0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes input = build_bitmap(c.layout);
    const auto mask = mask_of(input);
    ASSERT_TRUE(mask.has_value());
    EXPECT_EQ(*mask, reference::mask(input));
    EXPECT_EQ(mask->size(), 1078 + c.layout.pixels.size());
  }
}

// Every field of a rewritten header, one by one, from a source with a value in each that
// no default has: the picture's own fields (width, height, planes, compression, image
// size, resolution, and the reserved bytes) are the source's where its info header holds
// them and 0 where it does not; the layout's and the palette's are the mask's (file size,
// pixel offset, a 40-byte info header, 8 bits, 256 colours used, no important ones).
// Expected values from that rule and the field table of the bitmap format.
TEST(WriteMask, EveryFieldOfARewrittenHeader) {
  struct Field {
    const char* name;
    std::size_t offset, width;
    std::uint32_t source;  // what the source holds there, when its header reaches it
  };
  const Field picture[] = {
      {"reserved", 6, 4, 0x7A5A3A1A},
      {"width", 18, 4, 3},
      {"height", 22, 4, 0xFFFFFFFE},
      {"planes", 26, 2, 3},
      {"compression", 30, 4, 0},
      {"image size", 34, 4, 1234},
      {"horizontal resolution", 38, 4, 1111},
      {"vertical resolution", 42, 4, 2222},
  };
  const Bytes rows = stored_rows({{0, 5, 255}, {7, 0, 0}}, 0x7F);
  for (const std::uint32_t info_size : {16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    for (const std::uint32_t compression : {0u, 1u}) {
      if (info_size < 20 && compression != 0) continue;  // no field for it
      SCOPED_TRACE("info header of " + std::to_string(info_size) + " bytes, compression " +
                   std::to_string(compression));
      BitmapLayout layout;
      layout.info_size = info_size;
      layout.palette_entries = 7;
      layout.colours_used = 7;
      layout.gap = 5;
      layout.compression = compression;
      layout.width = 3;
      layout.height = -2;
      layout.pixels = compression == 1 ? Bytes{2, 0, 1, 5, 0, 0, 3, 7, 0, 1} : rows;
      Bytes input = build_bitmap(layout);
      put_le(input, 6, 0x7A5A3A1A, 4);
      put_le(input, 26, 3, 2);
      if (info_size >= 24) put_le(input, 34, 1234, 4);
      if (info_size >= 32) {
        put_le(input, 38, 1111, 4);
        put_le(input, 42, 2222, 4);
      }
      if (info_size >= 40) put_le(input, 50, 5, 4);  // important colours
      const auto mask = mask_of(input);
      ASSERT_TRUE(mask.has_value());
      const auto field = [&](std::size_t offset, std::size_t width) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
          value |= std::uint32_t{(*mask)[offset + i]} << (8 * i);
        return value;
      };
      for (const Field& f : picture) {
        SCOPED_TRACE(f.name);
        const bool held = f.offset < 14 || f.offset + f.width <= 14 + info_size;
        const std::uint32_t source = f.offset == 30 ? compression : f.source;
        EXPECT_EQ(field(f.offset, f.width), held ? source : 0);
      }
      EXPECT_EQ(field(0, 2), 0x4D42u);  // "BM"
      EXPECT_EQ(field(2, 4), 1078 + layout.pixels.size());
      EXPECT_EQ(field(10, 4), 1078u);
      EXPECT_EQ(field(14, 4), 40u);
      EXPECT_EQ(field(28, 2), 8u);
      EXPECT_EQ(field(46, 4), 256u);
      EXPECT_EQ(field(50, 4), 0u);
      EXPECT_EQ(mask->size(), 1078 + layout.pixels.size());
    }
  }
}

// Classic bitmaps, plain or RLE8, keep their whole header byte for byte, as always.
TEST(WriteMask, ClassicLayoutKeepsItsHeader) {
  BitmapLayout rle{40, 256, 256, 0, 1, 8, 4, 1, {4, 0, 0, 1}};
  for (const Bytes& input : {sprite_bitmap(), build_bitmap(rle)}) {
    const auto mask = mask_of(input);
    ASSERT_TRUE(mask.has_value());
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + 54, mask->begin()));
    EXPECT_EQ(mask->size(), input.size());
  }
}

// What the converter cannot take for a bitmap of known layout is converted as if it were a
// classic one: its first 54 bytes, the palette, every byte from 1078 on mapped.
TEST(WriteMask, UnknownLayoutsAreTakenAsClassic) {
  const Bytes rows = stored_rows({Bytes(300, 1), Bytes(300, 0)});
  const BitmapLayout v5{124, 16, 16, 0, 0, 8, 300, 2, rows};
  auto changed = [&](std::size_t at, std::uint32_t value, int width) {
    Bytes input = build_bitmap(v5);
    put_le(input, at, value, width);
    return input;
  };
  Bytes truncated = build_bitmap(v5);
  truncated.resize(14 + 100);
  const struct {
    const char* what;
    Bytes input;
  } cases[] = {
      {"no BM signature", changed(0, 'X', 1)},
      {"a 12-byte OS/2 1.x header", changed(14, 12, 4)},
      {"a 200-byte header", changed(14, 200, 4)},
      {"bit count 0x0108", changed(28, 0x0108, 2)},
      {"RLE4 compression", changed(30, 2, 4)},
      {"bit-field compression", changed(30, 3, 4)},
      {"pixels beyond the end", changed(10, 100000, 4)},
      {"pixels inside the info header", changed(10, 100, 4)},
      {"a file shorter than its info header", truncated},
      {"no bitmap at all", Bytes(2000, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mask_of(c.input), expected_mask(c.input));
    EXPECT_EQ(mask_of(c.input), reference::mask(c.input));
  }
}

// A classic RLE8 bitmap holding the stream `stream`.
Bytes rle8_bitmap(const Bytes& stream) { return build_bitmap({40, 256, 0, 0, 1, 8, 8, 4, stream}); }

// Every code of RLE8: only the bytes that are palette indices are mapped. The expected
// streams are written out by hand, code by code.
TEST(WriteMask, MapsOnlyTheIndicesOfAnRle8Stream) {
  // clang-format off
  const Bytes stream = {
      3, 0,             // run of 3 of index 0
      2, 7,             // run of 2 of index 7
      0, 3, 0, 5, 0, 6, // absolute run of 3, then its pad byte (6)
      0, 4, 9, 0, 0, 1, // absolute run of 4, no pad
      0, 2, 5, 1,       // delta: 5 right, 1 up
      0, 0,             // end of line
      1, 0,             // run of 1 of index 0
      0, 1,             // end of bitmap
      0, 7, 0, 2,       // trailing bytes, mapped like pixels
  };
  const Bytes expected = {
      3, 0,
      2, 0xFF,
      0, 3, 0, 0xFF, 0, 6,
      0, 4, 0xFF, 0, 0, 0xFF,
      0, 2, 5, 1,
      0, 0,
      1, 0,
      0, 1,
      0, 0xFF, 0, 0xFF,
  };
  // clang-format on
  const Bytes input = rle8_bitmap(stream);
  const auto mask = mask_of(input);
  ASSERT_TRUE(mask.has_value());
  EXPECT_EQ(Bytes(mask->begin() + 1078, mask->end()), expected);
  EXPECT_EQ(*mask, reference::mask(input));
}

// A stream that ends part-way through a code: the bytes that are there, by the same rules.
TEST(WriteMask, Rle8StreamCutPartWay) {
  const struct {
    const char* what;
    Bytes stream, expected;
  } cases[] = {
      {"a run without its index", {2, 9, 4}, {2, 0xFF, 4}},
      {"an escape without its code", {2, 9, 0}, {2, 0xFF, 0}},
      {"a delta without its second offset", {0, 2, 5}, {0, 2, 5}},
      {"an absolute run cut short", {0, 5, 1, 0, 2}, {0, 5, 0xFF, 0, 0xFF}},
      {"an absolute run without its pad", {0, 3, 1, 0, 2}, {0, 3, 0xFF, 0, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto mask = mask_of(rle8_bitmap(c.stream));
    ASSERT_TRUE(mask.has_value());
    EXPECT_EQ(Bytes(mask->begin() + 1078, mask->end()), c.expected);
  }
}

// The converter reads in blocks; a code split between two blocks must be read on in the
// next one, and the end of bitmap can come anywhere in a block. The stream repeats a unit holding
// every code; shifting it by every even amount below the unit's length puts each even position of
// the unit on each block boundary, whatever the block size (all codes have even lengths). Checked
// against the reference, which walks the whole stream at once.
TEST(WriteMask, Rle8CodesSplitBetweenBlocks) {
  const Bytes unit = {5, 0, 3, 9, 0, 0, 0, 2, 4, 1, 0, 3, 1, 0,    2, 0x77,
                      0, 4, 0, 5, 0, 6, 0, 5, 1, 2, 0, 3, 4, 0x66, 0, 0};
  for (std::size_t shift = 0; shift < unit.size(); shift += 2) {
    SCOPED_TRACE("shifted by " + std::to_string(shift));
    Bytes stream;
    for (std::size_t i = 0; i < shift; i += 2) stream.insert(stream.end(), {1, 8});
    while (stream.size() < std::size_t{1} << 20)
      stream.insert(stream.end(), unit.begin(), unit.end());
    // The end of bitmap, and more bytes after it than the longest code holds.
    stream.insert(stream.end(), {0, 1});
    for (int i = 0; i < 300; ++i) stream.push_back(static_cast<std::uint8_t>(i % 3));
    const Bytes input = rle8_bitmap(stream);
    EXPECT_EQ(mask_of(input), reference::mask(input));
  }
}

// The walk's state across block edges, for every place a block can end: a set of streams
// (every code; the longest absolute runs, odd and even; streams that end part-way) read in
// blocks of every size from 1 byte, where each code is cut everywhere, up to two units past
// the longest code, where the whole-code walk meets each position of a unit at an edge.
// Checked against the reference, which walks each stream whole.
TEST(WriteMask, Rle8WalkAtEveryBlockEdge) {
  const Bytes every_code = {5, 0, 3, 9, 0, 0, 0, 2, 4, 1, 0, 3, 1, 0,    2, 0x77,
                            0, 4, 0, 5, 0, 6, 0, 5, 1, 2, 0, 3, 4, 0x66, 0, 0};
  Bytes longest_runs = {0, 255};
  for (int i = 0; i < 255; ++i) longest_runs.push_back(static_cast<std::uint8_t>(i % 3));
  longest_runs.push_back(0x44);  // the pad of the odd run
  longest_runs.insert(longest_runs.end(), {0, 254});
  for (int i = 0; i < 254; ++i) longest_runs.push_back(static_cast<std::uint8_t>(i % 2));
  longest_runs.insert(longest_runs.end(), {0, 3, 0, 9, 0, 0x55});
  std::vector<Bytes> streams;
  for (const Bytes* unit : {&every_code, static_cast<const Bytes*>(&longest_runs)}) {
    Bytes stream;
    while (stream.size() < 1400) stream.insert(stream.end(), unit->begin(), unit->end());
    streams.push_back(stream);
    stream.insert(stream.end(), {0, 1, 7, 0, 9});  // the end of bitmap, then bytes after it
    streams.push_back(stream);
    // More bytes after the end of bitmap than a block and two longest codes hold.
    for (int i = 0; i < 1400; ++i) stream.push_back(static_cast<std::uint8_t>(i % 5));
    streams.push_back(stream);
  }
  streams.push_back({0, 5, 1, 0, 2});  // an absolute run cut short
  streams.push_back({2, 9, 0});        // an escape without its code
  streams.push_back({0, 2, 5});        // a delta without its second offset
  const std::size_t longest_code = 2 + 255 + 1;
  for (const Bytes& stream : streams) {
    const Bytes input = rle8_bitmap(stream);
    const Bytes expected = reference::mask(input);
    for (std::size_t block = 1; block <= longest_code + 2 * longest_runs.size(); ++block) {
      SCOPED_TRACE("stream of " + std::to_string(stream.size()) + " bytes, blocks of " +
                   std::to_string(block));
      ASSERT_EQ(mask_of(input, block), expected);
    }
  }
}

bool is_mask_of(const Bytes& file, std::size_t block_size = MaskBuffers::kBlockSize) {
  std::istringstream in{to_string(file)};
  MaskBuffers buffers{block_size};
  return is_mask(in, buffers);
}

// The masks of bitmaps in every layout the program knows, plain and RLE8, are its own masks;
// so is one written by any block size. A mask of a file whose layout it does not know keeps
// that file's header, and is not.
TEST(IsMask, KnowsEveryMaskOfAKnownLayout) {
  const std::vector<std::pair<const char*, Bytes>> inputs = {
      {"classic, padded rows", make_bitmap({{0, 1, 2}, {3, 0, 0}}, 8, 7)},
      {"short palette", build_bitmap({40, 20, 20, 0, 0, 8, 3, 1, stored_rows({{0, 9, 0}})})},
      {"version 5, a gap", build_bitmap({124, 256, 0, 6, 0, 8, 3, 1, stored_rows({{5, 0, 1}})})},
      {"RLE8", rle8_bitmap({3, 0, 2, 7, 0, 3, 0, 5, 0, 6, 0, 2, 5, 1, 0, 1, 9})},
  };
  for (const auto& [what, input] : inputs) {
    SCOPED_TRACE(what);
    const Bytes mask = *mask_of(input);
    EXPECT_TRUE(is_mask_of(mask));
    EXPECT_TRUE(is_mask_of(mask, 1));
    EXPECT_FALSE(is_mask_of(input));
  }
  Bytes unknown = make_bitmap({{0, 1, 2}});
  put_le(unknown, 30, 3, 4);  // bit fields: no layout the program knows for 8 bits
  EXPECT_FALSE(is_mask_of(*mask_of(unknown)));
}

// Every one-bit change of a mask, plain and RLE8, decided as the reference decides: a
// header field the mask keeps may change (the picture's size, its resolution), anything
// that makes it no bitmap of the classic layout, another size than its header says, another
// palette, or an index other than 0x00 and 0xFF, may not.
TEST(IsMask, EveryOneBitChangeAsTheReferenceDecides) {
  const Bytes masks[] = {*mask_of(make_bitmap({{0, 1, 2}, {3, 0, 0}}, 8, 7)),
                         *mask_of(rle8_bitmap({3, 0, 2, 7, 0, 3, 0, 5, 0, 6, 0, 0, 0, 1, 9, 0}))};
  for (const Bytes& mask : masks) {
    ASSERT_TRUE(reference::is_mask(mask));
    for (std::size_t at = 0; at < mask.size(); ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        Bytes changed = mask;
        changed[at] = static_cast<std::uint8_t>(changed[at] ^ (1U << bit));
        ASSERT_EQ(is_mask_of(changed), reference::is_mask(changed))
            << "byte " << at << ", bit " << bit;
      }
    }
    Bytes longer = mask;
    longer.push_back(0);
    EXPECT_FALSE(is_mask_of(longer));  // a byte past the size its header says
  }
}

// Only byte 28 decides; byte 29, the signature and everything else are not examined.
TEST(IsEightBitBitmap, LooksAtByte28Alone) {
  struct Case {
    std::size_t size;
    int byte28, byte29;
    bool expected;
  };
  const Case cases[] = {
      {1078, 8, 0, true},  {1078, 24, 0, false}, {1078, 32, 0, false},
      {1078, 1, 0, false}, {1078, 8, 1, true},   {1078, 0, 8, false},
      {29, 8, 0, true},    {28, 0, 0, false},    {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " byte 28 = " + std::to_string(c.byte28));
    Bytes input(c.size, 0xAA);  // no "BM", no header: just bytes
    if (c.size > 28) input[28] = static_cast<std::uint8_t>(c.byte28);
    if (c.size > 29) input[29] = static_cast<std::uint8_t>(c.byte29);
    std::istringstream in{to_string(input)};
    EXPECT_EQ(read_bit_count(in), c.expected ? BitCount::kEight : BitCount::kOther);
  }
}

// Inputs shorter than a full header and palette: the mask is 1078 bytes, the header
// bytes past the input's end are 0, and there are no pixel bytes.
TEST(WriteMask, ShortInputsGiveHeaderAndPaletteOnly) {
  for (std::size_t size : {29u, 53u, 54u, 500u, 1077u, 1078u, 1079u}) {
    SCOPED_TRACE("input size " + std::to_string(size));
    Bytes input(size);
    for (std::size_t i = 0; i < size; ++i) input[i] = static_cast<std::uint8_t>(i * 7 + 1);
    input[28] = 8;
    const auto mask = mask_of(input);
    ASSERT_TRUE(mask.has_value());
    EXPECT_EQ(*mask, expected_mask(input));
  }
}

// A stream buffer that accepts `limit` bytes, then fails every write, like a full disk.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(std::size_t limit) : room_(limit) {}

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const auto taken = std::min<std::streamsize>(n, static_cast<std::streamsize>(room_));
    room_ -= static_cast<std::size_t>(taken);
    return taken;
  }
  int_type overflow(int_type c) override {
    if (room_ == 0) return traits_type::eof();
    --room_;
    return traits_type::not_eof(c);
  }

 private:
  std::size_t room_;
};

TEST(WriteMask, ReportsAWriteThatFailsPartWay) {
  const Bytes input = make_bitmap({Bytes(4000, 1)});
  for (std::size_t limit : {0u, 54u, 1078u, 3000u}) {
    SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
    std::istringstream in{to_string(input)};
    FullDisk disk{limit};
    std::ostream out{&disk};
    MaskBuffers buffers;
    EXPECT_EQ(write_mask(in, out, buffers), MaskWritten::kWriteFailed);
  }
}

// An input that says it has all of `bytes` but gives only the first `readable` of them,
// as a file that shrinks after it was opened, or a drive that fails part-way.
class ShrunkInput : public std::streambuf {
 public:
  ShrunkInput(const Bytes& bytes, std::size_t readable)
      : bytes_(bytes.begin(), bytes.end()), readable_(std::min(readable, bytes.size())) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + readable_);
  }

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override {
    const off_type here = gptr() < egptr() || beyond_ < 0 ? gptr() - eback() : beyond_;
    const off_type base = from == std::ios_base::beg   ? 0
                          : from == std::ios_base::cur ? here
                                                       : static_cast<off_type>(bytes_.size());
    const off_type target = base + offset;
    if (target < 0 || target > static_cast<off_type>(bytes_.size())) return pos_type(-1);
    const off_type within = std::min<off_type>(target, static_cast<off_type>(readable_));
    setg(bytes_.data(), bytes_.data() + within, bytes_.data() + readable_);
    beyond_ = target > within ? target : -1;  // a position past what can be read
    return pos_type(target);
  }
  pos_type seekpos(pos_type at, std::ios_base::openmode which) override {
    return seekoff(off_type(at), std::ios_base::beg, which);
  }

 private:
  std::vector<char> bytes_;
  std::size_t readable_;
  off_type beyond_ = -1;
};

// An input that cannot be read to the size it had at the start is told apart from one
// that is no 8-bit bitmap and from an output that failed, wherever the reading stops: at
// the bit count, in the header, in the pixels of each layout, one byte short of the end.
TEST(WriteMask, ReportsAnInputThatCannotBeReadInFull) {
  BitmapLayout rle8;
  rle8.compression = 1;
  rle8.width = 4;
  rle8.height = 1;
  rle8.pixels = Bytes{4, 7, 0, 0, 0, 1};
  BitmapLayout short_palette;
  short_palette.palette_entries = 2;
  short_palette.width = 3000;
  short_palette.height = 1;
  short_palette.pixels = stored_rows({Bytes(3000, 3)});
  const struct {
    const char* what;
    Bytes input;
  } inputs[] = {
      {"classic", make_bitmap({Bytes(3000, 1)})},
      {"short palette", build_bitmap(short_palette)},
      {"RLE8", build_bitmap(rle8)},
  };
  for (const auto& input : inputs) {
    for (const std::size_t readable : {std::size_t{0}, std::size_t{28}, std::size_t{40},
                                       std::size_t{1078}, input.input.size() - 1}) {
      SCOPED_TRACE(std::string(input.what) + ", readable " + std::to_string(readable));
      ShrunkInput shrunk{input.input, readable};
      std::istream in{&shrunk};
      if (readable <= 28) {
        EXPECT_EQ(read_bit_count(in), BitCount::kUnreadable);
      } else {
        EXPECT_EQ(read_bit_count(in), BitCount::kEight);
      }
      std::ostringstream out;
      MaskBuffers buffers{500};
      EXPECT_EQ(write_mask(in, out, buffers), MaskWritten::kReadFailed);
    }
    // Read whole through the same stream buffer, the mask is complete.
    ShrunkInput whole{input.input, input.input.size()};
    std::istream in{&whole};
    std::ostringstream out;
    MaskBuffers buffers{500};
    EXPECT_EQ(write_mask(in, out, buffers), MaskWritten::kComplete) << input.what;
  }
}

// A stream buffer that only counts what it is given and remembers where 0xFF bytes fell.
class CountingSink : public std::streambuf {
 public:
  std::uint64_t size = 0;
  std::vector<std::uint64_t> white_at;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const char* end = s + n;
    const char* at = size >= 1078 ? s : s + std::min<std::uint64_t>(1078 - size, n);
    while ((at = static_cast<const char*>(std::memchr(at, 0xFF, end - at))) != nullptr) {
      white_at.push_back(size + static_cast<std::uint64_t>(at - s));
      ++at;
    }
    size += static_cast<std::uint64_t>(n);
    return n;
  }
};

class LargeFileTest : public ScratchDirectory {};

// A file past 2 GiB (sparse, so it costs no disk) is converted to its very last byte:
// sizes and offsets are 64-bit, so nothing wraps at 2 or 4 GiB.
TEST_F(LargeFileTest, ConvertsAFileBeyondTwoGiBInFull) {
  const std::uint64_t last = (std::uint64_t{1} << 31) + 4096;
  const fs::path path = root_ / "huge.bmp";
  {
    std::ofstream out{path, std::ios::binary};
    Bytes header = make_bitmap({});
    out.write(reinterpret_cast<const char*>(header.data()), 1078);
    out.seekp(static_cast<std::streamoff>(last));
    out.put('\x05');
  }
  std::ifstream in{path, std::ios::binary};
  ASSERT_EQ(read_bit_count(in), BitCount::kEight);
  CountingSink sink;
  std::ostream out{&sink};
  MaskBuffers buffers;
  ASSERT_EQ(write_mask(in, out, buffers), MaskWritten::kComplete);
  EXPECT_EQ(sink.size, last + 1);
  EXPECT_EQ(sink.white_at, std::vector<std::uint64_t>{last});
}

}  // namespace
}  // namespace kestrivel::test
