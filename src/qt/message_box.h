// message_box.h
//
// The standard message box as a QMessageBox: buttons, icon and default
// button from the standard flags (DecodeMessageBoxButtons, ui_host.h), the title and the text shown
// as plain text (a barcode or a service's description is never read as
// markup). Esc and the close box answer the box's cancel button (OK for a
// box that has only OK); a Yes/No or Abort/Retry/Ignore box has none and
// must be answered with one of its buttons. Call on the GUI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class QWidget;
class QMessageBox;

namespace tolvane {

// Builds the box (not shown) for `flags`. The caller owns it.
QMessageBox* NewMessageBox(QWidget* parent, const std::string& text, int32_t flags,
                           const std::string& title);

// How long a box that has just opened ignores the keyboard. A barcode
// scanner types a whole code and Enter within a few milliseconds; when a
// refusal opens a box, the keys of the next scan would otherwise answer it
// (Enter, Space, a button's letter) before anyone has read it.
inline constexpr std::chrono::milliseconds kBoxTypeAheadGuard{400};

// For `guard` after the box is shown, every keystroke meant for it is
// dropped, and `signal` (QApplication::beep when empty) sounds once for
// each burst of them: the first dropped key, and again after a pause of a
// quarter of the guard. The mouse answers the box at once. The box counts
// the keys it dropped in its property "tolvaneDroppedKeys".
void GuardAgainstTypeAhead(QMessageBox& box, std::chrono::milliseconds guard = kBoxTypeAheadGuard,
                           std::function<void()> signal = {});

// Shows the box modally and answers kAnswer* for the button pressed.
int32_t RunMessageBox(QMessageBox& box);

}  // namespace tolvane
