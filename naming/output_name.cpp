#include "naming/output_name.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "app/platform.h"

namespace kestrivel {
namespace {

// Written when the settings file cannot be opened; only its first number is ever read.
constexpr char kDefaultSettingsLine[] = "1 ::End_Name Variable (Wording is descriptive, unused)";

// Appended to every trimmed base name; the dropped file's own extension is never kept.
constexpr char kMaskSuffix[] = "o8.bmp";

// The length of the valid UTF-8 sequence at name[i], or 0 where there is none. Valid
// means the shortest form, no surrogates, nothing past U+10FFFF.
std::size_t utf8_length(const std::string& name, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(name[i + k]); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC2 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF5 ? 4
                                           : 0;
  if (length == 0 || i + length > name.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
  }
  const bool out_of_range = (lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0) ||
                            (lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90);
  return out_of_range ? 0 : length;
}

// Where each character of `name` starts, and then the name's end: the start of every code
// point when `name` is valid UTF-8, else of every byte, so that a name in a single-byte
// code page is cut as it always was.
std::vector<std::size_t> character_starts(const std::string& name) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = utf8_length(name, i);
    if (length == 0) {
      starts.resize(name.size());
      for (std::size_t k = 0; k < name.size(); ++k) starts[k] = k;
      break;
    }
    starts.push_back(i);
    i += length;
  }
  starts.push_back(name.size());
  return starts;
}

}  // namespace

std::int32_t read_trim_count(std::istream& settings) {
  std::int32_t trim_count = 0;
  // The stream fails on text that is no number and on numbers beyond 32 bits.
  if (!(settings >> trim_count)) return kDefaultTrimCount;
  return trim_count;
}

std::int32_t load_trim_count(const std::string& program_directory) {
  const std::string settings_path = program_directory + kSettingsFileName;
  if (std::ifstream settings{settings_path}; settings.is_open()) {
    return read_trim_count(settings);
  }
  // Created or emptied, but never through a link at its name: someone who can write to the
  // program's folder could otherwise have the run write a file of their choosing. A
  // settings file that cannot be created is not reported: the default still applies.
  if (const std::unique_ptr<WrittenFile> created = create_or_empty_file(settings_path)) {
    std::ostream text{created.get()};
    text << kDefaultSettingsLine << kLineEnd;  // the line end of the system's text files
    created->close();
  }
  return kDefaultTrimCount;
}

std::optional<std::string> derive_output_path(const std::string& program_directory,
                                              const std::string& dropped_path,
                                              std::int32_t trim_count, char separator) {
  const std::size_t separator_index = dropped_path.rfind(separator);
  const std::string base_name = separator_index == std::string::npos
                                    ? dropped_path
                                    : dropped_path.substr(separator_index + 1);
  const std::size_t dot_byte = base_name.rfind('.');
  if (dot_byte == std::string::npos) return std::nullopt;

  // Positions count characters: a character is never cut in half.
  const std::vector<std::size_t> starts = character_starts(base_name);
  const auto dot_index = std::lower_bound(starts.begin(), starts.end(), dot_byte) - starts.begin();
  // 64-bit, so no 32-bit trim count can overflow the subtraction.
  const std::int64_t cut = static_cast<std::int64_t>(dot_index) - trim_count;
  const auto characters = static_cast<std::int64_t>(starts.size()) - 1;
  if (cut < 0 || cut > characters) return std::nullopt;

  return program_directory + base_name.substr(0, starts[static_cast<std::size_t>(cut)]) +
         kMaskSuffix;
}

}  // namespace kestrivel
