// A picture made 8-bit from arbitrary file bytes, through the decoders the Linux programs
// link (libpng, giflib) and the bitmap reader: never a crash, a leak or a read out of
// bounds, and whenever a bitmap is made, one the program knows as its own, in the classic
// layout, of a size within the limit, as long as its rows take.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "picture/picture.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

std::uint32_t le(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream input{bytes};
  const bool picture = kestrivel::is_picture(input);
  std::string bitmap;
  // A key from the input's last bytes, so that both ways are taken.
  const std::optional<kestrivel::Rgb> key =
      size > 3 && data[size - 1] % 2 == 0
          ? std::optional<kestrivel::Rgb>({data[size - 1], data[size - 2], data[size - 3]})
          : std::nullopt;
  const kestrivel::PictureMade made = kestrivel::make_8bit(input, key, bitmap);
  require((made == kestrivel::PictureMade::kNotAPicture) == !picture,
          "refused as no picture exactly when it is none");
  if (made != kestrivel::PictureMade::kMade) {
    require(bitmap.empty(), "nothing made on a refusal");
    return 0;
  }
  std::istringstream made_input{bitmap};
  require(kestrivel::is_made_bitmap(made_input), "known as made");
  const std::uint32_t width = le(bitmap, 18);
  const std::uint32_t height = le(bitmap, 22);
  require(width > 0 && height > 0 && std::uint64_t{width} * height <= kestrivel::kMaxPicturePixels,
          "a size within the limit");
  const std::size_t stride = (std::size_t{width} + 3) / 4 * 4;
  require(bitmap.size() == 1078 + stride * height, "the size its rows take");
  return 0;
}
