// The settings text on arbitrary bytes, checked against a reference parse written out
// here: after a UTF-8 byte-order mark, or of the text a UTF-16 one starts, white space, an
// optional sign, decimal digits; the value when it fits in 32 bits, else (or with no
// digits at all) the default 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "naming/output_name.h"

namespace {

std::int32_t reference_number(const std::string& text) {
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

// The text as the number rule sees it: after a UTF-8 mark the rest; after a UTF-16 mark
// one character per whole unit, ASCII as itself and anything else as a non-digit.
std::int32_t reference(const std::string& text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) return reference_number(text.substr(3));
  const bool little = text.rfind("\xFF\xFE", 0) == 0;
  if (!little && text.rfind("\xFE\xFF", 0) != 0) return reference_number(text);
  std::string units;
  for (std::size_t i = 2; i + 1 < text.size(); i += 2) {
    const auto low = static_cast<unsigned char>(text[little ? i : i + 1]);
    const auto high = static_cast<unsigned char>(text[little ? i + 1 : i]);
    units += high == 0 && low < 0x80 ? static_cast<char>(low) : '\x7F';
  }
  return reference_number(units);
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
