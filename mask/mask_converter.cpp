#include "mask/mask_converter.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <vector>

namespace kestrivel {
namespace {

constexpr std::streamoff kHeaderSize = 54;      // BITMAPFILEHEADER (14) + BITMAPINFOHEADER (40)
constexpr std::streamoff kBitCountOffset = 28;  // low byte of biBitCount
constexpr std::streamoff kPixelStart = 1078;    // header + 256 palette entries of 4 bytes
constexpr std::size_t kBlockSize = std::size_t{256} * 1024;  // bytes moved per read and write

// 0 stays 0x00, anything else becomes 0xFF. A plain loop with no table lookup, so the
// compiler turns it into vector instructions; it runs at about the speed of a copy.
void map_block(char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<char>(bytes[i] == 0 ? 0x00 : 0xFF);
  }
}

}  // namespace

// Written out as data, one row of four entries per line (blue, green, red, 0), the first
// entry's index in the comment. Entries 10 to 245 follow blue 64*(i/64), green
// 32*((i/8)%8), red 32*(i%8); the first and last ten are the fixed system colours.
// clang-format off
const std::array<std::uint8_t, 1024> kMaskPalette = {
    /*   0 */   0,   0,   0, 0,   0,   0, 128, 0,   0, 128,   0, 0,   0, 128, 128, 0,
    /*   4 */ 128,   0,   0, 0, 128,   0, 128, 0, 128, 128,   0, 0, 192, 192, 192, 0,
    /*   8 */ 192, 220, 192, 0, 240, 202, 166, 0,   0,  32,  64, 0,   0,  32,  96, 0,
    /*  12 */   0,  32, 128, 0,   0,  32, 160, 0,   0,  32, 192, 0,   0,  32, 224, 0,
    /*  16 */   0,  64,   0, 0,   0,  64,  32, 0,   0,  64,  64, 0,   0,  64,  96, 0,
    /*  20 */   0,  64, 128, 0,   0,  64, 160, 0,   0,  64, 192, 0,   0,  64, 224, 0,
    /*  24 */   0,  96,   0, 0,   0,  96,  32, 0,   0,  96,  64, 0,   0,  96,  96, 0,
    /*  28 */   0,  96, 128, 0,   0,  96, 160, 0,   0,  96, 192, 0,   0,  96, 224, 0,
    /*  32 */   0, 128,   0, 0,   0, 128,  32, 0,   0, 128,  64, 0,   0, 128,  96, 0,
    /*  36 */   0, 128, 128, 0,   0, 128, 160, 0,   0, 128, 192, 0,   0, 128, 224, 0,
    /*  40 */   0, 160,   0, 0,   0, 160,  32, 0,   0, 160,  64, 0,   0, 160,  96, 0,
    /*  44 */   0, 160, 128, 0,   0, 160, 160, 0,   0, 160, 192, 0,   0, 160, 224, 0,
    /*  48 */   0, 192,   0, 0,   0, 192,  32, 0,   0, 192,  64, 0,   0, 192,  96, 0,
    /*  52 */   0, 192, 128, 0,   0, 192, 160, 0,   0, 192, 192, 0,   0, 192, 224, 0,
    /*  56 */   0, 224,   0, 0,   0, 224,  32, 0,   0, 224,  64, 0,   0, 224,  96, 0,
    /*  60 */   0, 224, 128, 0,   0, 224, 160, 0,   0, 224, 192, 0,   0, 224, 224, 0,
    /*  64 */  64,   0,   0, 0,  64,   0,  32, 0,  64,   0,  64, 0,  64,   0,  96, 0,
    /*  68 */  64,   0, 128, 0,  64,   0, 160, 0,  64,   0, 192, 0,  64,   0, 224, 0,
    /*  72 */  64,  32,   0, 0,  64,  32,  32, 0,  64,  32,  64, 0,  64,  32,  96, 0,
    /*  76 */  64,  32, 128, 0,  64,  32, 160, 0,  64,  32, 192, 0,  64,  32, 224, 0,
    /*  80 */  64,  64,   0, 0,  64,  64,  32, 0,  64,  64,  64, 0,  64,  64,  96, 0,
    /*  84 */  64,  64, 128, 0,  64,  64, 160, 0,  64,  64, 192, 0,  64,  64, 224, 0,
    /*  88 */  64,  96,   0, 0,  64,  96,  32, 0,  64,  96,  64, 0,  64,  96,  96, 0,
    /*  92 */  64,  96, 128, 0,  64,  96, 160, 0,  64,  96, 192, 0,  64,  96, 224, 0,
    /*  96 */  64, 128,   0, 0,  64, 128,  32, 0,  64, 128,  64, 0,  64, 128,  96, 0,
    /* 100 */  64, 128, 128, 0,  64, 128, 160, 0,  64, 128, 192, 0,  64, 128, 224, 0,
    /* 104 */  64, 160,   0, 0,  64, 160,  32, 0,  64, 160,  64, 0,  64, 160,  96, 0,
    /* 108 */  64, 160, 128, 0,  64, 160, 160, 0,  64, 160, 192, 0,  64, 160, 224, 0,
    /* 112 */  64, 192,   0, 0,  64, 192,  32, 0,  64, 192,  64, 0,  64, 192,  96, 0,
    /* 116 */  64, 192, 128, 0,  64, 192, 160, 0,  64, 192, 192, 0,  64, 192, 224, 0,
    /* 120 */  64, 224,   0, 0,  64, 224,  32, 0,  64, 224,  64, 0,  64, 224,  96, 0,
    /* 124 */  64, 224, 128, 0,  64, 224, 160, 0,  64, 224, 192, 0,  64, 224, 224, 0,
    /* 128 */ 128,   0,   0, 0, 128,   0,  32, 0, 128,   0,  64, 0, 128,   0,  96, 0,
    /* 132 */ 128,   0, 128, 0, 128,   0, 160, 0, 128,   0, 192, 0, 128,   0, 224, 0,
    /* 136 */ 128,  32,   0, 0, 128,  32,  32, 0, 128,  32,  64, 0, 128,  32,  96, 0,
    /* 140 */ 128,  32, 128, 0, 128,  32, 160, 0, 128,  32, 192, 0, 128,  32, 224, 0,
    /* 144 */ 128,  64,   0, 0, 128,  64,  32, 0, 128,  64,  64, 0, 128,  64,  96, 0,
    /* 148 */ 128,  64, 128, 0, 128,  64, 160, 0, 128,  64, 192, 0, 128,  64, 224, 0,
    /* 152 */ 128,  96,   0, 0, 128,  96,  32, 0, 128,  96,  64, 0, 128,  96,  96, 0,
    /* 156 */ 128,  96, 128, 0, 128,  96, 160, 0, 128,  96, 192, 0, 128,  96, 224, 0,
    /* 160 */ 128, 128,   0, 0, 128, 128,  32, 0, 128, 128,  64, 0, 128, 128,  96, 0,
    /* 164 */ 128, 128, 128, 0, 128, 128, 160, 0, 128, 128, 192, 0, 128, 128, 224, 0,
    /* 168 */ 128, 160,   0, 0, 128, 160,  32, 0, 128, 160,  64, 0, 128, 160,  96, 0,
    /* 172 */ 128, 160, 128, 0, 128, 160, 160, 0, 128, 160, 192, 0, 128, 160, 224, 0,
    /* 176 */ 128, 192,   0, 0, 128, 192,  32, 0, 128, 192,  64, 0, 128, 192,  96, 0,
    /* 180 */ 128, 192, 128, 0, 128, 192, 160, 0, 128, 192, 192, 0, 128, 192, 224, 0,
    /* 184 */ 128, 224,   0, 0, 128, 224,  32, 0, 128, 224,  64, 0, 128, 224,  96, 0,
    /* 188 */ 128, 224, 128, 0, 128, 224, 160, 0, 128, 224, 192, 0, 128, 224, 224, 0,
    /* 192 */ 192,   0,   0, 0, 192,   0,  32, 0, 192,   0,  64, 0, 192,   0,  96, 0,
    /* 196 */ 192,   0, 128, 0, 192,   0, 160, 0, 192,   0, 192, 0, 192,   0, 224, 0,
    /* 200 */ 192,  32,   0, 0, 192,  32,  32, 0, 192,  32,  64, 0, 192,  32,  96, 0,
    /* 204 */ 192,  32, 128, 0, 192,  32, 160, 0, 192,  32, 192, 0, 192,  32, 224, 0,
    /* 208 */ 192,  64,   0, 0, 192,  64,  32, 0, 192,  64,  64, 0, 192,  64,  96, 0,
    /* 212 */ 192,  64, 128, 0, 192,  64, 160, 0, 192,  64, 192, 0, 192,  64, 224, 0,
    /* 216 */ 192,  96,   0, 0, 192,  96,  32, 0, 192,  96,  64, 0, 192,  96,  96, 0,
    /* 220 */ 192,  96, 128, 0, 192,  96, 160, 0, 192,  96, 192, 0, 192,  96, 224, 0,
    /* 224 */ 192, 128,   0, 0, 192, 128,  32, 0, 192, 128,  64, 0, 192, 128,  96, 0,
    /* 228 */ 192, 128, 128, 0, 192, 128, 160, 0, 192, 128, 192, 0, 192, 128, 224, 0,
    /* 232 */ 192, 160,   0, 0, 192, 160,  32, 0, 192, 160,  64, 0, 192, 160,  96, 0,
    /* 236 */ 192, 160, 128, 0, 192, 160, 160, 0, 192, 160, 192, 0, 192, 160, 224, 0,
    /* 240 */ 192, 192,   0, 0, 192, 192,  32, 0, 192, 192,  64, 0, 192, 192,  96, 0,
    /* 244 */ 192, 192, 128, 0, 192, 192, 160, 0, 240, 251, 255, 0, 164, 160, 160, 0,
    /* 248 */ 128, 128, 128, 0,   0,   0, 255, 0,   0, 255,   0, 0,   0, 255, 255, 0,
    /* 252 */ 255,   0,   0, 0, 255,   0, 255, 0, 255, 255,   0, 0, 255, 255, 255, 0,
};
// clang-format on
static_assert(sizeof(kMaskPalette) == 1024, "the palette is 256 entries of 4 bytes");

bool is_8bit_bitmap(std::istream& input) {
  char bit_count = 0;
  if (!input.seekg(kBitCountOffset) || !input.get(bit_count)) return false;
  return bit_count == 8;
}

bool write_mask(std::istream& input, std::ostream& output) {
  std::vector<char> block(kBlockSize);

  // Header: copied as it stands; bytes past the end of a short input are written as 0.
  input.clear();
  input.seekg(0);
  input.read(block.data(), kHeaderSize);
  std::fill(block.begin() + input.gcount(), block.begin() + kHeaderSize, char{0});
  output.write(block.data(), kHeaderSize);
  output.write(reinterpret_cast<const char*>(kMaskPalette.data()), kMaskPalette.size());

  // Pixels start at 1078 even when the header says otherwise: the source palette is
  // always taken to be full, so a shorter palette's first pixels are not copied.
  input.ignore(kPixelStart - kHeaderSize);
  while (input && output) {
    input.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize count = input.gcount();
    map_block(block.data(), static_cast<std::size_t>(count));
    output.write(block.data(), count);
  }
  // The loop ends at the end of the input, also when it ended within the header or the
  // palette, or on a failure (bad input, or a failed write).
  return !input.bad() && output.flush().good();
}

ConversionResult convert_to_mask(const std::string& dropped_path, const std::string& output_path) {
  std::ifstream input{dropped_path, std::ios::in | std::ios::binary};
  if (!input.is_open() || !is_8bit_bitmap(input)) return ConversionResult::kNot8Bit;

  std::ofstream output{output_path, std::ios::out | std::ios::binary | std::ios::trunc};
  if (!output.is_open()) return ConversionResult::kWriteFailed;
  const bool written = write_mask(input, output);
  output.close();  // a failed close loses buffered bytes, so it counts as a failed write
  if (!written || output.fail()) return ConversionResult::kWriteFailed;
  return ConversionResult::kConverted;
}

}  // namespace kestrivel
