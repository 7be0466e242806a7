// The desktop seam: what the front ends need from the user's desktop and the process they
// run in. One implementation per system (desktop_posix.cpp, desktop_windows.cpp); CMake
// picks one, and tests fill in a Desktop of their own.
#ifndef KESTRIVEL_APP_DESKTOP_H
#define KESTRIVEL_APP_DESKTOP_H

#include <functional>
#include <string>
#include <vector>

namespace kestrivel {

struct Desktop {
  // Full path of the running executable; empty when it cannot be found.
  std::function<std::string()> program_path;
  // Shows one modal message with a single OK button and returns once it is acknowledged.
  std::function<void(const std::string& text, const char* caption)> show_message;
  // Shows the batch's summary as one modal message brought in front of whatever is on
  // screen: `text` with OK, or, when `question` is not null, `text` and then `question`
  // with Yes and No. True only when the user chose Yes. Where no one can answer, `text`
  // is shown as by show_message.
  std::function<bool(const std::string& text, const char* question, const char* caption)>
      show_summary;
  // Opens `path`, a folder in the desktop's file manager or a file in the program that
  // opens its kind, without waiting for it.
  std::function<void(const std::string& path)> open_path;
  // Shows a text the user asked for (the help, the version): on standard output where the
  // program has one, else as a message under `caption`.
  std::function<void(const std::string& text, const char* caption)> show_text;
};

// What `main` receives: UTF-16 on Windows (wmain, so that no name passes through the ANSI
// code page), the system's bytes elsewhere.
#ifdef _WIN32
using NativeChar = wchar_t;
#define KESTRIVEL_MAIN wmain
#else
using NativeChar = char;
#define KESTRIVEL_MAIN main
#endif

// The program's arguments, its own name first, as the program's strings: UTF-8 on Windows,
// each short 8.3 name in them made long. Called before any file is touched: on Windows it
// first asks the system to report a drive without its disk to the program as an error.
std::vector<std::string> program_arguments(int argc, NativeChar** argv);

// The real desktop of this system, made ready for a run: on POSIX the standard streams
// are open (so no file the run creates can take their place), a closed pipe on standard
// error cannot end the run, and child processes can be waited for. `arguments` (as
// program_arguments gives them) find the program where the system has no direct query.
Desktop system_desktop(const std::vector<std::string>& arguments);

}  // namespace kestrivel

#endif
