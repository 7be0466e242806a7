#include "app/messages.h"

#include <cstddef>

namespace kestrivel {
namespace {

struct Entry {
  const char* text;
  int exit_code;
};

// In the order of Text: each text, and for a message of its own the exit code of the run
// it ends (the lines of the summary have none: the batch decides its exit code itself).
constexpr Entry kTexts[] = {
    {"Error. Please drop file onto application window (drag n' drop)", 0},
    {"File is not an 8bit bmp! Click OK to close. ..", 0},
    {"Cannot make a mask name for this file! Click OK to close. ..", 1},
    {"The mask would replace the dropped file! Click OK to close. ..", 1},
    {"Could not write the mask file! Click OK to close. ..", 1},
    {"Masks written: %s of %s, into %s", 0},
    {"Given twice and converted once (%s):", 0},
    {"Folders with no bitmap directly in them (%s):", 0},
    {"%s (subfolders: %s)", 0},
    {"Subfolders are not entered: drop the subfolders to convert their bitmaps.", 0},
    {"Not an 8-bit bitmap (%s):", 0},
    {"Missing: no such file, or moved or deleted after it was dropped (%s):", 0},
    {"Not allowed to be read (%s):", 0},
    {"Could not be read: open in another program that shares it with no one (%s):", 0},
    {"Could not be opened: too many files open at once (%s):", 0},
    {"Could not be read: a link that leads round in a circle (%s):", 0},
    {"A link that leads nowhere (%s):", 0},
    {"Could not be read: the path is longer than the system takes (%s):", 0},
    {"Could not be read: the drive gave an error, or the file changed while it was read (%s):", 0},
    {"Empty names, which name no file: %s", 0},
    {"No mask name: no dot, or the trim count cuts outside the name (%s):", 0},
    {"The mask's name is too long for the program's folder (%s):", 0},
    {"The mask would replace a dropped file (%s):", 0},
    {"The mask's name was taken by an earlier file of this batch (%s):", 0},
    {"A mask this batch wrote, not converted again (%s):", 0},
    {"Could not write the mask: the program's folder is read-only, or not yours to write in "
     "(%s):",
     0},
    {"Could not write the mask: the disk is full, or your share of it (%s):", 0},
    {"Could not write the mask: larger than a file may be on this drive or under your limits "
     "(%s):",
     0},
    {"Could not write the mask: a folder has its name (%s):", 0},
    {"Could not replace the mask: the file there is marked read-only (%s):", 0},
    {"Could not replace the mask: the file there is open in another program, or not yours to "
     "replace (%s):",
     0},
    {"Could not write the mask: too many files open at once (%s):", 0},
    {"Could not write the mask: the drive takes no such name (FAT and exFAT refuse \\ : * ? \" < > "
     "|) (%s):",
     0},
    {"Could not write the mask: another program removed its new file before it took its name "
     "(%s):",
     0},
    {"Could not write the mask: the drive gave an error (%s):", 0},
    {"%s (by %s)", 0},
    {"and %s more", 0},
    {"Trim count 0 keeps every whole name: make the first number in vaskel_variable.ini, in "
     "the program's folder, 0.",
     0},
    {"Stopped after %s of %s: the rest were left as they were.", 0},
    {"Stopped while the files were being listed: none was converted, and the %s found so far "
     "were left as they were.",
     0},
    {"Memory ran out after %s of %s: the rest were not converted.", 0},
    {"Memory ran out while the files were being listed: none was converted, and the %s found so "
     "far were left as they were.",
     0},
    {"Finished: %s of %s looked at.", 0},
    {"Every input that got no mask, and why: %s", 0},
    {"Open the folder?", 0},
    {"kestrivel-batch %s, its report of %s", 0},
    {"Masks into: %s", 0},
    {"Each input that got no mask, and why; the last line says how the batch ended (where it "
     "is missing, the batch was ended from outside):",
     0},
    {"Left as it was: the batch stopped before it (%s):", 0},
    {"%s of %s: %s", 0},
    {"Listing the files: %s so far", 0},
    {"Waiting for %s, which another program has open", 0},
    {"Stopping after this file", 0},
    {"%s% complete - KESTRIVEL", 0},
    {"&Stop", 0},
    {"&Open folder", 0},
    {"Show &report", 0},
    {"&Close", 0},
    {"Usage: kestrivel FILE.bmp\n"
     "Writes the mask of an 8-bit bitmap into the program's own folder: palette index 0\n"
     "black, every other index white. The mask is named after the file, cut at its last\n"
     "dot and by the trim count in vaskel_variable.ini beside the program, plus o8.bmp.\n"
     "Each message is a dialog captioned KESTRIVEL. Exit code 0 on success, for no file\n"
     "and for a file that is not an 8-bit bitmap; 1 when no mask could be written.\n"
     "Example:\n"
     "  kestrivel art/wall_c.bmp     writes wall_o8.bmp beside the program (trim count 1)\n"
     "For many files or folders at once: kestrivel-batch.\n"
     "  -h, --help   show this help\n"
     "  --version    show the version\n"
     "An option counts only where no file of that name exists.",
     0},
    {"Usage: kestrivel-batch FILE-OR-FOLDER...\n"
     "Writes the mask of each 8-bit bitmap given, and of each .bmp directly in each folder\n"
     "given, into the program's own folder, as kestrivel does for one file, then shows one\n"
     "summary: how many masks were written, and why any input got none. Exit code 0 when\n"
     "every input got its mask, else 1.\n"
     "Example:\n"
     "  kestrivel-batch art/sprites art/hero_c.bmp   every bitmap in art/sprites, and hero_c\n"
     "  -h, --help   show this help\n"
     "  --version    show the version\n"
     "An option counts only where no file of that name exists.",
     0},
    {"%s %s", 0},
    {"Unknown option %s; --help lists the options", 1},
};
static_assert(sizeof kTexts / sizeof kTexts[0] ==
                  static_cast<std::size_t>(Text::kUnknownOption) + 1,
              "one entry per text");

}  // namespace

const char* text_of(Text text) { return kTexts[static_cast<int>(text)].text; }

int exit_code_of(Text text) { return kTexts[static_cast<int>(text)].exit_code; }

int tell(const Desktop& desktop, Text text) {
  desktop.show_message(text_of(text), kCaption);
  return exit_code_of(text);
}

std::string fill(const char* pattern, std::initializer_list<std::string> values) {
  std::string filled = pattern;
  std::size_t at = 0;
  for (const std::string& value : values) {
    at = filled.find("%s", at);
    if (at == std::string::npos) break;
    filled.replace(at, 2, value);
    at += value.size();
  }
  return filled;
}

}  // namespace kestrivel
