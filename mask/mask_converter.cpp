#include "mask/mask_converter.h"

#include <algorithm>
#include <cstddef>
#include <istream>
#include <new>
#include <ostream>

#include "mask/byte_map.h"

namespace kestrivel {
namespace {

// Offsets and sizes of the bitmap file layout. Integers in the file are little-endian.
constexpr std::size_t kFileHeaderSize = 14;     // BITMAPFILEHEADER
constexpr std::size_t kHeaderSize = 54;         // BITMAPFILEHEADER + BITMAPINFOHEADER (40)
constexpr std::size_t kFileSizeOffset = 2;      // bfSize
constexpr std::size_t kPixelOffsetOffset = 10;  // bfOffBits
constexpr std::size_t kInfoSizeOffset = 14;     // biSize, the info header's own size
constexpr std::size_t kWidthOffset = 18;        // biWidth, the first field kept in a mask
constexpr std::size_t kBitCountOffset = 28;     // biBitCount (u16); its low byte decides
constexpr std::size_t kCompressionOffset = 30;  // biCompression, in headers of 20 bytes or more
constexpr std::size_t kColoursUsedOffset = 46;  // biClrUsed
constexpr std::size_t kImportantOffset = 50;    // biClrImportant
constexpr std::size_t kPixelStart = 1078;       // header + 256 palette entries of 4 bytes
constexpr std::uint32_t kClassicInfoSize = 40;  // BITMAPINFOHEADER
constexpr std::uint32_t kPaletteEntries = 256;
constexpr std::uint32_t kUncompressed = 0;  // BI_RGB
constexpr std::uint32_t kRle8 = 1;          // BI_RLE8
// The info headers that keep the bit count at 28: OS/2 2.x (16 and 64 bytes) and Windows
// (40; 52 and 56 with colour masks; 108 for version 4; 124 for version 5).
constexpr std::uint32_t kInfoSizes[] = {16, 40, 52, 56, 64, 108, 124};
constexpr std::size_t kLargestHeader = kFileHeaderSize + 124;

std::uint32_t le32(const char* bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

void put_le32(char* bytes, std::uint64_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// How the mask of one input is laid out: its 54 header bytes, where the input's pixel
// bytes start, and whether they are an RLE8 stream.
struct Layout {
  std::array<char, kHeaderSize> header{};
  std::uint64_t pixel_start = kPixelStart;
  bool rle8 = false;
  bool classic = false;  // a bitmap in the classic layout, whose header the mask keeps
};

// `head` holds the input's first `have` bytes (at most kLargestHeader), `size` is its size.
// A bitmap whose layout is known (the "BM" signature, an info header that keeps the bit
// count at 28 and lies wholly in the file, exactly 8 bits, no compression or RLE8, pixels
// after the info header and inside the file) gets a mask in the classic layout: a 40-byte
// info header, the full palette at 54 and the pixels at 1078. A classic input keeps its
// header byte for byte. Anything else keeps its first 54 bytes and has its pixels taken
// from 1078 on, as in the classic layout: its layout is unknown, so it is trusted.
Layout lay_out(const char* head, std::size_t have, std::uint64_t size) {
  Layout layout;
  std::copy(head, head + std::min(have, kHeaderSize), layout.header.begin());
  if (have < kFileHeaderSize + 16 || head[0] != 'B' || head[1] != 'M') return layout;
  const std::uint32_t info_size = le32(head + kInfoSizeOffset);
  if (std::find(std::begin(kInfoSizes), std::end(kInfoSizes), info_size) == std::end(kInfoSizes) ||
      kFileHeaderSize + info_size > have) {
    return layout;
  }
  const std::uint64_t pixel_start = le32(head + kPixelOffsetOffset);
  const std::uint32_t compression = info_size >= 20 ? le32(head + kCompressionOffset) : 0;
  if (head[kBitCountOffset] != 8 || head[kBitCountOffset + 1] != 0 ||
      (compression != kUncompressed && compression != kRle8) ||
      pixel_start < kFileHeaderSize + info_size || pixel_start > size) {
    return layout;
  }
  layout.rle8 = compression == kRle8;
  const std::uint32_t colours_used = info_size >= 40 ? le32(head + kColoursUsedOffset) : 0;
  // The classic layout, with a palette that readers take as all 256 entries.
  layout.classic = info_size == kClassicInfoSize && pixel_start == kPixelStart &&
                   (colours_used == 0 || colours_used == kPaletteEntries);
  if (layout.classic) return layout;
  // Rewritten as the classic layout: the signature, the reserved fields and those that
  // describe the picture are kept (as far as the input's info header has them, 0 beyond);
  // those of the palette and of the file's layout are the mask's own. Colour-space fields
  // of larger headers are dropped: a mask has no colours to manage.
  char* header = layout.header.data();
  std::fill(header + kWidthOffset, header + kHeaderSize, char{0});
  std::copy(head + kWidthOffset,
            head + std::min<std::size_t>(kFileHeaderSize + info_size, kColoursUsedOffset),
            header + kWidthOffset);
  put_le32(header + kFileSizeOffset, kPixelStart + size - pixel_start);  // wraps past 4 GiB
  put_le32(header + kPixelOffsetOffset, kPixelStart);
  put_le32(header + kInfoSizeOffset, kClassicInfoSize);
  put_le32(header + kColoursUsedOffset, kPaletteEntries);
  put_le32(header + kImportantOffset, 0);
  layout.pixel_start = pixel_start;
  return layout;
}

// The longest RLE8 code: an absolute run of 255 indices and its pad byte.
constexpr std::size_t kLongestCode = 2 + 255 + 1;

// 0x00 or 0xFF, for a flag of 0 or 1.
char all_or_none(unsigned flag) { return static_cast<char>(0U - flag); }

// `kept` where `keep` is 0xFF, the mapped `byte` where it is 0x00: bit operations only.
char keep_or_map(char keep, char byte) {
  return static_cast<char>((byte & keep) | (all_or_none(byte != 0) & ~keep));
}

// Puts back into `mask` the bytes of the codes of `stream` that are not indices, for each
// code that starts before `limit` (with kLongestCode readable bytes after it). Returns where
// it stopped, and sets `ended` at the end of bitmap. Each code writes the same five places
// whatever its kind (a byte that is an index, or belongs to a later code, gets its mapped
// value again), with flags and bit operations in place of branches: the kinds of codes in a
// real stream follow no pattern a CPU could predict.
std::size_t restore_codes(const char* stream, char* mask, std::size_t limit, bool& ended) {
  std::size_t i = 0;
  while (i < limit) {
    const char first = stream[i];
    const char second = stream[i + 1];
    const auto code = static_cast<std::uint8_t>(second);
    const std::size_t pad = i + 2 + code;  // the pad byte, if this is an absolute run
    const unsigned escape = first == 0 ? 1U : 0U;
    mask[i] = first;  // run length, or the 0 of an escape
    mask[i + 1] = keep_or_map(all_or_none(escape), second);
    if ((escape & (code == 1 ? 1U : 0U)) != 0) {  // end of bitmap
      ended = true;
      return i + 2;
    }
    const unsigned delta = escape & (code == 2 ? 1U : 0U);
    const unsigned absolute = escape & (code >= 3 ? 1U : 0U);
    mask[i + 2] = keep_or_map(all_or_none(delta), stream[i + 2]);
    mask[i + 3] = keep_or_map(all_or_none(delta), stream[i + 3]);
    mask[pad] = keep_or_map(all_or_none(absolute & code), stream[pad]);  // odd runs only
    i += 2 + 2 * delta + absolute * (code + (code & 1U));
  }
  return i;
}

// The pixel bytes of `input`, from the layout's pixel start to its `size`, read a block at a
// time into `buffers` and mapped: every byte, or in an RLE8 stream only its indices, so that
// the mask decodes to the same runs in black and white (bytes after the end of bitmap are
// mapped, like pixels after the last row). A code cut by a block's end is carried to the
// start of the next; the stream's last, cut short, is read against zeros. Calls
// `each(stream, mapped, count)` for each stretch, in order, while it returns true. False when
// it stopped `each`, or a read ended before `size`.
template <typename Each>
bool map_pixels(std::istream& input, const Layout& layout, std::uint64_t size, char* stream,
                char* mask, std::size_t block_size, const Each& each) {
  const std::uint64_t total = layout.pixel_start < size ? size - layout.pixel_start : 0;
  if (total > 0) input.seekg(static_cast<std::streamoff>(layout.pixel_start));
  bool ended = !layout.rle8;
  std::size_t carried = 0;
  for (std::uint64_t read = 0; read < total;) {
    input.read(stream + carried, static_cast<std::streamsize>(block_size));
    const auto got = static_cast<std::size_t>(input.gcount());
    if (got == 0) return false;
    read += got;
    const std::size_t have = carried + got;
    map_bytes(stream, mask, have);
    std::size_t done = have;
    if (!ended && read == total) {
      std::fill(stream + have, stream + have + kLongestCode, char{0});
      restore_codes(stream, mask, have, ended);
    } else if (!ended) {
      done = restore_codes(stream, mask, have < kLongestCode ? 0 : have - kLongestCode + 1, ended);
      if (ended) done = have;  // the bytes after the end of bitmap are mapped already
    }
    if (!each(stream, mask, done)) return false;
    carried = have - done;
    std::copy(stream + done, stream + have, stream);
  }
  return true;
}

// The input's size and its first `count` bytes (fewer when it is shorter): false when they
// cannot be read.
bool read_head(std::istream& input, char* head, std::size_t count, std::uint64_t& size,
               std::size_t& have) {
  input.clear();
  const std::streamoff end = input.seekg(0, std::ios::end).tellg();
  if (end < 0 || !input.seekg(0)) return false;
  size = static_cast<std::uint64_t>(end);
  input.read(head, static_cast<std::streamsize>(count));
  have = static_cast<std::size_t>(input.gcount());
  input.clear();
  return have >= std::min<std::uint64_t>(count, size);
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

BitCount read_bit_count(std::istream& input) {
  input.clear();
  const std::streamoff size = input.seekg(0, std::ios::end).tellg();
  char bit_count = 0;
  if (size >= 0 && static_cast<std::uint64_t>(size) <= kBitCountOffset) return BitCount::kOther;
  if (!input.seekg(static_cast<std::streamoff>(kBitCountOffset)) || !input.get(bit_count)) {
    return BitCount::kUnreadable;
  }
  return bit_count == 8 ? BitCount::kEight : BitCount::kOther;
}

// Room for a code carried from the block before, and for the zeros a cut one is read against.
MaskBuffers::MaskBuffers(std::size_t block_size)
    : block_size_(block_size),
      input_(new (std::nothrow) char[block_size + 2 * kLongestCode]),
      mask_(new (std::nothrow) char[block_size + 2 * kLongestCode]) {}

MaskWritten write_mask(std::istream& input, std::ostream& output, MaskBuffers& buffers) {
  if (!buffers.usable()) return MaskWritten::kWriteFailed;
  std::array<char, kLargestHeader> head{};
  std::uint64_t size = 0;
  std::size_t have = 0;
  if (!read_head(input, head.data(), head.size(), size, have)) return MaskWritten::kReadFailed;
  const Layout layout = lay_out(head.data(), have, size);
  output.write(layout.header.data(), kHeaderSize);
  output.write(reinterpret_cast<const char*>(kMaskPalette.data()), kMaskPalette.size());
  // Memory use is the two blocks, whatever the size.
  const bool read = map_pixels(
      input, layout, size, buffers.input_.get(), buffers.mask_.get(), buffers.block_size_,
      [&output](const char*, const char* mapped, std::size_t count) {
        return static_cast<bool>(output.write(mapped, static_cast<std::streamsize>(count)));
      });
  // A write that failed, or a read that ended before the size the input had at the start
  // (it shrank, or the drive failed).
  if (!output.flush()) return MaskWritten::kWriteFailed;
  return read ? MaskWritten::kComplete : MaskWritten::kReadFailed;
}

bool is_mask(std::istream& input, MaskBuffers& buffers) {
  std::array<char, kPixelStart> head{};
  std::uint64_t size = 0;
  std::size_t have = 0;
  if (!buffers.usable() || !read_head(input, head.data(), head.size(), size, have) ||
      have < kPixelStart) {
    return false;
  }
  const Layout layout = lay_out(head.data(), have, size);
  const std::uint32_t said = le32(head.data() + kFileSizeOffset);  // 0 says nothing
  return layout.classic && (said == (size & 0xFFFFFFFFU) || said == 0) &&
         std::equal(kMaskPalette.begin(), kMaskPalette.end(),
                    reinterpret_cast<const std::uint8_t*>(head.data() + kHeaderSize)) &&
         map_pixels(input, layout, size, buffers.input_.get(), buffers.mask_.get(),
                    buffers.block_size_,
                    [](const char* stream, const char* mapped, std::size_t count) {
                      return std::equal(stream, stream + count, mapped);
                    });
}

}  // namespace kestrivel
