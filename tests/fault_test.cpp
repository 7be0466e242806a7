// Faults injected into runs of the built program: full disks, read-only folders, kills
// part-way, concurrent runs and odd names. Whatever happens, no file is lost: the mask's
// name holds a complete mask (the earlier one or the new one) or nothing.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

#include "cli_support.h"

namespace kestrivel::test {
namespace {

constexpr char kWriteFailed[] = "KESTRIVEL: Could not write the mask file! Click OK to close. ..\n";

// Mounting needs a private mount namespace, which needs the right to make one; the
// mounts then vanish with this process. Empty when possible, else the reason.
std::string private_mounts() {
  static const std::string reason = [] {
    if (unshare(CLONE_NEWNS) != 0)
      return std::string("cannot make a mount namespace: ") + strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("cannot make mounts private: ") + strerror(errno);
    }
    return std::string();
  }();
  return reason;
}

class FaultTest : public CliTest {
 protected:
  void TearDown() override {
    for (const fs::path& mounted : mounts_) umount2(mounted.c_str(), MNT_DETACH);
    CliTest::TearDown();
  }
  // Mounts a tmpfs of `bytes` on `where`, or says why it cannot.
  std::string mount_tmpfs(const fs::path& where, std::size_t bytes) {
    if (std::string reason = private_mounts(); !reason.empty()) return reason;
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      return std::string("cannot mount a tmpfs: ") + strerror(errno);
    }
    mounts_.push_back(where);
    return {};
  }
  // Makes `where` read-only through a bind mount onto itself, or says why it cannot.
  std::string mount_read_only(const fs::path& where) {
    if (std::string reason = private_mounts(); !reason.empty()) return reason;
    if (mount(where.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return std::string("cannot bind-mount: ") + strerror(errno);
    }
    mounts_.push_back(where);
    if (mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      return std::string("cannot remount read-only: ") + strerror(errno);
    }
    return {};
  }
  std::vector<std::string> temporary_files() const {
    std::vector<std::string> found;
    for (const std::string& name : names_in(program_dir())) {
      if (name.find(".tmp") != std::string::npos) found.push_back(name);
    }
    return found;
  }

  std::vector<fs::path> mounts_;
};

// A disk that fills up part-way through the mask.
TEST_F(FaultTest, FullDiskKeepsTheEarlierMask) {
  const fs::path binary = KESTRIVEL_BINARY;
  const std::size_t room = fs::file_size(binary) + std::size_t{64} * 1024;
  if (const std::string reason = mount_tmpfs(program_dir(), room); !reason.empty())
    GTEST_SKIP() << reason;
  fs::copy_file(binary, program());
  write_text(program_dir() / "vaskel_variable.ini", "1\n");
  const Bytes earlier(5000, 0x5A);
  write_file(program_dir() / "wall_o8.bmp", earlier);
  write_file(art() / "wall_c.bmp", make_bitmap(std::vector<Bytes>(256, Bytes(1024, 9))));

  const Outcome outcome = start({(art() / "wall_c.bmp").string()});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.error_output, kWriteFailed);
  EXPECT_EQ(read_file(program_dir() / "wall_o8.bmp"), earlier);
  EXPECT_TRUE(temporary_files().empty());
}

// A disk too full for even the settings file on the first run: no settings file is left,
// empty or otherwise, and the mask's failure is reported. The next run, with room, then
// creates the settings file whole.
TEST_F(FaultTest, FullDiskOnTheFirstRunLeavesNoEmptySettingsFile) {
  const fs::path binary = KESTRIVEL_BINARY;
  if (const std::string reason =
          mount_tmpfs(program_dir(), fs::file_size(binary) + std::size_t{64} * 1024);
      !reason.empty()) {
    GTEST_SKIP() << reason;
  }
  fs::copy_file(binary, program());
  {
    std::ofstream filler{program_dir() / "filler", std::ios::binary};
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush()) {
    }
  }
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  const Outcome full = start({(art() / "wall_c.bmp").string()});
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(full.error_output, kWriteFailed);
  EXPECT_EQ(names_in(program_dir()), (std::vector<std::string>{"filler", "kestrivel"}));

  fs::remove(program_dir() / "filler");
  EXPECT_EQ(start({(art() / "wall_c.bmp").string()}).exit_code, 0);
  EXPECT_EQ(read_file(program_dir() / "vaskel_variable.ini"),
            read_file(fs::path(KESTRIVEL_SOURCE_DIR) / "tests" / "default_settings.ini"));
  EXPECT_EQ(read_file(program_dir() / "wall_o8.bmp"), expected_mask(sprite_bitmap()));
}

// Nothing can be created: the settings fall back to trim count 1 silently, and the mask
// failure is reported.
TEST_F(FaultTest, ReadOnlyProgramDirectory) {
  if (const std::string reason = mount_read_only(program_dir()); !reason.empty())
    GTEST_SKIP() << reason;
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  const Outcome outcome = start({(art() / "wall_c.bmp").string()});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.error_output, kWriteFailed);
  EXPECT_EQ(names_in(program_dir()), (std::vector<std::string>{"kestrivel", "kestrivel-batch"}));
}

// Every cause the system tells of why an input got no mask, each in a batch of its own
// and run end to end: the summary names that cause, and only that one, with the input.
TEST_F(FaultTest, EachCauseOfAFailureIsNamedInTheSummary) {
  const fs::path batch_binary = KESTRIVEL_BATCH_BINARY;
  const Bytes sprite = sprite_bitmap();
  const Bytes large = make_bitmap(std::vector<Bytes>(256, Bytes(1024, 9)));  // 256 KiB
  // In the child: a limit on a resource. Descriptors are counted from the standard
  // streams alone, whatever else the process running the test left open.
  const auto limit = [](int resource, rlim_t value) {
    if (resource == RLIMIT_NOFILE) {
      for (int descriptor = 3; descriptor < 1024; ++descriptor) close(descriptor);
    }
    const rlimit limited{value, value};
    setrlimit(resource, &limited);
  };
  const struct {
    const char* cause;
    const Bytes* input;  // what the dropped wall_c.bmp holds; null: it is missing
    // Prepares the program's folder, once the input is there: empty, or why the row
    // cannot run here. Null: nothing to prepare.
    std::function<std::string(const fs::path& folder, const fs::path& input)> prepare;
    std::function<void()> in_child;
    bool folder_argument;  // the input's folder is dropped, not the input
    std::string heading;
  } rows[] = {
      {"a folder at the mask's name",
       &sprite,
       [&](const fs::path& folder, const fs::path&) {
         fs::create_directories(folder / "wall_o8.bmp");
         return std::string();
       },
       {},
       false,
       "Could not write the mask: a folder has its name (1):"},
      {"a read-only folder",
       &sprite,
       [&](const fs::path& folder, const fs::path&) { return mount_read_only(folder); },
       {},
       false,
       "Could not write the mask: the program's folder is read-only, or not yours to write in "
       "(1):"},
      {"a full disk",
       &large,
       [&](const fs::path& folder, const fs::path&) {
         return mount_tmpfs(folder, fs::file_size(batch_binary) + std::size_t{64} * 1024);
       },
       {},
       false,
       "Could not write the mask: the disk is full, or your share of it (1):"},
      {"the file-size limit",
       &large,
       {},
       [&] { limit(RLIMIT_FSIZE, rlim_t{16} * 1024); },
       false,
       "Could not write the mask: larger than a file may be on this drive or under your limits "
       "(1):"},
      {"no descriptor left to list a folder",
       &sprite,
       {},
       [&] { limit(RLIMIT_NOFILE, 3); },
       true,
       "Could not be opened: too many files open at once (1):"},
      {"no descriptor left to read",
       &sprite,
       {},
       [&] { limit(RLIMIT_NOFILE, 3); },
       false,
       "Could not be opened: too many files open at once (1):"},
      {"no descriptor left to write",  // the report file and the input take 3 and 4
       &sprite,
       {},
       [&] { limit(RLIMIT_NOFILE, 5); },
       false,
       "Could not write the mask: too many files open at once (1):"},
      {"a missing input",
       nullptr,
       {},
       {},
       false,
       "Missing: no such file, or moved or deleted after it was dropped (1):"},
      {"an input not to be read", &sprite,
       [&](const fs::path& folder, const fs::path& input) {
         fs::permissions(input, fs::perms::none);
         fs::permissions(folder, fs::perms::all);
         return std::string();
       },
       [] {
         if (!as_ordinary_user()) _exit(99);
       },
       false, "Not allowed to be read (1):"},
  };
  int row_number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cause);
    const fs::path folder = root_ / ("program" + std::to_string(row_number));
    const fs::path inputs = root_ / ("in" + std::to_string(row_number++));
    fs::create_directories(folder);
    fs::create_directories(inputs);
    fs::permissions(inputs, fs::perms::all);
    fs::copy_file(batch_binary, folder / "kestrivel-batch");
    if (row.input != nullptr) write_file(inputs / "wall_c.bmp", *row.input);
    if (const std::string reason = row.prepare ? row.prepare(folder, inputs / "wall_c.bmp") : "";
        !reason.empty()) {
      std::cout << "not run: " << row.cause << ": " << reason << "\n";
      continue;
    }
#ifdef KESTRIVEL_SANITIZE
    // The sanitizers' runtime opens files of its own as the program runs (UBSan reads the
    // program's mappings at its first type check): under so few descriptors it fails, not
    // the program.
    if (std::string(row.cause).find("descriptor") != std::string::npos) {
      std::cout << "not run: " << row.cause << ": the sanitizers need descriptors of their own\n";
      continue;
    }
#endif
    if (!fs::exists(folder / "kestrivel-batch")) {  // a drive mounted over the folder
      fs::copy_file(batch_binary, folder / "kestrivel-batch");
    }
    const auto in_child = [&row] {
      signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it: the run ignores it itself
      if (row.in_child) row.in_child();
    };
    // Under a limit the system's own start-up may not pass (a dynamically linked build's
    // loader needs descriptors too), the program never runs: the row says so.
    if (const Outcome alone = start(folder / "kestrivel-batch", {}, in_child);
        alone.error_output.rfind("KESTRIVEL: ", 0) != 0) {
      std::cout << "not run: " << row.cause
                << ": the program does not start under it: " << alone.error_output << "\n";
      continue;
    }
    const fs::path dropped = row.folder_argument ? inputs : inputs / "wall_c.bmp";
    const Outcome outcome = start(folder / "kestrivel-batch", {dropped.string()}, in_child);
    EXPECT_EQ(outcome.exit_code, 1);
    // Where the folder takes no file at all, no report either.
    const std::string report =
        fs::exists(folder / "kestrivel-batch-report.txt")
            ? "\n\n" + kReportLead + folder.string() + "/kestrivel-batch-report.txt"
            : "";
    // The cause, the input, then one line of what to do, and the report.
    const std::string named = "KESTRIVEL: Masks written: 0 of 1, into " + folder.string() +
                              "/\n\n" + row.heading + "\n" + dropped.filename().string() + "\n";
    const std::string& got = outcome.error_output;
    ASSERT_EQ(got.rfind(named, 0), 0U) << got;
    const std::string cure =
        got.substr(named.size(), got.size() - named.size() - report.size() - 1);
    std::string whole = named;
    whole.append(cure).append(report).append("\n");
    EXPECT_EQ(got, whole);
    EXPECT_TRUE(!cure.empty() && cure.find('\n') == std::string::npos) << cure;
    for (const std::string& name : names_in(folder)) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
    }
  }
}

// Interrupted while writing a large mask, by each signal that ends a run: the mask's name
// holds the earlier mask, or nothing, and the run ends by that same signal. Every ending
// signal first removes the new file; only SIGKILL, which no program can catch, leaves it.
TEST_F(FaultTest, InterruptedPartWayLeavesNoPartialMask) {
  const fs::path input = art() / "huge_c.bmp";
  {
    std::ofstream out{input, std::ios::binary};  // sparse: 1 GiB that costs no disk
    const Bytes header = make_bitmap({{1, 2, 3, 4}});
    out.write(reinterpret_cast<const char*>(header.data()),
              static_cast<std::streamsize>(header.size()));
    out.seekp(std::streamoff{1} << 30);
    out.put('\x01');
  }
  write_text(program_dir() / "vaskel_variable.ini", "1\n");
  std::vector<int> signals = ending_signals();
  signals.push_back(SIGKILL);
  for (const int signal_number : signals) {
    for (const bool with_earlier : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) +
                   (with_earlier ? ", an earlier mask" : ", no earlier mask"));
      const Bytes earlier(3000, 0x33);
      fs::remove(program_dir() / "huge_o8.bmp");
      if (with_earlier) write_file(program_dir() / "huge_o8.bmp", earlier);
      // The signals as a shell in the foreground leaves them, whatever ran this test.
      const Child child = spawn(program(), {input.string()}, ending_signals_as_in_a_shell);
      // The mask's new file is the one that grows; the run's witness beside it stays empty.
      const auto size_now = [&] {
        std::uintmax_t largest = 0;
        for (const std::string& name : temporary_files()) {
          std::error_code missing;
          const std::uintmax_t size = fs::file_size(program_dir() / name, missing);
          if (!missing) largest = std::max(largest, size);
        }
        return largest;
      };
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (size_now() < (1u << 20) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      const std::uintmax_t seen = size_now();
      kill(child.pid, signal_number);
      EXPECT_EQ(finish(child).exit_code, 128 + signal_number);
      ASSERT_GE(seen, 1u << 20) << "the mask was not seen being written";
      ASSERT_LT(seen, (std::uintmax_t{1} << 30)) << "the signal came too late to test anything";
      if (with_earlier) {
        EXPECT_EQ(read_file(program_dir() / "huge_o8.bmp"), earlier);
      } else {
        EXPECT_FALSE(fs::exists(program_dir() / "huge_o8.bmp"));
      }
      if (signal_number == SIGKILL) {  // the mask's new file and the witness, left as named
        EXPECT_EQ(temporary_files().size(), 2u);
        for (const std::string& name : temporary_files()) fs::remove(program_dir() / name);
      }
      EXPECT_TRUE(temporary_files().empty());
      for (const std::string& name : temporary_files()) fs::remove(program_dir() / name);
    }
  }
}

// Eight runs at once on eight files: eight complete, correct masks.
TEST_F(FaultTest, ConcurrentRunsOnDifferentFiles) {
  std::vector<Bytes> inputs;
  std::vector<Child> children;
  for (int i = 0; i < 8; ++i) {
    inputs.push_back(
        make_bitmap(std::vector<Bytes>(512, Bytes(1024, static_cast<std::uint8_t>(i)))));
    const fs::path input = art() / ("pic" + std::to_string(i) + "_c.bmp");
    write_file(input, inputs.back());
    children.push_back(spawn(program(), {input.string()}));
  }
  for (const Child& child : children) EXPECT_EQ(finish(child).exit_code, 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(read_file(program_dir() / ("pic" + std::to_string(i) + "_o8.bmp")),
              expected_mask(inputs[i]))
        << "mask " << i;
  }
  EXPECT_TRUE(temporary_files().empty());
}

// Eight runs at once that make the same mask name: the mask is one whole mask.
TEST_F(FaultTest, ConcurrentRunsOnTheSameMaskName) {
  std::vector<Bytes> masks;
  std::vector<Child> children;
  for (int i = 0; i < 8; ++i) {
    // Different sizes and contents, so a mix of two would show.
    Bytes input = make_bitmap(
        std::vector<Bytes>(256 + 64 * i, Bytes(1024, static_cast<std::uint8_t>(i % 2))));
    masks.push_back(expected_mask(input));
    const fs::path folder = art() / std::to_string(i);
    fs::create_directories(folder);
    write_file(folder / "same_c.bmp", input);
    children.push_back(spawn(program(), {(folder / "same_c.bmp").string()}));
  }
  for (const Child& child : children) EXPECT_EQ(finish(child).exit_code, 0);
  const Bytes result = read_file(program_dir() / "same_o8.bmp");
  EXPECT_NE(std::find(masks.begin(), masks.end(), result), masks.end())
      << "a mixed or partial mask";
  EXPECT_TRUE(temporary_files().empty());
}

// Names a user may drop: spaces, a leading dash, bytes that are no UTF-8, the longest
// names the file system takes.
TEST_F(FaultTest, OddNames) {
  const struct {
    std::string dropped;  // a file in art/, dropped by its bare name from art/
    std::string mask;     // empty: no mask can be written under that name
  } cases[] = {
      {"with  spaces _c.bmp", "with  spaces _o8.bmp"},
      {"-dash_c.bmp", "-dash_o8.bmp"},
      {"--help_c.bmp", "--help_o8.bmp"},
      {"\xC3\xA9t\xE9\xFF_c.bmp", "\xC3\xA9t\xE9\xFF_o8.bmp"},
      {std::string(248, 'n') + "_c.bmp",
       std::string(248, 'n') + "_o8.bmp"},     // a 255-byte mask name
      {std::string(249, 'n') + "_c.bmp", ""},  // a 256-byte mask name: too long for the system
  };
  const fs::path folder = art();
  for (const auto& c : cases) {
    SCOPED_TRACE("dropped " + c.dropped);
    write_file(art() / c.dropped, sprite_bitmap());
    const Outcome outcome =
        start(program(), {c.dropped}, [folder] { (void)!chdir(folder.c_str()); });
    if (c.mask.empty()) {
      EXPECT_EQ(outcome.exit_code, 1);
      EXPECT_EQ(outcome.error_output, kWriteFailed);
    } else {
      EXPECT_EQ(outcome.exit_code, 0) << outcome.error_output;
      EXPECT_EQ(read_file(program_dir() / c.mask), expected_mask(sprite_bitmap()));
    }
  }
  EXPECT_TRUE(temporary_files().empty());
}

// A symbolic link at the mask's name is kept aside, itself; its target is untouched. A
// dropped path through a linked folder works like any other.
TEST_F(FaultTest, SymbolicLinks) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  write_file(root_ / "target.bin", Bytes{7, 7, 7});
  fs::create_symlink(root_ / "target.bin", program_dir() / "wall_o8.bmp");
  fs::create_directory_symlink(art(), root_ / "linked-art");
  EXPECT_EQ(start({(root_ / "linked-art" / "wall_c.bmp").string()}).exit_code, 0);
  EXPECT_FALSE(fs::is_symlink(program_dir() / "wall_o8.bmp"));
  EXPECT_EQ(read_file(program_dir() / "wall_o8.bmp"), expected_mask(sprite_bitmap()));
  EXPECT_EQ(read_file(root_ / "target.bin"), (Bytes{7, 7, 7}));
}

// What stands at a mask's or the report's name, once lost there, run end to end as the files'
// owner (not root, whom no permission stops): another name of a dropped file that may not be
// read, of a dropped FIFO, of the dropped notes at the report's name, of the dropped file
// itself, and a copy of it. Every file the user had keeps its bytes and its names.
TEST_F(FaultTest, NothingOfTheUsersIsDestroyedAtAMasksName) {
  const fs::path batch_binary = KESTRIVEL_BATCH_BINARY;
  const struct {
    const char* what;
    std::function<void(const fs::path& program, const fs::path& art)> make;
    std::vector<std::string> inputs;  // in art
    int exit_code;
    const char* says;
  } rows[] = {
      {"another name of a dropped file not to be read",
       [](const fs::path& program, const fs::path& art) {
         write_file(art / "secret_c.bmp", sprite_bitmap());
         fs::permissions(art / "secret_c.bmp", fs::perms::none);
         fs::create_hard_link(art / "secret_c.bmp", program / "y_o8.bmp");
       },
       {"y_c.bmp", "secret_c.bmp"},
       1,
       "Not allowed to be read (1):\nsecret_c.bmp"},
      {"another name of a dropped FIFO",
       [](const fs::path& program, const fs::path& art) {
         mkfifo((art / "pipe_c.bmp").c_str(), 0644);
         fs::create_hard_link(art / "pipe_c.bmp", program / "y_o8.bmp");
       },
       {"y_c.bmp", "pipe_c.bmp"},
       1,
       "y_o8.bmp as y_o8.bmp.~1~"},
      {"another name of the dropped notes at the report's name",
       [](const fs::path& program, const fs::path& art) {
         write_text(art / "notes.txt", "my notes\n");
         fs::create_hard_link(art / "notes.txt", program / "kestrivel-batch-report.txt");
       },
       {"y_c.bmp", "notes.txt"},
       1,
       "kestrivel-batch-report.txt as kestrivel-batch-report.txt.~1~"},
      {"another name of the dropped file itself",
       [](const fs::path& program, const fs::path& art) {
         fs::create_hard_link(art / "y_c.bmp", program / "y_o8.bmp");
       },
       {"y_c.bmp"},
       0,
       "y_o8.bmp as y_o8.bmp.~1~"},
      {"a copy of the dropped file",
       [](const fs::path& program, const fs::path& art) {
         fs::copy_file(art / "y_c.bmp", program / "y_o8.bmp");
       },
       {"y_c.bmp"},
       0,
       "y_o8.bmp as y_o8.bmp.~1~"},
  };
  int number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path folder = root_ / ("kept" + std::to_string(++number));
    const fs::path art = root_ / ("kept-art" + std::to_string(number));
    for (const fs::path& made : {folder, art}) {
      fs::create_directories(made);
      fs::permissions(made, fs::perms::all);
    }
    fs::copy_file(batch_binary, folder / "kestrivel-batch");
    write_file(art / "y_c.bmp", make_bitmap({{0, 1, 2}}));
    row.make(folder, art);
    std::vector<std::string> inputs;
    for (const std::string& input : row.inputs) inputs.push_back((art / input).string());
    const auto before = files_under({folder, art});
    const Outcome outcome = start(folder / "kestrivel-batch", inputs, [] {
      if (!as_ordinary_user()) _exit(99);
    });
    EXPECT_EQ(outcome.exit_code, row.exit_code) << outcome.error_output;
    EXPECT_NE(outcome.error_output.find(row.says), std::string::npos) << outcome.error_output;
    const auto after = files_under({folder, art});
    for (const auto& file : before) {
      EXPECT_GE(after.count(file), before.count(file))
          << "lost: " << std::string(file.first.begin(), file.first.begin() + 8);
    }
  }
}

// A drive that fills up while the report is written: the report holds what the drive took,
// and the summary says how many of its lines it lacks and for which input the first.
TEST_F(FaultTest, AReportCutShortSaysSo) {
  const fs::path batch_binary = KESTRIVEL_BATCH_BINARY;
  const std::size_t room = fs::file_size(batch_binary) + std::size_t{12} * 1024;
  if (const std::string reason = mount_tmpfs(program_dir(), room); !reason.empty()) {
    GTEST_SKIP() << reason;
  }
  fs::copy_file(batch_binary, batch_program());
  fs::create_directories(art() / "deep");
  for (int i = 0; i < 300; ++i) {
    write_file(art() / "deep" / ("deep_" + std::to_string(1000 + i) + "_c.bmp"),
               make_bitmap({{1}}, 4));
  }
  const Outcome outcome = start(batch_program(), {(art() / "deep").string()});
  EXPECT_EQ(outcome.exit_code, 1);
  const std::string said = "The report file lacks its last ";
  const std::size_t at = outcome.error_output.find(said);
  ASSERT_NE(at, std::string::npos) << outcome.error_output;
  const std::size_t lacks = std::stoul(outcome.error_output.substr(at + said.size()));
  EXPECT_EQ(outcome.error_output.find(kReportLead), std::string::npos);
  // What the report holds whole, and what it lacks (a line cut short among them), are its
  // 306 lines: its head, an input each, what to do about the first, the count, the ending.
  const Bytes report = read_file(program_dir() / "kestrivel-batch-report.txt");
  const auto lines = static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n'));
  EXPECT_GT(lacks, 0U);
  EXPECT_EQ(lines + lacks, 306U);
  EXPECT_NE(outcome.error_output.find("The first it lacks is for " + (art() / "deep").string()),
            std::string::npos)
      << outcome.error_output;
}

// Links that someone who can write to the program's folder plants for the next run: none
// is ever written through. Each case plants one link to a file of the victim's (or to a
// name where no file is yet), runs the program on a sprite, and finds the target as it
// was, the mask a regular file with the right bytes, and the run's ending as without the
// link: exit code 0, no message.
TEST_F(FaultTest, PlantedLinksAreNeverWrittenThrough) {
  struct LinkCase {
    const char* what;
    std::string link_name;    // in the program folder; "{pid}" is the run's process id
    bool target_exists;       // a file of the victim's, or a dangling link
    std::string target_text;  // what the target holds
    std::string mask_name;    // follows from the trim count the run finds
  };
  const LinkCase cases[] = {
      // The temporary name earlier versions used: the process id alone.
      {"temporary name", ".kestrivel-{pid}.tmp", true, "precious data", "wall_o8.bmp"},
      {"mask name", "wall_o8.bmp", true, "precious data", "wall_o8.bmp"},
      {"settings name, dangling", "vaskel_variable.ini", false, "", "wall_o8.bmp"},
      // Read through the link, which is harmless: its number is the trim count.
      {"settings name, readable", "vaskel_variable.ini", true, "2 set elsewhere\n", "wallo8.bmp"},
  };
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : names_in(program_dir())) {
      if (name != "kestrivel") fs::remove(program_dir() / name);
    }
    const fs::path target = root_ / "victim" / "important.txt";
    fs::remove_all(target.parent_path());
    fs::create_directories(target.parent_path());
    if (c.target_exists) write_text(target, c.target_text);
    const fs::path folder = program_dir();
    std::string link_name = c.link_name;
    const auto plant = [folder, link_name, target] {
      std::string name = link_name;
      if (const std::size_t at = name.find("{pid}"); at != std::string::npos) {
        name.replace(at, 5, std::to_string(getpid()));  // the program keeps this process
      }
      (void)!symlink(target.c_str(), (folder / name).c_str());
    };

    const Outcome outcome = start(program(), {(art() / "wall_c.bmp").string()}, plant);
    EXPECT_EQ(outcome.exit_code, 0);
    // A link at the mask's name is kept itself, beside it.
    const bool at_mask = link_name == "wall_o8.bmp";
    EXPECT_EQ(outcome.error_output.find("kept as wall_o8.bmp.~1~") != std::string::npos, at_mask)
        << outcome.error_output;
    if (at_mask) {
      EXPECT_TRUE(fs::is_symlink(program_dir() / "wall_o8.bmp.~1~"));
    }
    if (c.target_exists) {
      const Bytes after = read_file(target);
      EXPECT_EQ(std::string(after.begin(), after.end()), c.target_text);
    } else {
      EXPECT_FALSE(fs::exists(target)) << "the dangling link was followed";
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(program_dir() / c.mask_name)));
    EXPECT_EQ(read_file(program_dir() / c.mask_name), expected_mask(sprite_bitmap()));
  }
}

}  // namespace
}  // namespace kestrivel::test
