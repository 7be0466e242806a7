#include "app/name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

namespace kestrivel::test {
namespace {

// The examples a user sees in a file manager, each list in its order.
TEST(NaturalLess, OrdersAsAFileManagerShows) {
  const std::vector<std::vector<std::string>> orders = {
      {"Ts1.bmp", "Ts2.bmp", "Ts9.bmp", "Ts10.bmp", "Ts41.bmp", "Ts100.bmp"},
      {"a.bmp", "B.bmp", "c.bmp"},
      {"S1.bmp", "S01.bmp", "s02.bmp", "S2a.bmp", "S10.bmp"},
      {"x.bmp", "x0.bmp", "x_1.bmp"},
      {"\xC3\x89t\xC3\xA9.bmp", "\xC3\xA9u.bmp"},                         // Été, éu
      {"\xD0\x90\xD0\xB1.bmp", "\xD0\xB0\xD0\xB2.bmp", "\xD0\x92.bmp"},   // Аб, ав, В
      {"tile99999999999999999999.bmp", "tile100000000000000000000.bmp"},  // past 64 bits
      {"img.bmp", "img (2).bmp", "img (10).bmp", "img 1.bmp", "img-1.bmp"},
      {"\xE1\xBA\xA0nh1.bmp", "\xE1\xBA\xA1nh2.bmp", "\xE1\xBA\xA0nh3.bmp"},  // Ạnh1, ạnh2, Ạnh3
      {"\xC4\xB1"
       "a.bmp",
       "Ib.bmp", "ic.bmp"},  // ıa, Ib, ic
  };
  for (const auto& order : orders) {
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      SCOPED_TRACE(order[i] + " before " + order[i + 1]);
      EXPECT_TRUE(natural_less(order[i], order[i + 1]));
      EXPECT_FALSE(natural_less(order[i + 1], order[i]));
    }
  }
}

// The rule's key built another way: the name before its last dot, then the extension
// from it, each cut into runs of ASCII digits and single other characters; a digit run as
// ('0', its number's digit count, its digits), any other character as (its lower case, 0,
// ""), since no other character lies among the digits; then the leading zeros of each
// run; then the bytes.
using Element = std::tuple<int, std::size_t, std::string>;
using Key =
    std::tuple<std::vector<Element>, std::vector<Element>, std::vector<std::size_t>, std::string>;
void add_elements(const std::string& part, std::vector<Element>& elements,
                  std::vector<std::size_t>& zeros) {
  const auto digit = [&](std::size_t i) {
    return i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])) != 0;
  };
  for (std::size_t i = 0; i < part.size();) {
    if (!digit(i)) {
      elements.emplace_back(std::tolower(static_cast<unsigned char>(part[i])), 0, "");
      ++i;
      continue;
    }
    std::size_t end = i;
    while (digit(end)) ++end;
    const std::string run = part.substr(i, end - i);
    const std::size_t first = std::min(run.find_first_not_of('0'), run.size());
    zeros.push_back(first);
    elements.emplace_back('0', run.size() - first, run.substr(first));
    i = end;
  }
}
Key reference_key(const std::string& name) {
  Key key;
  auto& [stem, extension, zeros, bytes] = key;
  bytes = name;
  const std::size_t dot = std::min(name.rfind('.'), name.size());
  add_elements(name.substr(0, dot), stem, zeros);
  add_elements(name.substr(dot), extension, zeros);
  return key;
}

// Every pair of names of up to three characters from an alphabet that mixes case, digits
// with zeros, and characters that sort below and above the digits: the order is exactly
// the reference's, so also a strict total order, as sorting needs.
TEST(NaturalLess, EveryShortNameAgainstAReferenceKey) {
  const std::string alphabet = "aAB0195._";
  std::vector<std::string> names = {""};
  for (std::size_t start = 0, length = 1; length <= 3; ++length) {
    const std::size_t end = names.size();
    for (std::size_t n = start; n < end; ++n) {
      for (const char c : alphabet) names.push_back(names[n] + c);
    }
    start = end;
  }
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      ASSERT_EQ(natural_less(a, b), reference_key(a) < reference_key(b)) << a << " / " << b;
    }
  }
}

}  // namespace
}  // namespace kestrivel::test
