// A test helper for Windows: holds a file open the way an antivirus scanner, the search
// indexer or an image viewer does, sharing reading and writing but not deletion, so that
// the file can be neither replaced nor removed meanwhile.
// Usage: hold_file PATH READY_PATH RELEASE_PATH
// Creates READY_PATH once PATH is held, and holds it until RELEASE_PATH exists: the test
// lets go once it has seen what it checks, however fast or slow the machine is. Exit code
// 0, or 1 when PATH cannot be opened.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  CloseHandle(ready);
  while (GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES) Sleep(20);
  CloseHandle(held);
  return 0;
}
