// Key codes as the keyboard delivers them.
#pragma once

namespace orb {

inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEscape = 27;
// A function key arrives as this prefix, then its scan code.
inline constexpr int kKeyFunctionPrefix = 0;
// Scan code of F1; F2 to F10 follow it.
inline constexpr int kScanF1 = 59;
// Scan codes of Shift+F11 and Shift+F12 (the turning picture and the drawing of the view).
inline constexpr int kScanShiftF11 = 0x87;
inline constexpr int kScanShiftF12 = 0x88;
// Scan codes of the up and down arrows (after the prefix).
inline constexpr int kScanUp = 72;
inline constexpr int kScanDown = 80;
// Ctrl+O, as the keyboard spells it.
inline constexpr int kKeyCtrlO = 15;
// Undo (Ctrl+Z) and redo (Ctrl+Y, Ctrl+Shift+Z): codes outside the keyboard's
// 0 to 255, so that no other key is taken for them.  Only the main loop's key
// read between two commands gets them; every other read passes over them.
inline constexpr int kKeyUndo = 0x100 + 26;
inline constexpr int kKeyRedo = 0x100 + 25;
inline constexpr bool IsHistoryKey(int code) {
  return code == kKeyUndo || code == kKeyRedo;
}

}  // namespace orb
