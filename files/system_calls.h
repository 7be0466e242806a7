// The few system calls of the POSIX file seam whose failures no real drive can be made to
// show on demand: a write that returns 0 (as a FUSE driver may), a close, a read or a
// rename that fails for a cause of the drive's own, the entropy source. The seam calls them through
// this table; the programs leave it as it is, and a test swaps an entry to make the system
// misbehave.
#ifndef KESTRIVEL_FILES_SYSTEM_CALLS_H
#define KESTRIVEL_FILES_SYSTEM_CALLS_H

#include <sys/types.h>

#include <cstddef>

namespace kestrivel {

struct SystemCalls {
  ssize_t (*write)(int descriptor, const void* data, std::size_t count);
  ssize_t (*pread)(int descriptor, void* into, std::size_t count, off_t offset);
  int (*close)(int descriptor);
  int (*rename)(const char* from, const char* to);
  int (*getentropy)(void* into, std::size_t count);
};

// The table the seam calls through: the system's own calls until a test changes them.
SystemCalls& system_calls();

}  // namespace kestrivel

#endif
