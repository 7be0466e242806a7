// The two-level mask of an 8-bit palettised bitmap: palette index 0 becomes black
// (0x00), every other index white (0xFF), under a fixed 256-entry palette.
#ifndef KESTRIVEL_MASK_MASK_CONVERTER_H
#define KESTRIVEL_MASK_MASK_CONVERTER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

namespace kestrivel {

// How writing a mask ended.
enum class MaskWritten {
  kComplete,
  kReadFailed,   // the input could not be read to the end of the size it had at the start
  kWriteFailed,  // the output took fewer bytes than it was given, or no memory was had
};

// The memory a conversion works in, taken once, before any file is created, and used for
// every mask of a run: blocks of `block_size` bytes, two where the input is RLE8. Small
// blocks are for tests of what crosses a block's edge.
class MaskBuffers {
 public:
  static constexpr std::size_t kBlockSize = std::size_t{256} * 1024;
  explicit MaskBuffers(std::size_t block_size = kBlockSize);
  // False when the memory could not be had: nothing can be converted then.
  bool usable() const { return input_ != nullptr && mask_ != nullptr; }

 private:
  friend MaskWritten write_mask(std::istream& input, std::ostream& output, MaskBuffers& buffers);
  friend bool is_mask(std::istream& input, MaskBuffers& buffers);
  std::size_t block_size_;
  std::unique_ptr<char[]> input_;
  std::unique_ptr<char[]> mask_;
};

// The mask's palette: 256 entries of blue, green, red, 0. Entry 0 is black, 255 white.
extern const std::array<std::uint8_t, 1024> kMaskPalette;

// What the low byte of the info header's bit count, at offset 28, says of an input.
enum class BitCount {
  kEight,       // the byte is 8
  kOther,       // another value, or the input ends before it
  kUnreadable,  // the input is long enough to hold it, but the read failed
};

// The bit count of `input` (positioned anywhere, seekable).
BitCount read_bit_count(std::istream& input);

// Writes the mask of the seekable `input` to `output`, working in `buffers`: a 54-byte
// header, kMaskPalette, then one byte per input pixel byte, 0 for index 0 and 0xFF for any
// other index.
// - A classic bitmap (40-byte info header, 256 colours, pixels at 1078) keeps its header.
// - Any other 8-bit bitmap whose layout is known (OS/2 2.x, version 4 and 5 headers, short
//   palettes, pixels after a gap) gets the classic layout with its own picture fields; in
//   an RLE8 bitmap only the indices are mapped, so the mask decodes to the same runs.
// - Anything else keeps its first 54 bytes (0 past the end of a short input) and has every
//   byte from offset 1078 on mapped: its layout is unknown, so it is taken as classic.
// Says whether the mask is complete, or which side failed first.
MaskWritten write_mask(std::istream& input, std::ostream& output, MaskBuffers& buffers);

// True when the seekable `input` is exactly a mask this program writes of a bitmap: in the
// classic layout, of the size its header says (or 0), with kMaskPalette, and its own mask
// (every index 0x00 or 0xFF, in an RLE8 stream too). Read in `buffers` up to its first
// byte that is not.
bool is_mask(std::istream& input, MaskBuffers& buffers);

}  // namespace kestrivel

#endif
