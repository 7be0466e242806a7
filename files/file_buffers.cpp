/*
 * Places a finished new file at its final name, makes temporary names, and buffers reading at
 * positions and writing in order. take_name first calls finish_writing, then repeats a look at the
 * path followed by a move, and calls settle once on every path out, with whether the move
 * happened. InputFile keeps buffer_end_ as the file offset of egptr(), so position() is derived
 * from it; each refill, direct read and far seek resets the get area so that this holds.
 * BufferedNewFile gathers writes until one no longer fits, and its first failure stops every later
 * write.
 */
#include "files/file_buffers.h"

#include <algorithm>
#include <cstring>
#include <istream>

namespace kestrivel {
namespace {

// Set only by tests, before any file is created; read by a signal handler too.
void (*volatile file_point_hook)(FilePoint) = nullptr;

// How many times a name is looked at before a new file gives up on it (something is put
// there each time), and how many backup names are tried.
constexpr int kLooks = 4;
constexpr int kBackupNames = 1000;

// Moves what stands at `path` aside to `path` + ".~N~", the lowest N free, appending that
// name to `kept_as`. kNone when done, or when nothing stands there any more.
FileError move_aside(const std::string& path, std::string& kept_as) {
  // Tries ".~1~" up to ".~1000~" without replacing; a taken name moves on to the next N, and after
  // all are taken the result is kOther.
  for (int n = 1; n <= kBackupNames; ++n) {
    const std::string backup = path + ".~" + std::to_string(n) + "~";
    bool taken = false;
    FileError why = FileError::kNone;
    if (rename_path(path, backup, false, taken, why)) {
      kept_as += (kept_as.empty() ? "" : ", ") + base_name(backup);
      return FileError::kNone;
    }
    if (!taken) {
      // Any other refusal ends the search. kMissing with nothing left at `path` counts as done,
      // since the name is free either way.
      return why == FileError::kMissing && presence(path) == Presence::kAbsent ? FileError::kNone
                                                                               : why;
    }
  }
  return FileError::kOther;
}

}  // namespace

Placed NewFile::take_name(const std::string& path, const std::function<bool(std::istream&)>& ours,
                          bool keep_open) {
  Placed placed;
  // If any byte failed to reach the system, no look or move is made and settle(false) removes the
  // file.
  const bool written = finish_writing(keep_open);
  if (written) reach(FilePoint::kMoving);
  // A further round happens only when move reports `taken`: something was put at the name between
  // the look and the rename.
  for (int look = 0; written && look < kLooks; ++look) {
    bool nothing = false;
    bool replace = false;
    {  // what stands there, closed again before its name changes
      const Opened there = open_regular_file(path, Links::kRefuse);
      // A link refused by Links::kRefuse gives kNotRegular with no file, so it is neither
      // "nothing" nor read by `ours`; it is moved aside.
      nothing = there.error == OpenError::kUnreadable && there.cause == FileError::kMissing;
      // With no `ours` (keep_if_new), anything standing at the name fails with kOther.
      if (!nothing && (there.cause == FileError::kFolder || !ours)) {
        failed(there.cause == FileError::kFolder ? FileError::kFolder : FileError::kOther);
        break;
      }
      if (there.file && keep_open && in_use(path)) {
        failed(FileError::kHeld);
        break;
      }
      if (there.file) {
        std::istream stream{there.file.get()};
        replace = ours(stream);
      }
    }
    // A kHeld from moving aside is passed on as it is; every other failure is reported as
    // kNotMovedAside.
    if (!nothing && !replace) {
      if (const FileError why = move_aside(path, placed.kept_as); why != FileError::kNone) {
        failed(why == FileError::kHeld ? why : FileError::kNotMovedAside);
        break;
      }
    }
    bool taken = false;
    // Replaces only when `ours` accepted the file; otherwise the rename never replaces, so a file
    // that appears in the meantime reports `taken`.
    if (move(path, replace, taken)) {
      settle(true);
      placed.ok = true;
      return placed;
    }
    if (!taken) break;  // else something was put there meanwhile: looked at again
  }
  settle(false);
  return placed;
}

void set_file_point_hook(void (*hook)(FilePoint point)) { file_point_hook = hook; }

void reach(FilePoint point) {
  // The hook is read once into a local, so the test and the call use the same value.
  if (void (*const hook)(FilePoint) = file_point_hook) hook(point);
}

std::string temporary_name(std::uint64_t random_bits) {
  constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuv";
  std::string name = ".";
  // Each character takes 5 bits, and 13 of them need 65, so the last one gets only the top 4 bits
  // (0 to 15). The name is 1 + 13 + 4 = 18 characters long.
  for (int i = 0; i < 13; ++i, random_bits >>= 5) name += kAlphabet[random_bits & 31];
  name += ".tmp";
  return name;
}

std::uint64_t InputFile::position() const {
  // Example: buffer_end_ 65536 with 100 bytes unread gives 65436.
  return buffer_end_ - static_cast<std::uint64_t>(egptr() - gptr());
}

std::size_t InputFile::read_within(std::uint64_t offset, char* into, std::size_t count) {
  if (offset >= size_) return 0;
  return read_at(offset, into,
                 static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset)));
}

InputFile::int_type InputFile::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::uint64_t here = position();
  // Example: here 70000 gives start 65536 and places gptr 4464 bytes into the block.
  const std::uint64_t start = here - here % sizeof buffer_;
  const std::size_t got = read_within(start, buffer_, sizeof buffer_);
  // The read did not reach past `here`. The buffer is emptied, and buffer_end_ is set to `here` so
  // that position() is unchanged.
  if (got <= here - start) {  // at the end, or the read failed
    setg(buffer_, buffer_, buffer_);
    buffer_end_ = here;
    return traits_type::eof();
  }
  buffer_end_ = start + got;
  setg(buffer_, buffer_ + (here - start), buffer_ + got);
  return traits_type::to_int_type(*gptr());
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
      const std::uint64_t here = position();
      const std::size_t got =
          read_within(here, into + copied, static_cast<std::size_t>(count - copied));
      // The empty buffer with buffer_end_ at the new position keeps position() right for the next
      // underflow.
      setg(buffer_, buffer_, buffer_);  // the buffer no longer holds the bytes before the end
      buffer_end_ = here + got;
      if (got == 0) break;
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
  // Targets within [buffer_start, buffer_end_] only move gptr. Any other target empties the
  // buffer, and the next underflow reads the aligned block around it; reads past size_ return 0.
  const auto buffered = static_cast<std::uint64_t>(egptr() - eback());
  const std::uint64_t buffer_start = buffer_end_ - buffered;
  const std::uint64_t base = from == std::ios_base::beg   ? 0
                             : from == std::ios_base::cur ? position()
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

bool BufferedNewFile::flush_buffer() {
  // After a failure, buffered bytes are dropped without being written; used_ is reset either way.
  if (used_ > 0 && !failed_) failed_ = !write_all(buffer_, used_);
  used_ = 0;
  return !failed_;
}

std::streamsize BufferedNewFile::xsputn(const char* data, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  // Example: used_ 60000 plus 10000 bytes does not fit, so the 60000 are flushed and the 10000
  // start a fresh buffer.
  if (used_ + size <= sizeof buffer_) {
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
    return count;
  }
  if (!flush_buffer()) return 0;
  if (size >= sizeof buffer_) {
    failed_ = !write_all(data, size);
    return failed_ ? 0 : count;
  }
  std::memcpy(buffer_, data, size);
  used_ = size;
  return count;
}

BufferedNewFile::int_type BufferedNewFile::overflow(int_type byte) {
  // An eof argument writes nothing and reports success as not_eof.
  if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
  const char one = traits_type::to_char_type(byte);
  return xsputn(&one, 1) == 1 ? byte : traits_type::eof();
}

}  // namespace kestrivel
