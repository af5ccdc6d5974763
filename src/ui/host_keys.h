// The host keyboard as the main window sees it: physical keys (X keycodes) and characters
// turned into the virtual-key codes and message flags of the machine's key table, and the
// routing of each key message to the machine or to the Alt-key commands.
#pragma once

#include <cstdint>

namespace kite {

struct Machine;
struct UiCommands;

// Virtual-key codes that the key table does not name but the window produces.
namespace vk {
constexpr int kLeftWin = 0x5B, kApps = 0x5D, kSnapshot = 0x2C, kNumLock = 0x90, kScroll = 0x91;
constexpr int kOemAttn = 0xF0; // the Eisu key of a Japanese keyboard (Caps Lock with Shift)
constexpr int kOemCopy = 0xF2; // Hiragana / Katakana
constexpr int kOemEnlw = 0xF4; // Hankaku / Zenkaku
constexpr int kFirstFunction = 0x70;
} // namespace vk

// A key as the window procedure receives it.
struct KeyMessage {
  int vk = 0;          // 0: no key the machine knows
  uint32_t flags = 0;  // kKeyReleased, kKeyAlt, kKeyExtended
  bool repeat = false; // an automatic repeat of a key that is held
};

// The key of a Japanese 106/109 keyboard at an X keycode (the Linux input code + 8), for the
// keys whose code follows the position rather than the character: digits and punctuation,
// space, and the Japanese keys. 0 for any other keycode.
int vk_from_keycode(uint32_t keycode);

// The key that types `ch` on a Japanese keyboard, shifted or not: 'A'..'Z' and 'a'..'z', digits,
// space and ASCII punctuation (for example '"' is Shift+2, '+' is Shift+;). 0 for others.
int vk_from_character(uint32_t ch);

// X keycodes of the keys whose left and right copies differ only by the extended flag.
constexpr uint32_t kKeycodeRightCtrl = 105;
constexpr uint32_t kKeycodeRightAlt = 108;

// What became of a key message.
enum class KeyOutcome {
  Machine,    // the machine's key event had it
  Command,    // the Alt-key commands took it
  FullScreen, // Alt+Enter that no command took: the window toggles full screen
  Default,    // nobody took it: the toolkit may use it (menu access keys)
};

// What the main window does with a key message, in the order the window procedure handles
// it: a key down with Alt held goes to the Alt-key commands (first press only, never an
// extended key, never a modifier key itself) and never to the machine. Every other key down,
// repeats included, goes to the machine's key queue, F10 included; so does every key up, with or
// without Alt, so that a key released while Alt is held does not stay down in the machine.
KeyOutcome ui_key_message(Machine& m, UiCommands* commands, const KeyMessage& key);

} // namespace kite
