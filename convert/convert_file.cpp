#include "convert/convert_file.h"

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "naming/output_name.h"

namespace kestrivel {

std::string program_directory(const std::string& program_path) {
  const std::size_t separator_index = program_path.rfind(kDirectorySeparator);
  return separator_index == std::string::npos ? std::string{}
                                              : program_path.substr(0, separator_index + 1);
}

MaskFolder::MaskFolder(std::string directory)
    : directory_(std::move(directory)),
      trim_count_(load_trim_count(directory_)),
      limits_(name_limits(directory_)) {}

bool MaskFolder::protect(const std::string& path) {
  const std::optional<FileId> id = file_id(path);
  return !id || dropped_.insert(*id).second;
}

Converted MaskFolder::convert(const std::string& dropped_path) {
  const std::optional<std::string> mask_path =
      derive_output_path(directory_, dropped_path, trim_count_, kDirectorySeparator);
  if (!mask_path) return {Outcome::kNoMaskName, {}, {}};
  Converted converted{Outcome::kWriteFailed, *mask_path, {}};
  // What is at the mask's name already, told by identity, so that no spelling of a name
  // (another case on Windows) can hide a dropped file or an earlier mask.
  if (const std::optional<FileId> existing = file_id(*mask_path)) {
    if (existing == file_id(dropped_path) || dropped_.count(*existing) != 0) {
      converted.outcome = Outcome::kWouldReplaceDropped;
      return converted;
    }
    if (const auto earlier = written_.find(*existing); earlier != written_.end()) {
      converted.outcome = Outcome::kNameTaken;
      converted.taken_by = earlier->second;
      return converted;
    }
  }
  // A name too long for the folder is refused before anything is written.
  if (!name_fits(limits_, directory_, mask_path->substr(directory_.size()))) return converted;
  converted.outcome = write(dropped_path, *mask_path);
  if (converted.outcome == Outcome::kWritten) {
    if (const std::optional<FileId> mask = file_id(*mask_path)) written_[*mask] = dropped_path;
  }
  return converted;
}

// The mask goes into a new file of its own beside its final name, and moves there only
// when it is complete, so a failure part-way leaves any earlier mask as it was and no
// partial file behind. A refused input creates nothing.
Outcome MaskFolder::write(const std::string& dropped_path, const std::string& mask_path) {
  if (!buffers_.usable()) return Outcome::kWriteFailed;
  const std::unique_ptr<std::streambuf> bitmap = open_regular_file(dropped_path);
  if (!bitmap) return Outcome::kNot8Bit;
  std::istream input{bitmap.get()};
  if (!is_8bit_bitmap(input)) return Outcome::kNot8Bit;
  const std::unique_ptr<NewFile> mask = create_new_file(directory_);
  if (!mask) return Outcome::kWriteFailed;
  std::ostream output{mask.get()};
  const bool complete = write_mask(input, output, buffers_);
  return complete && mask->replace(mask_path) ? Outcome::kWritten : Outcome::kWriteFailed;
}

}  // namespace kestrivel
