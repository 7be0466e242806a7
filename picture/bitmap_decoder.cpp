// Bitmaps of 24 and 32 bits a pixel: the one kind of picture this program reads itself, on
// both systems alike, as it reads the 8-bit ones.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <istream>
#include <vector>

#include "picture/decoders.h"

namespace kestrivel {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kUncompressed = 0;    // BI_RGB
constexpr std::uint32_t kBitFields = 3;       // BI_BITFIELDS: red, green, blue masks
constexpr std::uint32_t kAlphaBitFields = 6;  // BI_ALPHABITFIELDS: and an alpha mask
// Info headers with the bit count at 28 and the compression at 30: version 3 (40; 52 and
// 56 with its masks inside), 4 (108) and 5 (124).
constexpr std::uint32_t kInfoSizes[] = {40, 52, 56, 108, 124};

std::uint32_t le(const unsigned char* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// One channel's bits in a pixel: where they are and how many.
struct Channel {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  unsigned width = 0;
  explicit Channel(std::uint32_t bits = 0) : mask(bits) {
    if (mask == 0) return;
    while ((mask >> shift & 1) == 0) ++shift;
    while (shift + width < 32 && (mask >> (shift + width) & 1) != 0) ++width;
  }
  // True when its bits are one run, as every writer makes them.
  bool contiguous() const { return mask == 0 || (((mask >> shift) + 1) & (mask >> shift)) == 0; }
  // The channel's value in `pixel`, in 8 bits; `absent` where it has no bits.
  std::uint8_t of(std::uint32_t pixel, std::uint8_t absent) const {
    if (width == 0) return absent;
    const std::uint32_t value = (pixel & mask) >> shift;
    if (width >= 8) return static_cast<std::uint8_t>(value >> (width - 8));
    return static_cast<std::uint8_t>((value * 255 + ((1U << width) - 1) / 2) / ((1U << width) - 1));
  }
};

// What the header of a bitmap this decoder reads says.
struct Header {
  std::uint32_t pixel_start = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
  unsigned bits = 0;
  std::array<Channel, 4> channels;  // red, green, blue, alpha
  bool alpha_if_any = false;        // 32 bits without masks: alpha where any pixel has one
};

// The header of `head`, `have` bytes of it; false for no bitmap this decoder reads.
bool parse(const unsigned char* head, std::size_t have, Header& header, bool& damaged) {
  damaged = false;
  if (have < kFileHeaderSize + 20 || head[0] != 'B' || head[1] != 'M') return false;
  const std::uint32_t info_size = le(head + 14, 4);
  if (std::find(std::begin(kInfoSizes), std::end(kInfoSizes), info_size) == std::end(kInfoSizes)) {
    return false;
  }
  header.bits = le(head + 28, 2);
  const std::uint32_t compression = le(head + 30, 4);
  const bool masks = compression == kBitFields || compression == kAlphaBitFields;
  if (!(header.bits == 24 && compression == kUncompressed) &&
      !(header.bits == 32 && (compression == kUncompressed || masks))) {
    return false;
  }
  // From here on it is such a bitmap: what does not hold is damage.
  damaged = true;
  // The masks follow a 40-byte header; larger ones hold them at the same place.
  const std::size_t mask_count = info_size >= 56 || compression == kAlphaBitFields ? 4 : 3;
  const std::size_t header_end =
      kFileHeaderSize + std::max<std::size_t>(info_size, masks ? 40 + 4 * mask_count : 40);
  if (have < header_end) return false;
  const auto width = static_cast<std::int32_t>(le(head + 18, 4));
  const auto height = static_cast<std::int32_t>(le(head + 22, 4));
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  header.width = static_cast<std::uint32_t>(width);
  header.top_down = height < 0;
  header.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
  header.pixel_start = le(head + 10, 4);
  if (header.pixel_start < header_end) return false;
  if (masks) {
    for (std::size_t i = 0; i < mask_count; ++i) {
      header.channels[i] = Channel{le(head + kFileHeaderSize + 40 + 4 * i, 4)};
      if (!header.channels[i].contiguous()) return false;
    }
  } else if (header.bits == 32) {
    header.channels = {Channel{0xFF0000}, Channel{0xFF00}, Channel{0xFF}, Channel{0xFF000000}};
    header.alpha_if_any = true;
  } else {
    header.channels = {Channel{0xFF0000}, Channel{0xFF00}, Channel{0xFF}, Channel{}};
  }
  damaged = false;
  return true;
}

}  // namespace

bool is_decodable_bitmap(const unsigned char* head, std::size_t size) {
  Header header;
  bool damaged = false;
  return parse(head, size, header, damaged) || damaged;
}

PictureMade decode_bitmap(std::istream& input, RowSink& sink) {
  unsigned char head[kFileHeaderSize + 124 + 16] = {};
  input.read(reinterpret_cast<char*>(head), sizeof head);
  Header header;
  bool damaged = false;
  if (!parse(head, static_cast<std::size_t>(input.gcount()), header, damaged)) {
    return damaged ? PictureMade::kDamaged : PictureMade::kNotAPicture;
  }
  input.clear();
  input.seekg(0, std::ios::end);
  const auto size = static_cast<std::uint64_t>(input.tellg());
  // Over the limits is told as such, however long the file.
  if (header.width > kMaxPictureSide || header.height > kMaxPictureSide ||
      std::uint64_t{header.width} * header.height > kMaxPicturePixels) {
    return PictureMade::kTooLarge;
  }
  const std::uint64_t stride = (std::uint64_t{header.width} * header.bits + 31) / 32 * 4;
  if (header.pixel_start + stride * header.height > size) return PictureMade::kDamaged;
  if (!sink.sized(header.width, header.height)) return PictureMade::kTooLarge;
  std::vector<unsigned char> file_row(static_cast<std::size_t>(stride));
  std::vector<std::uint8_t> row(std::size_t{header.width} * 4);
  const auto read_row = [&](std::uint32_t y) {
    const std::uint32_t at = header.top_down ? y : header.height - 1 - y;
    input.seekg(static_cast<std::streamoff>(header.pixel_start + stride * at));
    return static_cast<bool>(
        input.read(reinterpret_cast<char*>(file_row.data()), static_cast<std::streamsize>(stride)));
  };
  // Without masks, a 32-bit bitmap's fourth byte is alpha only where some pixel has one.
  bool alpha = !header.alpha_if_any;
  for (std::uint32_t y = 0; !alpha && y < header.height; ++y) {
    if (!read_row(y)) return PictureMade::kDamaged;
    for (std::uint32_t x = 0; x < header.width && !alpha; ++x) alpha = file_row[4 * x + 3] != 0;
  }
  const unsigned bytes = header.bits / 8;
  for (std::uint32_t y = 0; y < header.height; ++y) {
    if (!read_row(y)) return PictureMade::kDamaged;
    for (std::uint32_t x = 0; x < header.width; ++x) {
      const std::uint32_t pixel = le(&file_row[std::size_t{bytes} * x], static_cast<int>(bytes));
      std::uint8_t* out = &row[std::size_t{4} * x];
      for (int c = 0; c < 3; ++c) out[c] = header.channels[c].of(pixel, 0);
      out[3] = alpha ? header.channels[3].of(pixel, 255) : 255;
    }
    sink.row(row.data());
  }
  return PictureMade::kMade;
}

}  // namespace kestrivel
