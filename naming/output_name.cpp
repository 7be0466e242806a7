#include "naming/output_name.h"

#include <fstream>
#include <istream>

namespace kestrivel {
namespace {

// Written when the settings file cannot be opened; only its first number is ever read.
constexpr char kDefaultSettingsLine[] = "1 ::End_Name Variable (Wording is descriptive, unused)";

// Appended to every trimmed base name; the dropped file's own extension is never kept.
constexpr char kMaskSuffix[] = "o8.bmp";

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
  // Text mode, so the line ends as the system's text files do (CR LF on Windows).
  std::ofstream created{settings_path, std::ios::out | std::ios::trunc};
  created << kDefaultSettingsLine << '\n';
  // A settings file that cannot be created is not reported: the default still applies.
  return kDefaultTrimCount;
}

std::optional<std::string> derive_output_path(const std::string& program_directory,
                                              const std::string& dropped_path,
                                              std::int32_t trim_count, char separator) {
  const std::size_t separator_index = dropped_path.rfind(separator);
  const std::string base_name = separator_index == std::string::npos
                                    ? dropped_path
                                    : dropped_path.substr(separator_index + 1);
  const std::size_t dot_index = base_name.rfind('.');
  if (dot_index == std::string::npos) return std::nullopt;

  // 64-bit, so no 32-bit trim count can overflow the subtraction.
  const std::int64_t cut = static_cast<std::int64_t>(dot_index) - trim_count;
  if (cut < 0 || cut > static_cast<std::int64_t>(base_name.size())) return std::nullopt;

  return program_directory + base_name.substr(0, static_cast<std::size_t>(cut)) + kMaskSuffix;
}

}  // namespace kestrivel
