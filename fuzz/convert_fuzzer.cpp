// The converter on arbitrary file bytes, checked against the independent reference of the
// tests: converted exactly when byte 28 is 8, and then the mask is exactly the reference's
// (layout from the header fields, the palette from its rule, the RLE8 walk code by code),
// read in blocks of a size that the input picks, from 1 byte up, so that the RLE8 walk is
// cut at every kind of place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mask/mask_converter.h"
#include "tests/reference_mask.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

// Half the inputs are read in the converter's own blocks, the others in blocks of 1 to
// 700 bytes: past the longest RLE8 code, so both of its walks meet block edges.
std::size_t block_size_for(const std::uint8_t* data, std::size_t size) {
  std::uint32_t hash = 2166136261U;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619U;
  return hash % 2 == 0 ? kestrivel::MaskBuffers::kBlockSize : 1 + (hash >> 1) % 700;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream input{std::string(reinterpret_cast<const char*>(data), size)};
  const bool eight_bit = kestrivel::read_bit_count(input) == kestrivel::BitCount::kEight;
  require(eight_bit == (size >= 29 && data[28] == 8), "converted exactly when byte 28 is 8");
  if (!eight_bit) return 0;
  kestrivel::MaskBuffers buffers{block_size_for(data, size)};
  std::ostringstream written;
  require(kestrivel::write_mask(input, written, buffers) == kestrivel::MaskWritten::kComplete,
          "the whole mask is written");
  const std::string text = written.str();
  const std::vector<std::uint8_t> mask(text.begin(), text.end());
  require(mask == kestrivel::reference::mask({data, data + size}), "mask equals the reference");
  return 0;
}
