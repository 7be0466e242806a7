// One run of the program: from the dropped file's path to its mask, or to a message.
#ifndef KESTRIVEL_APP_RUN_H
#define KESTRIVEL_APP_RUN_H

#include "app/platform.h"

namespace kestrivel {

// Runs the whole job for `argv[1]` (further arguments are ignored) and returns the exit
// code: 0 when the mask was written, and after the no-file and not-8-bit messages; 1 when
// no mask name can be made, the mask would replace the dropped file, or writing it failed.
int run(int argc, const char* const* argv, const Platform& platform);

}  // namespace kestrivel

#endif
