// The two-level mask of an 8-bit palettised bitmap: palette index 0 becomes black
// (0x00), every other index white (0xFF), under a fixed 256-entry palette.
#ifndef KESTRIVEL_MASK_MASK_CONVERTER_H
#define KESTRIVEL_MASK_MASK_CONVERTER_H

#include <array>
#include <cstdint>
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

// Writes the mask of `input` to `output`: input bytes 0-53 (zero past the end of a short
// input), kMaskPalette, then one byte per input byte from offset 1078 to the end, 0 for 0
// and 0xFF for anything else. Pixels always start at 1078, whatever the header says.
// Returns false when a read or write fails part-way.
bool write_mask(std::istream& input, std::ostream& output);

// Converts the bitmap at `dropped_path` into a mask at `output_path`. On kNot8Bit the
// output path is not opened; otherwise an existing file there is replaced without warning.
ConversionResult convert_to_mask(const std::string& dropped_path, const std::string& output_path);

}  // namespace kestrivel

#endif
