// The platform on Linux and other POSIX systems.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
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

// What the program's files ask for: owner and group may write, others only read.
constexpr mode_t kCreatedFileMode = 0664;

// How many unguessable names are tried before a temporary file counts as impossible.
constexpr int kTemporaryNameTries = 16;

// 64 random bits in hex, from the system's entropy source; from the clock should that fail,
// which still gives a fresh name to try.
std::string random_hex() {
  std::uint64_t value = 0;
  if (getentropy(&value, sizeof value) != 0) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    value = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15U ^
            static_cast<std::uint64_t>(now.tv_sec);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// A file descriptor as a stream buffer: every block goes to write() at once.
class DescriptorFile final : public WrittenFile {
 public:
  explicit DescriptorFile(int descriptor) : descriptor_(descriptor) {}
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;
  ~DescriptorFile() override {
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  bool close() override {
    const int descriptor = std::exchange(descriptor_, -1);
    const bool closed = descriptor >= 0 && ::close(descriptor) == 0;
    return closed && !failed_;
  }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    std::streamsize written = 0;
    while (written < count && !failed_) {
      const ssize_t n =
          write(descriptor_, data + written, static_cast<std::size_t>(count - written));
      if (n > 0) {
        written += n;
      } else if (n == 0 || errno != EINTR) {
        failed_ = true;
      }
    }
    return written;
  }

 private:
  int descriptor_;
  bool failed_ = false;
};

}  // namespace

Platform system_platform(const char* argv0) {
  return Platform{[argv0] { return program_path_from(argv0); }, show_message};
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::unique_ptr<WrittenFile> create_temporary_file(const std::string& directory,
                                                   std::string& path) {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    path = directory + ".kestrivel-" + std::to_string(getpid()) + "-" + random_hex() + ".tmp";
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kCreatedFileMode);
    if (descriptor >= 0) return std::make_unique<DescriptorFile>(descriptor);
    if (errno != EEXIST) break;  // no other name would fare better
  }
  path.clear();
  return nullptr;
}

std::unique_ptr<WrittenFile> create_or_empty_file(const std::string& path) {
  const int descriptor =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kCreatedFileMode);
  if (descriptor < 0) return nullptr;
  return std::make_unique<DescriptorFile>(descriptor);
}

bool path_fits(const std::string& /*path*/) {
  return true;  // a name too long for the system fails to open, before anything is written
}

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace kestrivel
