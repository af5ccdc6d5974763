/*
 * Translates a Qt key event into the machine's KeyMessage: a virtual-key code plus released, Alt
 * and extended flags. qt_key_message tries sources in a fixed order (the keypad table when Qt
 * marks the key as on the keypad, then function keys, the named-key table, letters, the native
 * keycode and finally the character code), and later steps run only while the code is still zero.
 * Two NamedKey tables pair Qt key codes with vk codes and extended bits.
 */
#include "ui/qt/qt_keys.h"

#include "machine/keyboard.h"

namespace kite {
namespace {

// One mapping: the Qt key code, the vk code sent for it, and whether it carries the extended flag.
struct NamedKey {
  int qt;
  int vk;
  bool extended;
};

// Keys that carry their meaning in Qt's key code, wherever they sit.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Escape, vk::kEscape, false},
    {Qt::Key_Tab, vk::kTab, false},
    {Qt::Key_Backtab, vk::kTab, false},
    {Qt::Key_Backspace, vk::kBack, false},
    {Qt::Key_Return, vk::kReturn, false},
    {Qt::Key_Enter, vk::kReturn, true},
    {Qt::Key_Insert, vk::kInsert, true},
    {Qt::Key_Delete, vk::kDelete, true},
    {Qt::Key_Pause, vk::kPause, false},
    {Qt::Key_Print, vk::kSnapshot, true},
    {Qt::Key_SysReq, vk::kSnapshot, true},
    {Qt::Key_Clear, vk::kClear, false},
    {Qt::Key_Home, vk::kHome, true},
    {Qt::Key_End, vk::kEnd, true},
    {Qt::Key_Left, vk::kLeft, true},
    {Qt::Key_Up, vk::kUp, true},
    {Qt::Key_Right, vk::kRight, true},
    {Qt::Key_Down, vk::kDown, true},
    {Qt::Key_PageUp, vk::kPrior, true},
    {Qt::Key_PageDown, vk::kNext, true},
    {Qt::Key_Shift, vk::kShift, false},
    {Qt::Key_Control, vk::kControl, false},
    {Qt::Key_Meta, vk::kLeftWin, true},
    {Qt::Key_Super_L, vk::kLeftWin, true},
    {Qt::Key_Alt, vk::kMenu, false},
    {Qt::Key_AltGr, vk::kMenu, true},
    {Qt::Key_CapsLock, vk::kCapital, false},
    {Qt::Key_NumLock, vk::kNumLock, true},
    {Qt::Key_ScrollLock, vk::kScroll, false},
    {Qt::Key_Menu, vk::kApps, true},
    {Qt::Key_Muhenkan, vk::kNonConvert, false},
    {Qt::Key_Henkan, vk::kConvert, false},
    {Qt::Key_Hiragana_Katakana, vk::kOemCopy, false},
    {Qt::Key_Hiragana, vk::kOemCopy, false},
    {Qt::Key_Katakana, vk::kOemCopy, false},
    {Qt::Key_Zenkaku_Hankaku, vk::kOemEnlw, false},
    {Qt::Key_Zenkaku, vk::kOemEnlw, false},
    {Qt::Key_Hankaku, vk::kOemEnlw, false},
    {Qt::Key_Eisu_toggle, vk::kOemAttn, false},
    {Qt::Key_yen, vk::kOem5, false},
};

// Keys of the numeric keypad; the navigation keys are those it gives with NumLock off.
constexpr NamedKey kKeypadKeys[] = {
    {Qt::Key_Asterisk, vk::kMultiply, false}, {Qt::Key_Plus, vk::kAdd, false},
    {Qt::Key_Minus, vk::kSubtract, false},    {Qt::Key_Period, vk::kDecimal, false},
    {Qt::Key_Comma, vk::kDecimal, false},     {Qt::Key_Slash, vk::kDivide, true},
    {Qt::Key_Enter, vk::kReturn, true},       {Qt::Key_Return, vk::kReturn, true},
    {Qt::Key_Insert, vk::kInsert, false},     {Qt::Key_Delete, vk::kDelete, false},
    {Qt::Key_Home, vk::kHome, false},         {Qt::Key_End, vk::kEnd, false},
    {Qt::Key_PageUp, vk::kPrior, false},      {Qt::Key_PageDown, vk::kNext, false},
    {Qt::Key_Left, vk::kLeft, false},         {Qt::Key_Up, vk::kUp, false},
    {Qt::Key_Right, vk::kRight, false},       {Qt::Key_Down, vk::kDown, false},
    {Qt::Key_Clear, vk::kClear, false},       {Qt::Key_NumLock, vk::kNumLock, true},
};

// Linear search where the first match wins; on no match vk_out and extended keep their values.
bool find(const NamedKey* table, size_t n, int key, int& vk_out, bool& extended) {
  for (size_t i = 0; i < n; ++i) {
    if (table[i].qt == key) {
      vk_out = table[i].vk;
      extended = table[i].extended;
      return true;
    }
  }
  return false;
}

} // namespace

KeyMessage qt_key_message(int key, Qt::KeyboardModifiers modifiers, uint32_t keycode, bool released,
                          bool repeat) {
  int code = 0;
  bool extended = false;
  if (modifiers & Qt::KeypadModifier) {
    // Keypad digits become numpad codes, e.g. Key_7 with the keypad modifier gives kNumpad0 + 7.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
      code = vk::kNumpad0 + (key - Qt::Key_0);
    else
      find(kKeypadKeys, std::size(kKeypadKeys), key, code, extended);
  }
  // F1 to F24 are taken as consecutive in both code sets: Key_F5 gives kF1 + 4.
  if (!code && key >= Qt::Key_F1 && key <= Qt::Key_F24) code = vk::kF1 + (key - Qt::Key_F1);
  // Consulted only when the keypad table gave nothing, so keypad Insert stays non-extended while
  // the Insert key itself is sent as extended.
  if (!code) find(kNamedKeys, std::size(kNamedKeys), key, code, extended);
  // Both Control keys share one Qt key code; the native keycode marks the right one as extended,
  // overriding the table. Right Alt is told apart the same way below.
  if (code == vk::kControl && keycode == kKeycodeRightCtrl) extended = true;
  if (code == vk::kMenu && keycode == kKeycodeRightAlt) extended = true;
  // Letters come after the tables: Key_C gives kA + 2.
  if (!code && key >= Qt::Key_A && key <= Qt::Key_Z) code = vk::kA + (key - Qt::Key_A);
  // Keys still unknown fall back to the native keycode, then to a character code below 0x100.
  if (!code && keycode) code = vk_from_keycode(keycode);
  if (!code && key > 0 && key < 0x100) code = vk_from_character(static_cast<uint32_t>(key));

  KeyMessage k;
  k.vk = code;
  k.repeat = repeat;
  if (released) k.flags |= kKeyReleased;
  // The Alt flag follows the modifier state, not whether this key is Alt itself.
  if (modifiers & Qt::AltModifier) k.flags |= kKeyAlt;
  if (extended) k.flags |= kKeyExtended;
  return k;
}

} // namespace kite
