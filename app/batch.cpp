#include "app/batch.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <optional>

#include "app/messages.h"
#include "app/name_order.h"
#include "app/options.h"
#include "app/summary.h"
#include "convert/convert_file.h"
#include "files/files.h"

namespace kestrivel {
namespace {

constexpr const char* kExtensions[] = {".bmp", ".png", ".gif"};

// True for a name ending in ".bmp", ".png" or ".gif", in any case: what a folder gives.
bool is_input_name(const std::string& name) {
  constexpr std::size_t kLength = 4;
  return name.size() > kLength &&
         std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* extension) {
           return std::equal(name.end() - kLength, name.end(), extension, [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
         });
}

// One input of a batch: a path to convert, one refused as it was listed, or a folder with
// no bitmap directly in it and how many folders it holds.
struct Input {
  std::string path;
  std::optional<Outcome> refused;
  FileError error = FileError::kNone;  // for a refusal, why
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
      inputs.push_back({argument, Outcome::kEmptyPath, FileError::kNone, std::nullopt});
      continue;
    }
    Listing listing = list_files(
        argument, [&](std::size_t found) { return progress.listing(inputs.size() + found); });
    if (listing.kind != Listing::Kind::kFolder) {
      const bool unreadable = listing.kind == Listing::Kind::kUnreadable;
      inputs.push_back({argument, unreadable ? std::optional(Outcome::kUnreadable) : std::nullopt,
                        listing.cause, std::nullopt});
      continue;
    }
    std::vector<std::string>& names = listing.names;
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return !is_input_name(name); }),
                names.end());
    if (names.empty()) {
      inputs.push_back({argument, std::nullopt, FileError::kNone, listing.folders});
      continue;
    }
    std::sort(names.begin(), names.end(), natural_less);
    std::string folder = argument;
    if (folder.back() != kDirectorySeparator) folder += kDirectorySeparator;
    for (const std::string& name : names) {
      inputs.push_back({folder + name, std::nullopt, FileError::kNone, std::nullopt});
    }
  }
  return inputs;
}

// An input refused with `outcome` for the reason `error`.
Converted refused(Outcome outcome, FileError error) {
  Converted converted;
  converted.outcome = outcome;
  converted.error = error;
  return converted;
}

// `converted`, unless it found no mask name for a path that names nothing: that input is
// missing, whatever its name. (The one-file program says no mask name without opening it.)
Converted missing_or(Converted converted, const std::string& path) {
  if (converted.outcome != Outcome::kNoMaskName) return converted;
  const Opened opened = open_regular_file(path);
  return opened.error == OpenError::kUnreadable ? refused(Outcome::kUnreadable, opened.cause)
                                                : converted;
}

// What the batch was given, in a few words: the first input's last name, and how many more.
std::string what_was_given(const std::vector<std::string>& arguments) {
  std::string first = arguments[1];
  while (first.size() > 1 && first.back() == kDirectorySeparator) first.pop_back();
  first = base_name(first).empty() ? first : base_name(first);
  return arguments.size() == 2
             ? first
             : fill(text_of(Text::kAndMoreInputs), {first, std::to_string(arguments.size() - 2)});
}

// How far a batch came: the inputs found, whether the list was complete, and how many of
// them were done.
struct Reached {
  std::size_t found = 0;
  bool listed = false;
  std::size_t done = 0;
};

// Lists the inputs `arguments` stand for and converts each into the folder `directory`,
// as far as the user lets it and memory lasts, counting each in `report`; `reached` says
// how far it came, also when memory ran out (std::bad_alloc). Everything it holds is let
// go when it returns or throws, so that the summary has that memory.
void convert_all(const std::vector<std::string>& arguments, const std::string& directory,
                 const Pictures& pictures, const Progress& progress, BatchReport& report,
                 Reached& reached) {
  // inputs: the settings are read once; the list is fixed, and every file on it is
  // protected, before the first mask is written; a file given again is counted, once
  MaskFolder folder{directory, pictures};
  std::vector<Input> inputs;
  for (Input& input : expand(arguments, progress)) {
    if (!progress.listing(inputs.size())) break;
    if (input.refused || input.empty_folder || folder.list(input.path)) {
      inputs.push_back(std::move(input));
      reached.found = inputs.size();
    } else {
      report.given_twice(input.path);
    }
  }
  // The user may have stopped the batch while it was listing: then nothing is converted.
  const bool listed = progress.listing(inputs.size());
  // The report file, under a name no dropped file has, from here on.
  report.start_file([&folder](const std::string& name) { return folder.is_dropped(name); });
  if (!listed) {
    report.stop_listing(inputs.size());
    for (const Input& input : inputs) report.left(input.path);
    return;
  }
  reached.listed = true;

  // convert each, until the user stops the batch or the folder can safely convert no more
  for (std::size_t& done = reached.done; done < inputs.size(); ++done) {
    const Input& input = inputs[done];
    if (!progress.next(done, inputs.size(), input.path)) {
      report.stop(inputs.size() - done);
      for (std::size_t rest = done; rest < inputs.size(); ++rest) report.left(inputs[rest].path);
      return;
    }
    if (input.empty_folder) {
      report.empty_folder(input.path, *input.empty_folder);
    } else {
      report.add(input.path, input.refused ? refused(*input.refused, input.error)
                                           : missing_or(folder.convert(input.path), input.path));
    }
    if (folder.exhausted()) {  // this input's mask is written and counted
      ++done;
      throw std::bad_alloc();
    }
  }
}

// The batch itself; the caller turns a lack of memory before the report exists, or while
// the summary is made, into its message.
int run_batch_unguarded(std::vector<std::string> arguments, const Desktop& desktop,
                        const Progress& progress, bool& finished) {
  // arguments: the program path is asked for first, as by the one-file program
  const std::string program_path = desktop.program_path();
  Pictures pictures;
  if (arguments.size() >= 2) {
    if (const auto wrong_key = take_key(arguments, pictures.key))
      return answer(desktop, *wrong_key);
  }
  if (arguments.size() < 2) return tell(desktop, Text::kNoFile);
  if (const auto asked =
          option_asked(arguments, Text::kBatchUsage, "kestrivel-batch", arguments.size())) {
    return answer(desktop, *asked);
  }
  if (program_path.empty()) return tell(desktop, Text::kWriteFailed);  // nowhere to write
  if (progress.titled) progress.titled(what_was_given(arguments));

  // The report first, with the memory it needs; memory that runs out after that ends the
  // conversions, not the report. Every input is counted, the rest as left as they were.
  const std::string directory = program_directory(program_path);
  BatchReport report{directory};
  Reached reached;
  try {
    convert_all(arguments, directory, pictures, progress, report, reached);
  } catch (const std::bad_alloc&) {
    report.out_of_memory(reached.done, reached.found, !reached.listed);
  }
  report.finish_file();
  const int exit_code = report.complete() ? 0 : 1;
  progress.finish(reached.done, reached.found, report.ending(), report.failed(), exit_code);
  finished = true;

  // summary: one message, also when every mask was written, since they went elsewhere. Where
  // the progress is on screen, the summary takes its place, beside the ending it shows, and
  // offers the folder (where masks went) and the report (where it names a file); otherwise
  // it is a message that offers the report, else the folder. Each opens only on the user's word.
  const bool offer = report.written() > 0;
  const std::string report_path = report.report_names_files() ? report.file_path() : "";
  std::optional<bool> open = progress.summarise
                                 ? progress.summarise(report.text(false), offer, report_path)
                                 : std::nullopt;
  if (open) {
    if (*open) desktop.open_path(directory);
  } else if (desktop.show_summary(report.text(),
                                  !report_path.empty() ? text_of(Text::kOpenReport)
                                  : offer              ? text_of(Text::kOpenFolder)
                                                       : nullptr,
                                  kCaption)) {
    desktop.open_path(report_path.empty() ? directory : report_path);
  }
  return exit_code;
}

}  // namespace

int run_batch(const std::vector<std::string>& arguments, const Desktop& desktop,
              const Progress& progress) {
  // As for the one-file program: memory runs out only where no new file is left by it.
  // Here it ran out before the report existed, or while the summary was made: the one
  // message that fits both.
  bool finished = false;
  try {
    return run_batch_unguarded(arguments, desktop, progress, finished);
  } catch (const std::bad_alloc&) {
    if (!finished) progress.finish(0, 0, {}, true, 1);
    return tell(desktop, Text::kWriteFailed);
  }
}

}  // namespace kestrivel
