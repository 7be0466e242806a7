#include "picture/picture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "picture/decoders.h"

namespace kestrivel {
namespace {

// The classic layout this program writes, and its mark in the file header's two reserved
// fields (offsets 6 to 9), which readers of bitmaps ignore.
constexpr std::size_t kHeaderSize = 54;
constexpr std::size_t kPixelStart = kHeaderSize + std::size_t{256} * 4;
constexpr char kMark[4] = {'k', 's', 't', 'v'};
constexpr Rgb kMagenta{255, 0, 255};
constexpr unsigned kOpaqueColours = 255;  // indices 1 to 255; index 0 is the transparent one's
constexpr std::uint32_t kNoColour = 0xFFFFFFFF;  // no colour of 24 bits

std::uint32_t pack(Rgb c) {
  return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
}
Rgb unpack(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

void put_le(char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
std::uint32_t le(const char* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(at[i]);
  return value;
}

// The opaque colours of a picture while there are at most 255, each with its index (in
// the order they came) and how many pixels have it: open addressing, twice the room.
class ExactColours {
 public:
  static constexpr std::size_t kSlots = 512;
  ExactColours() { keys_.fill(kNoColour); }
  // The index of `colour`, added where it is new; 0 once there would be more than 255.
  unsigned add(std::uint32_t colour) {
    std::size_t slot = find(colour);
    if (keys_[slot] == kNoColour) {
      if (order_.size() == kOpaqueColours) return 0;
      keys_[slot] = colour;
      order_.push_back(colour);
      indices_[slot] = static_cast<std::uint8_t>(order_.size());
    }
    ++counts_[slot];
    return indices_[slot];
  }
  // Each colour in the order it came, and its count.
  template <typename Each>
  void each(Each&& each) const {
    for (std::uint32_t colour : order_) each(colour, counts_[find(colour)]);
  }
  const std::vector<std::uint32_t>& order() const { return order_; }

 private:
  std::size_t find(std::uint32_t colour) const {
    std::size_t slot = (colour * 2654435761U) >> 23;  // the top 9 bits of a multiplicative hash
    while (keys_[slot] != kNoColour && keys_[slot] != colour) slot = (slot + 1) % kSlots;
    return slot;
  }
  std::array<std::uint32_t, kSlots> keys_{};
  std::array<std::uint8_t, kSlots> indices_{};
  std::array<std::uint32_t, kSlots> counts_{};
  std::vector<std::uint32_t> order_;
};

// The opaque pixels' colours by their top 6 bits a channel: how many pixels fall in each
// bin, and the sums of their low 2 bits, from which a bin's exact mean follows.
struct Bin {
  std::uint32_t count = 0;
  std::array<std::uint32_t, 3> low{};  // at most 3 x kMaxPicturePixels: fits 32 bits
};
constexpr std::size_t kBins = std::size_t{1} << 18;
std::size_t bin_of(std::uint32_t colour) {
  return (colour >> 6 & 0x3F000) | (colour >> 4 & 0xFC0) | (colour >> 2 & 0x3F);
}

// A box of the median cut: a run of occupied bins, how many pixels they hold, and its
// widest channel and that channel's range.
struct Box {
  std::size_t first = 0;
  std::size_t end = 0;
  std::uint64_t pixels = 0;
  int along = 0;
  unsigned range = 0;
};

// The channel (0 red, 1 green, 2 blue) of `bin` in 6 bits.
unsigned channel(std::size_t bin, int which) {
  return static_cast<unsigned>(bin >> (12 - 6 * which)) & 0x3F;
}

// Sets the pixels of `box`, its widest channel and that channel's range.
void measure(Box& box, const std::vector<std::uint32_t>& bins, const std::vector<Bin>& histogram) {
  std::array<unsigned, 3> low{63, 63, 63};
  std::array<unsigned, 3> high{};
  box.pixels = 0;
  for (std::size_t i = box.first; i < box.end; ++i) {
    box.pixels += histogram[bins[i]].count;
    for (int which = 0; which < 3; ++which) {
      low[which] = std::min(low[which], channel(bins[i], which));
      high[which] = std::max(high[which], channel(bins[i], which));
    }
  }
  box.range = 0;
  for (int which = 0; which < 3; ++which) {
    if (high[which] - low[which] >= box.range)
      box.range = high[which] - low[which], box.along = which;
  }
}

// Reduces the occupied bins `bins` (indices into `histogram`) to at most kOpaqueColours
// boxes by median cut: the box that is widest in a channel, weighed by the pixels in it,
// is split at the median of its pixels along that channel. Each box's colour is the exact
// mean of its pixels; `lookup` gets, for each occupied bin, its box's index (1 on).
std::vector<std::uint32_t> median_cut(std::vector<std::uint32_t>& bins,
                                      const std::vector<Bin>& histogram,
                                      std::vector<std::uint8_t>& lookup) {
  std::vector<Box> boxes{{0, bins.size()}};
  measure(boxes[0], bins, histogram);
  while (boxes.size() < kOpaqueColours) {
    Box* widest = nullptr;
    double widest_weight = 0;
    for (Box& box : boxes) {
      const double weight = static_cast<double>(box.pixels) * box.range;
      if (box.end - box.first > 1 && (!widest || weight > widest_weight)) {
        widest = &box;
        widest_weight = weight;
      }
    }
    if (!widest) break;
    const int along = widest->along;
    std::sort(bins.begin() + static_cast<std::ptrdiff_t>(widest->first),
              bins.begin() + static_cast<std::ptrdiff_t>(widest->end),
              [along](std::uint32_t a, std::uint32_t b) {
                return channel(a, along) != channel(b, along)
                           ? channel(a, along) < channel(b, along)
                           : a < b;
              });
    // The split leaves at least one bin on each side.
    std::uint64_t below = 0;
    std::size_t split = widest->first;
    while (split + 1 < widest->end &&
           2 * (below + histogram[bins[split]].count) <= widest->pixels) {
      below += histogram[bins[split]].count;
      ++split;
    }
    if (split == widest->first) ++split;
    Box upper{split, widest->end};
    widest->end = split;
    measure(*widest, bins, histogram);
    measure(upper, bins, histogram);
    boxes.push_back(upper);
  }
  std::vector<std::uint32_t> palette;
  for (const Box& box : boxes) {
    std::array<std::uint64_t, 3> sums{};
    for (std::size_t i = box.first; i < box.end; ++i) {
      const Bin& bin = histogram[bins[i]];
      for (int which = 0; which < 3; ++which) {
        sums[which] +=
            static_cast<std::uint64_t>(channel(bins[i], which)) * 4 * bin.count + bin.low[which];
      }
      lookup[bins[i]] = static_cast<std::uint8_t>(palette.size() + 1);
    }
    std::array<std::uint8_t, 3> mean{};
    for (int which = 0; which < 3; ++which) {
      mean[which] = static_cast<std::uint8_t>((sums[which] + box.pixels / 2) / box.pixels);
    }
    palette.push_back(pack({mean[0], mean[1], mean[2]}));
  }
  return palette;
}

// Both passes over a picture's rows. The first counts its opaque colours and, while they
// are at most 255, paints each pixel's index; past 255 it bins them instead, and a second
// pass paints them by their boxes.
class Painter final : public RowSink {
 public:
  explicit Painter(const std::optional<Rgb>& key) : key_(key ? pack(*key) : kNoColour) {}

  bool sized(std::uint32_t width, std::uint32_t height) override {
    if (second_pass_) return width == width_ && height == height_;
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
        std::uint64_t{width} * height > kMaxPicturePixels) {
      return false;
    }
    width_ = width;
    height_ = height;
    stride_ = (std::size_t{width} + 3) / 4 * 4;
    bitmap_.assign(kPixelStart + stride_ * height, '\0');  // may throw std::bad_alloc
    return true;
  }

  void row(const std::uint8_t* rgba) override {
    if (y_ >= height_) return;
    char* indices = &bitmap_[kPixelStart + stride_ * (height_ - 1 - y_)];
    ++y_;
    for (std::uint32_t x = 0; x < width_; ++x, rgba += 4) {
      const std::uint32_t colour = pack({rgba[0], rgba[1], rgba[2]});
      if (rgba[3] < 128 || colour == key_) {
        indices[x] = 0;
        continue;
      }
      if (second_pass_) {
        const std::uint8_t index = lookup_[bin_of(colour)];
        changed_ |= index == 0;
        indices[x] = static_cast<char>(index);
      } else if (histogram_.empty()) {
        const unsigned index = colour == last_ ? last_index_ : exact_.add(colour);
        if (index == 0) {
          overflow();
          bin(colour);
        } else {
          last_ = colour;
          last_index_ = index;
          indices[x] = static_cast<char>(index);
        }
      } else {
        bin(colour);
      }
    }
  }

  // Once the first pass is complete: true when a second one must paint the reduced colours.
  bool needs_second_pass() {
    if (histogram_.empty()) return false;
    std::vector<std::uint32_t> bins;
    for (std::size_t i = 0; i < kBins; ++i) {
      if (histogram_[i].count > 0) bins.push_back(static_cast<std::uint32_t>(i));
    }
    lookup_.assign(kBins, 0);
    palette_ = median_cut(bins, histogram_, lookup_);
    histogram_ = {};
    second_pass_ = true;
    y_ = 0;
    return true;
  }

  // The bitmap, with its header and palette, once every row is painted; false when a
  // pass came short of the picture's height, or the second met a colour the first had not.
  bool finish(const std::optional<Rgb>& key) {
    if (y_ != height_ || changed_) return false;
    const std::vector<std::uint32_t>& colours = second_pass_ ? palette_ : exact_.order();
    char* header = &bitmap_[0];
    header[0] = 'B';
    header[1] = 'M';
    put_le(header + 2, static_cast<std::uint32_t>(bitmap_.size()), 4);
    std::memcpy(header + 6, kMark, sizeof kMark);
    put_le(header + 10, kPixelStart, 4);
    put_le(header + 14, 40, 4);
    put_le(header + 18, width_, 4);
    put_le(header + 22, height_, 4);
    put_le(header + 26, 1, 2);  // planes
    put_le(header + 28, 8, 2);  // bits a pixel
    put_le(header + 34, static_cast<std::uint32_t>(stride_ * height_), 4);
    put_le(header + 38, 2835, 4);  // 72 pixels an inch, as most editors write
    put_le(header + 42, 2835, 4);
    const auto entry = [header](std::size_t index, Rgb c) {
      char* at = header + kHeaderSize + 4 * index;
      at[0] = static_cast<char>(c.blue);
      at[1] = static_cast<char>(c.green);
      at[2] = static_cast<char>(c.red);
    };
    entry(0, key.value_or(kMagenta));
    for (std::size_t i = 0; i < colours.size(); ++i) entry(i + 1, unpack(colours[i]));
    return true;
  }

  std::string& bitmap() { return bitmap_; }

 private:
  // From the 256th opaque colour on: every colour so far goes into the bins.
  void overflow() {
    histogram_.resize(kBins);  // may throw std::bad_alloc
    exact_.each([this](std::uint32_t colour, std::uint32_t count) {
      Bin& bin = histogram_[bin_of(colour)];
      bin.count += count;
      for (int which = 0; which < 3; ++which)
        bin.low[which] += (colour >> (16 - 8 * which) & 3) * count;
    });
  }
  void bin(std::uint32_t colour) {
    Bin& bin = histogram_[bin_of(colour)];
    ++bin.count;
    bin.low[0] += colour >> 16 & 3;
    bin.low[1] += colour >> 8 & 3;
    bin.low[2] += colour & 3;
  }

  std::uint32_t key_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::size_t stride_ = 0;
  std::uint32_t y_ = 0;
  std::string bitmap_;
  ExactColours exact_;
  std::uint32_t last_ = kNoColour;
  unsigned last_index_ = 0;
  std::vector<Bin> histogram_;
  std::vector<std::uint8_t> lookup_;
  std::vector<std::uint32_t> palette_;
  bool second_pass_ = false;
  bool changed_ = false;
};

enum class Kind { kNone, kPng, kGif, kBitmap };

// What the first bytes of `input` say it is, and whether the size they give (a PNG's
// header, a GIF's screen) is over the limit: told before any decoder takes memory for it.
Kind kind_of(std::istream& input, bool* too_large = nullptr) {
  unsigned char head[64] = {};
  input.clear();
  input.seekg(0);
  input.read(reinterpret_cast<char*>(head), sizeof head);
  const auto have = static_cast<std::size_t>(input.gcount());
  input.clear();
  input.seekg(0);
  const auto over = [&](std::uint64_t width, std::uint64_t height) {
    if (too_large) {
      *too_large =
          width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels;
    }
  };
  static constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (have >= 8 && std::memcmp(head, kPngSignature, 8) == 0) {
    if (have >= 24 && std::memcmp(head + 12, "IHDR", 4) == 0) {
      const auto big_endian = [&](std::size_t at) {
        return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 |
               std::uint32_t{head[at + 2]} << 8 | head[at + 3];
      };
      over(big_endian(16), big_endian(20));
    }
    return Kind::kPng;
  }
  if (have >= 10 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
    over(head[6] | head[7] << 8, head[8] | head[9] << 8);
    return Kind::kGif;
  }
  return is_decodable_bitmap(head, have) ? Kind::kBitmap : Kind::kNone;
}

PictureMade decode(Kind kind, std::istream& input, RowSink& sink) {
  input.clear();
  input.seekg(0);
  switch (kind) {
    case Kind::kPng:
      return decode_png(input, sink);
    case Kind::kGif:
      return decode_gif(input, sink);
    case Kind::kBitmap:
      return decode_bitmap(input, sink);
    case Kind::kNone:
      break;
  }
  return PictureMade::kNotAPicture;
}

}  // namespace

std::optional<Rgb> parse_colour(const std::string& text) {
  const std::string digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return std::nullopt;
  }
  const auto value = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
  return unpack(value);
}

bool is_picture(std::istream& input) { return kind_of(input) != Kind::kNone; }

PictureMade make_8bit(std::istream& input, const std::optional<Rgb>& key, std::string& bitmap) {
  bitmap.clear();
  bool too_large = false;
  const Kind kind = kind_of(input, &too_large);
  if (kind == Kind::kNone) return PictureMade::kNotAPicture;
  if (too_large) return PictureMade::kTooLarge;
  try {
    Painter painter{key};
    PictureMade made = decode(kind, input, painter);
    if (made == PictureMade::kMade && painter.needs_second_pass())
      made = decode(kind, input, painter);
    if (made != PictureMade::kMade) return made;
    if (!painter.finish(key)) return PictureMade::kDamaged;
    bitmap.swap(painter.bitmap());
    return PictureMade::kMade;
  } catch (const std::bad_alloc&) {
    return PictureMade::kTooLarge;
  }
}

bool is_made_bitmap(std::istream& input) {
  char header[kHeaderSize] = {};
  input.clear();
  input.seekg(0, std::ios::end);
  const std::streamoff size = input.tellg();
  input.seekg(0);
  if (!input.read(header, sizeof header)) return false;
  return header[0] == 'B' && header[1] == 'M' &&
         std::memcmp(header + 6, kMark, sizeof kMark) == 0 &&
         le(header + 2, 4) == static_cast<std::uint64_t>(size) &&
         le(header + 10, 4) == kPixelStart && le(header + 14, 4) == 40 && le(header + 28, 2) == 8 &&
         le(header + 30, 4) == 0;
}

}  // namespace kestrivel
