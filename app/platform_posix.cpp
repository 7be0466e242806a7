// The platform on Linux and other POSIX systems.
#include <fcntl.h>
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
#include <string>
#include <vector>

#include "app/platform.h"

extern char** environ;

namespace kestrivel {
namespace {

std::string program_path_from(const char* argv0) {
  std::vector<char> buffer(PATH_MAX);
  // Linux names the real executable, with every symbolic link resolved.
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length > 0 && static_cast<std::size_t>(length) < buffer.size()) {
    return std::string(buffer.data(), static_cast<std::size_t>(length));
  }
  // Elsewhere, the path the program was started by, when it names a file.
  if (argv0 != nullptr && realpath(argv0, buffer.data()) != nullptr) return buffer.data();
  return {};
}

// The executable file `name` in the first PATH directory that has one, or empty.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string directories = path;
  std::size_t start = 0;
  while (start <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    std::string candidate = directories.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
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
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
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
void show_message(const char* text, const char* caption) {
  const bool graphical =
      std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (graphical) {
    if (const std::string zenity = find_on_path("zenity"); !zenity.empty()) {
      if (run_dialog({zenity, "--info", "--no-markup", "--title", caption, "--text", text})) return;
    } else if (const std::string kdialog = find_on_path("kdialog"); !kdialog.empty()) {
      if (run_dialog({kdialog, "--title", caption, "--msgbox", text})) return;
    }
  }
  std::fprintf(stderr, "%s: %s\n", caption, text);
}

}  // namespace

Platform system_platform(const char* argv0) {
  // The files the program creates ask for permission bits 0664: the streams ask the system
  // for 0666, so group and owner keep write access while others never get it.
  umask(umask(0) | S_IWOTH);
  return Platform{[argv0] { return program_path_from(argv0); }, show_message};
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string temporary_path(const std::string& directory) {
  // The process id keeps concurrent runs apart; a file left by a killed run is reused.
  return directory + ".kestrivel-" + std::to_string(getpid()) + ".tmp";
}

bool path_fits(const std::string& /*path*/) {
  return true;  // a name too long for the system fails to open, before anything is written
}

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace kestrivel
