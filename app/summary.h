// What a batch did, file by file, and the one message that tells the user.
#ifndef KESTRIVEL_APP_SUMMARY_H
#define KESTRIVEL_APP_SUMMARY_H

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/display_name.h"
#include "app/messages.h"
#include "convert/convert_file.h"

namespace kestrivel {

// The name of the batch's report file, in the program's folder, without its ".txt": while a
// batch writes one, another takes the same name with " (2)", " (3)"... up to kReportNames.
inline constexpr char kReportFileName[] = "kestrivel-batch-report";
inline constexpr int kReportNames = 9;

class BatchReport {
 public:
  // A batch whose masks go into `directory`. Takes at once the memory its counts, the
  // first names of each reason and a report line take, so that memory running out later
  // costs at most a name, never a count.
  explicit BatchReport(std::string directory);
  BatchReport(const BatchReport&) = delete;
  BatchReport& operator=(const BatchReport&) = delete;
  ~BatchReport();

  // Starts the report file in the program's folder, under the first of its names that no
  // file `dropped` has and no other batch writes now: its head (the version, the date and
  // time, the folder), replacing an earlier report (anything else there is kept aside), then
  // line by line, each out at once, so that a batch ended from outside leaves a true report
  // too. Nothing when it cannot be made: the batch goes on without.
  void start_file(const std::function<bool(const std::string& name)>& dropped);

  // Counts one input's outcome; of the inputs that got no mask, the first few names of
  // each reason are kept for the summary, and every one is a line of the report file.
  // Counting never fails for want of memory; a name that finds none is left out, and
  // counted among "and N more".
  void add(const std::string& dropped_path, const Converted& converted);
  // Counts an input that was a file given earlier, converted once: in the summary, not in
  // the report file, since it got its mask.
  void given_twice(const std::string& dropped_path);
  // Counts a dropped folder with no bitmap directly in it, and `subfolders` folders, as an
  // input that got no mask.
  void empty_folder(const std::string& folder_path, std::size_t subfolders);
  // Names in the report file an input that the batch stopped before.
  void left(const std::string& path);
  // The user stopped the batch with `left` inputs not reached; they count as inputs.
  void stop(std::size_t left) {
    left_ = left;
    stopped_ = true;
  }
  // The user stopped the batch while it was still finding its inputs, `found` of them by
  // then: none was converted.
  void stop_listing(std::size_t found) {
    stop(found);
    while_listing_ = true;
  }

  // Memory ran out with `done` of `found` inputs reached; the rest count as inputs left
  // as they were. `listing`: it ran out while the inputs were still being found, and none
  // was converted.
  void out_of_memory(std::size_t done, std::size_t found, bool listing) {
    stop(found - done);
    out_of_memory_ = true;
    while_listing_ = listing;
  }

  // True when every input got its mask, and the batch was not stopped.
  bool complete() const { return !stopped_ && written_ == total_; }
  std::size_t written() const { return written_; }
  // True when the batch ended for want of memory.
  bool failed() const { return out_of_memory_; }
  // The path of the report file, once it is there; else empty.
  const std::string& file_path() const { return file_path_; }

  // How the batch ended, in one line: every input looked at, or where the user or memory
  // stopped it. The report file's last line, and what the progress window ends on.
  std::string ending() const;
  // Writes the report file's last lines, how many masks were written and how the batch
  // ended. The file stays open, and so in use, as long as the report lives: a batch
  // started meanwhile takes another name, and a summary on screen names its own report.
  void finish_file();

  // The summary: how many masks were written and where, and of how many pictures; how many inputs
  // were a file given twice; the folders that gave no bitmap, with their subfolders and how to
  // reach them; for each reason an input got none, how many and the first names (a message box
  // cannot scroll), then "and N more"; after taken names, how to keep whole names when the trim
  // count cut them into one; how many inputs a stop left (and whether it came while they were still
  // being found), or that memory ran out and where, which comes first, unless `with_ending` is
  // false (a window shows the ending beside it); and where the report file names every input that
  // got no mask. Every name is shown as short_name shows it.
  std::string text(bool with_ending = true) const;
  // True when the report names a file: one that got no mask, or one kept aside.
  bool report_names_files() const { return total_ + left_ > written_ || kept_.count > 0; }

  // How many names of one reason the summary shows.
  static constexpr std::size_t kNamesShown = 5;
  // How many reasons the summary tells apart: an outcome, or for an unreadable file and a
  // mask not written, each cause the system tells.
  static constexpr std::size_t kReasonRows = 29;
  // How many characters of the program's folder's path it shows (short_name).
  static constexpr std::size_t kShownPathLength = 100;

 private:
  // The bytes one entry of a reason's list may take: two names (a taken name and the one
  // that took it) of kShownNameLength characters of up to 4 bytes, and the words around.
  static constexpr std::size_t kEntryBytes = std::size_t{2} * 4 * kShownNameLength + 64;

  // How many inputs got one reason, and the first names, as one list: its memory taken
  // when the report is made.
  struct Reason {
    Reason() { names.reserve(kNamesShown * (kEntryBytes + 2)); }
    std::size_t count = 0;
    std::size_t named = 0;  // entries in `names`
    std::string names;      // ", " between entries
  };
  // Counts one more of `reason`; when it is among the first few, `append` appends its
  // entry to the list. An entry that is empty or finds no memory is left out, and counted
  // among "and N more".
  template <typename Append>
  static void count(Reason& reason, const Append& append) {
    if (++reason.count > kNamesShown) return;
    const std::size_t before = reason.names.size();
    try {
      if (reason.named > 0) reason.names += ", ";
      const std::size_t entry = reason.names.size();
      append(reason.names);
      if (reason.names.size() > entry) {
        ++reason.named;
        return;
      }
    } catch (const std::bad_alloc&) {  // the count stands
    }
    reason.names.resize(before);  // shorter: takes no memory
  }

  // Writes one line of the report file: `path` shown whole, a tab, the reason `heading`
  // says, then `relation` and `other`'s path (a name taken by it, kept as it). Takes no
  // memory while the reserved line holds it; a line that finds none is left out.
  void write_line(const std::string& path, Text heading, const std::string* other = nullptr,
                  const char* relation = "", std::size_t subfolders = 0);
  // Names the file that stood at `path`, kept aside as `kept_as`, in the summary and report.
  void kept(const std::string& path, const std::string& kept_as);
  // Writes `text` and a line end to the report file, out at once.
  void write_text(const std::string& text);

  std::string directory_;
  std::unique_ptr<NewFile> file_;  // the report file, open until the report goes
  bool finished_ = false;          // its last line written
  std::string file_path_;
  std::string line_;            // a report line, its memory taken with the report
  std::size_t lines_lost_ = 0;  // lines the report file could not take (a full drive)
  std::string first_lost_;      // the path of the first report line it could not take
  std::size_t total_ = 0;
  std::size_t written_ = 0;
  std::size_t made_ = 0;  // of them, masks of pictures made 8-bit
  std::size_t left_ = 0;
  bool stopped_ = false;
  bool while_listing_ = false;
  bool out_of_memory_ = false;
  bool trim_count_merged_ = false;  // a taken name that whole names would have kept apart
  bool subfolders_ = false;         // an empty folder that had subfolders
  Reason given_twice_;
  Reason kept_;
  Reason empty_folders_;
  Reason reasons_[kReasonRows];  // by the summary's reasons, in its order
};

}  // namespace kestrivel

#endif
