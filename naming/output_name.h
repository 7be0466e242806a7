// Where the mask goes and what it is called: the trim-count settings file beside the
// program, and the output path derived from it.
#ifndef KESTRIVEL_NAMING_OUTPUT_NAME_H
#define KESTRIVEL_NAMING_OUTPUT_NAME_H

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace kestrivel {

// Name of the settings file, looked for in the program directory.
inline constexpr char kSettingsFileName[] = "vaskel_variable.ini";

// The trim count used when the settings file cannot be opened or holds no usable number.
inline constexpr std::int32_t kDefaultTrimCount = 1;

// Reads the trim count from the start of `settings`: leading white space, an optional sign
// and decimal digits; the rest is ignored. A byte-order mark first is skipped, and text in
// UTF-16 with its mark is read as the same text. Returns kDefaultTrimCount when the text
// does not begin with a decimal integer that fits in 32 bits.
std::int32_t read_trim_count(std::istream& settings);

// Loads the trim count from `program_directory` + kSettingsFileName (the directory ends
// with its separator). A regular file there is read and never changed. When nothing is
// there, the file is created with the default line, whole or not at all. Anything else
// there (a file that cannot be read, a FIFO, a folder) is left as it is. Returns
// kDefaultTrimCount whenever the file is not read.
std::int32_t load_trim_count(const std::string& program_directory);

// The mask's path: `program_directory`, then the base name of `dropped_path` (after its
// last `separator`) cut at its last dot and `trim_count` characters before it, then
// "o8.bmp". Characters are code points when the base name is valid UTF-8, else bytes.
// Empty when the base name has no dot or the cut falls outside it. The file system is not
// consulted.
std::optional<std::string> derive_output_path(const std::string& program_directory,
                                              const std::string& dropped_path,
                                              std::int32_t trim_count, char separator);

}  // namespace kestrivel

#endif
