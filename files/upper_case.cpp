#include "files/upper_case.h"

#include <algorithm>
#include <iterator>

#include "files/utf16.h"

namespace kestrivel {
namespace {

struct Mapping {
  std::uint32_t from;
  std::uint32_t to;
};

constexpr Mapping kUpperCase[] = {
#include "files/upper_case.inc"
};

}  // namespace

std::uint32_t upper_case(std::uint32_t value) {
  const auto found = std::lower_bound(std::begin(kUpperCase), std::end(kUpperCase), value,
                                      [](const Mapping& m, std::uint32_t v) { return m.from < v; });
  return found != std::end(kUpperCase) && found->from == value ? found->to : value;
}

std::string upper_case(const std::string& text) {
  std::string upper;
  upper.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character character = decode_utf8(text, i);
    if (character.length == 0) {
      upper += text[i++];
      continue;
    }
    append_utf8(upper, upper_case(character.value));
    i += character.length;
  }
  return upper;
}

}  // namespace kestrivel
