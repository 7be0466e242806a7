// The options both programs answer for themselves: their help and their version, and a
// word on any other option. A program that takes file names takes an argument for an
// option only where no file answers to its name, so that no file a user drops is ever
// taken for an option.
#ifndef KESTRIVEL_APP_OPTIONS_H
#define KESTRIVEL_APP_OPTIONS_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/messages.h"
#include "picture/picture.h"

namespace kestrivel {

// What a command line asks for instead of files: a text to show.
struct Answer {
  std::string text;
  bool error = false;  // an unknown option: told as a message, exit code 1
};

// What `arguments` (the program's own path first) ask for, where nothing stands at the
// name of the argument in question: `usage` for "--help" or "-h", `program`'s name and
// version for "--version", each only as the sole argument; and for any other argument of
// the first `considered` that starts with '-' and has more after it, that it is no option
// (exit code 1). Nothing otherwise: the arguments are files.
std::optional<Answer> option_asked(const std::vector<std::string>& arguments, Text usage,
                                   const char* program, std::size_t considered);

// Takes "--key RRGGBB" off the front of `arguments` (after the program's path, where nothing
// stands at the name "--key") into `key`. A text to show (exit code 1) when the colour is
// missing or no six hex digits; nothing otherwise, the arguments as they were where the
// first is no "--key".
std::optional<Answer> take_key(std::vector<std::string>& arguments, std::optional<Rgb>& key);

// Shows `answer` (help and version as text the user asked for, on standard output where
// there is one; an unknown option as a message) and returns the run's exit code.
int answer(const Desktop& desktop, const Answer& answer);

}  // namespace kestrivel

#endif
