// The converter on arbitrary file bytes, checked against the independent reference of the
// tests: converted exactly when byte 28 is 8, and then the mask is exactly the reference's
// (layout from the header fields, the palette from its rule, the RLE8 walk code by code).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mask/mask_converter.h"
#include "tests/reference_mask.h"

namespace {

// A directory of this process's own for the input file, removed when the fuzzer ends.
char scratch_directory[] = "/tmp/kestrivel-fuzz-XXXXXX";

void remove_scratch() {
  const std::string directory = scratch_directory;
  std::remove((directory + "/in.bmp").c_str());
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
  const std::string input = scratch() + "in.bmp";
  {
    std::ofstream file{input, std::ios::binary | std::ios::trunc};
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  bool asked_to_write = false;
  std::ostringstream written;
  const kestrivel::ConversionResult result =
      kestrivel::convert_to_mask(input, [&](std::istream& bitmap) {
        asked_to_write = true;
        return kestrivel::write_mask(bitmap, written);
      });
  if (size < 29 || data[28] != 8) {
    require(result == kestrivel::ConversionResult::kNot8Bit,
            "refused exactly when byte 28 is not 8");
    require(!asked_to_write, "nothing written when refused");
    return 0;
  }
  require(result == kestrivel::ConversionResult::kConverted, "converted when byte 28 is 8");
  const std::string text = written.str();
  const std::vector<std::uint8_t> mask(text.begin(), text.end());
  require(mask == kestrivel::reference::mask({data, data + size}), "mask equals the reference");
  return 0;
}
