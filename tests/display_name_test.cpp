#include "app/display_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "test_support.h"

namespace kestrivel::test {
namespace {

// Unicode's format characters (category Cf), from Unicode's own data: the program's table
// is written out by hand.
std::set<std::uint32_t> format_characters() {
  std::set<std::uint32_t> format;
  for (const UnicodeEntry& entry : unicode_data()) {
    if (entry.category == "Cf") format.insert(entry.value);
  }
  return format;
}

// The characters a name may not show, as the summary and the progress display promise:
// C0 controls, DEL, C1 controls, the line and paragraph separators, and every format
// character but the zero-width non-joiner and joiner.
bool must_hide(std::uint32_t value, const std::set<std::uint32_t>& format) {
  return value <= 0x1F || (value >= 0x7F && value <= 0x9F) || value == 0x2028 || value == 0x2029 ||
         (format.count(value) != 0 && value != 0x200C && value != 0x200D);
}

// Every code point, encoded by the plain encoder between two letters: shown as it is, or
// as one '?' exactly when it is one of those; the letters around it as they are.
TEST(DisplayName, EveryCodePointShownOrHidden) {
  const std::set<std::uint32_t> format = format_characters();
  ASSERT_GT(format.size(), 100u) << "Unicode's data not found (the unicode-data package)";
  ASSERT_EQ(format.count(0x202E), 1u);
  for (std::uint32_t value = 0; value <= 0x10FFFF; ++value) {
    if (value >= 0xD800 && value < 0xE000) continue;  // no UTF-8 for these
    const std::string expected = must_hide(value, format) ? "?" : utf8_encode(value);
    ASSERT_EQ(display_name("a" + utf8_encode(value) + "z"), "a" + expected + "z")
        << std::hex << value;
  }
}

// Bytes that are part of no valid character are each one '?': every byte alone after a
// letter, surrogates, overlong forms, a sequence cut short, and what follows is read
// afresh.
TEST(DisplayName, BytesOfNoCharacterAreEachOneQuestionMark) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    ASSERT_EQ(display_name(std::string("a") + static_cast<char>(byte) + "z"), "a?z") << byte;
  }
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"\xED\xA0\x80", "???"},  // a surrogate, as Windows allows it in names
      {"\xC0\xAF", "??"},       // overlong '/'
      {"\xE2\x80", "??"},       // cut short
      {"\xE2\x80z", "??z"},
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
      {"\x1B[31mred\x1B[0m", "?[31mred?[0m"},
      // U+202E: the name would read as "rlo…exe.png", and the names after it reversed
      {"rlo\xE2\x80\xAEgnp.exe_c.bmp, a_c.bmp", "rlo?gnp.exe_c.bmp, a_c.bmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_name(c.bytes), c.shown);
}

}  // namespace
}  // namespace kestrivel::test
