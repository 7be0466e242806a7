// The built program started as the desktop would start it, in a child process, with a
// scratch program directory of its own (POSIX only).
#ifndef KESTRIVEL_TESTS_CLI_SUPPORT_H
#define KESTRIVEL_TESTS_CLI_SUPPORT_H

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "test_support.h"

namespace kestrivel::test {

struct Outcome {
  int exit_code = -1;  // 128 + the signal when it was killed; 124 when it hung
  std::string error_output;
};

// A running program: its process and the read end of its standard error.
struct Child {
  pid_t pid = -1;
  int error_fd = -1;
};

// Starts `executable` with `arguments` in no graphical session, so messages go to
// standard error; `in_child` runs in the child just before the program starts. The
// program's own name (argv[0]) is its path unless `argv0` says otherwise.
inline Child spawn(const fs::path& executable, const std::vector<std::string>& arguments,
                   const std::function<void()>& in_child = {}, const char* argv0 = nullptr) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_ends[1], STDERR_FILENO);
    // Only standard error may hold the pipe: a process the program leaves running (a
    // dialog it did not wait for) must not keep finish() reading past the program's end.
    close(pipe_ends[1]);
    close(pipe_ends[0]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (in_child) in_child();
    std::vector<char*> argv{const_cast<char*>(argv0 != nullptr ? argv0 : executable.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(executable.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  return {pid, pipe_ends[0]};
}

// Waits for `child` to end and collects what it wrote to standard error. A run that has
// not ended after 20 seconds hung: it is killed, and its exit code is 124.
inline Outcome finish(const Child& child) {
  Outcome outcome;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto left_ms = [&] {
    return static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(give_up -
                                                                 std::chrono::steady_clock::now())
               .count()));
  };
  pollfd readable{child.error_fd, POLLIN, 0};
  while (poll(&readable, 1, left_ms()) > 0) {
    char buffer[512];
    const ssize_t n = read(child.error_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.error_output.append(buffer, static_cast<std::size_t>(n));
  }
  close(child.error_fd);
  int status = 0;
  while (waitpid(child.pid, &status, WNOHANG) == 0) {
    if (left_ms() == 0) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      outcome.exit_code = 124;
      return outcome;
    }
    usleep(1000);
  }
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

class CliTest : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    fs::create_directories(program_dir());
    fs::create_directories(art());
    fs::copy_file(KESTRIVEL_BINARY, program());
    fs::copy_file(KESTRIVEL_BATCH_BINARY, batch_program());
  }
  fs::path program_dir() const { return root_ / "program"; }
  fs::path program() const { return program_dir() / "kestrivel"; }
  fs::path batch_program() const { return program_dir() / "kestrivel-batch"; }
  fs::path art() const { return root_ / "art"; }

  Outcome start(const fs::path& executable, const std::vector<std::string>& arguments,
                const std::function<void()>& in_child = {}) {
    return finish(spawn(executable, arguments, in_child));
  }
  Outcome start(const std::vector<std::string>& arguments) { return start(program(), arguments); }
};

}  // namespace kestrivel::test

#endif
