// The system ports: the port reset, the 8255's ports A, B, C and control, the replay.
#include "machine/keyboard.h"
#include "machine/ports.h"
#include "sound/audio_virtual.h"
#include "sound/sound.h"
#include "support/machine_helpers.h"
#include "support/paths.h"
#include "tape/tape.h"
#include "tape/tape_image.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

// Each model's latches are scrambled first, so every expected value must come from io_port_reset
// itself. Port A, PIO port A and F5h-F7h differ between the two models, and the rest are shared.
// The last block shows that when enable_autoinitio_reset is 0, the reset leaves io_ready at 0
// instead of 15.
TEST(PortReset, LatchesOfBothModels) {
  struct Case {
    int mzmode;
    uint8_t a, pio_a, f5, f6, f7;
  };
  for (const Case& c :
       {Case{0, 0xF7, 0xFF, 0x07, 0x00, 0x00}, Case{1, 0x12, 0x3F, 0xFF, 0xFF, 0xFF}}) {
    SCOPED_TRACE(c.mzmode);
    TestMachine t(c.mzmode);
    IoRegs& io = t.m.io;
    // Clearing IoRegs before planting values keeps the machine's construction from supplying any
    // of the checked results.
    io = IoRegs{};
    io.key_and_all = 1;
    t.m.ctx.map.gram_select = 2;
    t.m.ctx.map.video_gate = 1;
    t.m.pio.b_ctl_state = 2;
    t.m.pio.b_mask = 0x80;
    io_port_reset(t.m, false);
    EXPECT_EQ(io.ppi.a, c.a);
    EXPECT_EQ(io.ppi.b, 0xFF);
    EXPECT_EQ(io.ppi.c, 0x58);
    EXPECT_EQ(io.ppi.ctl, 0x02);
    EXPECT_EQ(io.pio_a, c.pio_a);
    EXPECT_EQ(io.f4, 0x00);
    EXPECT_EQ(io.f5, c.f5);
    EXPECT_EQ(io.f6, c.f6);
    EXPECT_EQ(io.f7, c.f7);
    EXPECT_EQ(io.key_and_all, 0);
    EXPECT_EQ(t.m.ctx.map.gram_select, 0);
    EXPECT_EQ(t.m.ctx.map.video_gate, 0);
    EXPECT_EQ(t.m.ctx.map.vram_window_text, 1);
    EXPECT_EQ(t.m.ctx.map.vram_window, 1) << "the model's window is mapped";
    EXPECT_EQ(t.m.ctx.run.io_ready, 15);
    EXPECT_EQ(t.m.pio.b_ctl_state, 0);
    EXPECT_EQ(t.m.pio.b_mask, 0);
    // A reload of 0 in counter 2 stands for 65536, as in the PIT cascade test.
    EXPECT_EQ(t.m.pit.reload[0], 31250);
    EXPECT_EQ(t.m.pit.reload[1], 43200);
    EXPECT_EQ(t.m.pit.reload[2], 0);
  }
  TestMachine t;
  t.m.ctx.memory.enable_autoinitio_reset = 0;
  io_port_reset(t.m, false);
  EXPECT_EQ(t.m.ctx.run.io_ready, 0);
}

// Writes to port C, directly or bit by bit through the control port, and mode words.
TEST(Ppi, PortCAndControlRequests) {
  // latch is the byte that reading E2h returns after the write, and reset and ipl are the request
  // flags expected afterwards.
  struct Case {
    const char* what;
    uint8_t port, value;
    uint8_t latch;
    int reset, ipl;
  };
  // Control-port words with bit 7 clear set or clear one bit of port C, chosen by bits 3-1, with
  // bit 0 giving the new value. For example, 0Bh selects bit 5 and sets it, so 58h becomes 78h,
  // and 07h sets bit 3, which is already set, so the latch stays at 58h.
  const Case cases[] = {
      {"00h requests nothing", 0xE2, 0x00, 0x00, 0, 0},
      {"bit 1 resets and keeps the latch", 0xE2, 0x02, 0x58, 1, 0},
      {"bit 3 clear requests an IPL reset", 0xE2, 0x50, 0x58, 0, 1},
      {"set bit 3 of 58h", 0xE3, 0x07, 0x58, 0, 0},
      {"clear bit 3: IPL reset, bit stays 1", 0xE3, 0x06, 0x58, 0, 1},
      {"set bit 5", 0xE3, 0x0B, 0x78, 0, 0},
      {"set bit 1: Reset", 0xE3, 0x03, 0x58, 1, 0},
      {"mode word 82h", 0xE3, 0x82, 0x58, 0, 0},
      {"mode word 9Bh", 0xE3, 0x9B, 0x58, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine t;
    // With automatic readiness off, io_ready starts at 0, so the last check sees only what the
    // write sets: kIoReadyPpi for a control-port write and nothing for a direct port C write.
    t.m.ctx.memory.enable_autoinitio_reset = 0;
    io_port_reset(t.m, false);
    // run_state 10 is a marker; only a Reset request should bring it to 0.
    t.m.ctx.run.run_state = 10;
    ASSERT_TRUE(t.run_script(PortScript().out(c.port, c.value).in(0xE2)));
    EXPECT_EQ(t.results(), std::vector<uint8_t>{c.latch});
    EXPECT_EQ(t.m.ctx.run.reset_request, c.reset);
    EXPECT_EQ(t.m.ctx.run.ipl_request, c.ipl);
    EXPECT_EQ(t.m.ctx.run.run_state, c.reset ? 0 : 10) << "a Reset hands over to the program";
    EXPECT_EQ(t.m.ctx.run.io_ready, c.port == 0xE3 ? kIoReadyPpi : 0);
  }
}

TEST(Ppi, PortALatchAndReads) {
  for (int mzmode : {0, 1}) {
    TestMachine t(mzmode);
    // On both models E0h reads back the latched 80h, while a read of the control port E3h gives
    // FFh.
    ASSERT_TRUE(t.run_script(PortScript().out(0xE0, 0x80).in(0xE0).in(0xE3)));
    EXPECT_EQ(t.results(), (std::vector<uint8_t>{0x80, 0xFF}));
  }
}

TEST(Ppi, PortCBit0IsTheVideoGate) {
  TestMachine t;
  // The pause lets the gate be checked after 59h sets bit 0, before 58h clears it on resume.
  ASSERT_TRUE(t.run_script(PortScript().out(0xE2, 0x59).pause().out(0xE2, 0x58)));
  EXPECT_EQ(t.m.ctx.map.video_gate, 1);
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(t.m.ctx.map.video_gate, 0);
}

// Port C bit 2 drives the beeper line, written whole or bit by bit.
TEST(Ppi, PortCBit2IsTheBeeper) {
  TestMachine t;
  // Sound goes to a VirtualAudioOut, so the test can start sound and inspect last_level after each
  // pause.
  VirtualAudioOut out;
  t.m.sound.out = &out;
  ASSERT_EQ(sound_start(t.m), 1);
  PortScript s;
  // 05h sets bit 2 through the control port, 04h clears it, and the whole-port write of 5Ch has
  // bit 2 set again.
  s.out(0xE3, 0x05).pause().out(0xE3, 0x04).pause().out(0xE2, 0x5C).pause();
  ASSERT_TRUE(t.run_script(s));
  EXPECT_EQ(t.m.sound.last_level, 1);
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(t.m.sound.last_level, 0);
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(t.m.sound.last_level, 1);
  EXPECT_EQ(t.m.io.ppi.c, 0x5C);
  sound_end(t.m);
}

TEST(Ppi, PortBReportsBreak) {
  TestMachine t;
  // Holding kBack keeps bit 7 of port B at 0 on the first read; releasing it before the resume
  // lets the second read see 1.
  key_event(t.m, vk::kBack, 0);
  ASSERT_TRUE(t.run_script(PortScript().in(0xE1).pause().in(0xE1)));
  key_event(t.m, vk::kBack, kKeyReleased);
  ASSERT_TRUE(t.resume());
  auto r = t.results();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0] & 0x80, 0);
  EXPECT_EQ(r[1] & 0x80, 0x80);
}

// Bit 0 of port B by the clock count under both rules.
TEST(Ppi, VerticalBlankRules) {
  struct Case {
    const char* what;
    int special;
    int gate;
    int khz;
    uint64_t clock;
    bool blank;
  };
  // Under the frame rule at 4000 kHz a frame is 64000 clocks and the blank covers clocks 0-2437 of
  // it. At 8000 kHz both figures double, to 128000 and 0-4875. Under the special rule, clocks 5000
  // and 5499 are blank and 5500 is not.
  const Case cases[] = {
      {"special: start of 1000", 1, 0, 4000, 5000, true},
      {"special: 499", 1, 0, 4000, 5499, true},
      {"special: 500", 1, 0, 4000, 5500, false},
      {"frame: start of a 16 ms frame", 0, 0, 4000, 64000 * 3, true},
      {"frame: last blank clock", 0, 0, 4000, 64000 * 3 + 2437, true},
      {"frame: first visible clock", 0, 0, 4000, 64000 * 3 + 2438, false},
      {"frame: at 8 MHz, blank", 0, 0, 8000, 128000 + 4875, true},
      {"frame: at 8 MHz, visible", 0, 0, 8000, 128000 + 4876, false},
      {"gate closed", 0, 1, 4000, 0, false},
      {"unpaced", 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine t;
    t.m.ctx.display.vblankspecial = c.special;
    t.m.ctx.map.video_gate = c.gate;
    z80_set_clock(t.m.cpu, c.khz);
    t.m.cpu.clock = c.clock;
    uint8_t v = z80_in(t.m.cpu, 0xE1);
    // Bit 0 of port B reads 0 during the blank.
    EXPECT_EQ((v & 1) == 0, c.blank);
    EXPECT_EQ(t.m.io.ppi.b, v) << "port B keeps what it returned";
  }
}

// Reads one after another on one machine, where port B may keep its last answer: each sees
// the blank of its own clock count, across both edges of the blank and back in time.
TEST(Ppi, VerticalBlankFollowsEveryRead) {
  TestMachine t;
  z80_set_clock(t.m.cpu, 4000);
  auto blank_at = [&](uint64_t clock) {
    t.m.cpu.clock = clock;
    return (z80_in(t.m.cpu, 0xE1) & 1) == 0;
  };
  // Stepping by 7 from 50 clocks before one frame to 50 after the next crosses every edge of the
  // blank, and each read must match clock % 64000 < 2438.
  for (uint64_t c = 64000 * 3 - 50; c < 64000 * 4 + 50; c += 7)
    ASSERT_EQ(blank_at(c), c % 64000 < 2438) << "clock " << c;
  // These clocks jump backwards as well as forwards, so an answer kept from an earlier read would
  // show up as a mismatch.
  for (uint64_t c : {uint64_t{64000 * 5 + 2437}, uint64_t{64000 * 5 + 2438}, uint64_t{64000 + 10},
                     uint64_t{64000 * 2 - 1}, uint64_t{64000 * 2}})
    EXPECT_EQ(blank_at(c), c % 64000 < 2438) << "clock " << c;
}

// A program that waits for the next vertical blank halts at its very start.
TEST(Ppi, ProgramSeesTheVerticalBlankBegin) {
  TestMachine t;
  ASSERT_TRUE(t.load("machine_vblank"));
  // The program halts once it sees a new blank begin. A halt under 60 clocks into a frame, and
  // after at least half a frame has passed, shows it saw the edge rather than a blank already in
  // progress.
  ASSERT_TRUE(t.run(1'000'000));
  const uint64_t frame = 64000;
  EXPECT_LT(z80_clock_count(t.m.cpu) % frame, 60u) << "a few loop turns after the frame began";
  EXPECT_GT(z80_clock_count(t.m.cpu), frame / 2) << "it waited through the visible part first";
}

TEST(PortReplay, LatchesActAgain) {
  TestMachine t(0);
  t.m.io.pio_a = 0xB3; // graphics window
  t.m.io.f7 = 0x02;
  t.m.io.f5 = 0x0F;
  t.m.ctx.map.gram_select = 2;
  // Installing the plain RAM map first means any window that is mapped afterwards can come only
  // from io_port_replay acting on the latches.
  mem_install_ram_map(t.m);
  io_port_replay(t.m);
  EXPECT_EQ(t.m.ctx.map.vram_window, 1);
  EXPECT_EQ(t.m.ctx.map.vram_window_text, 0);
  EXPECT_EQ(t.m.io.f5, 0x0F);
  EXPECT_EQ(t.m.io.f7, 0x02);
  z80_write_byte(t.m.cpu, 0xC010, 0x42);
  EXPECT_EQ(t.m.ctx.blocks.gram_plane[1][0x10], 0x42);

  TestMachine b(1);
  b.m.io.pio_a = 0xB0; // high windows
  b.m.io.f4 = 0x05;
  mem_install_ram_map(b.m);
  // On the MZ-80B the replay derives gram_select from f4: here 05h gives 1, and a write at E010h
  // lands in gram_plane[1].
  io_port_replay(b.m);
  EXPECT_EQ(b.m.io.f4, 0x05);
  EXPECT_EQ(b.m.ctx.map.gram_select, 1);
  z80_write_byte(b.m.cpu, 0xE010, 0x24);
  EXPECT_EQ(b.m.ctx.blocks.gram_plane[1][0x10], 0x24);
}

// ---- The cassette deck behind ports A, B and C ----

// An 8-bit mono wave of n silent samples at 22050 Hz.
std::vector<uint8_t> silent_wave(uint32_t n) {
  // The result is a 44-byte RIFF header for PCM (format 1), one channel, 22050 samples and bytes a
  // second, block size 1 and 8 bits, followed by n samples of 80h, the silent midpoint of unsigned
  // 8-bit PCM.
  std::vector<uint8_t> w;
  auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(s[i]));
  };
  auto u32 = [&](uint32_t x) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  auto u16 = [&](uint32_t x) {
    w.push_back(static_cast<uint8_t>(x));
    w.push_back(static_cast<uint8_t>(x >> 8));
  };
  text("RIFF");
  // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk, 8
  // for the data header, plus n samples.
  u32(36 + n);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(22050);
  u16(1);
  u16(8);
  text("data");
  u32(n);
  w.insert(w.end(), n, 0x80);
  return w;
}

struct DeckMachine : TestMachine {
  StderrFrontEnd fe;
  TempDir dir;
  // The front end is set before tape_init, and the 200000-sample image is written to a temporary
  // directory. loaded is true only when tape_change reports a wave image, and the destructor
  // unloads it.
  explicit DeckMachine(int mzmode) : TestMachine(mzmode) {
    m.frontend = &fe;
    tape_init(m);
    const auto path = dir / "tape.wav";
    write_file(path, silent_wave(200000));
    loaded = tape_change(m, path.string().c_str(), 0) == kTapeWav;
  }
  ~DeckMachine() { tape_unload(m); }
  int state() const { return tape_query(m); }
  bool loaded = false;
};

TEST(PpiTape, Mz2000ButtonsActOnZeroBits) {
  DeckMachine t(0);
  ASSERT_TRUE(t.loaded);
  PortScript s;
  // Port C bit 6 decides whether start plays or records, bit 5 locks the manual controls, and
  // clearing bit 4 ejects, as the later steps show.
  s.out(0xE3, 0x0D)    // port C bit 6 = 1: start means play
      .out(0xE0, 0xFB) // start
      .in(0xE1)
      .pause()
      .out(0xE0, 0x80) // presses nothing
      .out(0xE0, 0xD1) // nor does this
      .pause()
      .out(0xE0, 0xF7) // stop
      .in(0xE1)
      .pause()
      .out(0xE3, 0x0C) // port C bit 6 = 0: start means record
      .out(0xE0, 0xFB)
      .pause()
      .out(0xE3, 0x0B) // bit 5: the manual controls are locked
      .pause()
      .out(0xE3, 0x08); // bit 4 = 0: eject
  ASSERT_TRUE(t.run_script(s));
  EXPECT_EQ(t.state(), kTapePlaying);
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(t.state(), kTapePlaying) << "80h and D1h leave the deck alone";
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(t.state(), kTapeStopped);
  auto r = t.results();
  ASSERT_EQ(r.size(), 2u);
  // Bit 3 of port B reads 0 while the deck runs and 1 once it has stopped.
  EXPECT_EQ(r[0] & 0x08, 0) << "bit 3: the deck runs";
  EXPECT_EQ(r[1] & 0x08, 0x08);
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(t.state(), kTapeRecording);
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(tape_is_locked(t.m), 1);
  // The reset runs between pauses, so it stops the recording deck and clears the lock before the
  // final resume sends the eject.
  io_port_reset(t.m, false);
  EXPECT_EQ(t.state(), kTapeStopped) << "the port reset stops a running deck";
  EXPECT_EQ(tape_is_locked(t.m), 0);
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(tape_is_loaded(t.m), 0);
}

TEST(PpiTape, PortBWithoutATape) {
  TestMachine t;
  StderrFrontEnd fe;
  t.m.frontend = &fe;
  tape_init(t.m);
  // With no image loaded, bits 4 and 5 of port B read 1.
  uint8_t v = z80_in(t.m.cpu, 0xE1);
  EXPECT_EQ(v & 0x30, 0x30) << "no image: bits 4 and 5 are 1";
}

TEST(PpiTape, Mz80bWindsInTheDirectionPortCChose) {
  DeckMachine t(1);
  ASSERT_TRUE(t.loaded);
  PortScript s;
  // On the MZ-80B the wind direction is taken only on a port C write: 0Bh chooses rewind and 0Ah
  // fast forward. Port A writes then start, stop or play the deck in the chosen direction.
  s.out(0xE0, 0x10) // port A bit 1 = 0, nothing pressed
      .pause()
      .out(0xE3, 0x0B) // any port C write takes the direction: rewind
      .out(0xE0, 0x11) // wind
      .pause()
      .out(0xE0, 0x18) // stop
      .out(0xE0, 0x12) // port A bit 1 = 1
      .out(0xE3, 0x0A) // fast forward from now on
      .out(0xE0, 0x13)
      .pause()
      .out(0xE3, 0x0D) // play
      .out(0xE0, 0x14);
  ASSERT_TRUE(t.run_script(s));
  EXPECT_EQ(tape_wind_direction(t.m), 0) << "a port A write alone keeps the direction";
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(tape_wind_direction(t.m), 1);
  EXPECT_EQ(t.state(), kTapeRewind);
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(tape_wind_direction(t.m), 0);
  EXPECT_EQ(t.state(), kTapeFastForward);
  ASSERT_TRUE(t.resume());
  EXPECT_EQ(t.state(), kTapePlaying);
}

} // namespace
} // namespace kite::test
