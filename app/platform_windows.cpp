// The platform on Windows: narrow paths in the ANSI code page, as the ANSI calls take them.
// The C runtime declares rand_s, random numbers from the system, only when asked to.
#define _CRT_RAND_S  // NOLINT(bugprone-reserved-identifier): the runtime names it so
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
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

// `path` as the system's wide calls take it, converted from the ANSI code page as the ANSI
// calls convert it. The wide calls have no 260-character limit of their own: the C runtime
// creates files through them too, so the settings file is created wherever it always was.
std::wstring wide(const std::string& path) {
  const int units =
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring converted(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) {
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), converted.data(),
                        units);
  }
  return converted;
}

// How many unguessable names are tried before a temporary file counts as impossible.
constexpr int kTemporaryNameTries = 16;

// 64 random bits in hex, from the system's generator; from the performance counter should
// that fail, which still gives a fresh name to try.
std::string random_hex() {
  unsigned int high = 0;
  unsigned int low = 0;
  if (rand_s(&high) != 0 || rand_s(&low) != 0) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    high = static_cast<unsigned int>(now.QuadPart >> 32) ^ GetTickCount();
    low = static_cast<unsigned int>(now.QuadPart);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", high, low);
  return text;
}

// A file handle as a stream buffer: every block goes to WriteFile at once.
class HandleFile final : public WrittenFile {
 public:
  explicit HandleFile(HANDLE handle) : handle_(handle) {}
  HandleFile(const HandleFile&) = delete;
  HandleFile& operator=(const HandleFile&) = delete;
  ~HandleFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  bool close() override {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    const bool closed = handle != INVALID_HANDLE_VALUE && CloseHandle(handle) != 0;
    return closed && !failed_;
  }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    std::streamsize written = 0;
    while (written < count && !failed_) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::streamsize>(count - written, 1 << 30));
      DWORD n = 0;
      if (WriteFile(handle_, data + written, chunk, &n, nullptr) == 0 || n == 0) {
        failed_ = true;
      }
      written += static_cast<std::streamsize>(n);
    }
    return written;
  }

 private:
  HANDLE handle_;
  bool failed_ = false;
};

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

std::unique_ptr<WrittenFile> create_temporary_file(const std::string& directory,
                                                   std::string& path) {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    path = directory + ".kestrivel-" + std::to_string(GetCurrentProcessId()) + "-" + random_hex() +
           ".tmp";
    if (!path_fits(path)) break;
    // CREATE_NEW fails on anything at the name, a file, a link or a junction.
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return std::make_unique<HandleFile>(handle);
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  path.clear();
  return nullptr;
}

std::unique_ptr<WrittenFile> create_or_empty_file(const std::string& path) {
  // A link or junction at the name is opened as itself, never followed, and then refused.
  const HANDLE handle =
      CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  auto file = std::make_unique<HandleFile>(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD refused = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
  if (GetFileInformationByHandle(handle, &info) == 0 || (info.dwFileAttributes & refused) != 0 ||
      SetEndOfFile(handle) == 0) {
    return nullptr;
  }
  return file;
}

bool path_fits(const std::string& path) {
  // The ANSI calls convert the path to UTF-16 first; the limit is on what that gives, so a
  // path in the UTF-8 code page counts characters, not bytes.
  const std::size_t units = wide(path).size();
  return units > 0 && units < MAX_PATH;
}

bool replace_file(const std::string& from, const std::string& to) {
  // The C runtime's rename refuses to replace an existing file on Windows.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace kestrivel
