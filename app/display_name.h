// Names as the program shows them: in the batch's summary and in its progress display.
#ifndef KESTRIVEL_APP_DISPLAY_NAME_H
#define KESTRIVEL_APP_DISPLAY_NAME_H

#include <string>

namespace kestrivel {

// `text` (a name or a path, as the program holds it) with every character that could
// change what is around it shown as '?': control characters (C0, DEL, C1, so no newline
// and no escape sequence), the line and paragraph separators, Unicode's format characters
// but the two joiners (so no text reordered or hidden, as U+202E would), and every byte
// that is not part of valid UTF-8 or is half of a surrogate pair. Everything else is kept
// as it is.
std::string display_name(const std::string& text);

}  // namespace kestrivel

#endif
