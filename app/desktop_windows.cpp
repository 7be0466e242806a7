// The desktop on Windows: the program's path and arguments in UTF-16, converted to the
// program's UTF-8 once; message boxes.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "app/desktop.h"
#include "files/utf16.h"

namespace kestrivel {
namespace {

std::string utf8(const wchar_t* units, std::size_t count) {
  return utf8_from_utf16(reinterpret_cast<const char16_t*>(units), count);
}

// The executable's full path. A path longer than the buffer is cut by the system, so the
// buffer grows until the whole path fits: a cut path would put the mask in a wrong folder.
std::string module_path() {
  std::vector<wchar_t> buffer(MAX_PATH);  // 260, the classic limit
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return {};
    if (length < size) return utf8(buffer.data(), length);
    if (buffer.size() >= 65536) return {};  // no real path is this long
    buffer.resize(buffer.size() * 2);
  }
}

// `path` with every short 8.3 name in it long, as Explorer passes a dropped path of 260
// characters or more in short form (WALL_C~1.BMP), whose mask would be named after the
// short name. As given when that cannot be done (nothing there, a path too long).
std::wstring long_form(const wchar_t* path) {
  const DWORD size = GetLongPathNameW(path, nullptr, 0);
  if (size == 0) return path;
  std::wstring long_path(size, L'\0');
  const DWORD length = GetLongPathNameW(path, long_path.data(), size);
  if (length == 0 || length >= size) return path;
  long_path.resize(length);
  return long_path;
}

// The program's own texts are ASCII and go to MessageBoxA as always; a text that names
// files (the batch summary) goes to MessageBoxW, so that every name shows as it is.
void show_message(const std::string& text, const char* caption) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    MessageBoxA(nullptr, text.c_str(), caption, MB_OK);
    return;
  }
  MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(), MB_OK);
}

// In front of every other window, and the foreground one, so that the summary of a long
// batch is not left behind another program's window with only a flashing taskbar button.
bool show_summary(const std::string& text, const char* question, const char* caption) {
  const std::wstring shown = wide(question == nullptr ? text : text + "\n\n" + question);
  const UINT style = (question == nullptr ? MB_OK : MB_YESNO) | MB_SETFOREGROUND | MB_TOPMOST;
  return MessageBoxW(nullptr, shown.c_str(), wide(caption).c_str(), style) == IDYES;
}

// Help and version on standard output where the program has one (kestrivel.exe is a
// console program; either program's output may be redirected), else as a message: the
// batch exe has no console.
void show_text(const std::string& text, const char* caption) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output != nullptr && output != INVALID_HANDLE_VALUE) {
    const std::string line = text + "\n";
    DWORD written = 0;
    DWORD mode = 0;
    if (GetConsoleMode(output, &mode) != 0) {  // a console: its own text, in UTF-16
      const std::wstring wide_line = wide(line);
      if (WriteConsoleW(output, wide_line.data(), static_cast<DWORD>(wide_line.size()), &written,
                        nullptr) != 0) {
        return;
      }
    } else if (WriteFile(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) !=
               0) {
      return;
    }
  }
  show_message(text, caption);
}

// Explorer on `path` (a folder shown, a file opened as its kind is), started from the
// system's Windows folder by its full path (never one found in the current folder), and not
// waited for. On a Remote Desktop server the plain Windows folder of a program not marked
// for it is a private one of each user, which holds no Explorer.
void open_path(const std::string& path) {
  wchar_t windows[MAX_PATH];
  const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::wstring explorer = std::wstring(windows, length) + L"\\explorer.exe";
  // A backslash before the closing quote would escape it: the folder ends with "\." instead.
  std::wstring command = L"explorer.exe \"" + wide(path);
  if (command.back() == L'\\') command += L'.';
  command += L'"';
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (CreateProcessW(explorer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &started) != 0) {
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
  }
}

}  // namespace

std::vector<std::string> program_arguments(int argc, NativeChar** argv) {
  // Before any file is touched: a drive whose disk is gone (a card pulled from its reader)
  // fails the call that reaches it, instead of raising the system's own box, which the
  // batch would wait on. Microsoft asks every program to do this at its start.
  SetErrorMode(SetErrorMode(SEM_FAILCRITICALERRORS) | SEM_FAILCRITICALERRORS);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(std::max(argc, 0)));
  for (int i = 0; i < argc; ++i) {
    const std::wstring argument = i == 0 ? std::wstring(argv[i]) : long_form(argv[i]);
    arguments.push_back(utf8(argument.data(), argument.size()));
  }
  return arguments;
}

Desktop system_desktop(const std::vector<std::string>& /*arguments*/) {
  return Desktop{module_path, show_message, show_summary, open_path, show_text};
}

}  // namespace kestrivel
