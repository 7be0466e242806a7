// The built program started as the desktop would start it, in a child process, with a
// scratch program directory of its own (POSIX only).
#ifndef KESTRIVEL_TESTS_CLI_SUPPORT_H
#define KESTRIVEL_TESTS_CLI_SUPPORT_H

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "test_support.h"

namespace kestrivel::test {

struct Outcome {
  int exit_code = -1;  // 128 + the signal when it was killed
  std::string error_output;
};

// A running program: its process and the read end of its standard error.
struct Child {
  pid_t pid = -1;
  int error_fd = -1;
};

// Starts `executable` with `arguments` in no graphical session, so messages go to
// standard error; `in_child` runs in the child just before the program starts.
inline Child spawn(const fs::path& executable, const std::vector<std::string>& arguments,
                   const std::function<void()>& in_child = {}) {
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
    std::vector<char*> argv{const_cast<char*>(executable.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(executable.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_ends[1]);
  return {pid, pipe_ends[0]};
}

// Waits for `child` to end and collects what it wrote to standard error.
inline Outcome finish(const Child& child) {
  Outcome outcome;
  char buffer[512];
  ssize_t n;
  while ((n = read(child.error_fd, buffer, sizeof buffer)) > 0)
    outcome.error_output.append(buffer, n);
  close(child.error_fd);
  int status = 0;
  waitpid(child.pid, &status, 0);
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
