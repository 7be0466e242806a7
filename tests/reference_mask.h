// What the mask of an input must hold, written out independently of the converter: the
// palette from its documented rule, the layout from the bitmap's header fields, and the
// RLE8 stream walked code by code over the whole input at once. Shared by the tests and
// the convert fuzzer; it needs no test framework.
#ifndef KESTRIVEL_TESTS_REFERENCE_MASK_H
#define KESTRIVEL_TESTS_REFERENCE_MASK_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kestrivel::reference {

using Bytes = std::vector<std::uint8_t>;

// The mask palette from the documented rule (entries 10 to 245) and the twenty fixed rows.
inline std::array<std::uint8_t, 1024> palette() {
  // {index, blue, green, red}
  const std::uint8_t fixed[20][4] = {
      {0, 0, 0, 0},         {1, 0, 0, 128},     {2, 0, 128, 0},       {3, 0, 128, 128},
      {4, 128, 0, 0},       {5, 128, 0, 128},   {6, 128, 128, 0},     {7, 192, 192, 192},
      {8, 192, 220, 192},   {9, 240, 202, 166}, {246, 240, 251, 255}, {247, 164, 160, 160},
      {248, 128, 128, 128}, {249, 0, 0, 255},   {250, 0, 255, 0},     {251, 0, 255, 255},
      {252, 255, 0, 0},     {253, 255, 0, 255}, {254, 255, 255, 0},   {255, 255, 255, 255},
  };
  std::array<std::uint8_t, 1024> table{};
  for (std::size_t i = 10; i <= 245; ++i) {
    table[4 * i] = static_cast<std::uint8_t>(64 * (i / 64));
    table[4 * i + 1] = static_cast<std::uint8_t>(32 * ((i / 8) % 8));
    table[4 * i + 2] = static_cast<std::uint8_t>(32 * (i % 8));
  }
  for (const auto& row : fixed) {
    std::copy(row + 1, row + 4, table.begin() + std::size_t{4} * row[0]);
  }
  return table;
}

inline std::uint8_t pixel(std::uint8_t index) { return index == 0 ? 0x00 : 0xFF; }

// The RLE8 stream in[start..] with its indices mapped and every other byte kept.
inline void walk_rle8(const Bytes& in, std::size_t start, Bytes& out) {
  const std::size_t n = in.size();
  std::size_t i = start;
  auto keep = [&](std::size_t count) {
    for (; count > 0 && i < n; --count, ++i) out.push_back(in[i]);
  };
  auto map = [&](std::size_t count) {
    for (; count > 0 && i < n; --count, ++i) out.push_back(pixel(in[i]));
  };
  while (i < n) {
    const std::uint8_t length = in[i];
    if (length != 0) {  // a run: length, index
      keep(1);
      map(1);
      continue;
    }
    keep(1);
    if (i == n) break;
    const std::uint8_t code = in[i];
    keep(1);
    if (code == 1) {  // end of bitmap: the rest as plain bytes
      map(n - i);
    } else if (code == 2) {  // delta: two offsets
      keep(2);
    } else if (code >= 3) {  // absolute run, padded to an even length
      map(code);
      if (code % 2 == 1) keep(1);
    }
  }
}

inline std::uint32_t u32(const Bytes& in, std::size_t at) {
  return static_cast<std::uint32_t>(in[at] | in[at + 1] << 8 | in[at + 2] << 16 |
                                    static_cast<std::uint32_t>(in[at + 3]) << 24);
}

// The whole mask of `in`, whose byte 28 is 8 (the caller has checked it); `classic` is set
// when `in` is a bitmap in the classic layout, whose header the mask keeps.
inline Bytes mask(const Bytes& in, bool* is_classic = nullptr) {
  const std::size_t n = in.size();
  auto word = [&](std::size_t at) { return reference::u32(in, at); };
  const std::uint32_t info = n >= 18 ? word(14) : 0;
  const bool known_size = info == 16 || info == 40 || info == 52 || info == 56 || info == 64 ||
                          info == 108 || info == 124;
  bool known = n >= 2 && in[0] == 'B' && in[1] == 'M' && known_size && 14 + info <= n;
  std::uint32_t offset = 0, compression = 0, colours = 0;
  if (known) {
    offset = word(10);
    compression = info >= 20 ? word(30) : 0;
    colours = info >= 40 ? word(46) : 0;
    known = in[28] == 8 && in[29] == 0 && compression <= 1 && offset >= 14 + info && offset <= n;
  }
  const bool classic = known && info == 40 && offset == 1078 && (colours == 0 || colours == 256);
  if (is_classic != nullptr) *is_classic = classic;

  Bytes out(54, 0);
  if (!known || classic) {
    for (std::size_t at = 0; at < 54 && at < n; ++at) out[at] = in[at];
    offset = 1078;
  } else {
    auto put = [&](std::size_t at, std::uint64_t v) {
      for (int k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    out[0] = 'B';
    out[1] = 'M';
    put(2, 1078 + n - offset);
    std::copy(in.begin() + 6, in.begin() + 10, out.begin() + 6);
    put(10, 1078);
    put(14, 40);
    for (std::size_t at = 18; at < 46 && at < 14 + info; ++at) out[at] = in[at];
    put(46, 256);
  }
  const auto table = palette();
  out.insert(out.end(), table.begin(), table.end());
  if (known && compression == 1) {
    walk_rle8(in, offset, out);
  } else {
    for (std::size_t i = offset; i < n; ++i) out.push_back(pixel(in[i]));
  }
  return out;
}

// True when `in` is a mask as the program writes one of a bitmap: a bitmap in the classic
// layout, of the size its header says (0 says none), that is its own mask.
inline bool is_mask(const Bytes& in) {
  bool classic = false;
  return in.size() >= 1078 && in[28] == 8 && (u32(in, 2) == in.size() || u32(in, 2) == 0) &&
         mask(in, &classic) == in && classic;
}

}  // namespace kestrivel::reference

#endif
