// The options both programs answer for themselves: their help and their version. A
// program that takes file names takes an option only where no file answers to its name,
// so that no file a user drops is ever taken for an option.
#ifndef KESTRIVEL_APP_OPTIONS_H
#define KESTRIVEL_APP_OPTIONS_H

#include <optional>
#include <string>
#include <vector>

#include "app/messages.h"

namespace kestrivel {

// What `arguments` (the program's own path first) ask for: `usage` for "--help" or "-h",
// the version for "--version", each only as the sole argument and only where nothing
// stands at that name; nothing otherwise.
std::optional<std::string> option_asked(const std::vector<std::string>& arguments, Text usage);

}  // namespace kestrivel

#endif
