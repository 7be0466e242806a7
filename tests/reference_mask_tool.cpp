// The mask of an 8-bit bitmap as the tests' own reference writes it (reference_mask.h),
// independently of the programs: what the end-to-end scripts compare the programs' masks
// with, on Linux and on Windows alike.
// Usage: reference_mask BITMAP MASK   Exit code 1 when BITMAP cannot be read or is not 8-bit.
#include <fstream>
#include <iterator>

#include "reference_mask.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in{argv[1], std::ios::binary};
  if (!in.is_open()) return 1;
  const kestrivel::reference::Bytes bitmap((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
  const bool eight_bit = bitmap.size() > 28 && bitmap.at(28) == 8;
  if (!eight_bit) return 1;
  const kestrivel::reference::Bytes mask = kestrivel::reference::mask(bitmap);
  std::ofstream out{argv[2], std::ios::binary | std::ios::trunc};
  out.write(reinterpret_cast<const char*>(mask.data()), static_cast<std::streamsize>(mask.size()));
  return out ? 0 : 1;
}
