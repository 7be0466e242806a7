// Names as the program shows them: in the batch's summary and in its progress display.
#ifndef KESTRIVEL_APP_DISPLAY_NAME_H
#define KESTRIVEL_APP_DISPLAY_NAME_H

#include <cstddef>
#include <string>

namespace kestrivel {

// `text` (a name or a path, as the program holds it) with every character that could
// change what is around it shown as '?': control characters (C0, DEL, C1, so no newline
// and no escape sequence), the line and paragraph separators, Unicode's format characters
// but the two joiners (so no text reordered or hidden, as U+202E would), and every byte
// that is not part of valid UTF-8 or is half of a surrogate pair. Everything else is kept
// as it is.
std::string display_name(const std::string& text);

// How many characters of a name the summary, the progress display and the window show.
inline constexpr std::size_t kShownNameLength = 60;

// `text` as display_name shows it, shortened in its middle when it has more than `longest`
// characters: to its start, "…" and its end, `longest` characters in all. The end keeps
// a third of them, more where the extension (from the last dot) needs more, up to half:
// a name keeps how it starts and what kind of file it is, a folder's path its own name.
std::string short_name(const std::string& text, std::size_t longest = kShownNameLength);

// Appends to `out` what short_name shows of `text` from its byte `from` on. It takes no
// memory while `out` has room for what it appends: at most `longest` characters.
void append_short_name(std::string& out, const std::string& text, std::size_t from,
                       std::size_t longest = kShownNameLength);

}  // namespace kestrivel

#endif
