// A test helper for Windows: holds a file open the way an antivirus scanner, the search
// indexer or an image viewer does for a moment, sharing reading and writing but not
// deletion, so that the file can be neither replaced nor removed meanwhile.
// Usage: hold_file PATH MILLISECONDS READY_PATH
// Creates READY_PATH once PATH is held, then holds it MILLISECONDS and lets go. Exit code 0,
// or 1 when PATH cannot be opened.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const HANDLE ready = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  CloseHandle(ready);
  Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  CloseHandle(held);
  return 0;
}
