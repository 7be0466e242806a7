#include "convert/convert_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "files/seam_hooks.h"
#include "test_support.h"

#ifndef _WIN32
#include <fcntl.h>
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

// Whatever is refused never gets so far as a new file: the folder holds only the settings
// file afterwards. What is no 8-bit bitmap says so; a FIFO with no writer and a device are
// refused without a wait; what cannot be read (nothing there, no right to read) says that.
TEST_F(MaskFolderTest, RefusedInputsCreateNothing) {
  const struct {
    const char* name;
    std::optional<Bytes> content;  // none: nothing at that name
    Outcome outcome;
  } cases[] = {
      {"deep_c.bmp", make_bitmap({{1, 2, 3}}, 24), Outcome::kNot8Bit},
      {"wide_c.bmp", make_bitmap({{1, 2, 3}}, 32), Outcome::kNot8Bit},
      {"short_c.bmp", Bytes(28, 8), Outcome::kNot8Bit},
      {"empty_c.bmp", Bytes{}, Outcome::kNot8Bit},
      {"gone_c.bmp", std::nullopt, Outcome::kUnreadable},
  };
  MaskFolder folder{mask_directory()};
  std::vector<std::pair<std::string, Outcome>> refused;
  for (const auto& c : cases) {
    if (c.content) write_file(art() / c.name, *c.content);
    refused.emplace_back((art() / c.name).string(), c.outcome);
  }
  fs::create_directories(art() / "folder_c.bmp");
  refused.emplace_back((art() / "folder_c.bmp").string(), Outcome::kNot8Bit);
  refused.emplace_back("", Outcome::kEmptyPath);
#ifndef _WIN32
  ASSERT_EQ(mkfifo((art() / "fifo_c.bmp").c_str(), 0600), 0);
  refused.emplace_back((art() / "fifo_c.bmp").string(), Outcome::kNot8Bit);
  // A file that may not be read, by a user other than root.
  write_file(art() / "secret_c.bmp", sprite_bitmap());
  fs::permissions(art() / "secret_c.bmp", fs::perms::none);
  const std::string secret = (art() / "secret_c.bmp").string();
  EXPECT_TRUE(holds_as_ordinary_user(
      [&folder, &secret] { return folder.convert(secret).outcome == Outcome::kUnreadable; }));
#endif
  // The settings file and the run's witness, before anything is converted.
  const std::vector<std::string> before = names_in(masks());
  ASSERT_EQ(before.size(), 2U);
  for (const auto& [path, outcome] : refused) {
    SCOPED_TRACE(path);
    EXPECT_EQ(folder.convert(path).outcome, outcome);
    EXPECT_EQ(names_in(masks()), before);
  }
}

// A mask name longer than the folder takes is refused as that, before the dropped file is
// even opened, and the longest name the limits allow is one the system really takes.
TEST_F(MaskFolderTest, ANameTooLongIsRefusedBeforeAnythingIsRead) {
  const NameLimits limits = name_limits(mask_directory());
  std::size_t longest = std::min<std::size_t>(limits.name, 1000);
  while (!name_fits(limits, mask_directory(), std::string(longest, 'n'))) --longest;
  MaskFolder folder{mask_directory()};
  // The mask's name is the base name less "_c.bmp", plus "_o8.bmp": one unit longer.
  const std::string too_long(longest - 6, 'n');
  write_file(art() / (too_long + "_c.bmp"), make_bitmap({{1}}, 24));
  EXPECT_EQ(folder.convert((art() / (too_long + "_c.bmp")).string()).outcome,
            Outcome::kNameTooLong);
  const std::string at_limit(longest - 7, 'n');
  write_file(art() / (at_limit + "_c.bmp"), sprite_bitmap());
  EXPECT_EQ(folder.convert((art() / (at_limit + "_c.bmp")).string()).outcome, Outcome::kWritten);
  EXPECT_EQ(read_file(masks() / (at_limit + "_o8.bmp")), expected_mask(sprite_bitmap()));
}

// Which inputs are one: only those that name one file and would give one mask name. The
// same path twice, or spelled two ways, is one; a link under another name is an input of
// its own; two files whose names give one mask are two inputs.
TEST_F(MaskFolderTest, TheSameFileIsOneInputOnlyUnderOneMaskName) {
  write_file(art() / "a_c.bmp", sprite_bitmap());
  write_file(art() / "rock_c.bmp", sprite_bitmap());
  write_file(art() / "rock_d.bmp", make_bitmap({{0, 0, 1, 1, 1, 1, 1, 1, 1}}));
  fs::create_hard_link(art() / "a_c.bmp", art() / "b_c.bmp");
  fs::create_directories(root_ / "elsewhere");
  const std::string a = (art() / "a_c.bmp").string();
  std::vector<std::pair<std::string, bool>> inputs = {
      {a, true},
      {a, false},                                   // the same path again
      {(art() / "." / "a_c.bmp").string(), false},  // spelled another way
      {(art() / ".." / "art" / "a_c.bmp").string(), false},
      {(art() / "b_c.bmp").string(), true},  // a hard link under another name
      {(art() / "rock_c.bmp").string(), true},
      {(art() / "rock_d.bmp").string(), true},  // the same mask name, another file
      {(art() / "nodot").string(), true},
      {(art() / "nodot").string(), false},
  };
#ifndef _WIN32
  fs::create_symlink(art() / "a_c.bmp", art() / "c_c.bmp");
  fs::create_symlink(art() / "c_c.bmp", art() / "d_c.bmp");
  fs::create_directory_symlink(art(), root_ / "linked-art");
  inputs.emplace_back((art() / "c_c.bmp").string(), true);                  // a symbolic link
  inputs.emplace_back((art() / "d_c.bmp").string(), true);                  // a link to a link
  inputs.emplace_back((root_ / "linked-art" / "a_c.bmp").string(), false);  // a linked folder
#endif
  MaskFolder listing{mask_directory()};
  for (const auto& [path, listed] : inputs) {
    SCOPED_TRACE(path);
    EXPECT_EQ(listing.list(path), listed);
  }
  // A hard link whose name gives the same mask is the same file given twice, where the
  // drive can say so.
  fs::create_hard_link(art() / "rock_c.bmp", art() / "rock_e.bmp");
  MaskFolder folder{mask_directory()};
  EXPECT_TRUE(folder.list((art() / "rock_c.bmp").string()));
  EXPECT_FALSE(folder.list((art() / "rock_e.bmp").string()));
}

// Listed files are protected by their names in the program's folder, checked when each
// mask would be written: also after another program saved one of them again (a new file
// renamed over it, with a new number), and also a file that a listed link leads to. A
// mask name that is another name of the dropped file itself is refused too.
TEST_F(MaskFolderTest, ListedFilesAreProtectedByTheirNames) {
  write_file(masks() / "wall_o8.bmp", Bytes{1, 2, 3});  // a user's file, given as input
  write_file(art() / "wall_c.bmp", sprite_bitmap());
  MaskFolder folder{mask_directory()};
  ASSERT_TRUE(folder.list((masks() / "wall_o8.bmp").string()));
  ASSERT_TRUE(folder.list((art() / "wall_c.bmp").string()));
  // Saved again, as editors save: a new file, renamed over the old one.
  write_file(masks() / "saved.tmp", Bytes{4, 5, 6});
  fs::rename(masks() / "saved.tmp", masks() / "wall_o8.bmp");
  EXPECT_EQ(folder.convert((art() / "wall_c.bmp").string()).outcome, Outcome::kWouldReplaceDropped);
  EXPECT_EQ(read_file(masks() / "wall_o8.bmp"), (Bytes{4, 5, 6}));
#ifndef _WIN32
  write_file(masks() / "rock_o8.bmp", Bytes{7});
  fs::create_symlink(masks() / "rock_o8.bmp", art() / "link.bmp");
  write_file(art() / "rock_c.bmp", sprite_bitmap());
  ASSERT_TRUE(folder.list((art() / "link.bmp").string()));
  write_file(masks() / "saved.tmp", Bytes{8});
  fs::rename(masks() / "saved.tmp", masks() / "rock_o8.bmp");
  EXPECT_EQ(folder.convert((art() / "rock_c.bmp").string()).outcome, Outcome::kWouldReplaceDropped);
  EXPECT_EQ(read_file(masks() / "rock_o8.bmp"), (Bytes{8}));
  // A path that names nothing protects nothing: the mask takes that name.
  ASSERT_TRUE(folder.list((masks() / "gone_o8.bmp").string()));
  write_file(art() / "gone_c.bmp", sprite_bitmap());
  EXPECT_EQ(folder.convert((art() / "gone_c.bmp").string()).outcome, Outcome::kWritten);
#endif
}

// What stands at a mask's name is replaced only when it is one of the program's masks with
// one name; anything else is kept under a new name beside it, and the mask written: another
// name of a listed file or of the dropped file itself, a copy of the dropped file, a bitmap
// with the mask's palette and one other index, other bytes, a link (kept itself, leading
// where it led). A mask with a second name is replaced at this one. A folder there fails the
// mask, and stays.
TEST_F(MaskFolderTest, OnlyTheProgramsOwnMaskIsReplacedAndEverythingElseKept) {
  const Bytes sprite = sprite_bitmap();
  Bytes not_quite = expected_mask(sprite);
  not_quite.back() = 1;  // the mask's palette, an index no mask has
  const struct {
    const char* dropped;  // converted; its mask's name is where `plant` puts something
    std::function<void(const fs::path& at, const Bytes& bitmap)> plant;
    bool replaced;  // else kept aside, as name.~1~
  } cases[] = {
      {"hard_c.bmp",
       [&](const fs::path& at, const Bytes&) { fs::create_hard_link(art() / "listed.bmp", at); },
       false},
      {"self_c.bmp",
       [&](const fs::path& at, const Bytes&) { fs::create_hard_link(art() / "self_c.bmp", at); },
       false},
      {"copy_c.bmp",
       [&](const fs::path& at, const Bytes&) { fs::copy_file(art() / "copy_c.bmp", at); }, false},
      {"mask_c.bmp",
       [&](const fs::path& at, const Bytes&) { write_file(at, expected_mask(sprite)); }, true},
      {"same_c.bmp",  // the very mask: left as it is
       [&](const fs::path& at, const Bytes& bitmap) { write_file(at, expected_mask(bitmap)); },
       true},
      {"longer_c.bmp",  // the very mask and a byte more
       [&](const fs::path& at, const Bytes& bitmap) {
         Bytes longer = expected_mask(bitmap);
         longer.push_back(0);
         write_file(at, longer);
       },
       false},
      {"almost_c.bmp", [&](const fs::path& at, const Bytes&) { write_file(at, not_quite); }, false},
      {"size_c.bmp",
       [&](const fs::path& at, const Bytes&) {
         write_file(at, Bytes{1, 2});
       },
       false},
      {"twice_c.bmp",  // its other name keeps the earlier mask
       [&](const fs::path& at, const Bytes&) {
         write_file(at, expected_mask(sprite));
         fs::create_hard_link(at, art() / "twice_link.bmp");
       },
       true},
#ifndef _WIN32
      {"link_c.bmp",
       [&](const fs::path& at, const Bytes&) { fs::create_symlink(art() / "listed.bmp", at); },
       false},
#endif
  };
  write_file(art() / "listed.bmp", sprite);
  MaskFolder folder{mask_directory()};
  ASSERT_TRUE(folder.list((art() / "listed.bmp").string()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dropped);
    const Bytes bitmap = make_bitmap({{0, 1, static_cast<std::uint8_t>(c.dropped[0])}});
    const fs::path dropped = art() / c.dropped;
    write_file(dropped, bitmap);
    const std::string mask_name =
        std::string(c.dropped).substr(0, std::strlen(c.dropped) - 6) + "_o8.bmp";
    const fs::path mask = masks() / mask_name;
    c.plant(mask, bitmap);
    const bool link = fs::is_symlink(mask);
    const Bytes planted = link ? Bytes{} : read_file(mask);
    ASSERT_TRUE(folder.list(dropped.string()));
    const Converted converted = folder.convert(dropped.string());
    EXPECT_EQ(converted.outcome, Outcome::kWritten);
    EXPECT_FALSE(fs::is_symlink(mask));
    EXPECT_EQ(read_file(mask), expected_mask(bitmap));
    EXPECT_EQ(converted.kept_as, c.replaced ? "" : mask_name + ".~1~");
    if (!c.replaced) {
      const fs::path kept = masks() / (mask_name + ".~1~");
      EXPECT_EQ(fs::is_symlink(kept), link);
      EXPECT_EQ(link ? Bytes{} : read_file(kept), planted);
    }
  }
  EXPECT_EQ(read_file(art() / "listed.bmp"), sprite);
#ifndef _WIN32
  EXPECT_EQ(fs::hard_link_count(art() / "listed.bmp"), 2U);
#endif
  EXPECT_EQ(read_file(art() / "twice_link.bmp"), expected_mask(sprite));
  fs::create_directory(masks() / "dir_o8.bmp");
  write_file(art() / "dir_c.bmp", sprite);
  const Converted folder_there = folder.convert((art() / "dir_c.bmp").string());
  EXPECT_EQ(folder_there.outcome, Outcome::kWriteFailed);
  EXPECT_EQ(folder_there.error, FileError::kFolder);
  EXPECT_TRUE(fs::is_directory(masks() / "dir_o8.bmp"));
}

// What stands at each mask's name is read alone, never the listed files, whatever their
// sizes (a classic mask has its bitmap's). The mask there already, byte for byte, is only
// read; another file there is read to compare, then again as the new mask takes its place
// (replaced where it is an earlier mask, kept aside where it is the user's). So a batch
// opens two or three files per input: for a batch twice as long, twice as many.
TEST_F(MaskFolderTest, FilesOpenedPerInputWhateverStandsAtTheMasksNames) {
  static int opened = 0;
  const Bytes sprite = sprite_bitmap();
  const struct {
    const char* what;
    Bytes there;
    int opened;  // per input
    bool kept;
  } cases[] = {
      {"the same mask", expected_mask(sprite), 2, false},
      {"an earlier mask", expected_mask(make_bitmap({{1, 0, 1}})), 3, false},
      {"a user's file", sprite, 3, true},
  };
  for (const auto& c : cases) {
    for (const int inputs : {3, 6}) {
      SCOPED_TRACE(std::to_string(inputs) + " inputs, " + c.what);
      for (const std::string& name : names_in(masks())) fs::remove(masks() / name);
      MaskFolder folder{mask_directory()};
      std::vector<std::string> dropped;
      for (int i = 0; i < inputs; ++i) {
        const std::string name(1, static_cast<char>('a' + i));
        dropped.push_back((art() / (name + "_c.bmp")).string());
        write_file(dropped.back(), sprite);
        write_file(masks() / (name + "_o8.bmp"), c.there);
        ASSERT_TRUE(folder.list(dropped.back()));
      }
      opened = 0;
      set_file_point_hook([](FilePoint point) { opened += point == FilePoint::kOpening ? 1 : 0; });
      for (const std::string& path : dropped) {
        const Converted converted = folder.convert(path);
        EXPECT_EQ(converted.outcome, Outcome::kWritten);
        EXPECT_EQ(converted.kept_as.empty(), !c.kept);
        EXPECT_EQ(read_file(masks() / (base_name(path).substr(0, 1) + "_o8.bmp")),
                  expected_mask(sprite));
      }
      set_file_point_hook(nullptr);
      EXPECT_EQ(opened, c.opened * inputs);
    }
  }
}

#ifndef _WIN32
// A dropped link elsewhere that leads to a bitmap in the program's folder, which no mask of
// this run is: converted from what it leads to, as any link.
TEST_F(MaskFolderTest, ALinkIntoTheProgramsFolderIsConvertedFromWhatItLeadsTo) {
  write_file(masks() / "pic_c.bmp", sprite_bitmap());
  fs::create_symlink(masks() / "pic_c.bmp", art() / "alias_c.bmp");
  const std::string link = (art() / "alias_c.bmp").string();
  MaskFolder folder{mask_directory()};
  ASSERT_TRUE(folder.list(link));
  EXPECT_EQ(folder.convert(link).outcome, Outcome::kWritten);
  EXPECT_EQ(read_file(masks() / "alias_o8.bmp"), expected_mask(sprite_bitmap()));
}

// Files dated anywhere in the range a drive can give, before 1970 and after 2262 (where
// nanoseconds since 1970 no longer fit in 64 bits) among them, are listed and converted:
// nothing the drive says of a file's times is computed with.
TEST_F(MaskFolderTest, FilesDatedAnyTimeAreConverted) {
  const std::int64_t dates[] = {-2'208'988'800, 0, 2'147'483'648, 10'413'792'000, 253'402'300'799};
  MaskFolder folder{mask_directory()};
  int i = 0;
  for (const std::int64_t seconds : dates) {
    SCOPED_TRACE(seconds);
    const fs::path file = art() / ("d" + std::to_string(i++) + "_c.bmp");
    write_file(file, sprite_bitmap());
    const timespec times[2] = {{static_cast<time_t>(seconds), 999'999'999},
                               {static_cast<time_t>(seconds), 999'999'999}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    ASSERT_TRUE(folder.list(file.string()));
    EXPECT_EQ(folder.convert(file.string()).outcome, Outcome::kWritten);
  }
}
#endif

// Every mask of the run is known by its name: a later file whose mask would get that name
// is refused, naming the file that took it, and whether whole names would have kept the
// two apart.
TEST_F(MaskFolderTest, EarlierMasksAreKnownByTheirNames) {
  write_file(art() / "rock_c.bmp", sprite_bitmap());
  write_file(art() / "rock_d.bmp", make_bitmap({{0}}));
  fs::create_directories(art() / "other");
  write_file(art() / "other" / "rock_c.bmp", make_bitmap({{1}}));
  MaskFolder folder{mask_directory()};
  const Converted first = folder.convert((art() / "rock_c.bmp").string());
  EXPECT_EQ(first.outcome, Outcome::kWritten);
  EXPECT_EQ(first.mask_path, (masks() / "rock_o8.bmp").string());
  const Converted second = folder.convert((art() / "rock_d.bmp").string());
  EXPECT_EQ(second.outcome, Outcome::kNameTaken);
  EXPECT_EQ(second.taken_by, (art() / "rock_c.bmp").string());
  EXPECT_TRUE(second.whole_names_differ);
  const Converted third = folder.convert((art() / "other" / "rock_c.bmp").string());
  EXPECT_EQ(third.outcome, Outcome::kNameTaken);
  EXPECT_FALSE(third.whole_names_differ);
  EXPECT_EQ(read_file(masks() / "rock_o8.bmp"), expected_mask(sprite_bitmap()));
}

}  // namespace
}  // namespace kestrivel::test
