// Names as a folder that ignores case compares them: FAT and exFAT compare names by an
// upper-case table, which for the names people use is Unicode's simple upper-case mapping.
#ifndef KESTRIVEL_FILES_UPPER_CASE_H
#define KESTRIVEL_FILES_UPPER_CASE_H

#include <cstdint>
#include <string>

namespace kestrivel {

// The simple upper case of one code point in Unicode's data (Unicode 15.0); the code point
// itself where it has none.
std::uint32_t upper_case(std::uint32_t value);

// `text` (UTF-8) with every character upper-cased by upper_case; a byte that is part of no
// valid character is kept as it is.
std::string upper_case(const std::string& text);

}  // namespace kestrivel

#endif
