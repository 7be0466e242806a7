// The platform on Windows: the ANSI calls, so narrow paths reach the system unchanged.
#include <windows.h>

#include <string>
#include <vector>

#include "app/platform.h"

namespace kestrivel {
namespace {

// The executable's full path. A path longer than the buffer is cut by the system, so the
// buffer grows until the whole path fits: a cut path would put the mask in a wrong folder.
std::string module_path() {
  std::vector<char> buffer(MAX_PATH);  // 260, the classic limit
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (length == 0) return {};
    if (length < size) return std::string(buffer.data(), length);
    if (buffer.size() >= 65536) return {};  // no real path is this long
    buffer.resize(buffer.size() * 2);
  }
}

void show_message(const char* text, const char* caption) {
  MessageBoxA(nullptr, text, caption, MB_OK);
}

}  // namespace

Platform system_platform(const char* /*argv0*/) { return Platform{module_path, show_message}; }

bool same_file(const std::string& a, const std::string& b) {
  const auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // No access rights asked, all sharing allowed: only the file's identity is read.
    const HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const BOOL ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return ok != 0;
  };
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  if (!identity(a, first) || !identity(b, second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

std::string temporary_path(const std::string& directory) {
  // The process id keeps concurrent runs apart; a file left by a killed run is reused.
  return directory + ".kestrivel-" + std::to_string(GetCurrentProcessId()) + ".tmp";
}

bool path_fits(const std::string& path) {
  // The ANSI calls convert the path to UTF-16 first; the limit is on what that gives, so a
  // path in the UTF-8 code page counts characters, not bytes.
  const int units =
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  return units > 0 && units < MAX_PATH;
}

bool replace_file(const std::string& from, const std::string& to) {
  // The C runtime's rename refuses to replace an existing file on Windows.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace kestrivel
