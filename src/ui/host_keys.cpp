/*
 * Turns host keys into the machine's virtual-key codes and routes each key message. Two small
 * tables are searched linearly: one by physical keycode and one by typed character. Letters and
 * digits are matched by range before the character table, and anything unmatched gives 0.
 * ui_key_message sends first key-downs with Alt held to the Alt-key commands. It hands every other
 * message to the machine's key queue.
 */
#include "ui/host_keys.h"

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "ui/command_hooks.h"

namespace kite {
namespace {

// One physical key and its machine key. Each keycode appears once in kKeycodes, so the first match
// is the only match.
struct KeycodeEntry {
  uint32_t keycode;
  int vk;
};

// Keys of the main block by position on a Japanese 106/109 keyboard. On other keyboards the
// same positions give the same machine keys, as the key table was laid out for this one.
constexpr KeycodeEntry kKeycodes[] = {
    {10, '1'},           {11, '2'},
    {12, '3'},           {13, '4'},
    {14, '5'},           {15, '6'},
    {16, '7'},           {17, '8'},
    {18, '9'},           {19, '0'},
    {20, vk::kOemMinus}, {21, vk::kOem7},
    {132, vk::kOem5},    {24, 'Q'},
    {25, 'W'},           {26, 'E'},
    {27, 'R'},           {28, 'T'},
    {29, 'Y'},           {30, 'U'},
    {31, 'I'},           {32, 'O'},
    {33, 'P'},           {34, vk::kOem3},
    {35, vk::kOem4},     {38, 'A'},
    {39, 'S'},           {40, 'D'},
    {41, 'F'},           {42, 'G'},
    {43, 'H'},           {44, 'J'},
    {45, 'K'},           {46, 'L'},
    {47, vk::kOemPlus},  {48, vk::kOem1},
    {51, vk::kOem6},     {52, 'Z'},
    {53, 'X'},           {54, 'C'},
    {55, 'V'},           {56, 'B'},
    {57, 'N'},           {58, 'M'},
    {59, vk::kOemComma}, {60, vk::kOemPeriod},
    {61, vk::kOem2},     {97, vk::kOem102},
    {94, vk::kOem102},   {65, vk::kSpace},
    {100, vk::kConvert}, {102, vk::kNonConvert},
    {101, vk::kOemCopy}, {93, vk::kOemEnlw},
};

// One character and the key that types it. A shifted and an unshifted character often share a key,
// so a key can appear twice.
struct CharacterEntry {
  char ch;
  int vk;
};

// ASCII punctuation by the Japanese key that types it, shifted or not.
constexpr CharacterEntry kCharacters[] = {
    {'!', '1'},
    {'"', '2'},
    {'#', '3'},
    {'$', '4'},
    {'%', '5'},
    {'&', '6'},
    {'\'', '7'},
    {'(', '8'},
    {')', '9'},
    {'-', vk::kOemMinus},
    {'=', vk::kOemMinus},
    {'^', vk::kOem7},
    {'~', vk::kOem7},
    {'\\', vk::kOem5},
    {'|', vk::kOem5},
    {'@', vk::kOem3},
    {'`', vk::kOem3},
    {'[', vk::kOem4},
    {'{', vk::kOem4},
    {';', vk::kOemPlus},
    {'+', vk::kOemPlus},
    {':', vk::kOem1},
    {'*', vk::kOem1},
    {']', vk::kOem6},
    {'}', vk::kOem6},
    {',', vk::kOemComma},
    {'<', vk::kOemComma},
    {'.', vk::kOemPeriod},
    {'>', vk::kOemPeriod},
    {'/', vk::kOem2},
    {'?', vk::kOem2},
    {'_', vk::kOem102},
    {' ', vk::kSpace},
};

// Above the ASCII range, so a `char` entry of kCharacters cannot hold it. vk_from_character tests
// it on its own instead.
constexpr uint32_t kYenSign = 0xA5;

} // namespace

// Returns the first matching entry. For example, keycode 24 gives 'Q', and a keycode missing from
// the table gives 0.
int vk_from_keycode(uint32_t keycode) {
  for (const KeycodeEntry& e : kKeycodes)
    if (e.keycode == keycode) return e.vk;
  return 0;
}

// Lower-case letters fold to upper case ('q' - 'a' + 'A' = 'Q'), because the key code of a letter
// is its upper-case code. Upper-case letters and digits are their own key codes. The yen sign
// shares the backslash key.
int vk_from_character(uint32_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<int>(ch - 'a' + 'A');
  if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) return static_cast<int>(ch);
  if (ch == kYenSign) return vk::kOem5;
  for (const CharacterEntry& e : kCharacters)
    if (static_cast<uint32_t>(static_cast<unsigned char>(e.ch)) == ch) return e.vk;
  return 0;
}

// Returns Default without touching the machine for any vk outside 1..255.
KeyOutcome ui_key_message(Machine& m, UiCommands* commands, const KeyMessage& key) {
  if (key.vk <= 0 || key.vk > 0xFF) return KeyOutcome::Default;
  const bool released = (key.flags & kKeyReleased) != 0;
  if (!released && (key.flags & kKeyAlt)) {
    // An Alt repeat or an Alt extended key goes neither to the commands nor to the machine.
    if (key.repeat || (key.flags & kKeyExtended)) return KeyOutcome::Default;
    // Alt itself, and Shift or Ctrl joining it, start no combination of their own.
    if (key.vk == vk::kShift || key.vk == vk::kControl || key.vk == vk::kMenu)
      return KeyOutcome::Default;
    // With no command table, only Alt+Enter is recognised below.
    if (commands && commands->alt_key(key.vk, 1)) return KeyOutcome::Command;
    // Alt+Enter toggles full screen only when the commands did not claim it first.
    if (key.vk == vk::kReturn) return KeyOutcome::FullScreen;
    return KeyOutcome::Default;
  }
  // Key-ups, even with Alt, and key-downs without Alt reach this point. The flags are passed
  // unchanged.
  key_queue_event(m, key.vk, key.flags);
  return KeyOutcome::Machine;
}

} // namespace kite
