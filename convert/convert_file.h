// One dropped file, from its path to its outcome: its mask written into the program's
// folder, or why not. What the one-file program and the batch program both do per file.
#ifndef KESTRIVEL_CONVERT_CONVERT_FILE_H
#define KESTRIVEL_CONVERT_CONVERT_FILE_H

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "files/files.h"
#include "mask/mask_converter.h"

namespace kestrivel {

enum class Outcome {
  kWritten,              // the mask is at its name, complete
  kNot8Bit,              // byte 28 is not 8, or the file is not a regular file or unreadable
  kNoMaskName,           // no dot in the base name, or the trim count cuts outside it
  kWouldReplaceDropped,  // the mask's name is a dropped file (in a batch, any of them)
  kNameTaken,            // in a batch, an earlier file's mask has that name
  kWriteFailed,          // the mask could not be written or moved onto its name
};

// What became of one dropped file.
struct Converted {
  Outcome outcome = Outcome::kWriteFailed;
  std::string mask_path;  // where its mask is or would be; empty when no name can be made
  std::string taken_by;   // kNameTaken: the dropped file whose mask has that name
};

// The folder that holds the program: its path up to and including its last separator;
// empty when it has none.
std::string program_directory(const std::string& program_path);

// Where the masks of one run go, and what every conversion of the run shares.
class MaskFolder {
 public:
  // Reads the trim count from the settings file in `directory` (which ends with its
  // separator), creating the file when nothing is there; asks the folder for its name
  // limits; takes the converter's memory. All of it before any mask file is created.
  explicit MaskFolder(std::string directory);

  // Marks `path` as a dropped file, which no mask of this run may replace. A batch marks
  // all its inputs before it converts any. False when that file is marked already (the
  // same file given twice, however spelled).
  bool protect(const std::string& path);

  // Converts the bitmap at `dropped_path` into its mask in this folder, named after it by
  // the trim count. Checked in this order, nothing written on any refusal: a mask name,
  // that the name is not a dropped file nor an earlier mask of this run, that the folder
  // takes the name, that the file is an 8-bit bitmap. An existing mask of that name is
  // replaced in one step, only by a complete mask; on kWriteFailed it is left as it was.
  Converted convert(const std::string& dropped_path);

  const std::string& directory() const { return directory_; }

 private:
  Outcome write(const std::string& dropped_path, const std::string& mask_path);

  std::string directory_;
  std::int32_t trim_count_;
  NameLimits limits_;
  MaskBuffers buffers_;
  std::set<FileId> dropped_;
  std::map<FileId, std::string> written_;  // each mask of this run, and its dropped file
};

}  // namespace kestrivel

#endif
