// ui_host.h
//
// UiHost is what shows windows to a person: modal windows, message boxes,
// the screen pointer and help. One host is current per thread (the headless
// host by default, so that nothing ever blocks on a missing display); the
// Qt front end and tests install theirs with ScopedUiHost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"

namespace tolvane {

class Form;
struct Drawing;

// Message-box flags and answers, the standard values. The flags add one
// button set, one icon and one default button.
inline constexpr int32_t kMbOkOnly = 0;
inline constexpr int32_t kMbOkCancel = 1;
inline constexpr int32_t kMbAbortRetryIgnore = 2;
inline constexpr int32_t kMbYesNoCancel = 3;
inline constexpr int32_t kMbYesNo = 4;
inline constexpr int32_t kMbRetryCancel = 5;
inline constexpr int32_t kMbCritical = 16;
inline constexpr int32_t kMbQuestion = 32;
inline constexpr int32_t kMbExclamation = 48;
inline constexpr int32_t kMbInformation = 64;
inline constexpr int32_t kMbDefaultButton1 = 0;
inline constexpr int32_t kMbDefaultButton2 = 256;
inline constexpr int32_t kMbDefaultButton3 = 512;
inline constexpr int32_t kMbButtonsMask = 0x0F;
inline constexpr int32_t kMbIconMask = 0xF0;
inline constexpr int32_t kMbDefaultMask = 0xF00;

inline constexpr int32_t kAnswerOk = 1;
inline constexpr int32_t kAnswerCancel = 2;
inline constexpr int32_t kAnswerAbort = 3;
inline constexpr int32_t kAnswerRetry = 4;
inline constexpr int32_t kAnswerIgnore = 5;
inline constexpr int32_t kAnswerYes = 6;
inline constexpr int32_t kAnswerNo = 7;

// The buttons that a box with given flags shows, as the answers they give.
struct TOLVANE_EXPORT MessageBoxButtons {
  // kAnswer*, in the order shown: OK; OK, Cancel; Abort, Retry, Ignore;
  // Yes, No, Cancel; Yes, No; Retry, Cancel. A button set outside these
  // shows OK alone.
  std::vector<int32_t> answers;
  // The default button's answer: the first, second or third button; the
  // first when the flags name one the box does not have.
  int32_t default_answer = kAnswerOk;
  // What Esc and the close box answer: Cancel when the box has it, the
  // only button of a one-button box, 0 when they answer nothing (Yes/No,
  // Abort/Retry/Ignore must be answered with a button).
  int32_t escape_answer = kAnswerOk;

  bool Has(int32_t answer) const;
};

TOLVANE_EXPORT MessageBoxButtons DecodeMessageBoxButtons(int32_t flags);

// The icon that a box with given flags shows. kOther is an icon value
// outside the four standard ones: the box shows no icon.
enum class MessageBoxIcon { kNone, kCritical, kQuestion, kExclamation, kInformation, kOther };

TOLVANE_EXPORT MessageBoxIcon DecodeMessageBoxIcon(int32_t flags);

// The button's English name for answer kAnswer* ("OK", "Cancel", "Abort",
// "Retry", "Ignore", "Yes", "No"); "" for a number that is no answer.
TOLVANE_EXPORT const char* AnswerName(int32_t answer);

// Where PrintDrawings sends its pages.
enum class PrintTarget {
  kPrinter,  // a printer the user picks in the system's print dialog
  kPdfFile,  // a PDF file the user names in a save dialog
};

// Screen pointer codes.
inline constexpr int32_t kPointerDefault = 0;
inline constexpr int32_t kPointerHourglass = 11;

class TOLVANE_EXPORT UiHost {
 public:
  virtual ~UiHost() = default;
  UiHost(const UiHost&) = delete;
  UiHost& operator=(const UiHost&) = delete;

  // Shows `form` (already loaded) modally; returns once it is unloaded.
  virtual void ShowModal(Form& form) = 0;
  // A modal message box; answers kAnswer*.
  virtual int32_t MessageBox(const std::string& text, int32_t flags, const std::string& title) = 0;
  virtual int32_t MousePointer() const = 0;
  virtual void SetMousePointer(int32_t pointer) = 0;
  // Shows help topic `topic` of the window help (`help_file` may be empty).
  virtual void ShowHelp(const std::string& help_file, int32_t topic) = 0;
  // Prints `pages` (one page of paper each, of the drawing's size) to
  // `target`, asking the user where; `title` names the job and suggests the
  // file name. Answers false when the user cancelled, true when the pages
  // went out. Raises when they cannot; a host that cannot print at all
  // raises kErrNotSupported (this default).
  virtual bool PrintDrawings(const std::vector<Drawing>& pages, PrintTarget target,
                             const std::string& title);

 protected:
  UiHost() = default;
};

// The current thread's host.
TOLVANE_EXPORT UiHost& CurrentUiHost();

// Installs `host` as the current thread's host for the life of the scope.
class TOLVANE_EXPORT ScopedUiHost {
 public:
  explicit ScopedUiHost(UiHost& host);
  ~ScopedUiHost();
  ScopedUiHost(const ScopedUiHost&) = delete;
  ScopedUiHost& operator=(const ScopedUiHost&) = delete;

 private:
  UiHost* previous_;
};

// Shortcuts to the current host.
TOLVANE_EXPORT int32_t MsgBox(const std::string& text, int32_t flags, const std::string& title);
TOLVANE_EXPORT int32_t GetScreenPointer();
TOLVANE_EXPORT void SetScreenPointer(int32_t pointer);

}  // namespace tolvane
