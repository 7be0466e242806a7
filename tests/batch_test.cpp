#include "app/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

#include "app/summary.h"
#include "test_support.h"

namespace kestrivel::test {
namespace {

// Runs the batch with a recording desktop whose program lies in bin/ of the scratch
// directory, and a progress display that records what it is shown and can stop the batch
// before a chosen file; dropped files live in art/.
class BatchTest : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    fs::create_directories(bin());
    fs::create_directories(art());
    program_path = (bin() / "kestrivel-batch").string();
  }
  fs::path bin() const { return root_ / "bin"; }
  fs::path art() const { return root_ / "art"; }
  std::string bin_directory() const { return bin().string() + kDirectorySeparator; }
  // The report file's lines, without their line ends.
  std::vector<std::string> report_lines() const {
    const Bytes bytes = read_file(bin() / "kestrivel-batch-report.txt");
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t byte : bytes) {
      if (byte == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(byte);
      }
    }
    if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
    return lines;
  }
  // The summary's last part, where an input got no mask: where the report file is.
  std::string report_named() const {
    return "\n\nThe report lists every file without a mask, and why: " + bin_directory() +
           "kestrivel-batch-report.txt";
  }

  int batch(std::vector<std::string> arguments,
            std::size_t stop_before = std::numeric_limits<std::size_t>::max()) {
    arguments.insert(arguments.begin(), "kestrivel-batch");
    const Desktop desktop{
        [this] { return program_path; },
        [this](const std::string& text, const char* caption) {
          shown.push_back(std::string(caption) + ": " + text);
        },
        [this](const std::string& text, const char* question, const char* caption) {
          shown.push_back(std::string(caption) + ": " + text);
          if (question == nullptr) return false;
          asked.emplace_back(question);
          return answer;
        },
        [this](const std::string& folder) { opened.push_back(folder); },
        [this](const std::string& text, const char*) { printed.push_back(text); }};
    const Progress progress{
        [this](std::size_t found) {
          listed.push_back(found);
          return found < stop_listing_at;
        },
        [this, stop_before](std::size_t done, std::size_t total, const std::string& current) {
          EXPECT_EQ(done, progressed.size());
          progressed.push_back(fs::path(current).filename().string() + " " + std::to_string(total));
          if (before_each) before_each(done);
          return done != stop_before;
        },
        [this](std::size_t done, std::size_t total, const std::string& ending, bool failed, int) {
          finished.push_back(std::to_string(done) + " of " + std::to_string(total) + ": " + ending +
                             (failed ? " (failed)" : ""));
        },
        [this](const std::string& text, bool offer_folder,
               const std::string& report) -> std::optional<bool> {
          if (!window_answer) return std::nullopt;
          in_window.push_back(text + (offer_folder ? " [Open folder]" : "") +
                              (report.empty() ? "" : " [Show report]") + " [Close]");
          return *window_answer;
        },
        [this](const std::string& what) { titled.push_back(what); }};
    return run_batch(arguments, desktop, progress);
  }

  std::string program_path;
  std::vector<std::string> shown;    // "CAPTION: text", each message or question
  std::vector<std::string> asked;    // the question after the text, each time one was asked
  std::vector<std::string> opened;   // each folder opened
  std::vector<std::string> printed;  // each text asked for (help, version)
  bool answer = false;               // what the user answers a question
  std::function<void(std::size_t)> before_each;  // runs before each file, with its number
  std::vector<std::string> progressed;           // "NAME TOTAL", one per file begun
  std::vector<std::size_t> listed;               // each count the listing reported
  std::size_t stop_listing_at = std::numeric_limits<std::size_t>::max();  // the user stops
  // "DONE of TOTAL: ENDING[ (failed)]", each time the batch finished
  std::vector<std::string> finished;
  std::vector<std::string> titled;
  // The progress on screen, which then shows the summary and answers it thus; none when
  // the batch ended before its progress was shown.
  std::optional<bool> window_answer;
  std::vector<std::string> in_window;  // each summary the progress showed, and its buttons
};

// A batch with nothing to do shows its one message and no progress at all: a window made
// for it would stand beside the message.
TEST_F(BatchTest, NoArgumentShowsTheNoFileMessageAndTouchesNothing) {
  window_answer = false;
  EXPECT_EQ(batch({}), 0);
  EXPECT_EQ(shown,
            std::vector<std::string>{
                "KESTRIVEL: Error. Please drop file onto application window (drag n' drop)"});
  EXPECT_TRUE(names_in(bin()).empty());
  EXPECT_TRUE(listed.empty());
  EXPECT_TRUE(finished.empty());
  EXPECT_TRUE(in_window.empty());
}

TEST_F(BatchTest, UnknownProgramFolderWritesNothing) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  program_path.clear();
  EXPECT_EQ(batch({art().string()}), 1);
  EXPECT_EQ(shown, std::vector<std::string>{
                       "KESTRIVEL: Could not write the mask file! Click OK to close. .."});
  EXPECT_EQ(names_in(art()), std::vector<std::string>{"wall_c.bmp"});
  EXPECT_TRUE(names_in(bin()).empty());
  EXPECT_TRUE(listed.empty());
  EXPECT_TRUE(finished.empty());
}

// A folder stands for the .bmp files directly in it, the extension in any case, in name
// order; other files and subfolders (one named like a bitmap too) are not taken. Full
// success still ends with one summary, since the masks went to another folder.
TEST_F(BatchTest, FolderStandsForTheBitmapsDirectlyInIt) {
  write_file(art() / "b_c.bmp", sprite_bitmap());
  write_file(art() / "a_c.BMP", sprite_bitmap());
  write_file(art() / "c_c.Bmp", sprite_bitmap());
  write_file(art() / "notes.txt", sprite_bitmap());
  write_file(art() / "bmp", sprite_bitmap());
  write_file(art() / ".bmp", sprite_bitmap());  // an extension alone is no bitmap's name
  fs::create_directories(art() / "sub");
  write_file(art() / "sub" / "d_c.bmp", sprite_bitmap());
  fs::create_directories(art() / "folder.bmp");
  EXPECT_EQ(batch({art().string()}), 0);
  EXPECT_EQ(progressed, (std::vector<std::string>{"a_c.BMP 3", "b_c.bmp 3", "c_c.Bmp 3"}));
  EXPECT_EQ(finished, std::vector<std::string>{"3 of 3: Done: 3 of 3 got a mask."});
  EXPECT_EQ(shown,
            std::vector<std::string>{"KESTRIVEL: Masks written: 3 of 3, into " + bin_directory()});
  EXPECT_EQ(names_in(bin()),
            (std::vector<std::string>{"a_o8.bmp", "b_o8.bmp", "c_o8.bmp",
                                      "kestrivel-batch-report.txt", "vaskel_variable.ini"}));
  EXPECT_EQ(read_file(bin() / "a_o8.bmp"), expected_mask(sprite_bitmap()));
}

// Every reason an input gets no mask, counted in one summary with the first five names of
// each and "and N more"; the exit code says not every input got its mask. The expected
// text is written out by hand.
TEST_F(BatchTest, SummaryCountsEachReasonAndNamesTheFirstFew) {
  std::vector<std::string> arguments;
  for (int i = 1; i <= 7; ++i) {
    const fs::path deep = art() / ("deep" + std::to_string(i) + "_c.bmp");
    write_file(deep, make_bitmap({{1, 2, 3}}, 4));
    arguments.push_back(deep.string());
  }
  write_file(art() / "rock_c.bmp", sprite_bitmap());
  write_file(art() / "rock_d.bmp", sprite_bitmap());
  write_file(art() / "nodot", sprite_bitmap());
  write_file(bin() / "own_c.bmp", sprite_bitmap());
  write_file(bin() / "own_o8.bmp", Bytes{1, 2, 3});  // a dropped file too
  fs::create_directories(bin() / "wall_o8.bmp");     // a folder at the mask's name
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  const std::string too_long(300, 'n');
  for (const char* name : {"rock_c.bmp", "rock_d.bmp", "nodot", "wall_c.bmp", "missing_c.bmp"}) {
    arguments.push_back((art() / name).string());
  }
  arguments.push_back((art() / (too_long + "_c.bmp")).string());
  arguments.push_back("");
  arguments.push_back((art() / "rock_c.bmp").string());
  arguments.push_back((bin() / "own_c.bmp").string());
  arguments.push_back((bin() / "own_o8.bmp").string());

  EXPECT_EQ(batch(arguments), 1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "KESTRIVEL: Masks written: 1 of 16, into " + bin_directory() +
                "\n\n"
                "Given twice and converted once (1):\n"
                "rock_c.bmp\n\n"
                "Neither an 8-bit bitmap nor a picture this program reads (8):\n"
                "deep1_c.bmp, deep2_c.bmp, deep3_c.bmp, deep4_c.bmp, deep5_c.bmp, "
                "and 3 more\n"
                "Save them as PNG pictures with transparency, and drop them again.\n\n"
                "Missing: no such file, or moved or deleted after it was dropped (1):\n"
                "missing_c.bmp\n"
                "Drop them again from where they are now.\n\n"
                "Empty names, which name no file: 1\n\n"
                "No mask name: no dot, or the trim count cuts outside the name (1):\n"
                "nodot\n"
                "Give each a name with a dot, such as wall_c.bmp, or lower the trim "
                "count (the first number in vaskel_variable.ini, in the program's "
                "folder).\n\n"
                "The mask's name is too long for the program's folder (1):\n" +
                std::string(39, 'n') + "\u2026" + std::string(14, 'n') +
                "_c.bmp\n"
                "Shorten their names, or move the program's folder to one with a "
                "shorter path.\n\n"
                "The mask, or a picture's 8-bit bitmap, would replace a dropped file (1):\n"
                "own_c.bmp\n"
                "Move the dropped file that has its name out of the program's "
                "folder, and drop again.\n\n"
                "The mask's name, or a picture's 8-bit bitmap's, was taken by an earlier file of "
                "this batch (1):\n"
                "rock_d.bmp (by rock_c.bmp)\n"
                "Trim count 0 keeps every whole name: make the first number in "
                "vaskel_variable.ini, in the program's folder, 0.\n\n"
                "Could not write the mask: a folder has its name (1):\n"
                "wall_c.bmp\n"
                "Rename or move the folder that has the mask's name, and drop again." +
                report_named());
  // own_o8.bmp is no bitmap: it is the eighth file that is not 8-bit, and it is kept.
  EXPECT_EQ(read_file(bin() / "own_o8.bmp"), (Bytes{1, 2, 3}));
  EXPECT_EQ(asked, std::vector<std::string>{"Open the report?"});
}

// The summary offers what the user may want next, and opens it only when the user says
// yes: in a message, the report where it names a file that got no mask, else the folder the
// masks went to. Where the progress is on screen, the summary takes its place (with "Open
// folder" where a mask was written, "Show report" where the report names a file), and no
// message is shown. The exit code does not depend on the answer.
TEST_F(BatchTest, OffersToOpenTheFolderTheMasksWentTo) {
  write_file(art() / "a_c.bmp", sprite_bitmap());
  write_file(art() / "deep_c.bmp", make_bitmap({{1}}, 4));
  const std::string written = "Masks written: 1 of 1, into " + bin_directory();
  const std::string none =
      "Masks written: 0 of 1, into " + bin_directory() +
      "\n\nNeither an 8-bit bitmap nor a picture this program reads (1):\ndeep_c.bmp\n" +
      text_of(Text::kNot8BitFilesCure) + report_named();
  const std::string report = bin_directory() + "kestrivel-batch-report.txt";
  const struct {
    const char* input;
    std::optional<bool> window;  // the progress on screen, and the answer given there
    bool answer;                 // the answer to a message
    int exit_code;
    std::size_t asked;
    std::vector<std::string> in_window;
    std::string opened;  // none when empty
  } cases[] = {
      {"a_c.bmp", std::nullopt, true, 0, 1, {}, bin_directory()},
      {"a_c.bmp", std::nullopt, false, 0, 1, {}, ""},
      {"deep_c.bmp", std::nullopt, true, 1, 1, {}, report},
      {"deep_c.bmp", std::nullopt, false, 1, 1, {}, ""},
      {"a_c.bmp", true, false, 0, 0, {written + " [Open folder] [Close]"}, bin_directory()},
      {"a_c.bmp", false, true, 0, 0, {written + " [Open folder] [Close]"}, ""},
      {"deep_c.bmp", false, true, 1, 0, {none + " [Show report] [Close]"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.window ? " in the window" : " in a message") +
                 (c.window.value_or(c.answer) ? ", yes" : ", no"));
    shown.clear();
    asked.clear();
    opened.clear();
    progressed.clear();
    in_window.clear();
    answer = c.answer;
    window_answer = c.window;
    EXPECT_EQ(batch({(art() / c.input).string()}), c.exit_code);
    EXPECT_EQ(shown.size(), c.window ? 0u : 1u);
    EXPECT_EQ(asked.size(), c.asked);
    EXPECT_EQ(in_window, c.in_window);
    EXPECT_EQ(opened,
              c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
  }
}

// The batch answers --help and --version as the one-file program does, with its own
// usage and name, before any progress or file; a file of that name is an input. An
// argument that looks like an option and names nothing, anywhere among the inputs, stops
// the batch before it starts: nothing listed, nothing written.
TEST_F(BatchTest, OptionsAreAnsweredOnlyWhereNoFileHasTheirName) {
  const fs::path before = fs::current_path();
  fs::current_path(art());
  write_file(art() / "-V.bmp", sprite_bitmap());
  EXPECT_EQ(batch({"--help"}), 0);
  EXPECT_EQ(batch({"--version"}), 0);
  EXPECT_EQ(batch({"-V.bmp", "--verbose"}), 1);
  EXPECT_TRUE(listed.empty()) << "an option started the progress";
  EXPECT_TRUE(names_in(bin()).empty()) << "an option wrote a file";
  EXPECT_EQ(batch({"-V.bmp"}), 0);
  progressed.clear();
  write_file(art() / "--version", sprite_bitmap());
  EXPECT_EQ(batch({"--version"}), 1);
  fs::current_path(before);
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].rfind("Usage: kestrivel-batch [--key RRGGBB] FILE-OR-FOLDER...\n", 0), 0u)
      << printed[0];
  EXPECT_EQ(printed[1], std::string("kestrivel-batch ") + KESTRIVEL_VERSION);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], "KESTRIVEL: Unknown option --verbose; --help lists the options");
  EXPECT_NE(shown[1].find("Masks written: 1 of 1"), std::string::npos) << shown[1];
  EXPECT_NE(shown[2].find("No mask name"), std::string::npos) << shown[2];
}

// The progress is told first what the batch was given, in a few words (so that two batches'
// windows can be told apart), and at the end how the batch ended, in the words of the
// report's last line: a batch that went through every input is done, whatever failed.
TEST_F(BatchTest, TheProgressIsToldHowTheBatchEnded) {
  write_file(art() / "a_c.bmp", sprite_bitmap());
  write_file(art() / "b_c.bmp", make_bitmap({{1}}, 4));
  EXPECT_EQ(batch({art().string() + kDirectorySeparator}), 1);
  EXPECT_EQ(finished, std::vector<std::string>{"2 of 2: Done: 1 of 2 got a mask."});
  progressed.clear();
  EXPECT_EQ(batch({(art() / "a_c.bmp").string(), (art() / "b_c.bmp").string(), art().string()}), 1);
  EXPECT_EQ(titled, (std::vector<std::string>{"art", "a_c.bmp and 2 more"}));
}

// The line on whole names comes only where the trim count made two names one: not with
// trim count 0, and not for one name in two folders, which no trim count keeps apart.
// Files from two folders are named with their folders.
TEST_F(BatchTest, TheCureForTakenNamesOnlyWhereItCures) {
  fs::create_directories(art() / "one");
  fs::create_directories(art() / "two");
  const auto at = [this](const char* folder, const char* name) {
    return (art() / folder / name).string();
  };
  // Two files of one name and other bytes: two inputs (one of the same bytes would be one).
  for (const auto& [folder, name] : {std::pair{"one", "rock_c.bmp"}, {"one", "rock_d.bmp"}}) {
    write_file(at(folder, name), sprite_bitmap());
  }
  write_file(at("two", "rock_c.bmp"), make_bitmap({{1, 1, 0}}));
  const std::string s(1, kDirectorySeparator);
  const std::string taken =
      "The mask's name, or a picture's 8-bit bitmap's, was taken by an earlier file of this batch";
  const std::string cure = "Trim count 0 keeps every whole name";
  const struct {
    const char* trim_count;
    std::vector<std::string> inputs;
    std::string names;  // the taken line's names
    bool cure;
  } cases[] = {
      {"1\n",
       {at("one", "rock_c.bmp"), at("one", "rock_d.bmp")},
       "rock_d.bmp (by rock_c.bmp)",
       true},
      {"1\n",
       {at("one", "rock_c.bmp"), at("two", "rock_c.bmp")},
       "two" + s + "rock_c.bmp (by one" + s + "rock_c.bmp)",
       false},
      {"0\n",
       {at("one", "rock_c.bmp"), at("two", "rock_c.bmp")},
       "two" + s + "rock_c.bmp (by one" + s + "rock_c.bmp)",
       false},
      {"0\n", {at("one", "rock_c.bmp"), at("one", "rock_d.bmp")}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("trim count ") + c.trim_count + c.inputs[1]);
    for (const std::string& name : names_in(bin())) fs::remove(bin() / name);
    write_text(bin() / "vaskel_variable.ini", c.trim_count);
    shown.clear();
    progressed.clear();
    batch(c.inputs);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].find(taken) != std::string::npos, !c.names.empty()) << shown[0];
    EXPECT_NE(shown[0].find(c.names), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find(cure) != std::string::npos, c.cure) << shown[0];
  }
}

#ifndef _WIN32
// A name cannot add lines to the summary or drive a terminal: whatever it holds, each
// reason takes its heading's line, one line of names and one of what to do, with no escape
// sequence. (Windows
// takes no control character in a name; the end-to-end script there has one of C1.)
TEST_F(BatchTest, NamesCannotAddLinesToTheSummary) {
  std::vector<std::string> arguments;
  for (const std::string name : {"new\nline", "esc\x1b[2Jape",
                                 "c1\xC2\x9B"
                                 "31m",
                                 "sep\xE2\x80\xA8"
                                 "arator",
                                 "cr\rreturn"}) {
    arguments.push_back((art() / name).string());  // no dot: no mask name
    write_file(art() / name, sprite_bitmap());
  }
  write_file(art() / "deep\n_c.bmp", make_bitmap({{1}}, 4));
  arguments.push_back((art() / "deep\n_c.bmp").string());
  batch(arguments);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            "KESTRIVEL: Masks written: 0 of 6, into " + bin_directory() +
                "\n\nNeither an 8-bit bitmap nor a picture this program reads (1):\ndeep?_c.bmp\n" +
                text_of(Text::kNot8BitFilesCure) +
                "\n\nNo mask name: no dot, or the trim count cuts outside the name (5):\n"
                "new?line, esc?[2Jape, c1?31m, sep?arator, cr?return\n" +
                text_of(Text::kNoMaskNameFilesCure) + report_named());
}
#endif

// Of two files whose masks get one name, the first one's mask is written; the later one's
// would silently replace it.
TEST_F(BatchTest, TheFirstFileKeepsAMaskNameBothWouldGet) {
  const Bytes first = make_bitmap({{0, 0, 7}});
  const Bytes second = make_bitmap({{9, 9, 0}});
  write_file(art() / "rock_c.bmp", first);
  write_file(art() / "rock_d.bmp", second);
  EXPECT_EQ(batch({art().string()}), 1);
  EXPECT_EQ(read_file(bin() / "rock_o8.bmp"), expected_mask(first));
}

// The program's own folder given as input: the list is fixed before the first mask is
// written, so the masks the batch writes there are not converted again, and an earlier
// mask that is itself on the list is not replaced.
TEST_F(BatchTest, TheProgramsOwnFolderAsInput) {
  write_file(bin() / "new_c.bmp", sprite_bitmap());
  write_file(bin() / "old_c.bmp", sprite_bitmap());
  const Bytes earlier = expected_mask(make_bitmap({{5}}));
  write_file(bin() / "old_o8.bmp", earlier);
  EXPECT_EQ(batch({bin().string()}), 1);
  EXPECT_EQ(progressed, (std::vector<std::string>{"new_c.bmp 3", "old_c.bmp 3", "old_o8.bmp 3"}));
  EXPECT_EQ(read_file(bin() / "old_o8.bmp"), earlier);
  EXPECT_EQ(read_file(bin() / "old_oo8.bmp"), expected_mask(earlier));
  EXPECT_EQ(read_file(bin() / "new_o8.bmp"), expected_mask(sprite_bitmap()));
}

// The same file given twice, by another spelling or through its folder, is converted once,
// and the summary says so: what was given and what is counted add up.
TEST_F(BatchTest, TheSameFileTwiceIsConvertedOnce) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  const std::string respelled = (art() / "." / "wall_c.bmp").string();
  EXPECT_EQ(batch({(art() / "wall_c.bmp").string(), art().string(), respelled}), 0);
  EXPECT_EQ(progressed, std::vector<std::string>{"wall_c.bmp 1"});
  EXPECT_EQ(shown,
            std::vector<std::string>{"KESTRIVEL: Masks written: 1 of 1, into " + bin_directory() +
                                     "\n\nGiven twice and converted once (2):\n"
                                     "wall_c.bmp, wall_c.bmp"});
}

// A folder's bitmaps come in the order a file manager shows: without case, runs of digits
// as numbers. That order decides which file keeps a mask name two would get.
TEST_F(BatchTest, AFoldersBitmapsInTheOrderAFileManagerShows) {
  for (const char* name :
       {"Ts10.bmp", "ts2.bmp", "Ts1.bmp", "b.bmp", "A.bmp", "S02.bmp", "s1.bmp", "ts02.bmp"}) {
    write_file(art() / name, sprite_bitmap());
  }
  batch({art().string()});
  EXPECT_EQ(progressed,
            (std::vector<std::string>{"A.bmp 8", "b.bmp 8", "s1.bmp 8", "S02.bmp 8", "Ts1.bmp 8",
                                      "ts2.bmp 8", "ts02.bmp 8", "Ts10.bmp 8"}));
}

// A listed file that another program saves again part-way through the batch (a new file
// renamed over it, as editors save) is still never replaced by a mask.
TEST_F(BatchTest, AListedFileSavedAgainPartWayIsNeverReplaced) {
  write_file(bin() / "wall_o8.bmp", Bytes{1, 2, 3});
  write_file(art() / "a_c.bmp", sprite_bitmap());
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  before_each = [this](std::size_t done) {
    if (done != 1) return;
    write_file(bin() / "saved.tmp", Bytes{4, 5, 6});
    fs::rename(bin() / "saved.tmp", bin() / "wall_o8.bmp");
  };
  EXPECT_EQ(batch({(bin() / "wall_o8.bmp").string(), art().string()}), 1);
  EXPECT_EQ(read_file(bin() / "wall_o8.bmp"), (Bytes{4, 5, 6}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(
      shown[0].find(
          "The mask, or a picture's 8-bit bitmap, would replace a dropped file (1):\nwall_c.bmp"),
      std::string::npos)
      << shown[0];
}

// Stop comes before the next file; the summary says how many were left, and the report
// names each.
TEST_F(BatchTest, AStopLeavesTheRestAndSaysHowMany) {
  for (const char* name : {"a_c.bmp", "b_c.bmp", "c_c.bmp", "d_c.bmp", "e_c.bmp"}) {
    write_file(art() / name, sprite_bitmap());
  }
  EXPECT_EQ(batch({art().string()}, 2), 1);
  const std::string ending = "Stopped after 2 of 5: the rest were left as they were.";
  EXPECT_EQ(finished, std::vector<std::string>{"2 of 5: " + ending});
  EXPECT_EQ(names_in(bin()),
            (std::vector<std::string>{"a_o8.bmp", "b_o8.bmp", "kestrivel-batch-report.txt",
                                      "vaskel_variable.ini"}));
  EXPECT_EQ(shown, std::vector<std::string>{"KESTRIVEL: Masks written: 2 of 5, into " +
                                            bin_directory() + "\n\n" + ending + report_named()});
  const std::vector<std::string> lines = report_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{
                (art() / "c_c.bmp").string() + "\tLeft as it was: the batch stopped before it",
                (art() / "d_c.bmp").string() + "\tLeft as it was: the batch stopped before it",
                (art() / "e_c.bmp").string() + "\tLeft as it was: the batch stopped before it",
                "Masks written: 2 of 5, into " + bin_directory(), ending}));
}

// Stop while the inputs are still being found (a folder on a slow share): nothing is
// converted, nothing written but the report, and the summary says so; the exit code says
// not every input got its mask, also when none was found yet.
TEST_F(BatchTest, AStopWhileListingConvertsNothing) {
  for (const char* name : {"a_c.bmp", "b_c.bmp", "c_c.bmp", "d_c.bmp", "e_c.bmp"}) {
    write_file(art() / name, sprite_bitmap());
  }
  for (const std::size_t at : {std::size_t{0}, std::size_t{2}}) {
    SCOPED_TRACE("stopped when " + std::to_string(at) + " were found");
    shown.clear();
    progressed.clear();
    finished.clear();
    stop_listing_at = at;
    EXPECT_EQ(batch({art().string()}), 1);
    EXPECT_TRUE(progressed.empty());
    const std::string ending =
        "Stopped while the files were being listed: none was converted, "
        "and the " +
        std::to_string(at) + " found so far were left as they were.";
    EXPECT_EQ(finished, std::vector<std::string>{"0 of " + std::to_string(at) + ": " + ending});
    EXPECT_EQ(names_in(bin()),
              (std::vector<std::string>{"kestrivel-batch-report.txt", "vaskel_variable.ini"}));
    EXPECT_EQ(shown, std::vector<std::string>{"KESTRIVEL: Masks written: 0 of " +
                                              std::to_string(at) + ", into " + bin_directory() +
                                              "\n\n" + ending + (at > 0 ? report_named() : "")});
    EXPECT_EQ(report_lines().size(), 3 + at + 2);
  }
}

// Stop while one large folder is being read: the reading ends there, before its last entry,
// and the files found so far are counted and left as they were.
TEST_F(BatchTest, AStopWhileALargeFolderIsReadEndsItsReading) {
  fs::create_directories(art() / "large");
  for (int i = 0; i < 2500; ++i) {
    write_text(art() / "large" / ("s" + std::to_string(i) + ".bmp"), "");
  }
  stop_listing_at = 1500;
  EXPECT_EQ(batch({(art() / "large").string()}), 1);
  EXPECT_TRUE(progressed.empty());
  // Asked while the folder was read, each 1,024 entries (with "." and ".." on POSIX), and
  // ended there: the second time, with about 2,048 found of the 2,500.
  ASSERT_GE(listed.size(), 3U);
  EXPECT_GT(listed[1], 1000U);
  EXPECT_GT(listed[2], 2000U);
  EXPECT_LE(listed[2], 2048U);
  EXPECT_EQ(finished.back(),
            "0 of 1500: Stopped while the files were being listed: none was converted, and the "
            "1500 found so far were left as they were.");
}

// The report file names every input that got no mask, with its reason, where the summary
// names five of each: 300 files that are no 8-bit bitmap, a name in Cyrillic, Greek and
// CJK written whole, a name with a line feed in it shown as '?' (so that no name adds a
// line), a name taken. Its head says when and where; its last lines, how many masks and
// how the batch ended. The next batch replaces it; a dropped file of its name is never
// replaced by it.
TEST_F(BatchTest, TheReportNamesEveryInputThatGotNoMask) {
  std::vector<std::string> expected;
  fs::create_directories(art() / "deep");
  for (int i = 0; i < 300; ++i) {
    const std::string name = "d" + std::to_string(1000 + i) + "_c.bmp";
    write_file(art() / "deep" / name, make_bitmap({{1}}, 4));
    expected.push_back((art() / "deep" / name).string() +
                       "\tNeither an 8-bit bitmap nor a picture this program reads");
    // What to do, once for each reason, after its first line.
    if (i == 0) expected.push_back(std::string("\t") + text_of(Text::kNot8BitFilesCure));
  }
  write_file(art() / "rock_c.bmp", sprite_bitmap());
  write_file(art() / "rock_d.bmp", sprite_bitmap());
  // A folder with no bitmap directly in it, and one subfolder, named with its subfolders.
  fs::create_directories(art() / "sprites" / "hero");
  std::vector<std::string> inputs = {(art() / "deep").string(), (art() / "sprites").string()};
  expected.push_back((art() / "sprites").string() +
                     "\tFolders with no bitmap or picture directly in them (subfolders: 1)");
#ifndef _WIN32  // Windows takes no line feed in a name; its names are tested end to end
  const std::string foreign = "\xD0\xBA\xCE\xB1\xE7\x8C\xAB_c.bmp";  // кα猫
  write_file(art() / foreign, make_bitmap({{1}}, 4));
  inputs.push_back((art() / foreign).string());
  expected.push_back((art() / foreign).string() +
                     "\tNeither an 8-bit bitmap nor a picture this program reads");
  write_file(art() / "two\nlines_c.bmp", make_bitmap({{1}}, 4));
  inputs.push_back((art() / "two\nlines_c.bmp").string());
  expected.push_back((art() / "two?lines_c.bmp").string() +
                     "\tNeither an 8-bit bitmap nor a picture this program reads");
#endif
  inputs.push_back((art() / "rock_c.bmp").string());
  inputs.push_back((art() / "rock_d.bmp").string());
  EXPECT_EQ(batch(inputs), 1);
  expected.push_back((art() / "rock_d.bmp").string() +
                     "\tThe mask's name, or a picture's 8-bit bitmap's, was taken by an earlier "
                     "file of this batch (by " +
                     (art() / "rock_c.bmp").string() + ")");
  expected.push_back(std::string("\t") + text_of(Text::kNameTakenFilesCure));
  const std::string all = std::to_string(inputs.size() - 1 + 300);  // the folder, 300 inputs
  expected.push_back("Masks written: 1 of " + all + ", into " + bin_directory());
  expected.push_back("Done: 1 of " + all + " got a mask.");
  const std::vector<std::string> lines = report_lines();
  ASSERT_EQ(lines.size(), 3 + expected.size());
  EXPECT_EQ(
      lines[0].rfind(std::string("kestrivel-batch ") + KESTRIVEL_VERSION + ": report of 2", 0), 0u)
      << lines[0];
  EXPECT_EQ(lines[1], "Masks into: " + bin_directory());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), expected);
  EXPECT_NE(shown[0].find("Neither an 8-bit bitmap nor a picture this program reads (" +
                          std::to_string(inputs.size() - 4 + 300) + "):"),
            std::string::npos)
      << shown[0];
  // Its one subfolder is one too many to go unsaid.
  EXPECT_NE(shown[0].find("Subfolders are not entered: drop the subfolders to convert what is"),
            std::string::npos)
      << shown[0];

  // The next batch's report replaces it.
  shown.clear();
  progressed.clear();
  EXPECT_EQ(batch({(art() / "rock_c.bmp").string()}), 0);
  EXPECT_EQ(report_lines().size(), 5u);
  // A dropped file of the report's name: kept as it is, the report under its second name.
  write_file(bin() / "kestrivel-batch-report.txt", Bytes{'m', 'i', 'n', 'e'});
  shown.clear();
  progressed.clear();
  EXPECT_EQ(
      batch({(bin() / "kestrivel-batch-report.txt").string(), (art() / "rock_c.bmp").string()}), 1);
  EXPECT_EQ(read_file(bin() / "kestrivel-batch-report.txt"), (Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_NE(shown[0].find("kestrivel-batch-report (2).txt"), std::string::npos) << shown[0];
  // Not dropped, the same file is no report of the program's: kept aside, and named.
  shown.clear();
  progressed.clear();
  EXPECT_EQ(batch({(art() / "rock_c.bmp").string()}), 0);
  EXPECT_EQ(read_file(bin() / "kestrivel-batch-report.txt.~1~"), (Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_NE(shown[0].find("kestrivel-batch-report.txt as kestrivel-batch-report.txt.~1~"),
            std::string::npos)
      << shown[0];
}

// How the summary names an input, whatever the path it came by: a folder by its own name
// (the root by its separator), a path ending in separators by its last name, and two files
// whose mask name is one by as many folders as tell them apart, also where one path is
// the end of the other (relative paths).
TEST(BatchReport, EachInputIsNamedByWhatTellsItApart) {
  const auto path = [](std::string text) {
    std::replace(text.begin(), text.end(), '/', kDirectorySeparator);
    return text;
  };
  const auto taken = [](const std::string& by) {
    Converted converted;
    converted.outcome = Outcome::kNameTaken;
    converted.mask_path = "rock_o8.bmp";
    converted.taken_by = by;
    return converted;
  };
  const struct {
    std::function<void(BatchReport&)> add;
    std::string named;
  } cases[] = {
      {[&](BatchReport& r) { r.empty_folder(path("/"), 2); }, path("/") + " (subfolders: 2)"},
      {[&](BatchReport& r) { r.empty_folder(path("art/sprites//"), 0); }, "sprites"},
      {[&](BatchReport& r) { r.empty_folder(path("a/"), 0); }, "a"},
      {[&](BatchReport& r) {
         r.add(path("x/a_c.bmp//"),
               {Outcome::kNot8Bit, {}, {}, false, FileError::kNone, {}, {}, {}});
       },
       path("a_c.bmp//")},
      {[&](BatchReport& r) { r.add(path("deep/art/rock_c.bmp"), taken(path("art/rock_c.bmp"))); },
       path("deep/art/rock_c.bmp (by art/rock_c.bmp)")},
      {[&](BatchReport& r) { r.add(path("art/rock_c.bmp"), taken(path("deep/art/rock_c.bmp"))); },
       path("art/rock_c.bmp (by deep/art/rock_c.bmp)")},
      {[&](BatchReport& r) { r.add(path("a/rock_c.bmp"), taken(path("b/rock_c.bmp"))); },
       path("a/rock_c.bmp (by b/rock_c.bmp)")},
      {[&](BatchReport& r) { r.add(path("/a/rock_c.bmp"), taken(path("/b/rock_c.bmp"))); },
       path("/a/rock_c.bmp (by /b/rock_c.bmp)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    BatchReport report{path("/bin/")};
    c.add(report);
    const std::string text = report.text();
    EXPECT_NE((text + "\n").find("\n" + c.named + "\n"), std::string::npos) << text;
  }
}

// A picture (here a 32-bit bitmap with alpha, read the same on every system) gets its 8-bit
// bitmap in the program's folder under its own name with .bmp, and that bitmap's mask under
// the name the trim count gives; the summary says how many were pictures. Run again on the
// same picture, both stay as they are; on a changed one, both are replaced: they are the
// program's own. A user's file at the bitmap's name is kept aside, and named.
TEST_F(BatchTest, APictureGetsItsEightBitBitmapAndItsMaskBesideIt) {
  const Bytes picture =
      picture_bitmap(2, {{9, 9, 9, 255}, {1, 2, 3, 0}, {4, 5, 6, 200}, {0, 0, 0, 90}});
  write_file(art() / "hero_c.png", picture);  // read by what it holds, whatever its name
  write_file(bin() / "hero_c.bmp", Bytes{'u', 's', 'e', 'r'});
  EXPECT_EQ(batch({(art() / "hero_c.png").string()}), 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "KESTRIVEL: Masks written: 1 of 1, into " + bin_directory() +
                          "\nOf them made from pictures: 1, each with its 8-bit bitmap beside its "
                          "mask\n\nKept aside, not replaced: files at the name of a mask or 8-bit "
                          "bitmap this batch wrote, that were none of this program's (1):\n"
                          "hero_c.bmp as hero_c.bmp.~1~");
  EXPECT_EQ(read_file(bin() / "hero_c.bmp.~1~"), (Bytes{'u', 's', 'e', 'r'}));
  const Bytes bitmap = read_file(bin() / "hero_c.bmp");
  ASSERT_EQ(bitmap.size(), 1078u + 2 * 4);
  // Index 0 for the two pixels less than half opaque, bottom row first.
  EXPECT_EQ(Bytes(bitmap.begin() + 1078, bitmap.end()), (Bytes{2, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(read_file(bin() / "hero_o8.bmp"), expected_mask(bitmap));

  // Again: nothing kept aside, nothing replaced (the same bytes are left alone).
  const auto written = fs::last_write_time(bin() / "hero_c.bmp");
  shown.clear();
  progressed.clear();
  EXPECT_EQ(batch({(art() / "hero_c.png").string()}), 0);
  EXPECT_EQ(fs::last_write_time(bin() / "hero_c.bmp"), written);
  EXPECT_FALSE(fs::exists(bin() / "hero_c.bmp.~2~"));
  // A changed picture replaces its own bitmap and mask.
  write_file(art() / "hero_c.png", picture_bitmap(1, {{1, 1, 1, 255}}));
  shown.clear();
  progressed.clear();
  EXPECT_EQ(batch({(art() / "hero_c.png").string()}), 0);
  EXPECT_EQ(read_file(bin() / "hero_c.bmp").size(), 1078u + 4);
  EXPECT_FALSE(fs::exists(bin() / "hero_c.bmp.~2~"));
  EXPECT_EQ(read_file(bin() / "hero_o8.bmp"), expected_mask(read_file(bin() / "hero_c.bmp")));
}

// Where a picture's 8-bit bitmap cannot go: the dropped picture itself in the program's
// folder, another dropped file, a mask or bitmap this batch wrote, or the picture's own
// mask's name (trim count 2 on a name ending in o8). Each is refused before anything is
// written, and told; the one-file program takes no picture at all.
TEST_F(BatchTest, APicturesBitmapNeverTakesANameItMayNot) {
  const Bytes picture = picture_bitmap(1, {{1, 2, 3, 255}});
  write_file(bin() / "own_c.bmp", picture);
  write_file(art() / "one_c.png", picture);
  write_file(bin() / "one_c.bmp", sprite_bitmap());  // dropped below, after the picture
  write_file(art() / "x_c.bmp", sprite_bitmap());
  write_file(art() / "x_o8.gif", picture);  // its bitmap's name is x_c.bmp's mask's
  EXPECT_EQ(batch({(bin() / "own_c.bmp").string(), (art() / "one_c.png").string(),
                   (bin() / "one_c.bmp").string(), (art() / "x_c.bmp").string(),
                   (art() / "x_o8.gif").string()}),
            1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("would replace a dropped file (2):\nown_c.bmp, one_c.png\n"),
            std::string::npos)
      << shown[0];
  EXPECT_NE(shown[0].find("was taken by an earlier file of this batch (1):\n"
                          "x_o8.gif (by x_c.bmp)\n"),
            std::string::npos)
      << shown[0];
  EXPECT_EQ(read_file(bin() / "own_c.bmp"), picture);
  EXPECT_EQ(read_file(bin() / "one_c.bmp"), sprite_bitmap());
  EXPECT_EQ(names_in(bin()),
            (std::vector<std::string>{"kestrivel-batch-report.txt", "one_c.bmp", "one_o8.bmp",
                                      "own_c.bmp", "vaskel_variable.ini", "x_o8.bmp"}));

  // Trim count 2: heroo8.png would have its bitmap at its own mask's name.
  for (const std::string& name : names_in(bin())) fs::remove(bin() / name);
  write_text(bin() / "vaskel_variable.ini", "2\n");
  write_file(art() / "heroo8.png", picture);
  shown.clear();
  progressed.clear();
  EXPECT_EQ(batch({(art() / "heroo8.png").string()}), 1);
  const std::string sep(1, kDirectorySeparator);
  EXPECT_NE(shown[0].find("(1):\nart" + sep + "heroo8.png (by bin" + sep + "heroo8.bmp)"),
            std::string::npos)
      << shown[0];
  EXPECT_EQ(names_in(bin()),
            (std::vector<std::string>{"kestrivel-batch-report.txt", "vaskel_variable.ini"}));
}

// A folder gives its .bmp, .png and .gif files, in any case, in the order a file manager
// shows them; --key RRGGBB, only first, makes that colour transparent in pictures too, and
// anything but six hex digits after it is told, with nothing written.
TEST_F(BatchTest, AFolderGivesItsPicturesAndTheKeyIsTakenFirst) {
  const Bytes magenta = picture_bitmap(2, {{255, 0, 255, 255}, {254, 0, 255, 255}});
  write_file(art() / "b_c.PNG", magenta);
  write_file(art() / "a_c.gif", magenta);
  write_file(art() / "c_c.jpg", magenta);
  write_file(art() / "d_c.bmp", sprite_bitmap());
  EXPECT_EQ(batch({"--key", "FF00ff", art().string()}), 0);
  EXPECT_EQ(progressed, (std::vector<std::string>{"a_c.gif 3", "b_c.PNG 3", "d_c.bmp 3"}));
  const Bytes bitmap = read_file(bin() / "b_c.bmp");
  EXPECT_EQ(Bytes(bitmap.begin() + 1078, bitmap.end()), (Bytes{0, 1, 0, 0}));
  EXPECT_EQ(Bytes(bitmap.begin() + 54, bitmap.begin() + 58), (Bytes{255, 0, 255, 0}));

  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } refusals[] = {
      {{"--key"}, "\"\""},
      {{"--key", "ff00f", art().string()}, "\"ff00f\""},
      {{"--key", art().string()}, "\"" + art().string() + "\""},
  };
  for (const auto& refusal : refusals) {
    for (const std::string& name : names_in(bin())) fs::remove(bin() / name);
    shown.clear();
    progressed.clear();
    progressed.clear();
    EXPECT_EQ(batch(refusal.arguments), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              "KESTRIVEL: --key takes a colour as six hex digits, RRGGBB, such as ff00ff "
              "for magenta: not " +
                  refusal.said);
    EXPECT_TRUE(names_in(bin()).empty());
  }
  // Where a file is named --key, it is a file.
  const fs::path before = fs::current_path();
  fs::current_path(art());
  write_file(art() / "--key", sprite_bitmap());
  shown.clear();
  progressed.clear();
  EXPECT_EQ(batch({"--key", "d_c.bmp"}), 1);
  fs::current_path(before);
  EXPECT_NE(shown[0].find("No mask name"), std::string::npos) << shown[0];
}

}  // namespace
}  // namespace kestrivel::test
