#include "app/batch.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "app/messages.h"
#include "app/summary.h"
#include "convert/convert_file.h"
#include "files/files.h"

namespace kestrivel {
namespace {

// True for a name ending in ".bmp" in any case.
bool is_bitmap_name(const std::string& name) {
  constexpr char kExtension[] = ".bmp";
  constexpr std::size_t kLength = sizeof kExtension - 1;
  return name.size() > kLength &&
         std::equal(name.end() - kLength, name.end(), kExtension, [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The files `arguments` stand for: a folder for the bitmaps directly in it, in name
// order; anything else for itself, to be converted or refused as the one-file program
// would.
std::vector<std::string> expand(const std::vector<std::string>& arguments) {
  std::vector<std::string> inputs;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::optional<std::vector<std::string>> names = list_files(argument);
    if (!names) {
      inputs.push_back(argument);
      continue;
    }
    names->erase(std::remove_if(names->begin(), names->end(),
                                [](const std::string& name) { return !is_bitmap_name(name); }),
                 names->end());
    std::sort(names->begin(), names->end());
    std::string folder = argument;
    if (folder.empty() || folder.back() != kDirectorySeparator) folder += kDirectorySeparator;
    for (const std::string& name : *names) inputs.push_back(folder + name);
  }
  return inputs;
}

}  // namespace

int run_batch(const std::vector<std::string>& arguments, const Desktop& desktop,
              const Progress& progress) {
  // arguments: the program path is asked for first, as by the one-file program
  const std::string program_path = desktop.program_path();
  if (arguments.size() < 2) return tell(desktop, Text::kNoFile);
  if (program_path.empty()) return tell(desktop, Text::kWriteFailed);  // nowhere to write

  // inputs: the settings are read once; the list is fixed, and every file on it is
  // protected, before the first mask is written
  MaskFolder folder{program_directory(program_path)};
  std::vector<std::string> inputs;
  for (std::string& path : expand(arguments)) {
    if (folder.protect(path)) inputs.push_back(std::move(path));
  }

  // convert each, until the user stops the batch
  BatchReport report{folder.directory(), inputs.size()};
  for (std::size_t done = 0; done < inputs.size(); ++done) {
    if (!progress.next(done, inputs.size(), inputs[done])) {
      report.stop(inputs.size() - done);
      break;
    }
    report.add(inputs[done], folder.convert(inputs[done]));
  }
  progress.finish();

  // summary: one message, also when every mask was written, since they went elsewhere
  desktop.show_message(report.text(), kCaption);
  return report.complete() ? 0 : 1;
}

}  // namespace kestrivel
