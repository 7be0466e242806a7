// The settings text on arbitrary bytes, checked against a reference parse written out
// here: white space, an optional sign, decimal digits; the value when it fits in 32
// bits, else (or with no digits at all) the default 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "naming/output_name.h"

namespace {

std::int32_t reference(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::string(" \t\n\v\f\r").find(text[i]) != std::string::npos) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits_start = i;
  long long magnitude = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), 1LL << 40);  // saturate: past any int32
    ++i;
  }
  if (i == digits_start) return 1;
  const long long value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return 1;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream settings{text};
  const std::int32_t got = kestrivel::read_trim_count(settings);
  if (got != reference(text)) {
    std::fprintf(stderr, "trim count %d, reference %d\n", got, reference(text));
    std::abort();
  }
  return 0;
}
