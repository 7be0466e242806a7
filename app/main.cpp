// The program's entry: hands the arguments and the real desktop to the run.
#include "app/platform.h"
#include "app/run.h"

int main(int argc, char** argv) {
  return kestrivel::run(argc, argv, kestrivel::system_platform(argc > 0 ? argv[0] : nullptr));
}
