// What a batch did, file by file, and the one message that tells the user.
#ifndef KESTRIVEL_APP_SUMMARY_H
#define KESTRIVEL_APP_SUMMARY_H

#include <cstddef>
#include <string>
#include <vector>

#include "convert/convert_file.h"

namespace kestrivel {

class BatchReport {
 public:
  // A batch whose masks go into `directory`.
  explicit BatchReport(std::string directory);

  // Counts one input's outcome; of the inputs that got no mask, the first few names of
  // each reason are kept for the summary.
  void add(const std::string& dropped_path, const Converted& converted);
  // Counts an input that was a file given earlier, converted once.
  void given_twice(const std::string& dropped_path);
  // Counts a dropped folder with no bitmap directly in it, and `subfolders` folders, as an
  // input that got no mask.
  void empty_folder(const std::string& folder_path, std::size_t subfolders);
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

  // True when every input got its mask, and the batch was not stopped.
  bool complete() const { return !stopped_ && written_ == total_; }
  std::size_t written() const { return written_; }

  // The summary: how many masks were written and where; how many inputs were a file given
  // twice; the folders that gave no bitmap, with their subfolders and how to reach them;
  // for each reason an input got none, how many and the first names (a message
  // box cannot scroll), then "and N more"; after taken names, how to keep whole names
  // when the trim count cut them into one; how many inputs a stop left (and whether it
  // came while they were still being found). Every name is
  // shown as display_name shows it.
  std::string text() const;

  // How many names of one reason the summary shows.
  static constexpr std::size_t kNamesShown = 5;

 private:
  struct Reason {
    std::size_t count = 0;
    std::vector<std::string> names;
  };
  // Counts one more of `reason`, keeping `name` when it is among the first few.
  static void count(Reason& reason, const std::string& name);

  std::string directory_;
  std::size_t total_ = 0;
  std::size_t written_ = 0;
  std::size_t left_ = 0;
  bool stopped_ = false;
  bool while_listing_ = false;
  bool trim_count_merged_ = false;  // a taken name that whole names would have kept apart
  bool subfolders_ = false;         // an empty folder that had subfolders
  Reason given_twice_;
  Reason empty_folders_;
  Reason reasons_[static_cast<int>(Outcome::kWriteFailed) + 1];  // by Outcome; kWritten's unused
};

}  // namespace kestrivel

#endif
