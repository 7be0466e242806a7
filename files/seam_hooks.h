// What tests reach in the file seam, and the programs leave as it is: the system calls whose
// failures or answers no drive at hand can be made to show on demand (a write that takes
// only part, or nothing, as a FUSE driver may; a close, read or rename that fails for a
// cause of the drive's own; the entropy source; on Windows a file's 128-bit number, which
// only ReFS needs, and a volume's own name limit), and the moments at which a test can act.
#ifndef KESTRIVEL_FILES_SEAM_HOOKS_H
#define KESTRIVEL_FILES_SEAM_HOOKS_H

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/types.h>
#endif

namespace kestrivel {

// The calls the seam makes through this table: the system's own until a test changes them.
struct SystemCalls {
#ifdef _WIN32
  BOOL(WINAPI* write)(HANDLE file, const void* data, DWORD count, DWORD* written, OVERLAPPED* at);
  BOOL(WINAPI* file_information)
  (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, void* into,
   DWORD size);  // GetFileInformationByHandleEx
  BOOL(WINAPI* volume_information)
  (const wchar_t* root, wchar_t* name, DWORD name_size, DWORD* serial, DWORD* longest_name,
   DWORD* flags, wchar_t* file_system, DWORD file_system_size);
#else
  ssize_t (*write)(int descriptor, const void* data, std::size_t count);
  ssize_t (*pread)(int descriptor, void* into, std::size_t count, off_t offset);
  int (*close)(int descriptor);
  int (*rename)(const char* from, const char* to, unsigned flags);  // flags of renameat2
  int (*getentropy)(void* into, std::size_t count);
#endif
};
SystemCalls& system_calls();

// The moments at which a test can act while new files exist, and before a file is opened.
enum class FilePoint {
  kCreated,      // a new file was just created, and is noted for removal on an interruption
  kMoving,       // a new file, complete and closed, is about to take its name
  kInterrupted,  // an interruption's handler has begun, before it removes anything
  kOpening,      // a file to read has been looked at, and is about to be opened
};

// Sets the function called at each FilePoint; null for none. At kInterrupted it is called
// from a signal handler (on Windows, the console's handler thread), so it may do only what
// such a handler may, such as send a signal.
void set_file_point_hook(void (*hook)(FilePoint point));

}  // namespace kestrivel

#endif
