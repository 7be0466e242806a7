// Helpers shared by the tests: scratch directories, small bitmaps built by hand, and an
// independent statement of what a mask must hold.
#ifndef KESTRIVEL_TESTS_TEST_SUPPORT_H
#define KESTRIVEL_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/platform.h"
#include "mask/mask_converter.h"

namespace kestrivel::test {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

inline Bytes read_file(const fs::path& path) {
  std::ifstream in{path, std::ios::binary};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out{path, std::ios::binary | std::ios::trunc};
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out{path, std::ios::binary | std::ios::trunc};
  out << text;
}

inline void put_le(Bytes& bytes, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A bottom-up BMP with a 54-byte header, a full 256-entry palette and `rows` of pixel
// indices, each row padded to 4 bytes with `padding`. Palette entries 0 and 5 are black,
// all others grey, so a test can see that only the index counts, never the colour.
inline Bytes make_bitmap(const std::vector<Bytes>& rows, std::uint16_t bit_count = 8,
                         std::uint8_t padding = 0) {
  const std::size_t width = rows.empty() ? 0 : rows.front().size();
  const std::size_t stride = (width + 3) / 4 * 4;
  Bytes bmp(1078 + stride * rows.size(), 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  put_le(bmp, 2, static_cast<std::uint32_t>(bmp.size()), 4);
  put_le(bmp, 10, 1078, 4);
  put_le(bmp, 14, 40, 4);
  put_le(bmp, 18, static_cast<std::uint32_t>(width), 4);
  put_le(bmp, 22, static_cast<std::uint32_t>(rows.size()), 4);
  put_le(bmp, 26, 1, 2);
  put_le(bmp, 28, bit_count, 2);
  put_le(bmp, 34, static_cast<std::uint32_t>(stride * rows.size()), 4);
  for (int i = 1; i < 256; ++i) {
    if (i == 5) continue;
    for (int c = 0; c < 3; ++c) bmp[54 + 4 * i + c] = 0x80;
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t at = 1078 + r * stride;
    for (std::uint8_t index : rows[r]) bmp[at++] = index;
    for (std::size_t p = width; p < stride; ++p) bmp[at++] = padding;
  }
  return bmp;
}

// The awkward little image: 3 pixels wide, so every row has a padding byte (non-zero
// here), holding index 0, index 5 (black in the source palette) and index 255.
inline Bytes sprite_bitmap() { return make_bitmap({{0, 5, 255}, {7, 0, 0}}, 8, 0x7F); }

// What the mask of `input` must be: its first 54 bytes (zero past its end), the palette,
// and from offset 1078 on 0x00 where the input byte is 0, 0xFF elsewhere.
inline Bytes expected_mask(const Bytes& input) {
  Bytes mask(std::max<std::size_t>(input.size(), 1078), 0);
  for (std::size_t i = 0; i < 54 && i < input.size(); ++i) mask[i] = input[i];
  std::copy(kMaskPalette.begin(), kMaskPalette.end(), mask.begin() + 54);
  for (std::size_t i = 1078; i < input.size(); ++i) mask[i] = input[i] == 0 ? 0x00 : 0xFF;
  return mask;
}

// A fresh, empty directory for each test, removed afterwards.
class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("kestrivel-test-" + std::to_string(random()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::all, ignored);
    fs::remove_all(root_, ignored);
  }
  // The scratch directory as the program sees a directory: ending with the separator.
  std::string directory() const { return root_.string() + kDirectorySeparator; }
  std::vector<std::string> names_in(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

}  // namespace kestrivel::test

#endif
