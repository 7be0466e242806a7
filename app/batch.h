// The batch program: every file it is given, and every bitmap in every folder it is given,
// converted in one process, then one summary.
#ifndef KESTRIVEL_APP_BATCH_H
#define KESTRIVEL_APP_BATCH_H

#include <string>
#include <vector>

#include "app/desktop.h"
#include "app/progress.h"

namespace kestrivel {

// Converts each input as the one-file program converts it alone, into the program's
// folder. The inputs are `arguments` after the program's own name: a folder stands for
// the .bmp files directly in it (the extension in any case, in the order natural_less
// gives), or, when it has none, for itself, an input that gets no mask, named in the
// summary with how many subfolders it has; anything else for itself. An input that names a file
// given earlier under the same mask name is counted and converted once. The list is fixed, and no
// mask may replace any file on it, before the first mask is written; a mask whose name an earlier
// input's mask took is not written. Shows exactly one message: the no-file message
// without arguments, the write-failed one when the program's folder cannot be found,
// else the summary, which offers to open the program's folder when a mask went there.
// Returns 0 when every input got its mask, 1 otherwise.
int run_batch(const std::vector<std::string>& arguments, const Desktop& desktop,
              const Progress& progress);

}  // namespace kestrivel

#endif
