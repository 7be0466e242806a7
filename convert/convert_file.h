// One dropped file, from its path to its outcome: its mask written into the program's
// folder, or why not. What the one-file program and the batch program both do per file.
#ifndef KESTRIVEL_CONVERT_CONVERT_FILE_H
#define KESTRIVEL_CONVERT_CONVERT_FILE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "files/files.h"
#include "mask/mask_converter.h"

namespace kestrivel {

enum class Outcome {
  kWritten,              // the mask is at its name, complete
  kNot8Bit,              // byte 28 is not 8, or the file is not a regular file
  kUnreadable,           // missing, not to be read, or not readable in full
  kEmptyPath,            // the path is empty: it names no file
  kNoMaskName,           // no dot in the base name, or the trim count cuts outside it
  kNameTooLong,          // the mask's name is longer than the program's folder takes
  kWouldReplaceDropped,  // the mask's name is a dropped file (in a batch, any of them)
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
};

// The folder that holds the program: its path up to and including its last separator;
// empty when it has none.
std::string program_directory(const std::string& program_path);

// Where the masks of one run go, and what every conversion of the run shares.
//
// "The same file" is asked of the drive, with a file that only this run can have made: a
// witness, created empty and hidden in the program's folder under an unguessable name
// before any mask, and removed when the run ends (as a new file is, also by an
// interruption). A folder where the witness's name is found is the program's folder,
// however it is reached (another spelling, a bind mount, a linked folder, a mirror, an
// overlay); the witness's name looked up in another case says whether that folder ignores
// case. Every dropped file there is protected by its name, compared so, and so is the file
// a dropped link leads to; every mask of the run is known by its name. Before a mask
// replaces a file, that file is asked what it holds: a file with the mask's palette is an
// earlier mask; any other is compared with the dropped files of its size, byte for byte,
// so that a drive whose names and numbers say two files where there is one (a mergerfs
// branch, a union, sshfs) still loses no dropped file. A drive's number only ever says
// "the same", never "another". A run that cannot make the witness writes no mask.
class MaskFolder {
 public:
  // Reads the trim count from the settings file in `directory` (which ends with its
  // separator), creating the file when nothing is there; asks the folder for its name
  // limits; makes the witness and asks with it whether the folder ignores case; takes the
  // converter's memory. All of it before any mask file is created. The witness is removed
  // with the object.
  explicit MaskFolder(std::string directory);

  // Lists `path` as a dropped file of this run: while the run lasts, no mask replaces it
  // (nor, when it is a link, the file it leads to). A path that names nothing protects
  // nothing. A batch lists all its inputs before it converts any. False, and nothing
  // noted, when `path` names a file listed already under the same mask name: the same path
  // given twice or spelled two ways (also in another case, on a drive that numbers each
  // spelling), or a hard link whose name gives the same mask. That file is converted once.
  bool list(const std::string& path);

  // Converts the bitmap at `dropped_path` into its mask in this folder, named after it by
  // the trim count. Checked in this order, nothing written on any refusal: a path and a
  // mask name (the file is not opened without one); that the name is not a listed file
  // nor the dropped file itself by name, nor an earlier mask of this run; that the folder
  // takes the name; that the file, as it is opened, is no mask of this run (a link listed
  // while it led nowhere may lead to one since); that it is an 8-bit bitmap; that what
  // stands at the mask's name is not the opened file nor a listed one, by number or by
  // what it holds; that the witness was made. An existing mask of that name is replaced in
  // one step, only by a complete mask; on any failure it is left as it was.
  // Without memory: std::bad_alloc, with nothing written and no new file left; or, when it
  // ran out only as the written mask was being noted, kWritten and exhausted() from then on.
  Converted convert(const std::string& dropped_path);

  // True when `name`, a name in this folder, is a dropped file's, or one a dropped link
  // leads to: no file of the run's may take it.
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

  // Writes the mask: kWritten, or the outcome and, for kUnreadable and kWriteFailed, why.
  std::pair<Outcome, FileError> write(const std::string& dropped_path,
                                      const std::string& mask_path);
  // Why the mask at `mask_path`, whose name has the name key `key`, may not be written for
  // `dropped_path`, if it may not.
  std::optional<Converted> refusal(const std::string& dropped_path, const std::string& mask_path,
                                   const std::string& key);
  // True when what stands at `mask_path` is the file `dropped` opened, or a listed file,
  // under another name: the same by its number, or the same bytes.
  bool holds_dropped_file(const std::string& mask_path, const Opened& dropped);
  // True when the file `path` finally names, through its links, is a mask of this run.
  bool mask_of_this_run(const std::string& path);
  // True when `a` and `b`, listed under one mask name, are one file.
  bool same_file(const Listed& a, const Listed& b);
  // `folder` (a path's part up to and including its last separator) as what it is: this
  // folder (the witness's name is there, or no answer came), or its identity. Asked once
  // per folder.
  const std::string& resolve(const std::string& folder);
  bool is_here(const std::string& folder);
  // The key of `name`, a name in `folder`: as this folder compares names when it is this
  // folder, else the name itself.
  std::string key_in(const std::string& folder, const std::string& name);

  std::string directory_;
  std::int32_t trim_count_;
  NameLimits limits_;
  Witness witness_;
  bool exhausted_ = false;
  MaskBuffers buffers_;
  std::unordered_map<std::string, std::string> folders_;  // each folder asked about, resolved
  // By the key of the mask name each would get, the dropped files listed.
  std::unordered_map<std::string, std::vector<Listed>> listed_;
  // The paths of the listed files there, by size.
  std::unordered_multimap<std::uint64_t, std::string> sizes_;
  // The usable numbers of the listed files there: found at once, whatever their sizes now.
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> numbers_;
  // This folder's names the run keeps, by name key: a dropped file's (empty), or a mask's
  // with the dropped file it was written for.
  std::unordered_map<std::string, std::string> names_;
};

}  // namespace kestrivel

#endif
