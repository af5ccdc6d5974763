// The status line: every field as the machine's state sets it (speed, pause, drives, tape and
// counter, Quick Disk, MZ-80B LEDs, key options), and the update that passes on only changes.
#include "disk/disk_images.h"
#include "status_fixture.h"
#include "ui/presentation.h"
#include "ui/status_line.h"

#include <gtest/gtest.h>

#include <functional>

namespace kite::test {
namespace {

// Each piece carries the spacing status_text puts after it, so the pieces join without separators;
// the speed text is followed by eight spaces whatever its length, as both "4MHz" and "400MHz"
// show.
constexpr const char* kModel2000 = "MZ-2000/2200 ";
constexpr const char* kFourMhz = "4MHz        ";
// A drive field is its label, a state character, a read-only mark or a space, and one more space:
// "-" empty, "+" loaded, "W" modified, "*" being accessed.
constexpr const char* kNoDisks = "FD1:-  FD2:-  FD3:-  FD4:-  ";
// With no tape in the deck, both the position and the length read "-".
constexpr const char* kNoTape = "CAS:-(-/-) ";

// rest carries the trailing fields (Quick Disk, MZ-80B LEDs, key options) that only some models or
// settings add.
std::string line(const char* model, const char* speed, const char* drives, const char* tape,
                 const char* rest = "") {
  return std::string(model) + speed + drives + tape + rest;
}

// The test machine starts at 4 MHz with no disk or tape, so every field takes its empty form.
TEST(StatusLine, NothingLoadedAtFourMegahertz) {
  StatusMachine t;
  EXPECT_EQ(status_text(t.m), "MZ-2000/2200 4MHz        FD1:-  FD2:-  FD3:-  FD4:-  CAS:-(-/-) ");
}

TEST(StatusLine, ModelSpeedLedsAndOptions) {
  struct Case {
    const char* name;
    int model;
    std::function<void(StatusMachine&)> setup;
    std::string text;
  };
  // z80_set_clock takes kHz: 400000 shows as 400MHz and 6000 as 6MHz, and 0 means unpaced. Key
  // option n is bit n-1 of keyboard_mode, so 0x29 (bits 0, 3, 5) lights 1, 4 and 6, and 0x3F
  // lights all six. Port E0 writes add an LED field only on model 1.
  const Case cases[] = {
      {"400 MHz", 0, [](StatusMachine& t) { z80_set_clock(t.m.cpu, 400000); },
       line(kModel2000, "400MHz        ", kNoDisks, kNoTape)},
      {"6 MHz", 0, [](StatusMachine& t) { z80_set_clock(t.m.cpu, 6000); },
       line(kModel2000, "6MHz        ", kNoDisks, kNoTape)},
      {"unpaced", 0, [](StatusMachine& t) { z80_set_clock(t.m.cpu, 0); },
       line(kModel2000, "NO WAIT        ", kNoDisks, kNoTape)},
      {"paused, whatever the clock", 0,
       [](StatusMachine& t) {
         z80_set_clock(t.m.cpu, 0);
         // The pause flag replaces the speed text, even the NO WAIT of an unpaced clock.
         t.m.ctx.run.paused = 1;
       },
       line(kModel2000, "PAUSE        ", kNoDisks, kNoTape)},
      {"MZ-80B after a reset: no LED lit", 1, [](StatusMachine&) {},
       line("MZ-80B/B2 ", kFourMhz, kNoDisks, kNoTape, " LED:--- ")},
      {"MZ-80B LEDs from port E0", 1,
       [](StatusMachine& t) { ASSERT_TRUE(t.run_script(PortScript().out(0xE0, 0xB0))); },
       line("MZ-80B/B2 ", kFourMhz, kNoDisks, kNoTape, " LED:S-K ")},
      {"MZ-80B LEDs, the other two", 1,
       [](StatusMachine& t) { ASSERT_TRUE(t.run_script(PortScript().out(0xE0, 0x50))); },
       line("MZ-80B/B2 ", kFourMhz, kNoDisks, kNoTape, " LED:-G- ")},
      {"MZ-2000 has no LEDs", 0,
       [](StatusMachine& t) { ASSERT_TRUE(t.run_script(PortScript().out(0xE0, 0xF0))); },
       line(kModel2000, kFourMhz, kNoDisks, kNoTape)},
      {"key options 1, 4 and 6", 0, [](StatusMachine& t) { t.m.ctx.ui.keyboard_mode = 0x29; },
       line(kModel2000, kFourMhz, kNoDisks, kNoTape, " KBD:1--4-6 ")},
      {"all key options, after the LEDs", 1,
       [](StatusMachine& t) { t.m.ctx.ui.keyboard_mode = 0x3F; },
       line("MZ-80B/B2 ", kFourMhz, kNoDisks, kNoTape, " LED:---  KBD:123456 ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh machine per case keeps one case's clock, pause flag, port writes or key options out
    // of the next.
    StatusMachine t(c.model);
    c.setup(t);
    EXPECT_EQ(status_text(t.m), c.text);
  }
}

TEST(StatusLine, DriveStates) {
  StatusMachine t;
  // One D88 image goes into all four drives; the last argument is false only for drive index 1,
  // which gives FD2 its read-only mark.
  const std::vector<uint8_t> image = build_image(standard_disk(2), Layout::D88);
  for (int d = 0; d < 4; ++d)
    ASSERT_EQ(disk_insert_image(t.m, d, image.data(), image.size(), 1, d != 1), 1);
  t.m.disk.drive[2].modified = 1; // as a sector write leaves it
  // A modified drive shows W in place of +, and the read-only mark keeps its own column.
  EXPECT_EQ(status_text(t.m), line(kModel2000, kFourMhz, "FD1:+  FD2:+r FD3:W  FD4:+  ", kNoTape));

  // The controller selects a drive with its motor on: that drive is being accessed.
  ASSERT_TRUE(t.run_script(PortScript().out(0xDC, 0x84 | 3)));
  // The low bits of the DC write pick the drive (3 is FD4) and 80h turns its motor on; only that
  // drive shows "*", and the others keep "+".
  EXPECT_EQ(status_text(t.m), line(kModel2000, kFourMhz, "FD1:+  FD2:+r FD3:W  FD4:*  ", kNoTape));
  ASSERT_TRUE(t.run_script(PortScript().out(0xDC, 0x84 | 1)));
  // Selecting FD2 moves the "*" there, FD4 falls back to "+", and the read-only mark stays beside
  // the "*".
  EXPECT_EQ(status_text(t.m), line(kModel2000, kFourMhz, "FD1:+  FD2:*r FD3:W  FD4:+  ", kNoTape));
  ASSERT_TRUE(t.run_script(PortScript().out(0xDC, 0x04 | 1))); // selected, motor off
  // With 80h clear the drive is still selected but is no longer shown as accessed.
  EXPECT_EQ(status_text(t.m), line(kModel2000, kFourMhz, "FD1:+  FD2:+r FD3:W  FD4:+  ", kNoTape));

  ASSERT_EQ(disk_eject(t.m, 1, 2), 1);
  // Ejecting drive index 1 clears both its state and its read-only mark.
  EXPECT_EQ(status_text(t.m), line(kModel2000, kFourMhz, "FD1:+  FD2:-  FD3:W  FD4:+  ", kNoTape));
}

// 117000 samples at 22050 Hz: 2.0 on the MZ-2000's counter, 117 thousand bytes in raw mode.
TEST(StatusLine, TapeStatesAndCounters) {
  struct Case {
    const char* name;
    int counter_mode;
    bool read_only;
    std::function<void(Machine&)> action;
    const char* tape;
    const char* speed = kFourMhz;
  };
  // Advances the CPU clock and ticks the deck until it leaves fast forward; the limit of 100 steps
  // ends the loop even if the deck never does.
  auto wind_to_end = [](Machine& m) {
    tape_fast_forward(m);
    for (int i = 0; i < 100 && tape_query(m) == kTapeFastForward; ++i) {
      m.cpu.clock += 40000;
      tape_tick(m);
    }
  };
  // The file is 44 header bytes plus 117000 samples. Counter mode 3 counts file bytes, so it reads
  // 044 at the start of the data and 117044 in all; mode 2 shows the same in thousands (000 and
  // 117); at the end "-END" follows the position.
  const Case cases[] = {
      {"stopped", 0, false, [](Machine&) {}, "CAS:+(000.0/002.0) "},
      // A tape playing without the speaker runs the processor flat out.
      {"playing", 0, false, [](Machine& m) { tape_play(m); }, "CAS:*(000.0/002.0) ",
       "400MHz        "},
      {"recording", 0, false, [](Machine& m) { tape_record(m); }, "CAS:W(000.0/002.0) "},
      {"fast forward", 0, false, [](Machine& m) { tape_fast_forward(m); }, "CAS:>(000.0/002.0) "},
      {"rewind", 0, false, [](Machine& m) { tape_rewind(m); }, "CAS:<(000.0/002.0) "},
      {"read-only", 0, true, [](Machine&) {}, "CAS:+r(000.0/002.0) "},
      {"read-only, playing", 0, true, [](Machine& m) { tape_play(m); }, "CAS:*r(000.0/002.0) ",
       "400MHz        "},
      {"at the end", 0, false, wind_to_end, "CAS:+(002.0-END/002.0) "},
      {"thousands of bytes", 2, false, [](Machine&) {}, "CAS:+(000/117) "},
      {"thousands of bytes at the end", 2, false, wind_to_end, "CAS:+(117-END/117) "},
      {"bytes", 3, false, [](Machine&) {}, "CAS:+(044/117044) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StatusMachine t;
    t.m.ctx.tape.tapecounter_mode = c.counter_mode;
    // An empty path means tape_change refused the wave, and the case stops there.
    ASSERT_FALSE(t.load_wave("tape.wav", 117000, c.read_only).empty());
    c.action(t.m);
    EXPECT_EQ(status_text(t.m), line(kModel2000, c.speed, kNoDisks, c.tape));
  }
}

TEST(StatusLine, QuickDiskFieldWhenABoardHasADrive) {
  struct Case {
    uint32_t inserted, writable, access;
    const char* field;
  };
  // Any non-zero inserted value counts as a disk in the drive (2 as well as 1); writable 0 adds
  // the "r", and access 1 turns "+" into "*".
  const Case cases[] = {
      {0, 1, 0, " QD:-  "},
      {1, 1, 0, " QD:+  "},
      {2, 0, 0, " QD:+r "},
      {1, 0, 1, " QD:*r "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Model 1 with key option 1 set shows where the Quick Disk field sits: before the LED and key
    // fields.
    StatusMachine t(1);
    t.m.ctx.ui.keyboard_mode = 1;
    // The callback in slot 3 answers "present" for drive 0 of the Quick Disk device, which is what
    // makes the QD field appear.
    t.add_quick_disk(c.inserted, c.writable, c.access);
    EXPECT_EQ(status_text(t.m), line("MZ-80B/B2 ", kFourMhz, kNoDisks, kNoTape,
                                     (std::string(c.field) + " LED:---  KBD:1----- ").c_str()));
  }
}

TEST(StatusLine, UpdatePassesOnOnlyChanges) {
  StatusMachine t;
  Display& d = t.m.disp;
  Presentation p;
  StatusLine s;
  std::vector<std::string> shown;
  s.show = [&](const std::string& text) { shown.push_back(text); };
  const std::string running = line(kModel2000, kFourMhz, kNoDisks, kNoTape);
  const std::string paused = line(kModel2000, "PAUSE        ", kNoDisks, kNoTape);

  p.fullscreen = 1;
  p.overlay_ticks = 60;
  // The first update on a fresh StatusLine reports a change, and in full screen it also restarts
  // the overlay count and sets five extra passes.
  EXPECT_EQ(status_update(t.m, s, &p), 1);
  EXPECT_EQ(shown, std::vector<std::string>{running});
  EXPECT_TRUE(d.redraw_request && d.repaint_request);
  EXPECT_EQ(p.overlay_ticks, 0) << "the overlay's refresh count starts again";
  EXPECT_EQ(p.extra_passes, 5);
  EXPECT_EQ(p.fullscreen_status, running);

  // The flags and counters are reset by hand, so the next call can be seen not to set them again.
  d.redraw_request = 0;
  d.repaint_request = 0;
  p.extra_passes = 0;
  p.overlay_ticks = 60;
  EXPECT_EQ(status_update(t.m, s, &p), 0);
  EXPECT_EQ(shown.size(), 1u) << "an unchanged line touches nothing";
  EXPECT_FALSE(d.redraw_request || d.repaint_request);
  EXPECT_EQ(p.overlay_ticks, 60);
  EXPECT_EQ(p.extra_passes, 0);

  t.m.ctx.run.paused = 1;
  // Pausing changes the speed field, so the update reports a change, and the full-screen copy
  // follows it.
  EXPECT_EQ(status_update(t.m, s, &p), 1);
  EXPECT_EQ(shown.back(), paused);
  EXPECT_EQ(p.fullscreen_status, paused);

  // In full screen without the menu bar there is no status text to show.
  t.m.ctx.run.paused = 0;
  p.menu_shown = 0;
  // The running text is not shown here, and the next call with the menu back still reports it as a
  // change.
  EXPECT_EQ(status_update(t.m, s, &p), 0);
  EXPECT_EQ(shown.back(), paused);
  p.menu_shown = 1;
  EXPECT_EQ(status_update(t.m, s, &p), 1);
  EXPECT_EQ(shown.back(), running);

  // Without a window (the headless runner) only the text and the repaint request remain.
  StatusLine bare;
  // With a null presentation, the text still lands in previous, so repeating the call returns 0.
  EXPECT_EQ(status_update(t.m, bare, nullptr), 1);
  EXPECT_STREQ(bare.previous.data(), running.c_str());
  EXPECT_EQ(status_update(t.m, bare, nullptr), 0);
}

} // namespace
} // namespace kite::test
