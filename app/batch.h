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
// the .bmp files directly in it (the extension in any case, in name order), anything else
// for itself; the same file given twice is converted once. The list is fixed, and no mask
// may replace any file on it, before the first mask is written; a mask whose name an
// earlier file's mask took is not written. Shows exactly one message: the no-file message
// without arguments, the write-failed one when the program's folder cannot be found, else
// the summary. Returns 0 when every input got its mask, 1 otherwise.
int run_batch(const std::vector<std::string>& arguments, const Desktop& desktop,
              const Progress& progress);

}  // namespace kestrivel

#endif
