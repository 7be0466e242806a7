#include "naming/output_name.h"

#include <algorithm>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "files/files.h"
#include "files/utf16.h"

namespace kestrivel {
namespace {

// Written when the settings file cannot be opened; only its first number is ever read.
constexpr char kDefaultSettingsLine[] = "1 ::End_Name Variable (Wording is descriptive, unused)";

// Appended to every trimmed base name; the dropped file's own extension is never kept.
constexpr char kMaskSuffix[] = "o8.bmp";

// Where each character of `name` starts, and then the name's end: the start of every code
// point when `name` is valid UTF-8, else of every byte, so that a name in a single-byte
// code page is cut as it always was.
std::vector<std::size_t> character_starts(const std::string& name) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = decode_utf8(name, i).length;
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

// The decimal integer at the start of `settings`, in the stream's syntax: white space, an
// optional sign, digits. The stream fails on text that is no number and on numbers beyond
// 32 bits; then the default.
std::int32_t read_number(std::istream& settings) {
  std::int32_t trim_count = 0;
  if (!(settings >> trim_count)) return kDefaultTrimCount;
  return trim_count;
}

// The text of a UTF-16 stream as the number rule reads it: a unit below 0x80 as that
// character, any other as a character that is neither white space nor a digit.
class Utf16Text final : public std::streambuf {
 public:
  Utf16Text(std::streambuf& source, bool big_endian) : source_(source), big_endian_(big_endian) {}

 protected:
  int_type underflow() override {
    const int_type a = source_.sbumpc();
    const int_type b = source_.sbumpc();
    if (traits_type::eq_int_type(b, traits_type::eof())) return traits_type::eof();
    const int_type unit = big_endian_ ? (a << 8 | b) : (b << 8 | a);
    character_ = unit < 0x80 ? static_cast<char>(unit) : '\x7F';
    setg(&character_, &character_, &character_ + 1);
    return traits_type::to_int_type(character_);
  }

 private:
  std::streambuf& source_;
  bool big_endian_;
  char character_ = 0;
};

}  // namespace

std::int32_t read_trim_count(std::istream& settings) {
  std::streambuf& text = *settings.rdbuf();
  const auto first = text.sgetc();
  if (first != 0xEF && first != 0xFF && first != 0xFE) return read_number(settings);
  // A byte-order mark, as Notepad writes one: UTF-8 "with BOM", or UTF-16 ("Unicode").
  // Any other text that starts with these bytes starts with no number.
  text.sbumpc();
  const auto second = text.sbumpc();
  if (first == 0xEF) {
    return second == 0xBB && text.sbumpc() == 0xBF ? read_number(settings) : kDefaultTrimCount;
  }
  if (second != (first == 0xFF ? 0xFE : 0xFF)) return kDefaultTrimCount;
  Utf16Text utf16{text, first == 0xFE};
  std::istream units{&utf16};
  return read_number(units);
}

std::int32_t load_trim_count(const std::string& program_directory) {
  const std::string settings_path = program_directory + kSettingsFileName;
  if (const Opened opened = open_regular_file(settings_path); opened.file) {
    std::istream settings{opened.file.get()};
    return read_trim_count(settings);
  }
  // Created only where nothing is, and whole or not at all: a file that is there but
  // cannot be read (its permissions, a FIFO, a link, someone else's file) is left as it
  // is, and a disk that fills up leaves no empty settings file behind. Not reported: the
  // default still applies.
  if (const std::unique_ptr<NewFile> created = create_new_file(program_directory)) {
    std::ostream text{created.get()};
    text << kDefaultSettingsLine << kLineEnd;  // the line end of the system's text files
    created->keep_if_new(settings_path);
  }
  return kDefaultTrimCount;
}

std::optional<std::string> derive_output_path(const std::string& program_directory,
                                              const std::string& dropped_path,
                                              std::int32_t trim_count, char separator) {
  const std::size_t separator_index = dropped_path.rfind(separator);
  const std::string base = separator_index == std::string::npos
                               ? dropped_path
                               : dropped_path.substr(separator_index + 1);
  const std::size_t dot_byte = base.rfind('.');
  if (dot_byte == std::string::npos) return std::nullopt;

  // Positions count characters: a character is never cut in half.
  const std::vector<std::size_t> starts = character_starts(base);
  const auto dot_index = std::lower_bound(starts.begin(), starts.end(), dot_byte) - starts.begin();
  // 64-bit, so no 32-bit trim count can overflow the subtraction.
  const std::int64_t cut = static_cast<std::int64_t>(dot_index) - trim_count;
  const auto characters = static_cast<std::int64_t>(starts.size()) - 1;
  if (cut < 0 || cut > characters) return std::nullopt;

  return program_directory + base.substr(0, starts[static_cast<std::size_t>(cut)]) + kMaskSuffix;
}

}  // namespace kestrivel
