// show_error_box.h
//
// ShowErrorBox: the standard box in which a window shows an error that it
// handles itself. Modal, on the calling thread's UI host.
#pragma once

#include "platform/error.h"

namespace tolvane {

// Shows `error` as its source, ":" and its description joined without
// spaces, with the OK button only and the exclamation icon (flags 48),
// titled TranslateText(kBoxTitle). Returns when the box is closed;
// `error` is left as it was.
void ShowErrorBox(const Error& error);

}  // namespace tolvane
