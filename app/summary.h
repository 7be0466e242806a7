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
  // A batch of `total` inputs whose masks go into `directory`.
  BatchReport(std::string directory, std::size_t total);

  // Counts one file's outcome; of the files that got no mask, the first few names of
  // each reason are kept for the summary.
  void add(const std::string& dropped_path, const Converted& converted);
  // The user stopped the batch with `left` files not reached.
  void stop(std::size_t left) { left_ = left; }

  // True when every input got its mask.
  bool complete() const { return written_ == total_; }

  // The summary: how many masks were written and where; for each reason a file got none,
  // how many and the first names (a message box cannot scroll), then "and N more"; how
  // many files a stop left.
  std::string text() const;

  // How many names of one reason the summary shows.
  static constexpr std::size_t kNamesShown = 5;

 private:
  struct Reason {
    std::size_t count = 0;
    std::vector<std::string> names;
  };
  std::string directory_;
  std::size_t total_;
  std::size_t written_ = 0;
  std::size_t left_ = 0;
  Reason reasons_[static_cast<int>(Outcome::kWriteFailed) + 1];  // by Outcome; kWritten's unused
};

}  // namespace kestrivel

#endif
