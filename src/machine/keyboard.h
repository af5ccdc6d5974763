// The keyboard: the table that maps host keys (Windows virtual-key codes, Japanese layout)
// onto the key matrix with its six options, and the wiring of the Z80 PIO at E8h-EBh to the
// matrix, the memory windows and the display.
#pragma once

#include "chips/keyboard_matrix.h"
#include "chips/pio.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

namespace kite {

struct Machine;

// Windows virtual-key codes of the keys the table names (Japanese layout).
namespace vk {
constexpr int kBack = 0x08, kTab = 0x09, kClear = 0x0C, kReturn = 0x0D, kShift = 0x10,
              kControl = 0x11, kMenu = 0x12, kPause = 0x13, kCapital = 0x14, kEscape = 0x1B,
              kConvert = 0x1C, kNonConvert = 0x1D, kSpace = 0x20, kPrior = 0x21, kNext = 0x22,
              kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28,
              kInsert = 0x2D, kDelete = 0x2E;
constexpr int k0 = 0x30;       // '0'..'9' are 30h..39h
constexpr int kA = 0x41;       // 'A'..'Z' are 41h..5Ah
constexpr int kNumpad0 = 0x60; // keypad 0..9 are 60h..69h
constexpr int kMultiply = 0x6A, kAdd = 0x6B, kSubtract = 0x6D, kDecimal = 0x6E, kDivide = 0x6F;
constexpr int kF1 = 0x70;   // F1..F12 are 70h..7Bh
constexpr int kOem1 = 0xBA, // ':'
    kOemPlus = 0xBB,        // ';'
    kOemComma = 0xBC,       // ','
    kOemMinus = 0xBD,       // '-'
    kOemPeriod = 0xBE,      // '.'
    kOem2 = 0xBF,           // '/'
    kOem3 = 0xC0,           // '@'
    kOem4 = 0xDB,           // '['
    kOem5 = 0xDC,           // backslash (yen)
    kOem6 = 0xDD,           // ']'
    kOem7 = 0xDE,           // '^'
    kOem102 = 0xE2;         // backslash / underscore
} // namespace vk

// Flags of a host key message.
constexpr uint32_t kKeyReleased = 1u << 31;
constexpr uint32_t kKeyAlt = 1u << 29;
constexpr uint32_t kKeyExtended = 1u << 24;

// Key-definition options: the bits of keyboard_mode.
enum KeyOption : int {
  kKeyCursor2468 = 0,    // cursor keys on keypad 4, 8, 6, 2
  kKeyCursor00135 = 1,   // cursor keys on keypad 1, 5, 3, [00]
  kKeyTen0Is00 = 2,      // keypad 0 types [00]
  kKeyZxTabSpace = 3,    // Z and X swapped with TAB and SPACE
  kKeyGrphTab = 4,       // host Tab types TAB, Non-convert GRPH
  kKeyTen123Is00Dot = 5, // keypad 1, 2, 3 type 0, [00], .
};

// Where a host key lands: a row and an AND mask with the key's bit clear (FFh for no key).
struct KeyTarget {
  uint8_t row = 15;
  uint8_t mask = 0xFF;
};

// Host key events on their way to the matrix, so that a program that scans the keyboard now
// and then sees every stroke however briefly the host key was down: each key stays down for at
// least kKeyHoldPeriods timer periods of emulated time and then up as long before it goes down
// again, the events in the order they came. An event that need not wait goes through at once,
// so typing at a normal pace is not slowed. The user-interface thread adds events, the timer
// thread lets them through; both under `lock`.
constexpr int kKeyHoldPeriods = 2; // 20 ms: longer than the machine's programs take to scan
struct KeyQueue {
  struct Event {
    int vk;
    uint32_t flags;
  };
  std::mutex lock;
  std::deque<Event> waiting;
  int64_t period = 0;   // timer periods counted while the machine runs
  int64_t changed[256]; // the period from which a key counts as down or up
  bool down[256];       // the keys as the queue has let them through
  KeyQueue() { clear(); }
  void clear();
};

struct Keyboard {
  KeyboardMatrix matrix;                 // the keys as the PIO reads them
  KeyTarget table[256];                  // host key table, rebuilt from keyboard_mode
  std::atomic<int32_t> paste_running{0}; // set by the paste engine: host keys are ignored
  KeyQueue queue;                        // host key events on their way to the matrix

  Keyboard(); // all keys up, the plain layout
};

// The host key table for the option bits, starting from the plain layout.
void key_build_table(KeyTarget table[256], uint8_t keyboard_mode);
// Rebuilds the machine's table from keyboard_mode.
void key_apply_definitions(Machine& m);
// The menu command of one option: toggles its bit, clearing the option it excludes when set.
void key_toggle_definition(Machine& m, int option);

// A host key message: virtual-key code and message flags (kKeyReleased, kKeyAlt, kKeyExtended).
void key_event(Machine& m, int vk, uint32_t flags);

// A host key message through the queue (the window's keys): key_event now, or once the key has
// been down or up long enough and the events before it have gone through.
void key_queue_event(Machine& m, int vk, uint32_t flags);
// One timer period of the running machine: lets the waiting events through that may go.
void key_queue_tick(Machine& m);

// Every key up, the waiting host key events dropped.
void key_release_all(Machine& m);
void key_set(Machine& m, int row, int bit, bool down); // for the paste engine
uint8_t key_read_row(const Machine& m, int row);
uint8_t key_read_all(const Machine& m); // rows 0-11 ANDed

// Watches a row: the callback gets the bits that went down. Row 255 and no callback: none.
void key_set_watch(Machine& m, uint8_t row, KeyWatchCallback callback);

// The PIO's key-change operation on the matrix's watch (user: the machine): raises the port B
// interrupt for watched bits. A restored machine state that had a watch set gets this one back.
void pio_key_change(void* machine, uint8_t changed);

// PIO port handlers (E8h-EBh), installed by the port reset.
uint8_t pio_a_read(void* machine, uint8_t port);
void pio_a_write(void* machine, uint8_t port, uint8_t value);
void pio_a_control(void* machine, uint8_t port, uint8_t value);
uint8_t pio_b_read(void* machine, uint8_t port);
void pio_b_control(void* machine, uint8_t port, uint8_t value);

} // namespace kite
