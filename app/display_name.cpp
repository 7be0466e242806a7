#include "app/display_name.h"

#include "files/utf16.h"

namespace kestrivel {
namespace {

// The characters display_name hides: C0 controls, DEL and C1 controls, the line and
// paragraph separators.
bool hidden(std::uint32_t value) {
  return value < 0x20 || (value >= 0x7F && value <= 0x9F) || value == 0x2028 || value == 0x2029;
}

}  // namespace

std::string display_name(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character character = decode_utf8(text, i);
    if (character.length == 0 || hidden(character.value)) {
      shown += '?';
      i += character.length == 0 ? 1 : character.length;
    } else {
      shown.append(text, i, character.length);
      i += character.length;
    }
  }
  return shown;
}

}  // namespace kestrivel
