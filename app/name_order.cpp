#include "app/name_order.h"

#include <cstdint>
#include <utility>

#include "files/upper_case.h"
#include "files/utf16.h"

namespace kestrivel {
namespace {

// A part of a name, from `at` to `end`, read one character at a time.
class Reader {
 public:
  Reader(const std::string& text, std::size_t at, std::size_t end)
      : text_(text), at_(at), end_(end) {}
  bool done() const { return at_ == end_; }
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
    // A character is never cut by the part's end: the end is at a dot, or the name's end.
    if (character.length == 0) return 0x110000 + static_cast<std::uint8_t>(text_[at_++]);
    at_ += character.length;
    return fold(character.value);
  }

  // The run of digits here, without its leading zeros, as where it starts and how many
  // digits it has; `zeros` counts the zeros.
  std::pair<std::size_t, std::size_t> number(std::size_t& zeros) {
    zeros = 0;
    while (at_digit() && text_[at_] == '0') {
      ++zeros;
      ++at_;
    }
    const std::size_t start = at_;
    while (at_digit()) ++at_;
    return {start, at_ - start};
  }
  const std::string& text() const { return text_; }

 private:
  // A letter outside ASCII without its case: its upper case in Unicode's data, for every
  // letter that has one. One that becomes an ASCII letter (dotless ı, long ſ) takes the
  // ASCII letter's place, lower case, as ASCII letters do here.
  static std::uint32_t fold(std::uint32_t c) {
    const std::uint32_t upper = upper_case(c);
    return upper >= 'A' && upper <= 'Z' ? upper + 0x20 : upper;
  }

  const std::string& text_;
  std::size_t at_;
  std::size_t end_;
};

// Below 0 when `a` comes first, 0 when the rule finds them equal, above 0 otherwise. Of
// equal numbers, the one with fewer leading zeros comes first, where nothing else decides:
// `zeros_decide` keeps the first such difference.
int compare(Reader left, Reader right, int& zeros_decide) {
  while (!left.done() && !right.done()) {
    if (left.at_digit() && right.at_digit()) {
      std::size_t left_zeros = 0;
      std::size_t right_zeros = 0;
      const auto [x, x_length] = left.number(left_zeros);
      const auto [y, y_length] = right.number(right_zeros);
      if (x_length != y_length) return x_length < y_length ? -1 : 1;
      const int digits = left.text().compare(x, x_length, right.text(), y, y_length);
      if (digits != 0) return digits < 0 ? -1 : 1;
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

// Where the extension of `name` starts: at its last dot, or at its end.
std::size_t extension_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name.size() : dot;
}

}  // namespace

bool natural_less(const std::string& a, const std::string& b) {
  // The name first, then its extension: img.bmp before img (2).bmp, as file managers show.
  const std::size_t dot_a = extension_of(a);
  const std::size_t dot_b = extension_of(b);
  int zeros_decide = 0;
  int order = compare({a, 0, dot_a}, {b, 0, dot_b}, zeros_decide);
  if (order == 0) order = compare({a, dot_a, a.size()}, {b, dot_b, b.size()}, zeros_decide);
  if (order == 0) order = zeros_decide;
  return order != 0 ? order < 0 : a < b;
}

}  // namespace kestrivel
