// Every text the user can see, in one table: the caption, the one-file program's messages
// with their exit codes, and the lines of the batch program's summary.
#ifndef KESTRIVEL_APP_MESSAGES_H
#define KESTRIVEL_APP_MESSAGES_H

#include <initializer_list>
#include <string>

#include "app/desktop.h"

namespace kestrivel {

inline constexpr char kCaption[] = "KESTRIVEL";
// The project's version, given by the build from its one place.
inline constexpr char kVersion[] = KESTRIVEL_VERSION;

enum class Text {
  // Messages of their own.
  kNoFile,
  kNot8Bit,
  kNoMaskName,
  kWouldReplaceDropped,
  kWriteFailed,
  // Lines of the batch summary; each %s stands for a value.
  kMasksWritten,
  kGivenTwice,
  kEmptyFolders,
  kFolderWithSubfolders,
  kSubfolderCure,
  kNot8BitFiles,
  kMissingFiles,
  kReadDeniedFiles,
  kReadHeldFiles,
  kTooManyOpenToReadFiles,
  kLoopFiles,
  kDanglingFiles,
  kPathTooLongFiles,
  kUnreadableFiles,
  kEmptyPaths,
  kNoMaskNameFiles,
  kNameTooLongFiles,
  kWouldReplaceDroppedFiles,
  kNameTakenFiles,
  kMaskOfThisRunFiles,
  kFolderDeniedFiles,
  kDiskFullFiles,
  kTooLargeFiles,
  kFolderAtNameFiles,
  kReadOnlyMaskFiles,
  kMaskHeldFiles,
  kTooManyOpenToWriteFiles,
  kBadNameFiles,
  kMaskRemovedFiles,
  kWriteFailedFiles,
  kTakenBy,
  kAndMore,
  kTrimCountCure,
  kStopped,
  kStoppedListing,
  kOutOfMemory,
  kOutOfMemoryListing,
  kFinished,
  kReportNamed,
  kOpenFolder,
  // The batch's report file.
  kReportHead,
  kReportFolder,
  kReportLines,
  kLeftAsItWas,
  // The batch's progress window.
  kProgress,
  kListing,
  kWaitingFor,
  kStopping,
  kPercentTitle,
  kStop,
  kOpenFolderButton,
  kShowReport,
  kClose,
  // What the programs answer for themselves.
  kUsage,
  kBatchUsage,
  kVersionLine,
  kUnknownOption,
};

// The text itself.
const char* text_of(Text text);

// The exit code of the run that `text`, a message of its own, ends.
int exit_code_of(Text text);

// Shows `text` as a run's one message, under the caption, and returns the exit code that
// goes with it.
int tell(const Desktop& desktop, Text text);

// `pattern` with each %s replaced by the next of `values`, in order.
std::string fill(const char* pattern, std::initializer_list<std::string> values);

}  // namespace kestrivel

#endif
