#include "app/name_order.h"

#include <cstdint>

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
  // Upper case to lower case in the alphabets file names are mostly written in.
  static std::uint32_t fold(std::uint32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;  // Greek
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    // Latin Extended-A: pairs of capital and small letter, even and odd, and the ranges
    // where the pairs start on an odd code point.
    const bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool even_pairs = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    if ((even_pairs && c % 2 == 0) || (odd_pairs && c % 2 == 1)) return c + 1;
    return c;
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

// Below 0 when `a` comes first, 0 when the rule finds them equal, above 0 otherwise.
int compare(const std::string& a, const std::string& b) {
  Reader left{a};
  Reader right{b};
  int zeros_decide = 0;  // of equal numbers, fewer leading zeros first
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
  return zeros_decide;
}

}  // namespace

bool natural_less(const std::string& a, const std::string& b) {
  const int order = compare(a, b);
  return order != 0 ? order < 0 : a < b;
}

}  // namespace kestrivel
