#include "app/summary.h"

#include <utility>

#include "app/display_name.h"
#include "app/messages.h"
#include "files/files.h"

namespace kestrivel {
namespace {

// Each reason an input got no mask, in the order the summary lists them, with its heading.
constexpr std::pair<Outcome, Text> kReasons[] = {
    {Outcome::kNot8Bit, Text::kNot8BitFiles},
    {Outcome::kUnreadable, Text::kUnreadableFiles},
    {Outcome::kEmptyPath, Text::kEmptyPaths},
    {Outcome::kNoMaskName, Text::kNoMaskNameFiles},
    {Outcome::kNameTooLong, Text::kNameTooLongFiles},
    {Outcome::kWouldReplaceDropped, Text::kWouldReplaceDroppedFiles},
    {Outcome::kNameTaken, Text::kNameTakenFiles},
    {Outcome::kMaskOfThisRun, Text::kMaskOfThisRunFiles},
    {Outcome::kWriteFailed, Text::kWriteFailedFiles},
};

// `path` cut to its last `components` components (all of it when it has no more).
std::string last_components(const std::string& path, std::size_t components) {
  std::size_t start = path.size();
  for (std::size_t i = 0; i < components && start != std::string::npos && start > 0; ++i) {
    start = path.rfind(kDirectorySeparator, start - 1);
  }
  return start == std::string::npos || start == 0 ? path : path.substr(start + 1);
}

// Two dropped files as the summary names them: by their names where they share a folder,
// else each with as many of its folders as tell the two apart.
std::pair<std::string, std::string> told_apart(const std::string& a, const std::string& b) {
  std::size_t components = folder_of(a) == folder_of(b) ? 1 : 2;
  while (last_components(a, components) == last_components(b, components) &&
         last_components(a, components) != a && last_components(b, components) != b) {
    ++components;
  }
  return {last_components(a, components), last_components(b, components)};
}

}  // namespace

BatchReport::BatchReport(std::string directory) : directory_(std::move(directory)) {}

void BatchReport::count(Reason& reason, const std::string& name) {
  if (++reason.count <= kNamesShown && !name.empty()) reason.names.push_back(display_name(name));
}

void BatchReport::add(const std::string& dropped_path, const Converted& converted) {
  ++total_;
  if (converted.outcome == Outcome::kWritten) {
    ++written_;
    return;
  }
  Reason& reason = reasons_[static_cast<int>(converted.outcome)];
  if (converted.outcome != Outcome::kNameTaken) {
    count(reason, base_name(dropped_path));
    return;
  }
  trim_count_merged_ = trim_count_merged_ || converted.whole_names_differ;
  const auto [name, by] = told_apart(dropped_path, converted.taken_by);
  count(reason, fill(text_of(Text::kTakenBy), {name, by}));
}

void BatchReport::given_twice(const std::string& dropped_path) {
  count(given_twice_, base_name(dropped_path));
}

void BatchReport::empty_folder(const std::string& folder_path, std::size_t subfolders) {
  ++total_;
  std::string path = folder_path;
  while (path.size() > 1 && path.back() == kDirectorySeparator) path.pop_back();
  const std::string name = base_name(path).empty() ? path : base_name(path);
  if (subfolders == 0) {
    count(empty_folders_, name);
    return;
  }
  subfolders_ = true;
  count(empty_folders_,
        fill(text_of(Text::kFolderWithSubfolders), {name, std::to_string(subfolders)}));
}

std::string BatchReport::text() const {
  std::string text =
      fill(text_of(Text::kMasksWritten),
           {std::to_string(written_), std::to_string(total_ + left_), display_name(directory_)});
  const auto list = [&text](Text heading, const Reason& reason) {
    text += "\n\n" + fill(text_of(heading), {std::to_string(reason.count)});
    for (std::size_t i = 0; i < reason.names.size(); ++i) {
      text += (i == 0 ? "\n" : ", ") + reason.names[i];
    }
    if (reason.count > reason.names.size() && !reason.names.empty()) {
      text += ", " +
              fill(text_of(Text::kAndMore), {std::to_string(reason.count - reason.names.size())});
    }
  };
  if (given_twice_.count > 0) list(Text::kGivenTwice, given_twice_);
  if (empty_folders_.count > 0) {
    list(Text::kEmptyFolders, empty_folders_);
    if (subfolders_) text += std::string("\n") + text_of(Text::kSubfolderCure);
  }
  for (const auto& [outcome, heading] : kReasons) {
    const Reason& reason = reasons_[static_cast<int>(outcome)];
    if (reason.count == 0) continue;
    list(heading, reason);
    if (outcome == Outcome::kNameTaken && trim_count_merged_) {
      text += std::string("\n") + text_of(Text::kTrimCountCure);
    }
  }
  if (stopped_) {
    const Text cancelled = while_listing_ ? Text::kCancelledListing : Text::kCancelled;
    text += "\n\n" + fill(text_of(cancelled), {std::to_string(left_)});
  }
  return text;
}

}  // namespace kestrivel
