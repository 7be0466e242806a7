#include "files/utf16.h"

#include <cstdint>

namespace kestrivel {
namespace {

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

void append_utf8(std::string& out, std::uint32_t value) {
  if (value < 0x80) {
    out += static_cast<char>(value);
    return;
  }
  const int tail = value < 0x800 ? 1 : value < 0x10000 ? 2 : 3;
  out += static_cast<char>(((0xFFU << (7 - tail)) & 0xFFU) |
                           (value >> (6 * tail)));  // 110, 1110, 11110
  for (int shift = 6 * (tail - 1); shift >= 0; shift -= 6) {
    out += static_cast<char>(0x80 | ((value >> shift) & 0x3F));
  }
}

// The character at `text[at]`, as decode_utf8 reads it; with `surrogates`, a lone surrogate's
// three bytes too, as utf8_from_utf16 writes them.
Utf8Character decode(const std::string& text, std::size_t at, bool surrogates) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
  const std::uint8_t lead = byte(0);
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  if (length == 0 || at + length > text.size()) return {};
  std::uint32_t value = length == 1 ? lead : lead & (0x7FU >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {};
    value = (value << 6) | (byte(k) & 0x3FU);
  }
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF ||
      (!surrogates && value >= 0xD800 && value < 0xE000)) {
    return {};
  }
  return {value, length};
}

Utf8Character decode_utf8(const std::string& text, std::size_t at) {
  return decode(text, at, false);
}

std::string utf8_from_utf16(const char16_t* units, std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t value = units[i];
    if (is_high_surrogate(value) && i + 1 < count && is_low_surrogate(units[i + 1])) {
      value = 0x10000 + ((value - 0xD800) << 10) + (units[++i] - 0xDC00U);
    }
    append_utf8(out, value);
  }
  return out;
}

std::u16string utf16_from_utf8(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character character = decode(text, i, true);
    const std::uint32_t value = character.value;
    if (character.length == 0) {
      out += u'\uFFFD';
      ++i;  // the lead byte alone is replaced; what follows is read afresh
    } else if (value >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(value);  // surrogates included: they came from a lone unit
    }
    i += character.length;
  }
  return out;
}

}  // namespace kestrivel
