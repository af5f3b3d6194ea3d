// message_box.h
//
// The standard message box as a QMessageBox: buttons, icon and default
// button from the standard flags (DecodeMessageBoxButtons, ui_host.h), the title and the text shown
// as plain text (a barcode or a service's description is never read as
// markup). Esc and the close box answer the box's cancel button (OK for a
// box that has only OK); a Yes/No or Abort/Retry/Ignore box has none and
// must be answered with one of its buttons. Call on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

class QWidget;
class QMessageBox;

namespace tolvane {

// Builds the box (not shown) for `flags`. The caller owns it.
QMessageBox* NewMessageBox(QWidget* parent, const std::string& text, int32_t flags,
                           const std::string& title);

// Shows the box modally and answers kAnswer* for the button pressed.
int32_t RunMessageBox(QMessageBox& box);

}  // namespace tolvane
