// The batch with memory running out at every point: under each budget at which another
// allocation is the first to fail, from one that fits nothing up to one the whole batch
// fits in, the user is told either the summary of what was done, every input counted and
// no reason given that did not happen, or the one-file message; never nothing. No
// temporary file is left and every mask there is whole.
//
// This test replaces the program's operator new: each block carries its size, so the
// bytes in use are known exactly, and while a budget is set an allocation past it fails
// as it would where the system has no more to give. A run without a budget writes down
// what each allocation brings the bytes in use to; a budget one byte short of each of
// those is where that allocation fails first, and between two of them every budget ends
// the batch as the lower one does: these budgets are every way memory can run out. A
// second sweep fails one allocation alone, each of them in turn: memory that runs out at
// that very point and comes back.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <new>
#include <optional>

#include "app/batch.h"
#include "test_support.h"

namespace {

constexpr std::size_t kHeader = 16;  // keeps every block's alignment
std::size_t bytes_in_use = 0;        // bytes allocated and not freed, all threads
std::size_t budget = 0;              // while `limited`: how many more may be in use
std::size_t peak = 0;                // the most in use above `start` while measured
std::size_t start = 0;
bool running = false;         // the batch is running
bool limited = false;         // ... under a budget
std::size_t allocations = 0;  // while `running`: how many were asked for
std::size_t failing = 0;      // while `limited`: the one that fails, counting from 1; 0: none
// While `running` without a budget: the bytes in use above `start` that each allocation
// brought, as many as there is room for.
std::size_t reached[1 << 16];

void* allocate(std::size_t size) {
  if (running) {
    ++allocations;
    if (limited && (bytes_in_use + size > start + budget || allocations == failing)) {
      throw std::bad_alloc();
    }
    if (!limited && allocations <= std::size(reached)) {
      reached[allocations - 1] = bytes_in_use + size - std::min(bytes_in_use + size, start);
    }
  }
  auto* block = static_cast<char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  bytes_in_use += size;
  peak = std::max(peak, bytes_in_use - std::min(bytes_in_use, start));
  return block + kHeader;
}

void release(void* memory) noexcept {
  if (memory == nullptr) return;
  char* block = static_cast<char*>(memory) - kHeader;
  bytes_in_use -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t /*size*/) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t /*size*/) noexcept { release(memory); }

namespace kestrivel::test {
namespace {

// How many files this process has open: its descriptors, or on Windows its handles.
std::size_t open_files() {
#ifdef _WIN32
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return handles;
#else
  const fs::directory_iterator open{"/proc/self/fd"};
  return static_cast<std::size_t>(std::distance(fs::begin(open), fs::end(open)));
#endif
}

#ifdef _WIN32
// Under wine every file call goes through another process: a smaller batch.
constexpr int kSprites = 3;
#else
constexpr int kSprites = 30;
#endif
constexpr int kMasks = kSprites + 1;   // and t_c.bmp's
constexpr int kInputs = kSprites + 4;  // and t_c.bmp, t_d.bmp, z1_c.bmp, z2_c.bmp

// How a run under a budget ended: the one-file message, a summary part-way, one while
// the inputs were listed, or the whole batch.
enum class Ending { kMessage, kPartWay, kWhileListing, kWhole };

class MemoryTest : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    fs::create_directories(bin());
    fs::create_directories(art());
    write_text(bin() / "vaskel_variable.ini", "1\n");
    for (int i = 0; i <= kSprites; ++i) {
      const Bytes sprite = make_bitmap({{0, static_cast<std::uint8_t>(i), 2}, {3, 0, 5}});
      const std::string name = i < kSprites ? "s" + std::to_string(100 + i) : "t";
      write_file(art() / (name + "_c.bmp"), sprite);
      masks[name + "_o8.bmp"] = expected_mask(sprite);
    }
    // Last in the folder's order: one whose mask's name t_c.bmp's took, and two that are
    // no 8-bit bitmaps; the summary keeps their names.
    write_file(art() / "t_d.bmp", sprite_bitmap());
    write_file(art() / "z1_c.bmp", make_bitmap({{1}}, 4));
    write_file(art() / "z2_c.bmp", make_bitmap({{1}}, 4));
  }
  fs::path bin() const { return root_ / "bin"; }
  fs::path art() const { return root_ / "art"; }

  // Runs the batch on art/ with `limit` bytes more than are in use as it starts (none
  // when `limit` is empty, which measures the peak); what it showed is kept. The desktop
  // itself is not limited: it stands for a dialog in a process of its own.
  int batch(std::optional<std::size_t> limit, std::size_t fail = 0) {
    std::string program = (bin() / "kestrivel-batch").string();
    const std::vector<std::string> arguments{"kestrivel-batch", art().string()};
    shown.clear();
    shown.reserve(4);
    const auto unlimited = [](const auto& record) {
      const bool was = limited;
      limited = false;
      record();
      limited = was;
    };
    const Desktop desktop{[&program] { return program; },
                          [&](const std::string& text, const char*) {
                            unlimited([&] { shown.push_back("message: " + text); });
                          },
                          [&](const std::string& text, const char*, const char*) {
                            unlimited([&] { shown.push_back("summary: " + text); });
                            return false;
                          },
                          [](const std::string&) {}, nullptr};
    finishes = 0;
    const Progress progress{
        [](std::size_t) { return true; },
        [](std::size_t, std::size_t, const std::string&) { return true; },
        [this](std::size_t, std::size_t, const std::string& ending, bool failed, int) {
          ++finishes;  // takes no memory
          finished_failed = failed;
          finished_without_ending = ending.empty();
        },
        nullptr, nullptr};
    start = bytes_in_use;
    peak = 0;
    budget = limit.value_or(0);
    allocations = 0;
    failing = fail;
    limited = limit.has_value();
    running = true;
    const int exit_code = run_batch(arguments, desktop, progress);
    running = false;
    limited = false;
    return exit_code;
  }

  // Runs the batch under `limit` with allocation `fail` failing (0: none) and checks what
  // the user was told against what is there.
  Ending run_and_check(std::size_t limit, std::size_t fail) {
    remove_masks();
    const std::size_t files_before = open_files();
    const int exit_code = batch(limit, fail);
    EXPECT_EQ(open_files(), files_before) << "a file left open";
    const int masks_there = whole_masks();
    for (const std::string& name : names_in(bin())) {
      EXPECT_FALSE(name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) << name;
    }
    EXPECT_EQ(shown.size(), 1u) << "one message, never none";
    // The progress is told once that the batch is through, and whether memory ended it: a
    // batch that ran out before it could say how it ended did.
    EXPECT_EQ(finishes, 1);
    if (finished_without_ending) {
      EXPECT_TRUE(finished_failed);
    }
    if (shown.size() != 1) return Ending::kMessage;
    if (shown[0].rfind("message: ", 0) == 0) {
      EXPECT_EQ(shown[0], "message: Could not write the mask file! Click OK to close. ..");
      EXPECT_EQ(exit_code, 1);
      return Ending::kMessage;
    }
    EXPECT_EQ(finished_failed, shown[0].find("Memory ran out") != std::string::npos) << shown[0];
    const ReadSummary summary = read_summary(shown[0], "summary: ");
    EXPECT_EQ(summary.written, masks_there) << shown[0];
    EXPECT_EQ(exit_code, 1);
    // Each further part is one that can have happened, and says so exactly.
    const std::string after_lead = "Memory ran out after ";
    const std::string listing_lead =
        "Memory ran out while the files were being listed: none was converted, and the ";
    const std::string& report_lead = kReportLead;
    std::pair<int, int> after{-1, -1};
    int found = -1;
    int refused = 0;
    int taken = 0;
    std::string ending;
    bool report_named = false;
    for (const std::string& part : summary.parts) {
      if (part.rfind(report_lead, 0) == 0) {
        report_named = true;
        EXPECT_EQ(part, report_lead + (bin() / "kestrivel-batch-report.txt").string());
      } else if (part.rfind(after_lead, 0) == 0) {
        ending = part;
        after = numbers_after(part, after_lead);
        EXPECT_EQ(part, after_lead + std::to_string(after.first) + " of " +
                            std::to_string(after.second) + ": the rest were not converted.");
      } else if (part.rfind(listing_lead, 0) == 0) {
        ending = part;
        found = std::atoi(part.c_str() + listing_lead.size());
        EXPECT_EQ(part,
                  listing_lead + std::to_string(found) + " found so far were left as they were.");
      } else if (part ==
                 "Neither an 8-bit bitmap nor a picture this program reads (1):\nz1_c.bmp\n" +
                     kNot8BitCure) {
        refused = 1;
      } else if (part ==
                 "Neither an 8-bit bitmap nor a picture this program reads (2):\nz1_c.bmp, "
                 "z2_c.bmp\n" +
                     kNot8BitCure) {
        refused = 2;
      } else if (part ==
                 "The mask's name, or a picture's 8-bit bitmap's, was taken by an earlier file of "
                 "this batch (1):\n"
                 "t_d.bmp (by t_c.bmp)\nTrim count 0 keeps every whole name: make the first "
                 "number in vaskel_variable.ini, in the program's folder, 0.") {
        taken = 1;
      } else {
        ADD_FAILURE() << "a part that cannot have happened: " << part;
      }
    }
    // The report the summary names is true: each input refused so far, and the ending.
    if (report_named) {
      const std::vector<std::string> lines = report_lines();
      EXPECT_FALSE(lines.empty()) << "no report";
      const auto named = [&lines](const std::string& end) {
        return std::count_if(lines.begin(), lines.end(), [&end](const std::string& line) {
          return line.size() >= end.size() &&
                 line.compare(line.size() - end.size(), end.size(), end) == 0;
        });
      };
      EXPECT_EQ(named("\tNeither an 8-bit bitmap nor a picture this program reads"), refused);
      EXPECT_EQ(named("(by " + (art() / "t_c.bmp").string() + ")"), taken);
      EXPECT_EQ(lines.empty() ? std::string() : lines.back(),
                ending.empty() ? "Done: " + std::to_string(summary.written) + " of " +
                                     std::to_string(kInputs) + " got a mask."
                               : ending);
    }
    if (after.first >= 0) {  // part-way: every input counted, those reached done
      EXPECT_EQ(summary.total, kInputs);
      EXPECT_EQ(after.first, summary.written + refused + taken);
      EXPECT_EQ(after.second, kInputs);
      return summary.written > 0 && summary.written < kMasks ? Ending::kPartWay : Ending::kWhole;
    }
    if (found >= 0) {  // while listing: none converted, those found counted
      EXPECT_EQ(summary.written + refused + taken, 0);
      EXPECT_EQ(summary.total, found);
      return Ending::kWhileListing;
    }
    // memory lasted: every mask was written, and every refusal given
    EXPECT_EQ(summary.written, kMasks);
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(summary.total, kInputs);
    return Ending::kWhole;
  }

  void remove_masks() {
    for (const std::string& name : names_in(bin())) {
      if (name.find("_o8.bmp") != std::string::npos || name == "kestrivel-batch-report.txt") {
        fs::remove(bin() / name);
      }
    }
  }

  // The report file's lines (no line ends), or none.
  std::vector<std::string> report_lines() const {
    std::vector<std::string> lines;
    if (!fs::exists(bin() / "kestrivel-batch-report.txt")) return lines;
    const Bytes bytes = read_file(bin() / "kestrivel-batch-report.txt");
    std::string line;
    for (const std::uint8_t byte : bytes) {
      if (byte != '\n') {
        if (byte != '\r') line += static_cast<char>(byte);
        continue;
      }
      lines.push_back(line);
      line.clear();
    }
    return lines;
  }

  // The masks in bin/, each checked whole; how many there are.
  int whole_masks() {
    int there = 0;
    for (const auto& [name, mask] : masks) {
      if (!fs::exists(bin() / name)) continue;
      EXPECT_EQ(read_file(bin() / name), mask) << name;
      ++there;
    }
    return there;
  }

  int finishes = 0;                      // how often the progress was told the batch is through
  bool finished_failed = false;          // and, the last time, whether memory ended it,
  bool finished_without_ending = false;  // and whether it came without the batch's ending
  std::map<std::string, Bytes> masks;    // by name, each mask the batch may write
  std::vector<std::string> shown;
};

TEST_F(MemoryTest, EveryBudgetEndsInTheSummaryOrTheOneFileMessage) {
  ASSERT_EQ(batch(std::nullopt), 1);
  const std::size_t needed = peak;
  const std::size_t asked = allocations;
  ASSERT_LE(asked, std::size(reached));
  ASSERT_EQ(whole_masks(), kMasks);
  std::vector<std::size_t> budgets(reached, reached + asked);
  std::sort(budgets.begin(), budgets.end());
  budgets.erase(std::unique(budgets.begin(), budgets.end()), budgets.end());
  int summaries_part_way = 0;
  int one_file_messages = 0;
  // From the least budget in which the one message fits (with less, the program could not
  // have started) to the whole batch's peak: one byte short of each allocation's need.
  for (const std::size_t need : budgets) {
    if (need <= 512) continue;
    const std::size_t limit = need - 1;
    SCOPED_TRACE("a budget of " + std::to_string(limit) + " bytes of " + std::to_string(needed));
    const Ending ending = run_and_check(limit, 0);
    summaries_part_way += ending == Ending::kPartWay ? 1 : 0;
    one_file_messages += ending == Ending::kMessage ? 1 : 0;
  }
  EXPECT_GT(one_file_messages, 0) << "no budget was too small for the batch";
  remove_masks();
  EXPECT_EQ(batch(needed), 1);
  EXPECT_EQ(whole_masks(), kMasks);

  // Each allocation of the batch failing alone.
  ASSERT_GT(asked, 50u);
  for (std::size_t fail = 1; fail <= asked; ++fail) {
    SCOPED_TRACE("allocation " + std::to_string(fail) + " of " + std::to_string(asked) +
                 " failing");
    const Ending ending = run_and_check(std::numeric_limits<std::size_t>::max() / 2, fail);
    summaries_part_way += ending == Ending::kPartWay ? 1 : 0;
  }
  // Memory ran out part-way through the batch, some masks written and some not.
  EXPECT_GT(summaries_part_way, 0);
}

}  // namespace
}  // namespace kestrivel::test
