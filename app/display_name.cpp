#include "app/display_name.h"

#include <algorithm>

#include "files/utf16.h"

namespace kestrivel {
namespace {

// Characters that draw nothing (Unicode 15.0): the format characters (category Cf) and
// the default-ignorable code points (DerivedCoreProperties.txt), first and last of each
// run. They may reorder, hide or split what is around them: with U+202E RIGHT-TO-LEFT
// OVERRIDE, "gnp.exe_c.bmp" reads as a name ending ".png", and the names after it on its
// line are reversed too; with U+3164 HANGUL FILLER or a variation selector, two different
// names read alike.
struct Run {
  std::uint32_t first;
  std::uint32_t last;
};
constexpr Run kInvisible[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},
    {0x202A, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

// A character that draws nothing and can disguise a name. The two joiners (U+200C,
// U+200D) are shown: Persian, the Indic scripts and emoji sequences need them, and they
// move nothing.
bool disguising(std::uint32_t value) {
  if (value < kInvisible[0].first || value == 0x200C || value == 0x200D) return false;
  for (const auto& run : kInvisible) {
    if (value >= run.first && value <= run.last) return true;
  }
  return false;
}

// The characters display_name hides: C0 controls, DEL and C1 controls, the line and
// paragraph separators, and the characters that draw nothing and can disguise a name.
bool hidden(std::uint32_t value) {
  return value < 0x20 || (value >= 0x7F && value <= 0x9F) || value == 0x2028 || value == 0x2029 ||
         disguising(value);
}

// Calls `shown(at, length)` for each character display_name shows of `text` from its byte
// `from` on: its bytes in `text`, or a length of 0 for a '?'.
template <typename Shown>
void each_shown(const std::string& text, std::size_t from, const Shown& shown) {
  for (std::size_t i = from; i < text.size();) {
    const Utf8Character character = decode_utf8(text, i);
    if (character.length == 0 || hidden(character.value)) {
      shown(i, std::size_t{0});
      i += character.length == 0 ? 1 : character.length;
    } else {
      shown(i, character.length);
      i += character.length;
    }
  }
}

// Appends one character as each_shown gives it.
void append_shown(std::string& out, const std::string& text, std::size_t at, std::size_t length) {
  if (length == 0) {
    out += '?';
  } else {
    out.append(text, at, length);
  }
}

}  // namespace

std::string display_name(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  each_shown(text, 0,
             [&](std::size_t at, std::size_t length) { append_shown(shown, text, at, length); });
  return shown;
}

void append_short_name(std::string& out, const std::string& text, std::size_t from,
                       std::size_t longest) {
  // How many characters are shown, and how many from the last dot on.
  std::size_t characters = 0;
  std::size_t last_dot = 0;
  bool has_dot = false;
  each_shown(text, from, [&](std::size_t at, std::size_t length) {
    if (length == 1 && text[at] == '.') {
      last_dot = characters;
      has_dot = true;
    }
    ++characters;
  });
  std::size_t head = characters;
  std::size_t tail = 0;
  if (characters > longest && longest >= 3) {
    tail = longest / 3;
    if (has_dot) tail = std::max(tail, std::min(characters - last_dot, longest / 2));
    head = longest - 1 - tail;
  }
  std::size_t index = 0;
  each_shown(text, from, [&](std::size_t at, std::size_t length) {
    if (index == head && tail > 0) out += "\xE2\x80\xA6";  // "…"
    if (index < head || index >= characters - tail) append_shown(out, text, at, length);
    ++index;
  });
}

std::string short_name(const std::string& text, std::size_t longest) {
  std::string shown;
  shown.reserve(text.size());
  append_short_name(shown, text, 0, longest);
  return shown;
}

}  // namespace kestrivel
