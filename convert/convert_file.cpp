#include "convert/convert_file.h"

#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <tuple>
#include <utility>

#include "naming/output_name.h"

namespace kestrivel {
namespace {

// The folder part of `path` (up to and including its last separator) and its name.
std::pair<std::string, std::string> split(const std::string& path) {
  return {folder_of(path), base_name(path)};
}

// The outcome of a conversion that found the dropped file unfit, and why.
std::pair<Outcome, FileError> refused_input(const Opened& opened) {
  if (opened.error == OpenError::kNotRegular) return {Outcome::kNot8Bit, FileError::kNone};
  return {Outcome::kUnreadable, opened.cause};
}

// The outcome of a mask that could not be written for the reason `why`: a name longer than
// the drive takes, as the drive itself answered, is told as such.
std::pair<Outcome, FileError> failed_write(FileError why) {
  if (why == FileError::kNameTooLong) return {Outcome::kNameTooLong, FileError::kNone};
  return {Outcome::kWriteFailed, why};
}

}  // namespace

std::string program_directory(const std::string& program_path) { return folder_of(program_path); }

MaskFolder::MaskFolder(std::string directory, Identify identify)
    : directory_(std::move(directory)),
      identify_(std::move(identify)),
      trim_count_(load_trim_count(directory_)),
      limits_(name_limits(directory_)),
      witness_(create_witness(directory_, &witness_error_)) {
  if (witness_) {
    witness_name_ = witness_->name();
    case_ = name_case(directory_, witness_name_);
  }
}

std::optional<FileId> MaskFolder::usable(const std::string& path,
                                         std::optional<FileId> said) const {
  if (identify_) said = identify_(path, said);
  if (said && !is_usable(*said)) said.reset();
  return said;
}

bool MaskFolder::is_here(const std::string& folder) {
  if (folder == directory_) return true;
  const auto [at, added] = here_.try_emplace(folder, false);
  if (added) {
    // Without a witness nothing is written, and the folder's identity serves to count.
    at->second = witness_ ? presence(folder + witness_name_) != Presence::kAbsent
                          : folder_identity(folder) == folder_identity(directory_);
  }
  return at->second;
}

const std::string& MaskFolder::resolve(const std::string& folder) {
  static const std::string kHere(1, '\0');  // no folder's identity is a lone 0
  if (is_here(folder)) return kHere;
  const auto [at, added] = folders_.try_emplace(folder);
  if (added) at->second = folder_identity(folder);
  return at->second;
}

std::string MaskFolder::key_in(const std::string& folder, const std::string& name) {
  return is_here(folder) ? name_key(name, case_) : name;
}

bool MaskFolder::same_file(const std::string& a, const std::string& b) {
  const auto [folder_a, name_a] = split(a);
  const auto [folder_b, name_b] = split(b);
  if (resolve(folder_a) == resolve(folder_b) &&
      key_in(folder_a, name_a) == key_in(folder_b, name_b)) {
    return true;
  }
  const std::optional<FileId> id = usable_id(a);
  return id && id == usable_id(b);
}

bool MaskFolder::list(const std::string& path) {
  // Only files that would give one mask name can be one input: the key of that name, or
  // for a file that gives none, of its own name after a 0, which no name holds.
  const auto [folder, name] = split(path);
  const std::optional<std::string> mask_path =
      derive_output_path(directory_, path, trim_count_, kDirectorySeparator);
  const std::string key = mask_path ? name_key(mask_path->substr(directory_.size()), case_)
                                    : std::string(1, '\0') + name_key(name, NameCase::kIgnored);
  std::vector<std::string>& same_name = listed_[key];
  for (const std::string& earlier : same_name) {
    if (same_file(earlier, path)) return false;
  }
  same_name.push_back(path);

  // Protected by name where it is in this folder, and so is the file it leads to.
  if (is_here(folder)) protected_.insert(name_key(name, case_));
  const Looked looked = look_up(path);
  if (!looked.link_target.empty()) {
    const auto [target_folder, target_name] = split(looked.link_target);
    if (is_here(target_folder)) protected_.insert(name_key(target_name, case_));
  }
  if (const std::optional<FileId> id = usable(path, looked.id)) ids_.emplace(*id, Known{path});
  return true;
}

bool MaskFolder::mask_of_this_run(const std::string& path) {
  const std::string real = real_path(path);
  if (real.empty()) return false;
  const auto [folder, name] = split(real);
  return is_here(folder) && written_.count(name_key(name, case_)) != 0;
}

std::optional<Converted> MaskFolder::refusal(const std::string& dropped_path,
                                             const std::string& mask_path, const std::string& key) {
  const Converted replace{Outcome::kWouldReplaceDropped, mask_path, {}, false, FileError::kNone};
  const auto taken = [&](const std::string& by) {
    // Whole names (trim count 0) would be two names where the file system takes them so.
    const auto whole = [&](const std::string& path) {
      return name_key(derive_output_path(directory_, path, 0, kDirectorySeparator).value_or(""),
                      case_);
    };
    return Converted{Outcome::kNameTaken, mask_path, by,
                     trim_count_ != 0 && whole(dropped_path) != whole(by), FileError::kNone};
  };
  // By name: the dropped file itself, every listed file, every earlier mask.
  const auto [folder, name] = split(dropped_path);
  if (protected_.count(key) != 0 || (is_here(folder) && name_key(name, case_) == key)) {
    return replace;
  }
  if (const auto earlier = written_.find(key); earlier != written_.end()) {
    return taken(earlier->second);
  }
  return std::nullopt;
}

bool MaskFolder::is_listed_file(const std::string& mask_path, const std::string& dropped_path,
                                const FileId& opened) const {
  // By number, where the drive gives usable ones: whatever is at the mask's name, read
  // now, is the opened file or a listed one under another name (a hard link) whose
  // identity, read again, is still the same. Numbers only ever find more of one file.
  const std::optional<FileId> there = usable(mask_path, file_id(mask_path));
  if (!there) return false;
  if (there == usable(dropped_path, opened)) return true;
  const auto [first, last] = ids_.equal_range(*there);
  for (auto known = first; known != last; ++known) {
    if (usable_id(known->second.path) == there) return true;
  }
  return false;
}

Converted MaskFolder::convert(const std::string& dropped_path) {
  if (exhausted_) throw std::bad_alloc();
  if (dropped_path.empty()) return {Outcome::kEmptyPath, {}, {}, false, FileError::kNone};
  const std::optional<std::string> mask_path =
      derive_output_path(directory_, dropped_path, trim_count_, kDirectorySeparator);
  if (!mask_path) return {Outcome::kNoMaskName, {}, {}, false, FileError::kNone};
  const std::string mask_name = mask_path->substr(directory_.size());
  const std::string key = name_key(mask_name, case_);
  if (std::optional<Converted> refused = refusal(dropped_path, *mask_path, key)) return *refused;
  // A name too long for the folder is refused before anything is written.
  if (!name_fits(limits_, directory_, mask_name)) {
    return {Outcome::kNameTooLong, *mask_path, {}, false, FileError::kNone};
  }
  // Made before the mask is written: once it is, the answer needs no more memory.
  Converted converted{Outcome::kWriteFailed, *mask_path, {}, false, FileError::kNone};
  std::tie(converted.outcome, converted.error) = write(dropped_path, *mask_path);
  if (converted.outcome == Outcome::kWritten) {
    try {
      written_[key] = dropped_path;
    } catch (const std::bad_alloc&) {
      exhausted_ = true;  // the mask is written all the same
    }
  }
  return converted;
}

// The mask goes into a new file of its own beside its final name, and moves there only
// when it is complete, so a failure part-way leaves any earlier mask as it was and no
// partial file behind. A refused input creates nothing.
std::pair<Outcome, FileError> MaskFolder::write(const std::string& dropped_path,
                                                const std::string& mask_path) {
  if (!buffers_.usable()) throw std::bad_alloc();  // the converter's memory, taken at the start
  const Opened bitmap = open_regular_file(dropped_path);
  if (!bitmap.file) return refused_input(bitmap);
  // A link may lead to a mask of this run, reached by any path to this folder: one that
  // led nowhere when it was listed. (A dropped path in this folder itself is protected by
  // its name, so no mask of this run is written there.)
  if (bitmap.link && mask_of_this_run(dropped_path)) {
    return {Outcome::kMaskOfThisRun, FileError::kNone};
  }
  if (is_listed_file(mask_path, dropped_path, bitmap.id)) {
    return {Outcome::kWouldReplaceDropped, FileError::kNone};
  }
  std::istream input{bitmap.file.get()};
  switch (read_bit_count(input)) {
    case BitCount::kEight:
      break;
    case BitCount::kOther:
      return {Outcome::kNot8Bit, FileError::kNone};
    case BitCount::kUnreadable:
      return {Outcome::kUnreadable, FileError::kOther};
  }
  // Without the witness this run cannot tell which folders are this one: it writes nothing.
  if (!witness_) return {Outcome::kWriteFailed, witness_error_};
  FileError why = FileError::kOther;
  const std::unique_ptr<NewFile> mask = create_new_file(directory_, &why);
  if (!mask) return failed_write(why);
  std::ostream output{mask.get()};
  switch (write_mask(input, output, buffers_)) {
    case MaskWritten::kComplete:
      if (mask->replace(mask_path)) return {Outcome::kWritten, FileError::kNone};
      break;
    case MaskWritten::kReadFailed:
      return {Outcome::kUnreadable, FileError::kOther};  // the new file is removed with `mask`
    case MaskWritten::kWriteFailed:
      break;
  }
  return failed_write(mask->error() == FileError::kNone ? FileError::kOther : mask->error());
}

}  // namespace kestrivel
