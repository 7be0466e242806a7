// What the two systems' input files share: a seekable stream buffer over a file that is
// read at positions. Used by files_posix.cpp and files_windows.cpp only.
#ifndef KESTRIVEL_FILES_INPUT_FILE_H
#define KESTRIVEL_FILES_INPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <ios>
#include <streambuf>

namespace kestrivel {

// Reads through a small buffer; a read of a whole block goes straight into the caller's
// memory. Seeking costs no system call. The end is the size the file had when it was
// opened. A failed read ends the stream there, as its end would: the caller, who knows
// the size, can tell.
class InputFile : public std::streambuf {
 public:
  explicit InputFile(std::uint64_t size) : size_(size) {}

 protected:
  // Reads up to `count` bytes at `offset` into `into`: how many, 0 at the end or on failure.
  virtual std::size_t read_at(std::uint64_t offset, char* into, std::size_t count) = 0;

  int_type underflow() override;
  std::streamsize xsgetn(char* into, std::streamsize count) override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir from,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  std::uint64_t size_;
  std::uint64_t buffer_end_ = 0;  // the file offset just past the buffer's last byte
  char buffer_[4096] = {};
};

}  // namespace kestrivel

#endif
