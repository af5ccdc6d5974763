#include "machine/keyboard.h"

#include "display/composer.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/ports.h"

namespace kite {
namespace {

// The plain layout: each MZ key (row, bit) with the host keys on it.
struct LayoutEntry {
  uint8_t row, bit;
  int keys[2];
};

constexpr LayoutEntry kLayout[] = {
    // Row 0: F1..F8
    {0, 0, {vk::kF1 + 0, 0}},
    {0, 1, {vk::kF1 + 1, 0}},
    {0, 2, {vk::kF1 + 2, 0}},
    {0, 3, {vk::kF1 + 3, 0}},
    {0, 4, {vk::kF1 + 4, 0}},
    {0, 5, {vk::kF1 + 5, 0}},
    {0, 6, {vk::kF1 + 6, 0}},
    {0, 7, {vk::kF1 + 7, 0}},
    // Row 1: F9, F10, keypad 8, 9, [00], ., +, -
    {1, 0, {vk::kF1 + 8, 0}},
    {1, 1, {vk::kF1 + 9, vk::kF1 + 10}},
    {1, 2, {vk::kNumpad0 + 8, 0}},
    {1, 3, {vk::kNumpad0 + 9, 0}},
    {1, 4, {vk::kMultiply, vk::kDivide}},
    {1, 5, {vk::kDecimal, 0}},
    {1, 6, {vk::kAdd, 0}},
    {1, 7, {vk::kSubtract, 0}},
    // Row 2: keypad 0..7
    {2, 0, {vk::kNumpad0 + 0, 0}},
    {2, 1, {vk::kNumpad0 + 1, 0}},
    {2, 2, {vk::kNumpad0 + 2, 0}},
    {2, 3, {vk::kNumpad0 + 3, 0}},
    {2, 4, {vk::kNumpad0 + 4, 0}},
    {2, 5, {vk::kNumpad0 + 5, 0}},
    {2, 6, {vk::kNumpad0 + 6, 0}},
    {2, 7, {vk::kNumpad0 + 7, 0}},
    // Row 3: TAB, SPACE, CR, cursor up, down, left, right, BREAK
    {3, 0, {vk::kNonConvert, vk::kEnd}},
    {3, 1, {vk::kSpace, vk::kConvert}},
    {3, 2, {vk::kReturn, 0}},
    {3, 3, {vk::kUp, vk::kPrior}},
    {3, 4, {vk::kDown, vk::kNext}},
    {3, 5, {vk::kLeft, 0}},
    {3, 6, {vk::kRight, 0}},
    {3, 7, {vk::kBack, vk::kPause}},
    // Row 4: / A..G
    {4, 0, {vk::kOem2, 0}},
    {4, 1, {vk::kA + 0, 0}},
    {4, 2, {vk::kA + 1, 0}},
    {4, 3, {vk::kA + 2, 0}},
    {4, 4, {vk::kA + 3, 0}},
    {4, 5, {vk::kA + 4, 0}},
    {4, 6, {vk::kA + 5, 0}},
    {4, 7, {vk::kA + 6, 0}},
    // Row 5: H..O
    {5, 0, {vk::kA + 7, 0}},
    {5, 1, {vk::kA + 8, 0}},
    {5, 2, {vk::kA + 9, 0}},
    {5, 3, {vk::kA + 10, 0}},
    {5, 4, {vk::kA + 11, 0}},
    {5, 5, {vk::kA + 12, 0}},
    {5, 6, {vk::kA + 13, 0}},
    {5, 7, {vk::kA + 14, 0}},
    // Row 6: P..W
    {6, 0, {vk::kA + 15, 0}},
    {6, 1, {vk::kA + 16, 0}},
    {6, 2, {vk::kA + 17, 0}},
    {6, 3, {vk::kA + 18, 0}},
    {6, 4, {vk::kA + 19, 0}},
    {6, 5, {vk::kA + 20, 0}},
    {6, 6, {vk::kA + 21, 0}},
    {6, 7, {vk::kA + 22, 0}},
    // Row 7: X Y Z ^ backslash ? . ,
    {7, 0, {vk::kA + 23, 0}},
    {7, 1, {vk::kA + 24, 0}},
    {7, 2, {vk::kA + 25, 0}},
    {7, 3, {vk::kOem7, 0}},
    {7, 4, {vk::kOem5, 0}},
    {7, 5, {vk::kOem102, 0}},
    {7, 6, {vk::kOemPeriod, 0}},
    {7, 7, {vk::kOemComma, 0}},
    // Row 8: 0..7
    {8, 0, {vk::k0 + 0, 0}},
    {8, 1, {vk::k0 + 1, 0}},
    {8, 2, {vk::k0 + 2, 0}},
    {8, 3, {vk::k0 + 3, 0}},
    {8, 4, {vk::k0 + 4, 0}},
    {8, 5, {vk::k0 + 5, 0}},
    {8, 6, {vk::k0 + 6, 0}},
    {8, 7, {vk::k0 + 7, 0}},
    // Row 9: 8 9 : ; - @ [
    {9, 0, {vk::k0 + 8, 0}},
    {9, 1, {vk::k0 + 9, 0}},
    {9, 2, {vk::kOem1, 0}},
    {9, 3, {vk::kOemPlus, 0}},
    {9, 4, {vk::kOemMinus, 0}},
    {9, 5, {vk::kOem3, 0}},
    {9, 6, {vk::kOem4, 0}},
    // Row 10: ] and the keys on host Home, Insert and Delete
    {10, 0, {vk::kOem6, 0}},
    {10, 2, {vk::kHome, 0}},
    {10, 3, {vk::kInsert, vk::kDelete}},
    // Row 11: GRPH, the key on Ctrl and Caps Lock, SHIFT, the key on Esc and F12
    {11, 0, {vk::kTab, 0}},
    {11, 1, {vk::kControl, vk::kCapital}},
    {11, 2, {vk::kShift, 0}},
    {11, 3, {vk::kEscape, vk::kF1 + 11}},
};

// What one option does to the plain layout: host key -> MZ key (row, bit).
struct Remap {
  int key;
  uint8_t row, bit;
};

constexpr Remap kCursor2468[] = {
    {vk::kLeft, 2, 4}, {vk::kUp, 1, 2}, {vk::kRight, 2, 6}, {vk::kDown, 2, 2}};
constexpr Remap kCursor00135[] = {
    {vk::kLeft, 2, 1}, {vk::kUp, 2, 5}, {vk::kRight, 2, 3}, {vk::kDown, 1, 4}};
constexpr Remap kTen0Is00[] = {{vk::kNumpad0, 1, 4}};
constexpr Remap kZxTabSpace[] = {{vk::kA + 23, 3, 1},
                                 {vk::kA + 25, 3, 0},
                                 {vk::kSpace, 7, 0},
                                 {vk::kConvert, 7, 0},
                                 {vk::kNonConvert, 7, 2}};
constexpr Remap kGrphTab[] = {{vk::kTab, 3, 0}, {vk::kNonConvert, 11, 0}};
constexpr Remap kTen123Is00Dot[] = {
    {vk::kNumpad0 + 1, 2, 0}, {vk::kNumpad0 + 2, 1, 4}, {vk::kNumpad0 + 3, 1, 5}};

template <size_t N> void apply(KeyTarget table[256], const Remap (&remaps)[N]) {
  for (const Remap& r : remaps)
    table[r.key] = KeyTarget{r.row, static_cast<uint8_t>(~(1u << r.bit))};
}

// The options that cannot be on together: setting the first clears the second.
constexpr int kExclusions[][2] = {{kKeyCursor2468, kKeyCursor00135},
                                  {kKeyCursor00135, kKeyCursor2468},
                                  {kKeyZxTabSpace, kKeyGrphTab},
                                  {kKeyGrphTab, kKeyZxTabSpace}};

// Keypad keys that reach the program as navigation keys (NumLock off, no extended flag).
int translate_keypad(int vk, uint32_t flags) {
  if (flags & kKeyExtended) return vk;
  switch (vk) {
  case vk::kInsert: return vk::kNumpad0 + 0;
  case vk::kEnd: return vk::kNumpad0 + 1;
  case vk::kDown: return vk::kNumpad0 + 2;
  case vk::kNext: return vk::kNumpad0 + 3;
  case vk::kLeft: return vk::kNumpad0 + 4;
  case vk::kClear: return vk::kNumpad0 + 5;
  case vk::kRight: return vk::kNumpad0 + 6;
  case vk::kHome: return vk::kNumpad0 + 7;
  case vk::kUp: return vk::kNumpad0 + 8;
  case vk::kPrior: return vk::kNumpad0 + 9;
  case vk::kDelete: return vk::kDecimal;
  default: return vk;
  }
}

bool io_ready(const Machine& m, int bit) { return (m.ctx.run.io_ready & bit) != 0; }

} // namespace

Keyboard::Keyboard() { key_build_table(table, 0); }

void key_build_table(KeyTarget table[256], uint8_t keyboard_mode) {
  for (int i = 0; i < 256; ++i) table[i] = KeyTarget{};
  for (const LayoutEntry& e : kLayout)
    for (int key : e.keys)
      if (key) table[key] = KeyTarget{e.row, static_cast<uint8_t>(~(1u << e.bit))};

  auto on = [&](int option) { return (keyboard_mode >> option) & 1; };
  // Of two exclusive options set together (an edited settings file), the first one counts.
  if (on(kKeyCursor2468))
    apply(table, kCursor2468);
  else if (on(kKeyCursor00135))
    apply(table, kCursor00135);
  if (on(kKeyTen0Is00)) apply(table, kTen0Is00);
  if (on(kKeyZxTabSpace))
    apply(table, kZxTabSpace);
  else if (on(kKeyGrphTab))
    apply(table, kGrphTab);
  if (on(kKeyTen123Is00Dot)) apply(table, kTen123Is00Dot);
}

void key_apply_definitions(Machine& m) { key_build_table(m.keys.table, m.ctx.ui.keyboard_mode); }

void key_toggle_definition(Machine& m, int option) {
  if (option < 0 || option > 5) return;
  uint8_t mode = m.ctx.ui.keyboard_mode ^ static_cast<uint8_t>(1u << option);
  if (mode & (1u << option))
    for (const auto& ex : kExclusions)
      if (ex[0] == option) mode &= static_cast<uint8_t>(~(1u << ex[1]));
  m.ctx.ui.keyboard_mode = mode;
  key_apply_definitions(m);
}

void key_event(Machine& m, int vk, uint32_t flags) {
  if (m.keys.paste_running.load(std::memory_order_relaxed)) return;
  if (!(flags & kKeyReleased)) {
    if ((flags & kKeyAlt) || vk >= 0xF0 || vk < 0) return;
    const KeyTarget t = m.keys.table[translate_keypad(vk, flags)];
    keyboard_matrix_press(m.keys.matrix, t.row, t.mask);
  } else {
    if (vk > 0xFF || vk < 0) return;
    const KeyTarget t = m.keys.table[translate_keypad(vk, flags)];
    keyboard_matrix_release(m.keys.matrix, t.row, static_cast<uint8_t>(~t.mask));
  }
}

void KeyQueue::clear() {
  waiting.clear();
  for (int64_t& c : changed) c = INT64_MIN / 2;
  for (bool& d : down) d = false;
}

namespace {

// The key an event is about: the key-table entry, which tells a keypad key from the
// navigation key of the same code.
int queued_key(const KeyQueue::Event& e) { return translate_keypad(e.vk, e.flags) & 0xFF; }

// The event may go through in `now`: it changes nothing, or its key has been down (or up) for
// the whole hold.
bool key_may_pass(const KeyQueue& q, const KeyQueue::Event& e, int64_t now) {
  const bool press = !(e.flags & kKeyReleased);
  const int key = queued_key(e);
  return q.down[key] == press || now >= q.changed[key] + kKeyHoldPeriods;
}

// Lets the event through; its change counts from `from`, the first period that sees it whole.
void key_pass(Machine& m, KeyQueue& q, const KeyQueue::Event& e, int64_t from) {
  const bool press = !(e.flags & kKeyReleased);
  const int key = queued_key(e);
  if (q.down[key] != press) {
    q.down[key] = press;
    q.changed[key] = from;
  }
  key_event(m, e.vk, e.flags);
}

} // namespace

void key_queue_event(Machine& m, int vk, uint32_t flags) {
  if (vk < 0 || vk > 0xFF) return;
  KeyQueue& q = m.keys.queue;
  std::lock_guard guard(q.lock);
  const KeyQueue::Event e{vk, flags};
  // Between two periods: the period under way sees only part of the change, so it counts from
  // the next one.
  if (q.waiting.empty() && key_may_pass(q, e, q.period))
    key_pass(m, q, e, q.period + 1);
  else
    q.waiting.push_back(e);
}

void key_queue_tick(Machine& m) {
  KeyQueue& q = m.keys.queue;
  std::lock_guard guard(q.lock);
  ++q.period;
  while (!q.waiting.empty() && key_may_pass(q, q.waiting.front(), q.period)) {
    key_pass(m, q, q.waiting.front(), q.period);
    q.waiting.pop_front();
  }
}

void key_release_all(Machine& m) {
  {
    std::lock_guard guard(m.keys.queue.lock);
    m.keys.queue.clear();
  }
  keyboard_matrix_release_all(m.keys.matrix);
}

void key_set(Machine& m, int row, int bit, bool down) {
  keyboard_matrix_set(m.keys.matrix, row, bit, down);
}

uint8_t key_read_row(const Machine& m, int row) { return keyboard_matrix_row(m.keys.matrix, row); }

uint8_t key_read_all(const Machine& m) { return keyboard_matrix_all(m.keys.matrix); }

void key_set_watch(Machine& m, uint8_t row, KeyWatchCallback callback) {
  keyboard_matrix_set_watch(m.keys.matrix, row, callback);
}

void pio_key_change(void* machine, uint8_t changed) {
  Machine& m = *static_cast<Machine*>(machine);
  uint8_t vector;
  if (pio_b_interrupt(m.pio, changed, vector)) z80_request_interrupt(m.cpu, vector);
}

uint8_t pio_a_read(void* machine, uint8_t) {
  Machine& m = *static_cast<Machine*>(machine);
  return io_ready(m, kIoReadyPioA) ? m.io.pio_a : 0xFF;
}

void pio_a_write(void* machine, uint8_t, uint8_t value) {
  Machine& m = *static_cast<Machine*>(machine);
  if (!io_ready(m, kIoReadyPioA)) return;
  m.io.key_and_all = (value & 0x10) ? 0 : 1;
  if (!(value & 0x80))
    mem_remove_window(m);
  else if (m.ctx.run.mzmode == 0)
    (value & 0x40) ? mem_map_text_window(m) : mem_map_gram_window(m);
  else
    mem_map_80b_window(m, !(value & 0x40));
  if ((value ^ m.io.pio_a) & 0x20) {
    store_relaxed(m.io.pio_a, value);
    disp_set_columns(m.disp, (value >> 5) & 1);
    disp_redraw_text(m.disp);
  }
  store_relaxed(m.io.pio_a, value);
}

void pio_a_control(void* machine, uint8_t, uint8_t) {
  static_cast<Machine*>(machine)->ctx.run.io_ready |= kIoReadyPioA;
}

uint8_t pio_b_read(void* machine, uint8_t) {
  Machine& m = *static_cast<Machine*>(machine);
  if (!io_ready(m, kIoReadyPioB)) return 0xFF;
  return m.io.key_and_all ? key_read_all(m) : key_read_row(m, m.io.pio_a & 0x0F);
}

void pio_b_control(void* machine, uint8_t, uint8_t value) {
  Machine& m = *static_cast<Machine*>(machine);
  switch (pio_b_control(m.pio, value)) {
  case PioControl::kWatchRow: key_set_watch(m, m.io.pio_a & 0x0F, pio_key_change); break;
  case PioControl::kInterruptOff: key_set_watch(m, 255, nullptr); break;
  case PioControl::kNone: break;
  }
  m.ctx.run.io_ready |= kIoReadyPioB;
}

} // namespace kite
