#include "files/files.h"
#include "files/seam_hooks.h"
#include "files/upper_case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <istream>
#include <optional>
#include <random>
#include <sstream>
#include <utility>

#include "files/utf16.h"
#include "test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <unistd.h>
#include <chrono>
#include <cstddef>
#include <functional>
#endif

namespace kestrivel::test {
namespace {

class FilesTest : public ScratchDirectory {};

// A new file has a fresh name of its own, even within one process, so that no name can be
// known before the run makes it; it is no longer than kTemporaryNameLength; what is written
// reaches the file; where nothing can be created, nothing is claimed.
TEST_F(FilesTest, NewFilesAreNewAndNamedAfresh) {
  const std::unique_ptr<NewFile> one = create_new_file(directory());
  const std::unique_ptr<NewFile> two = create_new_file(directory());
  ASSERT_TRUE(one && two);
  const std::vector<std::string> names = names_in(root_);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  for (const std::string& name : names) {
    EXPECT_EQ(name.size(), kTemporaryNameLength) << name;
    EXPECT_EQ(name.front(), '.') << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
  }
  std::ostream{one.get()} << "abc";
  EXPECT_TRUE(one->take_name((root_ / "one").string(), nullptr).ok);
  EXPECT_EQ(read_file(root_ / "one"), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(create_new_file(directory() + "missing" + kDirectorySeparator), nullptr);
}

// What a new file does with what stands at its name, for every kind of thing that can: it
// replaces only a file the caller says is its own (another name of it keeps it); anything
// else is kept, moved aside to the lowest free ".~N~" name, the link itself for a link; a
// folder, and anything for keep_if_new, fails it. Never a file left under its temporary name.
TEST_F(FilesTest, ANewFileReplacesOnlyItsOwnAndKeepsEverythingElse) {
  const auto ours = [](std::istream& file) {
    std::string text;
    std::getline(file, text);
    return text == "ours";
  };
  const struct {
    const char* what;
    std::function<void(const fs::path& name)> make;  // what stands at the name
    bool if_new;                                     // keep_if_new, else take_name
    bool ok;
    const char* kept_as;  // where what stood there is afterwards
  } cases[] = {
      {"nothing", [](const fs::path&) {}, false, true, ""},
      {"its own", [](const fs::path& name) { write_text(name, "ours"); }, false, true, ""},
      {"a user's file", [](const fs::path& name) { write_text(name, "user"); }, false, true,
       "name.~1~"},
      {"a user's file, .~1~ taken",
       [](const fs::path& name) {
         write_text(name, "user");
         write_text(name.string() + ".~1~", "older");
       },
       false, true, "name.~2~"},
#ifndef _WIN32
      {"its own with a second name, which keeps it",
       [](const fs::path& name) {
         write_text(name, "ours");
         fs::create_hard_link(name, name.string() + ".other");
       },
       false, true, ""},
      {"a link to its own",
       [](const fs::path& name) {
         write_text(name.string() + ".target", "ours");
         fs::create_symlink(name.string() + ".target", name);
       },
       false, true, "name.~1~"},
      {"a link that leads nowhere",
       [](const fs::path& name) { fs::create_symlink(name.string() + ".nowhere", name); }, false,
       true, "name.~1~"},
      {"a FIFO", [](const fs::path& name) { mkfifo(name.c_str(), 0600); }, false, true, "name.~1~"},
#endif
      {"nothing, kept if new", [](const fs::path&) {}, true, true, ""},
      {"its own, kept if new", [](const fs::path& name) { write_text(name, "ours"); }, true, false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : names_in(root_)) fs::remove(root_ / name);
    const fs::path name = root_ / "name";
    c.make(name);
    std::vector<std::string> before = names_in(root_);
    const std::unique_ptr<NewFile> file = create_new_file(directory());
    ASSERT_TRUE(file);
    std::ostream{file.get()} << "new";
    const Placed placed = c.if_new ? Placed{file->keep_if_new(name.string()), {}}
                                   : file->take_name(name.string(), ours);
    EXPECT_EQ(placed.ok, c.ok);
    EXPECT_EQ(placed.kept_as, c.kept_as);
    if (c.ok) {
      EXPECT_EQ(read_file(name), (Bytes{'n', 'e', 'w'}));
    }
    if (*c.kept_as != '\0') {
      std::replace(before.begin(), before.end(), std::string("name"), std::string(c.kept_as));
      before.emplace_back("name");
      std::sort(before.begin(), before.end());
    } else if (c.ok && before.empty()) {
      before = {"name"};
    }
    EXPECT_EQ(names_in(root_), before);
  }
}

// A folder at the name is neither replaced nor moved: false, the folder kept, no file left.
TEST_F(FilesTest, AFolderAtTheNameFailsIt) {
  fs::create_directories(root_ / "name" / "keep");
  const std::unique_ptr<NewFile> file = create_new_file(directory());
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->take_name((root_ / "name").string(), [](std::istream&) { return true; }).ok);
  EXPECT_EQ(file->error(), FileError::kFolder);
  EXPECT_EQ(names_in(root_), std::vector<std::string>{"name"});
  EXPECT_TRUE(fs::exists(root_ / "name" / "keep"));
}

// A file kept open at its name is in use to another run, which neither replaces nor moves
// it, until it is closed.
TEST_F(FilesTest, AFileKeptOpenIsInUseUntilClosed) {
  const auto ours = [](std::istream&) { return true; };
  std::unique_ptr<NewFile> first = create_new_file(directory());
  ASSERT_TRUE(first && first->take_name((root_ / "report").string(), ours, true).ok);
  EXPECT_TRUE(in_use((root_ / "report").string()));
  const std::unique_ptr<NewFile> second = create_new_file(directory());
  EXPECT_FALSE(second->take_name((root_ / "report").string(), ours, true).ok);
  EXPECT_EQ(second->error(), FileError::kHeld);
  std::ostream{first.get()} << "first" << std::flush;
  first.reset();
  EXPECT_FALSE(in_use((root_ / "report").string()));
  EXPECT_EQ(read_file(root_ / "report"), (Bytes{'f', 'i', 'r', 's', 't'}));
  EXPECT_EQ(names_in(root_), std::vector<std::string>{"report"});
}

// A write the drive takes only in part (a FUSE driver may answer so) goes on from where it
// stopped, on both systems: the file holds every byte, in order.
#ifdef _WIN32
BOOL WINAPI capped_write(HANDLE file, const void* data, DWORD count, DWORD* written,
                         OVERLAPPED* at) {
  return WriteFile(file, data, std::min<DWORD>(count, 1000), written, at);
}
#else
ssize_t capped_write(int descriptor, const void* data, std::size_t count) {
  return ::write(descriptor, data, std::min<std::size_t>(count, 1000));
}
#endif
TEST_F(FilesTest, AWriteTakenInPartGoesOnWhereItStopped) {
  Bytes content(200000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i % 251);
  const SystemCalls real = system_calls();
  system_calls().write = capped_write;
  const std::unique_ptr<NewFile> file = create_new_file(directory());
  ASSERT_TRUE(file);
  file->sputn(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size()));
  const bool placed = file->take_name((root_ / "name").string(), nullptr).ok;
  system_calls() = real;
  EXPECT_TRUE(placed);
  EXPECT_EQ(read_file(root_ / "name"), content);
}

// The input file against the same bytes in memory: every mix of seeks (from the start, the
// current position and the end, to anywhere in the file, or before its start) and reads (from one
// byte to more than its 64 KiB buffer, some past the end) gives what a string stream gives,
// for an empty file, a one-byte file and files up to and past the buffer's size.
TEST_F(FilesTest, ARegularFileReadsAndSeeksAsAStringStream) {
  std::mt19937 random{7};
  for (const std::size_t length : {0, 1, 20000, 65536, 140000}) {
    SCOPED_TRACE("a file of " + std::to_string(length) + " bytes");
    Bytes content(length);
    for (auto& byte : content) byte = static_cast<std::uint8_t>(random());
    write_file(root_ / "in", content);
    Opened opened = open_regular_file((root_ / "in").string());
    const std::unique_ptr<std::streambuf> file = std::move(opened.file);
    ASSERT_TRUE(file);
    ASSERT_EQ(opened.size, length);
    std::istream input{file.get()};
    std::istringstream reference{std::string(content.begin(), content.end())};
    const std::streamoff size = static_cast<std::streamoff>(content.size());
    for (int step = 0; step < 1000; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      if (random() % 3 == 0) {
        const std::ios::seekdir from[] = {std::ios::beg, std::ios::cur, std::ios::end};
        const std::ios::seekdir which = from[random() % 3];
        input.clear();
        reference.clear();
        // A target inside the file: a file may be seeked past its end, a string not.
        const auto target = static_cast<std::streamoff>(random() % (size + 1));
        const std::streamoff base = which == std::ios::beg   ? 0
                                    : which == std::ios::cur ? std::streamoff(reference.tellg())
                                                             : size;
        input.seekg(target - base, which);
        reference.seekg(target - base, which);
        ASSERT_EQ(input.fail(), reference.fail());
        ASSERT_EQ(input.tellg(), reference.tellg());
      } else if (random() % 20 == 0) {
        // Before the start, from anywhere: refused, as by the string stream.
        const std::ios::seekdir which = random() % 2 == 0 ? std::ios::beg : std::ios::end;
        const std::streamoff before =
            -1 - static_cast<std::streamoff>(random() % 3) - (which == std::ios::end ? size : 0);
        input.clear();
        reference.clear();
        input.seekg(before, which);
        reference.seekg(before, which);
        ASSERT_TRUE(reference.fail());
        ASSERT_EQ(input.fail(), reference.fail());
      } else {
        const std::size_t count = random() % 3 == 0 ? 4096 + random() % 70000 : random() % 70;
        std::string got(count, '\0');
        std::string expected(count, '\0');
        input.read(got.data(), static_cast<std::streamsize>(count));
        reference.read(expected.data(), static_cast<std::streamsize>(count));
        ASSERT_EQ(input.gcount(), reference.gcount());
        ASSERT_EQ(got, expected);
      }
    }
  }
}

// Offsets past 2 and 4 GiB, where a 32-bit offset or size would wrap, in a sparse file (no
// disk used): the size, seeks from the start and from the end, and reads across the 2 GiB
// line, across 4 GiB and past it, short and longer than the stream's buffer (which go to
// the file at once), give the bytes there.
TEST_F(FilesTest, AFileBeyondFourGiBReadsAtEveryOffset) {
  const std::uint64_t two = std::uint64_t{1} << 31;
  const std::uint64_t four = std::uint64_t{1} << 32;
  const std::uint64_t past = four + 100000;  // a long read starts here
  const std::uint64_t size = past + 70003;
  const std::pair<std::uint64_t, char> marks[] = {{two - 2, 'a'}, {two - 1, 'b'},  {two, 'c'},
                                                  {two + 1, 'd'}, {four - 1, 'e'}, {four, 'f'},
                                                  {past, 'p'},    {size - 1, 'z'}};
  {
    std::ofstream out{root_ / "huge", std::ios::binary};
    for (const auto& [at, byte] : marks) {
      out.seekp(static_cast<std::streamoff>(at));
      out.put(byte);
    }
    ASSERT_TRUE(out.flush());
  }
  Opened opened = open_regular_file((root_ / "huge").string());
  ASSERT_TRUE(opened.file);
  EXPECT_EQ(opened.size, size);
  std::istream input{opened.file.get()};
  std::string got(4, '\0');
  ASSERT_TRUE(input.seekg(static_cast<std::streamoff>(two - 2)));
  ASSERT_TRUE(input.read(got.data(), 4));
  EXPECT_EQ(got, "abcd");
  ASSERT_TRUE(input.seekg(static_cast<std::streamoff>(four - 1)));
  ASSERT_TRUE(input.read(got.data(), 2));
  EXPECT_EQ(got.substr(0, 2), "ef");
  ASSERT_TRUE(input.seekg(-2, std::ios::end));
  EXPECT_EQ(static_cast<std::uint64_t>(input.tellg()), size - 2);
  input.read(got.data(), 4);
  EXPECT_EQ(input.gcount(), 2);
  EXPECT_EQ(got.substr(0, 2), std::string("\0z", 2));
  input.clear();
  std::string long_read(70003, 'x');
  ASSERT_TRUE(input.seekg(static_cast<std::streamoff>(past)));
  ASSERT_TRUE(input.read(long_read.data(), 70003));
  EXPECT_EQ(long_read.front(), 'p');
  EXPECT_EQ(long_read.back(), 'z');
  EXPECT_EQ(std::count(long_read.begin(), long_read.end(), '\0'), 70001);
}

// Only regular files are opened, and what is not opened says why: a folder, a FIFO with
// no writer and a device are no regular files, refused at once, without a wait; a missing
// file and one that may not be read cannot be read.
TEST_F(FilesTest, OnlyRegularFilesAreOpened) {
  fs::create_directories(root_ / "folder");
  write_text(root_ / "secret", "secret");
  struct Case {
    std::string path;
    OpenError error;
  };
  std::vector<Case> cases = {{(root_ / "folder").string(), OpenError::kNotRegular},
                             {(root_ / "missing").string(), OpenError::kUnreadable},
                             {"", OpenError::kUnreadable}};
#ifndef _WIN32
  ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0600), 0);
  cases.push_back({(root_ / "fifo").string(), OpenError::kNotRegular});
  cases.push_back({"/dev/null", OpenError::kNotRegular});
  // A file that may not be read, by a user other than root.
  fs::permissions(root_ / "secret", fs::perms::none);
  const std::string secret = (root_ / "secret").string();
  EXPECT_TRUE(holds_as_ordinary_user([&secret] {
    const Opened opened = open_regular_file(secret);
    return opened.file == nullptr && opened.error == OpenError::kUnreadable;
  }));
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Opened opened = open_regular_file(c.path);
    EXPECT_EQ(opened.file, nullptr);
    EXPECT_EQ(opened.error, c.error);
  }
}

#ifndef _WIN32
// A program writing into a FIFO that is dropped as a bitmap: the FIFO is never opened, so
// the writer, waiting for its reader, goes on waiting, and then gives its reader all it
// writes. Had the FIFO been opened and closed, the writer would have been let go to find
// no reader: killed by SIGPIPE, or its data lost.
TEST_F(FilesTest, AFifosWriterNeverSeesItsReaderComeAndGo) {
  const fs::path fifo = root_ / "x.bmp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    signal(SIGPIPE, SIG_DFL);
    const int out = open(fifo.c_str(), O_WRONLY);  // waits for a reader
    _exit(out >= 0 && write(out, "payload", 7) == 7 ? 0 : 1);
  }
  // The writer is waiting in its open before the FIFO is looked at: no timing involved.
  const fs::path wchan = "/proc/" + std::to_string(writer) + "/wchan";
  const auto where_it_waits = [&wchan] {
    const Bytes bytes = read_file(wchan);
    return std::string(bytes.begin(), bytes.end());
  };
  std::string waiting_in;
  for (int tries = 0; tries < 5000 && waiting_in != "wait_for_partner"; ++tries) {
    usleep(1000);
    waiting_in = where_it_waits();
  }
  if (waiting_in != "wait_for_partner") {
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    GTEST_SKIP() << "cannot see where the writer waits: " << waiting_in;
  }
  EXPECT_EQ(open_regular_file(fifo.string()).error, OpenError::kNotRegular);
  // A reader that came and went would have woken it: it would wait no more.
  EXPECT_EQ(where_it_waits(), "wait_for_partner") << "the writer was let go";
  const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(in, 0);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  char got[16] = {};
  EXPECT_EQ(read(in, got, sizeof got), 7);
  close(in);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer was killed";
  EXPECT_EQ(std::string(got), "payload");
}
#endif

#ifndef _WIN32
// The interruptions in a child process as a shell in the foreground leaves them: none
// ignored, and no core file. One the test process itself already handles (an earlier test
// made a new file in it) stays handled: the handler is installed once a process.
void handled_as_in_a_shell() {
  for (const int s : ending_signals()) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) signal(s, SIG_DFL);
  }
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

// What a child process of the interruption test does at each FilePoint: sends the first
// signal at the chosen point, and the second as soon as the handler has begun.
int first_signal = 0;
int second_signal = 0;
FilePoint first_at = FilePoint::kCreated;
void interrupt_at(FilePoint point) {
  if (point == first_at) kill(getpid(), first_signal);
  if (point == FilePoint::kInterrupted) kill(getpid(), second_signal);
}

// A second interruption, of any kind, sent at the worst moment: when the handler the first
// one started has begun but removed nothing yet (timeout sends TERM twice, a closing
// terminal HUP twice). Each ending signal (as the system answers which end a process) is
// sent first once, followed by itself, and once as the second after INT; TERM after the
// last real-time signal too. Each while a mask or a settings file is being written or is
// about to take its name, in turn: the run ends by one of the two signals, and leaves
// nothing behind, nor its witness. One child a pair: the handler is one function for
// every signal, so every signal is shown to reach it and the pairs to wait for it.
// New files that failed or went before keep no file from being removed.
TEST_F(FilesTest, ASecondInterruptionLeavesNothingBehind) {
  struct Row {
    int first, second;
    FilePoint at;
    bool settings;  // made as the settings file is (keep_if_new), else as a mask (replace)
  };
  const std::vector<int>& ending = ending_signals();
  ASSERT_GE(ending.size(), 40U) << "the real-time signals at least";
  std::vector<Row> rows;
  const auto add = [&rows](int first, int second) {
    const FilePoint at = rows.size() % 2 == 0 ? FilePoint::kCreated : FilePoint::kMoving;
    rows.push_back({first, second, at, rows.size() % 3 == 0});
  };
  for (const int signal_number : ending) {
    add(signal_number, signal_number);
    add(SIGINT, signal_number);
  }
  add(SIGRTMAX, SIGTERM);
  for (const Row& row : rows) {
    // Each name copied before the next call: strsignal may reuse or free its buffer.
    std::string trace = strsignal(row.first);
    trace += ", then ";
    trace += strsignal(row.second);
    trace += row.settings ? ", settings" : ", mask";
    trace += " at point " + std::to_string(static_cast<int>(row.at));
    SCOPED_TRACE(trace);
    const pid_t child = fork();
    if (child == 0) {
      handled_as_in_a_shell();
      first_signal = row.first;
      second_signal = row.second;
      first_at = row.at;
      // Failed creations first, and new files removed, more than a run ever has new files
      // at once: none keeps its place among the files an interruption removes.
      for (int i = 0; i < 8; ++i) {
        if (create_new_file((root_ / "missing").string() + kDirectorySeparator)) _exit(4);
        if (!create_new_file(directory())) _exit(5);
      }
      const std::unique_ptr<NewFile> witness =
          create_new_file(directory(), nullptr, NewFileUse::kWitness);
      set_file_point_hook(interrupt_at);
      const std::unique_ptr<NewFile> file = create_new_file(directory());
      if (!file) _exit(2);
      const std::string block(std::size_t{200} * 1024, 'm');
      std::ostream{file.get()} << block;
      const std::string name = (root_ / (row.settings ? "settings" : "mask")).string();
      (void)(row.settings ? file->keep_if_new(name)
                          : file->take_name(name, [](std::istream&) { return true; }).ok);
      _exit(3);  // not reached: a signal ended the run
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_TRUE(WTERMSIG(status) == row.first || WTERMSIG(status) == row.second)
        << strsignal(WTERMSIG(status));
    EXPECT_EQ(names_in(root_), std::vector<std::string>{});
    for (const std::string& name : names_in(root_)) fs::remove(root_ / name);
  }
}

// Why a second signal from another process, in any instant after the first, waits for
// the files to be removed: the kernel blocks, as it enters the handler, every signal in
// the handler's mask, and would reset a handler installed to reset itself. So each ending
// signal's handler, once a new file exists, is the run's, keeps itself, and blocks every
// ending signal. (This holds for every instant; the rounds below show it from outside.)
TEST_F(FilesTest, EachInterruptionsHandlerBlocksEveryOther) {
  const pid_t child = fork();
  if (child == 0) {
    handled_as_in_a_shell();
    const std::unique_ptr<NewFile> file = create_new_file(directory());
    int wrong = 0;
    for (const int s : ending_signals()) {
      struct sigaction now {};
      sigaction(s, nullptr, &now);
      const bool own = now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
      bool blocks_all = true;
      for (const int other : ending_signals())
        blocks_all = blocks_all && sigismember(&now.sa_mask, other) == 1;
      if (!own || !blocks_all || (now.sa_flags & SA_RESETHAND) != 0) ++wrong;
    }
    _exit(file && wrong == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The same from outside, as timeout sends them: two signals back to back from another
// process while a new file exists, the second a little later each round, over the first
// few microseconds of the handling of the first. Three hundred rounds: the mask checked
// above is what holds every instant, and these rounds show it at work on this machine.
TEST_F(FilesTest, BackToBackInterruptionsFromAnotherProcess) {
  // Asked of the system here, once: a child that asked would ask anew, with a process for
  // each signal, in each of the rounds.
  (void)ending_signals();
  constexpr int kRounds = 300;
  int left_behind = 0;
  for (int round = 0; round < kRounds; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      handled_as_in_a_shell();
      const std::unique_ptr<NewFile> file = create_new_file(directory());
      if (!file) _exit(2);
      std::ostream{file.get()} << "mask";
      file->pubsync();
      (void)!write(ready[1], "r", 1);
      for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    const int second = round % 2 == 0 ? SIGTERM : SIGINT;
    kill(child, SIGTERM);
    // Spread over the first few microseconds of the child's handling of the first signal.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::nanoseconds(round % 40 * 250);
    while (std::chrono::steady_clock::now() < until) {
    }
    kill(child, second);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    if (!names_in(root_).empty()) ++left_behind;
    for (const std::string& name : names_in(root_)) fs::remove(root_ / name);
  }
  EXPECT_EQ(left_behind, 0) << "of " << kRounds << " runs";
}
#endif

#ifndef _WIN32
// From now on in this process, link() and linkat() fail with EPERM, as on a file system
// without hard links (FAT, exFAT, many network shares): a filter of the kernel's own.
bool without_hard_links() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the file system makes no hard links, a new file that may take its name only where
// nothing is (the settings file) looks, then moves: it is created whole where nothing is,
// and never over whatever is there, a file, a dangling link or a folder.
TEST_F(FilesTest, KeepIfNewWithoutHardLinks) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> plant;
    bool taken;
  } cases[] = {
      {"nothing there", [](const fs::path&) {}, true},
      {"a file", [](const fs::path& at) { write_text(at, "kept"); }, false},
      {"a dangling link", [](const fs::path& at) { fs::create_symlink("nowhere", at); }, false},
      {"a folder", [](const fs::path& at) { fs::create_directories(at); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path name = root_ / "settings";
    c.plant(name);
    const pid_t child = fork();
    if (child == 0) {
      if (!without_hard_links()) _exit(10);
      if (link("/dev/null", (root_ / "probe").c_str()) == 0 || errno != EPERM) _exit(11);
      const std::unique_ptr<NewFile> file = create_new_file(directory());
      if (!file) _exit(12);
      std::ostream{file.get()} << "new whole";
      _exit(file->keep_if_new(name.string()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "the kernel takes no system call filter";
    ASSERT_NE(WEXITSTATUS(status), 11) << "link() still works";
    EXPECT_EQ(WEXITSTATUS(status), c.taken ? 0 : 1);
    EXPECT_EQ(names_in(root_), std::vector<std::string>{"settings"});
    if (c.taken) {
      const Bytes got = read_file(name);
      EXPECT_EQ(std::string(got.begin(), got.end()), "new whole");
    } else if (std::string(c.what) == "a file") {
      const Bytes got = read_file(name);
      EXPECT_EQ(std::string(got.begin(), got.end()), "kept");
    } else {
      EXPECT_TRUE(fs::exists(fs::symlink_status(name)));
    }
    fs::remove_all(name);
  }
}
#endif

// A folder lists the entries that are not folders; anything else is no folder, and a
// folder that may not be read says so. A drive's empty root is a folder with no files
// (on Windows its listing finds nothing at all, not even "." and "..").
TEST_F(FilesTest, ListsTheFilesOfAFolder) {
  write_text(root_ / "a.bmp", "a");
  write_text(root_ / "b.txt", "b");
  fs::create_directories(root_ / "sub.bmp");
  fs::create_directories(root_ / "sub" / "deeper");
  fs::create_directories(root_ / "empty");
  Listing listing = list_files(root_.string());
  ASSERT_EQ(listing.kind, Listing::Kind::kFolder);
  std::sort(listing.names.begin(), listing.names.end());
  EXPECT_EQ(listing.names, (std::vector<std::string>{"a.bmp", "b.txt"}));
  EXPECT_EQ(list_files((root_ / "empty").string()).kind, Listing::Kind::kFolder);
  EXPECT_TRUE(list_files((root_ / "empty").string()).names.empty());
  EXPECT_EQ(list_files((root_ / "a.bmp").string()).kind, Listing::Kind::kNotAFolder);
  EXPECT_EQ(list_files((root_ / "missing").string()).kind, Listing::Kind::kNotAFolder);
#ifndef _WIN32
  fs::create_directories(root_ / "closed");
  fs::permissions(root_ / "closed", fs::perms::none);
  const std::string closed = (root_ / "closed").string();
  EXPECT_TRUE(holds_as_ordinary_user(
      [&closed] { return list_files(closed).kind == Listing::Kind::kUnreadable; }));
#endif
}

#ifndef _WIN32
// How many descriptors this process has open.
std::size_t open_descriptors() {
  const fs::directory_iterator open{"/proc/self/fd"};
  return static_cast<std::size_t>(std::distance(fs::begin(open), fs::end(open)));
}

// The system misbehaving on demand: the calls of the file seam swapped for stand-ins, and
// what a test does at a FilePoint; both put back after each test.
class MisbehavingSystem : public FilesTest {
 protected:
  void TearDown() override {
    system_calls() = real_;
    set_file_point_hook(nullptr);
    FilesTest::TearDown();
  }
  const SystemCalls real_ = system_calls();
};

// Stand-ins, and what the tests tell them.
int zero_writes = 0;  // writes that return 0 before the system's own are called
ssize_t write_zero_first(int descriptor, const void* data, std::size_t count) {
  if (zero_writes > 0) {
    --zero_writes;
    errno = ENOSPC;  // left from an earlier call: not why this write failed
    return 0;
  }
  return ::write(descriptor, data, count);
}
int entropy_calls = 0;   // each call's bytes are its number, counting from 1, times 37, plus
int entropy_answer = 0;  // the byte's place: no two 64-bit words of the calls alike
unsigned char entropy_byte(int call, std::size_t place) {
  return static_cast<unsigned char>(call * 37 + static_cast<int>(place));
}
int counted_entropy(void* into, std::size_t count) {
  ++entropy_calls;
  for (std::size_t k = 0; k < count; ++k) {
    static_cast<unsigned char*>(into)[k] = entropy_byte(entropy_calls, k);
  }
  return entropy_answer;
}
int rename_error = 0;  // the errno every rename fails with
int failing_rename(const char*, const char*, unsigned) {
  errno = rename_error;
  return -1;
}
int good_reads = 0;  // reads that go to the system before every read fails with EIO
ssize_t failing_pread(int descriptor, void* into, std::size_t count, off_t offset) {
  if (good_reads-- > 0) return ::pread(descriptor, into, count, offset);
  errno = EIO;
  return -1;
}
int ends_found = 0;  // reads that found the end, errno left at EINTR; the second fails
ssize_t stale_eintr_pread(int descriptor, void* into, std::size_t count, off_t offset) {
  const ssize_t n = ::pread(descriptor, into, count, offset);
  if (n != 0) return n;
  errno = ++ends_found == 1 ? EINTR : EIO;
  return ends_found == 1 ? 0 : -1;
}
std::string at_point;  // what a FilePoint hook acts on
void swap_in_fifo(FilePoint point) {
  if (point != FilePoint::kOpening) return;
  const std::string fifo = at_point + ".fifo";
  mkfifo(fifo.c_str(), 0600);
  rename(fifo.c_str(), at_point.c_str());
}
void swap_in_file(FilePoint point) {
  if (point != FilePoint::kOpening) return;
  write_text(at_point + ".other", "another file");
  rename((at_point + ".other").c_str(), at_point.c_str());
}
void remove_before_moving(FilePoint point) {
  if (point == FilePoint::kMoving) unlink(at_point.c_str());
}

// A write that returns 0 made no progress (a FUSE driver may answer so), and a close that
// fails (NFS tells a write's failure at the close, a full quota too): however the new file
// was to take its name, it fails with that cause, is removed, and the name keeps what it
// held, or stays free. Taken for progress, the write would be tried again; taken for a good
// close, or moved before what it buffered was written, a mask missing its end would take
// its name as if all were well.
int close_error = 0;  // the errno every close fails with, after closing
int failing_close(int descriptor) {
  ::close(descriptor);
  errno = close_error;
  return -1;
}
TEST_F(MisbehavingSystem, AWriteOrCloseThatFailsFailsTheFile) {
  struct Case {
    const char* what;
    int close_error;  // 0: the first write returns 0 instead
    FileError error;
  };
  for (const Case& row : {Case{"a write returning 0", 0, FileError::kOther},
                          Case{"a close failing with EIO", EIO, FileError::kOther},
                          Case{"a close failing with EDQUOT", EDQUOT, FileError::kFull}}) {
    // Replaced, kept if new, or replaced and kept open (which closes nothing, so only
    // the write can fail there).
    for (const int move : {0, 1, 2}) {
      if (move == 2 && row.close_error != 0) continue;
      const char* const how[] = {", replacing", ", kept if new", ", replacing, kept open"};
      SCOPED_TRACE(std::string(row.what) + how[move]);
      write_text(root_ / "name", "old");
      if (row.close_error == 0) {
        system_calls().write = write_zero_first;
        zero_writes = 1;
      } else {
        system_calls().close = failing_close;
        close_error = row.close_error;
      }
      const std::unique_ptr<NewFile> file = create_new_file(directory());
      ASSERT_TRUE(file);
      std::ostream{file.get()} << "new";
      const fs::path target = root_ / (move == 1 ? "fresh" : "name");
      const auto ours = [](std::istream&) { return true; };
      EXPECT_FALSE(move == 1 ? file->keep_if_new(target.string())
                             : file->take_name(target.string(), ours, move == 2).ok);
      system_calls() = real_;
      EXPECT_EQ(file->error(), row.error);
      EXPECT_EQ(zero_writes, 0);
      EXPECT_EQ(names_in(root_), std::vector<std::string>{"name"});
      EXPECT_EQ(read_file(root_ / "name"), (Bytes{'o', 'l', 'd'}));
    }
  }
}

// A new file that is removed, not moved (dropped, or after a failed write), and a file
// opened and then refused, leave no descriptor open: a batch of thousands would run out.
TEST_F(MisbehavingSystem, NoDescriptorIsLeftOpen) {
  const std::size_t before = open_descriptors();
  {
    const std::unique_ptr<NewFile> dropped = create_new_file(directory());
    ASSERT_TRUE(dropped);
    std::ostream{dropped.get()} << "never moved";
  }
  EXPECT_EQ(open_descriptors(), before) << "a dropped new file";
  system_calls().write = write_zero_first;
  zero_writes = 1;
  {
    const std::unique_ptr<NewFile> failing = create_new_file(directory());
    std::ostream{failing.get()} << "fails";
    EXPECT_FALSE(failing->keep_if_new((root_ / "name").string()));
  }
  EXPECT_EQ(open_descriptors(), before) << "a new file whose write failed";
  EXPECT_TRUE(names_in(root_).empty());
}

// What is opened is what was looked at: a file swapped between the look and the open, for
// a FIFO or for another regular file, is refused, and its descriptor closed; a file opened
// so is never read as the one that was checked.
TEST_F(MisbehavingSystem, AFileSwappedBetweenTheLookAndTheOpenIsRefused) {
  const struct {
    const char* what;
    void (*swap)(FilePoint);
    OpenError error;
    FileError cause;
  } cases[] = {
      {"a FIFO", swap_in_fifo, OpenError::kNotRegular, FileError::kNone},
      {"another file", swap_in_file, OpenError::kUnreadable, FileError::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    at_point = (root_ / "in_c.bmp").string();
    fs::remove(at_point);
    write_file(at_point, sprite_bitmap());
    const std::size_t before = open_descriptors();
    set_file_point_hook(c.swap);
    const Opened opened = open_regular_file(at_point);
    set_file_point_hook(nullptr);
    EXPECT_EQ(opened.file, nullptr);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(opened.cause, c.cause);
    EXPECT_EQ(open_descriptors(), before);
  }
}

// A rename the drive refuses says its cause: only a refusal (not permitted, no such file,
// invalid) where nothing stands at the name, in a folder that is there, is one of the name
// itself. The new file is removed, and the name keeps what it held. A drive that refuses
// every rename as invalid has no rename that keeps what is there: a hard link takes the name.
TEST_F(MisbehavingSystem, ARefusedRenameSaysItsCause) {
  const struct {
    int error;
    FileError said;
  } cases[] = {
      {ENOSPC, FileError::kFull},    {EIO, FileError::kOther},     {EXDEV, FileError::kOther},
      {EROFS, FileError::kDenied},   {EPERM, FileError::kBadName}, {EACCES, FileError::kBadName},
      {ENOENT, FileError::kBadName},
  };
  const auto ours = [](std::istream&) { return true; };
  system_calls().rename = failing_rename;
  for (const auto& c : cases) {
    SCOPED_TRACE(strerror(c.error));
    rename_error = c.error;
    const std::unique_ptr<NewFile> file = create_new_file(directory());
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->take_name((root_ / "name").string(), ours).ok);
    EXPECT_EQ(file->error(), c.said);
    EXPECT_TRUE(names_in(root_).empty());
  }
  rename_error = EINVAL;
  const std::unique_ptr<NewFile> linked = create_new_file(directory());
  ASSERT_TRUE(linked);
  EXPECT_TRUE(linked->take_name((root_ / "name").string(), ours).ok);
  EXPECT_EQ(names_in(root_), std::vector<std::string>{"name"});
  fs::remove(root_ / "name");
  // Where a file stands at the name, each refusal is the drive's own cause, not the name's.
  write_text(root_ / "name", "old");
  const struct {
    int error;
    FileError said;
  } refusals[] = {{EPERM, FileError::kDenied},
                  {EACCES, FileError::kDenied},
                  {ENOENT, FileError::kMissing},
                  {EINVAL, FileError::kOther}};
  for (const auto& c : refusals) {
    SCOPED_TRACE(std::string("at a file: ") + strerror(c.error));
    rename_error = c.error;
    const std::unique_ptr<NewFile> file = create_new_file(directory());
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->take_name((root_ / "name").string(), ours).ok);
    EXPECT_EQ(file->error(), c.said);
    EXPECT_EQ(names_in(root_), std::vector<std::string>{"name"});
  }
}

// A read that fails part-way through a bitmap (the drive's error) ends its reading: the
// file reads as cut short, never as bytes it does not hold.
TEST_F(MisbehavingSystem, AReadThatFailsEndsTheFile) {
  Bytes bitmap =
      make_bitmap(std::vector<std::vector<std::uint8_t>>(512, std::vector<std::uint8_t>(512, 1)));
  write_file(root_ / "big", bitmap);
  system_calls().pread = failing_pread;
  good_reads = 1;
  const Opened opened = open_regular_file((root_ / "big").string());
  ASSERT_TRUE(opened.file);
  // As the converter reads: a row at a time, through the stream's buffer.
  Bytes read;
  char row[512];
  for (std::streamsize got = 1; got > 0 && read.size() < bitmap.size();) {
    got = opened.file->sgetn(row, sizeof row);
    read.insert(read.end(), row, row + got);
  }
  EXPECT_GT(read.size(), 0U);
  EXPECT_LT(read.size(), bitmap.size());
  EXPECT_TRUE(std::equal(read.begin(), read.end(), bitmap.begin()));

  // A file cut short while it is read ends where it now ends: the read that finds the end
  // is not tried again, whatever errno an earlier call left (EINTR would spin for ever).
  system_calls().pread = stale_eintr_pread;
  const Opened cut = open_regular_file((root_ / "big").string());
  ASSERT_TRUE(cut.file);
  // Its end where a read starts: the stream reads 64 KiB blocks from their starts.
  constexpr std::size_t kBlock = std::size_t{64} * 1024;
  fs::resize_file(root_ / "big", kBlock);
  std::size_t total = 0;
  for (std::streamsize got = 1; got > 0;) {
    got = cut.file->sgetn(row, sizeof row);
    total += static_cast<std::size_t>(got);
  }
  EXPECT_EQ(total, kBlock);
  EXPECT_EQ(ends_found, 1);
}

// A new file that another program removed before it could take its name says so, not that
// the drive takes no such name (which a rename onto a name where nothing is, in a folder
// that is there, otherwise means).
TEST_F(MisbehavingSystem, ANewFileRemovedBeforeItsMoveSaysSo) {
  const std::unique_ptr<NewFile> file = create_new_file(directory());
  ASSERT_TRUE(file);
  at_point = (root_ / file->name()).string();
  set_file_point_hook(remove_before_moving);
  EXPECT_FALSE(file->take_name((root_ / "name").string(), nullptr).ok);
  EXPECT_EQ(file->error(), FileError::kMissing);
  EXPECT_TRUE(names_in(root_).empty());
}

// With standard input closed (a start by some other program), a new file, or a dropped
// file opened to be read, may get descriptor 0: it is a file like any other.
TEST_F(MisbehavingSystem, FilesOnDescriptorZero) {
  write_file(root_ / "dropped", Bytes{'r', 'e', 'a', 'd'});
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  close(STDIN_FILENO);
  std::unique_ptr<NewFile> file = create_new_file(directory());
  bool moved = false;
  if (file) {
    std::ostream{file.get()} << "zero";
    moved = file->take_name((root_ / "name").string(), nullptr).ok;
  }
  file.reset();
  Opened opened = open_regular_file((root_ / "dropped").string());
  std::string read;
  if (opened.file) std::getline(std::istream{opened.file.get()}, read);
  opened.file.reset();
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_TRUE(moved);
  EXPECT_EQ(read_file(root_ / "name"), (Bytes{'z', 'e', 'r', 'o'}));
  EXPECT_EQ(read, "read");
}

// A new file's name, as the read-me of this seam says: a dot, 64 random bits as 13
// characters of 5 bits each, lowest first, from "0123456789abcdefghijklmnopqrstuv", then
// ".tmp". Built here by hand, as the reference.
std::string expected_name(std::uint64_t bits) {
  const char* const alphabet = "0123456789abcdefghijklmnopqrstuv";
  std::string name = ".";
  for (int i = 0; i < 13; ++i, bits >>= 5) name += alphabet[bits & 31];
  return name + ".tmp";
}

// Every new file's name comes from the system's entropy source, 32 names to a call of 256
// bytes: each name is the next 64 bits the source gave, the last first. Where the source
// fails, names still come (from the clock), each new.
TEST_F(MisbehavingSystem, NamesComeFromTheEntropySource) {
  system_calls().getentropy = counted_entropy;
  entropy_answer = 0;
  entropy_calls = 0;
  // Names drawn before this test in this process are used up first.
  std::vector<std::unique_ptr<NewFile>> files;
  while (entropy_calls == 0 && files.size() < 33) files.push_back(create_new_file(directory()));
  ASSERT_EQ(entropy_calls, 1);
  files.clear();
  files.push_back(nullptr);  // the first name of the call is the one the loop took
  for (int i = 1; i < 70; ++i) {
    files.push_back(create_new_file(directory()));
    ASSERT_TRUE(files.back());
    const int call = 1 + i / 32;
    unsigned char word[8];
    const auto first = static_cast<std::size_t>(31 - i % 32) * 8;
    for (std::size_t k = 0; k < 8; ++k) word[k] = entropy_byte(call, first + k);
    std::uint64_t bits = 0;
    std::memcpy(&bits, word, sizeof bits);
    EXPECT_EQ(files.back()->name(), expected_name(bits)) << "name " << i;
  }
  EXPECT_EQ(entropy_calls, 3);
  files.clear();
  // The rest of the third call's names, then the source failing: each name asks it again,
  // and comes from the clock.
  for (int i = 70; i < 96; ++i) files.push_back(create_new_file(directory()));
  files.clear();
  EXPECT_EQ(entropy_calls, 3);
  entropy_answer = -1;
  for (int i = 0; i < 5; ++i) files.push_back(create_new_file(directory()));
  EXPECT_EQ(entropy_calls, 8);
  std::vector<std::string> names = names_in(root_);
  EXPECT_EQ(names.size(), 5U);
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}
#endif

// Only an identity that can tell files apart is usable: not 0, not all ones (in 64 or 128
// bits), not on a volume without a serial.
TEST(FileIdentity, UsableOnlyWhereItTellsFilesApart) {
  constexpr std::uint64_t kOnes = ~std::uint64_t{0};
  const struct {
    FileId id;
    bool usable;
  } cases[] = {
      {{7, 0, 42}, true},
      {{7, 1, 0}, true},
      {{7, 0, 0}, false},
      {{0, 0, 42}, false},
      {{7, 0, kOnes}, false},
      {{7, kOnes, kOnes}, false},
      {{7, kOnes, kOnes - 1}, true},
      {{kOnes, 0, 1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id.volume) + " " + std::to_string(c.id.high) + " " +
                 std::to_string(c.id.low));
    EXPECT_EQ(is_usable(c.id), c.usable);
  }
}

#ifdef _WIN32
// What ReFS and a volume of short names answer, which no drive under test gives: a file's
// 128-bit number, used whole where the system gives one (two files that share their
// 64-bit index are told apart by it), the 64-bit index where the call fails or answers 0;
// and the volume's own name limit, 255 where it cannot be asked.
FILE_ID_INFO answered_id{};
BOOL WINAPI answer_id(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void* into, DWORD size) {
  if (size != sizeof answered_id) return FALSE;
  std::memcpy(into, &answered_id, sizeof answered_id);
  return TRUE;
}
BOOL WINAPI no_id(HANDLE, FILE_INFO_BY_HANDLE_CLASS, void*, DWORD) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
DWORD answered_limit = 0;
BOOL WINAPI answer_limit(const wchar_t*, wchar_t*, DWORD, DWORD*, DWORD* longest_name, DWORD*,
                         wchar_t*, DWORD) {
  if (answered_limit == 0) return FALSE;
  *longest_name = answered_limit;
  return TRUE;
}
TEST_F(FilesTest, TheSystemsWideNumberAndNameLimitAreUsed) {
  write_text(root_ / "a.bmp", "a");
  const FileId index = *look_up((root_ / "a.bmp").string()).id;
  ASSERT_EQ(index.high, 0U);
  const std::uint64_t halves[2] = {0x1111222233334444U, 0x5555666677778888U};
  const struct {
    const char* what;
    decltype(SystemCalls::file_information) call;
    std::uint64_t low, high;
    FileId expected;
  } cases[] = {
      {"a 128-bit number", answer_id, halves[0], halves[1], {0x77, halves[1], halves[0]}},
      {"one of its 64 low bits", answer_id, halves[0], 0, {0x77, 0, halves[0]}},
      {"a number of 0", answer_id, 0, 0, index},
      {"no such call", no_id, halves[0], halves[1], index},
  };
  const SystemCalls real = system_calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answered_id.VolumeSerialNumber = 0x77;
    std::memcpy(answered_id.FileId.Identifier, &c.low, 8);
    std::memcpy(answered_id.FileId.Identifier + 8, &c.high, 8);
    system_calls().file_information = c.call;
    const std::optional<FileId> id = look_up((root_ / "a.bmp").string()).id;
    system_calls() = real;
    EXPECT_EQ(id, c.expected);
  }
  for (const DWORD limit : {DWORD{12}, DWORD{0}}) {
    answered_limit = limit;
    system_calls().volume_information = answer_limit;
    const NameLimits limits = name_limits(directory());
    system_calls() = real;
    EXPECT_EQ(limits.name, limit == 0 ? 255U : limit);
    EXPECT_EQ(name_fits(limits, directory(), "twelve_units"), true);
    EXPECT_EQ(name_fits(limits, directory(), "thirteen_unit"), limit == 0);
  }
}
#endif

// What the system says of names and links: one file under two names (a hard link) has one
// identity, two files two, each with its size; a link leads to its target's real path; a
// folder reached through a link or "." resolves to its real path; nothing there has no
// identity, and a link that leads nowhere is there all the same.
TEST_F(FilesTest, IdentitiesLinksAndRealFolders) {
  fs::create_directories(root_ / "real");
  write_text(root_ / "real" / "a.bmp", "a");
  write_text(root_ / "real" / "b.bmp", "b");
  fs::create_hard_link(root_ / "real" / "a.bmp", root_ / "real" / "hard.bmp");
  const auto id = [&](const char* name) { return look_up((root_ / "real" / name).string()).id; };
  ASSERT_TRUE(id("a.bmp") && id("b.bmp"));
  EXPECT_EQ(look_up((root_ / "real" / "b.bmp").string()).size, 1U);
  EXPECT_TRUE(look_up((root_ / "real" / "b.bmp").string()).there);
  EXPECT_FALSE(look_up((root_ / "real" / "missing.bmp").string()).there);
  EXPECT_EQ(id("a.bmp"), id("hard.bmp"));
  EXPECT_FALSE(id("a.bmp") == id("b.bmp"));
  EXPECT_FALSE(id("missing.bmp").has_value());
  EXPECT_EQ(look_up((root_ / "real" / "a.bmp").string()).link_target, "");
  EXPECT_EQ(look_up((root_ / "real" / "a.bmp").string()).id, id("a.bmp"));
  EXPECT_FALSE(look_up((root_ / "real" / "missing.bmp").string()).id.has_value());
  const std::string real = real_path(root_.string()) + kDirectorySeparator;
  ASSERT_NE(real.size(), 1U);
  EXPECT_EQ(real_path((root_ / "real" / ".." / ".").string()) + kDirectorySeparator, real);
  EXPECT_EQ(real_path((root_ / "missing").string()), "");
#ifndef _WIN32
  fs::create_symlink(root_ / "real" / "a.bmp", root_ / "soft.bmp");
  fs::create_symlink(root_ / "soft.bmp", root_ / "soft2.bmp");
  fs::create_symlink(root_ / "nowhere", root_ / "dangling.bmp");
  fs::create_directory_symlink(root_ / "real", root_ / "linked");
  EXPECT_EQ(look_up((root_ / "soft2.bmp").string()).link_target, real + "real/a.bmp");
  EXPECT_EQ(look_up((root_ / "soft2.bmp").string()).id, id("a.bmp"));
  EXPECT_EQ(look_up((root_ / "dangling.bmp").string()).link_target, "");
  EXPECT_FALSE(look_up((root_ / "dangling.bmp").string()).id.has_value());
  EXPECT_TRUE(look_up((root_ / "dangling.bmp").string()).there);
  EXPECT_EQ(real_path((root_ / "linked").string()), real + "real");
#endif
}

// Names as a folder takes them for one: on POSIX exactly as they are, or without case by
// Unicode's upper case where the folder ignores case; on Windows always without case, by
// the system's table. Both fold letters outside ASCII.
TEST(NameKey, AsTheFileSystemComparesNames) {
  const struct {
    std::string a, b;
    bool one_without_case;
  } cases[] = {
      {"wall_o8.bmp", "wall_o8.bmp", true},
      {"wall_o8.bmp", "WALL_O8.BMP", true},
      {"\xC3\xA9t\xC3\xA9.bmp", "\xC3\x89T\xC3\x89.bmp", true},        // été, ÉTÉ
      {"\xD0\xBA\xD0\xBE\xD1\x82", "\xD0\x9A\xD0\x9E\xD0\xA2", true},  // кот, КОТ
      {"\xE1\xBA\xA1nh", "\xE1\xBA\xA0NH", true},                      // ạnh, ẠNH
      {"wall_o8.bmp", "wall_o9.bmp", false},
      {"a b", "a  b", false},
  };
#ifdef _WIN32
  constexpr bool kWindows = true;
#else
  constexpr bool kWindows = false;
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    for (const NameCase how : {NameCase::kExact, NameCase::kIgnored}) {
      const bool without_case = kWindows || how == NameCase::kIgnored;
      EXPECT_EQ(name_key(c.a, how) == name_key(c.b, how),
                without_case ? c.one_without_case : c.a == c.b);
    }
    if (!kWindows) {
      EXPECT_EQ(name_key(c.a, NameCase::kExact), c.a);
    }
  }
}

// Upper case for every code point, against Unicode's own data read afresh (the program's
// table is generated from it by files/make_upper_case.py): a lookup that misses a row, or
// an encoder that writes a character wrong, fails here. Bytes of no character are kept.
TEST(UpperCase, EveryCodePointAsUnicodeMapsIt) {
  const std::vector<UnicodeEntry> entries = unicode_data();
  ASSERT_GT(entries.size(), 30000u) << "Unicode's data not found (the unicode-data package)";
  std::vector<std::uint32_t> upper(0x110000);
  for (std::uint32_t value = 0; value < upper.size(); ++value) upper[value] = value;
  for (const UnicodeEntry& entry : entries) upper[entry.value] = entry.upper;
  for (std::uint32_t value = 0; value <= 0x10FFFF; ++value) {
    if (value >= 0xD800 && value < 0xE000) continue;  // no UTF-8 for these
    ASSERT_EQ(upper_case("a" + utf8_encode(value) + "\xFF"),
              "A" + utf8_encode(upper[value]) + "\xFF")
        << std::hex << value;
  }
}

// A name fits when it is within the folder's name limit, and the folder's path with it (or
// with a new file's longer temporary name) within the path limit.
TEST(NameFits, AgainstTheLimitsGiven) {
  const NameLimits limits{20, 40};
  const std::string folder(20, 'd');  // 20 units of path before the name
  const struct {
    std::size_t name_length;
    bool fits;
  } cases[] = {{0, false}, {1, true}, {18, true}, {20, true}, {21, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name_length);
    EXPECT_EQ(name_fits(limits, folder, std::string(c.name_length, 'n')), c.fits);
  }
  EXPECT_FALSE(name_fits(limits, std::string(23, 'd'), std::string(18, 'n')));
  // A short name where the new file's longer temporary name would not fit: POSIX creates
  // that file as it is, Windows through the \\?\ form, which has room for it.
#ifdef _WIN32
  EXPECT_TRUE(name_fits(limits, std::string(23, 'd'), "n"));
#else
  EXPECT_FALSE(name_fits(limits, std::string(23, 'd'), "n"));
#endif
}

// What a name of many units fits into: UTF-16 units on Windows, where "кот" is 3 units
// and 6 bytes; on POSIX the fewer of bytes and UTF-16 units, since FAT and exFAT drivers
// count units where the system says bytes (the drive's own answer then decides).
TEST(NameFits, CountsTheSystemsUnits) {
  const NameLimits limits{4, 4096};
  EXPECT_TRUE(name_fits(limits, "/", "кот"));
  EXPECT_FALSE(name_fits(limits, "/", "котик"));
  EXPECT_TRUE(name_fits(limits, "/", "abcd"));
  EXPECT_FALSE(name_fits(limits, "/", "abcde"));
}

// Every code point, and every lone half of a surrogate pair (which Windows allows in a
// name), goes to the bytes the plain encoder gives and back unchanged; a pair becomes its
// code point. Between letters, so that what stands beside a unit is read correctly.
TEST(Utf16, EveryUnitAndPairThereAndBack) {
  for (std::uint32_t value = 0; value <= 0x10FFFF; ++value) {
    std::u16string units = u"a";
    if (value < 0x10000) {
      units += static_cast<char16_t>(value);
    } else {
      units += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
    }
    units += u'z';
    const std::string utf8 = utf8_from_utf16(units.data(), units.size());
    ASSERT_EQ(utf8, "a" + utf8_encode(value) + "z") << std::hex << value;
    ASSERT_EQ(utf16_from_utf8(utf8), units) << std::hex << value;
  }
}

// Surrogates out of order: every low half followed by every high half (a reversed pair),
// and each half doubled, are no pair: each unit stays a unit of its own, as three bytes of
// its value by the plain encoder, and comes back as it was.
TEST(Utf16, ReversedAndDoubledSurrogatesStayUnits) {
  for (std::uint32_t low = 0xDC00; low < 0xE000; ++low) {
    for (std::uint32_t high = 0xD800; high < 0xDC00; ++high) {
      const std::u16string units = {static_cast<char16_t>(low), static_cast<char16_t>(high)};
      const std::string utf8 = utf8_from_utf16(units.data(), units.size());
      ASSERT_EQ(utf8, utf8_encode(low) + utf8_encode(high)) << std::hex << low << " " << high;
      ASSERT_EQ(utf16_from_utf8(utf8), units) << std::hex << low << " " << high;
    }
  }
  for (const char16_t unit : {u'\xD800', u'\xDBFF', u'\xDC00', u'\xDFFF'}) {
    const std::u16string units = {unit, unit};
    const std::string utf8 = utf8_from_utf16(units.data(), units.size());
    EXPECT_EQ(utf8, utf8_encode(unit) + utf8_encode(unit));
    EXPECT_EQ(utf16_from_utf8(utf8), units);
  }
}

// Bytes that no UTF-16 text gives each become U+FFFD, and what follows them is read afresh.
TEST(Utf16, BytesOfNoSequenceBecomeReplacementCharacters) {
  const struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"\x80z", u"\uFFFDz"},
      {"\xC0\xAFz", u"\uFFFD\uFFFDz"},                    // overlong '/'
      {"\xE0\x80\xAFz", u"\uFFFD\uFFFD\uFFFDz"},          // overlong again
      {"\xD0z", u"\uFFFDz"},                              // a lead byte cut short
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xFFz", u"\uFFFDz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_from_utf8(c.bytes), c.units);
  }
}

}  // namespace
}  // namespace kestrivel::test
