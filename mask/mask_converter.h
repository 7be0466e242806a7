// The two-level mask of an 8-bit palettised bitmap: palette index 0 becomes black
// (0x00), every other index white (0xFF), under a fixed 256-entry palette.
#ifndef KESTRIVEL_MASK_MASK_CONVERTER_H
#define KESTRIVEL_MASK_MASK_CONVERTER_H

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace kestrivel {

enum class ConversionResult {
  kConverted,    // the whole mask was written
  kNot8Bit,      // byte 28 is not 8, or cannot be read; nothing was written
  kWriteFailed,  // the mask could not be written or completed; what was written is partial
};

// The mask's palette: 256 entries of blue, green, red, 0. Entry 0 is black, 255 white.
extern const std::array<std::uint8_t, 1024> kMaskPalette;

// True when `input` (positioned anywhere) has the byte 8 at offset 28, the low byte of
// the info header's bit count. False when it is another value or cannot be read.
bool is_8bit_bitmap(std::istream& input);

// Writes the mask of the seekable `input` to `output`: a 54-byte header, kMaskPalette,
// then one byte per input pixel byte, 0 for index 0 and 0xFF for any other index.
// - A classic bitmap (40-byte info header, 256 colours, pixels at 1078) keeps its header.
// - Any other 8-bit bitmap whose layout is known (OS/2 2.x, version 4 and 5 headers, short
//   palettes, pixels after a gap) gets the classic layout with its own picture fields; in
//   an RLE8 bitmap only the indices are mapped, so the mask decodes to the same runs.
// - Anything else keeps its first 54 bytes (0 past the end of a short input) and has every
//   byte from offset 1078 on mapped: its layout is unknown, so it is taken as classic.
// Returns false when a read or write fails part-way.
bool write_mask(std::istream& input, std::ostream& output);

// Opens the bitmap at `dropped_path` and, when its byte 28 is 8, hands it to `write_output`,
// which creates the mask's file, writes the mask into it (write_mask) and says whether all
// of it reached the file: kConverted if so, kWriteFailed if not. On kNot8Bit (byte 28 is
// another value, or the file cannot be read) `write_output` is never called, so no file is
// created or touched.
ConversionResult convert_to_mask(const std::string& dropped_path,
                                 const std::function<bool(std::istream& input)>& write_output);

}  // namespace kestrivel

#endif
