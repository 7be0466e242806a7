#include "files/input_file.h"

#include <algorithm>
#include <cstring>

namespace kestrivel {

InputFile::int_type InputFile::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::size_t got = read_at(buffer_end_, buffer_, sizeof buffer_);
  buffer_end_ += got;
  setg(buffer_, buffer_, buffer_ + got);
  return got == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::streamsize InputFile::xsgetn(char* into, std::streamsize count) {
  std::streamsize copied = 0;
  while (copied < count) {
    const std::streamsize buffered = egptr() - gptr();
    if (buffered > 0) {
      const std::streamsize n = std::min(buffered, count - copied);
      std::memcpy(into + copied, gptr(), static_cast<std::size_t>(n));
      gbump(static_cast<int>(n));
      copied += n;
    } else if (count - copied >= static_cast<std::streamsize>(sizeof buffer_)) {
      const std::size_t got =
          read_at(buffer_end_, into + copied, static_cast<std::size_t>(count - copied));
      setg(buffer_, buffer_, buffer_);  // the buffer no longer holds the bytes before the end
      if (got == 0) break;
      buffer_end_ += got;
      copied += static_cast<std::streamsize>(got);
    } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
      break;
    }
  }
  return copied;
}

InputFile::pos_type InputFile::seekoff(off_type offset, std::ios_base::seekdir from,
                                       std::ios_base::openmode which) {
  if ((which & std::ios_base::in) == 0) return pos_type(off_type(-1));
  const auto buffered = static_cast<std::uint64_t>(egptr() - eback());
  const std::uint64_t buffer_start = buffer_end_ - buffered;
  const std::uint64_t here = buffer_start + static_cast<std::uint64_t>(gptr() - eback());
  const std::uint64_t base = from == std::ios_base::beg   ? 0
                             : from == std::ios_base::cur ? here
                                                          : size_;
  if (offset < 0 && static_cast<std::uint64_t>(-offset) > base) return pos_type(off_type(-1));
  const std::uint64_t target = base + static_cast<std::uint64_t>(offset);
  if (target >= buffer_start && target <= buffer_end_) {
    setg(eback(), eback() + (target - buffer_start), egptr());
  } else {
    setg(buffer_, buffer_, buffer_);
    buffer_end_ = target;
  }
  return pos_type(static_cast<off_type>(target));
}

InputFile::pos_type InputFile::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace kestrivel
