// The converter on arbitrary file bytes, checked against a reference written out here:
// converted exactly when byte 28 is 8; the mask is the input's first 54 bytes (zero past
// a short input's end), the palette, then 0x00 for 0 and 0xFF for anything else.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mask/mask_converter.h"

namespace {

// The palette from its documented rule and fixed entries, independent of the code's table.
std::array<std::uint8_t, 1024> reference_palette() {
  // {blue, green, red, index}
  const std::array<std::array<std::uint8_t, 4>, 20> fixed = {{
      {0, 0, 0, 0},         {0, 0, 128, 1},     {0, 128, 0, 2},       {0, 128, 128, 3},
      {128, 0, 0, 4},       {128, 0, 128, 5},   {128, 128, 0, 6},     {192, 192, 192, 7},
      {192, 220, 192, 8},   {240, 202, 166, 9}, {240, 251, 255, 246}, {164, 160, 160, 247},
      {128, 128, 128, 248}, {0, 0, 255, 249},   {0, 255, 0, 250},     {0, 255, 255, 251},
      {255, 0, 0, 252},     {255, 0, 255, 253}, {255, 255, 0, 254},   {255, 255, 255, 255},
  }};
  std::array<std::uint8_t, 1024> palette{};
  for (std::size_t i = 10; i <= 245; ++i) {
    palette[4 * i] = static_cast<std::uint8_t>(64 * (i / 64));
    palette[4 * i + 1] = static_cast<std::uint8_t>(32 * ((i / 8) % 8));
    palette[4 * i + 2] = static_cast<std::uint8_t>(32 * (i % 8));
  }
  for (const auto& entry : fixed) {
    for (std::size_t c = 0; c < 3; ++c) palette[std::size_t{4} * entry[3] + c] = entry[c];
  }
  return palette;
}

// A directory of this process's own for the two files, removed when the fuzzer ends.
char scratch_directory[] = "/tmp/kestrivel-fuzz-XXXXXX";

void remove_scratch() {
  const std::string directory = scratch_directory;
  std::remove((directory + "/in.bmp").c_str());
  std::remove((directory + "/out.bmp").c_str());
  rmdir(directory.c_str());
}

std::string scratch() {
  static const bool made = [] {
    if (mkdtemp(scratch_directory) == nullptr) std::abort();
    return std::atexit(remove_scratch) == 0;
  }();
  (void)made;
  return std::string(scratch_directory) + "/";
}

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint8_t, 1024> palette = reference_palette();
  const std::string input = scratch() + "in.bmp";
  const std::string output = scratch() + "out.bmp";
  {
    std::ofstream file{input, std::ios::binary | std::ios::trunc};
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::remove(output.c_str());

  const kestrivel::ConversionResult result = kestrivel::convert_to_mask(input, output);
  std::ifstream written{output, std::ios::binary};
  if (size < 29 || data[28] != 8) {
    require(result == kestrivel::ConversionResult::kNot8Bit,
            "refused exactly when byte 28 is not 8");
    require(!written.is_open(), "nothing written when refused");
    return 0;
  }
  require(result == kestrivel::ConversionResult::kConverted, "converted when byte 28 is 8");
  const std::vector<std::uint8_t> mask(std::istreambuf_iterator<char>(written), {});
  require(mask.size() == std::max<std::size_t>(size, 1078), "mask size");
  for (std::size_t i = 0; i < 54; ++i)
    require(mask[i] == (i < size ? data[i] : 0), "header copied");
  for (std::size_t i = 0; i < 1024; ++i) require(mask[54 + i] == palette[i], "palette");
  for (std::size_t i = 1078; i < size; ++i)
    require(mask[i] == (data[i] == 0 ? 0x00 : 0xFF), "pixel map");
  return 0;
}
