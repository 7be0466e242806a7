// End to end: the built program, copied into a scratch program directory and started as
// the desktop would start it, in a child process.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "test_support.h"

namespace kestrivel::test {
namespace {

struct Outcome {
  int exit_code = -1;
  std::string error_output;
};

class CliTest : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    fs::create_directories(program_dir());
    fs::create_directories(art());
    fs::copy_file(KESTRIVEL_BINARY, program());
  }
  fs::path program_dir() const { return root_ / "program"; }
  fs::path program() const { return program_dir() / "kestrivel"; }
  fs::path art() const { return root_ / "art"; }

  // Starts `executable` with `arguments` in no graphical session, so messages go to
  // standard error; `in_child` runs in the child just before the program starts.
  Outcome start(const fs::path& executable, const std::vector<std::string>& arguments,
                const std::function<void()>& in_child = {}) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      dup2(pipe_ends[1], STDERR_FILENO);
      close(pipe_ends[0]);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      if (in_child) in_child();
      std::vector<char*> argv{const_cast<char*>(executable.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(executable.c_str(), argv.data());
      _exit(127);
    }
    close(pipe_ends[1]);
    Outcome outcome;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) outcome.error_output.append(buffer, n);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
  }
  Outcome start(const std::vector<std::string>& arguments) { return start(program(), arguments); }
};

TEST_F(CliTest, WritesTheMaskBesideTheProgramAndPrintsNothing) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  const Outcome outcome = start({(art() / "wall_c.bmp").string()});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.error_output, "");
  EXPECT_EQ(read_file(program_dir() / "wall_o8.bmp"), expected_mask(sprite_bitmap()));
  EXPECT_EQ(names_in(art()), std::vector<std::string>{"wall_c.bmp"});
  EXPECT_EQ(read_file(program_dir() / "vaskel_variable.ini"),
            read_file(fs::path(KESTRIVEL_SOURCE_DIR) / "tests" / "default_settings.ini"));
  // Created files ask for 0664: never writable by others.
  const auto perms = fs::status(program_dir() / "wall_o8.bmp").permissions();
  EXPECT_EQ(perms & fs::perms::others_write, fs::perms::none);
}

TEST_F(CliTest, MessagesGoToStandardErrorWithoutADesktop) {
  write_file(art() / "deep_c.bmp", make_bitmap({{1, 2, 3}}, 24));
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string error_output;
  } cases[] = {
      {{}, 0, "KESTRIVEL: Error. Please drop file onto application window (drag n' drop)\n"},
      {{(art() / "deep_c.bmp").string()}, 0, "KESTRIVEL: File is not an 8bit bmp! Click OK to close. ..\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = start(c.arguments);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.error_output, c.error_output);
  }
  EXPECT_EQ(names_in(program_dir()), (std::vector<std::string>{"kestrivel", "vaskel_variable.ini"}));
}

TEST_F(CliTest, OnlyTheFirstOfSeveralFilesIsConverted) {
  write_file(art() / "a_c.bmp", sprite_bitmap());
  write_file(art() / "b_c.bmp", sprite_bitmap());
  const Outcome outcome = start({(art() / "a_c.bmp").string(), (art() / "b_c.bmp").string()});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(names_in(program_dir()),
            (std::vector<std::string>{"a_o8.bmp", "kestrivel", "vaskel_variable.ini"}));
}

// The program found through a symbolic link still works in the directory of the real file.
TEST_F(CliTest, MaskGoesBesideTheRealProgramWhenStartedThroughALink) {
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  fs::create_symlink(program(), art() / "link-to-kestrivel");
  EXPECT_EQ(start(art() / "link-to-kestrivel", {(art() / "wall_c.bmp").string()}).exit_code, 0);
  EXPECT_TRUE(fs::exists(program_dir() / "wall_o8.bmp"));
  EXPECT_FALSE(fs::exists(art() / "wall_o8.bmp"));
}

// A write that fails part-way (file-size limit; the signal ignored, as it is even for
// root): the message, exit code 1, the earlier mask byte for byte, no temporary file.
TEST_F(CliTest, FailedWriteKeepsTheEarlierMask) {
  const Bytes big = make_bitmap(std::vector<Bytes>(64, Bytes(1024, 9)));
  write_file(art() / "wall_c.bmp", big);
  const Bytes earlier(5000, 0x5A);
  write_file(program_dir() / "wall_o8.bmp", earlier);
  write_text(program_dir() / "vaskel_variable.ini", "1\n");
  const Outcome outcome = start(program(), {(art() / "wall_c.bmp").string()}, [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16 * 1024, 16 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.error_output, "KESTRIVEL: Could not write the mask file! Click OK to close. ..\n");
  EXPECT_EQ(read_file(program_dir() / "wall_o8.bmp"), earlier);
  EXPECT_EQ(names_in(program_dir()),
            (std::vector<std::string>{"kestrivel", "vaskel_variable.ini", "wall_o8.bmp"}));
}

}  // namespace
}  // namespace kestrivel::test
