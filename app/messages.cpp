#include "app/messages.h"

#include <cstddef>

namespace kestrivel {
namespace {

struct Entry {
  const char* text;
  int exit_code;
};

constexpr Entry kTexts[] = {
#define X(name, exit_code, text) {text, exit_code},
#define R(name, heading, cure) {heading, 0}, {cure, 0},
#include "app/texts.inc"
#undef R
#undef X
};

}  // namespace

const char* text_of(Text text) { return kTexts[static_cast<int>(text)].text; }

int exit_code_of(Text text) { return kTexts[static_cast<int>(text)].exit_code; }

int tell(const Desktop& desktop, Text text) {
  desktop.show_message(text_of(text), kCaption);
  return exit_code_of(text);
}

std::string fill(const char* pattern, std::initializer_list<std::string> values) {
  std::string filled = pattern;
  std::size_t at = 0;
  for (const std::string& value : values) {
    at = filled.find("%s", at);
    if (at == std::string::npos) break;
    filled.replace(at, 2, value);
    at += value.size();
  }
  return filled;
}

}  // namespace kestrivel
