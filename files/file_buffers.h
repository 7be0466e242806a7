// What the two systems' files share: the buffering of a file read at positions, and of a
// new file written in order. Used by files_posix.cpp and files_windows.cpp only, each of
// which supplies the one system call underneath.
#ifndef KESTRIVEL_FILES_FILE_BUFFERS_H
#define KESTRIVEL_FILES_FILE_BUFFERS_H

#include <cstddef>
#include <cstdint>
#include <ios>
#include <streambuf>
#include <string>

#include "files/files.h"
#include "files/seam_hooks.h"

namespace kestrivel {

// A new file's name from 64 random bits: a dot (hidden on POSIX), the bits as 13
// characters of a base-32 alphabet (names are not case-sensitive on Windows), ".tmp";
// kTemporaryNameLength characters in all.
std::string temporary_name(std::uint64_t random_bits);

// Calls the hook set by set_file_point_hook, if any, at `point`.
void reach(FilePoint point);

// One rename by the system of `from` onto `to`, replacing what stands there or only where
// nothing does: true when done; else `taken` when something stood there, or `why`.
bool rename_path(const std::string& from, const std::string& to, bool replace, bool& taken,
                 FileError& why);

// Big enough that a sprite's whole file is one read and its whole mask one write.
inline constexpr std::size_t kFileBufferSize = std::size_t{64} * 1024;

// A seekable stream buffer over a file read at positions. Reads fill the buffer from a
// multiple of its size, so the bit count at 28 and the header at 0 come from one read; a
// read of a whole block goes straight into the caller's memory. Seeking costs no system
// call. The end is the size the file had when it was opened, and nothing is asked of the
// system past it. A failed read ends the stream there, as its end would: the caller, who
// knows the size, can tell.
class InputFile : public std::streambuf {
 public:
  // cppcheck-suppress uninitMemberVar ; the buffer is filled before it is read
  explicit InputFile(std::uint64_t size) : size_(size) {}

 protected:
  // Reads up to `count` bytes at `offset` into `into`: how many, 0 on failure.
  virtual std::size_t read_at(std::uint64_t offset, char* into, std::size_t count) = 0;

  int_type underflow() override;
  std::streamsize xsgetn(char* into, std::streamsize count) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir from,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  // The bytes from `offset` on, at most `count` and not past the end, read into `into`.
  std::size_t read_within(std::uint64_t offset, char* into, std::size_t count);
  std::uint64_t position() const;

  std::uint64_t size_;
  std::uint64_t buffer_end_ = 0;  // the file offset just past the buffer's last byte
  // Not zeroed: only what a read put there is ever used, and a run makes one per file.
  // cppcheck-suppress uninitMemberVarPrivate
  char buffer_[kFileBufferSize];  // NOLINT(cppcoreguidelines-pro-type-member-init)
};

// A new file's stream buffer: small writes gather in the buffer, a block as large as the
// buffer goes to the system at once. The first failed write fails every later one.
class BufferedNewFile : public NewFile {
 protected:
  // Writes all `count` bytes, or says it could not.
  virtual bool write_all(const char* data, std::size_t count) = 0;

  // Writes out what the buffer holds; false when this or any earlier write failed.
  bool flush_buffer();

  std::streamsize xsputn(const char* data, std::streamsize count) override;
  int_type overflow(int_type byte) override;
  int sync() override { return flush_buffer() ? 0 : -1; }

 private:
  std::size_t used_ = 0;
  bool failed_ = false;
  // Not zeroed: only what a write put there is ever used, and a run makes one per file.
  // cppcheck-suppress uninitMemberVarPrivate
  char buffer_[kFileBufferSize];  // NOLINT(cppcoreguidelines-pro-type-member-init)
};

}  // namespace kestrivel

#endif
