// PNG and GIF on Linux: libpng and giflib, linked into the programs.
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <istream>
#include <vector>

#include "picture/decoders.h"

namespace kestrivel {
namespace {

// libpng reads through the stream; a short read is an error, which libpng ends in a
// longjmp back to decode_png.
void read_png_data(png_structp png, png_bytep data, png_size_t length) {
  auto* input = static_cast<std::istream*>(png_get_io_ptr(png));
  if (!input->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length))) {
    png_error(png, "the file ends early");
  }
}
// Errors and warnings are told by the outcome alone, never on standard error.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

// The libpng structures of one read, let go however the read ends.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngRead()
      : png(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning)),
        info(png ? png_create_info_struct(png) : nullptr) {}
  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
  PngRead(const PngRead&) = delete;
  PngRead& operator=(const PngRead&) = delete;
};

int read_gif_data(GifFileType* gif, GifByteType* data, int length) {
  auto* input = static_cast<std::istream*>(gif->UserData);
  input->read(reinterpret_cast<char*>(data), length);
  return static_cast<int>(input->gcount());
}

// A giflib read, closed however it ends.
struct GifRead {
  GifFileType* gif = nullptr;
  int error = 0;
  explicit GifRead(std::istream& input) : gif(DGifOpen(&input, read_gif_data, &error)) {}
  ~GifRead() {
    if (gif) DGifCloseFile(gif, &error);
  }
  GifRead(const GifRead&) = delete;
  GifRead& operator=(const GifRead&) = delete;
};

}  // namespace

PictureMade decode_png(std::istream& input, RowSink& sink) {
  PngRead read;
  if (!read.info) return PictureMade::kTooLarge;
  // Every object a longjmp passes over is made before the setjmp: the row memory is
  // only resized after it.
  std::vector<std::uint8_t> rows;
  if (setjmp(png_jmpbuf(read.png))) return PictureMade::kDamaged;
  png_set_read_fn(read.png, &input, read_png_data);
  // Larger pictures are the sink's to refuse, as too large rather than damaged.
  png_set_user_limits(read.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(read.png, read.info);
  const png_uint_32 width = png_get_image_width(read.png, read.info);
  const png_uint_32 height = png_get_image_height(read.png, read.info);
  if (!sink.sized(width, height)) return PictureMade::kTooLarge;
  // Whatever the colour type: 8-bit red, green, blue and alpha. Palettes and greys are
  // expanded, a tRNS chunk becomes alpha, 16-bit channels are scaled (rounded, never cut to
  // their high byte), and a picture without alpha is opaque.
  png_set_expand(read.png);
  png_set_scale_16(read.png);
  png_set_gray_to_rgb(read.png);
  png_set_add_alpha(read.png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(read.png);
  png_read_update_info(read.png, read.info);
  const std::size_t row_size = std::size_t{width} * 4;
  if (png_get_rowbytes(read.png, read.info) != row_size) return PictureMade::kDamaged;
  if (passes == 1) {
    rows.resize(row_size);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(read.png, rows.data(), nullptr);
      sink.row(rows.data());
    }
    return PictureMade::kMade;
  }
  // An interlaced picture's rows are whole only after its last pass: it is held whole.
  rows.resize(row_size * height);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(read.png, &rows[row_size * y], nullptr);
  }
  for (png_uint_32 y = 0; y < height; ++y) sink.row(&rows[row_size * y]);
  return PictureMade::kMade;
}

PictureMade decode_gif(std::istream& input, RowSink& sink) {
  GifRead read{input};
  if (!read.gif)
    return read.error == D_GIF_ERR_NOT_ENOUGH_MEM ? PictureMade::kTooLarge : PictureMade::kDamaged;
  GifFileType* gif = read.gif;
  // The extensions before the first image: a graphic control's transparent index.
  int transparent = NO_TRANSPARENT_COLOR;
  for (GifRecordType type = UNDEFINED_RECORD_TYPE; type != IMAGE_DESC_RECORD_TYPE;) {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) {
      return PictureMade::kDamaged;
    }
    if (type != EXTENSION_RECORD_TYPE) continue;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return PictureMade::kDamaged;
    GraphicsControlBlock control;
    if (code == GRAPHICS_EXT_FUNC_CODE && block &&
        DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
      transparent = control.TransparentColor;
    }
    while (block) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return PictureMade::kDamaged;
    }
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) return PictureMade::kDamaged;
  const GifImageDesc& image = gif->Image;
  const ColorMapObject* colours = image.ColorMap ? image.ColorMap : gif->SColorMap;
  if (!colours || image.Width <= 0 || image.Height <= 0) {
    return PictureMade::kDamaged;
  }
  const auto width = static_cast<std::uint32_t>(image.Width);
  const auto height = static_cast<std::uint32_t>(image.Height);
  if (!sink.sized(width, height)) return PictureMade::kTooLarge;
  std::vector<GifPixelType> indices(std::size_t{width} * height);
  // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th
  // from 2, every 2nd from 1.
  const std::uint32_t starts[] = {0, 4, 2, 1};
  const std::uint32_t steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (image.Interlace ? 4 : 1); ++pass) {
    const std::uint32_t step = image.Interlace ? steps[pass] : 1;
    for (std::uint32_t y = image.Interlace ? starts[pass] : 0; y < height; y += step) {
      if (DGifGetLine(gif, &indices[std::size_t{width} * y], image.Width) == GIF_ERROR) {
        return PictureMade::kDamaged;
      }
    }
  }
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    const GifPixelType* from = &indices[std::size_t{width} * y];
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* to = &row[4 * x];
      const int index = from[x];
      // An index past the colour table is black, as viewers show it.
      const bool listed = index < colours->ColorCount;
      to[0] = listed ? colours->Colors[index].Red : 0;
      to[1] = listed ? colours->Colors[index].Green : 0;
      to[2] = listed ? colours->Colors[index].Blue : 0;
      to[3] = index == transparent ? 0 : 255;
    }
    sink.row(row.data());
  }
  return PictureMade::kMade;
}

}  // namespace kestrivel
