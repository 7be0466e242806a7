// The batch's progress on POSIX: on a terminal, one line on standard error that updates in
// place; elsewhere (a pipe, a file, a launcher with no terminal) nothing at all.
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "app/messages.h"
#include "app/progress.h"
#include "files/files.h"

namespace kestrivel {
namespace {

constexpr char kClearLine[] = "\r\033[K";         // to the line's start, then erase it
constexpr long kRedrawNanoseconds = 100'000'000;  // a terminal need not be redrawn faster

std::size_t terminal_columns() {
  winsize size{};
  return ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

// `name` as it can stand on one line of `columns`: control characters as '?', and cut
// short where it would be wider (a character outside ASCII counts as two columns, as
// many are, so that the line never wraps and the next redraw still finds its start).
std::string printable(const std::string& name, std::size_t columns) {
  std::string shown;
  std::size_t used = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if ((byte & 0xC0) == 0x80) {  // the rest of a character already counted
      if (!shown.empty()) shown += name[i];
      continue;
    }
    used += byte < 0x80 ? 1 : 2;
    if (used > columns) break;
    shown += byte < 0x20 || byte == 0x7F ? '?' : name[i];
  }
  return shown;
}

struct TerminalLine {
  bool terminal = isatty(STDERR_FILENO) == 1;
  bool shown = false;
  timespec drawn{};

  bool next(std::size_t done, std::size_t total, const std::string& current) {
    if (!terminal) return true;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long since =
        (now.tv_sec - drawn.tv_sec) * 1'000'000'000LL + now.tv_nsec - drawn.tv_nsec;
    if (shown && since < kRedrawNanoseconds) return true;
    const std::string name = base_name(current);
    const std::string head =
        fill(text_of(Text::kProgress), {std::to_string(done), std::to_string(total), ""});
    const std::size_t columns = terminal_columns();
    const std::string line =
        kClearLine + head +
        printable(name, columns > head.size() + 1 ? columns - head.size() - 1 : 0);
    shown = write(STDERR_FILENO, line.data(), line.size()) > 0 || shown;
    drawn = now;
    return true;
  }

  void finish() {
    if (shown) (void)!write(STDERR_FILENO, kClearLine, sizeof kClearLine - 1);
    shown = false;
  }
};

}  // namespace

Progress system_progress() {
  const auto line = std::make_shared<TerminalLine>();
  return Progress{[line](std::size_t done, std::size_t total, const std::string& current) {
                    return line->next(done, total, current);
                  },
                  [line] { line->finish(); }};
}

}  // namespace kestrivel
