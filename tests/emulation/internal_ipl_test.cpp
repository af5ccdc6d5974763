// The internal IPL's waiting states, boot keys, error screens and menu, run by the stepped
// driver from an empty program directory (no IPL ROM, no monitor).
#include "emulation/emulation_fixture.h"
#include "sound/audio_record.h"
#include "tape/tape_image.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kite::test {
namespace {

constexpr int kFloppy = 1, kNoFloppy = 0;

std::vector<std::string> settings(int floppy) {
  return {floppy ? "enable_fddif=1" : "enable_fddif=0"};
}

// Keys the IPL reads (row, bit).
struct MzKey {
  int row, bit;
};
constexpr MzKey kC = {4, 3}, kF = {4, 6}, kS = {6, 3}, kSlash = {4, 0}, kBreak = {3, 7};

TEST(InternalIpl, WithoutTheFloppyInterfaceItBootsFromTapeAfterOneSecond) {
  RecordingAudioOut audio; // outlives the machine that plays through it
  Rig rig;
  ASSERT_TRUE(write_file(rig.home / "cmteject2000.wav", silent_wave()));
  rig.start(settings(kNoFloppy), &audio);

  rig.run(0.9);
  EXPECT_EQ(rig.state(), kIplWaitKey);
  EXPECT_EQ(rig.row(0), "");
  EXPECT_EQ(rig.m().io.pio_a & 0x20, 0) << "the internal IPL works in 40 columns";
  EXPECT_EQ(rig.m().ctx.map.ipl_map, 1);

  rig.run(0.4);
  EXPECT_EQ(rig.state(), kIplTapeWait);
  EXPECT_EQ(rig.text_at(10, 14), "Make ready CMT");
  EXPECT_NE(std::find(audio.plays.begin(), audio.plays.end(),
                      static_cast<int>(SoundEffect::CmtEject2000)),
            audio.plays.end())
      << "the tape is ejected with its sound";

  rig.run(1.2);
  EXPECT_EQ(rig.state(), kIplTapeInsert);
}

TEST(InternalIpl, WithTheFloppyInterfaceItBootsFromDrive1AfterOneSecond) {
  Rig rig;
  rig.start(settings(kFloppy));
  rig.run(1.5); // drive 1 is empty: one more second for a disk, on a blank screen
  EXPECT_EQ(rig.state(), kIplDiskWait);
  EXPECT_EQ(rig.row(0), "");

  rig.run(1.0);
  EXPECT_EQ(rig.state(), kIplMenuKeys);
  EXPECT_EQ(rig.text_at(10, 13), "Make ready FD");
  EXPECT_EQ(rig.text_at(90, 12), "Press F or C");
  EXPECT_EQ(rig.text_at(171, 17), "F:Floppy diskette");
  EXPECT_EQ(rig.text_at(211, 15), "C:Cassette tape");
  EXPECT_EQ(rig.text_at(250, 16), "(/:S-RAM or ROM)");
  EXPECT_EQ(rig.m().cpu.PC, 1) << "halted on the HALT at 0000h of the IPL map";
}

// After "Make ready CMT" the IPL waits one second, then for a tape (the boot goes on) or for
// BREAK (the boot menu, with the message left above it).
TEST(InternalIpl, TapeWaitEndsWithATapeOrBreak) {
  struct Case {
    const char* what;
    double at;
    bool tape; // else BREAK
    int32_t state;
    const char* row0;
  };
  const Case cases[] = {
      // The boot goes on with the IPL's own loader, which finds nothing on a silent tape.
      {"a tape arrives", 2.3, true, kIplMenuKeys, "          Loading error"},
      {"BREAK", 2.3, false, kIplMenuKeys, "          Make ready CMT"},
      {"BREAK within the first second", 1.3, false, kIplTapeInsert, "          Make ready CMT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    ASSERT_TRUE(write_file(rig.home / "tape.wav", silent_wave()));
    rig.start(settings(kNoFloppy));
    if (c.tape) {
      const std::string path = (rig.home / "tape.wav").string();
      Machine* m = &rig.m();
      rig.driver.at_ms(rig.driver.now_ms() + 2300, [m, path] { tape_change(*m, path.c_str(), 1); });
    } else {
      rig.press(kBreak.row, kBreak.bit, c.at);
    }
    rig.run(3.0);
    EXPECT_EQ(rig.state(), c.state);
    EXPECT_EQ(rig.row(0), c.row0);
    if (c.state == kIplMenuKeys) {
      EXPECT_EQ(rig.text_at(84, 29), "Pressing S key starts the CMT");
      EXPECT_EQ(rig.text_at(129, 16), "(/:S-RAM or ROM)");
    }
  }
}

TEST(InternalIpl, BootKeysOfTheFirstSecond) {
  struct Case {
    const char* what;
    int floppy;
    MzKey key;
    int32_t state;
    int offset;
    const char* text;
  };
  const Case cases[] = {
      {"C: tape", kFloppy, kC, kIplTapeWait, 10, "Make ready CMT"},
      {"F: drive question", kFloppy, kF, kIplDriveKeys, 10, "Drive No? (1-4)"},
      {"F without the floppy interface", kNoFloppy, kF, kIplWaitKey, 0, ""},
      {"/: S-RAM/ROM without a board", kNoFloppy, kSlash, kIplMenuKeys, 4,
       "No S-RAM/ROM I/O F8,F9 or No Data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.start(settings(c.floppy));
    rig.press(c.key.row, c.key.bit, 0.3);
    rig.run(0.8);
    EXPECT_EQ(rig.state(), c.state);
    EXPECT_EQ(rig.text_at(c.offset, std::string(c.text).size()), c.text);
  }
}

TEST(InternalIpl, BootMenuKeys) {
  struct Case {
    const char* what;
    int floppy;
    MzKey key;
    int32_t state;
    int offset;
    const char* text;
  };
  const Case cases[] = {
      {"S without the floppy interface", kNoFloppy, kS, kIplTapeWait, 10, "Make ready CMT"},
      {"C with it", kFloppy, kC, kIplTapeWait, 10, "Make ready CMT"},
      {"F with it", kFloppy, kF, kIplDriveKeys, 10, "Drive No? (1-4)"},
      {"S with it", kFloppy, kS, kIplMenuKeys, 90, "Press F or C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.start(settings(c.floppy));
    rig.press(kSlash.row, kSlash.bit, 0.2); // no board: an error and the menu
    rig.press(c.key.row, c.key.bit, 0.8);
    rig.run(1.3);
    EXPECT_EQ(rig.state(), c.state);
    EXPECT_EQ(rig.text_at(c.offset, std::string(c.text).size()), c.text);
  }
}

TEST(InternalIpl, ResetWhileWaitingIsAnIplReset) {
  Rig rig;
  rig.start(settings(kNoFloppy));
  Machine* m = &rig.m();
  rig.driver.at_ms(rig.driver.now_ms() + 600, [m] {
    m->ctx.run.reset_request = 1;
    z80_break_slice(m->cpu);
  });
  rig.run(1.4); // the first second starts again at the reset
  EXPECT_EQ(rig.state(), kIplWaitKey);
  rig.run(0.6);
  EXPECT_EQ(rig.state(), kIplTapeWait);
  EXPECT_EQ(rig.text_at(10, 14), "Make ready CMT");
}

} // namespace
} // namespace kite::test
