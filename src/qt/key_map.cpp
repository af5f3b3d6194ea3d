/*
 * Reads a Qt key event in two independent ways: KeyStrokeOf gives a key code with shift bits, and
 * TypedText gives the characters typed. One event can yield both: Shift+A gives code 65 with
 * kShiftMask, and the text "A".
 */
#include "qt/key_map.h"

#include <utility>

#include "platform/keys.h"

namespace tolvane {
namespace {

int16_t CodeOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<int16_t>(key);  // 65..90
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<int16_t>(key);  // 48..57
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
    // Qt numbers its function keys consecutively, so F5 gives kKeyF1 + 4.
    return static_cast<int16_t>(kKeyF1 + (key - Qt::Key_F1));
  }
  switch (key) {
    case Qt::Key_Backspace:
      return kKeyBack;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return kKeyTab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kKeyReturn;
    case Qt::Key_Escape:
      return kKeyEscape;
    case Qt::Key_Space:
      return kKeySpace;
    case Qt::Key_PageUp:
      return kKeyPageUp;
    case Qt::Key_PageDown:
      return kKeyPageDown;
    case Qt::Key_End:
      return kKeyEnd;
    case Qt::Key_Home:
      return kKeyHome;
    case Qt::Key_Left:
      return kKeyLeft;
    case Qt::Key_Up:
      return kKeyUp;
    case Qt::Key_Right:
      return kKeyRight;
    case Qt::Key_Down:
      return kKeyDown;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return kKeyDelete;
    default:
      return 0;
  }
}

}  // namespace

KeyStroke KeyStrokeOf(const QKeyEvent& event) {
  KeyStroke stroke;
  stroke.code = CodeOf(event.key());
  const Qt::KeyboardModifiers mods = event.modifiers();
  // Qt reports Shift+Tab as Key_Backtab, which CodeOf folds into kKeyTab; the shift bit keeps it
  // apart from a plain Tab.
  if (mods & Qt::ShiftModifier || event.key() == Qt::Key_Backtab) stroke.shift |= kShiftMask;
  if (mods & Qt::ControlModifier) stroke.shift |= kCtrlMask;
  if (mods & Qt::AltModifier) stroke.shift |= kAltMask;
  return stroke;
}

QString TypedText(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return {};
  QString text = event.text();
  for (QChar ch : std::as_const(text)) {
    // A character beyond 16 bits arrives as two surrogates, so halves are let through. One control
    // character, such as the "\r" of Enter, rejects the whole text.
    if (!ch.isPrint() && !ch.isSurrogate()) return {};
  }
  return text;
}

}  // namespace tolvane
