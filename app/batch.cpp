#include "app/batch.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <optional>

#include "app/messages.h"
#include "app/name_order.h"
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

// One input of a batch: a path to convert, one refused as it was listed, or a folder with
// no bitmap directly in it and how many folders it holds.
struct Input {
  std::string path;
  std::optional<Outcome> refused;
  std::optional<std::size_t> empty_folder;
};

// The inputs `arguments` stand for: a folder for the bitmaps directly in it, in the order
// a file manager shows them, or for itself when it has none; a folder that cannot be
// read, and an empty argument, for themselves, refused as what they are; anything else for itself,
// to be converted or refused as the one-file program would. Ends early, with what it found, when
// the user asks the batch to stop.
std::vector<Input> expand(const std::vector<std::string>& arguments, const Progress& progress) {
  std::vector<Input> inputs;
  for (std::size_t i = 1; i < arguments.size() && progress.listing(inputs.size()); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty()) {
      inputs.push_back({argument, Outcome::kEmptyPath, std::nullopt});
      continue;
    }
    Listing listing = list_files(argument);
    if (listing.kind != Listing::Kind::kFolder) {
      const bool unreadable = listing.kind == Listing::Kind::kUnreadable;
      inputs.push_back({argument, unreadable ? std::optional(Outcome::kUnreadable) : std::nullopt,
                        std::nullopt});
      continue;
    }
    std::vector<std::string>& names = listing.names;
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return !is_bitmap_name(name); }),
                names.end());
    if (names.empty()) {
      inputs.push_back({argument, std::nullopt, listing.folders});
      continue;
    }
    std::sort(names.begin(), names.end(), natural_less);
    std::string folder = argument;
    if (folder.back() != kDirectorySeparator) folder += kDirectorySeparator;
    for (const std::string& name : names) {
      inputs.push_back({folder + name, std::nullopt, std::nullopt});
    }
  }
  return inputs;
}

// The batch itself; the caller turns a lack of memory into its message.
int run_batch_unguarded(const std::vector<std::string>& arguments, const Desktop& desktop,
                        const Progress& progress) {
  // arguments: the program path is asked for first, as by the one-file program
  const std::string program_path = desktop.program_path();
  if (arguments.size() < 2) return tell(desktop, Text::kNoFile);
  if (program_path.empty()) return tell(desktop, Text::kWriteFailed);  // nowhere to write

  // inputs: the settings are read once; the list is fixed, and every file on it is
  // protected, before the first mask is written; a file given again is counted, once
  MaskFolder folder{program_directory(program_path)};
  BatchReport report{folder.directory()};
  std::vector<Input> inputs;
  for (Input& input : expand(arguments, progress)) {
    if (!progress.listing(inputs.size())) break;
    if (input.refused || input.empty_folder || folder.list(input.path)) {
      inputs.push_back(std::move(input));
    } else {
      report.given_twice(input.path);
    }
  }
  // The user may have stopped the batch while it was listing: then nothing is converted.
  const bool listed = progress.listing(inputs.size());

  // convert each, until the user stops the batch
  std::size_t done = 0;
  for (; listed && done < inputs.size(); ++done) {
    const Input& input = inputs[done];
    if (!progress.next(done, inputs.size(), input.path)) {
      report.stop(inputs.size() - done);
      break;
    }
    if (input.empty_folder) {
      report.empty_folder(input.path, *input.empty_folder);
    } else {
      report.add(input.path, input.refused ? Converted{*input.refused, {}, {}, false}
                                           : folder.convert(input.path));
    }
  }
  if (!listed) report.stop_listing(inputs.size());
  progress.finish(done, inputs.size());

  // summary: one message, also when every mask was written, since they went elsewhere;
  // it offers to open that folder, and opens it only when the user says so
  const char* offer = report.written() > 0 ? text_of(Text::kOpenFolder) : nullptr;
  if (desktop.show_summary(report.text(), offer, kCaption)) desktop.open_folder(folder.directory());
  return report.complete() ? 0 : 1;
}

}  // namespace

int run_batch(const std::vector<std::string>& arguments, const Desktop& desktop,
              const Progress& progress) {
  // As for the one-file program: memory runs out only where no new file is left by it.
  try {
    return run_batch_unguarded(arguments, desktop, progress);
  } catch (const std::bad_alloc&) {
    progress.finish(0, 0);
    return tell(desktop, Text::kWriteFailed);
  }
}

}  // namespace kestrivel
