// Helpers shared by the tests: scratch directories, small bitmaps built by hand, and an
// independent statement of what a mask must hold.
#ifndef KESTRIVEL_TESTS_TEST_SUPPORT_H
#define KESTRIVEL_TESTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/files.h"
#include "mask/mask_converter.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <functional>
#endif

namespace kestrivel::test {

// Words of the batch's summary that the tests expect, as the user reads them.
inline const std::string kReportLead = "The report lists every file without a mask, and why: ";
inline const std::string kNot8BitCure =
    "Save them as PNG pictures with transparency, and drop them again.";
inline const std::string kNoMaskNameCure =
    "Give each a name with a dot, such as wall_c.bmp, or lower the trim count (the first "
    "number in vaskel_variable.ini, in the program's folder).";

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

inline Bytes read_file(const fs::path& path) {
  std::ifstream in{path, std::ios::binary};
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out{path, std::ios::binary | std::ios::trunc};
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out{path, std::ios::binary | std::ios::trunc};
  out << text;
}

inline void put_le(Bytes& bytes, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The layout of a bitmap built by hand: which info header, how many palette entries are
// stored, what lies between the palette and the pixels, and the pixel bytes as stored
// (rows with their padding, or an RLE8 stream).
struct BitmapLayout {
  std::uint32_t info_size = 40;         // 16 and 64 are OS/2 2.x, 108 version 4, 124 version 5
  std::uint32_t palette_entries = 256;  // 4 bytes each
  std::uint32_t colours_used = 0;       // biClrUsed, where the info header has it
  std::uint32_t gap = 0;                // bytes of 0xEE between the palette and the pixels
  std::uint32_t compression = 0;        // 0 none, 1 RLE8
  std::uint16_t bit_count = 8;
  std::int32_t width = 0, height = 0;  // a negative height stores the rows top-down
  Bytes pixels;
};

// A bitmap with the given layout. Palette entries 0 and 5 are black, all others grey, so a
// test can see that only the index counts, never the colour. The fields a header holds past
// biClrImportant (colour masks and colour space) are filled with 0x5A.
inline Bytes build_bitmap(const BitmapLayout& layout) {
  const std::size_t pixel_start = 14 + layout.info_size + 4 * layout.palette_entries + layout.gap;
  Bytes bmp(pixel_start, 0);
  bmp.insert(bmp.end(), layout.pixels.begin(), layout.pixels.end());
  bmp[0] = 'B';
  bmp[1] = 'M';
  put_le(bmp, 2, static_cast<std::uint32_t>(bmp.size()), 4);
  put_le(bmp, 10, static_cast<std::uint32_t>(pixel_start), 4);
  put_le(bmp, 14, layout.info_size, 4);
  put_le(bmp, 18, static_cast<std::uint32_t>(layout.width), 4);
  put_le(bmp, 22, static_cast<std::uint32_t>(layout.height), 4);
  put_le(bmp, 26, 1, 2);
  put_le(bmp, 28, layout.bit_count, 2);
  if (layout.info_size >= 20) put_le(bmp, 30, layout.compression, 4);
  if (layout.info_size >= 24) put_le(bmp, 34, static_cast<std::uint32_t>(layout.pixels.size()), 4);
  if (layout.info_size >= 32) {
    put_le(bmp, 38, 2835, 4);  // 72 dpi
    put_le(bmp, 42, 2835, 4);
  }
  if (layout.info_size >= 40) put_le(bmp, 46, layout.colours_used, 4);
  for (std::size_t at = 54; at < 14 + layout.info_size; ++at) bmp[at] = 0x5A;
  for (std::uint32_t i = 1; i < layout.palette_entries; ++i) {
    if (i == 5) continue;
    const std::size_t entry = 14 + layout.info_size + 4 * i;
    for (std::size_t c = 0; c < 3; ++c) bmp[entry + c] = 0x80;
  }
  for (std::size_t at = pixel_start - layout.gap; at < pixel_start; ++at) bmp[at] = 0xEE;
  return bmp;
}

// `rows` of pixel indices as stored in a file, each padded to 4 bytes with `padding`.
inline Bytes stored_rows(const std::vector<Bytes>& rows, std::uint8_t padding = 0) {
  Bytes stored;
  for (const Bytes& row : rows) {
    stored.insert(stored.end(), row.begin(), row.end());
    stored.resize((stored.size() + 3) / 4 * 4, padding);
  }
  return stored;
}

// A classic bottom-up BMP: a 54-byte header, a full 256-entry palette and `rows` of pixel
// indices, each row padded to 4 bytes with `padding`.
inline Bytes make_bitmap(const std::vector<Bytes>& rows, std::uint16_t bit_count = 8,
                         std::uint8_t padding = 0) {
  BitmapLayout layout;
  layout.bit_count = bit_count;
  layout.width = rows.empty() ? 0 : static_cast<std::int32_t>(rows.front().size());
  layout.height = static_cast<std::int32_t>(rows.size());
  layout.pixels = stored_rows(rows, padding);
  return build_bitmap(layout);
}

// One pixel of a picture: red, green, blue, alpha.
using Rgba = std::array<std::uint8_t, 4>;

// A picture as a 32-bit bitmap with colour and alpha masks (a version 4 header), as image
// editors save one with transparency: `pixels` holds `width` x height pixels, top row first.
inline Bytes picture_bitmap(std::int32_t width, const std::vector<Rgba>& pixels) {
  BitmapLayout layout;
  layout.info_size = 108;
  layout.palette_entries = 0;
  layout.compression = 3;  // BI_BITFIELDS
  layout.bit_count = 32;
  layout.width = width;
  layout.height = static_cast<std::int32_t>(pixels.size() / static_cast<std::size_t>(width));
  for (std::int32_t y = layout.height - 1; y >= 0; --y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const Rgba& p = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)];
      layout.pixels.insert(layout.pixels.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  Bytes bmp = build_bitmap(layout);
  const std::uint32_t masks[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  for (int i = 0; i < 4; ++i) put_le(bmp, 54 + 4 * i, masks[i], 4);
  return bmp;
}

// The awkward little image: 3 pixels wide, so every row has a padding byte (non-zero
// here), holding index 0, index 5 (black in the source palette) and index 255.
inline Bytes sprite_bitmap() { return make_bitmap({{0, 5, 255}, {7, 0, 0}}, 8, 0x7F); }

// What the mask of `input` must be: its first 54 bytes (zero past its end), the palette,
// and from offset 1078 on 0x00 where the input byte is 0, 0xFF elsewhere.
inline Bytes expected_mask(const Bytes& input) {
  Bytes mask(std::max<std::size_t>(input.size(), 1078), 0);
  for (std::size_t i = 0; i < 54 && i < input.size(); ++i) mask[i] = input[i];
  std::copy(kMaskPalette.begin(), kMaskPalette.end(), mask.begin() + 54);
  for (std::size_t i = 1078; i < input.size(); ++i) mask[i] = input[i] == 0 ? 0x00 : 0xFF;
  return mask;
}

// The reference for UTF-8: a plain encoder of one code point, written out from the
// encoding's table of bit patterns.
inline std::string utf8_encode(std::uint32_t value) {
  std::string out;
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
  return out;
}

// A batch's summary read back: its first line's counts, and each of its further parts
// (they stand apart by a blank line) as it reads. Empty counts when the first line is no
// "Masks written" line.
struct ReadSummary {
  int written = -1;
  int total = -1;
  std::vector<std::string> parts;
};
inline ReadSummary read_summary(const std::string& text, const std::string& before) {
  ReadSummary read;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find("\n\n", at);
    read.parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  const std::string first = read.parts.front();
  read.parts.erase(read.parts.begin());
  const std::string lead = before + "Masks written: ";
  if (first.rfind(lead, 0) == 0 &&
      std::sscanf(first.c_str() + lead.size(), "%d of %d", &read.written, &read.total) != 2) {
    read.written = read.total = -1;
  }
  return read;
}

// The two numbers `part` holds after `lead` and between them " of ", as in "after 3 of 9";
// -1 for each when it has no such words.
inline std::pair<int, int> numbers_after(const std::string& part, const std::string& lead) {
  int first = -1;
  int second = -1;
  if (part.rfind(lead, 0) != 0 ||
      std::sscanf(part.c_str() + lead.size(), "%d of %d", &first, &second) != 2) {
    return {-1, -1};
  }
  return {first, second};
}

#ifndef _WIN32
// True for a signal whose default action ends a process, as the system itself answers: a
// child process that receives it with its default action, unblocked, is ended by it (a
// signal that ignores, stops or continues a process does not end it). No core file.
inline bool ends_by_default(int signal_number) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    // cppcheck-suppress unreachableCode ; reached when the signal does not end the process
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

// The signals a run must end by once its new files are removed: every signal whose default
// ends a process (ends_by_default, asked of the system for every number up to SIGRTMAX),
// that can be caught (not SIGKILL), but the two the run ignores on purpose (SIGPIPE,
// SIGXFSZ) and, in a sanitized build, those its sanitizer reports on itself.
inline const std::vector<int>& ending_signals() {
  static const std::vector<int> signals = [] {
    std::vector<int> ending;
    for (int s = 1; s <= SIGRTMAX; ++s) {
      struct sigaction now {};
      if (s == SIGPIPE || s == SIGXFSZ || sigaction(s, nullptr, &now) != 0) continue;
#if defined(__SANITIZE_ADDRESS__)
      if (s == SIGSEGV || s == SIGBUS || s == SIGFPE) continue;
#endif
      struct sigaction same = now;
      if (sigaction(s, &same, nullptr) != 0) continue;  // not to be caught: SIGKILL, SIGSTOP
      if (s == SIGKILL || s == SIGSTOP) continue;
      if (ends_by_default(s)) ending.push_back(s);
    }
    return ending;
  }();
  return signals;
}

// In a child process: every ending signal as a shell in the foreground leaves it (none
// ignored, none handled), and no core file, which QUIT, ABRT and the rest would write.
inline void ending_signals_as_in_a_shell() {
  for (const int s : ending_signals()) signal(s, SIG_DFL);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
}

// Makes this process (a child of the test's) a user other than root, where the tests run as
// root, so that file permissions apply to it. False when that cannot be done.
inline bool as_ordinary_user() {
  if (geteuid() != 0) return true;
  return setgid(65534) == 0 && setuid(65534) == 0;
}

// True when `check` holds in a child process run as an ordinary user (as_ordinary_user):
// for what a file's permissions refuse, which root would be given anyway.
inline bool holds_as_ordinary_user(const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child == 0) _exit(as_ordinary_user() && check() ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}
#endif

// Every file in `folders` and their subfolders: each regular file's bytes with how many
// names it has, a FIFO as "fifo". What a user had is in it afterwards, however it was moved.
// (A FUSE drive's ".fuse_hidden" files, an open file's removed name, come and go by themselves.)
inline std::multiset<std::pair<Bytes, std::uintmax_t>> files_under(
    const std::vector<fs::path>& folders) {
  std::multiset<std::pair<Bytes, std::uintmax_t>> files;
  for (const fs::path& folder : folders) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      std::error_code gone;
      const fs::file_status status = fs::symlink_status(entry.path(), gone);
      if (gone || entry.path().filename().string().rfind(".fuse_hidden", 0) == 0) continue;
      if (fs::is_fifo(status)) files.insert({Bytes{'f', 'i', 'f', 'o'}, 1});
      if (fs::is_regular_file(status)) {
        files.insert({read_file(entry.path()), fs::hard_link_count(entry.path())});
      }
    }
  }
  return files;
}

// A fresh, empty directory for each test, removed afterwards.
// Each code point that Unicode's own data names, as Debian ships it (the unicode-data
// package, installed by the project's scripts): its general category and its simple
// upper-case mapping (the code point itself where it has none). Read by the tests as the
// reference for tables the program writes out. Empty when the data is not there.
struct UnicodeEntry {
  std::uint32_t value;
  std::string category;
  std::uint32_t upper;
};
inline std::vector<UnicodeEntry> unicode_data() {
  std::vector<UnicodeEntry> entries;
  for (const char* path :
       {"/usr/share/unicode/UnicodeData.txt", "Z:/usr/share/unicode/UnicodeData.txt"}) {
    std::ifstream data(path);
    std::string line;
    while (std::getline(data, line)) {
      // CODE;NAME;CATEGORY;... with the simple upper case as the 13th field
      std::vector<std::string> fields;
      std::size_t start = 0;
      for (std::size_t end; (end = line.find(';', start)) != std::string::npos; start = end + 1) {
        fields.push_back(line.substr(start, end - start));
      }
      fields.push_back(line.substr(start));
      const auto value = static_cast<std::uint32_t>(std::stoul(fields[0], nullptr, 16));
      const auto upper = fields[12].empty()
                             ? value
                             : static_cast<std::uint32_t>(std::stoul(fields[12], nullptr, 16));
      entries.push_back({value, fields[2], upper});
    }
    if (!entries.empty()) break;
  }
  return entries;
}

class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("kestrivel-test-" + std::to_string(random()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root_, fs::perms::all, ignored);
    fs::remove_all(root_, ignored);
  }
  // The scratch directory as the program sees a directory: ending with the separator.
  std::string directory() const { return root_.string() + kDirectorySeparator; }
  std::vector<std::string> names_in(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

}  // namespace kestrivel::test

#endif
