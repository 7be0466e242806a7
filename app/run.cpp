#include "app/run.h"

#include <new>

#include "app/messages.h"
#include "app/options.h"
#include "convert/convert_file.h"

namespace kestrivel {
namespace {

// The one-file program's message for each outcome but success: the few it has always had.
Text message_for(Outcome outcome) {
  switch (outcome) {
    case Outcome::kNot8Bit:
    case Outcome::kUnreadable:
      return Text::kNot8Bit;
    case Outcome::kEmptyPath:  // an empty name has no dot
    case Outcome::kNoMaskName:
      return Text::kNoMaskName;
    case Outcome::kWouldReplaceDropped:
      return Text::kWouldReplaceDropped;
    default:  // kNameTooLong, kWriteFailed; a single file takes no name from another, and
              // is no mask of its own run
      return Text::kWriteFailed;
  }
}

// The run itself; the caller turns a lack of memory into its message.
int run_unguarded(const std::vector<std::string>& arguments, const Desktop& desktop) {
  // arguments: the program path is asked for first, on every run
  const std::string program_path = desktop.program_path();
  if (arguments.size() < 2) return tell(desktop, Text::kNoFile);
  // Only the first argument is the dropped file; the rest are never looked at.
  if (const auto asked = option_asked(arguments, Text::kUsage, "kestrivel", 1)) {
    return answer(desktop, *asked);
  }
  const std::string& dropped_path = arguments[1];
  if (program_path.empty()) return tell(desktop, Text::kWriteFailed);  // nowhere to write

  // naming: the settings file is read or created before the dropped file is opened
  MaskFolder folder{program_directory(program_path)};

  // convert: the dropped file is listed first, so that no mask replaces it, nor the file
  // it leads to when it is a link, by any name
  folder.list(dropped_path);
  const Converted converted = folder.convert(dropped_path);

  // message: success is silent, but for a file kept aside from the mask's name
  if (converted.outcome != Outcome::kWritten) return tell(desktop, message_for(converted.outcome));
  if (!converted.kept_as.empty()) {
    desktop.show_message(fill(text_of(Text::kKeptMessage), {converted.kept_as}), kCaption);
  }
  return 0;
}

}  // namespace

int run(const std::vector<std::string>& arguments, const Desktop& desktop) {
  // Memory runs out only before a new file exists or while none does (a new file takes
  // its memory first, and one in the middle of unwinding removes itself): the mask could
  // not be written.
  try {
    return run_unguarded(arguments, desktop);
  } catch (const std::bad_alloc&) {
    return tell(desktop, Text::kWriteFailed);
  }
}

}  // namespace kestrivel
