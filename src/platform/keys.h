// keys.h
//
// Key codes of the keyboard as the windows see them, and shift-state bits.
#pragma once

#include <cstdint>

namespace tolvane {

// Names the int16_t values that make up a key press, the type script::Key uses for its code and
// shift: one key code goes with any combination of the mask bits.
inline constexpr int16_t kKeyBack = 8;
inline constexpr int16_t kKeyTab = 9;
inline constexpr int16_t kKeyReturn = 13;
inline constexpr int16_t kKeyEscape = 27;
inline constexpr int16_t kKeySpace = 32;
inline constexpr int16_t kKeyPageUp = 33;
inline constexpr int16_t kKeyPageDown = 34;
inline constexpr int16_t kKeyEnd = 35;
inline constexpr int16_t kKeyHome = 36;
inline constexpr int16_t kKeyLeft = 37;
inline constexpr int16_t kKeyUp = 38;
inline constexpr int16_t kKeyRight = 39;
inline constexpr int16_t kKeyDown = 40;
inline constexpr int16_t kKeyDelete = 46;
inline constexpr int16_t kKeyF1 = 112;
inline constexpr int16_t kKeyF2 = 113;

// Each mask is a separate bit, so states combine with | and are tested with &: Shift with Alt is 1
// | 4 = 5, and 5 & kCtrlMask is 0.
inline constexpr int16_t kShiftMask = 1;
inline constexpr int16_t kCtrlMask = 2;
inline constexpr int16_t kAltMask = 4;

}  // namespace tolvane
