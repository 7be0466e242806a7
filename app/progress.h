// How far a batch has come, shown where the user looks: a line that updates in place on a
// terminal; on Windows a small window with a bar and a Cancel button once a batch takes
// longer than a second, which answers at all times, also while the inputs are found. One
// implementation per system (progress_posix.cpp, progress_windows.cpp), linked into the batch
// program alone.
#ifndef KESTRIVEL_APP_PROGRESS_H
#define KESTRIVEL_APP_PROGRESS_H

#include <cstddef>
#include <functional>
#include <string>

namespace kestrivel {

struct Progress {
  // While the batch finds its inputs, now and then: `found` so far. False once the user
  // has asked the batch to stop.
  std::function<bool(std::size_t found)> listing;
  // Before each file: `done` of `total` files are through, `current` is next. False once
  // the user has asked the batch to stop.
  std::function<bool(std::size_t done, std::size_t total, const std::string& current)> next;
  // After the last file, or the stop, before the summary: `done` of `total` files are
  // through. A terminal's line goes away; a window shows the final count, its bar at that
  // count, and no Cancel, until the program ends.
  std::function<void(std::size_t done, std::size_t total)> finish;
};

Progress system_progress();

}  // namespace kestrivel

#endif
