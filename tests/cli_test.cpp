// End to end: the built program, copied into a scratch program directory and started as
// the desktop would start it, in a child process.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include "cli_support.h"

namespace kestrivel::test {
namespace {

// An earlier mask of the same name is replaced.
TEST_F(CliTest, WritesTheMaskBesideTheProgramAndPrintsNothing) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  write_file(program_dir() / "wall_o8.bmp", expected_mask(make_bitmap({{1, 0, 1}})));
  const Outcome outcome = start({(art() / "wall_c.bmp").string()});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.error_output, "");
  EXPECT_EQ(read_file(program_dir() / "wall_o8.bmp"), expected_mask(sprite_bitmap()));
  EXPECT_FALSE(fs::exists(program_dir() / "wall_o8.bmp.~1~"));
  EXPECT_EQ(names_in(art()), std::vector<std::string>{"wall_c.bmp"});
  EXPECT_EQ(read_file(program_dir() / "vaskel_variable.ini"),
            read_file(fs::path(KESTRIVEL_SOURCE_DIR) / "tests" / "default_settings.ini"));
  // Created files ask for 0664: never writable by others.
  const auto perms = fs::status(program_dir() / "wall_o8.bmp").permissions();
  EXPECT_EQ(perms & fs::perms::others_write, fs::perms::none);
}

// A file at the mask's name that is no mask of the program's is kept beside it, and the
// one message says where; the mask is written, exit code 0.
TEST_F(CliTest, AFileThatIsNoMaskIsKeptAsideAndNamed) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  write_file(program_dir() / "wall_o8.bmp", Bytes(9000, 0x21));
  const Outcome outcome = start({(art() / "wall_c.bmp").string()});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.error_output,
            "KESTRIVEL: The mask is written. The file that had its name was no mask of this "
            "program, and is kept as wall_o8.bmp.~1~. Click OK to close. ..\n");
  EXPECT_EQ(read_file(program_dir() / "wall_o8.bmp"), expected_mask(sprite_bitmap()));
  EXPECT_EQ(read_file(program_dir() / "wall_o8.bmp.~1~"), Bytes(9000, 0x21));
}

// The mask of a mask is that mask itself: with trim count 0, x_o8.bmp's mask is x_o8o8.bmp,
// a mask of the program's, which a second run of either program replaces, silently.
TEST_F(CliTest, AMasksMaskRunTwice) {
  write_text(program_dir() / "vaskel_variable.ini", "0\n");
  const Bytes mask = expected_mask(sprite_bitmap());
  write_file(art() / "x_o8.bmp", mask);
  for (const fs::path& run : {program(), batch_program(), program(), batch_program()}) {
    SCOPED_TRACE(run.filename().string());
    const Outcome outcome = start(run, {(art() / "x_o8.bmp").string()});
    EXPECT_EQ(outcome.exit_code, 0);
    if (run == program()) {
      EXPECT_EQ(outcome.error_output, "");
    }
    EXPECT_EQ(read_file(program_dir() / "x_o8o8.bmp"), mask);
    EXPECT_FALSE(fs::exists(program_dir() / "x_o8o8.bmp.~1~"));
  }
}

TEST_F(CliTest, MessagesGoToStandardErrorWithoutADesktop) {
  write_file(art() / "deep_c.bmp", make_bitmap({{1, 2, 3}}, 24));
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string error_output;
  } cases[] = {
      {{}, 0, "KESTRIVEL: Error. Please drop file onto application window (drag n' drop)\n"},
      {{(art() / "deep_c.bmp").string()},
       0,
       "KESTRIVEL: File is not an 8bit bmp! Click OK to close. ..\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = start(c.arguments);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.error_output, c.error_output);
  }
  EXPECT_EQ(names_in(program_dir()),
            (std::vector<std::string>{"kestrivel", "kestrivel-batch", "vaskel_variable.ini"}));
}

TEST_F(CliTest, OnlyTheFirstOfSeveralFilesIsConverted) {
  write_file(art() / "a_c.bmp", sprite_bitmap());
  write_file(art() / "b_c.bmp", sprite_bitmap());
  const Outcome outcome = start({(art() / "a_c.bmp").string(), (art() / "b_c.bmp").string()});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(names_in(program_dir()),
            (std::vector<std::string>{"a_o8.bmp", "kestrivel", "kestrivel-batch",
                                      "vaskel_variable.ini"}));
}

// Names in other scripts: the trim count cuts whole characters, never half of one.
TEST_F(CliTest, CutsNamesInAnyScriptByCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"кот.bmp", "коo8.bmp"},
      {"спрайт_c.bmp", "спрайт_o8.bmp"},
      {"スプライト_c.bmp", "スプライト_o8.bmp"},
  };
  for (const auto& [dropped, mask] : cases) {
    SCOPED_TRACE(dropped);
    write_file(art() / dropped, sprite_bitmap());
    EXPECT_EQ(start({(art() / dropped).string()}).exit_code, 0);
    EXPECT_EQ(read_file(program_dir() / mask), expected_mask(sprite_bitmap()));
  }
}

// The program found through a symbolic link still works in the directory of the real file.
TEST_F(CliTest, MaskGoesBesideTheRealProgramWhenStartedThroughALink) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  fs::create_symlink(program(), art() / "link-to-kestrivel");
  EXPECT_EQ(start(art() / "link-to-kestrivel", {(art() / "wall_c.bmp").string()}).exit_code, 0);
  EXPECT_TRUE(fs::exists(program_dir() / "wall_o8.bmp"));
  EXPECT_FALSE(fs::exists(art() / "wall_o8.bmp"));
}

// A write that fails part-way (the file-size limit of ulimit -f, with SIGXFSZ as a shell
// leaves it, which would end a run that did not ignore it): the message, exit code 1, the
// earlier mask byte for byte, no new file left.
TEST_F(CliTest, FailedWriteKeepsTheEarlierMask) {
  const Bytes big = make_bitmap(std::vector<Bytes>(64, Bytes(1024, 9)));
  write_file(art() / "wall_c.bmp", big);
  const Bytes earlier(5000, 0x5A);
  write_file(program_dir() / "wall_o8.bmp", earlier);
  write_text(program_dir() / "vaskel_variable.ini", "1\n");
  const Outcome outcome = start(program(), {(art() / "wall_c.bmp").string()}, [] {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{rlim_t{16} * 1024, rlim_t{16} * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.error_output,
            "KESTRIVEL: Could not write the mask file! Click OK to close. ..\n");
  EXPECT_EQ(read_file(program_dir() / "wall_o8.bmp"), earlier);
  EXPECT_EQ(names_in(program_dir()),
            (std::vector<std::string>{"kestrivel", "kestrivel-batch", "vaskel_variable.ini",
                                      "wall_o8.bmp"}));
}

// Every way a message dialog can be there, absent or fail, each row run end to end on the
// no-file message with fake dialog programs: the run always ends, with exit code 0, and
// with the line on standard error exactly when the dialog was not seen to be shown.
// zenity, else kdialog, is started without a shell with the text as one argument, from an
// absolute directory of PATH (here the last), and only in a graphical session; empty and
// relative entries name whatever the current directory is, so they are not searched. The
// message is modal: the fakes record their arguments only after half a second, so a run
// that did not wait would be seen. What a dialog says on standard error (GTK's warnings on
// a desktop without an accessibility bus) never reaches the program's.
TEST_F(CliTest, MessagesUseADialogProgramOnADesktop) {
  const fs::path fake_bin = root_ / "fake-bin";
  const fs::path record = root_ / "dialog-arguments";
  const std::string text = "Error. Please drop file onto application window (drag n' drop)";
  const std::string zenity =
      "zenity\n--info\n--no-markup\n--title\nKESTRIVEL\n--text\n" + text + "\n";
  // kdialog takes text that looks like markup as rich text: it always gets rich text, in
  // which the message stands as plain text.
  const std::string kdialog =
      "kdialog\n--title\nKESTRIVEL\n--msgbox\n<qt><div "
      "style=\"white-space:pre-wrap\">" +
      text + "</div></qt>\n";
  const std::string line = "KESTRIVEL: " + text + "\n";
  const std::string fakes_last =
      (root_ / "empty").string() + ":" + art().string() + ":" + fake_bin.string();
  enum class Err { kPipe, kClosed, kClosedPipe };
  const struct {
    const char* what;
    std::vector<std::string> programs;  // fake dialog programs in fake-bin
    std::string ending;  // how each ends: a shell command, or "not executable", "no program"
    std::string path;    // PATH; "<unset>" for none
    bool display;
    bool sigchld_ignored;
    Err error_output;
    std::string record;  // the dialog's arguments, one per line, once it was shown
    bool line;           // the message also on standard error
  } rows[] = {
      {"zenity shows it",
       {"zenity", "kdialog"},
       "exit 0",
       fakes_last,
       true,
       false,
       Err::kPipe,
       zenity,
       false},
      {"kdialog shows it",
       {"kdialog"},
       "exit 0",
       fakes_last,
       true,
       false,
       Err::kPipe,
       kdialog,
       false},
      {"zenity is not found by its shell",
       {"zenity"},
       "exit 127",
       fakes_last,
       true,
       false,
       Err::kPipe,
       zenity,
       true},
      {"zenity's window closed, or no display for it",
       {"zenity"},
       "exit 1",
       fakes_last,
       true,
       false,
       Err::kPipe,
       zenity,
       true},
      {"kdialog fails", {"kdialog"}, "exit 1", fakes_last, true, false, Err::kPipe, kdialog, true},
      {"zenity killed by a signal",
       {"zenity"},
       "kill -9 $$",
       fakes_last,
       true,
       false,
       Err::kPipe,
       zenity,
       true},
      {"no dialog program on PATH", {}, "exit 0", fakes_last, true, false, Err::kPipe, "", true},
      {"PATH unset", {"zenity"}, "exit 0", "<unset>", true, false, Err::kPipe, "", true},
      {"PATH empty", {"zenity"}, "exit 0", "", true, false, Err::kPipe, "", true},
      {"only an empty entry names the fakes' folder",
       {"zenity"},
       "exit 0",
       "/usr/lib/none::",
       true,
       false,
       Err::kPipe,
       "",
       true},
      {"only a relative entry names the fakes' folder",
       {"zenity"},
       "exit 0",
       "fake-bin",
       true,
       false,
       Err::kPipe,
       "",
       true},
      {"zenity not executable",
       {"zenity"},
       "not executable",
       fakes_last,
       true,
       false,
       Err::kPipe,
       "",
       true},
      {"zenity not an executable format",
       {"zenity"},
       "no program",
       fakes_last,
       true,
       false,
       Err::kPipe,
       "",
       true},
      {"no display at all", {"zenity"}, "exit 0", fakes_last, false, false, Err::kPipe, "", true},
      {"started with SIGCHLD ignored",
       {"zenity"},
       "exit 0",
       fakes_last,
       true,
       true,
       Err::kPipe,
       zenity,
       false},
      {"standard error closed",
       {"zenity"},
       "exit 1",
       fakes_last,
       true,
       false,
       Err::kClosed,
       zenity,
       false},
      {"standard error a pipe no one reads",
       {},
       "exit 0",
       fakes_last,
       true,
       false,
       Err::kClosedPipe,
       "",
       false},
  };
  fs::create_directories(root_ / "empty");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(fake_bin);
    fs::create_directories(fake_bin);
    fs::remove(record);
    for (const std::string& name : row.programs) {
      const fs::path fake = fake_bin / name;
      if (row.ending == "no program") {
        write_text(fake,
                   "\x7F"
                   "ELF, but no program at all");
      } else {
        write_text(fake,
                   "#!/bin/sh\nPATH=/usr/bin:/bin\necho 'Gtk-WARNING **: Unable to acquire the "
                   "accessibility bus' >&2\nsleep 0.5\n{ echo \"${0##*/}\"; for a; do echo "
                   "\"$a\"; done; } >'" +
                       record.string() + "'\n" + row.ending + "\n");
      }
      fs::permissions(fake, row.ending == "not executable"
                                ? fs::perms::owner_read | fs::perms::owner_write
                                : fs::perms::owner_all);
    }
    const std::string path = row.path;
    const bool display = row.display;
    const bool sigchld_ignored = row.sigchld_ignored;
    const Err error_output = row.error_output;
    const fs::path folder = root_;
    const Outcome outcome = start(program(), {}, [=] {
      if (display) setenv("DISPLAY", ":99", 1);
      if (path == "<unset>") {
        unsetenv("PATH");
      } else {
        setenv("PATH", path.c_str(), 1);
      }
      if (sigchld_ignored) signal(SIGCHLD, SIG_IGN);
      if (error_output == Err::kClosed) close(STDERR_FILENO);
      if (error_output == Err::kClosedPipe) {
        int unread[2];
        if (pipe(unread) == 0) {
          close(unread[0]);
          dup2(unread[1], STDERR_FILENO);
          close(unread[1]);
        }
      }
      (void)!chdir((folder / "fake-bin").c_str());
      if (path == "fake-bin") (void)!chdir(folder.c_str());
    });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.error_output, row.line ? line : "");
    const Bytes recorded = read_file(record);
    EXPECT_EQ(std::string(recorded.begin(), recorded.end()), row.record);
  }
}

// PATH of every shape: the dialog program's folder first, in the middle, last or absent,
// among empty entries, relative ones and absolute ones that hold nothing. Empty and
// relative entries name the current folder (here the fakes' folder itself), which a drop
// does not choose, so only the absolute entry finds the dialog; without it, the message
// goes to standard error.
TEST_F(CliTest, TheDialogProgramInEveryPositionOfPath) {
  const fs::path fake_bin = root_ / "fake-bin";
  const fs::path record = root_ / "shown";
  fs::create_directories(fake_bin);
  write_text(fake_bin / "zenity", "#!/bin/sh\necho shown >'" + record.string() + "'\n");
  fs::permissions(fake_bin / "zenity", fs::perms::owner_all);
  const std::string fakes = fake_bin.string();
  const std::vector<std::string> fillers = {"", ".", "../fake-bin", "fake-bin/..", "/usr/lib/none"};
  const auto joined = [](std::initializer_list<std::string> entries) {
    std::string path;
    for (const std::string& entry : entries) path.append(path.empty() ? "" : ":").append(entry);
    return path;
  };
  std::vector<std::pair<std::string, bool>> paths;  // PATH, and whether the dialog is found
  for (const std::string& f : fillers) {
    paths.emplace_back(fakes, true);
    paths.emplace_back(joined({fakes, f}), true);
    paths.emplace_back(joined({f, fakes}), true);
    paths.emplace_back(joined({f, fakes, f}), true);
    paths.emplace_back(joined({f, f, fakes}), true);
    paths.emplace_back(f, false);
    paths.emplace_back(joined({f, f}), false);
  }
  paths.emplace_back(joined({"/usr/lib/none", fakes, "", "."}), true);
  for (const auto& [path, found] : paths) {
    SCOPED_TRACE("PATH=" + path);
    fs::remove(record);
    const std::string value = path;
    const Outcome outcome = start(program(), {}, [&fakes, value] {
      setenv("DISPLAY", ":99", 1);
      setenv("PATH", value.c_str(), 1);
      (void)!chdir(fakes.c_str());
    });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(fs::exists(record), found);
    EXPECT_EQ(outcome.error_output.empty(), found) << outcome.error_output;
  }
}

// The batch's summary in a dialog offers to open the report, which names a file without its
// mask: Yes (exit code 0) opens it with xdg-open, not waited for; No, or a dialog that
// failed, opens nothing and
// leaves the summary on standard error. Names are shown as plain text: zenity is told so,
// kdialog gets its rich text with every markup character escaped and the lines as breaks.
TEST_F(CliTest, BatchSummaryOffersTheFolderInADialog) {
  const fs::path fake_bin = root_ / "fake-bin";
  const fs::path record = root_ / "dialog-arguments";
  const fs::path opened = root_ / "opened";
  write_file(art() / "a_c.bmp", sprite_bitmap());
  const std::string marked = "<b>bold & <img src=x>";
  write_file(art() / marked, sprite_bitmap());  // no dot: its name is in the summary
  const std::string summary = "Masks written: 1 of 2, into " + program_dir().string() +
                              "/\n\nNo mask name: no dot, or the trim count cuts outside "
                              "the name (1):\n" +
                              marked + "\n" + kNoMaskNameCure + "\n\n" + kReportLead +
                              program_dir().string() + "/kestrivel-batch-report.txt";
  const std::string escaped_summary =
      "Masks written: 1 of 2, into " + program_dir().string() +
      "/<br><br>No mask name: no dot, or the trim count cuts outside the name (1):<br>"
      "&lt;b&gt;bold &amp; &lt;img src=x&gt;<br>" +
      kNoMaskNameCure + "<br><br>" + kReportLead + program_dir().string() +
      "/kestrivel-batch-report.txt<br><br>Open the report?";
  const struct {
    const char* what;
    const char* program;
    const char* ending;
    bool display;
    std::string record;
    bool opens;
  } rows[] = {
      {"zenity, yes", "zenity", "exit 0", true,
       "zenity\n--question\n--no-markup\n--title\nKESTRIVEL\n--text\n" + summary +
           "\n\nOpen the report?\n",
       true},
      {"zenity, no", "zenity", "exit 1", true, "", false},
      {"kdialog, yes", "kdialog", "exit 0", true,
       "kdialog\n--title\nKESTRIVEL\n--yesno\n<qt><div style=\"white-space:pre-wrap\">" +
           escaped_summary + "</div></qt>\n",
       true},
      {"kdialog, no", "kdialog", "exit 1", true, "", false},
      {"no display", "zenity", "exit 0", false, "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(fake_bin);
    fs::create_directories(fake_bin);
    fs::remove(record);
    fs::remove(opened);
    const auto fake = [&](const char* name, const fs::path& into, const std::string& ending) {
      write_text(fake_bin / name,
                 "#!/bin/sh\n{ echo \"${0##*/}\"; for a; do echo \"$a\"; done; } >'" +
                     into.string() + "'\n" + ending + "\n");
      fs::permissions(fake_bin / name, fs::perms::owner_all);
    };
    fake(row.program, record, row.ending);
    fake("xdg-open", opened, "exit 0");
    const bool display = row.display;
    const std::string path = fake_bin.string();
    const Outcome outcome =
        start(batch_program(), {(art() / "a_c.bmp").string(), (art() / marked).string()}, [=] {
          if (display) setenv("DISPLAY", ":99", 1);
          setenv("PATH", path.c_str(), 1);
        });
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.error_output, row.opens ? "" : "KESTRIVEL: " + summary + "\n");
    if (!row.record.empty()) {
      const Bytes recorded = read_file(record);
      EXPECT_EQ(std::string(recorded.begin(), recorded.end()), row.record);
    }
    // xdg-open is not waited for: give it a moment to write what it was given.
    for (int tries = 0; tries < 200 && row.opens && !fs::exists(opened); ++tries) usleep(10000);
    usleep(50000);
    const Bytes got = read_file(opened);
    EXPECT_EQ(
        std::string(got.begin(), got.end()),
        row.opens ? "xdg-open\n" + program_dir().string() + "/kestrivel-batch-report.txt\n" : "");
  }
}

// The batch gives each file what the one-file program gives it alone: the same mask, byte
// for byte under the same name in the program's folder, or the same refusal. Only two
// refusals are the batch's own: a name an earlier file's mask took (alone, the later file
// would replace that mask), and a mask that would replace another of its inputs. The
// inputs: a folder (an upper-case .BMP, a 24-bit file, a file that is no bitmap, two names
// that collide, a hard link, a symbolic link and a link to that link, each under a name
// of its own; a subfolder and a text file, which are not taken), a file of that folder
// given again and one spelled another way, a file with no dot, and the program's own
// folder, where the masks the batch writes are not taken as inputs.
TEST_F(CliTest, BatchGivesEachFileWhatTheOneFileProgramGivesItAlone) {
  const Bytes other = make_bitmap({{0, 9, 0, 9}, {9, 0, 9, 0}});
  enum class Kind { kFile, kHardLink, kSymbolicLink };
  const struct {
    fs::path path;
    Bytes content;
    bool batch_writes;  // else the summary says why not
    Kind kind = Kind::kFile;
    fs::path to = {};  // what a link leads to
  } rows[] = {
      {art() / "UPPER_c.BMP", other, true},
      {art() / "deep_c.bmp", make_bitmap({{1, 2, 3}}, 4), false},
      {art() / "fake.bmp", Bytes(500, 'x'), false},
      {art() / "rock_c.bmp", sprite_bitmap(), true},
      {art() / "rock_d.bmp", other, false},
      {art() / "sub" / "nodot", sprite_bitmap(), false},
      {program_dir() / "own_c.bmp", other, true},
      {art() / "xhard_c.bmp", {}, true, Kind::kHardLink, art() / "UPPER_c.BMP"},
      {art() / "xsoft_c.bmp", {}, true, Kind::kSymbolicLink, art() / "rock_c.bmp"},
      {art() / "xsofter_c.bmp", {}, true, Kind::kSymbolicLink, art() / "xsoft_c.bmp"},
  };
  fs::create_directories(art() / "sub");
  for (const auto& row : rows) {
    if (row.kind == Kind::kFile) write_file(row.path, row.content);
    if (row.kind == Kind::kHardLink) fs::create_hard_link(row.to, row.path);
    if (row.kind == Kind::kSymbolicLink) fs::create_symlink(row.to, row.path);
  }
  write_file(art() / "sub" / "inner_c.bmp", sprite_bitmap());
  write_file(art() / "notes.txt", sprite_bitmap());

  // Each file alone, in a program folder of its own: its message, and the masks it wrote.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, Bytes>>>> alone;
  for (const auto& row : rows) {
    const fs::path folder = root_ / ("alone-" + row.path.filename().string());
    fs::create_directories(folder);
    fs::copy_file(program(), folder / "kestrivel");
    const Outcome outcome = start(folder / "kestrivel", {row.path.string()});
    std::vector<std::pair<std::string, Bytes>> masks;
    for (const std::string& name : names_in(folder)) {
      if (name != "kestrivel" && name != "vaskel_variable.ini") {
        masks.emplace_back(name, read_file(folder / name));
      }
    }
    alone.emplace_back(outcome.error_output, masks);
  }

  const Outcome batch =
      start(batch_program(), {art().string(), (art() / "rock_c.bmp").string(),
                              (art() / "." / "xhard_c.bmp").string(),
                              (art() / "sub" / "nodot").string(), program_dir().string()});
  EXPECT_EQ(batch.exit_code, 1);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].path.string());
    const auto& [message, masks] = alone[i];
    if (rows[i].batch_writes) {
      EXPECT_EQ(message, "");
      ASSERT_EQ(masks.size(), 1u);
      EXPECT_EQ(read_file(program_dir() / masks[0].first), masks[0].second);
    }
  }
  // The refusals alone, and the batch's summary of the same files.
  EXPECT_EQ(alone[1].first, "KESTRIVEL: File is not an 8bit bmp! Click OK to close. ..\n");
  EXPECT_EQ(alone[2].first, "KESTRIVEL: File is not an 8bit bmp! Click OK to close. ..\n");
  EXPECT_EQ(alone[5].first,
            "KESTRIVEL: Cannot make a mask name for this file! Click OK to close. ..\n");
  EXPECT_EQ(alone[4].second.at(0).first, "rock_o8.bmp");  // alone, it would take the name
  EXPECT_EQ(read_file(program_dir() / "rock_o8.bmp"), alone[3].second.at(0).second);
  EXPECT_EQ(batch.error_output,
            "KESTRIVEL: Masks written: 6 of 10, into " + program_dir().string() +
                "/\n\nGiven twice and converted once (2):\nrock_c.bmp, xhard_c.bmp"
                "\n\nNeither an 8-bit bitmap nor a picture this program reads (2):\ndeep_c.bmp, "
                "fake.bmp\n" +
                kNot8BitCure +
                "\n\nNo mask name: no dot, or the trim count cuts outside the name (1):\nnodot\n" +
                kNoMaskNameCure +
                "\n\nThe mask's name, or a picture's 8-bit bitmap's, was taken by an earlier file "
                "of this batch (1):\n"
                "rock_d.bmp (by rock_c.bmp)\n"
                "Trim count 0 keeps every whole name: make the first number in "
                "vaskel_variable.ini, in the program's folder, 0.\n\n" +
                kReportLead + program_dir().string() + "/kestrivel-batch-report.txt\n");
  EXPECT_EQ(names_in(program_dir()),
            (std::vector<std::string>{"UPPER_o8.bmp", "kestrivel", "kestrivel-batch",
                                      "kestrivel-batch-report.txt", "own_c.bmp", "own_o8.bmp",
                                      "rock_o8.bmp", "vaskel_variable.ini", "xhard_o8.bmp",
                                      "xsoft_o8.bmp", "xsofter_o8.bmp"}));
}

// Two and three batches at once, round after round, over the same files into one program
// folder: each replaces masks the others wrote, and none of them takes that for a name of
// its own taken. Every run ends with every mask written, and every mask is whole.
TEST_F(CliTest, BatchesAtOnceOverTheSameFiles) {
  std::vector<Bytes> inputs;
  for (int i = 0; i < 150; ++i) {
    inputs.push_back(make_bitmap({Bytes(64 + i, static_cast<std::uint8_t>(i % 3))}));
    write_file(art() / ("f" + std::to_string(1000 + i) + "_c.bmp"), inputs.back());
  }
  for (const int at_once : {2, 3}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::to_string(at_once) + " at once, round " + std::to_string(round));
      std::vector<Child> children(static_cast<std::size_t>(at_once));
      for (Child& child : children) child = spawn(batch_program(), {art().string()});
      for (const Child& child : children) {
        const Outcome outcome = finish(child);
        EXPECT_EQ(outcome.exit_code, 0);
        EXPECT_EQ(outcome.error_output.find("taken"), std::string::npos) << outcome.error_output;
      }
      for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(read_file(program_dir() / ("f" + std::to_string(1000 + i) + "_o8.bmp")),
                  expected_mask(inputs[i]));
      }
    }
  }
}

// The batch's exit code and its one message: 0 only when every input got its mask, and a
// summary also then; without inputs, the no-file message and 0, as the one-file program.
TEST_F(CliTest, BatchExitCodesAndItsOneMessage) {
  const auto report_named = [this] {
    return "\n\n" + kReportLead + program_dir().string() + "/kestrivel-batch-report.txt\n";
  };
  write_file(art() / "a_c.bmp", sprite_bitmap());
  write_file(art() / "b_c.bmp", make_bitmap({{1}}, 4));
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string error_output;
  } cases[] = {
      {{}, 0, "KESTRIVEL: Error. Please drop file onto application window (drag n' drop)\n"},
      {{(art() / "a_c.bmp").string()},
       0,
       "KESTRIVEL: Masks written: 1 of 1, into " + program_dir().string() + "/\n"},
      {{(art() / "b_c.bmp").string()},
       1,
       "KESTRIVEL: Masks written: 0 of 1, into " + program_dir().string() +
           "/\n\nNeither an 8-bit bitmap nor a picture this program reads (1):\nb_c.bmp\n" +
           kNot8BitCure + report_named()},
      // A folder that gives no bitmap is an input that got nothing, named with its reason;
      // one whose bitmaps lie in subfolders (a link to a folder is one) says how to reach them.
      {{(art() / "empty").string()},
       1,
       "KESTRIVEL: Masks written: 0 of 1, into " + program_dir().string() +
           "/\n\nFolders with no bitmap or picture directly in them (1):\nempty" + report_named()},
      {{(art() / "graphics/").string(), (art() / "a_c.bmp").string(), (art() / "empty").string()},
       1,
       "KESTRIVEL: Masks written: 1 of 3, into " + program_dir().string() +
           "/\n\nFolders with no bitmap or picture directly in them (2):\ngraphics (subfolders: "
           "4), empty\n"
           "Subfolders are not entered: drop the subfolders to convert what is in them." +
           report_named()},
  };
  fs::create_directories(art() / "empty");
  for (const char* sub : {"Dink/fall", "inter/arrow", "tiles"}) {
    fs::create_directories(art() / "graphics" / sub);
    write_file(art() / "graphics" / sub / "s_c.bmp", sprite_bitmap());
  }
  fs::create_directory_symlink(art() / "empty", art() / "graphics" / "linked");
  write_text(art() / "graphics" / "readme.txt", "not a bitmap");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments[0]);
    const Outcome outcome = start(batch_program(), c.arguments);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.error_output, c.error_output);
  }
}

// On a terminal the batch shows how far it has come on one line of standard error, which
// it redraws in place and clears before its summary; into a pipe it writes only the summary
// (the tests above), with no escape codes. A terminal that takes no escape sequences
// (TERM=dumb, or no TERM) gets none: its line is erased with spaces. A name's own escape
// sequence never reaches the terminal.
TEST_F(CliTest, BatchProgressOnATerminal) {
  for (int i = 0; i < 300; ++i)
    write_file(art() / ("s" + std::to_string(i) + "_c.bmp"), sprite_bitmap());
  write_file(art() / "\x1b[2J_c.bmp", sprite_bitmap());  // first in the folder's order
  const struct {
    const char* term;  // nullptr: none
    std::string clear;
  } cases[] = {
      {"xterm-256color", "\r\x1b[K"},
      {"dumb", "\r"},
      {nullptr, "\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term == nullptr ? "no TERM" : c.term);
    for (const std::string& name : names_in(program_dir())) {
      if (name.find("_o8.bmp") != std::string::npos) fs::remove(program_dir() / name);
    }
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    const char* term = c.term;
    const Outcome outcome = start(batch_program(), {art().string()}, [side, term] {
      const int other = open(side.c_str(), O_RDWR);
      dup2(other, STDERR_FILENO);
      if (term == nullptr) {
        unsetenv("TERM");
      } else {
        setenv("TERM", term, 1);
      }
    });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.error_output, "");
    std::string shown;
    char buffer[4096];
    fcntl(terminal, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    close(terminal);
    // The first file's line, always drawn; a listing line before it when finding the
    // files took long enough for one.
    const std::size_t first = shown.find(c.clear + "0 of 301: ?[2J_c.bmp");
    ASSERT_NE(first, std::string::npos) << shown;
    EXPECT_TRUE(first == 0 || shown.find("Listing the files: ") != std::string::npos) << shown;
    const std::size_t summary = shown.find("KESTRIVEL: Masks written: 301 of 301");
    ASSERT_NE(summary, std::string::npos) << shown;
    // Before the summary the line is erased: in place, or with as many spaces as it took.
    const std::string before = shown.substr(0, summary);
    if (c.clear == "\r") {
      EXPECT_EQ(before.find('\x1b'), std::string::npos) << before;
      const std::size_t line_start = before.rfind('\r', before.size() - 2);
      ASSERT_NE(line_start, std::string::npos);
      EXPECT_EQ(before.substr(line_start),
                "\r" + std::string(before.size() - line_start - 2, ' ') + "\r");
      const std::size_t drawn = before.rfind('\r', line_start - 1);
      EXPECT_EQ(line_start - drawn - 1, before.size() - line_start - 2)
          << "spaces as wide as the line";
    } else {
      EXPECT_EQ(shown.rfind(c.clear, summary), summary - c.clear.size());
      std::size_t erasing = 0;
      for (std::size_t at = 0; (at = shown.find(c.clear, at)) != std::string::npos; ++at) {
        ++erasing;
      }
      EXPECT_EQ(static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '\x1b')), erasing)
          << "an escape sequence other than the erasing one";
    }
  }
}

}  // namespace
}  // namespace kestrivel::test
