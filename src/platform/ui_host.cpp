/*
 * Keeps a pointer to the current window host for each thread and sends the message box and pointer
 * shortcuts to it. ScopedUiHost sets that pointer and puts the former one back, so hosts nest;
 * without one, a headless host answers. The decoders turn message-box flags into buttons, default
 * and Esc answers and an icon, so that a host need not take the bits apart itself.
 */
#include "platform/ui_host.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/headless_host.h"

namespace tolvane {
namespace {

// Not owned. Null means that no ScopedUiHost is alive on this thread, or that the outer one has
// ended.
thread_local UiHost* current_host = nullptr;

}  // namespace

UiHost& CurrentUiHost() {
  if (!current_host) {
    // A thread that installed no host gets a headless one: nothing blocks on
    // a missing screen, boxes take their default answers. Nobody reads what
    // it saw, so it keeps none of it (a host calling for days would grow).
    thread_local HeadlessHost fallback;
    // Set on every call, so a caller that switched it on through the returned reference does not
    // leave it on for the next one.
    fallback.keep_events = false;
    return fallback;
  }
  return *current_host;
}

// Scopes must end in the reverse order of their start, on the thread that made them, and `host`
// must outlive its scope: only its address is kept.
ScopedUiHost::ScopedUiHost(UiHost& host) : previous_(current_host) { current_host = &host; }

ScopedUiHost::~ScopedUiHost() { current_host = previous_; }

bool UiHost::PrintDrawings(const std::vector<Drawing>&, PrintTarget, const std::string&) {
  RaiseInternal(kErrNotSupported, "This window host cannot print");
}

int32_t MsgBox(const std::string& text, int32_t flags, const std::string& title) {
  return CurrentUiHost().MessageBox(text, flags, title);
}

int32_t GetScreenPointer() { return CurrentUiHost().MousePointer(); }

void SetScreenPointer(int32_t pointer) { CurrentUiHost().SetMousePointer(pointer); }

bool MessageBoxButtons::Has(int32_t answer) const {
  return std::find(answers.begin(), answers.end(), answer) != answers.end();
}

MessageBoxButtons DecodeMessageBoxButtons(int32_t flags) {
  MessageBoxButtons buttons;
  switch (flags & kMbButtonsMask) {
    case kMbOkCancel: buttons.answers = {kAnswerOk, kAnswerCancel}; break;
    case kMbAbortRetryIgnore: buttons.answers = {kAnswerAbort, kAnswerRetry, kAnswerIgnore}; break;
    case kMbYesNoCancel: buttons.answers = {kAnswerYes, kAnswerNo, kAnswerCancel}; break;
    case kMbYesNo: buttons.answers = {kAnswerYes, kAnswerNo}; break;
    case kMbRetryCancel: buttons.answers = {kAnswerRetry, kAnswerCancel}; break;
    default: buttons.answers = {kAnswerOk}; break;
  }
  // The default-button bits count in steps of 256, so the division gives the button's position.
  // kMbYesNo + kMbDefaultButton2 is 260: index 1, No. With kMbDefaultButton3 the index is 2, past
  // the two buttons, and falls back to 0, Yes.
  const auto index = static_cast<std::size_t>((flags & kMbDefaultMask) / kMbDefaultButton2);
  buttons.default_answer = buttons.answers.at(index < buttons.answers.size() ? index : 0);
  // Cancel is looked for first. A lone OK then serves as its own way out, and 0 tells the host
  // that Esc and the close box must not end the box.
  if (buttons.Has(kAnswerCancel)) {
    buttons.escape_answer = kAnswerCancel;
  } else if (buttons.answers.size() == 1) {
    buttons.escape_answer = buttons.answers.front();
  } else {
    buttons.escape_answer = 0;
  }
  return buttons;
}

MessageBoxIcon DecodeMessageBoxIcon(int32_t flags) {
  // The icon is one value in four bits, not a set of flags: kMbExclamation (48) has the bits of
  // kMbCritical and kMbQuestion together, so the masked value is compared whole.
  switch (flags & kMbIconMask) {
    case 0: return MessageBoxIcon::kNone;
    case kMbCritical: return MessageBoxIcon::kCritical;
    case kMbQuestion: return MessageBoxIcon::kQuestion;
    case kMbExclamation: return MessageBoxIcon::kExclamation;
    case kMbInformation: return MessageBoxIcon::kInformation;
    default: return MessageBoxIcon::kOther;
  }
}

const char* AnswerName(int32_t answer) {
  switch (answer) {
    case kAnswerOk: return "OK";
    case kAnswerCancel: return "Cancel";
    case kAnswerAbort: return "Abort";
    case kAnswerRetry: return "Retry";
    case kAnswerIgnore: return "Ignore";
    case kAnswerYes: return "Yes";
    case kAnswerNo: return "No";
    default: return "";
  }
}

}  // namespace tolvane
