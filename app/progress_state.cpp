/*
 * Keeps the rules for what the progress window shows and does as a batch moves from listing to
 * converting, stopping, finished, summary and answered. The batch's thread calls listing, next,
 * waiting, finish and summarise; the window's thread calls show_now, view, close_asked, answered
 * and to_summary. The state has no lock of its own, so every call must be made under the caller's
 * lock. Comparisons such as `>= Phase::kFinished` rely on the enum's declared order.
 */
#include "app/progress_state.h"

#include "app/messages.h"
#include "files/files.h"

namespace kestrivel {

namespace {

constexpr unsigned long kShowAfterMilliseconds = 1000;  // a short batch shows no window at all

}  // namespace

bool ProgressState::listing(std::size_t found) {
  found_ = found;
  return phase_ != Phase::kStopping;
}

bool ProgressState::next(std::size_t done, std::size_t total, const std::string& current) {
  // Only the first file leaves kListing; a stop stays kStopping, so every later call keeps
  // returning false.
  if (phase_ == Phase::kListing) phase_ = Phase::kConverting;
  done_ = done;
  total_ = total;
  current_ = current;
  return phase_ != Phase::kStopping;
}

void ProgressState::waiting(const std::string* name) { waiting_for_ = name ? *name : ""; }

void ProgressState::finish(std::size_t done, std::size_t total, const std::string& ending,
                           bool failed, int exit_code) {
  phase_ = Phase::kFinished;
  done_ = done;
  total_ = total;
  ending_ = ending;
  failed_ = failed;
  exit_code_ = exit_code;
}

int ProgressState::end_session() {
  // A session ended before finish exits with 1; declined_ keeps answer() empty afterwards.
  const int code = phase_ >= Phase::kFinished ? exit_code_ : 1;
  phase_ = Phase::kAnswered;
  declined_ = true;
  return code;
}

bool ProgressState::summarise(const std::string& text, bool offer_folder,
                              const std::string& report) {
  summary_ = text;
  offer_folder_ = offer_folder;
  report_ = report;
  return shown_;
}

std::optional<bool> ProgressState::answer() const {
  if (declined_ || phase_ != Phase::kAnswered) return std::nullopt;
  return open_folder_;
}

bool ProgressState::show_now(unsigned long elapsed) {
  // Latches once: with elapsed 999 it is false; at 1000 before finish it is true, then false on
  // every later call.
  const bool now = !shown_ && phase_ < Phase::kFinished && elapsed >= kShowAfterMilliseconds;
  shown_ = shown_ || now;
  return now;
}

ProgressState::View ProgressState::view() const {
  const std::string title =
      what_.empty() ? kCaption : fill(text_of(Text::kTitle), {what_, kCaption});
  View view{{}, {}, title, 0, Taskbar::kCount, phase_ <= Phase::kConverting};
  if (total_ > 0) {
    // For example, 3 of 8 files gives 3 * 1000 / 8 = 375, and a percent title of 375 / 10 = 37.
    view.position = static_cast<int>(done_ * kBarRange / total_);
  } else if (phase_ >= Phase::kFinished) {
    view.position = kBarRange;  // nothing to convert: all of it done
  }
  if ((phase_ == Phase::kConverting || phase_ == Phase::kStopping) && total_ > 0) {
    view.title = fill(text_of(Text::kPercentTitle), {std::to_string(view.position / 10), title});
  }
  if (phase_ >= Phase::kFinished) {
    view.label = ending_;
    view.taskbar = failed_ ? Taskbar::kFailed : Taskbar::kNone;
  } else if (phase_ == Phase::kStopping) {  // the user's click said, before any wait
    view.label = text_of(total_ == 0 ? Text::kStoppingListing : Text::kStopping);
    if (total_ == 0) view.taskbar = Taskbar::kMoving;  // stopped while listing
  } else if (!waiting_for_.empty()) {
    view.label = text_of(Text::kWaitingFor);
    view.name = waiting_for_;
  } else if (phase_ == Phase::kListing) {
    view.label = fill(text_of(Text::kListing), {std::to_string(found_)});
    view.taskbar = Taskbar::kMoving;
  } else {
    view.label =
        fill(text_of(Text::kProgress), {std::to_string(done_), std::to_string(total_), "%s"});
    view.name = base_name(current_);
  }
  return view;
}

bool ProgressState::close_asked() {
  // Before the end, this is a stop. At kFinished, the close is kept for to_summary. In kSummary,
  // it answers "no folder" at once. In kAnswered, nothing changes.
  if (phase_ <= Phase::kConverting) phase_ = Phase::kStopping;
  if (phase_ == Phase::kFinished) close_asked_ = true;
  return phase_ == Phase::kSummary && answered(false);
}

bool ProgressState::answered(bool open_folder) {
  if (phase_ != Phase::kSummary) return false;
  phase_ = Phase::kAnswered;
  open_folder_ = open_folder;
  return true;
}

bool ProgressState::to_summary() {
  phase_ = Phase::kSummary;
  // A close that came at kFinished is answered here as "no folder".
  return close_asked_ && answered(false);
}

}  // namespace kestrivel
