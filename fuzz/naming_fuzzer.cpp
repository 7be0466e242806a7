// The naming on arbitrary directories, dropped paths, separators and 32-bit trim counts,
// checked against a reference written out here: either no name, or the directory, a
// prefix of the base name as long as the cut position, and "o8.bmp"; positions count code
// points in a base name that is valid UTF-8, bytes in any other.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "naming/output_name.h"

namespace {

// The byte offset of every character of `name`, then its size. Decodes each sequence to its
// value and refuses overlong forms, surrogates and values past U+10FFFF; a name with any
// invalid sequence has one character per byte.
std::vector<std::size_t> reference_characters(const std::string& name) {
  auto sequence = [&](std::size_t i) -> std::size_t {  // its length, or 0 when invalid
    const auto lead = static_cast<unsigned char>(name[i]);
    const std::size_t length = (lead & 0x80) == 0x00   ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || i + length > name.size()) return 0;
    std::uint32_t value = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      if ((next & 0xC0) != 0x80) return 0;
      value = (value << 6) | (next & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) {
      return 0;
    }
    return length;
  };
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = sequence(i);
    if (length == 0) {
      offsets.clear();
      for (std::size_t k = 0; k < name.size(); ++k) offsets.push_back(k);
      break;
    }
    offsets.push_back(i);
    i += length;
  }
  offsets.push_back(name.size());
  return offsets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider{data, size};
  const std::int32_t trim_count = provider.ConsumeIntegral<std::int32_t>();
  const char separator = provider.ConsumeBool() ? '\\' : '/';
  const std::string directory = provider.ConsumeRandomLengthString(64);
  const std::string dropped = provider.ConsumeRemainingBytesAsString();

  // Reference: walk back to the last separator, then to the last dot of what follows.
  std::size_t base_start = dropped.size();
  while (base_start > 0 && dropped[base_start - 1] != separator) --base_start;
  const std::string base = dropped.substr(base_start);
  const std::vector<std::size_t> characters = reference_characters(base);
  long long dot = -1;
  for (std::size_t c = 0; c + 1 < characters.size(); ++c) {
    if (base[characters[c]] == '.') dot = static_cast<long long>(c);
  }
  const long long cut = dot - static_cast<long long>(trim_count);
  const auto length = static_cast<long long>(characters.size()) - 1;
  const bool named = dot >= 0 && cut >= 0 && cut <= length;

  const auto path = kestrivel::derive_output_path(directory, dropped, trim_count, separator);
  const bool ok =
      named
          ? path && *path == directory + base.substr(0, characters[static_cast<std::size_t>(cut)]) +
                                 "o8.bmp"
          : !path.has_value();
  if (!ok) {
    std::fprintf(stderr, "naming differs from the reference (trim %d)\n", trim_count);
    std::abort();
  }
  return 0;
}
