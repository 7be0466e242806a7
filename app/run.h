// The one-file program: from the dropped file's path to its mask, or to a message.
#ifndef KESTRIVEL_APP_RUN_H
#define KESTRIVEL_APP_RUN_H

#include <string>
#include <vector>

#include "app/desktop.h"

namespace kestrivel {

// Runs the whole job for `arguments[1]` (`arguments[0]` is the program's own name; further
// arguments are ignored) and returns the exit code: 0 when the mask was written, and after
// the no-file and not-8-bit messages; 1 when no mask name can be made, the mask would
// replace the dropped file, or it could not be written (also when the program's own folder
// cannot be found: nothing is written then, not even the settings file).
int run(const std::vector<std::string>& arguments, const Desktop& desktop);

}  // namespace kestrivel

#endif
