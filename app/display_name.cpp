#include "app/display_name.h"

#include "files/utf16.h"

namespace kestrivel {
namespace {

// Unicode's format characters (category Cf, Unicode 15.0), first and last of each run.
// They draw nothing, and may reorder, hide or split what is around them: with U+202E
// RIGHT-TO-LEFT OVERRIDE, "gnp.exe_c.bmp" reads as a name ending ".png", and the names
// after it on its line are reversed too.
struct Run {
  std::uint32_t first;
  std::uint32_t last;
};
constexpr Run kFormat[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// A format character that can disguise a name. The two joiners (U+200C, U+200D) are
// shown: Persian, the Indic scripts and emoji sequences need them, and they move nothing.
bool disguising(std::uint32_t value) {
  if (value < kFormat[0].first || value == 0x200C || value == 0x200D) return false;
  for (const auto& run : kFormat) {
    if (value >= run.first && value <= run.last) return true;
  }
  return false;
}

// The characters display_name hides: C0 controls, DEL and C1 controls, the line and
// paragraph separators, and the format characters that can disguise a name.
bool hidden(std::uint32_t value) {
  return value < 0x20 || (value >= 0x7F && value <= 0x9F) || value == 0x2028 || value == 0x2029 ||
         disguising(value);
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
