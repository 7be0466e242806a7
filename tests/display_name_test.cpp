#include "app/display_name.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kestrivel::test {
namespace {

// The characters a name may not show, as the summary and the progress display promise:
// C0 controls, DEL, C1 controls, the line and paragraph separators.
bool must_hide(std::uint32_t value) {
  return value <= 0x1F || (value >= 0x7F && value <= 0x9F) || value == 0x2028 || value == 0x2029;
}

// Every code point, encoded by the plain encoder between two letters: shown as it is, or
// as one '?' exactly when it is one of those; the letters around it as they are.
TEST(DisplayName, EveryCodePointShownOrHidden) {
  for (std::uint32_t value = 0; value <= 0x10FFFF; ++value) {
    if (value >= 0xD800 && value < 0xE000) continue;  // no UTF-8 for these
    const std::string expected = must_hide(value) ? "?" : utf8_encode(value);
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
  };
  for (const auto& c : cases) EXPECT_EQ(display_name(c.bytes), c.shown);
}

}  // namespace
}  // namespace kestrivel::test
