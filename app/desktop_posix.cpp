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
#include <string>
#include <utility>
#include <vector>

#include "app/desktop.h"
#include "files/files.h"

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

// Starts `arguments` without a shell, its own output silenced; the child, or -1.
pid_t start_quietly(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  std::transform(arguments.begin(), arguments.end(), std::back_inserter(argv),
                 [](const std::string& argument) { return const_cast<char*>(argument.c_str()); });
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The child gets the signals this run ignores for itself as they were meant to be.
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
  return spawned == 0 ? child : -1;
}

// Runs a dialog program and waits for it: its exit code, or -1 when it could not be
// started or did not exit by itself. zenity exits with 1 both when its window is closed
// (or No is chosen) and when it cannot open the display, so only 0 says it was seen.
int run_dialog(const std::vector<std::string>& arguments) {
  const pid_t child = start_quietly(arguments);
  if (child < 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `text` as kdialog shows it as plain text. kdialog takes text that looks like markup as
// rich text, so the text is made rich text always, with every character that markup
// gives a meaning escaped, line ends as breaks, and white space kept as it is.
std::string kdialog_text(const std::string& text) {
  static const std::pair<char, const char*> kEscapes[] = {
      {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\n', "<br>"}};
  std::string rich = "<qt><div style=\"white-space:pre-wrap\">";
  for (const char c : text) {
    const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                      [c](const auto& entry) { return entry.first == c; });
    if (escape != std::end(kEscapes)) {
      rich += escape->second;
    } else {
      rich += c;
    }
  }
  return rich + "</div></qt>";
}

// A modal dialog in a graphical session (zenity, else kdialog): a message with OK, or with
// `question` after it, Yes and No. The dialog's exit code, or -1 when none was shown.
int dialog(const std::string& text, const char* question, const char* caption) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return -1;
  const std::string asked = question == nullptr ? text : text + "\n\n" + question;
  if (const std::string zenity = find_on_path("zenity", true); !zenity.empty()) {
    return run_dialog({zenity, question == nullptr ? "--info" : "--question", "--no-markup",
                       "--title", caption, "--text", asked});
  }
  if (const std::string kdialog = find_on_path("kdialog", true); !kdialog.empty()) {
    return run_dialog({kdialog, "--title", caption, question == nullptr ? "--msgbox" : "--yesno",
                       kdialog_text(asked)});
  }
  return -1;
}

// The message as a dialog; otherwise, or when the dialog program does not confirm that it
// was shown, one line on standard error too.
void show_message(const std::string& text, const char* caption) {
  if (dialog(text, nullptr, caption) != 0) std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
}

// The summary as a dialog; a question's Yes is its exit code 0. Any other ending may be a
// dialog that was never seen, so the message goes to standard error too, without the
// question. (A new dialog window comes to the front by itself.)
bool show_summary(const std::string& text, const char* question, const char* caption) {
  if (dialog(text, question, caption) == 0) return question != nullptr;
  std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
  return false;
}

// Help and version on standard output, as every command-line program gives them (the
// caption is a dialog's, which this needs none of).
void show_text(const std::string& text, const char* /*caption*/) {
  std::fprintf(stdout, "%s\n", text.c_str());
  std::fflush(stdout);
}

// `path` in the desktop's file manager, or its kind's program, through xdg-open, which is
// not waited for: it may stay as long as the window does.
void open_path(const std::string& path) {
  if (const std::string opener = find_on_path("xdg-open", true); !opener.empty()) {
    start_quietly({opener, path});
  }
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
  return Desktop{[argv0] { return program_path_from(argv0); }, show_message, show_summary,
                 open_path, show_text};
}

}  // namespace kestrivel
