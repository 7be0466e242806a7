// The file seam: every call the program makes on files and folders. One implementation per
// system (files_posix.cpp, files_windows.cpp); CMake picks one. Paths are UTF-8 on Windows,
// the system's own bytes elsewhere.
#ifndef KESTRIVEL_FILES_FILES_H
#define KESTRIVEL_FILES_FILES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

namespace kestrivel {

// The one directory separator of the system: the backslash alone on Windows, '/' elsewhere.
#ifdef _WIN32
inline constexpr char kDirectorySeparator = '\\';
#else
inline constexpr char kDirectorySeparator = '/';
#endif

// How the system's text files end a line: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr char kLineEnd[] = "\r\n";
#else
inline constexpr char kLineEnd[] = "\n";
#endif

// The last component of `path`: what follows its last separator, or all of it.
inline std::string base_name(const std::string& path) {
  return path.substr(path.rfind(kDirectorySeparator) + 1);  // npos + 1 is 0
}

// The folder part of `path`: up to and including its last separator; empty for a bare name.
inline std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind(kDirectorySeparator) + 1);  // npos + 1 is 0
}

// Which file a path names, however it is spelled: its volume and its number there, all
// 128 bits of it where the system gives them (Windows 8 and later), else 64. A drive's
// number only ever finds more names of one file (a hard link): some drives give one file a
// number per spelling, so two numbers never prove two files.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t high = 0;  // 0 where the number has 64 bits
  std::uint64_t low = 0;
  bool operator==(const FileId& other) const {
    return volume == other.volume && high == other.high && low == other.low;
  }
};

// True when `id` can tell its file from any other. Some drives answer 0 or all ones for
// every file, or have no volume serial (network and virtual drives on Windows): such an
// identity says nothing, and two files that share it are not thereby one.
inline bool is_usable(const FileId& id) {
  const bool no_number = id.high == 0 && id.low == 0;
  const bool all_ones = id.high == ~std::uint64_t{0} && id.low == ~std::uint64_t{0};
  const bool all_ones_of_64 = id.high == 0 && id.low == ~std::uint64_t{0};
  return id.volume != 0 && !no_number && !all_ones && !all_ones_of_64;
}

// What `path` names, as a batch lists it, in as few questions to the system as it takes:
// whether anything is there at all (a link that leads nowhere is something); the identity
// and size of the file it finally names (no identity when it names none); and, when `path`
// is itself a link (a symbolic link, or on Windows any link the system follows), the real
// path of that file (empty when it is no link, or leads nowhere).
struct Looked {
  bool there = false;
  std::optional<FileId> id;
  std::uint64_t size = 0;
  std::string link_target;
};
Looked look_up(const std::string& path);

// The path the system finally reaches through `path`: every link, junction, "." and ".."
// resolved, and on Windows every short name long and in the case it is stored in (a drive
// path, or a share's \\server\share\...). Empty when nothing is there.
std::string real_path(const std::string& path);

// How a folder compares names: byte for byte, or without case, as FAT, exFAT and NTFS do.
enum class NameCase { kExact, kIgnored };

// What a look-up of `path` itself finds (a link is not followed): something, nothing, or
// no answer (the folder cannot be searched, the drive failed), which the caller takes as
// the answer that protects more.
enum class Presence { kThere, kAbsent, kUnknown };
Presence presence(const std::string& path);

// How the folder `directory` (which ends with its separator) compares names, asked with a
// file only this run can have made there: `own`, its name, looked up in another case. Found,
// the folder ignores case; not found, it compares exactly; no answer, kIgnored, the more
// protective. No user's file can answer for it, whatever its spelling. On Windows always
// kIgnored: the system compares without case.
NameCase name_case(const std::string& directory, const std::string& own);

// The form in which a folder that compares names `how` takes two names for one: on POSIX
// the name itself, or without case its Unicode upper case (upper_case.h); on Windows its
// upper case by the system's own table, with which NTFS, FAT and exFAT compare names.
std::string name_key(const std::string& name, NameCase how);

// The folder `folder` (with its separator; empty for the current one) told by what it is,
// not by how its path is spelled: on POSIX its device and number, so that a bind mount of
// it is the same folder; on Windows its final path, without case. The path as spelled
// when the folder cannot be examined. Good for telling that two inputs are one, never for
// safety: some drives number each spelling of a folder apart.
std::string folder_identity(const std::string& folder);

// Why a file could not be read or written, as far as the system tells: one value per
// cause the program names to the user, kOther for the rest.
enum class FileError {
  kNone,
  kMissing,        // nothing at the path: moved or deleted
  kDenied,         // not to be read, or a folder not to be written: permissions, a read-only drive
  kHeld,           // open in another program that shares it with no one (Windows)
  kFull,           // no room left on the drive, or in the user's quota
  kTooLarge,       // larger than the drive, or the user's file-size limit, lets a file be
  kFolder,         // a folder has the name
  kReadOnly,       // the file at the name is marked read-only (Windows, which will not replace it)
  kTooManyOpen,    // the program or the system has as many files open as it may
  kLoop,           // a link that leads round in a circle
  kDangling,       // a link that leads nowhere
  kNameTooLong,    // a name or a path longer than the drive or the system takes
  kBadName,        // a name the drive takes for no file (FAT and exFAT refuse : * ? " < > | \\)
  kNotMovedAside,  // a file not the program's stands at the name, and could not be moved aside
  kOther,          // anything else: a disk or network error, a drive gone, a file changed
};

// Why open_regular_file gave no file.
enum class OpenError {
  kNone,
  kNotRegular,  // a FIFO, a device, a folder: never opened, or closed at once unread
  kUnreadable,  // nothing there, or a regular file that may not or cannot be read
};

// A file opened for reading, or why not.
struct Opened {
  std::unique_ptr<std::streambuf> file;  // null exactly when `error` is not kNone
  OpenError error = OpenError::kNone;
  FileError cause = FileError::kNone;  // for kUnreadable, why; kFolder for a folder
  std::uint64_t size = 0;              // its size when it was opened: the stream's end
  bool link = false;  // `path` itself is a link, followed to the file (of an opened file)
};

// Whether open_regular_file follows a link at the path's last name, or takes the link for
// what it is: no regular file.
enum class Links { kFollow, kRefuse };

// Opens `path` for reading when it names a regular file, as a seekable stream buffer.
// What is not a regular file (a FIFO, a device, a folder) is refused without being opened,
// so a program writing into a FIFO never sees its reader come and go; one swapped in
// between the look and the open is closed at once, unread, and a regular file swapped in
// then is refused as changed (kUnreadable, kOther): what is read is always what was looked
// at. The stream's end is the size the file had when it was opened; a read that fails ends
// it early.
Opened open_regular_file(const std::string& path, Links links = Links::kFollow);

// What a path given as input is: a folder, with the names of the entries directly in it
// that are not folders themselves (links followed, in no particular order) and how many
// are folders; a folder whose entries cannot be read; or no folder at all. `going` is asked
// now and then with the names found so far; once it says no, the listing ends there.
struct Listing {
  enum class Kind { kNotAFolder, kFolder, kUnreadable } kind = Kind::kNotAFolder;
  std::vector<std::string> names;
  std::size_t folders = 0;
  FileError cause = FileError::kNone;  // for kUnreadable, why
};
Listing list_files(const std::string& path,
                   const std::function<bool(std::size_t found)>& going = nullptr);

// How many entries list_files reads between two questions to `going`.
inline constexpr std::size_t kEntriesPerQuestion = 1024;

// How long a name, and a whole path, the folder where masks are written takes: the file
// system's own limits where the system says them, else the system's.
struct NameLimits {
  std::size_t name = 255;   // bytes on POSIX, UTF-16 units on Windows
  std::size_t path = 4095;  // the same units, for the whole path
};

// The limits of `directory` (which ends with its separator).
NameLimits name_limits(const std::string& directory);

// True when `directory` + `name` is a path the system's file calls take in that folder.
bool name_fits(const NameLimits& limits, const std::string& directory, const std::string& name);

// The longest name a new file gets before it is renamed; a folder that takes it and the
// mask's name takes every file this program writes there.
inline constexpr std::size_t kTemporaryNameLength = 18;

// What became of a new file given a name: whether it is there, and the name (without its
// folder) under which a file that stood there was kept aside, if one was.
struct Placed {
  bool ok = false;
  std::string kept_as;
};

// A file this run created, new, under a temporary name that no one can guess, and writes
// through the handle that created it: a link or file that someone puts at any name is
// never written through. It takes its final name in one step, or it is removed: when the
// object is destroyed without that, and when the run is interrupted (by any signal that
// ends a process and can be caught, but SIGPIPE and SIGXFSZ, which the run ignores; on
// Windows Ctrl+C and a closed console, or end_new_files), before the run ends. Small
// writes are gathered; what is written reaches the system at the latest when the file takes its
// name.
class NewFile : public std::streambuf {
 public:
  // Closes the file and gives it the name `path`, in one step. What stands there is replaced
  // only when `ours` says, of the regular file it reads there, that this program wrote it
  // (its other names, if any, keep it). Anything else (a user's file, a link, a FIFO, one that
  // cannot be read) is first moved aside in its folder, to its name + ".~N~" with the lowest N
  // free, and kept; a folder there, and without `ours` anything, fails it.
  // `keep_open`: the file stays open at its name, what is written after reaching it at each
  // pubsync, and marked in use: another run's take_name with `keep_open` fails on it (kHeld).
  // On failure the file is removed (what was moved aside stays so) and error() says why.
  Placed take_name(const std::string& path, const std::function<bool(std::istream&)>& ours,
                   bool keep_open = false);

  // For a file kept open at its name: writes out what is buffered, and from then on holds
  // it only to mark it in use, in a way that lets any other program open it to read.
  void stop_writing() {
    pubsync();
    hold_for_readers();
  }

  // Gives the file the name `path` only where nothing stands there; else removes it.
  bool keep_if_new(const std::string& path) { return take_name(path, nullptr).ok; }

  // Why the first of its writes, its close or its move that failed, failed.
  FileError error() const { return error_; }

  // Its temporary name in its folder (no separator), as long as it has one.
  const std::string& name() const { return name_; }

 protected:
  // Writes out what is buffered and closes the file, or with `keep_open` keeps it open and
  // marked in use: true when every byte reached the system.
  virtual bool finish_writing(bool keep_open) = 0;
  // Renames the file onto `path`, replacing what stands there or only where nothing does;
  // false with `taken` when something stood there, else with the cause noted by failed().
  virtual bool move(const std::string& path, bool replace, bool& taken) = 0;
  // Ends its life under its temporary name: moved away, or (closed and) removed.
  virtual void settle(bool moved) = 0;
  // Keeps the mark of a file kept open, no longer open to write where that would keep
  // readers out.
  virtual void hold_for_readers() {}

  // Notes why a write, the close or the move failed, unless an earlier failure is noted.
  void failed(FileError error) {
    if (error_ == FileError::kNone) error_ = error;
  }

  std::string name_;  // NOLINT(misc-non-private-member-variables-in-classes)

 private:
  FileError error_ = FileError::kNone;
};

// True when the file at `path` is one another run keeps open at its name (take_name with
// `keep_open`), until that run lets it go.
bool in_use(const std::string& path);

// What a new file is for: contents to write, or to stand empty, hidden and closed (it
// holds no descriptor) as the run's witness, a file only this run can have made to ask a
// drive with, until the object is destroyed or the run is interrupted.
enum class NewFileUse { kContents, kWitness };

// Removes every new file this run has not yet moved onto its name, and creates none from
// then on: what a run that is being ended from outside (a session that ends) does first.
// On Windows from any thread; on POSIX the interruptions' handler calls it.
void end_new_files();

#ifdef _WIN32
// Sets the function told, from the thread that waits, when a run begins to wait for a mask
// that another program holds (its name, without its folder) and when that wait ends
// (null); null for none.
void set_held_wait_hook(void (*hook)(const std::string* name));
#endif

// Creates a new file in `directory` (which ends with its separator) for `use`: permission
// bits 0664 less the umask. Tries a few names. Null when no file can be created (the
// folder is read-only or missing, the disk is full, every name was taken), with `why` set
// when given; std::bad_alloc, with no file created, when there is no memory for one.
std::unique_ptr<NewFile> create_new_file(const std::string& directory, FileError* why = nullptr,
                                         NewFileUse use = NewFileUse::kContents);

}  // namespace kestrivel

#endif
