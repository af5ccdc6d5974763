// The keyboard: host key table and its options, key events, and the PIO that reads the
// matrix and raises the key interrupt.
#include "machine/keyboard.h"
#include "machine/ports.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kite::test {
namespace {

// A matrix row and bit. The defaulted == lets EXPECT_EQ compare them, and the << below prints them
// on a failure.
struct Where {
  int row, bit;
  bool operator==(const Where&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Where& w) {
  return os << "(" << w.row << "," << w.bit << ")";
}

// The mask is active-low, so the lowest clear bit is the key's bit: for example FDh gives bit 1. A
// mask of FFh means no MZ key and gives {-1,-1}.
Where target(const KeyTarget table[256], int vk) {
  const KeyTarget t = table[vk];
  if (t.mask == 0xFF) return {-1, -1};
  for (int bit = 0; bit < 8; ++bit)
    if (!(t.mask & (1 << bit))) return {t.row, bit};
  return {-2, -2};
}

// Mode 0 table. F1 to F8 fill row 0, F9 is row 1 bit 0, F10 and F11 share row 1 bit 1, and F12
// shares ESC's row 11 bit 3. Several host keys fold onto one MZ key: End and NonConvert, Up and
// Prior, Back and Pause.
TEST(KeyTable, PlainLayout) {
  KeyTarget table[256];
  key_build_table(table, 0);
  const std::pair<int, Where> cases[] = {
      {vk::kF1, {0, 0}},
      {vk::kF1 + 7, {0, 7}},
      {vk::kF1 + 8, {1, 0}},
      {vk::kF1 + 9, {1, 1}},
      {vk::kF1 + 10, {1, 1}},
      {vk::kF1 + 11, {11, 3}},
      {vk::kNumpad0 + 8, {1, 2}},
      {vk::kNumpad0 + 9, {1, 3}},
      {vk::kMultiply, {1, 4}},
      {vk::kDivide, {1, 4}},
      {vk::kDecimal, {1, 5}},
      {vk::kAdd, {1, 6}},
      {vk::kSubtract, {1, 7}},
      {vk::kNumpad0, {2, 0}},
      {vk::kNumpad0 + 7, {2, 7}},
      {vk::kNonConvert, {3, 0}},
      {vk::kEnd, {3, 0}},
      {vk::kSpace, {3, 1}},
      {vk::kConvert, {3, 1}},
      {vk::kReturn, {3, 2}},
      {vk::kUp, {3, 3}},
      {vk::kPrior, {3, 3}},
      {vk::kDown, {3, 4}},
      {vk::kNext, {3, 4}},
      {vk::kLeft, {3, 5}},
      {vk::kRight, {3, 6}},
      {vk::kBack, {3, 7}},
      {vk::kPause, {3, 7}},
      {vk::kOem2, {4, 0}},
      {'A', {4, 1}},
      {'G', {4, 7}},
      {'H', {5, 0}},
      {'O', {5, 7}},
      {'P', {6, 0}},
      {'W', {6, 7}},
      {'X', {7, 0}},
      {'Y', {7, 1}},
      {'Z', {7, 2}},
      {vk::kOem7, {7, 3}},
      {vk::kOem5, {7, 4}},
      {vk::kOem102, {7, 5}},
      {vk::kOemPeriod, {7, 6}},
      {vk::kOemComma, {7, 7}},
      {'0', {8, 0}},
      {'7', {8, 7}},
      {'8', {9, 0}},
      {'9', {9, 1}},
      {vk::kOem1, {9, 2}},
      {vk::kOemPlus, {9, 3}},
      {vk::kOemMinus, {9, 4}},
      {vk::kOem3, {9, 5}},
      {vk::kOem4, {9, 6}},
      {vk::kOem6, {10, 0}},
      {vk::kHome, {10, 2}},
      {vk::kInsert, {10, 3}},
      {vk::kDelete, {10, 3}},
      {vk::kTab, {11, 0}},
      {vk::kControl, {11, 1}},
      {vk::kCapital, {11, 1}},
      {vk::kShift, {11, 2}},
      {vk::kEscape, {11, 3}},
      {vk::kMenu, {-1, -1}},
      {vk::kClear, {-1, -1}},
  };
  for (const auto& [key, where] : cases) EXPECT_EQ(target(table, key), where) << "vk " << key;
  // The entries with a mask of FFh must also point at row 15, so a key with no MZ key still names
  // a row.
  for (int vk = 0; vk < 256; ++vk) {
    if (table[vk].mask == 0xFF) {
      EXPECT_EQ(table[vk].row, 15) << "keys without an MZ key go to row 15";
    }
  }
}

// Each mode bit moves some keys. Where bits clash, one wins: 1|2 moves Left as 1 alone does, and
// 8|16 places Tab and NonConvert as 8 alone does. Prior is unmoved even with all six bits.
TEST(KeyTable, DefinitionOptions) {
  struct Case {
    uint8_t mode;
    int vk;
    Where where;
  };
  const Case cases[] = {
      {1, vk::kLeft, {2, 4}},
      {1, vk::kUp, {1, 2}},
      {1, vk::kRight, {2, 6}},
      {1, vk::kDown, {2, 2}},
      {2, vk::kLeft, {2, 1}},
      {2, vk::kUp, {2, 5}},
      {2, vk::kRight, {2, 3}},
      {2, vk::kDown, {1, 4}},
      {4, vk::kNumpad0, {1, 4}},
      {8, 'X', {3, 1}},
      {8, 'Z', {3, 0}},
      {8, 'Y', {7, 1}},
      {8, vk::kSpace, {7, 0}},
      {8, vk::kConvert, {7, 0}},
      {8, vk::kNonConvert, {7, 2}},
      {8, vk::kTab, {11, 0}},
      {16, vk::kTab, {3, 0}},
      {16, vk::kNonConvert, {11, 0}},
      {32, vk::kNumpad0 + 1, {2, 0}},
      {32, vk::kNumpad0 + 2, {1, 4}},
      {32, vk::kNumpad0 + 3, {1, 5}},
      {32, vk::kNumpad0, {2, 0}},
      {8 | 16, vk::kTab, {11, 0}},
      {8 | 16, vk::kNonConvert, {7, 2}},
      {1 | 2, vk::kLeft, {2, 4}},
      {4 | 32, vk::kNumpad0, {1, 4}},
      {63, vk::kPrior, {3, 3}},
  };
  for (const Case& c : cases) {
    KeyTarget table[256];
    key_build_table(table, c.mode);
    EXPECT_EQ(target(table, c.vk), c.where) << "mode " << int(c.mode) << " vk " << c.vk;
  }
}

// Each toggle flips one bit. Cursor00135 is 2 and Cursor2468 is 1, and setting either clears the
// other. Setting ZxTabSpace (8) clears GrphTab, while Ten0Is00 (4) and Ten123Is00Dot (32) can both
// stay set. The key table is rebuilt from the mode each time.
TEST(KeyTable, OptionsThatExcludeEachOther) {
  TestMachine t;
  key_toggle_definition(t.m, kKeyCursor00135);
  EXPECT_EQ(t.m.ctx.ui.keyboard_mode, 2);
  key_toggle_definition(t.m, kKeyCursor2468);
  EXPECT_EQ(t.m.ctx.ui.keyboard_mode, 1) << "setting one cursor option clears the other";
  key_toggle_definition(t.m, kKeyGrphTab);
  key_toggle_definition(t.m, kKeyZxTabSpace);
  EXPECT_EQ(t.m.ctx.ui.keyboard_mode, 1 | 8);
  key_toggle_definition(t.m, kKeyTen0Is00);
  key_toggle_definition(t.m, kKeyTen123Is00Dot);
  EXPECT_EQ(t.m.ctx.ui.keyboard_mode, 1 | 4 | 8 | 32);
  key_toggle_definition(t.m, kKeyCursor2468);
  EXPECT_EQ(t.m.ctx.ui.keyboard_mode, 4 | 8 | 32) << "clearing one touches nothing else";
  EXPECT_EQ(target(t.m.keys.table, 'X'), (Where{3, 1})) << "the table follows the mode";
}

// Rows read active-low: A is row 4 bit 1, which reads FDh. Without kKeyExtended, Home, Insert,
// Delete and Clear are keypad keys with NumLock off, so Home alone is row 2 bit 7 (7Fh), while the
// extended Home is row 10 bit 2 (FBh). Alt+A reaches no row.
TEST(KeyEvent, PressAndReleaseTheMatrix) {
  TestMachine t;
  struct Case {
    const char* what;
    int vk;
    uint32_t flags;
    int row;
    uint8_t value;
  };
  const Case cases[] = {
      {"A", 'A', 0, 4, 0xFD},
      {"keypad 7 with NumLock off", vk::kHome, 0, 2, 0x7F},
      {"navigation Home", vk::kHome, kKeyExtended, 10, 0xFB},
      {"keypad 0 with NumLock off", vk::kInsert, 0, 2, 0xFE},
      {"keypad . with NumLock off", vk::kDelete, 0, 1, 0xDF},
      {"keypad 5 with NumLock off", vk::kClear, 0, 2, 0xDF},
      {"navigation Left", vk::kLeft, kKeyExtended, 3, 0xDF},
      {"F10", vk::kF1 + 9, 0, 1, 0xFD},
      {"Alt+A", 'A', kKeyAlt, 4, 0xFF},
      {"codes from F0h", 0xF3, 0, 15, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    key_event(t.m, c.vk, c.flags);
    EXPECT_EQ(key_read_row(t.m, c.row), c.value);
    // The release drops kKeyAlt so that each case is released the same way as a plain key.
    key_event(t.m, c.vk, (c.flags & ~kKeyAlt) | kKeyReleased);
    EXPECT_EQ(key_read_row(t.m, c.row), 0xFF);
  }
  for (int row = 0; row < 16; ++row) EXPECT_EQ(key_read_row(t.m, row), 0xFF);
  // 1FFh lies outside the 256-entry table and must be ignored, not indexed.
  key_event(t.m, 0x1FF, kKeyReleased); // out of the table: ignored
}

// End and NonConvert share row 3 bit 0, and releasing only End frees that key. key_read_all ANDs
// every row: A (row 4, FDh) with S (row 6 bit 3, F7h) gives F5h.
TEST(KeyEvent, TwoHostKeysOnOneMzKeyAndTheAllRowsRead) {
  TestMachine t;
  key_event(t.m, vk::kEnd, kKeyExtended);
  key_event(t.m, vk::kNonConvert, 0);
  key_event(t.m, vk::kEnd, kKeyExtended | kKeyReleased);
  EXPECT_EQ(key_read_row(t.m, 3), 0xFF) << "one release lets the MZ key go";
  key_event(t.m, 'A', 0);
  key_event(t.m, 'S', 0);
  EXPECT_EQ(key_read_all(t.m), 0xF5);
  key_release_all(t.m);
  EXPECT_EQ(key_read_all(t.m), 0xFF);
  for (int row = 0; row < 16; ++row) EXPECT_EQ(key_read_row(t.m, row), 0xFF);
}

// While a paste runs, host key events are dropped but key_set still writes the matrix. Row 16 is
// outside the 16 rows and is ignored.
TEST(KeyEvent, IgnoredWhileAPasteRuns) {
  TestMachine t;
  t.m.keys.paste_running = 1;
  key_event(t.m, 'A', 0);
  EXPECT_EQ(key_read_row(t.m, 4), 0xFF);
  key_set(t.m, 4, 1, true); // the paste engine itself presses keys directly
  EXPECT_EQ(key_read_row(t.m, 4), 0xFD);
  key_set(t.m, 4, 1, false);
  EXPECT_EQ(key_read_row(t.m, 4), 0xFF);
  key_set(t.m, 16, 0, true); // outside the matrix: ignored
}

// The watch callback counts its calls and keeps the changed-bit mask of the last one.
int g_calls = 0;
uint8_t g_changed = 0;
void record(void*, uint8_t changed) {
  ++g_calls;
  g_changed = changed;
}

// Only a bit of the watched row going down calls back: A gives mask 02h. A repeat, a release, a
// key on row 5, or any key once the watch is removed, all stay silent.
TEST(KeyEvent, WatchedRowReportsKeysGoingDownOnly) {
  TestMachine t;
  g_calls = 0;
  key_set_watch(t.m, 4, record);
  key_event(t.m, 'A', 0);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_changed, 0x02);
  key_event(t.m, 'A', 0); // auto-repeat: the row does not change
  key_event(t.m, 'A', kKeyReleased);
  key_event(t.m, 'H', 0); // another row
  EXPECT_EQ(g_calls, 1);
  key_set_watch(t.m, 255, nullptr);
  key_event(t.m, 'B', 0);
  EXPECT_EQ(g_calls, 1);
}

// A program selects rows through PIO port A and reads them through port B.
TEST(Pio, ProgramReadsOneRowOrAllRows) {
  // The low nibble written to E8h picks the row, and bit 4 set means one row: F4h reads row 4. E3h
  // has bit 4 clear, so port B returns all rows ANDed, F5h. The final read of E8h returns the E3h
  // last written.
  TestMachine t;
  key_event(t.m, 'A', 0);
  key_event(t.m, 'S', 0);
  PortScript s;
  s.out(0xE8, 0xF4)
      .in(0xEA) // row 4
      .out(0xE8, 0xF6)
      .in(0xEA) // row 6
      .out(0xE8, 0xE3)
      .in(0xEA) // bit 4 = 0: all rows ANDed, whatever the row
      .in(0xE8);
  ASSERT_TRUE(t.run_script(s));
  EXPECT_EQ(t.results(), (std::vector<uint8_t>{0xFD, 0xF7, 0xF5, 0xE3}));
  EXPECT_EQ(t.m.io.key_and_all, 1);
}

// Turns off the automatic port setup, so each port ignores the program until its control word
// arrives. E9h 0Fh makes E8h read back F4h, and EBh CFh lets port B return row 4 (FDh). io_ready
// then carries both flags.
TEST(Pio, PortsWaitForTheirControlWrites) {
  TestMachine t;
  t.m.ctx.memory.enable_autoinitio_reset = 0;
  io_port_reset(t.m, false);
  key_event(t.m, 'A', 0);
  PortScript s;
  s.out(0xE8, 0xF4)
      .in(0xE8)
      .in(0xEA) // nothing programmed: ignored, FFh
      .out(0xE9, 0x0F)
      .out(0xE8, 0xF4)
      .in(0xE8)
      .in(0xEA) // port A works, port B not yet
      .out(0xEB, 0xCF)
      .in(0xEA);
  ASSERT_TRUE(t.run_script(s));
  EXPECT_EQ(t.results(), (std::vector<uint8_t>{0xFF, 0xFF, 0xF4, 0xFF, 0xFD}));
  EXPECT_EQ(t.m.ctx.run.io_ready, kIoReadyPioA | kIoReadyPioB);
}

// Port B's control words step through states. 83h waits for a vector, and an odd 21h is refused
// and returns to state 0. F7h becomes 97h after ANDing and waits for a mask. The mask 03h is
// stored inverted as FCh and sets a watch on the selected row 7. CFh clears the vector, the mask
// and the watch.
TEST(Pio, PortBControlStateMachine) {
  TestMachine t;
  auto ctl = [&](uint8_t v) { z80_out(t.m.cpu, 0xEB, v); };
  z80_out(t.m.cpu, 0xE8, 0xF7); // row 7
  ctl(0x83);
  EXPECT_EQ(t.m.pio.b_ctl_state, 1);
  ctl(0x21); // odd: not a vector
  EXPECT_EQ(t.m.pio.b_vector, 0);
  EXPECT_EQ(t.m.pio.b_ctl_state, 0);
  ctl(0x03);
  ctl(0x20);
  EXPECT_EQ(t.m.pio.b_vector, 0x20);
  ctl(0xF7); // 97h when ANDed with 9Fh
  EXPECT_EQ(t.m.pio.b_ctl_state, 2);
  ctl(0x03); // the mask, even though it looks like a command
  EXPECT_EQ(t.m.pio.b_mask, 0xFC);
  EXPECT_EQ(t.m.pio.b_ctl_state, 0);
  EXPECT_EQ(t.m.keys.matrix.watch_row, 7);
  EXPECT_EQ(t.m.keys.matrix.watch_callback.load(), &pio_key_change);
  ctl(0x0F); // mode 0: ignored
  EXPECT_EQ(t.m.pio.b_ctl_state, 0);
  ctl(0xCF);
  EXPECT_EQ(t.m.pio.b_vector, 0);
  EXPECT_EQ(t.m.pio.b_mask, 0);
  EXPECT_EQ(t.m.keys.matrix.watch_row, 255);
  EXPECT_EQ(t.m.keys.matrix.watch_callback.load(), nullptr);

  // The port reset clears the interrupt programming but keeps the watch.
  ctl(0x97);
  ctl(0xFD);
  io_port_reset(t.m, false);
  EXPECT_EQ(t.m.pio.b_mask, 0);
  EXPECT_EQ(t.m.keys.matrix.watch_row, 7);
}

// The program takes a mode 2 interrupt when the watched key A goes down, and only then.
TEST(Pio, KeyInterruptReachesTheProgram) {
  // The program sets a watch on row 4 with vector 10h and sleeps. Each press runs 10,000 cycles
  // and reads the interrupt count the program keeps at B000h.
  TestMachine t;
  ASSERT_TRUE(t.load("machine_pio_int"));
  ASSERT_TRUE(t.run(100'000));
  ASSERT_EQ(t.m.keys.matrix.watch_row, 4);
  ASSERT_EQ(t.m.pio.b_vector, 0x10);
  auto press = [&](int vk, uint32_t flags) {
    key_event(t.m, vk, flags);
    t.run(10'000, false);
    return t.ram(0xB000);
  };
  EXPECT_EQ(press('B', 0), 0) << "not a watched bit";
  EXPECT_EQ(press('A', 0), 1);
  EXPECT_EQ(press('A', kKeyReleased), 1) << "releases raise nothing";
  EXPECT_EQ(press('B', kKeyReleased), 1);
  EXPECT_EQ(press('A', 0), 2);
  EXPECT_EQ(t.m.cpu.halted, 1u) << "back asleep";
}

// Key events come from the user-interface thread while the emulation thread runs the program.
TEST(Pio, KeyEventsFromAnotherThread) {
  // The UI thread presses and releases A 100 times while this thread keeps running the processor
  // in slices. The count must be at least 1 and at most one per press.
  TestMachine t;
  ASSERT_TRUE(t.load("machine_pio_int"));
  ASSERT_TRUE(t.run(100'000));
  std::atomic<bool> done{false};
  std::thread ui([&] {
    for (int i = 0; i < 100; ++i) {
      key_event(t.m, 'A', 0);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      key_event(t.m, 'A', kKeyReleased);
    }
    done = true;
  });
  while (!done) t.run(20'000, false);
  ui.join();
  // One more slice after the join lets the program take an interrupt raised by the last press
  // before the count is read.
  t.run(20'000, false);
  EXPECT_GE(t.ram(0xB000), 1);
  EXPECT_LE(t.ram(0xB000), 100);
  EXPECT_EQ(key_read_row(t.m, 4), 0xFF);
}

} // namespace
} // namespace kite::test
