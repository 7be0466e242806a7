// What a progress window shows of a batch, as one value that moves from phase to phase:
// the state the batch's thread and the window's thread share, with every rule of what the
// window says and does in each phase. No system in it (progress_windows.cpp draws it and
// guards it with a lock), so the rules are tested everywhere.
#ifndef KESTRIVEL_APP_PROGRESS_STATE_H
#define KESTRIVEL_APP_PROGRESS_STATE_H

#include <cstddef>
#include <optional>
#include <string>

namespace kestrivel {

class ProgressState {
 public:
  // Listing the inputs; converting them; asked to stop (after the file in hand); finished
  // (the batch's ending shown, its summary to come); the summary shown; answered.
  enum class Phase { kListing, kConverting, kStopping, kFinished, kSummary, kAnswered };
  // What the taskbar button shows, by Microsoft's guidance: nothing; moving (no count yet);
  // the count (also while a held mask is waited for: yellow is for a pause the user made);
  // the count in red, where the batch failed (memory ran out, not one input).
  enum class Taskbar { kNone, kMoving, kCount, kFailed };

  // What the window draws now: the label, with the file's name as `name` where it holds %s
  // (the window shortens it to fit), its title, its bar, its taskbar button, its Stop.
  struct View {
    std::string label;
    std::string name;
    std::string title;
    int position;  // of the bar, 0 to kBarRange
    Taskbar taskbar;
    bool can_stop;  // the Stop button takes a click
  };
  static constexpr int kBarRange = 1000;

  // From the batch's thread. `what` names the batch in the window's title.
  void titled(const std::string& what) { what_ = what; }
  // Each returns false once a stop was asked for.
  bool listing(std::size_t found);
  bool next(std::size_t done, std::size_t total, const std::string& current);
  // A held mask `name` is waited for; null: no longer.
  void waiting(const std::string* name);
  // The batch is through: `ending` in the report's words; `failed` for want of memory; the
  // batch's exit code.
  void finish(std::size_t done, std::size_t total, const std::string& ending, bool failed,
              int exit_code);
  // The summary to show; true when the window is on screen to show it.
  bool summarise(const std::string& text, bool offer_folder, const std::string& report);
  // The answer to the summary: true for the folder; empty where none came (declined).
  std::optional<bool> answer() const;

  // From the window's thread. True the one time the window is to show itself: the batch
  // has run `elapsed` milliseconds, a second at least, and has not finished.
  bool show_now(unsigned long elapsed);
  View view() const;
  // Every way to close the window: a stop while the batch runs; once it has finished,
  // Close, at once in the summary (true: answered now) or as the summary comes.
  bool close_asked();
  // The user's answer to the summary, taken once: true the first time.
  bool answered(bool open_folder);
  // The window has become the summary; true when a close came before it (Close, then).
  bool to_summary();
  // The window could not become the summary: the batch shows it as a message.
  void decline() { declined_ = true; }
  // The session ends, and the program with it: the exit code to end with, the batch's own
  // once it has finished, else 1 (not every file got its mask). No answer comes after it.
  int end_session();

  Phase phase() const { return phase_; }
  bool shown() const { return shown_; }
  const std::string& summary() const { return summary_; }
  const std::string& report() const { return report_; }
  bool offer_folder() const { return offer_folder_; }

 private:
  Phase phase_ = Phase::kListing;
  std::size_t found_ = 0, done_ = 0, total_ = 0;
  std::string current_;      // the file in hand
  std::string waiting_for_;  // a held mask the batch waits for, while it does
  std::string ending_;
  std::string what_;  // what the batch was given, for the title
  bool failed_ = false;
  int exit_code_ = 1;
  bool shown_ = false;        // on screen: never decided once the batch has finished
  bool close_asked_ = false;  // closed while finished: the summary is answered as it comes
  bool declined_ = false;
  bool open_folder_ = false;  // the answer
  bool offer_folder_ = false;
  std::string summary_;
  std::string report_;  // the report file's path, or empty
};

}  // namespace kestrivel

#endif
