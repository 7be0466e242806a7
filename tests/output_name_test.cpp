#include "naming/output_name.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "test_support.h"

namespace kestrivel::test {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct NamingCase {
  std::string dropped_path;
  std::int32_t trim_count;
  std::optional<std::string> expected;  // after the program directory D:\imaging\ (empty: no name)
};

void PrintTo(const NamingCase& c, std::ostream* os) {
  *os << c.dropped_path << " trim " << c.trim_count;
}

class DeriveOutputPathTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(DeriveOutputPathTest, CutsTheBaseNameBeforeItsLastDot) {
  const NamingCase& c = GetParam();
  const auto path = derive_output_path("D:\\imaging\\", c.dropped_path, c.trim_count, '\\');
  if (c.expected) {
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, "D:\\imaging\\" + *c.expected);
  } else {
    EXPECT_FALSE(path.has_value()) << *path;
  }
}

// The worked examples for E:\art\rock_c.bmp (dot index 6): cut position = 6 - trim count.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, DeriveOutputPathTest,
                         ::testing::ValuesIn(std::vector<NamingCase>{
                             {"E:\\art\\rock_c.bmp", 1, "rock_o8.bmp"},
                             {"E:\\art\\rock_c.bmp", 0, "rock_co8.bmp"},
                             {"E:\\art\\rock_c.bmp", 2, "rocko8.bmp"},
                             {"E:\\art\\rock_c.bmp", 6, "o8.bmp"},
                             {"E:\\art\\rock_c.bmp", -1, "rock_c.o8.bmp"},
                             {"E:\\art\\rock_c.bmp", -4, "rock_c.bmpo8.bmp"},
                         }));

// Which dot, which separator.
INSTANTIATE_TEST_SUITE_P(BaseNames, DeriveOutputPathTest,
                         ::testing::ValuesIn(std::vector<NamingCase>{
                             {"E:\\art\\a.b.c.bmp", 1, "a.b.o8.bmp"},
                             {"wall_c.bmp", 1, "wall_o8.bmp"},
                             {"E:\\my.art\\wall_c.bmp", 1, "wall_o8.bmp"},
                             {"E:\\art/x\\pic/wall_c.bmp", 1, "pic/wall_o8.bmp"},
                             {"E:\\art\\.bmp", 0, "o8.bmp"},
                         }));

// Trim counts and the dot's position count characters (code points) in a name that is
// valid UTF-8, bytes in any other: counted by hand, character by character.
INSTANTIATE_TEST_SUITE_P(Characters, DeriveOutputPathTest,
                         ::testing::ValuesIn(std::vector<NamingCase>{
                             {"E:\\art\\кот.bmp", 1, "коo8.bmp"},
                             {"E:\\art\\спрайт_c.bmp", 1, "спрайт_o8.bmp"},
                             {"E:\\art\\スプライト_c.bmp", 1, "スプライト_o8.bmp"},
                             {"E:\\art\\スプライト.bmp", 2, "スプラo8.bmp"},
                             {"E:\\art\\a\U0001F408.bmp", 1, "ao8.bmp"},
                             {"E:\\art\\\U0001F408b.bmp", 1, "\U0001F408o8.bmp"},
                             // Scripts of three-byte letters: Devanagari (the last code
                             // point is a vowel sign) and Thai.
                             {"E:\\art\\नमस्ते.bmp", 1, "नमस्तo8.bmp"},
                             {"E:\\art\\कमल_c.bmp", 1, "कमल_o8.bmp"},
                             {"E:\\art\\แมว.bmp", 2, "แo8.bmp"},
                             {"E:\\art\\ภาพ_c.bmp", 3, "ภาo8.bmp"},
                             {"E:\\art\\кот.бмп", -2, "кот.бo8.bmp"},
                             {"E:\\art\\кот.bmp", 3, "o8.bmp"},
                             {"E:\\art\\кот.bmp", 4, std::nullopt},  // 6 bytes, but 3 characters
                             {"E:\\art\\кот.бмп", -5, std::nullopt},
                             // Not UTF-8: "кот" in code page 1251, a cut sequence, a surrogate.
                             {"E:\\art\\\xEA\xEE\xF2.bmp", 1, "\xEA\xEEo8.bmp"},
                             {"E:\\art\\ко\xD1.bmp", 1, "коo8.bmp"},
                             {"E:\\art\\a\xED\xA0\x80.bmp", 1, "a\xED\xA0o8.bmp"},
                             {"E:\\art\\\xC0\xAE_c.bmp", 1, "\xC0\xAE_o8.bmp"},
                             // Lead bytes UTF-8 never uses, with continuation bytes after them:
                             // a form past U+10FFFF and an obsolete six-byte form.
                             {"E:\\art\\\xF5\x80\x80\x80_c.bmp", 3, "\xF5\x80\x80o8.bmp"},
                             {"E:\\art\\\xFC\x84\x80\x80\x80\x80_c.bmp", 3,
                              "\xFC\x84\x80\x80\x80o8.bmp"},
                             // A lead byte followed by no continuation byte, then valid
                             // characters: the whole name is cut by bytes, "кот" included.
                             {"E:\\art\\\xD0"
                              "Aкот.bmp",
                              3,
                              "\xD0"
                              "A\xD0\xBA\xD0o8.bmp"},
                         }));

// No dot in the base name, or a cut before its start or past its end: no name at all.
INSTANTIATE_TEST_SUITE_P(NoName, DeriveOutputPathTest,
                         ::testing::ValuesIn(std::vector<NamingCase>{
                             {"E:\\art\\rock_c", 1, std::nullopt},
                             {"E:\\my.art\\rock_c", 0, std::nullopt},
                             {"E:\\art\\", 0, std::nullopt},
                             {"", 0, std::nullopt},
                             {"E:\\art\\rock_c.bmp", 7, std::nullopt},
                             {"E:\\art\\rock_c.bmp", -5, std::nullopt},
                             {"E:\\art\\rock_c.bmp", kMax, std::nullopt},
                             {"E:\\art\\rock_c.bmp", kMin, std::nullopt},
                         }));

// Names are cut by characters exactly when the whole base name is valid UTF-8, told by an
// independent reference: the set of valid sequences made by encoding every Unicode scalar
// value (U+0000 to U+10FFFF without the surrogates), and a name is valid when it splits
// into members of that set. Checked for every sequence of 1 and 2 bytes, and for every
// sequence of 3 and 4 bytes over an alphabet that holds every class of byte UTF-8 tells
// apart, each at both ends of its range: ASCII (with the dot and the separator), the four
// ranges of continuation bytes that the leads E0, ED, F0 and F4 narrow the second byte to,
// the leads that begin no sequence (C0, C1, F5 to FF), and the leads of two, three and four
// bytes, with E0, ED, F0 and F4 apart. Validity depends on nothing but which class each
// byte is in, so this is every case of 3 and 4 bytes. Each sequence stands before "é.bmp"
// and is cut with trim count 1: by characters the whole "é" goes, by bytes only its second
// byte, so the decision always shows.
TEST(DeriveOutputPath, CutsByCharactersExactlyWhenTheWholeNameIsValidUtf8) {
  std::vector<bool> valid_short(1 << 24);  // sequences of 1 to 3 bytes, by length and value
  std::vector<std::uint32_t> valid_long;   // 4-byte sequences, as 32-bit values
  const auto key = [](const std::string& bytes) {
    std::uint32_t value = 0;
    for (const char c : bytes) value = value << 8 | static_cast<std::uint8_t>(c);
    return value;
  };
  for (std::uint32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
    if (scalar >= 0xD800 && scalar < 0xE000) continue;
    const std::string bytes = utf8_encode(scalar);
    if (bytes.size() == 4) {
      valid_long.push_back(key(bytes));
    } else {
      valid_short[(bytes.size() - 1) << 22 | key(bytes)] = true;  // the lengths keep apart
    }
  }
  std::sort(valid_long.begin(), valid_long.end());
  const auto is_member = [&](const std::string& bytes) {
    if (bytes.size() == 4) {
      return std::binary_search(valid_long.begin(), valid_long.end(), key(bytes));
    }
    return static_cast<bool>(valid_short[(bytes.size() - 1) << 22 | key(bytes)]);
  };
  const auto reference_valid = [&](const std::string& name) {
    for (std::size_t i = 0; i < name.size();) {
      std::size_t length = 1;
      while (length <= 4 && (i + length > name.size() || !is_member(name.substr(i, length)))) {
        ++length;
      }
      if (length > 4) return false;
      i += length;
    }
    return true;
  };
  std::size_t checked = 0;
  std::size_t failures = 0;
  const auto check = [&](const std::string& sequence) {
    // The base name is what follows the last separator, wherever the sequence has one.
    const std::string base = sequence.substr(sequence.rfind('/') + 1);
    const std::string expected = "d/" + base + (reference_valid(base) ? "" : "\xC3") + "o8.bmp";
    const auto got = derive_output_path("d/", sequence + "é.bmp", 1, '/');
    ++checked;
    if ((!got || *got != expected) && ++failures <= 5) {
      ADD_FAILURE() << "sequence " << testing::PrintToString(sequence);
    }
  };
  std::string sequence;
  for (int length = 1; length <= 2; ++length) {
    for (std::uint32_t value = 0; value < (1U << (8 * length)); ++value) {
      sequence.clear();
      for (int k = length - 1; k >= 0; --k) sequence += static_cast<char>(value >> (8 * k));
      check(sequence);
    }
  }
  const unsigned char alphabet[] = {0x00, 0x2E, 0x2F, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                    0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC,
                                    0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  const std::size_t letters = std::size(alphabet);
  for (std::size_t length = 3; length <= 4; ++length) {
    std::size_t combinations = 1;
    for (std::size_t k = 0; k < length; ++k) combinations *= letters;
    for (std::size_t number = 0; number < combinations; ++number) {
      sequence.clear();
      for (std::size_t k = 0, rest = number; k < length; ++k, rest /= letters) {
        sequence += static_cast<char>(alphabet[rest % letters]);
      }
      check(sequence);
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << checked << " sequences";
}

TEST(DeriveOutputPath, UsesTheGivenSeparatorOnly) {
  EXPECT_EQ(derive_output_path("/opt/k/", "/home/u/wall_c.bmp", 1, '/'), "/opt/k/wall_o8.bmp");
  // A backslash is an ordinary character where the separator is '/'.
  EXPECT_EQ(derive_output_path("/opt/k/", "/home/u/a\\b_c.bmp", 1, '/'), "/opt/k/a\\b_o8.bmp");
  EXPECT_EQ(derive_output_path("", "wall_c.bmp", 1, '/'), "wall_o8.bmp");
}

struct SettingsCase {
  std::string text;
  std::int32_t expected;
};

// Stream integer syntax: white space skipped, optional sign, digits up to the first
// non-digit. Text that is no integer, or one beyond 32 bits, gives the default 1.
TEST(ReadTrimCount, TakesTheFirstDecimalInteger) {
  const SettingsCase cases[] = {
      {"3", 3},
      {"1 ::End_Name Variable (Wording is descriptive, unused)\n", 1},
      {"   2 other text on the line\n9\n", 2},
      {"\n\t 7\n", 7},
      {"+2", 2},
      {"-1", -1},
      {"0", 0},
      {"2.5", 2},
      {"0x10", 0},
      {"12abc", 12},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"", 1},
      {"   \n", 1},
      {"abc 3", 1},
      {"+", 1},
      {"- 3", 1},
      {"2147483648", 1},
      {"-2147483649", 1},
      {"99999999999999999999", 1},
      // Byte-order marks, as Notepad writes them: UTF-8, and UTF-16 in either byte order
      // (the text of two-byte units, each unit outside ASCII a character of no number).
      {"\xEF\xBB\xBF"
       "2 cut two\r\n",
       2},
      {"\xEF\xBB\xBF  -3", -3},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "2",
       1},
      {"\xEF\xBB"
       "2",
       1},
      {std::string("\xFF\xFE"
                   "4\0"
                   "2\0",
                   6),
       42},
      {std::string("\xFE\xFF\0 \0-\0"
                   "7",
                   8),
       -7},
      {std::string("\xFF\xFE\x41\x04"
                   "3\0",
                   6),
       1},  // U+0441 before the digit
      {std::string("\xFF\xFE"
                   "3\x01",
                   4),
       1},  // U+0133, not the digit 3
      {"\xFF\xFE"
       "5",
       1},  // half a unit
      {"\xFE\xFE"
       "5",
       1},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE("settings text: \"" + c.text + "\"");
    std::istringstream settings{c.text};
    EXPECT_EQ(read_trim_count(settings), c.expected);
  }
}

class LoadTrimCountTest : public ScratchDirectory {
 protected:
  fs::path settings_path() const { return root_ / "vaskel_variable.ini"; }
};

// First run: the file is created holding exactly the default line and one line end.
TEST_F(LoadTrimCountTest, CreatesTheDefaultFileWhenMissing) {
  EXPECT_EQ(load_trim_count(directory()), 1);
#ifdef _WIN32
  const std::string line_end = "\r\n";
#else
  const std::string line_end = "\n";
#endif
  const Bytes content = read_file(settings_path());
  EXPECT_EQ(std::string(content.begin(), content.end()),
            "1 ::End_Name Variable (Wording is descriptive, unused)" + line_end);
}

// A file that opens is read and never rewritten, whatever it holds.
TEST_F(LoadTrimCountTest, ReadsAnExistingFileWithoutChangingIt) {
  for (const SettingsCase& c :
       {SettingsCase{"3 cut three\n", 3}, SettingsCase{"none here\n", 1}, SettingsCase{"", 1}}) {
    SCOPED_TRACE(c.text);
    write_text(settings_path(), c.text);
    EXPECT_EQ(load_trim_count(directory()), c.expected);
    const Bytes after = read_file(settings_path());
    EXPECT_EQ(std::string(after.begin(), after.end()), c.text);
  }
}

// A directory where the file cannot be created: nothing is reported, the default applies.
TEST_F(LoadTrimCountTest, FallsBackToOneWhenTheFileCannotBeCreated) {
  const std::string missing_directory = directory() + "missing" + kDirectorySeparator;
  EXPECT_EQ(load_trim_count(missing_directory), 1);
  EXPECT_FALSE(fs::exists(missing_directory));
}

}  // namespace
}  // namespace kestrivel::test
