// The file seam on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "files/file_buffers.h"
#include "files/files.h"
#include "files/upper_case.h"
#include "files/utf16.h"

namespace kestrivel {
namespace {

// What the program's files ask for: owner and group may write, others only read.
constexpr mode_t kCreatedFileMode = 0664;

// How many unguessable names are tried before a new file counts as impossible.
constexpr int kTemporaryNameTries = 16;

// The new files that an interruption must remove: at most a few exist at once (the
// witness, the settings file's and a mask's), each noted as the path its object holds,
// which stays as it is while noted. Written only by the run, read by the handler; lock-free,
// so the handler reads each whole. A path is noted before its file is created and
// forgotten after it is moved or removed, so the handler knows every new file whenever it
// runs; a path it finds with no file (not yet created, or gone) it removes in vain.
// (Another's file at that name would be removed too, but a new file's name is 64 random
// bits, tried only where nothing is.)
std::atomic<const char*> pending[4] = {};
static_assert(std::atomic<const char*>::is_always_lock_free, "read whole by a signal handler");

// The signals that end a run once its new files are removed: every signal whose default
// action ends a process, the real-time ones too, that the run can catch and was not started
// with ignored or handled by someone else (a sanitizer's own handler stays). Two that end a
// process by default are set aside: SIGPIPE is ignored (a closed pipe on standard error
// costs a line, not the run), and SIGXFSZ too (a write past ulimit -f fails as a write).
// The rest, whose default ignores, stops or continues a process, never end a run.
constexpr int kNeverEnding[] = {SIGCHLD, SIGCONT,  SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU,
                                SIGURG,  SIGWINCH, SIGKILL, SIGPIPE, SIGXFSZ};
volatile sig_atomic_t handled[NSIG] = {};  // by signal number: 1 where the run's handler is set
int last_signal = 0;                       // SIGRTMAX, read once before any handler is set

// True for a signal that ends a run once its new files are removed.
bool interrupts(int signal_number) {
  return std::find(std::begin(kNeverEnding), std::end(kNeverEnding), signal_number) ==
         std::end(kNeverEnding);
}

}  // namespace

// Safe in a signal handler: it only removes files.
void end_new_files() {
  for (const std::atomic<const char*>& path : pending) {
    if (const char* noted = path.load()) unlink(noted);
  }
}

namespace {

sigset_t interruptions() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number = 1; signal_number <= last_signal; ++signal_number) {
    if (interrupts(signal_number)) sigaddset(&set, signal_number);
  }
  return set;
}

// Runs with every interruption blocked, so a second one of any of them, sent at any
// moment (timeout sends TERM twice, a closing terminal HUP twice), waits until the files
// are gone. Only then does each end the run as it would have, starting with this one.
extern "C" void remove_pending_and_end(int signal_number) {
  reach(FilePoint::kInterrupted);
  end_new_files();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (int other = 1; other <= last_signal; ++other) {
    if (handled[other] != 0) sigaction(other, &default_action, nullptr);
  }
  raise(signal_number);  // blocked here: it waits, and returns
  // cppcheck-suppress unreachableCode
  sigset_t this_one;
  sigemptyset(&this_one);
  sigaddset(&this_one, signal_number);
  sigprocmask(SIG_UNBLOCK, &this_one, nullptr);  // delivered now: the run ends here
}

// The interruptions remove the new files first, unless the run was started with them
// ignored (nohup, a background job) or handled (a sanitizer's report), which it keeps. A
// write past the file-size limit (ulimit -f) fails with an error instead of ending the run
// with SIGXFSZ.
void handle_interruptions() {
  static const bool installed = [] {
    last_signal = std::min(SIGRTMAX, NSIG - 1);
    struct sigaction action {};
    action.sa_handler = remove_pending_and_end;
    action.sa_mask = interruptions();
    for (int signal_number = 1; signal_number <= last_signal; ++signal_number) {
      struct sigaction old {};
      if (!interrupts(signal_number) || sigaction(signal_number, nullptr, &old) != 0 ||
          (old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) {
        continue;
      }
      handled[signal_number] = sigaction(signal_number, &action, nullptr) == 0 ? 1 : 0;
    }
    signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)installed;
}

// Notes `path` for removal on an interruption: the slot, or null when none is free.
std::atomic<const char*>* note_pending(const char* path) {
  for (std::atomic<const char*>& slot : pending) {
    const char* free = nullptr;
    if (slot.compare_exchange_strong(free, path)) return &slot;
  }
  return nullptr;
}

// A new file's name from 64 random bits of the system's entropy source, asked for 32
// names at a time (as much as one call gives), so that a batch makes one call for many
// files; of the clock should that fail, which still gives a fresh name to try.
std::string random_name() {
  thread_local std::uint64_t drawn[32];  // 256 bytes: getentropy's most
  thread_local std::size_t left = 0;
  if (left == 0 && system_calls().getentropy(drawn, sizeof drawn) == 0) left = std::size(drawn);
  if (left > 0) return temporary_name(std::exchange(drawn[--left], 0));
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return temporary_name(static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15U ^
                        static_cast<std::uint64_t>(now.tv_sec));
}

// The cause the program names for each error of the system's (errno) it tells apart.
constexpr std::pair<int, FileError> kCauses[] = {
    {ENOENT, FileError::kMissing},     {ENOTDIR, FileError::kMissing},
    {EACCES, FileError::kDenied},      {EPERM, FileError::kDenied},
    {EROFS, FileError::kDenied},       {ENOSPC, FileError::kFull},
    {EDQUOT, FileError::kFull},        {EFBIG, FileError::kTooLarge},
    {EISDIR, FileError::kFolder},      {ENOTEMPTY, FileError::kFolder},
    {EMFILE, FileError::kTooManyOpen}, {ENFILE, FileError::kTooManyOpen},
    {ELOOP, FileError::kLoop},         {ENAMETOOLONG, FileError::kNameTooLong},
};
FileError error_of(int number) {
  for (const auto& [error, cause] : kCauses) {
    if (error == number) return cause;
  }
  return FileError::kOther;
}

// A folder open for reading its entries, closed when it goes out of scope: also when
// memory runs out while its names are taken.
struct FolderCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};
using Folder = std::unique_ptr<DIR, FolderCloser>;

FileId id_of(const struct stat& status) {
  return FileId{static_cast<std::uint64_t>(status.st_dev), 0,
                static_cast<std::uint64_t>(status.st_ino)};
}

std::uint64_t size_of(const struct stat& status) {
  return static_cast<std::uint64_t>(status.st_size);
}

class PosixInput final : public InputFile {
 public:
  PosixInput(int descriptor, std::uint64_t size) : InputFile(size), descriptor_(descriptor) {}
  PosixInput(const PosixInput&) = delete;
  PosixInput& operator=(const PosixInput&) = delete;
  ~PosixInput() override { close(descriptor_); }

 protected:
  std::size_t read_at(std::uint64_t offset, char* into, std::size_t count) override {
    for (;;) {
      const ssize_t n = system_calls().pread(descriptor_, into, count, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return 0;
    }
  }

 private:
  int descriptor_;
};

// Why the new file `from` could not be renamed to `path` with the system's error `number`.
// Where the new file itself is gone (another program removed it), that. Where nothing
// stands at `path` and the folder is there, a refusal can only be of the name itself: FAT
// and exFAT drivers refuse the characters they cannot store (: * ? " < > | \\) as "not
// permitted" or "no such file".
FileError why_not_renamed(int number, const std::string& from, const std::string& path) {
  struct stat status {};
  if (number == ENOENT && lstat(from.c_str(), &status) != 0 && errno == ENOENT) {
    return FileError::kMissing;
  }
  const bool refusal = number == EPERM || number == EACCES || number == ENOENT || number == EINVAL;
  if (refusal && lstat(path.c_str(), &status) != 0 && errno == ENOENT &&
      stat(folder_of(path).empty() ? "." : folder_of(path).c_str(), &status) == 0) {
    return FileError::kBadName;
  }
  return error_of(number);
}

// True for the errors of a drive that makes no hard links (FAT, exFAT).
bool no_links(int number) {
  return number == EPERM || number == ENOSYS || number == EOPNOTSUPP || number == EMLINK ||
         number == EXDEV;
}

class PosixNewFile final : public BufferedNewFile {
 public:
  // cppcheck-suppress uninitDerivedMemberVar ; the buffer is written before it is read
  PosixNewFile() = default;
  PosixNewFile(const PosixNewFile&) = delete;
  PosixNewFile& operator=(const PosixNewFile&) = delete;
  ~PosixNewFile() override {
    if (!path_.empty()) {
      settle(false);
    } else {
      close_file();  // at its name and kept open, or closed already
    }
  }

  // Creates the file at `path` for `use`; false when it cannot, with errno telling why.
  bool create(std::string path, NewFileUse use) {
    path_ = std::move(path);
    pending_ = note_pending(path_.c_str());
    descriptor_ =
        open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kCreatedFileMode);
    if (descriptor_ < 0) {
      const int error = errno;
      forget();
      path_.clear();
      errno = error;
      return false;
    }
    name_ = base_name(path_);
    reach(FilePoint::kCreated);
    if (use == NewFileUse::kWitness) close_file();  // it stands, holding no descriptor
    return true;
  }

 protected:
  // A write that returns 0 made no progress (a FUSE driver may answer so): it fails, and
  // is never tried again and again.
  bool write_all(const char* data, std::size_t count) override {
    std::size_t written = 0;
    while (written < count) {
      const ssize_t n = system_calls().write(descriptor_, data + written, count - written);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        failed(n == 0 ? FileError::kOther : error_of(errno));
        return false;
      }
    }
    return true;
  }

  // Kept open, it holds a lock that in_use asks for.
  bool finish_writing(bool keep_open) override {
    if (!keep_open) return close_file();
    if (descriptor_ < 0 || !flush_buffer()) return false;
    flock(descriptor_, LOCK_EX | LOCK_NB);
    return true;
  }

  bool move(const std::string& path, bool replace, bool& taken) override {
    FileError why = FileError::kNone;
    if (rename_path(path_, path, replace, taken, why)) return true;
    if (!taken) failed(why);
    return false;
  }

  void settle(bool moved) override {
    if (!moved) {
      close_file();
      unlink(path_.c_str());
    }
    forget();
    path_.clear();
    name_.clear();
  }

 private:
  // Writes out what is buffered and closes the file: true when every byte reached it.
  bool close_file() {
    if (descriptor_ < 0) return false;
    const bool flushed = flush_buffer();
    if (system_calls().close(std::exchange(descriptor_, -1)) != 0) {
      failed(error_of(errno));
      return false;
    }
    return flushed;
  }
  // No longer noted for removal.
  void forget() {
    if (pending_ != nullptr) pending_->store(nullptr);
    pending_ = nullptr;
  }

  int descriptor_ = -1;
  std::string path_;
  std::atomic<const char*>* pending_ = nullptr;
};

int rename_by_system(const char* from, const char* to, unsigned flags) {
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

}  // namespace

SystemCalls& system_calls() {
  static SystemCalls calls{::write, ::pread, ::close, rename_by_system, ::getentropy};
  return calls;
}

// Without replacing, by the system's own no-replace rename; where the drive has none, by a
// hard link made only where nothing is, or (FAT, which has no links) a look, then a rename,
// which can lose only to another run giving the same file that name.
bool rename_path(const std::string& from, const std::string& to, bool replace, bool& taken,
                 FileError& why) {
  int result = system_calls().rename(from.c_str(), to.c_str(), replace ? 0 : RENAME_NOREPLACE);
  if (result != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    result = link(from.c_str(), to.c_str());
    if (result == 0) {
      unlink(from.c_str());
    } else if (no_links(errno)) {
      struct stat status {};
      if (lstat(to.c_str(), &status) == 0) {
        errno = EEXIST;
      } else if (errno == ENOENT) {
        result = system_calls().rename(from.c_str(), to.c_str(), 0);
      }
    }
  }
  taken = result != 0 && errno == EEXIST;
  if (result != 0 && !taken) why = why_not_renamed(errno, from, to);
  return result == 0;
}

bool in_use(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool locked = flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(descriptor);
  return locked;
}

Looked look_up(const std::string& path) {
  // One question for anything but a link, which is followed.
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return {};
  if (!S_ISLNK(status.st_mode)) return {true, id_of(status), size_of(status), {}};
  Looked looked{true, std::nullopt, 0, real_path(path)};
  if (stat(path.c_str(), &status) == 0) {
    looked.id = id_of(status);
    looked.size = size_of(status);
  }
  return looked;
}

std::string real_path(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved{realpath(path.c_str(), nullptr),
                                                             &std::free};
  return resolved ? std::string(resolved.get()) : std::string();
}

namespace {

// `name` with the case of each ASCII letter turned: the same name to a folder that
// ignores case. A new file's name always has letters (".tmp").
std::string other_case(std::string name) {
  for (char& c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
  }
  return name;
}

}  // namespace

Presence presence(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0) return Presence::kThere;
  return errno == ENOENT ? Presence::kAbsent : Presence::kUnknown;
}

NameCase name_case(const std::string& directory, const std::string& own) {
  return presence(directory + other_case(own)) == Presence::kAbsent ? NameCase::kExact
                                                                    : NameCase::kIgnored;
}

std::string name_key(const std::string& name, NameCase how) {
  return how == NameCase::kExact ? name : upper_case(name);
}

std::string folder_identity(const std::string& folder) {
  struct stat status {};
  if (stat(folder.empty() ? "." : folder.c_str(), &status) != 0) return folder;
  return std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino);
}

Opened open_regular_file(const std::string& path, Links links) {
  // The type first: a FIFO is never opened, since its writer would see a reader come and go.
  // A link is looked at itself first, so that one that leads nowhere is told as such.
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    return {nullptr, OpenError::kUnreadable, error_of(errno), 0, false};
  }
  const bool link = S_ISLNK(status.st_mode);
  if (link && links == Links::kRefuse) {
    return {nullptr, OpenError::kNotRegular, FileError::kNone, 0, true};
  }
  if (link && stat(path.c_str(), &status) != 0) {
    const FileError cause = errno == ENOENT ? FileError::kDangling : error_of(errno);
    return {nullptr, OpenError::kUnreadable, cause, 0, true};
  }
  if (!S_ISREG(status.st_mode)) {
    const FileError cause = S_ISDIR(status.st_mode) ? FileError::kFolder : FileError::kNone;
    return {nullptr, OpenError::kNotRegular, cause, 0, link};
  }
  reach(FilePoint::kOpening);
  // Without blocking, and checked again: what is there may have been swapped meanwhile.
  const int no_link = links == Links::kRefuse ? O_NOFOLLOW : 0;
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | no_link);
  if (descriptor < 0) return {nullptr, OpenError::kUnreadable, error_of(errno), 0, link};
  struct stat opened {};
  if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(descriptor);
    return {nullptr, OpenError::kNotRegular, FileError::kNone, 0, link};
  }
  if (opened.st_dev != status.st_dev || opened.st_ino != status.st_ino) {
    close(descriptor);  // another file than the one looked at: changed while it was read
    return {nullptr, OpenError::kUnreadable, FileError::kOther, 0, link};
  }
  // The stream's memory, with the file open: without it, the file is closed again.
  std::unique_ptr<PosixInput> input;
  try {
    input = std::make_unique<PosixInput>(descriptor, size_of(opened));
  } catch (const std::bad_alloc&) {
    close(descriptor);
    throw;
  }
  return {std::move(input), OpenError::kNone, FileError::kNone, size_of(opened), link};
}

Listing list_files(const std::string& path, const std::function<bool(std::size_t)>& going) {
  Listing listing;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return listing;
  listing.kind = Listing::Kind::kUnreadable;
  const Folder directory{opendir(path.c_str())};
  if (!directory) {
    if (errno == ENOMEM) throw std::bad_alloc();  // its buffer: memory, not the drive
    listing.cause = error_of(errno);
    return listing;
  }
  for (std::size_t read = 1;; ++read) {
    errno = 0;  // readdir leaves it so at the end, and sets it when it cannot read on
    const dirent* entry = read % kEntriesPerQuestion == 0 && going && !going(listing.names.size())
                              ? nullptr
                              : readdir(directory.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entry->d_type == DT_DIR ||
        (entry->d_type != DT_REG &&
         fstatat(dirfd(directory.get()), entry->d_name, &status, 0) == 0 &&
         S_ISDIR(status.st_mode))) {
      ++listing.folders;  // also a link to a folder, or a folder on a file system that does not say
      continue;
    }
    listing.names.push_back(name);
  }
  const int error = errno;
  if (error == 0) {
    listing.kind = Listing::Kind::kFolder;
  } else {
    listing.cause = error_of(error);
  }
  return listing;
}

NameLimits name_limits(const std::string& directory) {
  const std::string folder = directory.empty() ? "." : directory;
  NameLimits limits;
  if (const long name = pathconf(folder.c_str(), _PC_NAME_MAX); name > 0) {
    limits.name = static_cast<std::size_t>(name);
  }
  if (const long path = pathconf(folder.c_str(), _PC_PATH_MAX); path > 1) {
    limits.path = static_cast<std::size_t>(path) - 1;  // the limit counts the closing 0
  }
  return limits;
}

bool name_fits(const NameLimits& limits, const std::string& directory, const std::string& name) {
  // The system counts bytes, but FAT and exFAT drivers count a name's UTF-16 units, which
  // are fewer: a name that fits in either count is tried, and the drive's own answer decides.
  const std::size_t units = utf16_from_utf8(name).size();
  const std::size_t shortest = std::min(name.size(), units);
  return !name.empty() && shortest <= limits.name &&
         directory.size() + std::max(shortest, kTemporaryNameLength) <= limits.path;
}

std::unique_ptr<NewFile> create_new_file(const std::string& directory, FileError* why,
                                         NewFileUse use) {
  handle_interruptions();
  // The object first: once the file exists, nothing may fail for want of memory. Without
  // the memory for it there is no new file either, and the caller is told so. Default-
  // initialised, not `()`: the 64 KiB buffer is written before it is read, and zeroing it
  // cost more than a sprite.
  std::unique_ptr<PosixNewFile> file{new PosixNewFile};
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    if (file->create(directory + random_name(), use)) return file;
    if (errno != EEXIST) break;  // no other name would fare better
  }
  if (why != nullptr) *why = errno == EEXIST ? FileError::kOther : error_of(errno);
  return nullptr;
}

}  // namespace kestrivel
