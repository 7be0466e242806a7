// The batch program's entry: hands the arguments, the real desktop and its way of showing
// progress to the batch. The progress comes first: on Windows its window counts its one
// second from the start, also while the arguments' short 8.3 names are made long, which
// on a slow share is where the first seconds go.
#include "app/batch.h"
#include "app/desktop.h"
#include "app/progress.h"

int KESTRIVEL_MAIN(int argc, kestrivel::NativeChar** argv) {
  const kestrivel::Progress progress = kestrivel::system_progress();
  const std::vector<std::string> arguments = kestrivel::program_arguments(argc, argv);
  return kestrivel::run_batch(arguments, kestrivel::system_desktop(arguments), progress);
}
