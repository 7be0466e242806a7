#include "app/options.h"

#include <algorithm>

#include "files/files.h"

namespace kestrivel {
namespace {

// A file, folder or link of that name (a dangling one too), or a name the system could not
// answer for, is taken as the input it may be.
bool names_nothing(const std::string& argument) { return presence(argument) == Presence::kAbsent; }

bool looks_like_option(const std::string& argument) {
  return argument.size() > 1 && argument[0] == '-';
}

}  // namespace

std::optional<Answer> option_asked(const std::vector<std::string>& arguments, Text usage,
                                   const char* program, std::size_t considered) {
  if (arguments.size() == 2) {
    const std::string& argument = arguments[1];
    const bool help = argument == "--help" || argument == "-h";
    if ((help || argument == "--version") && names_nothing(argument)) {
      return Answer{help ? std::string(text_of(usage))
                         : fill(text_of(Text::kVersionLine), {program, kVersion}),
                    false};
    }
  }
  const auto end =
      arguments.begin() + static_cast<std::ptrdiff_t>(std::min(arguments.size(), considered + 1));
  for (auto argument = arguments.begin() + 1; argument < end; ++argument) {
    if (looks_like_option(*argument) && names_nothing(*argument)) {
      return Answer{fill(text_of(Text::kUnknownOption), {*argument}), true};
    }
  }
  return std::nullopt;
}

std::optional<Answer> take_key(std::vector<std::string>& arguments, std::optional<Rgb>& key) {
  if (arguments.size() < 2 || arguments[1] != "--key" || !names_nothing(arguments[1])) {
    return std::nullopt;
  }
  const std::string given = arguments.size() > 2 ? arguments[2] : std::string();
  key = parse_colour(given);
  if (!key) return Answer{fill(text_of(Text::kBadKey), {given}), true};
  arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
  return std::nullopt;
}

int answer(const Desktop& desktop, const Answer& answer) {
  if (!answer.error) {
    desktop.show_text(answer.text, kCaption);
    return 0;
  }
  desktop.show_message(answer.text, kCaption);
  return exit_code_of(Text::kUnknownOption);
}

}  // namespace kestrivel
