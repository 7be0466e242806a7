// The batch's progress on POSIX: on a terminal, one line on standard error that updates in
// place; elsewhere (a pipe, a file, a launcher with no terminal) nothing at all. A
// terminal that takes no escape sequences (TERM=dumb) gets none.
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/display_name.h"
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

// `name` as it can stand on one line of `columns`: as short_name shows it, and cut short
// where it would be wider (a character outside ASCII counts as two columns, as many are,
// so that the line never wraps and the next redraw still finds its start). `width` is
// set to the columns it takes.
std::string printable(const std::string& name, std::size_t columns, std::size_t& width) {
  const std::string shown_whole = short_name(name);
  std::string shown;
  std::size_t used = 0;
  for (const char c : shown_whole) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) {  // a character's first byte
      used += byte < 0x80 ? 1 : 2;
      if (used > columns) break;
    }
    shown += c;
  }
  width = std::min(used, columns);
  return shown;
}

struct TerminalLine {
  bool terminal = isatty(STDERR_FILENO) == 1;
  // Without escape sequences a line is erased by writing spaces over it.
  bool dumb = [] {
    const char* term = std::getenv("TERM");
    return term == nullptr || std::string(term) == "dumb";
  }();
  std::size_t drawn_width = 0;  // columns of the line on screen, for the dumb terminal
  bool shown = false;
  bool counting = false;  // a file's line has been drawn
  timespec drawn{};

  // What returns to the line's start and erases what is there.
  std::string clear() const {
    if (!dumb) return kClearLine;
    return drawn_width == 0 ? "\r" : "\r" + std::string(drawn_width, ' ') + "\r";
  }

  timespec started = now();

  static timespec now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return time;
  }
  static long long nanoseconds_between(const timespec& from, const timespec& to) {
    return (to.tv_sec - from.tv_sec) * 1'000'000'000LL + to.tv_nsec - from.tv_nsec;
  }

  // While the inputs are found: once that has taken a moment, how many so far.
  bool listing(std::size_t found) {
    if (!terminal) return true;
    const timespec time = now();
    if (nanoseconds_between(started, time) < kRedrawNanoseconds ||
        (shown && nanoseconds_between(drawn, time) < kRedrawNanoseconds)) {
      return true;
    }
    draw(fill(text_of(Text::kListing), {std::to_string(found)}), time);
    return true;
  }

  // The first file is always drawn, also right after a listing line: the line then says
  // at once that the listing is over. Later ones as the redraw interval allows.
  bool next(std::size_t done, std::size_t total, const std::string& current) {
    if (!terminal) return true;
    const timespec time = now();
    if (counting && shown && nanoseconds_between(drawn, time) < kRedrawNanoseconds) return true;
    counting = true;
    const std::string head =
        fill(text_of(Text::kProgress), {std::to_string(done), std::to_string(total), ""});
    const std::size_t columns = terminal_columns();
    std::size_t width = 0;
    const std::string name = printable(
        base_name(current), columns > head.size() + 1 ? columns - head.size() - 1 : 0, width);
    draw(head + name, time, head.size() + width);
    return true;
  }

  // Replaces the line with `text`, `width` columns wide (its bytes when not given: text
  // of the program's own, in ASCII).
  void draw(const std::string& text, const timespec& time, std::size_t width = 0) {
    const std::string line = clear() + text;
    shown = write(STDERR_FILENO, line.data(), line.size()) > 0 || shown;
    drawn_width = width == 0 ? text.size() : width;
    drawn = time;
  }

  void finish() {
    if (shown) {
      const std::string line = clear();
      (void)!write(STDERR_FILENO, line.data(), line.size());
    }
    shown = false;
  }
};

}  // namespace

Progress system_progress() {
  const auto line = std::make_shared<TerminalLine>();
  return Progress{[line](std::size_t found) { return line->listing(found); },
                  [line](std::size_t done, std::size_t total, const std::string& current) {
                    return line->next(done, total, current);
                  },
                  [line](std::size_t /*done*/, std::size_t /*total*/, const std::string& /*ending*/,
                         bool /*failed*/, int /*exit_code*/) { line->finish(); },
                  nullptr, nullptr};
}

}  // namespace kestrivel
