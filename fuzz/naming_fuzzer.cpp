// The naming on arbitrary directories, dropped paths, separators and 32-bit trim counts,
// checked against a reference written out here: either no name, or the directory, a
// prefix of the base name as long as the cut position, and "o8.bmp".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "naming/output_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider{data, size};
  const std::int32_t trim_count = provider.ConsumeIntegral<std::int32_t>();
  const char separator = provider.ConsumeBool() ? '\\' : '/';
  const std::string directory = provider.ConsumeRandomLengthString(64);
  const std::string dropped = provider.ConsumeRemainingBytesAsString();

  // Reference: walk back to the last separator, then to the last dot of what follows.
  std::size_t base_start = dropped.size();
  while (base_start > 0 && dropped[base_start - 1] != separator) --base_start;
  long long dot = -1;
  for (std::size_t i = base_start; i < dropped.size(); ++i) {
    if (dropped[i] == '.') dot = static_cast<long long>(i - base_start);
  }
  const long long base_length = static_cast<long long>(dropped.size() - base_start);
  const long long cut = dot - static_cast<long long>(trim_count);
  const bool named = dot >= 0 && cut >= 0 && cut <= base_length;

  const auto path = kestrivel::derive_output_path(directory, dropped, trim_count, separator);
  const bool ok = named ? path && *path == directory + dropped.substr(base_start, cut) + "o8.bmp"
                        : !path.has_value();
  if (!ok) {
    std::fprintf(stderr, "naming differs from the reference (trim %d)\n", trim_count);
    std::abort();
  }
  return 0;
}
