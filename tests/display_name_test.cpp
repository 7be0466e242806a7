#include "app/display_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "test_support.h"

namespace kestrivel::test {
namespace {

// The characters that draw nothing, from Unicode's own data: the format characters
// (category Cf, UnicodeData.txt) and the default-ignorable code points
// (DerivedCoreProperties.txt). The program's table is written out by hand.
std::set<std::uint32_t> format_characters() {
  std::set<std::uint32_t> format;
  for (const UnicodeEntry& entry : unicode_data()) {
    if (entry.category == "Cf") format.insert(entry.value);
  }
  for (const char* path : {"/usr/share/unicode/DerivedCoreProperties.txt",
                           "Z:/usr/share/unicode/DerivedCoreProperties.txt"}) {
    std::ifstream data(path);
    std::string line;
    bool found = false;
    while (std::getline(data, line)) {
      // FIRST[..LAST] ; PROPERTY # comment
      const std::size_t semicolon = line.find(';');
      if (line.empty() || line[0] == '#' || semicolon == std::string::npos) continue;
      if (line.compare(line.find_first_not_of(' ', semicolon + 1), 28,
                       "Default_Ignorable_Code_Point") != 0) {
        continue;
      }
      found = true;
      const std::uint32_t first = static_cast<std::uint32_t>(std::stoul(line, nullptr, 16));
      const std::size_t dots = line.find("..");
      const std::uint32_t last =
          dots != std::string::npos && dots < semicolon
              ? static_cast<std::uint32_t>(std::stoul(line.substr(dots + 2), nullptr, 16))
              : first;
      for (std::uint32_t value = first; value <= last; ++value) format.insert(value);
    }
    if (found) break;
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
  ASSERT_EQ(format.count(0x3164), 1u)
      << "no default-ignorable code points (DerivedCoreProperties.txt)";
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

// The characters of `text`, valid UTF-8, one string each.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> split;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 || split.empty()) {
      split.emplace_back(1, c);
    } else {
      split.back() += c;
    }
  }
  return split;
}

// Names of every length up to well past the limit, of one- to four-byte characters, with
// extensions of every kind of length: a name of at most 60 characters is shown whole; a
// longer one is exactly 60, its start, one "…" and its end, and keeps its whole extension
// where that is at most half of them, else the extension's end.
TEST(ShortName, LongNamesKeepTheirStartAndTheirExtension) {
  const std::string ellipsis = "\u2026";
  for (const std::string& letter : {std::string("n"), std::string("\u00e9"), std::string("\u732b"),
                                    std::string("\U0001F600")}) {
    for (const std::size_t extension : {0, 3, 6, 29, 30, 31, 70}) {
      for (std::size_t length = 0; length <= 140; ++length) {
        std::vector<std::string> name;
        for (std::size_t i = 0; i < length; ++i) name.push_back(i % 7 == 3 ? "k" : letter);
        if (extension > 0) {
          name.push_back(".");
          for (std::size_t i = 1; i < extension; ++i) name.push_back(i % 2 == 0 ? "b" : letter);
        }
        std::string whole;
        for (const std::string& c : name) whole += c;
        SCOPED_TRACE(whole);
        const std::vector<std::string> shown = characters(short_name(whole));
        if (name.size() <= 60) {
          ASSERT_EQ(shown, name);
          continue;
        }
        ASSERT_EQ(shown.size(), 60u);
        const auto at = std::find(shown.begin(), shown.end(), ellipsis);
        ASSERT_NE(at, shown.end());
        const auto head = static_cast<std::size_t>(at - shown.begin());
        const std::size_t tail = 59 - head;
        EXPECT_TRUE(std::equal(shown.begin(), at, name.begin()));
        EXPECT_TRUE(
            std::equal(at + 1, shown.end(), name.end() - static_cast<std::ptrdiff_t>(tail)));
        EXPECT_GE(tail, 20u);
        EXPECT_EQ(tail, std::max<std::size_t>(20, std::min<std::size_t>(extension, 30)));
      }
    }
  }
}

// What is hidden is hidden before it is counted, and a longest of its own (a folder's path).
TEST(ShortName, HidesFirstAndTakesALongestOfItsOwn) {
  EXPECT_EQ(short_name(std::string(70, '\x1B')),
            std::string(39, '?') + "\u2026" + std::string(20, '?'));
  EXPECT_EQ(short_name("/home/" + std::string(120, 'd') + "/game/", 100),
            "/home/" + std::string(60, 'd') + "\u2026" + std::string(27, 'd') + "/game/");
}

}  // namespace
}  // namespace kestrivel::test
