// How far a batch has come, shown where the user looks: a line that updates in place on a
// terminal; on Windows a small window with a bar and a Stop button once a batch takes
// longer than a second, which answers at all times, also while the inputs are found, shows
// the progress on its taskbar button too, and becomes the batch's summary at its end. One
// implementation per system (progress_posix.cpp, progress_windows.cpp), linked into the batch
// program alone.
#ifndef KESTRIVEL_APP_PROGRESS_H
#define KESTRIVEL_APP_PROGRESS_H

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace kestrivel {

struct Progress {
  // While the batch finds its inputs, now and then: `found` so far. False once the user
  // has asked the batch to stop. The first call is the batch's first sign of work: no
  // window is made before it, so a batch with nothing to do shows none.
  std::function<bool(std::size_t found)> listing;
  // Before each file: `done` of `total` files are through, `current` is next. False once
  // the user has asked the batch to stop.
  std::function<bool(std::size_t done, std::size_t total, const std::string& current)> next;
  // After the last file, or the stop, before the summary: `done` of `total` files are
  // through; `ending` says how the batch ended, as the report's last line does, `failed`
  // whether it ended for want of memory, `exit_code` what the batch exits with. A
  // terminal's line goes away; a window shows `ending` and its bar at that count, no Stop.
  std::function<void(std::size_t done, std::size_t total, const std::string& ending, bool failed,
                     int exit_code)>
      finish;
  // Shows the summary `text` where the progress is on screen, with a way to open the
  // program's folder when `offer_folder`, and to show the report file at `report` when it
  // is not empty, and waits for the user: true when they asked for the folder. Empty (no
  // answer) when no progress is on screen, or none was ever shown; then the caller shows
  // the summary itself. May be left unset.
  std::function<std::optional<bool>(const std::string& text, bool offer_folder,
                                    const std::string& report)>
      summarise;
  // What the batch was given, in a few words, told before anything else. May be left unset.
  std::function<void(const std::string& what)> titled;
};

Progress system_progress();

}  // namespace kestrivel

#endif
