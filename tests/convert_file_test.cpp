#include "convert/convert_file.h"

#include <gtest/gtest.h>

#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kestrivel::test {
namespace {

// A mask folder of its own (trim count 1, from the settings file it creates) and a folder
// of dropped files beside it.
class MaskFolderTest : public ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    fs::create_directories(masks());
    fs::create_directories(art());
  }
  fs::path masks() const { return root_ / "masks"; }
  fs::path art() const { return root_ / "art"; }
  std::string mask_directory() const { return masks().string() + kDirectorySeparator; }
};

TEST(ProgramDirectory, IsThePathUpToItsLastSeparator) {
  const std::string s(1, kDirectorySeparator);
  EXPECT_EQ(program_directory(s + "opt" + s + "k" + s + "kestrivel"), s + "opt" + s + "k" + s);
  EXPECT_EQ(program_directory(s + "kestrivel"), s);
  EXPECT_EQ(program_directory("kestrivel"), "");
  EXPECT_EQ(program_directory(""), "");
}

// Whatever is refused as no 8-bit bitmap never gets so far as a new file: the folder holds
// only the settings file afterwards. A FIFO with no writer and a device are refused
// without a wait.
TEST_F(MaskFolderTest, RefusedInputsCreateNothing) {
  const struct {
    const char* name;
    std::optional<Bytes> content;  // none: nothing at that name
  } cases[] = {
      {"deep_c.bmp", make_bitmap({{1, 2, 3}}, 24)},
      {"wide_c.bmp", make_bitmap({{1, 2, 3}}, 32)},
      {"short_c.bmp", Bytes(28, 8)},
      {"empty_c.bmp", Bytes{}},
      {"gone_c.bmp", std::nullopt},
  };
  MaskFolder folder{mask_directory()};
  std::vector<std::string> refused;
  for (const auto& c : cases) {
    if (c.content) write_file(art() / c.name, *c.content);
    refused.push_back((art() / c.name).string());
  }
  fs::create_directories(art() / "folder_c.bmp");
  refused.push_back((art() / "folder_c.bmp").string());
#ifndef _WIN32
  ASSERT_EQ(mkfifo((art() / "fifo_c.bmp").c_str(), 0600), 0);
  refused.push_back((art() / "fifo_c.bmp").string());
#endif
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    const Converted converted = folder.convert(path);
    EXPECT_EQ(converted.outcome, Outcome::kNot8Bit);
    EXPECT_EQ(names_in(masks()), std::vector<std::string>{"vaskel_variable.ini"});
  }
}

// A mask name longer than the folder takes is refused before the dropped file is even
// opened (a file that is not 8-bit is told it could not be written), and the longest name
// the limits allow is one the system really takes.
TEST_F(MaskFolderTest, ANameTooLongIsRefusedBeforeAnythingIsRead) {
  const NameLimits limits = name_limits(mask_directory());
  std::size_t longest = std::min<std::size_t>(limits.name, 1000);
  while (!name_fits(limits, mask_directory(), std::string(longest, 'n'))) --longest;
  MaskFolder folder{mask_directory()};
  // The mask's name is the base name less "_c.bmp", plus "_o8.bmp": one unit longer.
  const std::string too_long(longest - 6, 'n');
  write_file(art() / (too_long + "_c.bmp"), make_bitmap({{1}}, 24));
  EXPECT_EQ(folder.convert((art() / (too_long + "_c.bmp")).string()).outcome,
            Outcome::kWriteFailed);
  const std::string at_limit(longest - 7, 'n');
  write_file(art() / (at_limit + "_c.bmp"), sprite_bitmap());
  EXPECT_EQ(folder.convert((art() / (at_limit + "_c.bmp")).string()).outcome, Outcome::kWritten);
  EXPECT_EQ(read_file(masks() / (at_limit + "_o8.bmp")), expected_mask(sprite_bitmap()));
}

// What is at a mask's name is told by identity, not by spelling: a protected file reached
// through a hard link, and an earlier mask of this run, whichever dropped file gave it.
TEST_F(MaskFolderTest, ProtectedFilesAndEarlierMasksAreToldByIdentity) {
  MaskFolder folder{mask_directory()};
  write_file(art() / "keep.bmp", Bytes{1, 2, 3});
  fs::create_hard_link(art() / "keep.bmp", masks() / "wall_o8.bmp");
  EXPECT_TRUE(folder.protect((art() / "keep.bmp").string()));
  EXPECT_FALSE(folder.protect((art() / "." / "keep.bmp").string()));
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  EXPECT_EQ(folder.convert((art() / "wall_c.bmp").string()).outcome, Outcome::kWouldReplaceDropped);
  EXPECT_EQ(read_file(art() / "keep.bmp"), (Bytes{1, 2, 3}));

  write_file(art() / "rock_c.bmp", sprite_bitmap());
  write_file(art() / "rock_d.bmp", make_bitmap({{0}}));
  const Converted first = folder.convert((art() / "rock_c.bmp").string());
  EXPECT_EQ(first.outcome, Outcome::kWritten);
  EXPECT_EQ(first.mask_path, (masks() / "rock_o8.bmp").string());
  const Converted second = folder.convert((art() / "rock_d.bmp").string());
  EXPECT_EQ(second.outcome, Outcome::kNameTaken);
  EXPECT_EQ(second.taken_by, (art() / "rock_c.bmp").string());
  EXPECT_EQ(read_file(masks() / "rock_o8.bmp"), expected_mask(sprite_bitmap()));
}

}  // namespace
}  // namespace kestrivel::test
