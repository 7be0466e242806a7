// The file seam: every call the program makes on files and folders. One implementation per
// system (files_posix.cpp, files_windows.cpp); CMake picks one. Paths are UTF-8 on Windows,
// the system's own bytes elsewhere.
#ifndef KESTRIVEL_FILES_FILES_H
#define KESTRIVEL_FILES_FILES_H

#include <cstddef>
#include <cstdint>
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

// Which file a path names, however it is spelled: its device (volume) and its number there.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileId& other) const {
    return device == other.device && number == other.number;
  }
  bool operator<(const FileId& other) const {
    return device != other.device ? device < other.device : number < other.number;
  }
};

// The file that `path` names, following links; empty when nothing is there or it cannot be
// examined.
std::optional<FileId> file_id(const std::string& path);

// Opens `path` for reading when it names a regular file, as a seekable stream buffer. Null
// when it cannot be opened or is anything else (a FIFO, a device, a folder): such a file is
// refused without being read or waited on.
std::unique_ptr<std::streambuf> open_regular_file(const std::string& path);

// The names of the entries directly in `folder` that are not folders themselves (links are
// followed), in no particular order. Empty when `folder` is no folder or cannot be read.
std::optional<std::vector<std::string>> list_files(const std::string& folder);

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

// A file this run created, new, under a temporary name that no one can guess, and writes
// through the handle that created it: a link or file that someone puts at any name is
// never written through. It takes its final name in one step, or it is removed: when the
// object is destroyed without that, and when the run is interrupted (SIGINT, SIGTERM,
// SIGHUP; a closed console on Windows), before the run ends. Small writes are gathered;
// what is written reaches the system at the latest when the file takes its name.
class NewFile : public std::streambuf {
 public:
  // Closes the file and moves it onto `path`, replacing whatever is there in one step
  // (on Windows retried for about a second while another program holds either file).
  // False when a write, the close or the move failed: the file is then removed and `path`
  // is left as it was.
  virtual bool replace(const std::string& path) = 0;

  // Closes the file and gives it the name `path` only when nothing is there, in one step.
  // False, with the file removed, when something is there or a write failed.
  virtual bool keep_if_new(const std::string& path) = 0;
};

// Creates a new file in `directory` (which ends with its separator): permission bits 0664
// less the umask. Tries a few names. Null when no file can be created (the folder is
// read-only or missing, the disk is full, every name was taken).
std::unique_ptr<NewFile> create_new_file(const std::string& directory);

}  // namespace kestrivel

#endif
