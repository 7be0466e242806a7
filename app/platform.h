// The operating-system seam: the only place that knows which system the program runs on.
// One implementation per system (platform_posix.cpp, platform_windows.cpp); CMake picks one.
#ifndef KESTRIVEL_APP_PLATFORM_H
#define KESTRIVEL_APP_PLATFORM_H

#include <functional>
#include <memory>
#include <streambuf>
#include <string>

namespace kestrivel {

// The one directory separator of the system: the backslash alone on Windows, '/' elsewhere.
// Used both for the program directory and for the dropped file's base name.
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

// The two services a run needs from the user's desktop. Tests fill in their own.
struct Platform {
  // Full path of the running executable; empty when it cannot be found.
  std::function<std::string()> program_path;
  // Shows one modal message with a single OK button and returns once it is acknowledged.
  std::function<void(const char* text, const char* caption)> show_message;
};

// The real desktop of this system. `argv0` is only a fallback for finding the program
// path where the system offers no direct query.
Platform system_platform(const char* argv0);

// True when both paths name one existing file (same device and file number, however
// spelled); false when either does not exist or cannot be examined.
bool same_file(const std::string& a, const std::string& b);

// A file this run opened for writing, written through the handle that opened it: whatever
// is put at its name afterwards (a link, another file) is never written to. Unbuffered, as
// its users write whole blocks. Closed when destroyed, if close() was not called.
class WrittenFile : public std::streambuf {
 public:
  // Closes the file. False when a write or the close failed: bytes may be missing.
  virtual bool close() = 0;

 protected:
  // A single byte goes the way of a block.
  int_type overflow(int_type byte) override {
    if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
    const char one = traits_type::to_char_type(byte);
    return xsputn(&one, 1) == 1 ? byte : traits_type::eof();
  }
};

// Creates a new file in `directory` under a name that no one can guess (the process id and
// a random part), for this run alone: the name must be free, so a file or a link already
// there is never opened. Tries a few names. Sets `path` to the name; null, with `path`
// empty, when no file could be created (the folder is read-only, every name was taken).
std::unique_ptr<WrittenFile> create_temporary_file(const std::string& directory, std::string& path);

// Opens `path` for writing, creating the file (permission bits 0664, less the umask) or
// emptying an existing one, but never through a link: null when a link, dangling or not,
// stands at `path`, or when the file cannot be opened.
std::unique_ptr<WrittenFile> create_or_empty_file(const std::string& path);

// True when the system's file calls take a path this long. Windows' ANSI calls stop at
// 259 UTF-16 characters: a mask written there could neither be moved onto its name nor
// removed.
bool path_fits(const std::string& path);

// Moves the complete file `from` onto `to`, replacing whatever is at `to` in one step.
// Returns false, leaving `to` as it was, when it cannot.
bool replace_file(const std::string& from, const std::string& to);

}  // namespace kestrivel

#endif
