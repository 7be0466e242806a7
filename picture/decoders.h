// The decoders behind make_8bit, inside picture/: each reads one kind of picture from a
// seekable stream and hands it on row by row, top row first, as red, green, blue and
// alpha bytes, 8 bits each.
#ifndef KESTRIVEL_PICTURE_DECODERS_H
#define KESTRIVEL_PICTURE_DECODERS_H

#include <cstdint>
#include <iosfwd>

#include "picture/picture.h"

namespace kestrivel {

// Where a decoder's rows go.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Told the picture's size before any pixel's memory is taken: false refuses it, and the
  // decoder ends with kTooLarge.
  virtual bool sized(std::uint32_t width, std::uint32_t height) = 0;
  // One row of width x 4 bytes, each row once, top row first.
  virtual void row(const std::uint8_t* rgba) = 0;
};

// The picture `input` holds, from its start, to `sink`: kMade when every row was handed on;
// kDamaged when it cannot be read to its end (rows handed on so far are to be dropped);
// kTooLarge when the sink refused its size or memory ran out.
PictureMade decode_png(std::istream& input, RowSink& sink);
// The first image of a GIF, at its own size (as the Windows Imaging Component gives it).
PictureMade decode_gif(std::istream& input, RowSink& sink);
// A bitmap of 24 or 32 bits a pixel, uncompressed or with colour masks. Where a 32-bit
// bitmap without an alpha mask has 0 in every fourth byte, it is opaque.
PictureMade decode_bitmap(std::istream& input, RowSink& sink);

// True when `head`, `size` bytes, begins a bitmap decode_bitmap reads.
bool is_decodable_bitmap(const unsigned char* head, std::size_t size);

}  // namespace kestrivel

#endif
