// The internal IPL's own tape loader: without "mzmonipl.bin" a wave tape in the MZ-80B/MZ-2000
// recording boots through the deck and the 8255, read by the loader's counted loops.
#include "emulation/emulation_fixture.h"
#include "sound/audio_record.h"
#include "tape/tape.h"
#include "tape/tape_image.h"
#include "tape/tape_recording.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kite::test {
namespace {

MztFile mzt(uint8_t attribute, const std::string& name, const std::vector<uint8_t>& body) {
  MztFile f;
  f.header[0] = attribute;
  for (size_t i = 0; i < 17; ++i)
    f.header[1 + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : 0x0D;
  f.header[0x12] = static_cast<uint8_t>(body.size());
  f.header[0x13] = static_cast<uint8_t>(body.size() >> 8);
  f.body = body;
  return f;
}

// The boot program followed by `size` bytes of a pattern that has every byte value.
std::vector<uint8_t> program_with(size_t size) {
  std::vector<uint8_t> body = fixture("tape_boot_program");
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245 + 12345;
    body.push_back(static_cast<uint8_t>(x >> 16));
  }
  return body;
}

// Turns a data pulse of the last body on the tape (its last bit) into the other kind: the
// framing stays, the checksum no longer matches.
void spoil_last_body(std::vector<TapePulse>& pulses) {
  // From the end: a second of silence, the closing pulse, the checksum's 18 pulses.
  TapePulse& p = pulses[pulses.size() - 100 - 1 - 18 - 1];
  p = p == TapePulse::Short ? TapePulse::Long : TapePulse::Short;
}

TEST(TapeLoader, BootsWaveTapesWithoutAMonitor) {
  // Loaded at 8000h, its last 60h bytes pass D000h, where the MZ-2000's text window lies after a
  // reset; it stops short of 5078h, where the program writes its line in either model.
  const auto program = program_with(0x5060 - fixture("tape_boot_program").size());
  const auto small = program_with(0);
  struct Case {
    const char* what;
    std::vector<MztFile> files;
    int rate;
    double stretch;
    std::vector<std::string> settings;
    bool spoil;
    bool boots;
  };
  const Case cases[] = {
      {"MZ-2000, a program of 20 KB",
       {mzt(0x01, "TAPEBOOT", program)},
       44100,
       1.0,
       {},
       false,
       true},
      {"MZ-80B, the tape on the speaker at the normal clock",
       {mzt(0x01, "TAPEBOOT", small)},
       44100,
       1.0,
       {"mzmode=1", "tapespeaker=1"},
       false,
       true},
      {"pulses 5 % longer", {mzt(0x01, "TAPEBOOT", small)}, 22050, 1.05, {}, false, true},
      {"pulses 5 % shorter, MZ-80B",
       {mzt(0x01, "TAPEBOOT", small)},
       22050,
       0.95,
       {"mzmode=1"},
       false,
       true},
      {"the slowest tape speed",
       {mzt(0x01, "TAPEBOOT", small)},
       44100,
       1.0,
       {"tapePitch=10"},
       false,
       true},
      {"the fastest tape speed at 8 MHz",
       {mzt(0x01, "TAPEBOOT", small)},
       22050,
       1.0,
       {"tapePitch=110", "nowZ80Clock=8000"},
       false,
       true},
      {"a BASIC file first",
       {mzt(0x02, "BASIC", small), mzt(0x01, "TAPEBOOT", small)},
       44100,
       1.0,
       {},
       false,
       true},
      {"a body whose checksum fails", {mzt(0x01, "TAPEBOOT", small)}, 44100, 1.0, {}, true, false},
      {"no machine-code program: the tape ends",
       {mzt(0x02, "BASIC", small)},
       44100,
       1.0,
       {},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingAudioOut audio; // outlives the machine that plays through it
    Rig rig;
    std::vector<TapePulse> pulses = tape_pulses(c.files);
    if (c.spoil) spoil_last_body(pulses);
    ASSERT_TRUE(write_file(rig.home / "tape.wav",
                           wave_file(tape_render(pulses, c.rate, c.stretch), c.rate)));
    ASSERT_TRUE(write_file(rig.home / "cmtplay2000.wav", silent_wave()));
    ASSERT_TRUE(write_file(rig.home / "cmtstop2000.wav", silent_wave()));
    std::vector<std::string> settings = c.settings;
    settings.push_back("enable_fddif=0");
    rig.start(settings, &audio);
    const int model = rig.m().ctx.run.mzmode;
    ASSERT_EQ(tape_change(rig.m(), (rig.home / "tape.wav").string().c_str(), 1), kTapeWav);

    // The IPL waits a second for a boot key, then loads from tape. The loader reports that it
    // looks for a program as soon as it starts; while the deck plays, the processor runs at its
    // fastest clock unless the tape speaker keeps it at its own.
    const bool paced =
        std::find(c.settings.begin(), c.settings.end(), "tapespeaker=1") != c.settings.end();
    rig.run(2.0);
    if (paced) {
      EXPECT_EQ(rig.state(), kIplMonitor);
      EXPECT_EQ(rig.row(0), "    IPL is looking for a program");
    }
    rig.run(paced ? 8.0 : 2.0);
    EXPECT_EQ(rig.m().ctx.run.mzmode, model);
    if (c.boots) {
      const std::vector<uint8_t>& body = c.files.back().body;
      EXPECT_EQ(rig.state(), kIplRun);
      EXPECT_EQ(rig.row(0), "IPL is loading TAPEBOOT");
      EXPECT_EQ(rig.text_at(120, 16), "LOADED FROM TAPE");
      EXPECT_TRUE(std::equal(body.begin(), body.end(), rig.m().ctx.blocks.main_ram))
          << "the program as the tape holds it, at 0000h";
      EXPECT_TRUE(rig.m().cpu.halted);
    } else {
      EXPECT_EQ(rig.state(), kIplMenuKeys);
      EXPECT_EQ(rig.text_at(10, 13), "Loading error");
      EXPECT_EQ(rig.m().ctx.map.ipl_map, 1);
    }
    if (model == 0) {
      auto played = [&](SoundEffect e) {
        return std::count(audio.plays.begin(), audio.plays.end(), static_cast<int>(e));
      };
      EXPECT_GE(played(SoundEffect::CmtPlay2000), 1) << "the loader starts the deck";
      EXPECT_GE(played(SoundEffect::CmtStop2000), 1) << "and stops it";
    }
  }
}

// The MZ-80B's deck says nothing when its tape has run out: BREAK ends the search at once.
TEST(TapeLoader, BreakEndsTheSearch) {
  Rig rig;
  ASSERT_TRUE(write_file(rig.home / "tape.wav", silent_wave()));
  rig.start({"mzmode=1", "enable_fddif=0"});
  ASSERT_EQ(tape_change(rig.m(), (rig.home / "tape.wav").string().c_str(), 1), kTapeWav);
  rig.run(3.0);
  EXPECT_EQ(rig.state(), kIplMonitor) << "still looking on a tape that has ended";
  EXPECT_EQ(tape_query(rig.m()), kTapeStopped);
  rig.press(3, 7, 0.1); // BREAK
  rig.run(0.5);
  EXPECT_EQ(rig.state(), kIplMenuKeys);
  EXPECT_EQ(rig.text_at(10, 13), "Loading error");
}

} // namespace
} // namespace kite::test
