// The host keyboard through the main window's routing: which key messages reach the machine's
// key matrix, which go to the Alt-key commands, and a program that reads the keys through the
// PIO while they are pressed.
#include "machine/keyboard.h"
#include "support/machine_helpers.h"
#include "ui/command_hooks.h"
#include "ui/host_keys.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

bool key_down(const Machine& m, int row, int bit) { return !((key_read_row(m, row) >> bit) & 1); }

// The timer periods a key stays down at least, counted from the period after the one it went
// down in: a release that came sooner goes through then.
void hold_time_passes(Machine& m) {
  for (int i = 0; i <= kKeyHoldPeriods; ++i) key_queue_tick(m);
}

struct RecordingCommands : UiCommands {
  std::vector<std::pair<int, int>> alt_keys;
  int take_vk = -1; // the one key the table takes
  int alt_key(int vk, int down) override {
    alt_keys.emplace_back(vk, down);
    return vk == take_vk;
  }
  int menu_character(int) override { return 0; }
  void command(int) override {}
  void drop_files(const std::vector<std::string>&) override {}
};

TEST(HostKeys, KeyMessagesReachTheMatrix) {
  struct Case {
    const char* what;
    int vk;
    uint32_t flags;
    int row, bit; // -1: no key goes down
  };
  const Case cases[] = {
      {"A", 'A', 0, 4, 1},
      {"keypad 7 with NumLock off: Home without the extended flag", vk::kHome, 0, 2, 7},
      {"Home of the navigation block", vk::kHome, kKeyExtended, 10, 2},
      {"keypad . with NumLock off: Delete without the flag", vk::kDelete, 0, 1, 5},
      {"Delete of the navigation block", vk::kDelete, kKeyExtended, 10, 3},
      {"keypad Enter", vk::kReturn, kKeyExtended, 3, 2},
      {"F10", vk::kF1 + 9, 0, 1, 1},
      {"Japanese ':' key", vk::kOem1, 0, 9, 2},
      {"backslash/underscore key", vk::kOem102, 0, 7, 5},
      {"Alt+A", 'A', kKeyAlt, -1, 0},
      {"Alt+F10", vk::kF1 + 9, kKeyAlt, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine t;
    const KeyOutcome outcome = ui_key_message(t.m, nullptr, {c.vk, c.flags, false});
    uint8_t all = 0xFF;
    for (int row = 0; row < 16; ++row) all &= key_read_row(t.m, row);
    if (c.row < 0) {
      EXPECT_EQ(all, 0xFF) << "no key went down";
      EXPECT_NE(outcome, KeyOutcome::Machine);
      continue;
    }
    EXPECT_EQ(outcome, KeyOutcome::Machine);
    EXPECT_TRUE(key_down(t.m, c.row, c.bit));
    ui_key_message(t.m, nullptr, {c.vk, c.flags | kKeyReleased, false});
    hold_time_passes(t.m);
    EXPECT_FALSE(key_down(t.m, c.row, c.bit)) << "released again";
  }
}

TEST(HostKeys, RepeatsKeepTheKeyDownAndAReleaseWithAltLetsItGo) {
  TestMachine t;
  ui_key_message(t.m, nullptr, {'S', 0, false});
  ui_key_message(t.m, nullptr, {'S', 0, true});
  EXPECT_TRUE(key_down(t.m, 6, 3));
  // Alt went down while S was held: the release still reaches the machine.
  ui_key_message(t.m, nullptr, {'S', kKeyReleased | kKeyAlt, false});
  hold_time_passes(t.m);
  EXPECT_FALSE(key_down(t.m, 6, 3));
}

TEST(HostKeys, AltCombinationsGoToTheCommandsOnly) {
  TestMachine t;
  RecordingCommands commands;
  commands.take_vk = '1';
  EXPECT_EQ(ui_key_message(t.m, &commands, {'1', kKeyAlt, false}), KeyOutcome::Command);
  EXPECT_EQ(ui_key_message(t.m, &commands, {'Q', kKeyAlt, false}), KeyOutcome::Default);
  // Repeats and extended keys never reach the table.
  EXPECT_EQ(ui_key_message(t.m, &commands, {'1', kKeyAlt, true}), KeyOutcome::Default);
  EXPECT_EQ(ui_key_message(t.m, &commands, {vk::kUp, kKeyAlt | kKeyExtended, false}),
            KeyOutcome::Default);
  // Nor do the modifier keys themselves, Alt first of all.
  for (int modifier : {vk::kMenu, vk::kShift, vk::kControl})
    EXPECT_EQ(ui_key_message(t.m, &commands, {modifier, kKeyAlt, false}), KeyOutcome::Default);
  // Alt+Enter that the table leaves toggles full screen.
  EXPECT_EQ(ui_key_message(t.m, &commands, {vk::kReturn, kKeyAlt, false}), KeyOutcome::FullScreen);
  EXPECT_EQ(ui_key_message(t.m, nullptr, {vk::kReturn, kKeyAlt, false}), KeyOutcome::FullScreen);
  const std::vector<std::pair<int, int>> expected = {{'1', 1}, {'Q', 1}, {vk::kReturn, 1}};
  EXPECT_EQ(commands.alt_keys, expected);
  EXPECT_TRUE(key_down(t.m, 8, 1) == false && key_down(t.m, 6, 1) == false);
}

TEST(HostKeys, KeysAreIgnoredWhilePasting) {
  TestMachine t;
  t.m.keys.paste_running = 1;
  ui_key_message(t.m, nullptr, {'A', 0, false});
  EXPECT_FALSE(key_down(t.m, 4, 1));
}

TEST(HostKeys, PositionsAndCharactersOfAJapaneseKeyboard) {
  struct Case {
    uint32_t keycode;
    int vk;
  };
  // X keycodes: the Linux input codes + 8.
  const Case keycodes[] = {{11, '2'},
                           {19, '0'},
                           {20, vk::kOemMinus},
                           {21, vk::kOem7},
                           {132, vk::kOem5},
                           {34, vk::kOem3},
                           {35, vk::kOem4},
                           {47, vk::kOemPlus},
                           {48, vk::kOem1},
                           {51, vk::kOem6},
                           {61, vk::kOem2},
                           {97, vk::kOem102},
                           {65, vk::kSpace},
                           {102, vk::kNonConvert},
                           {100, vk::kConvert},
                           {38, 'A'},
                           {9, 0},
                           {0, 0}};
  for (const Case& c : keycodes) EXPECT_EQ(vk_from_keycode(c.keycode), c.vk) << c.keycode;

  const std::pair<uint32_t, int> characters[] = {
      {'a', 'A'},       {'Z', 'Z'},          {'7', '7'},       {'"', '2'},
      {'\'', '7'},      {'+', vk::kOemPlus}, {'*', vk::kOem1}, {'=', vk::kOemMinus},
      {'~', vk::kOem7}, {'_', vk::kOem102},  {'@', vk::kOem3}, {'`', vk::kOem3},
      {'|', vk::kOem5}, {0xA5, vk::kOem5},   {'?', vk::kOem2}, {0x3042, 0}};
  for (const auto& [ch, code] : characters) EXPECT_EQ(vk_from_character(ch), code) << ch;
}

// A program selects keyboard row 4 through PIO port A and reads it through port B before and
// while A is held.
TEST(HostKeys, AProgramReadsTheKeyThroughThePio) {
  TestMachine t;
  ASSERT_TRUE(t.run_script(
      PortScript().out(0xE9, 0xCF).out(0xEB, 0xCF).out(0xE8, 0xF4).in(0xEA).pause().in(0xEA)));
  ui_key_message(t.m, nullptr, {'A', 0, false});
  ASSERT_TRUE(t.resume());
  const std::vector<uint8_t> expected = {0xFF, 0xFD};
  EXPECT_EQ(t.results(), expected);
}

} // namespace
} // namespace kite::test
