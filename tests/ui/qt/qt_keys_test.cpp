// Qt key events to the key table's virtual-key codes and message flags, as a table of what
// the window receives (key, modifiers, X keycode) and what the machine must get.
#include "machine/keyboard.h"
#include "ui/qt/qt_keys.h"

#include <gtest/gtest.h>

namespace kite {
namespace {

TEST(QtKeys, MappingTable) {
  constexpr auto kNone = Qt::NoModifier;
  constexpr auto kPad = Qt::KeypadModifier;
  constexpr uint32_t kExt = kKeyExtended;
  struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    uint32_t keycode;
    int vk;
    uint32_t flags;
  };
  // The X keycode decides between keys that share a Qt key: Backslash with 132 is the yen key and
  // with 97 the underscore key. The navigation block carries kExt, while the same Qt key with the
  // keypad modifier does not. Alt adds kKeyAlt and Ctrl adds no flag. A key the machine does not
  // know gives vk 0 and no flags.
  const Case cases[] = {
      {"letter", Qt::Key_A, kNone, 38, 'A', 0},
      {"letter with Shift", Qt::Key_A, Qt::ShiftModifier, 38, 'A', 0},
      {"letter of another layout follows the layout", Qt::Key_Q, kNone, 38, 'Q', 0},
      {"letter of a non-Latin layout by position", 0x6f4, kNone, 38, 'A', 0},
      {"Shift+2 is the 2 key", Qt::Key_QuoteDbl, Qt::ShiftModifier, 11, '2', 0},
      {"Shift+2 without a keycode", Qt::Key_QuoteDbl, Qt::ShiftModifier, 0, '2', 0},
      {"Shift+; is the ; key", Qt::Key_Plus, Qt::ShiftModifier, 47, vk::kOemPlus, 0},
      {"the : key", Qt::Key_Colon, kNone, 48, vk::kOem1, 0},
      {"the @ key", Qt::Key_At, kNone, 34, vk::kOem3, 0},
      {"the ^ key", Qt::Key_AsciiCircum, kNone, 21, vk::kOem7, 0},
      {"the yen key", Qt::Key_Backslash, kNone, 132, vk::kOem5, 0},
      {"the backslash/underscore key", Qt::Key_Backslash, kNone, 97, vk::kOem102, 0},
      {"underscore without a keycode", Qt::Key_Underscore, Qt::ShiftModifier, 0, vk::kOem102, 0},
      {"yen sign", Qt::Key_yen, kNone, 0, vk::kOem5, 0},
      {"] key", Qt::Key_BracketRight, kNone, 51, vk::kOem6, 0},
      {"space", Qt::Key_Space, kNone, 65, vk::kSpace, 0},
      {"Muhenkan", Qt::Key_Muhenkan, kNone, 102, vk::kNonConvert, 0},
      {"Henkan", Qt::Key_Henkan, kNone, 100, vk::kConvert, 0},
      {"Enter", Qt::Key_Return, kNone, 36, vk::kReturn, 0},
      {"keypad Enter", Qt::Key_Enter, kPad, 104, vk::kReturn, kExt},
      {"Tab", Qt::Key_Tab, kNone, 23, vk::kTab, 0},
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 23, vk::kTab, 0},
      {"Backspace", Qt::Key_Backspace, kNone, 22, vk::kBack, 0},
      {"Escape", Qt::Key_Escape, kNone, 9, vk::kEscape, 0},
      {"F1", Qt::Key_F1, kNone, 67, vk::kF1, 0},
      {"F10", Qt::Key_F10, kNone, 76, vk::kF1 + 9, 0},
      {"F12", Qt::Key_F12, kNone, 96, vk::kF1 + 11, 0},
      {"Home of the navigation block", Qt::Key_Home, kNone, 110, vk::kHome, kExt},
      {"keypad 7 with NumLock off", Qt::Key_Home, kPad, 79, vk::kHome, 0},
      {"keypad 7 with NumLock on", Qt::Key_7, kPad, 79, vk::kNumpad0 + 7, 0},
      {"Up", Qt::Key_Up, kNone, 111, vk::kUp, kExt},
      {"keypad 8 with NumLock off", Qt::Key_Up, kPad, 80, vk::kUp, 0},
      {"Page Down", Qt::Key_PageDown, kNone, 117, vk::kNext, kExt},
      {"keypad 3 with NumLock off", Qt::Key_PageDown, kPad, 89, vk::kNext, 0},
      {"Insert", Qt::Key_Insert, kNone, 118, vk::kInsert, kExt},
      {"keypad 0 with NumLock off", Qt::Key_Insert, kPad, 90, vk::kInsert, 0},
      {"Delete", Qt::Key_Delete, kNone, 119, vk::kDelete, kExt},
      {"keypad . with NumLock off", Qt::Key_Delete, kPad, 91, vk::kDelete, 0},
      {"keypad 5 with NumLock off", Qt::Key_Clear, kPad, 84, vk::kClear, 0},
      {"keypad *", Qt::Key_Asterisk, kPad, 63, vk::kMultiply, 0},
      {"keypad /", Qt::Key_Slash, kPad, 106, vk::kDivide, kExt},
      {"keypad +", Qt::Key_Plus, kPad, 86, vk::kAdd, 0},
      {"keypad -", Qt::Key_Minus, kPad, 82, vk::kSubtract, 0},
      {"keypad .", Qt::Key_Period, kPad, 91, vk::kDecimal, 0},
      {"left Ctrl", Qt::Key_Control, Qt::ControlModifier, 37, vk::kControl, 0},
      {"right Ctrl", Qt::Key_Control, Qt::ControlModifier, 105, vk::kControl, kExt},
      {"Shift", Qt::Key_Shift, Qt::ShiftModifier, 50, vk::kShift, 0},
      {"Caps Lock", Qt::Key_CapsLock, kNone, 66, vk::kCapital, 0},
      {"Eisu", Qt::Key_Eisu_toggle, kNone, 66, vk::kOemAttn, 0},
      {"Pause", Qt::Key_Pause, kNone, 127, vk::kPause, 0},
      {"Alt", Qt::Key_Alt, Qt::AltModifier, 64, vk::kMenu, kKeyAlt},
      {"Alt+A", Qt::Key_A, Qt::AltModifier, 38, 'A', kKeyAlt},
      {"Alt+Enter", Qt::Key_Return, Qt::AltModifier, 36, vk::kReturn, kKeyAlt},
      {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, 54, 'C', 0},
      {"a key the machine does not know", Qt::Key_VolumeUp, kNone, 123, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fourth argument marks a release and the fifth an auto-repeat.
    const KeyMessage down = qt_key_message(c.key, c.modifiers, c.keycode, false, false);
    EXPECT_EQ(down.vk, c.vk);
    EXPECT_EQ(down.flags, c.flags);
    // A release gives the same vk and flags as the press, plus kKeyReleased.
    const KeyMessage up = qt_key_message(c.key, c.modifiers, c.keycode, true, false);
    EXPECT_EQ(up.vk, c.vk);
    EXPECT_EQ(up.flags, c.flags | kKeyReleased);
  }
  // A repeated press sets repeat, which the table above never sets.
  EXPECT_TRUE(qt_key_message(Qt::Key_A, Qt::NoModifier, 38, false, true).repeat);
}

} // namespace
} // namespace kite
