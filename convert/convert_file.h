// One dropped file, from its path to its outcome: its mask written into the program's
// folder, or why not. What the one-file program and the batch program both do per file.
#ifndef KESTRIVEL_CONVERT_CONVERT_FILE_H
#define KESTRIVEL_CONVERT_CONVERT_FILE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/files.h"
#include "mask/mask_converter.h"
#include "picture/picture.h"

namespace kestrivel {

enum class Outcome {
  kWritten,              // the mask is at its name, complete
  kNot8Bit,              // byte 28 is not 8 (in a batch: and no picture), or no regular file
  kPictureDamaged,       // in a batch, a picture that cannot be read to its end
  kPictureTooLarge,      // in a batch, a picture over kMaxPicturePixels, or memory
  kUnreadable,           // missing, not to be read, or not readable in full
  kKeptAside,            // in a batch, moved aside before it was read: it stood at a mask's name
  kEmptyPath,            // the path is empty: it names no file
  kNoMaskName,           // no dot in the base name, or the trim count cuts outside it
  kNameTooLong,          // the mask's name is longer than the program's folder takes
  kWouldReplaceDropped,  // the mask's name is a dropped file's (in a batch, any of them)
  kNameTaken,            // in a batch, an earlier file's mask has that name
  kMaskOfThisRun,        // in a batch, the file is, or leads to, a mask this batch wrote
  kWriteFailed,          // the mask could not be written or moved onto its name
};

// What became of one dropped file.
struct Converted {
  Outcome outcome = Outcome::kWriteFailed;
  std::string mask_path;  // where its mask is or would be; empty when no name can be made
  std::string taken_by;   // kNameTaken: the dropped file whose mask has that name
  // kNameTaken: the two files' whole names (trim count 0) would give two masks.
  bool whole_names_differ = false;
  // kUnreadable, kWriteFailed: why, as far as the system told.
  FileError error = FileError::kNone;
  // The name a file that stood at the mask's name, and was no mask, was kept under;
  // kKeptAside: the name the dropped file was kept under.
  std::string kept_as;
  // A picture's: where its 8-bit bitmap is or would be, and the name a file that stood
  // there, and was none of this program's, was kept under.
  std::string bitmap_path;
  std::string bitmap_kept_as;
};

// What a batch does with pictures: makes each an 8-bit bitmap in the program's folder,
// named as the picture with ".bmp" for its last extension, and then its mask; `key` is a
// colour that is transparent too.
struct Pictures {
  std::optional<Rgb> key;
};

// The folder that holds the program: its path up to and including its last separator;
// empty when it has none.
std::string program_directory(const std::string& program_path);

// Where the masks of one run go, and what every conversion of the run shares. A file at a
// mask's name is replaced only when it is one of the program's masks (is_mask); anything
// else is kept aside (NewFile::take_name). The run's witness, a file only it can have made
// in the program's folder, tells which folders are that folder however they are reached,
// and whether it ignores case: there, dropped files and this run's masks are known by name.
class MaskFolder {
 public:
  // Reads the trim count (creating the settings file where nothing is), the folder's name
  // limits, makes the witness and takes the converter's memory, before any mask is created.
  // With `pictures`, a picture is made 8-bit first; without, it is no 8-bit bitmap.
  explicit MaskFolder(std::string directory, std::optional<Pictures> pictures = std::nullopt);

  // Lists `path` as a dropped file: no mask of the run takes its name, nor, when it is a
  // link, its target's. False, nothing noted, when it names a file listed already under the
  // same mask name (given twice, spelled two ways, a hard link): it is converted once.
  bool list(const std::string& path);

  // Converts the bitmap at `dropped_path` into its mask, checked in this order, nothing
  // written on a refusal: a path and a mask name, the name no listed file's, nor this run's
  // mask's, and one the folder takes; the file no mask of this run, and an 8-bit bitmap
  // (or a picture, whose 8-bit bitmap's name passes the same checks, and which is read
  // whole before that bitmap and then the mask are written).
  // Without memory: std::bad_alloc, nothing left; or kWritten and exhausted() from then on.
  Converted convert(const std::string& dropped_path);

  // True when `name`, a name in this folder, is a dropped file's or a dropped link's target.
  bool is_dropped(const std::string& name) const {
    const auto known = names_.find(name_key(name, witness_.name_case));
    return known != names_.end() && known->second.empty();
  }

  // True once a written mask could not be noted for want of memory: this folder no longer
  // knows every mask of its run, and converts nothing more safely.
  bool exhausted() const { return exhausted_; }

  const std::string& directory() const { return directory_; }

 private:
  // A dropped file as it was listed.
  struct Listed {
    std::string path;
    std::optional<FileId> id;  // where the drive gives a usable one
    std::uint64_t size = 0;
  };
  // The witness, and what it told: how this folder compares names.
  struct Witness {
    std::unique_ptr<NewFile> file;       // null when it could not be made: then nothing is written
    FileError error = FileError::kNone;  // why it could not be made
    NameCase name_case = NameCase::kIgnored;
  };

  // Writes the mask of `dropped_path` at `converted.mask_path`: its outcome, error, kept_as.
  void write(const std::string& dropped_path, Converted& converted);
  // Writes the 8-bit bitmap of the picture in `input`, then its mask, for `dropped_path`.
  void write_picture(std::istream& input, const std::string& dropped_path, Converted& converted);
  // Writes the mask of the 8-bit bitmap `input` at `converted.mask_path`.
  void write_mask_file(std::istream& input, Converted& converted);
  // Puts the bytes `produce` writes at `path`, replacing only a file `ours` recognises;
  // where it fails, tells why in `converted`.
  template <typename Produce, typename Ours>
  Placed place(const std::string& path, const Produce& produce, const Ours& ours,
               Converted& converted);
  // Why the mask at `mask_path`, whose name has the key `key`, may not be written.
  std::optional<Converted> refusal(const std::string& dropped_path, const std::string& mask_path,
                                   const std::string& key);
  // True when the file `path` finally names, through its links, is a mask of this run.
  bool mask_of_this_run(const std::string& path);
  // True when `a` and `b`, listed under one mask name, are one file.
  bool same_file(const Listed& a, const Listed& b);
  // `folder` (a path's part up to its last separator) as what it is: this folder (the
  // witness is there, or no answer came), or its identity. Asked once per folder.
  const std::string& resolve(const std::string& folder);
  bool is_here(const std::string& folder);
  // The key of `name` in `folder`: as this folder compares names where it is this one.
  std::string key_in(const std::string& folder, const std::string& name);

  std::string directory_;
  std::optional<Pictures> pictures_;
  std::int32_t trim_count_;
  NameLimits limits_;
  Witness witness_;
  bool exhausted_ = false;
  MaskBuffers buffers_;
  std::unordered_map<std::string, std::string> folders_;  // each folder asked about, resolved
  // By the key of the mask name each would get, the dropped files listed.
  std::unordered_map<std::string, std::vector<Listed>> listed_;
  // This folder's names the run keeps, by name key: a dropped file's (empty), or a mask's
  // with the dropped file it was written for.
  std::unordered_map<std::string, std::string> names_;
  // By the key of the name it had, each file this run kept aside: the name it has now.
  std::unordered_map<std::string, std::string> kept_;
};

}  // namespace kestrivel

#endif
