// The one-file program's entry: hands the arguments and the real desktop to the run.
#include "app/desktop.h"
#include "app/run.h"

int KESTRIVEL_MAIN(int argc, kestrivel::NativeChar** argv) {
  const std::vector<std::string> arguments = kestrivel::program_arguments(argc, argv);
  return kestrivel::run(arguments, kestrivel::system_desktop(arguments));
}
