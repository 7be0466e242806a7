#include "app/name_order.h"

#include <cstdint>
#include <utility>

#include "files/upper_case.h"
#include "files/utf16.h"

namespace kestrivel {
namespace {

// A name read one character at a time.
class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}
  bool done() const { return at_ == text_.size(); }
  bool at_digit() const { return !done() && text_[at_] >= '0' && text_[at_] <= '9'; }

  // The next character's code point, its case folded. A byte that starts no valid
  // sequence stands for itself, above every code point.
  std::uint32_t next() {
    const auto lead = static_cast<std::uint8_t>(text_[at_]);
    if (lead < 0x80) {  // most names are ASCII: no decoding
      ++at_;
      return lead >= 'A' && lead <= 'Z' ? lead + 0x20U : lead;
    }
    const Utf8Character character = decode_utf8(text_, at_);
    if (character.length == 0) return 0x110000 + static_cast<std::uint8_t>(text_[at_++]);
    at_ += character.length;
    return fold(character.value);
  }

  // The run of digits here, without its leading zeros; `zeros` counts them.
  std::string number(std::size_t& zeros) {
    zeros = 0;
    while (at_digit() && text_[at_] == '0') {
      ++zeros;
      ++at_;
    }
    const std::size_t start = at_;
    while (at_digit()) ++at_;
    return text_.substr(start, at_ - start);
  }

 private:
  // A letter outside ASCII without its case: its upper case in Unicode's data, for every
  // letter that has one. One that becomes an ASCII letter (dotless ı, long ſ) takes the
  // ASCII letter's place, lower case, as ASCII letters do here.
  static std::uint32_t fold(std::uint32_t c) {
    const std::uint32_t upper = upper_case(c);
    return upper >= 'A' && upper <= 'Z' ? upper + 0x20 : upper;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

// Below 0 when `a` comes first, 0 when the rule finds them equal, above 0 otherwise. Of
// equal numbers, the one with fewer leading zeros comes first, where nothing else decides:
// `zeros_decide` keeps the first such difference.
int compare(const std::string& a, const std::string& b, int& zeros_decide) {
  Reader left{a};
  Reader right{b};
  while (!left.done() && !right.done()) {
    if (left.at_digit() && right.at_digit()) {
      std::size_t left_zeros = 0;
      std::size_t right_zeros = 0;
      const std::string x = left.number(left_zeros);
      const std::string y = right.number(right_zeros);
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (x != y) return x < y ? -1 : 1;
      if (zeros_decide == 0 && left_zeros != right_zeros) {
        zeros_decide = left_zeros < right_zeros ? -1 : 1;
      }
      continue;
    }
    const std::uint32_t x = left.next();
    const std::uint32_t y = right.next();
    if (x != y) return x < y ? -1 : 1;
  }
  if (left.done() != right.done()) return left.done() ? -1 : 1;
  return 0;
}

// The name before its last dot, and the extension from it on; a name without a dot is all
// name.
std::pair<std::string, std::string> split_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

bool natural_less(const std::string& a, const std::string& b) {
  // The name first, then its extension: img.bmp before img (2).bmp, as file managers show.
  const auto [name_a, extension_a] = split_extension(a);
  const auto [name_b, extension_b] = split_extension(b);
  int zeros_decide = 0;
  int order = compare(name_a, name_b, zeros_decide);
  if (order == 0) order = compare(extension_a, extension_b, zeros_decide);
  if (order == 0) order = zeros_decide;
  return order != 0 ? order < 0 : a < b;
}

}  // namespace kestrivel
