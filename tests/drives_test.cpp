// The batch on the drives users carry, each mounted by the test in a mount namespace of
// its own: a folder of this machine's; FAT through fusefat and exFAT through exfat-fuse,
// which ignore case and give each spelling of a name a number of its own; the kernel's
// vfat, where the kernel has it; two FAT drives at once, the dropped files on the second;
// a second path to the program's folder through a bind mount, a bindfs mirror, whose files
// have other device numbers, and an overlay's merged view of it. On each, no mask replaces
// a dropped file, however it or the program's folder is spelled or reached, also when it
// is saved again part-way; and no mask of the batch is taken as an input. A drive that
// cannot be mounted here (not root, no /dev/fuse, the tool missing) says why its row did
// not run.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include "app/batch.h"
#include "app/run.h"
#include "reference_mask.h"
#include "test_support.h"

namespace kestrivel::test {
namespace {

// A desktop for the program at `program` that keeps the last message or summary in
// `shown` and answers no question.
Desktop answering_no(const std::string& program, std::string& shown) {
  return {[program] { return program; },
          [&shown](const std::string& text, const char*) { shown = text; },
          [&shown](const std::string& text, const char*, const char*) {
            shown = text;
            return false;
          },
          [](const std::string&) {}, nullptr};
}

// Mounting needs root and a private mount namespace, whose mounts vanish with this
// process. Empty when possible, else the reason.
std::string private_mounts() {
  static const std::string reason = [] {
    if (geteuid() != 0) return std::string("mounting needs root");
    if (unshare(CLONE_NEWNS) != 0) {
      return std::string("cannot make a mount namespace: ") + strerror(errno);
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("cannot make mounts private: ") + strerror(errno);
    }
    return std::string();
  }();
  return reason;
}

// Runs `command` in the shell, what it prints kept out of the test's output.
bool run(const std::string& command) {
  return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

bool kernel_has(const std::string& file_system) {
  std::ifstream known("/proc/filesystems");
  std::string line;
  while (std::getline(known, line)) {
    if (line.size() >= file_system.size() &&
        line.compare(line.size() - file_system.size(), file_system.size(), file_system) == 0 &&
        (line.size() == file_system.size() || line[line.size() - file_system.size() - 1] == '\t')) {
      return true;
    }
  }
  return false;
}

enum class Kind {
  kHere,
  kFusefat,
  kExfatFuse,
  kKernelVfat,
  kTwoFat,
  kBindMount,
  kBindfs,
  kOverlay
};

struct Drive {
  const char* name;
  Kind kind;
  // cppcheck-suppress unusedStructMember ; read through GetParam()
  bool ignores_case;
};

const Drive kDrives[] = {
    {"this machine's folder", Kind::kHere, false},
    {"FAT through fusefat", Kind::kFusefat, true},
    {"exFAT through exfat-fuse", Kind::kExfatFuse, true},
    {"the kernel's vfat", Kind::kKernelVfat, true},
    {"two FAT drives, the dropped files on the second", Kind::kTwoFat, true},
    {"a bind mount of the program's folder", Kind::kBindMount, false},
    {"a bindfs mirror of the program's folder", Kind::kBindfs, false},
    {"an overlay's merged view of the program's folder", Kind::kOverlay, false},
};

void PrintTo(const Drive& drive, std::ostream* out) { *out << drive.name; }

// The program's folder P on the drive, and Q, the path by which the user reaches it (P
// itself, or a second path to it); dropped files that are not the user's lie in in/ on
// this machine's own folder.
class DrivesTest : public ScratchDirectory, public ::testing::WithParamInterface<Drive> {
 protected:
  void TearDown() override {
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) run(*undo);
    ScratchDirectory::TearDown();
  }

  // Makes a FAT image at `image` and mounts it at `on` through fusefat.
  bool mount_fat(const std::string& image, const std::string& on) {
    fs::create_directories(on);
    if (!run("truncate -s 32M " + image + " && mkfs.vfat " + image + " && fusefat -o rw+ " + image +
             " " + on)) {
      return false;
    }
    undo_.push_back("fusermount -u " + on);
    return true;
  }

  // Mounts the drive, or says why it cannot.
  std::string mount_drive() {
    const Drive& drive = GetParam();
    in_ = root_ / "in";
    fs::create_directories(in_);
    if (drive.kind == Kind::kHere) {
      p_ = root_ / "P";
      q_ = p_;
      fs::create_directories(p_);
      return {};
    }
    if (std::string reason = private_mounts(); !reason.empty()) return reason;
    const std::string image = (root_ / "drive.img").string();
    const std::string on = (root_ / "drive").string();
    fs::create_directories(on);
    switch (drive.kind) {
      case Kind::kFusefat:
      case Kind::kTwoFat:
        if (!run("command -v fusefat && command -v mkfs.vfat")) return "fusefat is not installed";
        if (!mount_fat(image, on) ||
            (drive.kind == Kind::kTwoFat && !mount_fat(image + "2", on + "2"))) {
          return "fusefat did not mount";
        }
        if (drive.kind == Kind::kTwoFat) {
          in_ = fs::path(on + "2") / "in";
          fs::create_directories(in_);
        }
        break;
      case Kind::kExfatFuse: {
        if (!run("command -v mount.exfat-fuse && command -v mkfs.exfat")) {
          return "exfat-fuse is not installed";
        }
        // As root it mounts block devices only: the image through a loop device.
        if (!run("truncate -s 32M " + image + " && mkfs.exfat " + image)) return "no exFAT image";
        const std::string loop = (root_ / "loop").string();
        if (!run("losetup -f --show " + image + " >" + loop)) return "no loop device";
        std::ifstream device(loop);
        std::string name;
        std::getline(device, name);
        // Detached once exfat-fuse, which ends a moment after its unmount, lets it go.
        undo_.push_back("for i in $(seq 100); do losetup -d " + name +
                        " && break; sleep 0.05; done");
        if (!run("mount.exfat-fuse " + name + " " + on)) return "exfat-fuse did not mount";
        undo_.push_back("umount " + on);
        break;
      }
      case Kind::kKernelVfat:
        if (!kernel_has("vfat")) return "the kernel has no vfat";
        if (!run("truncate -s 32M " + image + " && mkfs.vfat " + image + " && mount -o loop " +
                 image + " " + on)) {
          return "vfat did not mount";
        }
        undo_.push_back("umount " + on);
        break;
      case Kind::kOverlay: {
        // The program's folder is the upper layer's; the user reaches it merged with a
        // lower layer, as a container or a live system shows it.
        for (const char* layer : {"lower", "upper", "work"}) {
          fs::create_directories(root_ / layer / "P");
        }
        const std::string options = "lowerdir=" + (root_ / "lower").string() +
                                    ",upperdir=" + (root_ / "upper").string() +
                                    ",workdir=" + (root_ / "work").string();
        if (!kernel_has("overlay")) return "the kernel has no overlayfs";
        if (mount("overlay", on.c_str(), "overlay", 0, options.c_str()) != 0) {
          return std::string("cannot mount an overlay: ") + strerror(errno);
        }
        undo_.push_back("umount " + on);
        p_ = root_ / "upper" / "P";
        q_ = fs::path(on) / "P";
        return {};
      }
      default:  // the second paths: the program's folder is here, reached through `on` too
        fs::create_directories(root_ / "P");
        if (drive.kind == Kind::kBindMount) {
          if (mount((root_ / "P").c_str(), on.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return std::string("cannot bind-mount: ") + strerror(errno);
          }
          undo_.push_back("umount " + on);
        } else {
          if (!run("command -v bindfs")) return "bindfs is not installed";
          if (!run("bindfs " + (root_ / "P").string() + " " + on)) return "bindfs did not mount";
          undo_.push_back("fusermount -u " + on);
        }
        p_ = root_ / "P";
        q_ = on;
        return {};
    }
    p_ = fs::path(on) / "P";
    q_ = p_;
    fs::create_directories(p_);
    return {};
  }

  // Runs the batch with its program in `folder` (a folder of P), as a user would: the
  // summary shown is kept; before_each runs before each file, with its number.
  int batch(const std::string& folder, std::vector<std::string> arguments) {
    return batch_at(p_ / folder, std::move(arguments));
  }
  // The same with the program in `folder`, spelled as given.
  int batch_at(const fs::path& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "kestrivel-batch");
    std::string program = (folder / "kestrivel-batch").string();
    summary.clear();
    const Desktop desktop = answering_no(program, summary);
    const Progress progress{[](std::size_t) { return true; },
                            [this](std::size_t done, std::size_t, const std::string&) {
                              if (before_each) before_each(done);
                              return true;
                            },
                            [](std::size_t, std::size_t, const std::string&, bool, int) {}, nullptr,
                            nullptr};
    return run_batch(arguments, desktop, progress);
  }
  std::string in(const std::string& name) const { return (in_ / name).string(); }
  // The program's folder spelled another way than the user spells it: in another case
  // where the drive ignores case, else the user's second path to it.
  fs::path other_spelling() const {
    if (!GetParam().ignores_case) return q_;
    std::string name = p_.filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p_.parent_path() / name;
  }
  // True when the drive under `folder` takes a file named `name`: asked by making one.
  static bool takes_name(const fs::path& folder, const std::string& name) {
    std::ofstream made(folder / name);
    const bool taken = made.is_open();
    made.close();
    if (taken) fs::remove(folder / name);
    return taken;
  }
  bool says(const std::string& text) const { return summary.find(text) != std::string::npos; }

  fs::path p_;   // the program's folder, as it is
  fs::path q_;   // the program's folder, as the user reaches it
  fs::path in_;  // where the dropped files that are not in the program's folder lie
  std::vector<std::string> undo_;
  std::string summary;
  std::function<void(std::size_t)> before_each;

  // The body of FilesOfOneSizeAndOneLastWriteAreStillManyFiles, with the sprites in `sprites`.
  void one_size_and_one_last_write(const fs::path& sprites);
};

// The user's X_o8.bmp is dropped with x_c.bmp, whose mask takes that name where the
// folder ignores case; Rock_c.bmp and rock_d.bmp give one mask name there. The user's
// file is kept; the summary says which inputs got no mask and why.
TEST_P(DrivesTest, NamesInAnotherCaseAreOneWhereTheFolderIgnoresCase) {
  if (const std::string reason = mount_drive(); !reason.empty()) GTEST_SKIP() << reason;
  fs::create_directories(p_ / "names");
  write_file(p_ / "names" / "X_o8.bmp", Bytes{'u', 's', 'e', 'r'});
  for (const char* name : {"x_c.bmp", "Rock_c.bmp", "rock_d.bmp"})
    write_file(in(name), sprite_bitmap());
  EXPECT_EQ(batch("names", {(q_ / "names" / "X_o8.bmp").string(), in("x_c.bmp"), in("Rock_c.bmp"),
                            in("rock_d.bmp")}),
            1);
  EXPECT_EQ(read_file(p_ / "names" / "X_o8.bmp"), (Bytes{'u', 's', 'e', 'r'}));
  EXPECT_EQ(read_file(p_ / "names" / "Rock_o8.bmp"), expected_mask(sprite_bitmap()));
  if (GetParam().ignores_case) {
    EXPECT_TRUE(says("Masks written: 1 of 4")) << summary;
    EXPECT_TRUE(
        says("The mask, or a picture's 8-bit bitmap, would replace a dropped file (1):\nx_c.bmp"))
        << summary;
    EXPECT_TRUE(says("rock_d.bmp (by Rock_c.bmp)")) << summary;
  } else {
    EXPECT_TRUE(says("Masks written: 3 of 4")) << summary;
    EXPECT_EQ(read_file(p_ / "names" / "x_o8.bmp"), expected_mask(sprite_bitmap()));
    EXPECT_EQ(read_file(p_ / "names" / "rock_o8.bmp"), expected_mask(sprite_bitmap()));
  }
}

// The user's x_o8.bmp, dropped by the path the user has to the program's folder, is saved
// again part-way through the batch (a new file renamed over it, as editors save), before
// x_c.bmp, whose mask takes its name: it is still never replaced, on every drive.
TEST_P(DrivesTest, ADroppedFileSavedAgainPartWayIsNeverReplaced) {
  if (const std::string reason = mount_drive(); !reason.empty()) GTEST_SKIP() << reason;
  fs::create_directories(p_ / "saved");
  write_file(p_ / "saved" / "x_o8.bmp", Bytes{1, 2, 3});
  write_file(in("a_c.bmp"), sprite_bitmap());
  write_file(in("x_c.bmp"), sprite_bitmap());
  before_each = [&](std::size_t done) {
    if (done != 1) return;
    write_file(q_ / "saved" / "new.tmp", Bytes{4, 5, 6});
    fs::rename(q_ / "saved" / "new.tmp", q_ / "saved" / "x_o8.bmp");
  };
  EXPECT_EQ(batch("saved", {(q_ / "saved" / "x_o8.bmp").string(), in("a_c.bmp"), in("x_c.bmp")}),
            1);
  EXPECT_EQ(read_file(p_ / "saved" / "x_o8.bmp"), (Bytes{4, 5, 6}));
  EXPECT_TRUE(
      says("The mask, or a picture's 8-bit bitmap, would replace a dropped file (1):\nx_c.bmp"))
      << summary;
  EXPECT_EQ(read_file(p_ / "saved" / "a_o8.bmp"), expected_mask(sprite_bitmap()));
}

// A link in a dropped folder that leads to where this batch writes a mask, by the user's
// path to the program's folder, and led nowhere when the folder was listed: it is not
// converted from that mask, and the summary says why.
TEST_P(DrivesTest, AMaskOfTheBatchIsNeverAnInput) {
  if (const std::string reason = mount_drive(); !reason.empty()) GTEST_SKIP() << reason;
  fs::create_directories(p_ / "links");
  fs::create_directories(root_ / "dropped");
  write_file(root_ / "dropped" / "a_c.bmp", sprite_bitmap());
  fs::create_symlink(q_ / "links" / "a_o8.bmp", root_ / "dropped" / "z1.bmp");
  // Where the drive ignores case, a link spelled in another case leads there too.
  const bool ignores_case = GetParam().ignores_case;
  if (ignores_case) fs::create_symlink(q_ / "LINKS" / "A_O8.BMP", root_ / "dropped" / "z2.bmp");
  EXPECT_EQ(batch("links", {(root_ / "dropped").string()}), 1);
  EXPECT_TRUE(says(ignores_case ? "Masks written: 1 of 3" : "Masks written: 1 of 2")) << summary;
  if (GetParam().kind == Kind::kOverlay) {
    // An overlay shows no file made in its upper layer at a name it has already looked up
    // (as its documentation says of changes beneath it): the link leads nowhere there.
    EXPECT_TRUE(says("A link that leads nowhere (1):\nz1.bmp")) << summary;
  } else {
    EXPECT_TRUE(says(ignores_case
                         ? "A mask this batch wrote, not converted again (2):\nz1.bmp, z2.bmp"
                         : "A mask this batch wrote, not converted again (1):\nz1.bmp"))
        << summary;
  }
  EXPECT_EQ(read_file(p_ / "links" / "a_o8.bmp"), expected_mask(sprite_bitmap()));
}

// Sprites of one size with the earlier masks of the same size (a classic mask has its
// bitmap's size), all with one last write, as an archive unpacks them or a drive whose
// clock ticks in seconds writes them; and, part-way, the sprites still to come given the
// last write of a mask this batch has just written. Files that share a size and a last
// write are still many files: every earlier mask is replaced, every sprite converted,
// whether the sprites lie on the program's drive or where the dropped files do (another
// device, or a second FAT drive).
TEST_P(DrivesTest, FilesOfOneSizeAndOneLastWriteAreStillManyFiles) {
  if (const std::string reason = mount_drive(); !reason.empty()) GTEST_SKIP() << reason;
  for (const fs::path& sprites : {p_ / "sprites", in_ / "sprites"}) {
    SCOPED_TRACE(sprites.string());
    one_size_and_one_last_write(sprites);
  }
}

void DrivesTest::one_size_and_one_last_write(const fs::path& sprites) {
  fs::remove_all(p_ / "unpacked");
  fs::create_directories(sprites);
  fs::create_directories(p_ / "unpacked");
  const std::string names = "abcdef";
  std::vector<Bytes> bitmaps;
  for (const char name : names) {
    bitmaps.push_back(make_bitmap({{0, 1, static_cast<std::uint8_t>(name)}}));
    write_file(sprites / (std::string(1, name) + "_c.bmp"), bitmaps.back());
    // An earlier mask, of another picture of the same size.
    write_file(p_ / "unpacked" / (std::string(1, name) + "_o8.bmp"),
               expected_mask(make_bitmap({{1, 0, static_cast<std::uint8_t>(name)}})));
  }
  const auto unpacked_at = fs::last_write_time(sprites / "a_c.bmp");
  for (const char name : names) {
    fs::last_write_time(sprites / (std::string(1, name) + "_c.bmp"), unpacked_at);
    fs::last_write_time(p_ / "unpacked" / (std::string(1, name) + "_o8.bmp"), unpacked_at);
  }
  before_each = [this, names, sprites](std::size_t done) {
    if (done != 1) return;
    const auto written_at = fs::last_write_time(p_ / "unpacked" / "a_o8.bmp");
    for (const char name : names.substr(1)) {
      fs::last_write_time(sprites / (std::string(1, name) + "_c.bmp"), written_at);
    }
  };
  EXPECT_EQ(batch("unpacked", {sprites.string()}), 0);
  EXPECT_TRUE(says("Masks written: 6 of 6")) << summary;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names.substr(i, 1));
    EXPECT_EQ(read_file(p_ / "unpacked" / (names.substr(i, 1) + "_o8.bmp")),
              expected_mask(bitmaps[i]));
  }
}

// The program's folder spelled in another case than the dropped files' folder (a path typed
// so works where the drive ignores case), or reached by another path: the dropped files
// are protected all the same, by the batch and by the one-file program. With the settings
// file and the files stored in upper case too, as an old FAT tool leaves them: LOG1.BMP's
// mask, LOGo8.bmp, is the user's LOGO8.BMP only where the drive ignores case. log1.bmp's
// mask is named logo8.bmp, the user's sprite.
TEST_P(DrivesTest, TheProgramsFolderSpelledAnotherWayProtectsTheDroppedFiles) {
  if (const std::string reason = mount_drive(); !reason.empty()) GTEST_SKIP() << reason;
  const struct {
    const char* folder;
    const char* sprite;
    const char* other;
    const char* settings;  // the settings file's name, or none
  } rounds[] = {
      {"lower", "logo8.bmp", "log1.bmp", nullptr},
      {"upper", "LOGO8.BMP", "LOG1.BMP", "VASKEL_VARIABLE.INI"},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.folder);
    fs::create_directories(p_ / round.folder);
    if (round.settings != nullptr) write_text(p_ / round.folder / round.settings, "1\n");
    const Bytes users = make_bitmap({{1, 0, 1}});
    write_file(p_ / round.folder / round.sprite, users);
    write_file(p_ / round.folder / round.other, sprite_bitmap());
    const bool one_name = round.settings == nullptr || GetParam().ignores_case;
    EXPECT_EQ(batch_at(other_spelling() / round.folder, {(p_ / round.folder).string()}),
              one_name ? 1 : 0);
    EXPECT_EQ(read_file(p_ / round.folder / round.sprite), users);
    if (one_name) {
      EXPECT_TRUE(says("Masks written: 1 of 2")) << summary;
      EXPECT_TRUE(
          says(std::string(
                   "The mask, or a picture's 8-bit bitmap, would replace a dropped file (1):\n") +
               round.other))
          << summary;
    } else {
      EXPECT_TRUE(says("Masks written: 2 of 2")) << summary;
    }
  }
  // The one-file program, trim count 2: wallo8.bmp's mask would be wallo8.bmp itself.
  fs::create_directories(p_ / "one");
  write_text(p_ / "one" / "vaskel_variable.ini", "2\n");
  write_file(p_ / "one" / "wallo8.bmp", sprite_bitmap());
  std::vector<std::string> shown;
  std::string program = (other_spelling() / "one" / "kestrivel").string();
  const Desktop desktop{[&program] { return program; },
                        [&shown](const std::string& text, const char*) { shown.push_back(text); },
                        [&shown](const std::string& text, const char*, const char*) {
                          shown.push_back(text);
                          return false;
                        },
                        [](const std::string&) {}, nullptr};
  EXPECT_EQ(run({"kestrivel", (p_ / "one" / "wallo8.bmp").string()}, desktop), 1);
  EXPECT_EQ(shown, std::vector<std::string>{
                       "The mask would replace the dropped file! Click OK to close. .."});
  EXPECT_EQ(read_file(p_ / "one" / "wallo8.bmp"), sprite_bitmap());
}

// One file given twice, by its name in two cases, where the drive ignores case: it is one
// input, converted once and counted as given twice, also on a drive that gives each
// spelling a number of its own (exfat-fuse); the same bytes under one name in two cases
// in one folder say so, and a name that names nothing says nothing.
TEST_P(DrivesTest, OneFileInTwoCasesIsGivenTwice) {
  if (const std::string reason = mount_drive(); !reason.empty()) GTEST_SKIP() << reason;
  if (!GetParam().ignores_case) GTEST_SKIP() << "the drive tells case apart";
  fs::create_directories(p_ / "twice" / "sub");
  write_file(p_ / "twice" / "sub" / "Pic_c.bmp", sprite_bitmap());
  EXPECT_EQ(batch("twice", {(q_ / "twice" / "sub" / "Pic_c.bmp").string(),
                            (q_ / "twice" / "sub" / "pic_c.bmp").string()}),
            0);
  EXPECT_TRUE(says("Masks written: 1 of 1")) << summary;
  EXPECT_TRUE(says("Given twice and converted once (1):\npic_c.bmp")) << summary;
  EXPECT_EQ(read_file(p_ / "twice" / "Pic_o8.bmp"), expected_mask(sprite_bitmap()));
  // A name in two cases that names nothing: nothing to compare, two inputs, each missing.
  EXPECT_EQ(batch("twice", {(q_ / "twice" / "sub" / "Gone_c.bmp").string(),
                            (q_ / "twice" / "sub" / "gone_c.bmp").string()}),
            1);
  EXPECT_TRUE(says("Masks written: 0 of 2")) << summary;
}

// Names as the drive takes them, asked of the drive by making a file of that name: a name
// of 200 two-byte letters, which exFAT and FAT count as 207 UTF-16 units where the system
// counts 407 bytes, and names with characters FAT and exFAT refuse. Each is written where
// the drive takes it, and where it does not, told by a reason true to its cause, while the
// other masks of the run go into the same folder.
TEST_P(DrivesTest, NamesAreWrittenWhereTheDriveTakesThem) {
  if (const std::string reason = mount_drive(); !reason.empty()) GTEST_SKIP() << reason;
  fs::create_directories(p_ / "names");
  fs::create_directories(p_ / "long");
  fs::create_directories(root_ / "odd");  // this machine's folder takes every short name
  std::string letters;
  for (int i = 0; i < 200; ++i) letters += "\xC3\xA9";  // é
  const struct {
    std::string name;
    fs::path from;        // where the dropped file lies: a folder that takes its name
    const char* refused;  // the summary's reason where the drive does not take the mask's name
  } cases[] = {
      {letters + "_c.bmp", p_ / "long",
       "The mask's name is too long for the program's folder (1):"},
      {"a:b_c.bmp", root_ / "odd", "Could not write the mask: the drive takes no such name"},
      {"a?b_c.bmp", root_ / "odd", "Could not write the mask: the drive takes no such name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 12));
    if (!takes_name(c.from, c.name)) continue;  // the bitmap itself cannot be there
    const std::string mask = c.name.substr(0, c.name.size() - 6) + "_o8.bmp";
    const bool taken = takes_name(p_ / "names", mask);
    write_file(c.from / c.name, sprite_bitmap());
    write_file(root_ / "odd" / "plain_c.bmp", sprite_bitmap());
    EXPECT_EQ(
        batch("names", {(c.from / c.name).string(), (root_ / "odd" / "plain_c.bmp").string()}),
        taken ? 0 : 1);
    EXPECT_EQ(read_file(p_ / "names" / "plain_o8.bmp"), expected_mask(sprite_bitmap()));
    if (taken) {
      EXPECT_EQ(read_file(p_ / "names" / mask), expected_mask(sprite_bitmap()));
    } else {
      EXPECT_TRUE(says(c.refused)) << summary;
    }
    for (const std::string& name : names_in(p_ / "names")) fs::remove(p_ / "names" / name);
    fs::remove(c.from / c.name);
  }
}

// A test's name from a row's words.
template <typename Row>
std::string row_name(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Drives, DrivesTest, ::testing::ValuesIn(kDrives), row_name<Drive>);

// Unions of folders, whose merged view numbers a file otherwise than its branch does, and
// a hard link's two names apart: no number there can say that two paths are one file.
// New files made through m go to a, the first branch.
struct Union {
  const char* name;
  // cppcheck-suppress unusedStructMember ; read through GetParam()
  const char* mount;  // the command that mounts branches a and b at m, in that order
};

const Union kUnions[] = {
    {"mergerfs", "mergerfs -o category.create=ff a:b m"},
    {"mergerfs path-hash inodes", "mergerfs -o category.create=ff,inodecalc=path-hash a:b m"},
    {"unionfs-fuse", "unionfs-fuse -o cow a=RW:b=RW m"},
};

void PrintTo(const Union& row, std::ostream* out) { *out << row.name; }

class UnionsTest : public ScratchDirectory, public ::testing::WithParamInterface<Union> {
 protected:
  void TearDown() override {
    if (mounted_) run("fusermount -u " + (root_ / "m").string());
    ScratchDirectory::TearDown();
  }
  // Mounts branches a and b at m, with the program's folder Prog made through m (so, on
  // a), and on b too, as a user's files lie there; or says why it cannot.
  std::string mount_union() {
    if (std::string reason = private_mounts(); !reason.empty()) return reason;
    const std::string tool =
        std::string(GetParam().mount).substr(0, std::string(GetParam().mount).find(' '));
    if (!run("command -v " + tool)) return tool + " is not installed";
    for (const char* branch : {"a", "b", "m"}) fs::create_directories(root_ / branch);
    if (!run("cd " + root_.string() + " && " + GetParam().mount)) return tool + " did not mount";
    mounted_ = true;
    fs::create_directories(root_ / "m" / "Prog");
    fs::create_directories(root_ / "b" / "Prog");
    return {};
  }
  fs::path at(const std::string& path) const { return root_ / path; }

  // The batch, or the one-file program, with the program in m/Prog: its exit code; the
  // summary or message it showed in `shown`.
  int program(bool batch, const std::vector<std::string>& inputs) {
    std::vector<std::string> arguments{batch ? "kestrivel-batch" : "kestrivel"};
    for (const std::string& input : inputs) arguments.push_back(at(input).string());
    std::string program_path = at("m/" + program_folder_ + "/kestrivel").string();
    shown.clear();
    const Desktop desktop = answering_no(program_path, shown);
    const Progress progress{[](std::size_t) { return true; },
                            [](std::size_t, std::size_t, const std::string&) { return true; },
                            [](std::size_t, std::size_t, const std::string&, bool, int) {}, nullptr,
                            nullptr};
    return batch ? run_batch(arguments, desktop, progress) : run(arguments, desktop);
  }

  std::string shown;
  std::string program_folder_ = "Prog";  // in m
  bool mounted_ = false;
};

// What a file of the user's holds in the rows below.
enum class Holds { kSprite, kMask, kMaskPaletteRandom, kNotes, kFifo };

void make(const fs::path& at, Holds holds) {
  fs::create_directories(at.parent_path());
  Bytes random_pixels = expected_mask(sprite_bitmap());
  switch (holds) {
    case Holds::kSprite:
      return write_file(at, sprite_bitmap());
    case Holds::kMask:
      return write_file(at, expected_mask(make_bitmap({{1, 0, 1}})));
    case Holds::kMaskPaletteRandom:
      for (std::size_t i = 1078; i < random_pixels.size(); ++i) random_pixels[i] = i * 37 % 251;
      return write_file(at, random_pixels);
    case Holds::kNotes:
      return write_text(at, "my notes\n");
    case Holds::kFifo:
      mkfifo(at.c_str(), 0644);
      return;
  }
}

// The ways a file at a mask's name was once lost, on each union, with the program in m/Prog
// (made through m: on branch a) and the user's files where each row puts them; an input on b
// is dropped by its branch's own path, which nothing ties to m/Prog. Afterwards every file
// the user had, its bytes and its names, is still in a branch (kept aside where it stood in a
// mask's way, whatever the union did with its names), and the run says so in its exit code
// and its summary or message. Only an earlier mask of the program's is replaced.
TEST_P(UnionsTest, NothingOfTheUsersIsDestroyedAtAMasksName) {
  if (const std::string reason = mount_union(); !reason.empty()) GTEST_SKIP() << reason;
  const struct {
    const char* what;
    std::vector<std::pair<const char*, Holds>> files;  // the user's, before the run
    std::vector<std::string> inputs;
    bool batch;
    int exit_code;
    const char* says;
  } rows[] = {
      {"a file hidden in the union by another at the mask's name, dropped by its branch path",
       {{"a/Prog/y_o8.bmp", Holds::kNotes}, {"b/Prog/y_o8.bmp", Holds::kSprite}},
       {"b/Prog/y_o8.bmp", "m/art/y_c.bmp"},
       true,
       0,
       "y_o8.bmp as y_o8.bmp.~1~"},
      {"a bitmap with the mask's palette and other indices",
       {{"b/Prog/y_o8.bmp", Holds::kMaskPaletteRandom}},
       {"b/Prog/y_o8.bmp", "m/art/y_c.bmp"},
       true,
       0,
       "y_o8.bmp as y_o8.bmp.~1~"},
      {"the user's notes at the report's name, dropped by their branch path",
       {{"b/Prog/kestrivel-batch-report.txt", Holds::kNotes}},
       {"b/Prog/kestrivel-batch-report.txt", "m/art/y_c.bmp"},
       true,
       1,
       "kestrivel-batch-report.txt as kestrivel-batch-report.txt.~1~"},
      {"a FIFO at the mask's name, dropped by its branch path",
       {{"b/Prog/y_o8.bmp", Holds::kFifo}},
       {"b/Prog/y_o8.bmp", "m/art/y_c.bmp"},
       true,
       1,
       "y_o8.bmp as y_o8.bmp.~1~"},
      {"a file dropped by its branch path after the file whose mask takes its name",
       {{"b/Prog/y_o8.bmp", Holds::kSprite}},
       {"m/art/y_c.bmp", "b/Prog/y_o8.bmp"},
       true,
       1,
       "Kept aside by this batch before it was read, from a mask's name it stood at (1):\n"
       "y_o8.bmp as y_o8.bmp.~1~"},
      {"one file by its branch path and by the union's",
       {{"b/art/x_c.bmp", Holds::kSprite}},
       {"b/art/x_c.bmp", "m/art/x_c.bmp"},
       true,
       0,
       "Given twice and converted once (1):"},
      {"an earlier mask of the program's",
       {{"a/Prog/y_o8.bmp", Holds::kMask}},
       {"m/art/y_c.bmp"},
       true,
       0,
       "Masks written: 1 of 1"},
      {"the one-file program, its own mask's name dropped by its branch path (trim count 2)",
       {{"b/Prog/yo8.bmp", Holds::kSprite}},
       {"b/Prog/yo8.bmp"},
       false,
       0,
       "The mask is written. The file that had its name was no mask of this program, and is "
       "kept as yo8.bmp.~1~."},
  };
  // Each row in folders of its own: no name the union has seen (and the kernel may still
  // hold) is a name of the next row's.
  int number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string own = std::to_string(++number);
    const auto here = [&own](std::string path) {
      for (const char* folder : {"Prog", "art"}) {
        if (const std::size_t at = path.find(folder); at != std::string::npos) {
          path.insert(at + std::strlen(folder), own);
        }
      }
      return path;
    };
    program_folder_ = "Prog" + own;
    std::vector<fs::path> folders;
    for (const char* folder : {"a/Prog", "b/Prog", "a/art", "b/art"}) {
      folders.push_back(at(here(folder)));
      fs::create_directories(folders.back());
    }
    write_file(at(here("a/art/y_c.bmp")), make_bitmap({{0, 1, 2}}));
    if (!row.batch) write_text(at(here("a/Prog/vaskel_variable.ini")), "2\n");
    for (const auto& [path, holds] : row.files) make(at(here(path)), holds);
    std::vector<std::string> inputs;
    for (const std::string& input : row.inputs) inputs.push_back(here(input));
    const auto before = files_under(folders);
    EXPECT_EQ(program(row.batch, inputs), row.exit_code) << shown;
    EXPECT_NE(shown.find(row.says), std::string::npos) << shown;
    const auto after = files_under(folders);
    for (const auto& file : before) {
      // The one file the rows let go: an earlier mask of the program's, replaced.
      if (reference::is_mask(file.first)) continue;
      EXPECT_GE(after.count(file), before.count(file))
          << "lost: " << std::string(file.first.begin(), file.first.begin() + 8);
    }
  }
}

// logo8.bmp in the program's folder and art/pic.bmp are one file (a hard link), reached
// through the union, which numbers the two names apart. Given pic.bmp and log1.bmp, whose
// mask would take the name logo8.bmp: that name is kept aside, the file keeps both names.
TEST_P(UnionsTest, AHardLinksOtherNameIsKept) {
  if (const std::string reason = mount_union(); !reason.empty()) GTEST_SKIP() << reason;
  const Bytes users = make_bitmap({{1, 0, 1}});
  fs::create_directories(at("a/art"));
  fs::create_directories(at("a/Prog"));
  write_file(at("a/art/pic.bmp"), users);
  fs::create_hard_link(at("a/art/pic.bmp"), at("a/Prog/logo8.bmp"));
  write_file(at("m/Prog/log1.bmp"), sprite_bitmap());
  EXPECT_EQ(program(true, {"m/art/pic.bmp", "m/Prog/log1.bmp"}), 0) << shown;
  EXPECT_EQ(read_file(at("a/Prog/logo8.bmp.~1~")), users);
  EXPECT_TRUE(fs::equivalent(at("a/Prog/logo8.bmp.~1~"), at("a/art/pic.bmp")));
  EXPECT_EQ(read_file(at("a/Prog/logo8.bmp")), expected_mask(sprite_bitmap()));
  EXPECT_NE(shown.find("logo8.bmp as logo8.bmp.~1~"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Unions, UnionsTest, ::testing::ValuesIn(kUnions), row_name<Union>);

}  // namespace
}  // namespace kestrivel::test
