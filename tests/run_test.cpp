#include "app/run.h"

#include <gtest/gtest.h>

#include <ostream>

#include "test_support.h"

namespace kestrivel::test {
namespace {

constexpr char kNoFile[] = "Error. Please drop file onto application window (drag n' drop)";
constexpr char kNot8Bit[] = "File is not an 8bit bmp! Click OK to close. ..";
constexpr char kNoName[] = "Cannot make a mask name for this file! Click OK to close. ..";
constexpr char kWouldReplace[] = "The mask would replace the dropped file! Click OK to close. ..";
constexpr char kWriteFailed[] = "Could not write the mask file! Click OK to close. ..";

struct Shown {
  std::string text, caption;
  bool operator==(const Shown& other) const {
    return text == other.text && caption == other.caption;
  }
};
void PrintTo(const Shown& s, std::ostream* os) { *os << s.caption << ": " << s.text; }

// Runs the program with a recording platform whose executable lies in bin/ of the scratch
// directory; dropped files live in art/, elsewhere.
class RunTest : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    fs::create_directories(bin());
    fs::create_directories(art());
    program_path = (bin() / "kestrivel").string();
  }
  fs::path bin() const { return root_ / "bin"; }
  fs::path art() const { return root_ / "art"; }

  int run_with(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "kestrivel");
    const Desktop desktop{
        [this] {
          ++path_queries;
          return program_path;
        },
        [this](const std::string& text, const char* caption) {
          shown.push_back({text, caption});
        },
        {},
        {},
        [this](const std::string& text, const char*) { printed.push_back(text); }};
    return run(arguments, desktop);
  }

  std::string program_path;
  std::vector<Shown> shown;
  std::vector<std::string> printed;  // each text asked for (help, version)
  int path_queries = 0;
};

TEST_F(RunTest, NoArgumentShowsTheNoFileMessageAndTouchesNothing) {
  EXPECT_EQ(run_with({}), 0);
  EXPECT_EQ(shown, (std::vector<Shown>{{kNoFile, "KESTRIVEL"}}));
  EXPECT_EQ(path_queries, 1);
  EXPECT_TRUE(names_in(bin()).empty());
}

// Success is silent; the mask lands beside the program, never beside the dropped file,
// and the first run creates the settings file.
TEST_F(RunTest, ConvertsIntoTheProgramDirectorySilently) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  EXPECT_EQ(run_with({(art() / "wall_c.bmp").string()}), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(path_queries, 1);
  EXPECT_EQ(names_in(bin()), (std::vector<std::string>{"vaskel_variable.ini", "wall_o8.bmp"}));
  EXPECT_EQ(read_file(bin() / "wall_o8.bmp"), expected_mask(sprite_bitmap()));
  EXPECT_EQ(names_in(art()), std::vector<std::string>{"wall_c.bmp"});
}

TEST_F(RunTest, OnlyTheFirstArgumentIsConverted) {
  write_file(art() / "one_c.bmp", sprite_bitmap());
  write_file(art() / "two_c.bmp", sprite_bitmap());
  EXPECT_EQ(run_with({(art() / "one_c.bmp").string(), (art() / "two_c.bmp").string(), "junk"}), 0);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(names_in(bin()), (std::vector<std::string>{"one_o8.bmp", "vaskel_variable.ini"}));
}

// The settings file is read or created before the dropped file is looked at.
TEST_F(RunTest, NotEightBitShowsItsMessageAfterCreatingTheSettings) {
  write_file(art() / "deep_c.bmp", make_bitmap({{1, 2, 3}}, 24));
  EXPECT_EQ(run_with({(art() / "deep_c.bmp").string()}), 0);
  EXPECT_EQ(shown, (std::vector<Shown>{{kNot8Bit, "KESTRIVEL"}}));
  EXPECT_EQ(names_in(bin()), std::vector<std::string>{"vaskel_variable.ini"});
}

TEST_F(RunTest, MissingDroppedFileIsNotEightBit) {
  EXPECT_EQ(run_with({(art() / "gone_c.bmp").string()}), 0);
  EXPECT_EQ(shown, (std::vector<Shown>{{kNot8Bit, "KESTRIVEL"}}));
  EXPECT_EQ(names_in(bin()), std::vector<std::string>{"vaskel_variable.ini"});
}

// No mask name: decided before the dropped file is opened (it need not even exist).
TEST_F(RunTest, NoMaskNameIsReportedWithExitCodeOne) {
  write_text(bin() / "vaskel_variable.ini", "9\n");
  for (const char* name : {"nodot", "short.bmp"}) {
    SCOPED_TRACE(name);
    shown.clear();
    EXPECT_EQ(run_with({(art() / name).string()}), 1);
    EXPECT_EQ(shown, (std::vector<Shown>{{kNoName, "KESTRIVEL"}}));
    EXPECT_EQ(names_in(bin()), std::vector<std::string>{"vaskel_variable.ini"});
  }
}

// With trim count 2, bin/ao8.bmp would be named bin/ao8.bmp: refused however it is spelled.
TEST_F(RunTest, RefusesToReplaceTheDroppedFile) {
  write_text(bin() / "vaskel_variable.ini", "2\n");
  write_file(bin() / "ao8.bmp", sprite_bitmap());
  const std::string spelled_otherwise =
      bin().string() + kDirectorySeparator + "." + kDirectorySeparator + "ao8.bmp";
  EXPECT_EQ(run_with({spelled_otherwise}), 1);
  EXPECT_EQ(shown, (std::vector<Shown>{{kWouldReplace, "KESTRIVEL"}}));
  EXPECT_EQ(read_file(bin() / "ao8.bmp"), sprite_bitmap());
  EXPECT_EQ(names_in(bin()), (std::vector<std::string>{"ao8.bmp", "vaskel_variable.ini"}));
}

// The finished mask cannot be moved onto its name (a directory is there): reported, and
// no temporary file is left behind.
TEST_F(RunTest, FailedWriteIsReportedAndLeavesNoTemporaryFile) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  fs::create_directories(bin() / "wall_o8.bmp" / "keep");
  EXPECT_EQ(run_with({(art() / "wall_c.bmp").string()}), 1);
  EXPECT_EQ(shown, (std::vector<Shown>{{kWriteFailed, "KESTRIVEL"}}));
  EXPECT_EQ(names_in(bin()), (std::vector<std::string>{"vaskel_variable.ini", "wall_o8.bmp"}));
  EXPECT_TRUE(fs::exists(bin() / "wall_o8.bmp" / "keep"));
}

TEST_F(RunTest, ExistingMaskIsReplaced) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  write_file(bin() / "wall_o8.bmp", Bytes(3000, 0x11));
  EXPECT_EQ(run_with({(art() / "wall_c.bmp").string()}), 0);
  EXPECT_EQ(read_file(bin() / "wall_o8.bmp"), expected_mask(sprite_bitmap()));
}

// A program whose own folder cannot be found writes nothing anywhere, not even the settings
// file into the current directory, and says it could not write the mask.
TEST_F(RunTest, UnknownProgramFolderWritesNothing) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  program_path.clear();
  const fs::path before = fs::current_path();
  fs::current_path(art());
  const int exit_code = run_with({"wall_c.bmp"});
  fs::current_path(before);
  EXPECT_EQ(exit_code, 1);
  EXPECT_EQ(shown, (std::vector<Shown>{{kWriteFailed, "KESTRIVEL"}}));
  EXPECT_EQ(names_in(art()), std::vector<std::string>{"wall_c.bmp"});
  EXPECT_TRUE(names_in(bin()).empty());
}

// Help and version as the sole argument, and a word on any other option, each only where
// no file has that name: a file named like an option is an input (refused here for its
// name, which has no dot), and a file named -V.bmp is converted. Nothing is written for an
// option, not even the settings file.
TEST_F(RunTest, OptionsAreAnsweredOnlyWhereNoFileHasTheirName) {
  const std::string usage = "Usage: kestrivel FILE.bmp\n";
  const std::string version = std::string("kestrivel ") + KESTRIVEL_VERSION;
  const struct {
    std::vector<std::string> arguments;
    bool file_of_that_name;
    std::string printed;  // its start; empty: nothing printed
    std::string shown;    // the one message; empty: none
    int exit_code;
  } cases[] = {
      {{"--help"}, false, usage, "", 0},
      {{"-h"}, false, usage, "", 0},
      {{"--version"}, false, version, "", 0},
      {{"--help"}, true, "", kNoName, 1},
      {{"--version"}, true, "", kNoName, 1},
      {{"-V"}, false, "", "Unknown option -V; --help lists the options", 1},
      {{"--HELP"}, false, "", "Unknown option --HELP; --help lists the options", 1},
      {{"--help", "wall_c.bmp"}, false, "", "Unknown option --help; --help lists the options", 1},
      {{"wall_c.bmp", "--verbose"}, false, "", "", 0},  // further arguments are ignored
      {{"-V.bmp"}, true, "", "", 0},
      {{"-"}, false, "", kNoName, 1},  // a lone dash is a name, with no dot
  };
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " and more" : "") +
                 (c.file_of_that_name ? ", a file of that name there" : ""));
    if (c.file_of_that_name) write_file(art() / c.arguments[0], sprite_bitmap());
    shown.clear();
    printed.clear();
    fs::remove_all(bin());
    fs::create_directories(bin());
    const fs::path before = fs::current_path();
    fs::current_path(art());
    const int exit_code = run_with(c.arguments);
    fs::current_path(before);
    if (c.file_of_that_name) fs::remove(art() / c.arguments[0]);
    EXPECT_EQ(exit_code, c.exit_code);
    if (c.printed.empty()) {
      EXPECT_TRUE(printed.empty());
    } else {
      ASSERT_EQ(printed.size(), 1u);
      EXPECT_EQ(printed[0].substr(0, c.printed.size()), c.printed);
    }
    if (c.shown.empty()) {
      EXPECT_TRUE(shown.empty());
    } else {
      EXPECT_EQ(shown, (std::vector<Shown>{{c.shown, "KESTRIVEL"}}));
    }
    const bool option = !c.printed.empty() || c.shown.rfind("Unknown", 0) == 0;
    if (option) {
      EXPECT_TRUE(names_in(bin()).empty()) << "an option wrote a file";
    } else if (c.exit_code == 0) {
      EXPECT_FALSE(names_in(bin()).empty()) << "no mask";
    }
  }
}

}  // namespace
}  // namespace kestrivel::test
