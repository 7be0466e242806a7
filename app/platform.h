// The operating-system seam: the only place that knows which system the program runs on.
// One implementation per system (platform_posix.cpp, platform_windows.cpp); CMake picks one.
#ifndef KESTRIVEL_APP_PLATFORM_H
#define KESTRIVEL_APP_PLATFORM_H

#include <functional>
#include <string>

namespace kestrivel {

// The one directory separator of the system: the backslash alone on Windows, '/' elsewhere.
// Used both for the program directory and for the dropped file's base name.
#ifdef _WIN32
inline constexpr char kDirectorySeparator = '\\';
#else
inline constexpr char kDirectorySeparator = '/';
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

// A path in `directory` for a file that no other running instance of the program uses.
std::string temporary_path(const std::string& directory);

// True when the system's file calls take a path this long. Windows' ANSI calls stop at
// 259 UTF-16 characters: a mask written there could neither be moved onto its name nor
// removed.
bool path_fits(const std::string& path);

// Moves the complete file `from` onto `to`, replacing whatever is at `to` in one step.
// Returns false, leaving `to` as it was, when it cannot.
bool replace_file(const std::string& from, const std::string& to);

}  // namespace kestrivel

#endif
