// The batch program's entry: hands the arguments, the real desktop and its way of showing
// progress to the batch.
#include "app/batch.h"
#include "app/desktop.h"
#include "app/progress.h"

int KESTRIVEL_MAIN(int argc, kestrivel::NativeChar** argv) {
  const std::vector<std::string> arguments = kestrivel::program_arguments(argc, argv);
  return kestrivel::run_batch(arguments, kestrivel::system_desktop(arguments),
                              kestrivel::system_progress());
}
