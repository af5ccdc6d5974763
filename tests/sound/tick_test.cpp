// Refills of the ring: their size from emulated time, the band around the target distance,
// the distance correction, silence while held, clearing and the set-up's failures.
#include "sound_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kite::test {
namespace {

int silence_of(int B) { return B == 1 ? 0x80 : 0; }

// Runs periods, moving the play position on by play_bytes each one.
void run(SoundRig& rig, RecordingAudioOut& out, int periods, int play_bytes) {
  for (int i = 0; i < periods; ++i) {
    rig.period();
    out.advance(play_bytes);
  }
}

TEST(SoundTick, SetUpAnchorsTheWriteCursorAtTheTarget) {
  RecordingAudioOut out;
  SoundRig rig(&out);
  ASSERT_EQ(sound_start(rig.m), 1);
  EXPECT_EQ(out.rate, 62000);
  EXPECT_EQ(out.bits, 16);
  EXPECT_EQ(out.volume, -2500);
  EXPECT_EQ(static_cast<int>(out.ring.size()), 173600);
  EXPECT_EQ(rig.m.sound.write_cursor, 73626);
  SoundBufferInfo info = sound_buffer_info(rig.m);
  EXPECT_EQ(info.low, 54250);
  EXPECT_EQ(info.distance, 73626);
  EXPECT_EQ(info.high, 93000);
}

TEST(SoundTick, BufferInformationBeforeAnySetUp) {
  Machine m;
  SoundBufferInfo info = sound_buffer_info(m);
  EXPECT_EQ(info.low, 50);
  EXPECT_EQ(info.distance, 0);
  EXPECT_EQ(info.high, 100);
}

TEST(SoundTick, RefillEveryTTicksWritesTheTimelineAtTheCursor) {
  for (int bits : {8, 16}) {
    RecordingAudioOut out;
    SoundRig rig(&out, bits);
    ASSERT_EQ(sound_start(rig.m), 1);
    const SoundConfig c = rig.m.sound.cfg;
    const int B = c.B;
    const int start = rig.m.sound.write_cursor;
    // Rising at the start of sample 62 (clock 4000), falling at the start of sample 124.
    rig.edge(4000, 1);
    rig.edge(8000, 0);
    rig.at(0);
    for (int i = 0; i < c.T - 1; ++i) rig.period();
    EXPECT_EQ(out.writes, 0) << bits;
    rig.period(); // the T-th tick, at clock 19 x 40000: 19/20 of a refill has passed
    ASSERT_EQ(out.writes, 1) << bits;
    EXPECT_EQ(out.last_write_offset, start);
    EXPECT_EQ(out.last_write_bytes, B * (c.C / B * 19 / 20)) << bits;
    const int hi = B == 1 ? 224 : 24576, lo = B == 1 ? 32 : -24576;
    EXPECT_EQ(ring_sample(out.ring, B, start + 61 * B), silence_of(B));
    EXPECT_EQ(ring_sample(out.ring, B, start + 62 * B), hi);
    EXPECT_EQ(ring_sample(out.ring, B, start + 123 * B), hi);
    EXPECT_EQ(ring_sample(out.ring, B, start + 124 * B), lo);
    // The level holds to the end of the refill and is carried into the next one.
    EXPECT_EQ(ring_sample(out.ring, B, start + out.last_write_bytes - B), lo);
    EXPECT_EQ(rig.m.sound.last_value, lo);
  }
}

TEST(SoundTick, RefillSizeFollowsEmulatedTimeAndNeverExceedsTheTimeline) {
  RecordingAudioOut out;
  SoundRig rig(&out);
  rig.m.ctx.sound.enable_soundtminterpolations = 0; // the play position stands still here
  z80_set_clock(rig.m.cpu, 4000);
  ASSERT_EQ(sound_start(rig.m), 1);
  const SoundConfig c = rig.m.sound.cfg;
  struct Case {
    uint64_t clocks;
    int bytes;
  };
  // Exactly one refill period, half of one, and far too much (a host that stalled).
  const Case cases[] = {{800000, c.C}, {400000, c.C / 2}, {800000 * 50, c.S}};
  for (const Case& k : cases) {
    rig.m.sound.refill_base = rig.now();
    rig.at(rig.now() + k.clocks);
    for (int i = 0; i < c.T; ++i) sound_tick(rig.m);
    EXPECT_EQ(out.last_write_bytes, k.bytes) << k.clocks;
  }
}

TEST(SoundTick, SteadyPlayKeepsTheStreamContiguous) {
  RecordingAudioOut out;
  SoundRig rig(&out);
  ASSERT_EQ(sound_start(rig.m), 1);
  const SoundConfig c = rig.m.sound.cfg;
  // Play moves 620 samples per 10 ms, as much as one slice makes. The first refill covers
  // the 19 periods since the start, so one period of (silent) ring lies between it and the
  // second; from then on each refill starts where the one before ended.
  int prev_end = -1;
  for (int refill = 0; refill < 6; ++refill) {
    run(rig, out, c.T, 1240);
    EXPECT_EQ(out.writes, refill + 1);
    if (refill > 0) {
      EXPECT_EQ(out.last_write_bytes, c.C);
    }
    if (refill > 1) {
      EXPECT_EQ(out.last_write_offset, prev_end) << refill;
    }
    prev_end = (out.last_write_offset + out.last_write_bytes) % c.N;
    const int d = sound_buffer_info(rig.m).distance;
    EXPECT_GE(d, c.low);
    EXPECT_LE(d, c.high);
  }
}

// After one jump of the play position the correction brings the distance back to the target
// without overshooting it, and keeps it there, at either width (a short refill against the
// long delay keeps the distance inside the band). Lengthening is limited by the room the
// timeline leaves, so it takes a few refills.
TEST(SoundTick, CorrectionSettlesAfterAJump) {
  for (int bits : {8, 16}) {
    for (int jump : {-3000, -2000, -1000, -600, 600, 1000, 3000}) {
      RecordingAudioOut out;
      SoundRig rig(&out, bits);
      rig.m.ctx.sound.sound_playbuffer_ms = 50;
      ASSERT_EQ(sound_start(rig.m), 1);
      const SoundConfig c = rig.m.sound.cfg;
      const int per_period = 620 * c.B;
      run(rig, out, 3 * c.T, per_period);
      out.advance(jump);
      std::vector<int> offsets;
      for (int refill = 0; refill < 15; ++refill) {
        run(rig, out, c.T, per_period);
        offsets.push_back(rig.m.sound.corr_current - c.target);
      }
      SCOPED_TRACE(testing::Message() << bits << " bits, jump " << jump);
      EXPECT_EQ(offsets[0], -jump);
      for (size_t k = 1; k < offsets.size(); ++k) {
        EXPECT_LE(std::abs(offsets[k]), std::abs(offsets[k - 1])) << k;
        if ((offsets[k] > 0) != (offsets[0] > 0)) {
          EXPECT_LE(std::abs(offsets[k]), std::abs(jump) / 10) << k;
        }
      }
      for (size_t k = 10; k < offsets.size(); ++k) EXPECT_LE(std::abs(offsets[k]), 2 * c.B) << k;
    }
  }
}

TEST(SoundTick, PauseWritesSilenceEveryTickAndStaysInTheBand) {
  RecordingAudioOut out;
  SoundRig rig(&out);
  ASSERT_EQ(sound_start(rig.m), 1);
  const SoundConfig c = rig.m.sound.cfg;
  rig.edge(4000, 1);
  std::fill(out.ring.begin(), out.ring.end(), 0x55);
  rig.m.ctx.run.paused = 1;
  for (int tick = 0; tick < 30; ++tick) {
    sound_tick(rig.m);
    out.advance(1240);
    EXPECT_EQ(out.writes, tick + 1);
    EXPECT_EQ(out.last_write_bytes, c.C);
    const int d = sound_buffer_info(rig.m).distance;
    EXPECT_GE(d, c.low) << tick;
    EXPECT_LE(d, c.high) << tick;
    EXPECT_EQ(ring_sample(out.ring, 2, out.last_write_offset), 0);
    EXPECT_EQ(ring_sample(out.ring, 2, out.last_write_offset + c.C - 2), 0);
  }
  // The timeline was emptied with it.
  EXPECT_EQ(std::count(rig.m.sound.written.begin(), rig.m.sound.written.end(), 1), 0);
}

TEST(SoundTick, SilentStatesWriteSilence) {
  struct Case {
    const char* name;
    void (*set)(SoundRig&);
  };
  const Case cases[] = {
      {"sound off", [](SoundRig& r) { r.m.ctx.sound.soundmode = 0; }},
      {"internal IPL working", [](SoundRig& r) { r.m.ctx.run.run_state = 3; }},
      {"unpaced", [](SoundRig& r) { z80_set_clock(r.m.cpu, 0); }},
  };
  for (const Case& k : cases) {
    RecordingAudioOut out;
    SoundRig rig(&out, 8);
    ASSERT_EQ(sound_start(rig.m), 1);
    rig.edge(4000, 1);
    std::fill(out.ring.begin(), out.ring.end(), 0x55);
    k.set(rig);
    run(rig, out, rig.m.sound.cfg.T, 620);
    ASSERT_EQ(out.writes, 1) << k.name;
    EXPECT_EQ(out.last_write_bytes, rig.m.sound.cfg.C) << k.name;
    for (int i = 0; i < out.last_write_bytes; ++i)
      ASSERT_EQ(ring_sample(out.ring, 1, out.last_write_offset + i), 0x80) << k.name << i;
  }
}

TEST(SoundTick, InternalIplIdleStateStillSounds) {
  RecordingAudioOut out;
  SoundRig rig(&out, 8);
  ASSERT_EQ(sound_start(rig.m), 1);
  rig.m.ctx.run.run_state = 10;
  rig.edge(4000, 1);
  rig.at(0);
  run(rig, out, rig.m.sound.cfg.T, 620);
  EXPECT_EQ(ring_sample(out.ring, 1, out.last_write_offset + 61), 0x80);
  EXPECT_EQ(ring_sample(out.ring, 1, out.last_write_offset + 62), 224);
}

// A short refill (50 ms) against a long delay lets the distance wander inside the band; the
// correction pulls it back toward the target.
struct Drift {
  bool correction;
  int play_per_period; // bytes; 1240 is exact
};

// Returns the largest distance from the target after the correction had time to act; counts
// the edges stamped before the last refill and the level changes written into the ring.
int worst_offset(const Drift& k, int refills, int* edges_in, int* edges_out) {
  RecordingAudioOut out;
  SoundRig rig(&out);
  rig.m.ctx.sound.sound_playbuffer_ms = 50;
  rig.m.ctx.sound.enable_soundtminterpolations = k.correction ? 1 : 0;
  z80_set_clock(rig.m.cpu, 4000);
  EXPECT_EQ(sound_start(rig.m), 1);
  const SoundConfig c = rig.m.sound.cfg;
  int worst = 0;
  int level = 0;
  int stamped = 0;
  // A 1 kHz square wave: an edge every 2000 clocks.
  for (int refill = 0; refill < refills; ++refill) {
    for (int t = 0; t < c.T; ++t) {
      sound_tick(rig.m);
      *edges_in = stamped;
      const uint64_t base = rig.now();
      for (uint64_t e = 1000; e < 40000; e += 2000) {
        rig.edge(base + e, level ^= 1);
        ++stamped;
      }
      rig.at(base + 40000);
      out.advance(k.play_per_period);
    }
    if (refill > 5) worst = std::max(worst, std::abs(rig.m.sound.corr_current - c.target));
  }
  *edges_out = 0;
  const int begin = 73626;
  int prev = ring_sample(out.ring, 2, begin);
  for (int pos = begin + 2; pos != rig.m.sound.write_cursor; pos = (pos + 2) % c.N) {
    int v = ring_sample(out.ring, 2, pos);
    if ((v > 0) != (prev > 0)) ++*edges_out;
    prev = v;
  }
  return worst;
}

TEST(SoundTick, CorrectionHoldsTheDistanceNearTheTarget) {
  int in, out_edges;
  // The device plays 1% slow, then 1% fast.
  for (int play : {1228, 1252}) {
    const int free_run = worst_offset({false, play}, 40, &in, &out_edges);
    const int corrected = worst_offset({true, play}, 40, &in, &out_edges);
    EXPECT_GT(free_run, 2000) << play;
    EXPECT_LT(corrected, 600) << play;
  }
}

TEST(SoundTick, CorrectionLosesNoEdge) {
  for (int play : {1228, 1252}) {
    int in, written;
    worst_offset({true, play}, 12, &in, &written);
    // Every edge stamped before the last refill is in the ring (the first rises from silence,
    // which counts as low).
    EXPECT_GT(in, 1000);
    EXPECT_EQ(written, in) << play;
  }
}

TEST(SoundClear, SilencesEverythingAndReanchors) {
  RecordingAudioOut out;
  SoundRig rig(&out, 8);
  ASSERT_EQ(sound_start(rig.m), 1);
  rig.edge(4000, 1);
  std::fill(out.ring.begin(), out.ring.end(), 0x55);
  out.set_play_position(1000);
  rig.at(123456);
  sound_clear(rig.m);
  const Sound& s = rig.m.sound;
  EXPECT_EQ(std::count(out.ring.begin(), out.ring.end(), 0x80), static_cast<long>(out.ring.size()));
  EXPECT_EQ(std::count(s.written.begin(), s.written.end(), 1), 0);
  EXPECT_EQ(s.write_cursor, 1000 + s.cfg.target);
  EXPECT_EQ(sound_buffer_info(rig.m).distance, s.cfg.target);
  EXPECT_EQ(s.refill_base, 123456u);
  EXPECT_EQ(s.last_value, 0x80);
}

TEST(SoundSetUp, WithoutADeviceTheMachineRunsSilently) {
  RecordingAudioOut out;
  out.fail_device = true;
  SoundRig rig(&out);
  EXPECT_EQ(sound_start(rig.m), 0);
  EXPECT_TRUE(rig.fe.messages.empty());
  EXPECT_EQ(sound_buffer_info(rig.m).distance, 0);
  rig.edge(4000, 1);
  sound_tick(rig.m);
  sound_clear(rig.m);
  EXPECT_EQ(rig.m.sound.corr_current, -1);
  EXPECT_EQ(sound_effect_play(rig.m, SoundEffect::FddMotor), -1);

  SoundRig none(nullptr);
  EXPECT_EQ(sound_start(none.m), 0);
}

TEST(SoundSetUp, AStreamThatCannotOpenIsReportedAndTheDistanceStaysZero) {
  RecordingAudioOut out;
  out.fail_stream = true;
  SoundRig rig(&out);
  EXPECT_EQ(sound_start(rig.m), 1);
  ASSERT_EQ(rig.fe.messages.size(), 1u);
  EXPECT_EQ(rig.fe.messages[0].text, "Sound Initialize Error... Use no sound mode.");
  EXPECT_EQ(rig.fe.messages[0].title, "SCREEN_CRTC2");
  EXPECT_EQ(rig.fe.messages[0].icon, MsgIcon::Warning);
  for (int i = 0; i < 60; ++i) rig.period();
  EXPECT_EQ(rig.m.sound.corr_current, -1);
  EXPECT_EQ(rig.m.sound.corr_previous, -1);
  EXPECT_EQ(sound_buffer_info(rig.m).distance, 0);
  EXPECT_EQ(sound_buffer_info(rig.m).high, 93000);
}

TEST(SoundSetUp, AFailingWriteSkipsTheRefill) {
  RecordingAudioOut out;
  SoundRig rig(&out);
  ASSERT_EQ(sound_start(rig.m), 1);
  run(rig, out, 40, 1240);
  ASSERT_GT(rig.m.sound.corr_current, 0);
  out.fail_write = true;
  run(rig, out, 20, 1240);
  EXPECT_EQ(rig.m.sound.corr_current, -1);
  EXPECT_EQ(rig.m.sound.corr_previous, -1);
}

TEST(SoundSetUp, ReconfigureAppliesTheSettingsWithoutSleepingUnderTheLock) {
  RecordingAudioOut out;
  SoundRig rig(&out);
  ASSERT_EQ(sound_start(rig.m), 1);
  rig.m.ctx.sound.sound_bit = 8;
  rig.m.ctx.sound.sound_freq = 22050;
  sound_reconfigure(rig.m);
  EXPECT_TRUE(rig.host.sleeps.empty());
  EXPECT_EQ(out.stream_opens, 2);
  EXPECT_EQ(out.bits, 8);
  EXPECT_EQ(out.rate, 22050);
  EXPECT_EQ(static_cast<int>(out.ring.size()), rig.m.sound.cfg.N);
  EXPECT_EQ(rig.m.sound.ready.load(), 1);
  sound_end(rig.m);
  EXPECT_FALSE(out.device);
  EXPECT_FALSE(out.stream);
  EXPECT_TRUE(rig.m.sound.timeline.empty());
  // After the end every entry point is a no-op.
  rig.edge(4000, 1);
  sound_tick(rig.m);
  sound_clear(rig.m);
  sound_reconfigure(rig.m);
  EXPECT_EQ(out.stream_opens, 2);
}

} // namespace
} // namespace kite::test
