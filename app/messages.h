// Every text the user can see, in one table: the caption, the one-file program's messages
// with their exit codes, and the lines of the batch program's summary.
#ifndef KESTRIVEL_APP_MESSAGES_H
#define KESTRIVEL_APP_MESSAGES_H

#include <initializer_list>
#include <string>

namespace kestrivel {

inline constexpr char kCaption[] = "KESTRIVEL";

enum class Text {
  // Messages of their own.
  kNoFile,
  kNot8Bit,
  kNoMaskName,
  kWouldReplaceDropped,
  kWriteFailed,
  // Lines of the batch summary; each %s stands for a value.
  kMasksWritten,
  kNot8BitFiles,
  kNoMaskNameFiles,
  kWouldReplaceDroppedFiles,
  kNameTakenFiles,
  kWriteFailedFiles,
  kTakenBy,
  kAndMore,
  kCancelled,
  // The batch's progress window.
  kProgress,
  kCancel,
};

// The text, and the exit code of a run that ends with it as its message.
const char* text_of(Text text);
int exit_code_of(Text text);

// `pattern` with each %s replaced by the next of `values`, in order.
std::string fill(const char* pattern, std::initializer_list<std::string> values);

}  // namespace kestrivel

#endif
