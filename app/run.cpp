#include "app/run.h"

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "mask/mask_converter.h"
#include "naming/output_name.h"

namespace kestrivel {
namespace {

// Every text the user can see, and the exit code that goes with each.
constexpr char kCaption[] = "KESTRIVEL";

enum class Message { kNoFile, kNot8Bit, kNoMaskName, kWouldReplaceSource, kWriteFailed };

struct MessageEntry {
  const char* text;
  int exit_code;
};

constexpr MessageEntry kMessages[] = {
    {"Error. Please drop file onto application window (drag n' drop)", 0},
    {"File is not an 8bit bmp! Click OK to close. ..", 0},
    {"Cannot make a mask name for this file! Click OK to close. ..", 1},
    {"The mask would replace the dropped file! Click OK to close. ..", 1},
    {"Could not write the mask file! Click OK to close. ..", 1},
};

int tell(const Platform& platform, Message message) {
  const MessageEntry& entry = kMessages[static_cast<int>(message)];
  platform.show_message(entry.text, kCaption);
  return entry.exit_code;
}

// The program path up to and including its last separator; empty when it has none.
std::string directory_of(const std::string& program_path) {
  const std::size_t separator_index = program_path.rfind(kDirectorySeparator);
  return separator_index == std::string::npos ? std::string{}
                                              : program_path.substr(0, separator_index + 1);
}

// Writes the mask into a new file of its own beside its final name, and moves it there only
// when it is complete, so a failure part-way leaves any earlier mask as it was and no
// partial file behind. The file is created, never opened: a link planted at its name, or
// at any name, is never written through; the move replaces a link at the mask's name.
ConversionResult write_mask_file(const std::string& dropped_path, const std::string& output_path,
                                 const std::string& directory) {
  if (!path_fits(output_path)) return ConversionResult::kWriteFailed;
  std::string temporary;
  ConversionResult result = convert_to_mask(dropped_path, [&](std::istream& input) {
    const std::unique_ptr<WrittenFile> file = create_temporary_file(directory, temporary);
    if (!file) return false;
    std::ostream output{file.get()};
    const bool written = write_mask(input, output);
    return file->close() && written;
  });
  if (result == ConversionResult::kConverted && !replace_file(temporary, output_path)) {
    result = ConversionResult::kWriteFailed;
  }
  if (result == ConversionResult::kWriteFailed && !temporary.empty()) {
    std::remove(temporary.c_str());
  }
  return result;
}

}  // namespace

int run(int argc, const char* const* argv, const Platform& platform) {
  // arguments: the program path is asked for first, on every run
  const std::string program_path = platform.program_path();
  if (argc < 2 || argv[1] == nullptr) return tell(platform, Message::kNoFile);
  const std::string dropped_path = argv[1];

  // naming: the settings file is read or created before the dropped file is opened
  const std::string directory = directory_of(program_path);
  const std::int32_t trim_count = load_trim_count(directory);
  const std::optional<std::string> output_path =
      derive_output_path(directory, dropped_path, trim_count, kDirectorySeparator);
  if (!output_path) return tell(platform, Message::kNoMaskName);
  if (same_file(dropped_path, *output_path)) return tell(platform, Message::kWouldReplaceSource);

  // convert
  switch (write_mask_file(dropped_path, *output_path, directory)) {
    case ConversionResult::kConverted:
      return 0;  // success is silent
    case ConversionResult::kNot8Bit:
      return tell(platform, Message::kNot8Bit);
    case ConversionResult::kWriteFailed:
      break;
  }
  return tell(platform, Message::kWriteFailed);
}

}  // namespace kestrivel
