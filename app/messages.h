// Every text the user can see, in one table (texts.inc): the caption, the one-file program's
// messages with their exit codes, the batch program's summary, report and window.
#ifndef KESTRIVEL_APP_MESSAGES_H
#define KESTRIVEL_APP_MESSAGES_H

#include <initializer_list>
#include <string>

#include "app/desktop.h"

namespace kestrivel {

inline constexpr char kCaption[] = "KESTRIVEL";
// The project's version, given by the build from its one place.
inline constexpr char kVersion[] = KESTRIVEL_VERSION;

enum class Text {
#define X(name, exit_code, text) name,
#define R(name, heading, cure) name, name##Cure,
#include "app/texts.inc"
#undef R
#undef X
};

// The text itself.
const char* text_of(Text text);

// The exit code of the run that `text`, a message of its own, ends.
int exit_code_of(Text text);

// Shows `text` as a run's one message, under the caption, and returns the exit code that
// goes with it.
int tell(const Desktop& desktop, Text text);

// `pattern` with each %s replaced by the next of `values`, in order.
std::string fill(const char* pattern, std::initializer_list<std::string> values);

}  // namespace kestrivel

#endif
