#include "app/summary.h"

#include <algorithm>
#include <ctime>
#include <istream>
#include <limits>
#include <ostream>
#include <string_view>
#include <utility>

#include "app/display_name.h"
#include "app/messages.h"
#include "files/files.h"

namespace kestrivel {
namespace {

// Each reason an input got no mask, in the order the summary lists them, with its heading:
// an outcome, and for the two whose cause the system tells, the cause (kNone: any other).
struct ReasonRow {
  Outcome outcome;
  FileError error;
  Text heading;
};
constexpr ReasonRow kReasons[] = {
    {Outcome::kNot8Bit, FileError::kNone, Text::kNot8BitFiles},
    {Outcome::kPictureDamaged, FileError::kNone, Text::kDamagedPictures},
    {Outcome::kPictureTooLarge, FileError::kNone, Text::kTooLargePictures},
    {Outcome::kUnreadable, FileError::kMissing, Text::kMissingFiles},
    {Outcome::kKeptAside, FileError::kNone, Text::kKeptAsideInputs},
    {Outcome::kUnreadable, FileError::kDenied, Text::kReadDeniedFiles},
    {Outcome::kUnreadable, FileError::kHeld, Text::kReadHeldFiles},
    {Outcome::kUnreadable, FileError::kTooManyOpen, Text::kTooManyOpenToReadFiles},
    {Outcome::kUnreadable, FileError::kLoop, Text::kLoopFiles},
    {Outcome::kUnreadable, FileError::kDangling, Text::kDanglingFiles},
    {Outcome::kUnreadable, FileError::kNameTooLong, Text::kPathTooLongFiles},
    {Outcome::kUnreadable, FileError::kNone, Text::kUnreadableFiles},
    {Outcome::kEmptyPath, FileError::kNone, Text::kEmptyPaths},
    {Outcome::kNoMaskName, FileError::kNone, Text::kNoMaskNameFiles},
    {Outcome::kNameTooLong, FileError::kNone, Text::kNameTooLongFiles},
    {Outcome::kWouldReplaceDropped, FileError::kNone, Text::kWouldReplaceDroppedFiles},
    {Outcome::kNameTaken, FileError::kNone, Text::kNameTakenFiles},
    {Outcome::kMaskOfThisRun, FileError::kNone, Text::kMaskOfThisRunFiles},
    {Outcome::kWriteFailed, FileError::kDenied, Text::kFolderDeniedFiles},
    {Outcome::kWriteFailed, FileError::kFull, Text::kDiskFullFiles},
    {Outcome::kWriteFailed, FileError::kTooLarge, Text::kTooLargeFiles},
    {Outcome::kWriteFailed, FileError::kFolder, Text::kFolderAtNameFiles},
    {Outcome::kWriteFailed, FileError::kReadOnly, Text::kReadOnlyMaskFiles},
    {Outcome::kWriteFailed, FileError::kHeld, Text::kMaskHeldFiles},
    {Outcome::kWriteFailed, FileError::kTooManyOpen, Text::kTooManyOpenToWriteFiles},
    {Outcome::kWriteFailed, FileError::kBadName, Text::kBadNameFiles},
    {Outcome::kWriteFailed, FileError::kMissing, Text::kMaskRemovedFiles},
    {Outcome::kWriteFailed, FileError::kNotMovedAside, Text::kNotMovedAsideFiles},
    {Outcome::kWriteFailed, FileError::kNone, Text::kWriteFailedFiles},
};
static_assert(std::size(kReasons) == BatchReport::kReasonRows, "one list per reason");

// What to do about the reason `heading` gives: the text after it (R in texts.inc).
Text cure_of(Text heading) { return static_cast<Text>(static_cast<int>(heading) + 1); }

// The row of the reason `converted` gives.
std::size_t row_of(const Converted& converted) {
  std::size_t row = 0;
  while (kReasons[row].outcome != converted.outcome ||
         (kReasons[row].error != FileError::kNone && kReasons[row].error != converted.error)) {
    ++row;
  }
  return row;
}

// Where the last `components` components of `path` start (0: all of it, when it has no
// more).
std::size_t last_components(const std::string& path, std::size_t components) {
  std::size_t start = path.size();
  for (std::size_t i = 0; i < components && start != std::string::npos && start > 0; ++i) {
    start = path.rfind(kDirectorySeparator, start - 1);
  }
  return start == std::string::npos || start == 0 ? 0 : start + 1;
}

// Where the last name in `path` starts, and where it ends without the separators that may
// end a folder's path: so that no input is named by nothing ("/" by itself).
std::pair<std::size_t, std::size_t> last_name(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == kDirectorySeparator) --end;
  const std::size_t start = path.rfind(kDirectorySeparator, end - 1);
  return {start == std::string::npos || start + 1 >= end ? 0 : start + 1, end};
}
std::size_t name_start(const std::string& path) { return last_name(path).first; }

// Two dropped files as the summary names them: by their names where they share a folder,
// else each with as many of its folders as tell the two apart. Where each name starts;
// takes no memory.
std::pair<std::size_t, std::size_t> told_apart(const std::string& a, const std::string& b) {
  const bool one_folder = a.compare(0, name_start(a), b, 0, name_start(b)) == 0;
  std::size_t components = one_folder ? 1 : 2;
  for (;; ++components) {
    const std::size_t in_a = last_components(a, components);
    const std::size_t in_b = last_components(b, components);
    if (a.compare(in_a, std::string::npos, b, in_b, std::string::npos) != 0 ||
        (in_a == 0 && in_b == 0)) {
      return {in_a, in_b};
    }
  }
}

// Appends `pattern` to `out`, its first %s as `first` appends it, its second as `second`
// does.
template <typename First, typename Second>
void append_filled(std::string& out, const char* pattern, const First& first,
                   const Second& second) {
  const std::string_view text = pattern;
  const std::size_t one = text.find("%s");
  const std::size_t two = text.find("%s", one + 2);
  out.append(text.substr(0, one));
  first(out);
  out.append(text.substr(one + 2, two - one - 2));
  second(out);
  out.append(text.substr(two + 2));
}

// Appends what short_name shows of `path` from its byte `from` on.
auto shown_from(const std::string& path, std::size_t from) {
  return [&path, from](std::string& out) { append_short_name(out, path, from); };
}

// The bytes a report line's memory is taken for: two paths as long as POSIX takes them
// (shown, a path is never longer), and the words around.
constexpr std::size_t kReportLineBytes = std::size_t{2} * 4096 + 512;

// Appends the reason `heading` gives, without its count: "Missing: no such file, ... (%s):"
// gives "Missing: no such file, ...". Takes no memory while `out` has room.
void append_reason(std::string& out, Text heading) {
  std::string_view text = text_of(heading);
  text = text.substr(0, text.find("%s"));
  while (!text.empty() && (text.back() == ' ' || text.back() == '(' || text.back() == ':')) {
    text.remove_suffix(1);
  }
  out.append(text);
}

// True when `line` is `pattern` with each %s standing for some text (at least a character).
bool matches(std::string_view pattern, std::string_view line) {
  const std::size_t at = pattern.find("%s");
  if (at == std::string_view::npos) return pattern == line;
  if (line.substr(0, at) != pattern.substr(0, at)) return false;
  for (std::size_t end = at + 1; end <= line.size(); ++end) {
    if (matches(pattern.substr(at + 2), line.substr(end))) return true;
  }
  return false;
}

// True when `file` begins with a report's head line, as this version or an earlier one
// writes it.
bool is_report(std::istream& file) {
  std::string line;
  std::getline(file, line);
  if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return matches(text_of(Text::kReportHead), line) ||
         matches(text_of(Text::kEarlierReportHead), line);
}

}  // namespace

BatchReport::BatchReport(std::string directory) : directory_(std::move(directory)) {
  line_.reserve(kReportLineBytes);
}

BatchReport::~BatchReport() = default;

void BatchReport::start_file(const std::function<bool(const std::string& name)>& dropped) {
  // The first of its names that no dropped file has and no other batch is writing now.
  for (int n = 1; n <= kReportNames; ++n) {
    const std::string name =
        n == 1 ? std::string(kReportFileName) + ".txt"
               : std::string(kReportFileName) + " (" + std::to_string(n) + ").txt";
    const std::string path = directory_ + name;
    if (dropped(name) || in_use(path)) continue;
    file_ = create_new_file(directory_);
    if (!file_) return;
#ifdef _WIN32
    file_->sputn("\xEF\xBB\xBF", 3);  // UTF-8, as Notepad reads a file that says so
#endif
    const std::time_t now = std::time(nullptr);
    char when[32] = "";
    if (const std::tm* local = std::localtime(&now)) {
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
    }
    write_text(fill(text_of(Text::kReportHead), {kVersion, when}));
    write_text(fill(text_of(Text::kReportFolder), {display_name(directory_)}));
    write_text(text_of(Text::kReportLines));
    const Placed placed = file_->take_name(path, is_report, true);
    const bool busy = !placed.ok && file_->error() == FileError::kHeld;
    if (placed.ok) {
      file_path_ = path;
    } else {
      file_.reset();
    }
    if (!placed.kept_as.empty()) kept(path, placed.kept_as);
    if (!busy) return;
  }
}

void BatchReport::kept(const std::string& path, const std::string& kept_as) {
  write_line(path, Text::kKeptAsideFiles, &kept_as, " (as ");
  count(kept_, [&](std::string& out) {
    append_filled(out, text_of(Text::kKeptAs), shown_from(path, name_start(path)),
                  [&kept_as](std::string& into) { append_short_name(into, kept_as, 0); });
  });
}

void BatchReport::write_text(const std::string& text) {
  if (!file_ || finished_) return;
  file_->sputn(text.data(), static_cast<std::streamsize>(text.size()));
  file_->sputn(kLineEnd, sizeof kLineEnd - 1);
  if (file_->pubsync() != 0) ++lines_lost_;
}

void BatchReport::write_line(const std::string& path, Text heading, const std::string* other,
                             const char* relation, std::size_t subfolders) {
  if (!file_) return;
  constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();
  line_.clear();
  try {
    append_short_name(line_, path, 0, kWhole);
    line_ += '\t';
    append_reason(line_, heading);
    if (other != nullptr) {
      line_ += relation;
      append_short_name(line_, *other, 0, kWhole);
      line_ += ')';
    }
    if (subfolders > 0) line_ += " (subfolders: " + std::to_string(subfolders) + ')';
  } catch (const std::bad_alloc&) {
    return;  // a line longer than its memory, with none to be had: left out
  }
  write_text(line_);
  if (lines_lost_ == 1 && first_lost_.empty()) first_lost_ = path;
}

void BatchReport::add(const std::string& dropped_path, const Converted& converted) {
  ++total_;
  const bool kept_aside = converted.outcome == Outcome::kKeptAside;
  if (!converted.bitmap_kept_as.empty()) kept(converted.bitmap_path, converted.bitmap_kept_as);
  if (!converted.kept_as.empty() && !kept_aside) kept(converted.mask_path, converted.kept_as);
  if (converted.outcome == Outcome::kWritten) {
    ++written_;
    if (!converted.bitmap_path.empty()) ++made_;
    return;
  }
  const std::size_t row = row_of(converted);
  Reason& reason = reasons_[row];
  const bool taken = converted.outcome == Outcome::kNameTaken;
  write_line(dropped_path, kReasons[row].heading,
             taken        ? &converted.taken_by
             : kept_aside ? &converted.kept_as
                          : nullptr,
             taken ? " (by " : " (as ");
  // What to do, in the report once for each reason, after its first line.
  if (reason.count == 0 && *text_of(cure_of(kReasons[row].heading)) != '\0') {
    write_text(line_.assign("\t").append(text_of(cure_of(kReasons[row].heading))));
  }
  if (kept_aside ||
      (converted.outcome == Outcome::kWriteFailed && converted.error == FileError::kHeld)) {
    // Named by what became of it: kept as..., or the mask another program holds, for...
    const std::string& other = kept_aside ? converted.kept_as : dropped_path;
    const std::string& first = kept_aside ? dropped_path : converted.mask_path;
    count(reason, [&](std::string& out) {
      append_filled(out, text_of(kept_aside ? Text::kKeptAs : Text::kHeldMaskOf),
                    shown_from(first, name_start(first)), shown_from(other, name_start(other)));
    });
    return;
  }
  if (!taken) {
    count(reason, shown_from(dropped_path, name_start(dropped_path)));
    return;
  }
  trim_count_merged_ = trim_count_merged_ || converted.whole_names_differ;
  count(reason, [&](std::string& out) {
    const std::pair<std::size_t, std::size_t> starts = told_apart(dropped_path, converted.taken_by);
    append_filled(out, text_of(Text::kTakenBy), shown_from(dropped_path, starts.first),
                  shown_from(converted.taken_by, starts.second));
  });
}

void BatchReport::given_twice(const std::string& dropped_path) {
  count(given_twice_, shown_from(dropped_path, name_start(dropped_path)));
}

void BatchReport::left(const std::string& path) { write_line(path, Text::kLeftAsItWas); }

std::string BatchReport::ending() const {
  const std::string total = std::to_string(total_ + left_);
  if (out_of_memory_) {
    return while_listing_ ? fill(text_of(Text::kOutOfMemoryListing), {std::to_string(left_)})
                          : fill(text_of(Text::kOutOfMemory), {std::to_string(total_), total});
  }
  if (stopped_) {
    return while_listing_ ? fill(text_of(Text::kStoppedListing), {std::to_string(left_)})
                          : fill(text_of(Text::kStopped), {std::to_string(total_), total});
  }
  return fill(text_of(Text::kFinished), {std::to_string(written_), total});
}

void BatchReport::finish_file() {
  if (!file_) return;
  write_text(
      fill(text_of(Text::kMasksWritten),
           {std::to_string(written_), std::to_string(total_ + left_), display_name(directory_)}));
  write_text(ending());
  file_->stop_writing();
  finished_ = true;
}

void BatchReport::empty_folder(const std::string& folder_path, std::size_t subfolders) {
  ++total_;
  subfolders_ = subfolders_ || subfolders > 0;
  // The folder by its own name, without the separators that may end its path.
  const auto [from, end] = last_name(folder_path);
  const auto name = [&, from = from, end = end](std::string& out) {
    append_short_name(out, folder_path.substr(0, end), from);
  };
  write_line(folder_path, Text::kEmptyFolders, nullptr, "", subfolders);
  count(empty_folders_, [&](std::string& out) {
    if (subfolders == 0) {
      name(out);
      return;
    }
    const std::string number = std::to_string(subfolders);  // a few digits: takes no memory
    append_filled(out, text_of(Text::kFolderWithSubfolders), name,
                  [&number](std::string& into) { into += number; });
  });
}

std::string BatchReport::text(bool with_ending) const {
  std::string text =
      fill(text_of(Text::kMasksWritten), {std::to_string(written_), std::to_string(total_ + left_),
                                          short_name(directory_, kShownPathLength)});
  if (made_ > 0) text += "\n" + fill(text_of(Text::kPicturesMade), {std::to_string(made_)});
  const auto list = [&text](Text heading, const Reason& reason) {
    text += "\n\n" + fill(text_of(heading), {std::to_string(reason.count)});
    if (reason.named > 0) text += "\n" + reason.names;
    if (reason.count > reason.named && reason.named > 0) {
      text += ", " + fill(text_of(Text::kAndMore), {std::to_string(reason.count - reason.named)});
    }
  };
  if (out_of_memory_ && with_ending) text += "\n\n" + ending();
  if (given_twice_.count > 0) list(Text::kGivenTwice, given_twice_);
  if (empty_folders_.count > 0) {
    list(Text::kEmptyFolders, empty_folders_);
    if (subfolders_) text += std::string("\n") + text_of(Text::kSubfolderCure);
  }
  for (std::size_t row = 0; row < kReasonRows; ++row) {
    const Reason& reason = reasons_[row];
    if (reason.count == 0) continue;
    list(kReasons[row].heading, reason);
    const bool trim_cures = kReasons[row].outcome == Outcome::kNameTaken && trim_count_merged_;
    const char* cure = text_of(trim_cures ? Text::kTrimCountCure : cure_of(kReasons[row].heading));
    if (*cure != '\0') text += std::string("\n") + cure;
  }
  if (kept_.count > 0) list(Text::kKeptAsideFiles, kept_);
  if (stopped_ && !out_of_memory_ && with_ending) text += "\n\n" + ending();
  if (lines_lost_ > 0) {
    text += "\n\n" +
            fill(text_of(Text::kReportCut), {std::to_string(lines_lost_), short_name(first_lost_)});
  } else if (!file_path_.empty() && total_ + left_ > written_) {
    text += "\n\n" + fill(text_of(Text::kReportNamed), {short_name(file_path_, kShownPathLength)});
  }
  return text;
}

}  // namespace kestrivel
