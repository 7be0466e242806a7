#include "convert/convert_file.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <tuple>
#include <utility>

#include "files/upper_case.h"
#include "naming/output_name.h"

namespace kestrivel {
namespace {

// The folder part of `path` (up to and including its last separator) and its name.
std::pair<std::string, std::string> split(const std::string& path) {
  return {folder_of(path), base_name(path)};
}

// What resolve() gives this folder: no folder's identity is a lone 0.
const std::string kHere(1, '\0');

// True when `a` and `b`, both `size` bytes long, hold the same bytes.
bool same_bytes(std::streambuf& a, std::streambuf& b, std::uint64_t size) {
  constexpr std::size_t kBlock = std::size_t{64} * 1024;
  a.pubseekpos(0);
  b.pubseekpos(0);
  const std::unique_ptr<char[]> blocks{new char[2 * kBlock]};
  for (std::uint64_t left = size; left > 0;) {
    const auto count = static_cast<std::streamsize>(std::min<std::uint64_t>(left, kBlock));
    if (a.sgetn(blocks.get(), count) != count || b.sgetn(blocks.get() + kBlock, count) != count ||
        std::memcmp(blocks.get(), blocks.get() + kBlock, static_cast<std::size_t>(count)) != 0) {
      return false;
    }
    left -= static_cast<std::uint64_t>(count);
  }
  return true;
}

// An output that compares what is written with the bytes of `file`, from its start.
class SameBytes final : public std::streambuf {
 public:
  SameBytes(std::streambuf& file, std::uint64_t size) : file_(file), left_(size) {}
  // True when every byte written was the file's, and the file has no more.
  bool all() const { return same_ && left_ == 0; }

 protected:
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    char read[4096];
    for (std::streamsize at = 0; same_ && at < count;) {
      const std::streamsize n = std::min<std::streamsize>(count - at, sizeof read);
      same_ = n <= static_cast<std::streamsize>(left_) && file_.sgetn(read, n) == n &&
              std::memcmp(read, data + at, static_cast<std::size_t>(n)) == 0;
      left_ -= static_cast<std::uint64_t>(n);
      at += n;
    }
    return same_ ? count : 0;
  }
  int_type overflow(int_type byte) override {
    const char one = traits_type::to_char_type(byte);
    return xsputn(&one, 1) == 1 ? byte : traits_type::eof();
  }

 private:
  std::streambuf& file_;
  std::uint64_t left_;
  bool same_ = true;
};

// A read-only, seekable input over bytes in memory.
class MemoryInput final : public std::streambuf {
 public:
  explicit MemoryInput(std::string& bytes) { setg(&bytes[0], &bytes[0], &bytes[0] + bytes.size()); }

 protected:
  pos_type seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode) override {
    const off_type base = from == std::ios::beg   ? 0
                          : from == std::ios::cur ? gptr() - eback()
                                                  : egptr() - eback();
    return seekpos(pos_type(base + offset), std::ios::in);
  }
  pos_type seekpos(pos_type at, std::ios::openmode) override {
    if (at < 0 || at > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + at, egptr());
    return at;
  }
};

// Sets the outcome and its cause.
void done(Converted& converted, Outcome outcome, FileError error = FileError::kNone) {
  converted.outcome = outcome;
  converted.error = error;
}

// A conversion that ended with `outcome`, its mask at `mask_path`.
Converted ended(Outcome outcome, const std::string& mask_path = {}) {
  Converted converted;
  converted.outcome = outcome;
  converted.mask_path = mask_path;
  return converted;
}

// The identity in `id` where it can tell files apart.
std::optional<FileId> usable(const std::optional<FileId>& id) {
  return id && is_usable(*id) ? id : std::nullopt;
}

}  // namespace

std::string program_directory(const std::string& program_path) { return folder_of(program_path); }

MaskFolder::MaskFolder(std::string directory, std::optional<Pictures> pictures)
    : directory_(std::move(directory)),
      pictures_(pictures),
      trim_count_(load_trim_count(directory_)),
      limits_(name_limits(directory_)) {
  witness_.file = create_new_file(directory_, &witness_.error, NewFileUse::kWitness);
  if (witness_.file) witness_.name_case = name_case(directory_, witness_.file->name());
}

const std::string& MaskFolder::resolve(const std::string& folder) {
  if (folder == directory_) return kHere;
  const auto [at, added] = folders_.try_emplace(folder);
  if (added) {
    // Without a witness nothing is written: the folder is known by its identity alone.
    const bool here =
        witness_.file && presence(folder + witness_.file->name()) != Presence::kAbsent;
    at->second = here ? kHere : folder_identity(folder);
  }
  return at->second;
}

bool MaskFolder::is_here(const std::string& folder) { return resolve(folder) == kHere; }

std::string MaskFolder::key_in(const std::string& folder, const std::string& name) {
  return is_here(folder) ? name_key(name, witness_.name_case) : name;
}

bool MaskFolder::same_file(const Listed& a, const Listed& b) {
  const auto [folder_a, name_a] = split(a.path);
  const auto [folder_b, name_b] = split(b.path);
  const bool one_folder = resolve(folder_a) == resolve(folder_b);
  if (one_folder && key_in(folder_a, name_a) == key_in(folder_b, name_b)) return true;
  if (a.id && a.id == b.id) return true;
  // One name, in any case, holding the same bytes: one file where a drive numbers it apart by
  // each path or spelling (a union's branch and its merged view, exfat-fuse). Two such
  // files would give the one mask name the same mask anyway.
  if (a.size != b.size || upper_case(name_a) != upper_case(name_b)) return false;
  const Opened file_a = open_regular_file(a.path);
  const Opened file_b = open_regular_file(b.path);
  return file_a.file && file_b.file && file_a.size == file_b.size &&
         same_bytes(*file_a.file, *file_b.file, file_a.size);
}

bool MaskFolder::list(const std::string& path) {
  // Only files that would give one mask name can be one input: the key of that name, or
  // for a file that gives none, of its own name after a 0, which no name holds.
  const auto [folder, name] = split(path);
  const std::optional<std::string> mask_path =
      derive_output_path(directory_, path, trim_count_, kDirectorySeparator);
  const std::string key = mask_path
                              ? name_key(mask_path->substr(directory_.size()), witness_.name_case)
                              : std::string(1, '\0') + name_key(name, NameCase::kIgnored);
  const Looked looked = look_up(path);
  Listed listed{path, usable(looked.id), looked.size};
  std::vector<Listed>& same_name = listed_[key];
  for (const Listed& earlier : same_name) {
    if (same_file(earlier, listed)) return false;
  }
  same_name.push_back(listed);
  if (!looked.there) return true;  // a path that names nothing protects nothing

  // Protected by name where it is in this folder, and so is the file it leads to; by what
  // it holds wherever it is.
  if (is_here(folder)) names_.emplace(name_key(name, witness_.name_case), std::string());
  if (!looked.link_target.empty()) {
    const auto [target_folder, target_name] = split(looked.link_target);
    if (is_here(target_folder)) {
      names_.emplace(name_key(target_name, witness_.name_case), std::string());
    }
  }
  return true;
}

bool MaskFolder::mask_of_this_run(const std::string& path) {
  const std::string real = real_path(path);
  if (real.empty()) return false;
  const auto [folder, name] = split(real);
  if (!is_here(folder)) return false;
  const auto known = names_.find(name_key(name, witness_.name_case));
  return known != names_.end() && !known->second.empty();
}

std::optional<Converted> MaskFolder::refusal(const std::string& dropped_path,
                                             const std::string& mask_path, const std::string& key) {
  const auto taken = [&](const std::string& by) {
    // Whole names (trim count 0) would be two names where the file system takes them so.
    const auto whole = [&](const std::string& path) {
      return name_key(derive_output_path(directory_, path, 0, kDirectorySeparator).value_or(""),
                      witness_.name_case);
    };
    Converted converted = ended(Outcome::kNameTaken, mask_path);
    converted.taken_by = by;
    converted.whole_names_differ = trim_count_ != 0 && whole(dropped_path) != whole(by);
    return converted;
  };
  // By name: every listed file, every earlier mask, and the dropped file itself.
  if (const auto known = names_.find(key); known != names_.end()) {
    if (!known->second.empty()) return taken(known->second);
    return ended(Outcome::kWouldReplaceDropped, mask_path);
  }
  const auto [folder, name] = split(dropped_path);
  if (is_here(folder) && name_key(name, witness_.name_case) == key) {
    return ended(Outcome::kWouldReplaceDropped, mask_path);
  }
  return std::nullopt;
}

Converted MaskFolder::convert(const std::string& dropped_path) {
  if (exhausted_) throw std::bad_alloc();
  if (dropped_path.empty()) return ended(Outcome::kEmptyPath);
  const std::optional<std::string> mask_path =
      derive_output_path(directory_, dropped_path, trim_count_, kDirectorySeparator);
  if (!mask_path) return ended(Outcome::kNoMaskName);
  const std::string mask_name = mask_path->substr(directory_.size());
  const std::string key = name_key(mask_name, witness_.name_case);
  if (std::optional<Converted> refused = refusal(dropped_path, *mask_path, key)) return *refused;
  // A name too long for the folder is refused before anything is written.
  if (!name_fits(limits_, directory_, mask_name)) {
    return ended(Outcome::kNameTooLong, *mask_path);
  }
  // Made before the mask is written: once it is, the answer needs no more memory.
  Converted converted = ended(Outcome::kWriteFailed, *mask_path);
  write(dropped_path, converted);
  try {
    if (converted.outcome == Outcome::kWritten) names_[key] = dropped_path;

    if (!converted.kept_as.empty()) kept_[key] = converted.kept_as;
    if (!converted.bitmap_kept_as.empty()) {
      kept_[name_key(base_name(converted.bitmap_path), witness_.name_case)] =
          converted.bitmap_kept_as;
    }
  } catch (const std::bad_alloc&) {
    exhausted_ = true;  // the mask is written all the same
  }
  return converted;
}

// The mask goes into a new file of its own beside its final name, and takes that name only
// when it is complete, so a failure part-way leaves any earlier mask as it was and no
// partial file behind. A refused input creates nothing.
void MaskFolder::write(const std::string& dropped_path, Converted& converted) {
  if (!buffers_.usable()) throw std::bad_alloc();  // the converter's memory, taken at the start
  const Opened bitmap = open_regular_file(dropped_path);
  if (!bitmap.file) {
    // Missing because this run kept it aside, from a mask's name it was dropped by another
    // path to.
    const auto kept = kept_.find(name_key(base_name(dropped_path), witness_.name_case));
    if (bitmap.cause == FileError::kMissing && kept != kept_.end()) {
      converted.kept_as = kept->second;
      return done(converted, Outcome::kKeptAside);
    }
    return bitmap.error == OpenError::kNotRegular
               ? done(converted, Outcome::kNot8Bit)
               : done(converted, Outcome::kUnreadable, bitmap.cause);
  }
  // A link may lead to a mask of this run, reached by any path to this folder: one that
  // led nowhere when it was listed. (A dropped path in this folder itself is protected by
  // its name, so no mask of this run is written there.)
  if (bitmap.link && mask_of_this_run(dropped_path))
    return done(converted, Outcome::kMaskOfThisRun);
  std::istream input{bitmap.file.get()};
  // A picture's signature decides before the bit count: a GIF may have an 8 at 28.
  if (pictures_ && is_picture(input)) return write_picture(input, dropped_path, converted);
  switch (read_bit_count(input)) {
    case BitCount::kEight:
      return write_mask_file(input, converted);
    case BitCount::kOther:
      return done(converted, Outcome::kNot8Bit);
    case BitCount::kUnreadable:
      return done(converted, Outcome::kUnreadable, FileError::kOther);
  }
}

void MaskFolder::write_picture(std::istream& input, const std::string& dropped_path,
                               Converted& converted) {
  // Its 8-bit bitmap's name, checked as the mask's was, and not the mask's own.
  const std::string name = base_name(dropped_path);
  const std::string bitmap_name = name.substr(0, name.rfind('.')) + ".bmp";
  const std::string bitmap_key = name_key(bitmap_name, witness_.name_case);
  converted.bitmap_path = directory_ + bitmap_name;
  if (bitmap_key == name_key(converted.mask_path.substr(directory_.size()), witness_.name_case)) {
    converted.taken_by = converted.mask_path;  // by its own mask
    return done(converted, Outcome::kNameTaken);
  }
  if (std::optional<Converted> refused = refusal(dropped_path, converted.bitmap_path, bitmap_key)) {
    refused->mask_path = converted.mask_path;
    refused->bitmap_path = converted.bitmap_path;
    converted = *refused;
    return;
  }
  if (!name_fits(limits_, directory_, bitmap_name)) return done(converted, Outcome::kNameTooLong);
  if (!witness_.file) return done(converted, Outcome::kWriteFailed, witness_.error);

  std::string bitmap;
  switch (make_8bit(input, pictures_->key, bitmap)) {
    case PictureMade::kMade:
      break;
    case PictureMade::kNotAPicture:
      return done(converted, Outcome::kNot8Bit);
    case PictureMade::kDamaged:
      return done(converted, Outcome::kPictureDamaged);
    case PictureMade::kTooLarge:
      return done(converted, Outcome::kPictureTooLarge);
  }
  MemoryInput memory{bitmap};
  std::istream made{&memory};
  const Placed placed = place(
      converted.bitmap_path,
      [&](std::ostream& output) {
        return output.write(bitmap.data(), static_cast<std::streamsize>(bitmap.size()))
                   ? MaskWritten::kComplete
                   : MaskWritten::kWriteFailed;
      },
      [](std::istream& file) { return is_made_bitmap(file); }, converted);
  converted.bitmap_kept_as = placed.kept_as;
  if (!placed.ok) return;
  // The run's from now on, whatever becomes of its mask.
  try {
    names_[bitmap_key] = dropped_path;
  } catch (const std::bad_alloc&) {
    exhausted_ = true;
  }
  write_mask_file(made, converted);
}

void MaskFolder::write_mask_file(std::istream& input, Converted& converted) {
  // Without the witness this run cannot tell which folders are this one: it writes nothing.
  if (!witness_.file) return done(converted, Outcome::kWriteFailed, witness_.error);
  const Placed placed = place(
      converted.mask_path,
      [&](std::ostream& output) {
        input.clear();
        return write_mask(input, output, buffers_);
      },
      [this](std::istream& file) { return is_mask(file, buffers_); }, converted);
  converted.kept_as = placed.kept_as;
  if (placed.ok) done(converted, Outcome::kWritten);
}

// What `produce` writes goes to `path`: where a file there holds those bytes already (a run
// again), it stays as it is; else they go into a new file of their own beside it, which
// takes the name only when it is complete, replacing only a file `ours` recognises. A
// failure part-way leaves the file there as it was, and no partial file behind; it is
// told in `converted`.
template <typename Produce, typename Ours>
Placed MaskFolder::place(const std::string& path, const Produce& produce, const Ours& ours,
                         Converted& converted) {
  if (const Opened there = open_regular_file(path, Links::kRefuse); there.file) {
    SameBytes same{*there.file, there.size};
    std::ostream compared{&same};
    if (produce(compared) == MaskWritten::kComplete && same.all()) return {true, {}};
  }
  FileError why = FileError::kOther;
  const std::unique_ptr<NewFile> file = create_new_file(directory_, &why);
  if (!file) {
    done(converted, Outcome::kWriteFailed, why);
    return {false, {}};
  }
  std::ostream output{file.get()};
  const MaskWritten written = produce(output);
  if (written == MaskWritten::kReadFailed) {
    done(converted, Outcome::kUnreadable, FileError::kOther);
    return {false, {}};
  }
  Placed placed;
  if (written == MaskWritten::kComplete) {
    placed = file->take_name(path, ours);
    if (placed.ok) return placed;
  }
  // A name longer than the drive takes, as the drive itself answered, is told as such.
  why = file->error() == FileError::kNone ? FileError::kOther : file->error();
  done(converted, why == FileError::kNameTooLong ? Outcome::kNameTooLong : Outcome::kWriteFailed,
       why == FileError::kNameTooLong ? FileError::kNone : why);
  return placed;
}

}  // namespace kestrivel
