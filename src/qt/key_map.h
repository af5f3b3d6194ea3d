// key_map.h
//
// Translates Qt's key events into the key codes and shift states of the
// models (platform/keys.h), and tells typed characters from keys.
// Functions; no state.
#pragma once

#include <QKeyEvent>
#include <QString>
#include <cstdint>

namespace tolvane {

struct KeyStroke {
  int16_t code = 0;   // 0: a key the models have no code for (a modifier alone)
  int16_t shift = 0;  // kShiftMask | kCtrlMask | kAltMask
};

KeyStroke KeyStrokeOf(const QKeyEvent& event);

// The characters `event` types into a text (no Ctrl, Alt or Meta held and
// only printable characters), or an empty string for a key that types none.
QString TypedText(const QKeyEvent& event);

}  // namespace tolvane
