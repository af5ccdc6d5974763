// The paste engine tick by tick: which keys of the matrix go down and up at which tick, for
// plain keys, SHIFT, the GRPH and kana modes, the environments, the waits and Paste stop.
#include "input/paste.h"
#include "machine/machine.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace kite::test {
namespace {

// Names of the keys the cases use; any other key is written as "rROWbBIT".
std::string key_name(int row, int bit) {
  static const struct {
    int row, bit;
    const char* name;
  } names[] = {{11, 0, "GRPH"}, {11, 1, "CTRL"}, {11, 2, "SHIFT"}, {11, 3, "KANA"}, {3, 2, "CR"},
               {3, 4, "DOWN"},  {4, 1, "A"},     {4, 2, "B"},      {4, 5, "E"},     {5, 0, "H"},
               {7, 6, "."},     {8, 1, "1"},     {8, 3, "3"}};
  for (const auto& n : names)
    if (n.row == row && n.bit == bit) return n.name;
  std::string name = "r";
  name += std::to_string(row);
  name += 'b';
  name += std::to_string(bit);
  return name;
}

// Runs ticks until the engine is idle (at most `limit`) and writes what changed at each tick:
// "1+A 3-A idle5" (A down at tick 1, up at tick 3, idle after tick 5). Keys that change
// together are listed by row and bit.
std::string trace(Machine& m, int limit = 400) {
  uint8_t before[16];
  for (int r = 0; r < 16; ++r) before[r] = key_read_row(m, r);
  std::string out;
  for (int tick = 1; tick <= limit; ++tick) {
    paste_tick(m);
    std::string changes;
    for (int r = 0; r < 16; ++r) {
      const uint8_t now = key_read_row(m, r);
      for (int b = 0; b < 8; ++b)
        if ((now ^ before[r]) & (1u << b)) {
          changes += (now >> b) & 1 ? '-' : '+';
          changes += key_name(r, b);
        }
      before[r] = now;
    }
    if (!changes.empty()) {
      if (!out.empty()) out += ' ';
      out += std::to_string(tick);
      out += changes;
    }
    if (!paste_running(m)) {
      if (!out.empty()) out += ' ';
      out += "idle";
      out += std::to_string(tick);
      return out;
    }
  }
  out += " still running";
  return out;
}

// A machine whose table also holds a few host characters beyond the initial ones.
struct PasteMachine {
  Machine m;
  explicit PasteMachine(int environment = 0, int wait = 1, int wait_cr = 59) {
    const struct {
      uint8_t code, first, second;
    } cells[] = {
        {0x01, 0x81, 0xAA}, // an arrow for a cursor code
        {0x7F, 0x83, 0xCE}, // pi
        {0x80, 0x81, 0xA1}, // a black square for a GRPH code
        {0xE1, 0x81, 0x9C}, // a black circle for a SHIFT+GRPH code
        {0xB1, 0xB1, 0x00}, // half-width katakana A
        {0xB2, 0xB2, 0x00}, // half-width katakana I
    };
    for (const auto& c : cells) {
      m.charcode.cell[c.code][0] = c.first;
      m.charcode.cell[c.code][1] = c.second;
    }
    paste_set_settings(m, {environment, wait, wait_cr});
  }
  std::string paste(std::string_view text) {
    paste_start(m, text);
    return trace(m);
  }
};

constexpr const char* kSquare = "\x81\xA1";
constexpr const char* kCircle = "\x81\x9C";
constexpr const char* kPi = "\x83\xCE";
constexpr const char* kArrow = "\x81\xAA";

struct Case {
  const char* name;
  int environment;
  std::string text;
  const char* keys;
};

TEST(PasteEngine, KeyStrokesTickByTick) {
  const Case cases[] = {
      // Each step lasts paste_wait + 1 ticks: "AB" takes 8 ticks, the engine ends at the 9th.
      {"two plain keys", 0, "AB", "1+A 3-A 5+B 7-B idle9"},
      // The carriage return is skipped (for one tick), the line feed becomes CR, and the pause
      // after CR is paste_wait_cr.
      {"CR LF", 0, "A\r\n", "1+A 3-A 6+CR 8-CR idle68"},
      // SHIFT stays held until a character that does not need it, or the end.
      {"lower case", 0, "a", "1+SHIFT 3+A 5-A 7-SHIFT idle9"},
      {"SHIFT held across", 0, "ab", "1+SHIFT 3+A 5-A 7+B 9-B 11-SHIFT idle13"},
      {"SHIFT let go", 0, "aB", "1+SHIFT 3+A 5-A 7-SHIFT 9+B 11-B idle13"},
      // 7Eh's cell holds a space in the initial table: "~" has no code and types nothing.
      {"no code", 0, "~", "idle2"},
      {"tab and space", 0, "\t ", "1+r3b0 3-r3b0 5+r3b1 7-r3b1 idle9"},
      // Kana mode is turned on for the character and off at the end.
      {"kana", 0, "\xB1", "1+KANA 3-KANA 5+3 7-3 9+KANA 11-KANA idle13"},
      // GRPH on and a kana character next: GRPH goes off first, then kana on.
      {"GRPH then kana", 0, std::string(kSquare) + "\xB1",
       "1+GRPH 3-GRPH 5+H 7-H 9+GRPH 11-GRPH 13+KANA 15-KANA 17+3 19-3 21+KANA 23-KANA idle25"},
      // Kana on and a GRPH character next: kana goes off, then GRPH on.
      {"kana then GRPH", 0, std::string("\xB1") + kSquare,
       "1+KANA 3-KANA 5+3 7-3 9+KANA 11-KANA 13+GRPH 15-GRPH 17+H 19-H 21+GRPH 23-GRPH idle25"},
      // SHIFT is let go before a mode changes, and taken again where needed.
      {"SHIFT and GRPH", 0, std::string(kCircle) + "A",
       "1+GRPH 3-GRPH 5+SHIFT 7+A 9-A 11-SHIFT 13+GRPH 15-GRPH 17+A 19-A idle21"},
      {"pi is GRPH with CTRL", 0, kPi, "1+GRPH+CTRL 3-GRPH-CTRL idle5"},
      {"untyped code skipped at once", 0, std::string(kArrow) + "A", "1+A 3-A idle5"},
      // The environments' own words for control codes.
      {"cursor code, monitor", 1, kArrow, "1+GRPH 3-GRPH 5+DOWN 7-DOWN 9+GRPH 11-GRPH idle13"},
      {"pi, PX", 2, kPi, "1+GRPH 3-GRPH 5+1 7-1 9+GRPH 11-GRPH idle13"},
      // Hu-BASIC takes its mode keys with CTRL.
      {"pi, Hu-BASIC", 3, kPi, "1+GRPH+CTRL 3-GRPH-CTRL 5+. 7-. 9+GRPH+CTRL 11-GRPH-CTRL idle13"},
      {"kana, Hu-BASIC", 3, "\xB1",
       "1+CTRL+KANA 3-CTRL-KANA 5+3 7-3 9+CTRL+KANA 11-CTRL-KANA idle13"},
      {"pi not typed, dB-BASIC", 4, kPi, "idle1"},
      // A lead byte without its second byte ends the text.
      {"half a character", 0, "A\x81", "1+A 3-A idle5"},
      {"NUL ends the text", 0, std::string("A\0B", 3), "1+A 3-A idle5"},
      {"empty", 0, "", "idle1"},
  };
  for (const Case& c : cases) {
    PasteMachine p(c.environment);
    EXPECT_EQ(p.paste(c.text), c.keys) << c.name;
    for (int r = 0; r < 16; ++r) EXPECT_EQ(key_read_row(p.m, r), 0xFF) << c.name << " row " << r;
  }
}

TEST(PasteEngine, WaitsComeFromTheSettings) {
  PasteMachine slow(0, 3, 5);
  EXPECT_EQ(slow.paste("A\n"), "1+A 5-A 9+CR 13-CR idle19");
  PasteMachine fast(0, 1, 1);
  EXPECT_EQ(fast.paste("\n\n"), "1+CR 3-CR 5+CR 7-CR idle9");
  // Values the dialog refuses, written into the settings file by hand: no wait below 0 and
  // none beyond the dialog's 100 ticks.
  PasteMachine none(0, -5, -5);
  EXPECT_EQ(none.paste("A\n"), "1+A 2-A 3+CR 4-CR idle5");
  PasteMachine endless(0, 1000000, 1000000);
  paste_start(endless.m, "A\n");
  EXPECT_EQ(trace(endless.m, 1000), "1+A 102-A 203+CR 304-CR idle405");
}

TEST(PasteEngine, StartReleasesEveryKeyAndDropsTheLastPaste) {
  PasteMachine p;
  key_set(p.m, 6, 3, true);
  paste_start(p.m, "a");
  EXPECT_TRUE(paste_running(p.m));
  EXPECT_EQ(key_read_row(p.m, 6), 0xFF);
  paste_tick(p.m); // SHIFT down
  paste_start(p.m, "B");
  EXPECT_EQ(key_read_row(p.m, 11), 0xFF);
  EXPECT_EQ(trace(p.m), "1+B 3-B idle5");
}

// Paste stop lets a key that is down go up as its own step, so that the machine sees whole
// strokes (a mode key pressed and never released would leave the mode the other way round
// from what the ending believes), then ends the paste.
TEST(PasteEngine, StopFinishesTheStrokeThenEnds) {
  PasteMachine p;
  paste_start(p.m, "AB");
  paste_tick(p.m); // A down
  paste_stop(p.m);
  EXPECT_TRUE(paste_running(p.m));
  EXPECT_EQ(trace(p.m), "2-A idle4");

  paste_start(p.m, "\xB1");
  paste_tick(p.m); // kana down: kana mode goes on when it is released
  paste_stop(p.m);
  EXPECT_EQ(trace(p.m), "2-KANA 4+KANA 6-KANA idle8");

  paste_start(p.m, "aB");
  paste_tick(p.m); // SHIFT down
  paste_tick(p.m);
  paste_stop(p.m);
  EXPECT_EQ(trace(p.m), "1-SHIFT idle3");
}

TEST(PasteEngine, StopWhenIdleAndEndAtShutdown) {
  PasteMachine p;
  paste_stop(p.m);
  EXPECT_FALSE(paste_running(p.m));
  paste_tick(p.m);
  EXPECT_FALSE(paste_running(p.m));

  paste_start(p.m, "AB");
  paste_tick(p.m);
  paste_end(p.m);
  EXPECT_FALSE(paste_running(p.m));
  paste_tick(p.m);
  paste_tick(p.m);
  EXPECT_EQ(key_read_row(p.m, 4), 0xFD) << "the shutdown releases nothing itself";
}

// Host key events have no effect while a paste types.
TEST(PasteEngine, HostKeysIgnoredWhilePasting) {
  PasteMachine p;
  paste_start(p.m, "A");
  key_event(p.m, 'B', 0);
  EXPECT_EQ(key_read_row(p.m, 4), 0xFF);
  trace(p.m);
  key_event(p.m, 'B', 0);
  EXPECT_EQ(key_read_row(p.m, 4), 0xFB);
}

// The menu commands hold the machine stopped around themselves, and leave a hold their caller
// has taken in place.
TEST(PasteEngine, CommandsHoldTheMachine) {
  PasteMachine p;
  QuietHost host;
  p.m.cpu.host = &host;
  p.m.ctx.run.stopped = 0;
  paste_command_paste(p.m, "A");
  EXPECT_TRUE(paste_running(p.m));
  EXPECT_EQ(p.m.ctx.run.stopped.load(), 0);
  EXPECT_EQ(host.slept_ms, 200); // the pauses of the hold and of its release

  p.m.ctx.run.stopped = 1;
  paste_command_stop(p.m);
  EXPECT_EQ(p.m.ctx.run.stopped.load(), 1);
  EXPECT_EQ(host.slept_ms, 200);
  EXPECT_EQ(paste_command_copy(p.m).size(), 50u); // 25 empty rows: no text memory here
  EXPECT_EQ(p.m.ctx.run.stopped.load(), 1);
}

TEST(PasteEngine, KeyWordsOfTheEnvironments) {
  const struct {
    int environment;
    uint8_t code;
    uint16_t word;
  } cases[] = {
      {0, 0x41, 0x0041}, {0, 0x61, 0x8041},  {0, 0xE1, 0xC041}, {0, 0xA8, 0xA045},
      {0, 0x7F, 0x0100}, {0, 0x93, 0x0000},  {0, 0x01, 0x0000}, {1, 0x06, 0xC0A2},
      {1, 0x93, 0xC073}, {1, 0x7F, 0x0100},  {2, 0x1F, 0x4074}, {2, 0x93, 0x4080},
      {3, 0x7F, 0x4076}, {3, 0x01, 0x0000},  {4, 0x7F, 0x0000}, {4, 0x41, 0x0041},
      {7, 0x7F, 0x0100}, {-1, 0x93, 0x0000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(paste_key_word(c.environment, c.code), c.word)
        << "environment " << c.environment << " code " << int(c.code);
}

} // namespace
} // namespace kite::test
