// The desktop on Linux and other POSIX systems: zenity or kdialog in a graphical session,
// standard error otherwise.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop.h"

extern char** environ;

namespace kestrivel {
namespace {

// The executable regular file `name` in the first directory of PATH that has one, or empty.
// `absolute_only` skips empty and relative entries, which name whatever the current
// directory is: a run started by a drop has a current directory the user did not choose.
std::string find_on_path(const std::string& name, bool absolute_only) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string directories = path;
  std::size_t start = 0;
  while (start <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    std::string directory = directories.substr(start, end - start);
    start = end + 1;
    if (absolute_only && (directory.empty() || directory[0] != '/')) continue;
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    struct stat status {};
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

// The real path of `path`, every link resolved; empty when it names nothing.
std::string real_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved{realpath(path.c_str(), nullptr),
                                                             &std::free};
  return resolved ? std::string(resolved.get()) : std::string();
}

std::string program_path_from(const std::string& argv0) {
  // Linux names the real executable, with every link resolved, however long its path.
  for (std::size_t size = 256; size <= (std::size_t{1} << 20); size *= 2) {
    std::vector<char> buffer(size);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0) break;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    }
  }
  // Without /proc, as a shell found the program: a name with a slash is its path, a bare
  // name was looked up in PATH.
  if (argv0.empty()) return {};
  if (argv0.find('/') != std::string::npos) return real_path(argv0);
  const std::string found = find_on_path(argv0, false);
  return found.empty() ? std::string() : real_path(found);
}

// Starts `arguments` without a shell, its own output silenced, and waits for it.
// True only when it exited with 0: a dialog program that exits otherwise may never have
// shown its window (zenity exits with 1 both when its window is closed and when it cannot
// open the display), so the caller cannot count the message as seen.
bool run_dialog(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  std::transform(arguments.begin(), arguments.end(), std::back_inserter(argv),
                 [](const std::string& argument) { return const_cast<char*>(argument.c_str()); });
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The dialog gets the signals this run ignores for itself as they were meant to be.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t reset;
  sigemptyset(&reset);
  sigaddset(&reset, SIGPIPE);
  sigaddset(&reset, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &reset);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A modal dialog in a graphical session (zenity, else kdialog); otherwise, or when the
// dialog program does not confirm that it was shown, one line on standard error too.
void show_message(const std::string& text, const char* caption) {
  const bool graphical =
      std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (graphical) {
    if (const std::string zenity = find_on_path("zenity", true); !zenity.empty()) {
      if (run_dialog({zenity, "--info", "--no-markup", "--title", caption, "--text", text})) return;
    } else if (const std::string kdialog = find_on_path("kdialog", true); !kdialog.empty()) {
      if (run_dialog({kdialog, "--title", caption, "--msgbox", text})) return;
    }
  }
  std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
}

// What a run needs of its process, whatever started it: standard streams that are open,
// so that no file the run creates gets their numbers and a message written there lands
// in it; SIGPIPE ignored, so a closed pipe on standard error costs a line, not the run;
// SIGCHLD as the system sets it, so a dialog can be waited for.
void prepare_process() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);  // takes the lowest free number
    }
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGCHLD, SIG_DFL);
}

}  // namespace

std::vector<std::string> program_arguments(int argc, NativeChar** argv) {
  return std::vector<std::string>(argv, argv + std::max(argc, 0));
}

Desktop system_desktop(const std::vector<std::string>& arguments) {
  prepare_process();
  const std::string argv0 = arguments.empty() ? std::string() : arguments[0];
  return Desktop{[argv0] { return program_path_from(argv0); }, show_message};
}

}  // namespace kestrivel
