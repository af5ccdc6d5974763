// The transport: the position model, commands in every state, the winding tick with its
// ends, and the counter and state texts of the status line.
#include "tape_fixtures.h"

#include "sound/audio_record.h"
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <functional>

namespace kite::test {
namespace {

// A machine with a wave of n samples in the deck.
struct Deck : TapeMachine {
  // Writes a mono wave of `samples` equal bytes at `rate` and loads it with flag 0, which leaves
  // the tape writable; flag 1 makes `tape_record` fail, as the record test shows.
  explicit Deck(size_t samples = 100000, uint32_t rate = 22050, uint8_t value = 100) {
    std::string path = write("tape.wav", wave_of(std::vector<uint8_t>(samples, value), rate));
    EXPECT_EQ(tape_change(m, path.c_str(), 0), kTapeWav);
  }
  // Reports the stored position from `tape_query`, not the live play position; a read served from
  // the cache leaves it unchanged, so it can lag behind `tape_play_position`.
  uint32_t position() const {
    uint32_t p;
    tape_query(m, &p);
    return p;
  }
  int state() const { return tape_query(m); }
  std::string counter() const {
    char text[64];
    tape_counter_text(m, text, sizeof text);
    return text;
  }
};

// Expected samples come from clocks x rate / 22050, truncated, then x pitch, split into whole
// samples and a remainder by 10000. For example, 250 clocks at 22050 with pitch 60 gives 15000,
// which is 1 sample with fraction 5000. The 12345 clocks before `tape_play` must not count, so
// every result is 44 plus the expected samples.
TEST(TapeDeck, PositionModel) {
  struct Case {
    uint32_t rate;
    int pitch;
    uint64_t clocks;
    int64_t samples, fraction;
  };
  const Case cases[] = {
      {22050, 60, 4000000, 24000, 0}, // one second at 4 MHz
      {44100, 60, 4000000, 48000, 0}, {22050, 60, 250, 1, 5000},
      {11025, 100, 1000, 5, 0},       {8000, 60, 7, 0, 120}, // 7 x 8000 / 22050 = 2, then x 60
  };
  for (const Case& c : cases) {
    Deck d(10, c.rate);
    d.m.ctx.tape.tapePitch = c.pitch;
    d.advance(12345);
    ASSERT_EQ(tape_play(d.m), 0);
    d.advance(c.clocks);
    int64_t fraction;
    EXPECT_EQ(tape_play_position(d.m, &fraction), 44 + c.samples) << c.rate << " " << c.clocks;
    EXPECT_EQ(fraction, c.fraction);
  }
}

// Every field is at its maximum and 2^62 clocks pass. The position must still grow past the data
// start, and the next port read must find the end and stop the deck.
TEST(TapeDeck, AbsurdRatesAndPitchesDoNotOverflow) {
  // The reader refuses such a rate; the arithmetic holds even so.
  Deck d(10);
  d.m.tape.sample_rate = 0xFFFFFFFF;
  d.m.ctx.tape.tapePitch = 0x7FFFFFFF;
  tape_play(d.m);
  d.advance(uint64_t{1} << 62);
  EXPECT_GT(tape_play_position(d.m), 44);
  EXPECT_EQ(d.port_e1() & 0x40, 0); // the end of the tape
  EXPECT_EQ(d.state(), kTapeStopped);
}

// After 1500 samples, a read stores 44 + 1500; the next 300 samples come from the cache without
// storing anything. A second play restarts from the stored 44 + 1500, so those 300 samples are
// read again, and the deck stays in play.
TEST(TapeDeck, PlayWhilePlayingStepsBackToTheLastCacheBlock) {
  Deck d;
  d.m.ctx.tape.tapePitch = 100; // one sample per 100 clocks
  tape_play(d.m);
  d.advance(100 * 1500);
  d.port_e1(); // reads at 44 + 1500: the cache now starts there
  EXPECT_EQ(d.position(), 44u + 1500);
  d.advance(100 * 300);
  d.port_e1();
  EXPECT_EQ(d.position(), 44u + 1500); // a cache hit does not move the stored position
  tape_play(d.m);
  EXPECT_EQ(tape_play_position(d.m), 44 + 1500);
  EXPECT_EQ(d.state(), kTapePlaying);
}

// With no tape, every command returns -1, `tape_query` returns -1 and the state stays stopped.
TEST(TapeDeck, CommandsWithoutATapeDoNothing) {
  TapeMachine t;
  for (int (*command)(Machine&) :
       {tape_play, tape_record, tape_fast_forward, tape_rewind, tape_rewind_to_head}) {
    EXPECT_EQ(command(t.m), -1);
    EXPECT_EQ(tape_query(t.m), -1);
    EXPECT_EQ(t.m.tape.state.load(), kTapeStopped);
  }
  EXPECT_EQ(tape_eject(t.m, 1), -1);
  // The outputs start at 9 and 0, so the checks below show that the query zeroes each position and
  // flag and reports 22050 for both rates.
  uint32_t pos = 9, end = 9, start = 9, rate = 0, reference = 0;
  int at_end = 9;
  EXPECT_EQ(tape_query(t.m, &pos, &end, &start, &at_end, &rate, &reference), -1);
  EXPECT_EQ(pos + end + start + static_cast<uint32_t>(at_end), 0u);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(reference, 22050u);
}

// With `tapeff_ignore` set, fast forward still returns success but leaves the deck stopped, while
// rewind is not affected.
TEST(TapeDeck, FastForwardCanBeIgnored) {
  Deck d;
  d.m.ctx.tape.tapeff_ignore = 1;
  EXPECT_EQ(tape_fast_forward(d.m), 0);
  EXPECT_EQ(d.state(), kTapeStopped);
  EXPECT_EQ(tape_rewind(d.m), 0);
  EXPECT_EQ(d.state(), kTapeRewind);
}

// A tick moves the tape only once 40000 clocks have gathered. Each slice moves 40000 x 16 x 60 /
// 10000 = 3840 samples, forward or back, so one rewind slice takes 44 + 7680 back to 44 + 3840.
TEST(TapeDeck, WindingTickMovesTheTapeSixteenTimesFaster) {
  Deck d;
  tape_fast_forward(d.m);
  d.advance(39999);
  tape_tick(d.m);
  EXPECT_EQ(d.position(), 44u); // under one 4 MHz slice: not yet
  d.advance(1);
  tape_tick(d.m);
  EXPECT_EQ(d.position(), 44u + 3840); // 40000 clocks x 16 x 60 / 10000
  d.advance(40000);
  tape_tick(d.m);
  EXPECT_EQ(d.position(), 44u + 2 * 3840);

  tape_rewind(d.m);
  d.advance(40000);
  tape_tick(d.m);
  EXPECT_EQ(d.position(), 44u + 3840);
}

// With 5000 samples, the first slice reaches 3840 and the second clamps at 44 + 5000, then stops
// and sets `at_end`. Mode 0 then shows under a tenth of a counter unit plus "-END", and mode 3
// shows raw byte offsets. Rewinding clamps at 44 and clears `at_end`.
TEST(TapeDeck, WindingStopsAtEitherEnd) {
  Deck d(5000);
  tape_fast_forward(d.m);
  for (int i = 0; i < 3 && d.state() == kTapeFastForward; ++i) {
    d.advance(40000);
    tape_tick(d.m);
  }
  EXPECT_EQ(d.state(), kTapeStopped);
  EXPECT_EQ(d.position(), 44u + 5000);
  EXPECT_EQ(d.m.tape.at_end.load(), 1);
  EXPECT_EQ(d.counter(), "(000.0-END/000.0) ");
  d.m.ctx.tape.tapecounter_mode = 3;
  EXPECT_EQ(d.counter(), "(5044-END/5044) ");

  tape_rewind(d.m);
  for (int i = 0; i < 3 && d.state() == kTapeRewind; ++i) {
    d.advance(40000);
    tape_tick(d.m);
  }
  EXPECT_EQ(d.state(), kTapeStopped);
  EXPECT_EQ(d.position(), 44u);
  EXPECT_EQ(d.m.tape.at_end.load(), 0);
  EXPECT_EQ(d.counter(), "(044/5044) ");
}

TEST(TapeDeck, RewindToHead) {
  Deck d;
  tape_play(d.m);
  d.advance(4000000);
  d.port_e1();
  EXPECT_GT(d.position(), 44u);
  EXPECT_EQ(tape_rewind_to_head(d.m), 0);
  EXPECT_EQ(d.state(), kTapeStopped);
  EXPECT_EQ(d.position(), 44u);
}

TEST(TapeDeck, RecordOnlyOnWritableTapes) {
  Deck d;
  EXPECT_EQ(tape_record(d.m), 0);
  EXPECT_EQ(d.state(), kTapeRecording);
  EXPECT_EQ(tape_record(d.m), 0);
  EXPECT_EQ(tape_stop(d.m), 0);
  EXPECT_EQ(d.state(), kTapeStopped);
  EXPECT_TRUE(tape_is_loaded(d.m));

  std::string path = d.write("ro.wav", wave_of({1, 2, 3}));
  ASSERT_EQ(tape_change(d.m, path.c_str(), 1), kTapeWav);
  EXPECT_EQ(tape_record(d.m), -1);
  EXPECT_EQ(d.state(), kTapeStopped);
}

TEST(TapeDeck, CounterTexts) {
  struct Case {
    int mode, mzmode;
    uint32_t rate, position; // position relative to the data start
    int speed_2000, speed_80b, speed_2500;
    const char* text;
  };
  // 1000044 bytes in all, 1000000 samples; the counter in tenths is
  // samples x 22050 x 10 / rate / divisor.
  const Case cases[] = {
      {0, 0, 22050, 585000, 58500, 56000, 70500, "(010.0/017.0) "},
      {0, 1, 22050, 560000, 58500, 56000, 70500, "(010.0/017.8) "},
      {1, 0, 22050, 705000, 58500, 56000, 70500, "(010.0/014.1) "},
      {0, 0, 44100, 585000, 58500, 56000, 70500, "(005.0/008.5) "},
      {2, 0, 22050, 1456, 58500, 56000, 70500, "(002/1000) "},
      {3, 0, 22050, 7, 58500, 56000, 70500, "(051/1000044) "},
      // Nothing to divide by: raw offsets.
      {0, 0, 22050, 7, 0, 56000, 70500, "(051/1000044) "},
      {1, 0, 22050, 7, 58500, 56000, 0, "(051/1000044) "},
      {0, 0, 0, 7, 58500, 56000, 70500, "(051/1000044) "},
  };
  for (const Case& c : cases) {
    Deck d(1000000, c.rate ? c.rate : 22050);
    d.m.tape.sample_rate = c.rate; // 0 no longer loads; the counter copes even so
    d.m.ctx.tape.tapecounter_mode = c.mode;
    d.m.ctx.run.mzmode = c.mzmode;
    d.m.ctx.tape.tape_countspeed_2000 = c.speed_2000;
    d.m.ctx.tape.tape_countspeed_80B = c.speed_80b;
    d.m.ctx.tape.tape_countspeed_2500 = c.speed_2500;
    d.m.tape.recorded_pos = 44 + c.position;
    EXPECT_EQ(d.counter(), c.text) << c.mode << " " << c.rate;
  }
}

// The first six characters are "CAS:", a state mark ('+' stopped, '*' play, 'W' record, '>' and
// '<' winding), then '(' on a writable tape or 'r' on a read-only one.
TEST(TapeDeck, StateField) {
  Deck d;
  char text[64];
  auto field = [&] {
    tape_status_text(d.m, text, sizeof text);
    return std::string(text, 6);
  };
  EXPECT_EQ(field(), "CAS:+(");
  tape_play(d.m);
  EXPECT_EQ(field(), "CAS:*(");
  tape_record(d.m);
  EXPECT_EQ(field(), "CAS:W(");
  tape_fast_forward(d.m);
  EXPECT_EQ(field(), "CAS:>(");
  tape_rewind(d.m);
  EXPECT_EQ(field(), "CAS:<(");
  std::string path = d.write("ro.wav", wave_of({1}));
  tape_change(d.m, path.c_str(), 1);
  EXPECT_EQ(field(), "CAS:+r");
  tape_eject(d.m, 1);
  tape_status_text(d.m, text, sizeof text);
  EXPECT_STREQ(text, "CAS:-(-/-) ");
}

// The processor runs flat out while a tape plays without the speaker, and at its own speed
// in every other case.
TEST(TapeDeck, ClockPolicy) {
  // `nowZ80Clock` is the speed chosen by the user and `z80MaxClock` is the flat-out speed the deck
  // switches to.
  Deck d(1000);
  d.m.ctx.clock.nowZ80Clock = 4000;
  d.m.ctx.clock.z80MaxClock = 400000;
  z80_set_clock(d.m.cpu, 4000);
  tape_play(d.m);
  EXPECT_EQ(z80_get_clock(d.m.cpu), 400000);
  z80_set_clock(d.m.cpu, 4000); // the user picks another speed: the next read corrects it
  d.port_e1();
  EXPECT_EQ(z80_get_clock(d.m.cpu), 400000);
  d.advance(4000000); // far past the end of 1000 samples
  d.port_e1();
  EXPECT_EQ(tape_query(d.m), kTapeStopped);
  EXPECT_EQ(z80_get_clock(d.m.cpu), 4000);

  // Rewinding to the head makes the spent tape playable again for the speaker cases.
  tape_rewind_to_head(d.m);
  d.m.ctx.tape.tapespeaker = 1;
  tape_play(d.m);
  EXPECT_EQ(z80_get_clock(d.m.cpu), 4000);
  d.m.ctx.tape.tapespeaker = 0;
  tape_play(d.m);
  EXPECT_EQ(z80_get_clock(d.m.cpu), 400000);
  tape_stop(d.m);
  EXPECT_EQ(z80_get_clock(d.m.cpu), 4000);

  // Even when the clock is set to the maximum, a winding tick puts it back to the user speed.
  z80_set_clock(d.m.cpu, 400000);
  tape_fast_forward(d.m);
  d.advance(40000);
  tape_tick(d.m);
  EXPECT_EQ(z80_get_clock(d.m.cpu), 4000);
}

// A deck whose effect sounds go to a recording device.
struct SoundingDeck : Deck {
  RecordingAudioOut out;
  // The temporary program directory gets a short wave for every effect, so `sound_start` finds
  // them all and each started effect is recorded in `out`.
  explicit SoundingDeck(int mzmode) {
    m.ctx.run.mzmode = mzmode;
    m.program_dir = dir.path().string();
    for (int i = 0; i < kSoundEffectCount; ++i)
      write(sound_effect_file(static_cast<SoundEffect>(i)), wave_of({128, 130, 126}));
    m.sound.out = &out;
    EXPECT_EQ(sound_start(m), 1);
  }
  // The tape is unloaded while sound is still running, before `sound_end`.
  ~SoundingDeck() {
    tape_unload(m);
    sound_end(m);
  }
  // Effects started since the last call.
  std::vector<SoundEffect> played() {
    std::vector<SoundEffect> v;
    for (int id : out.plays) v.push_back(static_cast<SoundEffect>(id));
    out.plays.clear();
    return v;
  }
};

// Each step runs one action and compares the effects it started, in order. The 2000 table shows
// that a change of motion sounds a stop first, except from halt into winding; the 80B table uses
// its play effect to start winding.
TEST(TapeDeck, EffectMoments) {
  using E = SoundEffect;
  using Steps = std::vector<std::pair<std::function<void(SoundingDeck&)>, std::vector<E>>>;
  auto play = [](SoundingDeck& d) { tape_play(d.m); };
  auto stop = [](SoundingDeck& d) { tape_stop(d.m); };
  auto ff = [](SoundingDeck& d) { tape_fast_forward(d.m); };
  auto rew = [](SoundingDeck& d) { tape_rewind(d.m); };
  auto head = [](SoundingDeck& d) { tape_rewind_to_head(d.m); };
  auto record = [](SoundingDeck& d) { tape_record(d.m); };
  auto ticks = [](SoundingDeck& d) {
    for (int i = 0; i < 10; ++i) tape_tick(d.m);
  };
  auto ignore_ff = [](SoundingDeck& d) {
    d.m.ctx.tape.tapeff_ignore = 1;
    tape_fast_forward(d.m);
  };
  auto eject = [](SoundingDeck& d) { tape_eject(d.m, 1); };

  const Steps mz2000 = {
      {play, {E::CmtPlay2000}},
      {play, {}},                // already playing
      {ff, {E::CmtFfStart2000}}, // through a halt: no stop sound
      {ticks, {E::CmtFf2000}},
      {rew, {E::CmtFfStart2000}},
      {ticks, {E::CmtRew2000}},
      {play, {E::CmtStop2000, E::CmtPlay2000}},
      {record, {E::CmtStop2000, E::CmtPlay2000}},
      {stop, {E::CmtStop2000}},
      {stop, {}},
      {head, {E::CmtStop2000}}, // even when stopped
      {ignore_ff, {E::CmtFfStart2000}},
      {eject, {E::CmtEject2000}},
  };
  const Steps mz80b = {
      {play, {E::CmtPlay80b}},   {ff, {E::CmtPlay80b}},   {ticks, {E::CmtFf80b}},
      {rew, {E::CmtPlay80b}},    {ticks, {E::CmtRew80b}}, {stop, {E::CmtStop80b}},
      {eject, {E::CmtEject80b}},
  };
  for (int mzmode : {0, 1}) {
    SoundingDeck d(mzmode);
    // Discards anything started while the deck was set up, so step 0 sees only its own effects.
    d.played();
    int step = 0;
    for (const auto& [action, expected] : mzmode ? mz80b : mz2000) {
      action(d);
      EXPECT_EQ(d.played(), expected) << "model " << mzmode << " step " << step;
      ++step;
    }
  }
}

} // namespace
} // namespace kite::test
