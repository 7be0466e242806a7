#include "app/options.h"

#include "files/files.h"

namespace kestrivel {

std::optional<std::string> option_asked(const std::vector<std::string>& arguments, Text usage) {
  if (arguments.size() != 2) return std::nullopt;
  const std::string& argument = arguments[1];
  const bool help = argument == "--help" || argument == "-h";
  if (!help && argument != "--version") return std::nullopt;
  // A file, folder or link of that name (a dangling one too), or a name the system could
  // not answer for: taken as the input it may be.
  if (presence(argument) != Presence::kAbsent) return std::nullopt;
  return help ? std::string(text_of(usage)) : fill(text_of(Text::kVersionLine), {kVersion});
}

}  // namespace kestrivel
