// UTF-8 and UTF-16, both ways, for the Windows calls that take and give UTF-16 while the
// program keeps its strings narrow. Built on every system, so that it is tested natively.
#ifndef KESTRIVEL_FILES_UTF16_H
#define KESTRIVEL_FILES_UTF16_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrivel {

// `count` UTF-16 units as UTF-8. A unit that is half of a surrogate pair but stands alone
// (Windows allows such names) becomes the three bytes of its own value, so that
// utf16_from_utf8 gives it back: no name is changed on its way through the program.
std::string utf8_from_utf16(const char16_t* units, std::size_t count);

// The inverse of utf8_from_utf16. A byte that starts no sequence it could have written
// becomes U+FFFD.
std::u16string utf16_from_utf8(const std::string& text);

// Appends the UTF-8 bytes of the code point `value` (at most U+10FFFF) to `out`.
void append_utf8(std::string& out, std::uint32_t value);

// One character of UTF-8: its code point and how many bytes it takes.
struct Utf8Character {
  std::uint32_t value = 0;
  std::size_t length = 0;  // 0: no valid character starts here
};

// The character that starts at `text[at]` when a valid UTF-8 sequence does: its shortest
// form, no surrogate, nothing past U+10FFFF. Else a length of 0.
Utf8Character decode_utf8(const std::string& text, std::size_t at);

#ifdef _WIN32
// `text` as the wide calls of Windows take it, whose wchar_t is a UTF-16 unit.
inline std::wstring wide(const std::string& text) {
  const std::u16string units = utf16_from_utf8(text);
  return std::wstring(units.begin(), units.end());
}
#endif

}  // namespace kestrivel

#endif
