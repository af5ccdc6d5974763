// The derived values and the edges placed on the timeline.
#include "sound_rig.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(SoundDerive, DefaultsLayTheRingOut) {
  MachineContext ctx;
  SoundConfig c = sound_derive(ctx);
  EXPECT_EQ(c.T, 20);
  EXPECT_EQ(c.C, 24800);
  EXPECT_EQ(c.S, 25312);
  EXPECT_EQ(c.D, 62000);
  EXPECT_EQ(c.N, 173600);
  EXPECT_EQ(c.high, 93000);
  EXPECT_EQ(c.low, 54250);
  EXPECT_EQ(c.target, 73626);
  EXPECT_EQ(c.volume1, -2500);
  EXPECT_EQ(c.volume2, -500);
}

TEST(SoundDerive, OtherSettings) {
  struct Case {
    int bits, freq, play_ms, delay_ms;
    int T, C, D, N, high, low, target;
  };
  const Case cases[] = {
      // 8-bit halves every byte count; odd marks are raised to even.
      {8, 62000, 200, 500, 20, 12400, 31000, 86800, 46500, 27126, 36814},
      // 15 ms rounds up to two ticks.
      {16, 44100, 15, 100, 2, 1764, 8820, 21168, 13230, 7718, 10474},
      {8, 11025, 10, 10, 1, 110, 110, 440, 166, 98, 132},
  };
  for (const Case& k : cases) {
    MachineContext ctx;
    ctx.sound.sound_bit = static_cast<int8_t>(k.bits);
    ctx.sound.sound_freq = k.freq;
    ctx.sound.sound_playbuffer_ms = k.play_ms;
    ctx.sound.sound_delaytime_ms = k.delay_ms;
    SoundConfig c = sound_derive(ctx);
    SCOPED_TRACE(testing::Message() << k.bits << " bits " << k.freq << " Hz");
    EXPECT_EQ(c.T, k.T);
    EXPECT_EQ(c.C, k.C);
    EXPECT_EQ(c.S, k.C + 512);
    EXPECT_EQ(c.D, k.D);
    EXPECT_EQ(c.N, k.N);
    EXPECT_EQ(c.high, k.high);
    EXPECT_EQ(c.low, k.low);
    EXPECT_EQ(c.target, k.target);
  }
}

TEST(SoundDerive, VolumesInHundredthsOfADecibel) {
  const std::pair<int, int> cases[] = {{100, 1}, {75, -2500}, {95, -500}, {0, -10000}, {1, -9900}};
  for (auto [setting, cb] : cases) {
    MachineContext ctx;
    ctx.sound.sound_volume1 = static_cast<uint8_t>(setting);
    ctx.sound.sound_volume2 = static_cast<uint8_t>(setting);
    EXPECT_EQ(sound_derive(ctx).volume1, cb) << setting;
    EXPECT_EQ(sound_derive(ctx).volume2, cb) << setting;
  }
}

TEST(SoundDerive, HandEditedSettingsStayInTheDialogRanges) {
  MachineContext ctx;
  ctx.sound.sound_bit = 7;
  ctx.sound.sound_freq = 0;
  ctx.sound.sound_playbuffer_ms = -5;
  ctx.sound.sound_delaytime_ms = 1000000;
  SoundConfig c = sound_derive(ctx);
  EXPECT_EQ(c.bits, 16);
  EXPECT_EQ(c.rate, 1000);
  EXPECT_EQ(c.T, 1);
  EXPECT_EQ(c.D, 2 * 1000);
  EXPECT_GT(c.N, 0);
}

// At 4 MHz one refill is 800000 clocks holding 12400 samples (at either width), so one sample
// is 2000/31 clocks and every 2000 clocks a sample starts exactly.
struct EdgeCase {
  int bits;
  int level;
  bool at_end; // edge in the last clock of the sample, else at its very start
  int first, second;
};

class SoundEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(SoundEdge, EdgeSampleIsWeightedByWhereTheEdgeFell) {
  const EdgeCase k = GetParam();
  RecordingAudioOut out;
  SoundRig rig(&out, k.bits);
  ASSERT_EQ(sound_start(rig.m), 1);
  const int per = 31; // samples per 2000 clocks
  uint64_t clock = 2000 * 10;
  if (k.at_end) {
    // The clock that falls latest within its sample.
    uint64_t best = clock;
    int64_t best_rest = -1;
    for (uint64_t c = 2000 * 10; c < 2000 * 11; ++c) {
      int64_t rest = static_cast<int64_t>(c * per % 2000);
      if (rest > best_rest) best_rest = rest, best = c;
    }
    clock = best;
  }
  if (k.level == 0) rig.edge(clock - 500, 1); // the line must be high before a falling edge
  std::fill(rig.m.sound.written.begin(), rig.m.sound.written.end(), 0);
  rig.edge(clock, k.level);
  const int s = static_cast<int>(clock * per / 2000);
  EXPECT_EQ(timeline_sample(rig.m.sound, s), k.first);
  EXPECT_EQ(timeline_sample(rig.m.sound, s + 1), k.second);
  EXPECT_TRUE(rig.m.sound.written[s] && rig.m.sound.written[s + 1]);
  EXPECT_EQ(rig.m.sound.last_edge, s);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, SoundEdge,
    testing::Values(EdgeCase{8, 1, false, 224, 224}, EdgeCase{8, 0, true, 222, 32},
                    EdgeCase{8, 0, false, 32, 32}, EdgeCase{8, 1, true, 34, 224},
                    EdgeCase{16, 1, false, 24576, 24576}, EdgeCase{16, 0, false, -24576, -24576},
                    // The latest clock in a sample is 1999/2000 through it.
                    EdgeCase{16, 0, true, -24576 + 2 * (1999 * 24576 / 2000), -24576},
                    EdgeCase{16, 1, true, 24576 - 2 * (1999 * 24576 / 2000), 24576}));

TEST(SoundBeeper, ToggleTwiceWithinOneSampleKeepsTheLaterWrites) {
  RecordingAudioOut out;
  SoundRig rig(&out, 8);
  ASSERT_EQ(sound_start(rig.m), 1);
  // Sample 31 spans clocks 2000 .. 2064; a quarter and three quarters in.
  rig.edge(2016, 1);
  rig.edge(2048, 0);
  const int r = static_cast<int>((2048ull * 12400 % 800000) * 96 / 800000);
  EXPECT_EQ(timeline_sample(rig.m.sound, 31), 32 + 2 * r);
  EXPECT_EQ(timeline_sample(rig.m.sound, 32), 32);
  EXPECT_EQ(rig.m.sound.last_level, 0);
}

TEST(SoundBeeper, SameLevelAgainWritesNothing) {
  RecordingAudioOut out;
  SoundRig rig(&out, 16);
  ASSERT_EQ(sound_start(rig.m), 1);
  rig.edge(4000, 1);
  std::fill(rig.m.sound.written.begin(), rig.m.sound.written.end(), 0);
  rig.edge(8000, 1);
  rig.edge(8100, 4); // any non-zero value is the high level
  EXPECT_EQ(std::count(rig.m.sound.written.begin(), rig.m.sound.written.end(), 1), 0);
}

TEST(SoundBeeper, SilentCasesRecordNothing) {
  struct Case {
    const char* name;
    void (*set)(SoundRig&);
  };
  const Case cases[] = {
      {"sound off", [](SoundRig& r) { r.m.ctx.sound.soundmode = 0; }},
      {"stopped", [](SoundRig& r) { r.m.ctx.run.stopped = 1; }},
      {"paused", [](SoundRig& r) { r.m.ctx.run.paused = 1; }},
      {"80 MHz", [](SoundRig& r) { z80_set_clock(r.m.cpu, 80000); }},
      {"400 MHz", [](SoundRig& r) { z80_set_clock(r.m.cpu, 400000); }},
      {"unpaced", [](SoundRig& r) { z80_set_clock(r.m.cpu, 0); }},
      {"not set up", [](SoundRig& r) { sound_end(r.m); }},
  };
  for (const Case& k : cases) {
    RecordingAudioOut out;
    SoundRig rig(&out, 16);
    ASSERT_EQ(sound_start(rig.m), 1);
    k.set(rig);
    rig.edge(4000, 1);
    rig.edge(8000, 0);
    EXPECT_EQ(std::count(rig.m.sound.written.begin(), rig.m.sound.written.end(), 1), 0) << k.name;
  }
}

TEST(SoundBeeper, JustBelow80MHzStillSounds) {
  RecordingAudioOut out;
  SoundRig rig(&out, 16);
  ASSERT_EQ(sound_start(rig.m), 1);
  z80_set_clock(rig.m.cpu, 79999);
  rig.edge(4000, 1);
  EXPECT_EQ(std::count(rig.m.sound.written.begin(), rig.m.sound.written.end(), 1), 2);
}

TEST(SoundBeeper, EdgesFarBeyondTheTimelineAreClamped) {
  for (int bits : {8, 16}) {
    RecordingAudioOut out;
    SoundRig rig(&out, bits);
    ASSERT_EQ(sound_start(rig.m), 1);
    const SoundConfig& c = rig.m.sound.cfg;
    const int smax = bits == 8 ? c.S - 10 : (c.S - 10) / 2;
    rig.edge(800000ull * 1000, 1); // a thousand refills late
    EXPECT_EQ(rig.m.sound.last_edge, smax) << bits;
    EXPECT_TRUE(rig.m.sound.written[smax + 1]) << bits;
    rig.edge(~0ull >> 1, 0); // a span that overflows the arithmetic
    EXPECT_EQ(rig.m.sound.last_edge, smax) << bits;
    // A clock before the refill base (a state with an earlier clock was loaded).
    rig.m.sound.refill_base = 5000000;
    rig.edge(100, 1);
    EXPECT_EQ(rig.m.sound.last_edge, 0) << bits;
  }
}

} // namespace
} // namespace kite::test
