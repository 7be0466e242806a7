// The built program in a hostile environment: whatever the program's folder holds, whatever
// state its process starts in, a run ends in time, with its one message, and loses no
// file. Each test is a table of the ways one thing can be hostile.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "cli_support.h"

namespace kestrivel::test {
namespace {

constexpr char kNoFile[] =
    "KESTRIVEL: Error. Please drop file onto application window (drag n' drop)\n";
constexpr char kNot8Bit[] = "KESTRIVEL: File is not an 8bit bmp! Click OK to close. ..\n";
constexpr char kWriteFailed[] = "KESTRIVEL: Could not write the mask file! Click OK to close. ..\n";
constexpr char kDefaultLine[] = "1 ::End_Name Variable (Wording is descriptive, unused)\n";

class HostileTest : public CliTest {
 protected:
  // The program's folder as a fresh copy has it: the two programs only.
  void reset_program_dir() {
    for (const std::string& name : names_in(program_dir())) {
      if (name != "kestrivel" && name != "kestrivel-batch") fs::remove_all(program_dir() / name);
    }
  }
  fs::path settings() const { return program_dir() / "vaskel_variable.ini"; }
  // The limits of the address space the memory tests run the programs under: from too
  // little for the system to start a program to enough for a batch, every 64 KiB.
  static std::vector<rlim_t> address_space_limits() {
    constexpr rlim_t kKiB = 1024;
    constexpr rlim_t kMiB = 1024 * kKiB;
    std::vector<rlim_t> limits;
    for (rlim_t limit = 256 * kKiB; limit <= 24 * kMiB; limit += 64 * kKiB) {
      limits.push_back(limit);
    }
    return limits;
  }
  // What a child does to run under `limit`: that address space, and no core file from a
  // run that aborts.
  static std::function<void()> in_address_space(rlim_t limit) {
    return [limit] {
      const rlimit space{limit, limit};
      setrlimit(RLIMIT_AS, &space);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
    };
  }
  std::string text_of(const fs::path& path) const {
    const Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
  }
};

// Whatever stands at the settings name: the run ends in time, converts with trim count 1
// where it cannot read a number there, reports nothing about it, and leaves it as it was.
// Before, a FIFO or an idle standard input hung every run, and a file the run could not
// read was emptied and rewritten, even someone else's through a hard link.
TEST_F(HostileTest, WhateverStandsAtTheSettingsName) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  // Someone's file that anyone may write but not read.
  const std::string precious = "precious, and not for the run to read";
  write_text(root_ / "victim.txt", precious);
  fs::permissions(root_ / "victim.txt",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  int idle[2];
  ASSERT_EQ(pipe(idle), 0);  // standard input that never ends: its write end stays open
  const struct {
    const char* what;
    std::function<void()> plant;
    bool ordinary_user;   // the run may not read what it was not given permission to
    std::string content;  // what a regular file there holds, before and after
  } cases[] = {
      {"a FIFO with no writer", [&] { mkfifo(settings().c_str(), 0644); }, false, ""},
      {"a folder", [&] { fs::create_directories(settings() / "inside"); }, false, ""},
      {"a device", [&] { fs::create_symlink("/dev/zero", settings()); }, false, ""},
      {"a link to an idle standard input", [&] { fs::create_symlink("/dev/stdin", settings()); },
       false, ""},
      {"the user's own file, write-only (mode 0200)",
       [&] {
         write_text(settings(), "3\n");
         fs::permissions(settings(), fs::perms::owner_write);
         if (geteuid() == 0) (void)!chown(settings().c_str(), 65534, 65534);
       },
       true, "3\n"},
      {"a hard link to someone's file the run may write but not read",
       [&] { fs::create_hard_link(root_ / "victim.txt", settings()); }, true, precious},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_program_dir();
    fs::permissions(program_dir(), fs::perms::all);
    c.plant();
    const fs::file_status before = fs::symlink_status(settings());
    const bool ordinary_user = c.ordinary_user;
    const int input = idle[0];
    const Outcome outcome = start(program(), {(art() / "wall_c.bmp").string()}, [=] {
      dup2(input, STDIN_FILENO);
      if (ordinary_user && !as_ordinary_user()) _exit(99);
    });
    EXPECT_EQ(outcome.exit_code, 0) << outcome.error_output;
    EXPECT_EQ(outcome.error_output, "");
    EXPECT_EQ(read_file(program_dir() / "wall_o8.bmp"), expected_mask(sprite_bitmap()));
    const fs::file_status after = fs::symlink_status(settings());
    EXPECT_EQ(after.type(), before.type());
    EXPECT_EQ(after.permissions(), before.permissions());
    if (fs::is_regular_file(after)) {
      fs::permissions(settings(), fs::perms::owner_read, fs::perm_options::add);
      EXPECT_EQ(text_of(settings()), c.content);
    }
  }
  close(idle[0]);
  close(idle[1]);
}

// A settings file saved by Notepad: UTF-8 with its byte-order mark, or "Unicode" (UTF-16,
// either byte order, with its mark). The number is read as from plain text.
TEST_F(HostileTest, SettingsWithAByteOrderMark) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  const struct {
    std::string bytes;
    const char* mask;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "2 ::End_Name\r\n",
       "wallo8.bmp"},
      {std::string("\xFF\xFE"
                   "3\0 \0:\0\r\0\n\0",
                   12),
       "walo8.bmp"},
      {std::string("\xFE\xFF\0 \0"
                   "0",
                   6),
       "wall_co8.bmp"},
      {"\xEF\xBB"
       "2",
       "wall_o8.bmp"},  // not a whole mark: no number at the start, so trim count 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    reset_program_dir();
    write_text(settings(), c.bytes);
    EXPECT_EQ(start({(art() / "wall_c.bmp").string()}).exit_code, 0);
    EXPECT_EQ(read_file(program_dir() / c.mask), expected_mask(sprite_bitmap()));
    EXPECT_EQ(text_of(settings()), c.bytes);
  }
}

// Dropped files that are not regular files: each is refused as no 8-bit bitmap, at once,
// never read or waited on.
TEST_F(HostileTest, DroppedFilesThatAreNotRegularFiles) {
  ASSERT_EQ(mkfifo((art() / "fifo_c.bmp").c_str(), 0644), 0);
  fs::create_directories(art() / "folder_c.bmp");
  fs::create_symlink("/dev/zero", art() / "zero_c.bmp");
  fs::create_symlink("/dev/stdin", art() / "stdin_c.bmp");
  int idle[2];
  ASSERT_EQ(pipe(idle), 0);
  const int input = idle[0];
  for (const char* name : {"fifo_c.bmp", "folder_c.bmp", "zero_c.bmp", "stdin_c.bmp"}) {
    SCOPED_TRACE(name);
    const Outcome outcome =
        start(program(), {(art() / name).string()}, [input] { dup2(input, STDIN_FILENO); });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.error_output, kNot8Bit);
  }
  close(idle[0]);
  close(idle[1]);
}

// In a mount namespace of its own with nothing at /proc, or none at all: the child's own.
void without_proc() {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") != 0) {
    _exit(99);
  }
}

// Where /proc says nothing, the program finds itself as a shell found it: by the path it was
// started with, or in PATH. Where it cannot find its folder at all, it writes nothing,
// anywhere, and says it could not write the mask; never into the current directory.
TEST_F(HostileTest, WithoutProcTheProgramFindsItsFolderAsAShellWould) {
#ifdef KESTRIVEL_SANITIZE
  GTEST_SKIP() << "the sanitizers' own runtime needs /proc";
#endif
  if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "cannot make a mount namespace";
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  const std::string program_folder = program_dir().string();
  const fs::path current = art();
  const struct {
    const char* what;
    const char* argv0;
    std::string path;  // PATH
    int exit_code;
    std::string error_output;
  } cases[] = {
      {"started by its path", nullptr, "/usr/bin:/bin", 0, ""},
      {"started through PATH", "kestrivel", "/usr/bin:" + program_folder, 0, ""},
      {"started by a name that PATH does not have", "kestrivel", "/usr/bin:/bin", 1, kWriteFailed},
      {"started by no name at all", "", "", 1, kWriteFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_program_dir();
    const std::string path = c.path;
    const Outcome outcome = finish(spawn(
        program(), {"wall_c.bmp"},
        [=] {
          without_proc();
          setenv("PATH", path.c_str(), 1);
          (void)!chdir(current.c_str());
        },
        c.argv0));
    ASSERT_NE(outcome.exit_code, 99) << "no mount namespace in the child";
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.error_output, c.error_output);
    EXPECT_EQ(names_in(art()), std::vector<std::string>{"wall_c.bmp"});
    const bool found = c.exit_code == 0;
    EXPECT_EQ(fs::exists(program_dir() / "wall_o8.bmp"), found);
    EXPECT_EQ(fs::exists(settings()), found);
  }
}

// Removes `folder`/`name` and all it holds, however deep: one folder at a time, by its
// descriptor, since no path to the deepest is short enough to name it.
void remove_deep(const fs::path& folder, const std::string& name) {
  const int parent = open(folder.c_str(), O_DIRECTORY);
  std::vector<int> chain{parent};
  int here = parent;
  for (;;) {
    const int deeper = openat(here, name.c_str(), O_DIRECTORY | O_NOFOLLOW);
    if (deeper < 0) break;
    chain.push_back(deeper);
    here = deeper;
  }
  unlinkat(here, "kestrivel", 0);
  for (std::size_t i = chain.size() - 1; i > 0; --i) {
    unlinkat(chain[i], "second", 0);
    close(chain[i]);
    unlinkat(chain[i - 1], name.c_str(), AT_REMOVEDIR);
  }
  close(parent);
}

// A program whose folder's path is longer than the system takes (started through short
// links to a deep folder): nothing is written there or anywhere, and the run says so.
TEST_F(HostileTest, AProgramFolderDeeperThanThePathLimit) {
#ifdef KESTRIVEL_SANITIZE
  GTEST_SKIP() << "the sanitizers' own runtime reports the path it cannot read";
#endif
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  // Twenty-four folders of 200 letters, in two halves each reached by a relative link.
  const std::string part(200, 'd');
  std::string half;
  for (int i = 0; i < 12; ++i) half += (i ? "/" : "") + part;
  int folder = open(root_.c_str(), O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(symlinkat(half.c_str(), folder, "first"), 0);
  for (int i = 0; i < 24; ++i) {
    if (i == 12) {
      ASSERT_EQ(symlinkat(half.c_str(), folder, "second"), 0);
    }
    ASSERT_EQ(mkdirat(folder, part.c_str(), 0755), 0);
    const int deeper = openat(folder, part.c_str(), O_DIRECTORY);
    close(folder);
    folder = deeper;
    ASSERT_GE(folder, 0);
  }
  const Bytes binary = read_file(program());
  const int copy = openat(folder, "kestrivel", O_WRONLY | O_CREAT | O_EXCL, 0755);
  ASSERT_GE(copy, 0);
  ASSERT_EQ(write(copy, binary.data(), binary.size()), static_cast<ssize_t>(binary.size()));
  close(copy);
  const fs::path through_links = root_ / "first" / "second" / "kestrivel";
  const fs::path current = art();
  const Outcome outcome =
      start(through_links, {"wall_c.bmp"}, [=] { (void)!chdir(current.c_str()); });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.error_output, kWriteFailed);
  EXPECT_EQ(names_in(art()), std::vector<std::string>{"wall_c.bmp"});
  // The deep folder holds the program alone: no settings file, no mask, no new file.
  const int listing = dup(folder);
  DIR* entries = fdopendir(listing);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(entries)) {
    if (entry->d_name[0] != '.' || entry->d_name[1] > '.') names.emplace_back(entry->d_name);
  }
  closedir(entries);
  close(folder);
  EXPECT_EQ(names, std::vector<std::string>{"kestrivel"});
  remove_deep(root_, part);
}

// However little memory a run gets, it never leaves a new file behind, and says what
// became of the mask: its memory is taken before any file is created, and a lack of it
// anywhere is the write-failed message with its exit code. Each limit on the address
// space, from too little to start to plenty, ends with the mask whole or not written, the
// settings file whole or absent, and nothing else in the folder; and wherever the program
// starts at all, with exit code 0 and no message, or the write-failed message and its
// exit code. (Below some limit the system's own start-up fails, before the program's
// first line: where the program started without a file says no message of its own, the
// same program, started the same way, never got that far.)
TEST_F(HostileTest, EveryMemoryLimitLeavesNothingHalfWritten) {
#ifdef KESTRIVEL_SANITIZE
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
  write_file(art() / "wall_c.bmp", make_bitmap(std::vector<Bytes>(300, Bytes(1024, 9))));
  const Bytes mask = expected_mask(read_file(art() / "wall_c.bmp"));
  int written = 0;
  int started = 0;
  for (const rlim_t limit : address_space_limits()) {
    SCOPED_TRACE("address space of " + std::to_string(limit / 1024) + " KiB");
    const auto limited = in_address_space(limit);
    const Outcome without_file = start(program(), {}, limited);
    const bool starts =
        without_file.error_output == kNoFile || without_file.error_output == kWriteFailed;
    reset_program_dir();
    const Outcome outcome = start(program(), {(art() / "wall_c.bmp").string()}, limited);
    EXPECT_NE(outcome.exit_code, 124);
    bool mask_written = false;
    for (const std::string& name : names_in(program_dir())) {
      if (name == "wall_o8.bmp") {
        EXPECT_EQ(read_file(program_dir() / name), mask);
        mask_written = true;
        ++written;
      } else if (name == "vaskel_variable.ini") {
        EXPECT_EQ(text_of(settings()), kDefaultLine);
      } else {
        EXPECT_TRUE(name == "kestrivel" || name == "kestrivel-batch") << "left behind: " << name;
      }
    }
    if (starts) {
      ++started;
      const bool told = outcome.exit_code == 1 && outcome.error_output == kWriteFailed;
      const bool converted = outcome.exit_code == 0 && outcome.error_output.empty() && mask_written;
      EXPECT_TRUE(told || converted)
          << "exit code " << outcome.exit_code << ", " << outcome.error_output;
    }
  }
  EXPECT_GT(written, 0) << "no limit was high enough to convert at all";
  EXPECT_GT(started, written) << "no limit let the program start and fail for want of memory";
}

// The batch under every limit of its address space, from too little to start to enough
// for the whole folder: wherever it starts at all, the user is told the summary, with
// every input counted, the masks it says it wrote there and whole, and where memory ran
// out; or the one-file write-failed message. Never nothing, never another reason, and
// nothing but whole masks left in the folder.
TEST_F(HostileTest, EveryMemoryLimitTellsTheBatchsSummary) {
#ifdef KESTRIVEL_SANITIZE
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
#endif
  constexpr int kSprites = 600;
  for (int i = 0; i < kSprites; ++i) {
    write_file(art() / ("s" + std::to_string(1000 + i) + "_c.bmp"), sprite_bitmap());
  }
  const std::string total = std::to_string(kSprites);
  const std::string after_lead = "Memory ran out after ";
  const std::string listing_lead =
      "Memory ran out while the files were being listed: none was converted, and the ";
  int part_way = 0;
  int whole = 0;
  for (const rlim_t limit : address_space_limits()) {
    SCOPED_TRACE("address space of " + std::to_string(limit / 1024) + " KiB");
    const auto limited = in_address_space(limit);
    const Outcome without_file = start(batch_program(), {}, limited);
    const bool starts =
        without_file.error_output == kNoFile || without_file.error_output == kWriteFailed;
    reset_program_dir();
    const Outcome outcome = start(batch_program(), {art().string()}, limited);
    EXPECT_NE(outcome.exit_code, 124);
    int masks = 0;
    for (const std::string& name : names_in(program_dir())) {
      if (name.find("_o8.bmp") != std::string::npos) {
        EXPECT_EQ(read_file(program_dir() / name), expected_mask(sprite_bitmap())) << name;
        ++masks;
      } else {
        EXPECT_TRUE(name == "kestrivel" || name == "kestrivel-batch" ||
                    name == "vaskel_variable.ini" || name == "kestrivel-batch-report.txt")
            << "left behind: " << name;
      }
    }
    if (!starts) continue;
    if (outcome.error_output == kWriteFailed) {
      EXPECT_EQ(outcome.exit_code, 1);
      continue;
    }
    ASSERT_EQ(outcome.error_output.back(), '\n');
    const ReadSummary summary = read_summary(
        outcome.error_output.substr(0, outcome.error_output.size() - 1), "KESTRIVEL: ");
    ASSERT_GE(summary.written, 0) << outcome.error_output;
    // The report, where it names one, comes last: one input of every way it can end.
    std::vector<std::string> parts = summary.parts;
    if (!parts.empty() && parts.back().rfind(kReportLead, 0) == 0) {
      parts.pop_back();
    }
    ASSERT_LE(parts.size(), 1u) << outcome.error_output;
    EXPECT_EQ(summary.written, masks);
    const std::string part = parts.empty() ? std::string() : parts[0];
    if (part.rfind(after_lead, 0) == 0) {  // part-way: every input counted
      const std::pair<int, int> after = numbers_after(part, after_lead);
      std::string expected = after_lead;
      expected.append(std::to_string(masks)).append(" of ").append(total);
      EXPECT_EQ(part, expected.append(": the rest were not converted."));
      EXPECT_EQ(after.second, kSprites);
      EXPECT_EQ(summary.total, kSprites);
      EXPECT_EQ(outcome.exit_code, 1);
      ++part_way;
    } else if (part.rfind(listing_lead, 0) == 0) {  // while listing: none converted
      const int found = std::atoi(part.c_str() + listing_lead.size());
      EXPECT_EQ(part,
                listing_lead + std::to_string(found) + " found so far were left as they were.");
      EXPECT_EQ(masks, 0);
      EXPECT_EQ(summary.total, found);
      EXPECT_EQ(outcome.exit_code, 1);
    } else {  // memory lasted
      EXPECT_EQ(part, "");
      EXPECT_EQ(summary.total, kSprites);
      EXPECT_EQ(masks, kSprites);
      EXPECT_EQ(outcome.exit_code, 0);
      if (++whole == 4) break;  // more is the same
    }
  }
  EXPECT_GT(part_way, 0) << "no limit stopped the batch part-way";
  EXPECT_GT(whole, 0) << "no limit was high enough for the whole batch";
}

}  // namespace
}  // namespace kestrivel::test
