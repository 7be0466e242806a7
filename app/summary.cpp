#include "app/summary.h"

#include <utility>

#include "app/messages.h"
#include "files/files.h"

namespace kestrivel {
namespace {

// Each reason a file got no mask, in the order the summary lists them, with its heading.
constexpr std::pair<Outcome, Text> kReasons[] = {
    {Outcome::kNot8Bit, Text::kNot8BitFiles},
    {Outcome::kNoMaskName, Text::kNoMaskNameFiles},
    {Outcome::kWouldReplaceDropped, Text::kWouldReplaceDroppedFiles},
    {Outcome::kNameTaken, Text::kNameTakenFiles},
    {Outcome::kWriteFailed, Text::kWriteFailedFiles},
};

}  // namespace

BatchReport::BatchReport(std::string directory, std::size_t total)
    : directory_(std::move(directory)), total_(total) {}

void BatchReport::add(const std::string& dropped_path, const Converted& converted) {
  if (converted.outcome == Outcome::kWritten) {
    ++written_;
    return;
  }
  Reason& reason = reasons_[static_cast<int>(converted.outcome)];
  if (++reason.count > kNamesShown) return;
  // A dropped file as the summary names it: as the user sees it in its folder.
  std::string name = base_name(dropped_path);
  if (converted.outcome == Outcome::kNameTaken) {
    name = fill(text_of(Text::kTakenBy), {name, base_name(converted.taken_by)});
  }
  reason.names.push_back(std::move(name));
}

std::string BatchReport::text() const {
  std::string text = fill(text_of(Text::kMasksWritten),
                          {std::to_string(written_), std::to_string(total_), directory_});
  for (const auto& [outcome, heading] : kReasons) {
    const Reason& reason = reasons_[static_cast<int>(outcome)];
    if (reason.count == 0) continue;
    text += "\n\n" + fill(text_of(heading), {std::to_string(reason.count)}) + "\n";
    for (std::size_t i = 0; i < reason.names.size(); ++i) {
      text += (i == 0 ? "" : ", ") + reason.names[i];
    }
    if (reason.count > reason.names.size()) {
      text += ", " +
              fill(text_of(Text::kAndMore), {std::to_string(reason.count - reason.names.size())});
    }
  }
  if (left_ > 0) text += "\n\n" + fill(text_of(Text::kCancelled), {std::to_string(left_)});
  return text;
}

}  // namespace kestrivel
