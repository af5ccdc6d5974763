// The tape signal: port E1's cassette bits in every deck state, the play level with its
// interpolation and hysteresis, winding reads, and what recording writes into the wave.
#include "tape_fixtures.h"

#include "machine/ports.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <tuple>

namespace kite::test {
namespace {

constexpr uint8_t kBit3 = 0x08, kBit4 = 0x10, kBit5 = 0x20, kBit6 = 0x40;

// The level a read gives at sample p plus the fraction f (of 10000), coming from `level`:
// the samples interpolated, then the hysteresis around the threshold.
int expected_level(const std::vector<uint8_t>& tape, size_t p, int64_t f, int threshold,
                   int level) {
  const int s0 = tape[p], s1 = tape[p + 1];
  const int64_t u = s1 >= s0 ? s0 + (s1 - s0) * f / 10000 : s0 - (s0 - s1) * f / 10000;
  if (u >= threshold + 3) return 0;
  if (u <= threshold) return 1;
  return level;
}

// A machine with the given samples in the deck, at pitch 100: one sample every 100 clocks,
// and a clock count of 100 k + j lands on sample k with the fraction j x 100.
struct Signal : TapeMachine {
  std::string file;
  explicit Signal(std::vector<uint8_t> samples) {
    m.ctx.tape.tapePitch = 100;
    file = write("tape.wav", wave_of(std::move(samples)));
    EXPECT_EQ(tape_change(m, file.c_str(), 0), kTapeWav);
  }
  int state() const { return tape_query(m); }
  // Samples of the file on disk from the data start.
  std::vector<uint8_t> samples() const {
    std::vector<uint8_t> v = read_file(file);
    return std::vector<uint8_t>(v.begin() + 44, v.end());
  }
  // Port E1 read that many clocks after the base point.
  uint8_t read_at(uint64_t clocks_from_base) {
    m.cpu.clock = m.tape.base_clock.load() + clocks_from_base;
    return port_e1(0xFF);
  }
  int level_at(uint64_t clocks_from_base) { return (read_at(clocks_from_base) & kBit6) ? 1 : 0; }
};

TEST(TapeSignal, BitsWithoutATape) {
  TapeMachine t;
  for (uint8_t previous : {uint8_t{0x00}, uint8_t{0xFF}}) {
    uint8_t v = t.port_e1(previous);
    EXPECT_EQ(v & (kBit4 | kBit5), kBit4 | kBit5);
    EXPECT_EQ(v & kBit6, previous & kBit6); // the last level stays
  }
}

TEST(TapeSignal, BitsOfAStoppedDeck) {
  Signal s({0, 0, 0});
  uint8_t v = s.port_e1(0xFF);
  EXPECT_EQ(v & (kBit3 | kBit4 | kBit5 | kBit6), kBit3);
  std::string path = s.write("ro.wav", wave_of({0}));
  tape_change(s.m, path.c_str(), 1);
  EXPECT_EQ(s.port_e1(0xFF) & (kBit4 | kBit5), kBit4);
}

// Samples read one after another at fraction 0: T + 3 reads 0, T reads 1, and the two
// values between keep the level before.
TEST(TapeSignal, PlayLevelHysteresis) {
  const std::vector<uint8_t> tape = {131, 129, 130, 128, 129, 130, 131, 0, 255, 255};
  const int expected[] = {0, 0, 0, 1, 1, 1, 0, 1};
  for (int reverse : {0, 1}) {
    Signal s(tape);
    s.m.ctx.tape.tapemode_reverse = reverse;
    tape_play(s.m);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(s.level_at(100 * k), expected[k] ^ reverse) << k;
  }
}

TEST(TapeSignal, PlayLevelInterpolatesBetweenSamples) {
  struct Case {
    uint8_t s0, s1;
    int fraction_percent;
    int level;
  };
  // Threshold 147: u >= 150 reads 0, u <= 147 reads 1.
  const Case cases[] = {
      {100, 200, 40, 1}, // u = 140
      {100, 200, 50, 0}, // u = 150
      {200, 100, 50, 0}, // u = 150
      {200, 100, 60, 1}, // u = 140
      {200, 100, 0, 0},  // u = 200
      {100, 200, 99, 0}, // u = 199
  };
  for (const Case& c : cases) {
    Signal s({c.s0, c.s1, 255});
    s.m.ctx.tape.tapeThreshold = 147;
    tape_play(s.m);
    EXPECT_EQ(s.level_at(static_cast<uint64_t>(c.fraction_percent)), c.level)
        << int(c.s0) << "->" << int(c.s1) << " at " << c.fraction_percent << "%";
  }
}

// Reads at every clock, and at uneven steps, across slopes of every steepness: each read
// gives the level the rule gives at its own moment (interpolation and hysteresis), however
// long the deck keeps an answer between level changes.
TEST(TapeSignal, EveryReadFollowsTheRuleAtItsMoment) {
  std::vector<uint8_t> tape;
  for (unsigned i = 0; i < 300; ++i)
    tape.push_back(static_cast<uint8_t>((i * 37 + i * i % 101) & 0xFF));
  for (const auto& [rate, pitch, step] :
       {std::tuple{22050u, 60, 1u}, std::tuple{44100u, 53, 7u}, std::tuple{11025u, 110, 29u}}) {
    Signal s(tape);
    s.m.ctx.tape.tapePitch = pitch;
    if (rate != 22050) {
      s.file = s.write("tape2.wav", wave_of(tape, rate));
      ASSERT_EQ(tape_change(s.m, s.file.c_str(), 0), kTapeWav);
    }
    tape_play(s.m);
    int level = s.m.tape.read_level;
    const int threshold = s.m.ctx.tape.tapeThreshold;
    for (uint64_t c = 0;; c += step) {
      const int64_t t = static_cast<int64_t>(c * rate / 22050) * pitch;
      const size_t p = static_cast<size_t>(t / 10000);
      const int64_t f = t % 10000;
      if (p + 1 >= tape.size()) break;
      level = expected_level(tape, p, f, threshold, level);
      ASSERT_EQ(s.level_at(c), level) << "rate " << rate << ", clock " << c;
    }
  }
}

// The same through the PPI's port E1h, which keeps its last answer for as long as it holds:
// every read still gives the level of its own moment, and a start or a stop through port E0h
// shows in the very next read.
TEST(TapeSignal, PortE1FollowsTheSignalAndTheKeys) {
  std::vector<uint8_t> tape;
  for (unsigned i = 0; i < 300; ++i)
    tape.push_back(static_cast<uint8_t>((i * 37 + i * i % 101) & 0xFF));
  Signal s(tape);
  Z80& cpu = s.m.cpu;
  io_port_reset(s.m, false); // the MZ-2000's ports, the PPI at E0h-E3h among them
  z80_out(cpu, 0xE3, 0x0D);  // port C bit 6 = 1: the start key plays
  cpu.clock = 5000;
  EXPECT_EQ(z80_in(cpu, 0xE1) & (kBit3 | kBit6), kBit3) << "stopped";
  z80_out(cpu, 0xE0, 0xFB); // start
  z80_out(cpu, 0xE0, 0xFF);
  ASSERT_EQ(s.state(), kTapePlaying);
  const uint64_t base = s.m.tape.base_clock.load();
  const int threshold = s.m.ctx.tape.tapeThreshold;
  int level = s.m.tape.read_level;
  for (uint64_t c = 0;; c += 3) {
    const size_t p = static_cast<size_t>(c / 100);
    const int64_t f = static_cast<int64_t>(c % 100) * 100;
    if (p + 1 >= tape.size()) break;
    level = expected_level(tape, p, f, threshold, level);
    cpu.clock = base + c;
    ASSERT_EQ((z80_in(cpu, 0xE1) & kBit6) != 0, level != 0) << "clock " << c;
    if (c == 150 * 100 + 30) { // stop and start again at the same clock count
      z80_out(cpu, 0xE0, 0xF7);
      ASSERT_EQ(z80_in(cpu, 0xE1) & (kBit3 | kBit6), kBit3) << "stopped at " << c;
      z80_out(cpu, 0xE0, 0xFB);
      z80_out(cpu, 0xE0, 0xFF);
      ASSERT_EQ(s.m.tape.base_clock.load(), base + c);
      break;
    }
  }
  ASSERT_EQ(s.state(), kTapePlaying);
}

TEST(TapeSignal, PlaySetsBit3OnlyOnTheMz2000AndStopsAtTheEnd) {
  for (int mzmode : {0, 1}) {
    Signal s({0, 0, 0});
    s.m.ctx.run.mzmode = mzmode;
    tape_play(s.m);
    uint8_t v = s.port_e1(0xFF);
    EXPECT_EQ(v & kBit6, kBit6);
    EXPECT_EQ(v & kBit3, mzmode ? kBit3 : 0);
    // Sample 2 has no successor: that is the end of the tape.
    s.m.cpu.clock += 200;
    v = s.port_e1(0xFF);
    EXPECT_EQ(v & (kBit3 | kBit6), kBit3);
    EXPECT_EQ(s.state(), kTapeStopped);
    uint32_t pos, end;
    int at_end;
    tape_query(s.m, &pos, &end, nullptr, &at_end);
    EXPECT_EQ(pos, end);
    EXPECT_EQ(at_end, 1);
  }
}

TEST(TapeSignal, RecordingLeavesTheReadBitAlone) {
  Signal s({0, 0, 0});
  tape_record(s.m);
  for (uint8_t previous : {uint8_t{0x00}, uint8_t{0xFF}}) {
    uint8_t v = s.port_e1(previous);
    EXPECT_EQ(v & kBit6, previous & kBit6);
    EXPECT_EQ(v & (kBit3 | kBit4 | kBit5), 0);
  }
}

// Winding reads a plain threshold at sixteen times the speed, never reversed.
TEST(TapeSignal, WindingReadsAndEnds) {
  std::vector<uint8_t> tape(4000, 200);
  for (size_t i = 1600; i < 3200; ++i) tape[i] = 10;
  for (int reverse : {0, 1}) {
    Signal s(tape);
    s.m.ctx.tape.tapemode_reverse = reverse;
    tape_fast_forward(s.m);
    // 16 samples per 100 clocks at pitch 100.
    EXPECT_EQ(s.level_at(100 * 50), 0);  // sample 800
    EXPECT_EQ(s.level_at(100 * 150), 1); // sample 2400
    EXPECT_EQ(s.state(), kTapeFastForward);
    uint32_t pos;
    tape_query(s.m, &pos);
    EXPECT_EQ(pos, 44u + 2400);
    uint8_t v = s.read_at(100 * 300); // sample 4800: past the end
    EXPECT_EQ(v & kBit3, kBit3);
    EXPECT_EQ(s.state(), kTapeStopped);
    EXPECT_EQ(s.m.tape.at_end.load(), 1);

    tape_rewind(s.m);
    EXPECT_EQ(s.level_at(100 * 100), 1); // 1600 back: sample 2400
    v = s.read_at(100 * 300);            // past the head
    EXPECT_EQ(v & kBit3, 0);
    EXPECT_EQ(s.state(), kTapeStopped);
    EXPECT_EQ(s.m.tape.at_end.load(), 0);
    tape_query(s.m, &pos);
    EXPECT_EQ(pos, 44u);
  }
}

TEST(TapeSignal, SampleCache) {
  std::vector<uint8_t> tape(3000);
  for (size_t i = 0; i < tape.size(); ++i) tape[i] = static_cast<uint8_t>(i);
  Signal s(tape);
  uint8_t v;
  ASSERT_TRUE(tape_sample_at(s.m, 44 + 10, v));
  EXPECT_EQ(v, 10);
  uint32_t pos;
  tape_query(s.m, &pos);
  EXPECT_EQ(pos, 44u + 10); // a refill stores the offset that missed
  ASSERT_TRUE(tape_sample_at(s.m, 44 + 1033, v));
  EXPECT_EQ(v, static_cast<uint8_t>(1033));
  tape_query(s.m, &pos);
  EXPECT_EQ(pos, 44u + 10); // a hit does not
  // Crossing the block's end keeps the sample before it: play reads both.
  ASSERT_TRUE(tape_sample_at(s.m, 44 + 10 + 1024, v));
  tape_query(s.m, &pos);
  EXPECT_EQ(pos, 44u + 10 + 1024);
  ASSERT_TRUE(tape_sample_at(s.m, 44 + 10 + 1023, v));
  EXPECT_EQ(v, static_cast<uint8_t>(1033));
  tape_query(s.m, &pos);
  EXPECT_EQ(pos, 44u + 10 + 1024);
  ASSERT_TRUE(tape_sample_at(s.m, 44 + 2999, v));
  EXPECT_FALSE(tape_sample_at(s.m, 44 + 3000, v));
  EXPECT_EQ(v, 128);
  EXPECT_FALSE(tape_sample_at(s.m, -1, v));
}

// Writes at known clocks (pitch 100: a write 100 t + j clocks after the start lands on
// sample t with the fraction j x 100).
struct Recorder : Signal {
  explicit Recorder(size_t samples = 20) : Signal(std::vector<uint8_t>(samples, 7)) {
    tape_record(m);
    start = m.cpu.clock;
  }
  uint64_t start = 0;
  void write_at(uint64_t clocks, int bit) {
    m.cpu.clock = start + clocks;
    tape_write_bit(m, bit);
  }
  void stop_at(uint64_t clocks) {
    m.cpu.clock = start + clocks;
    tape_stop(m);
  }
};

TEST(TapeRecording, LevelsGapsAndTheDecayToTheCentre) {
  Recorder r;
  r.write_at(1000, 1); // sample 10
  r.stop_at(20000);    // carries the level to sample 200
  std::vector<uint8_t> s = r.samples();
  ASSERT_EQ(s.size(), 202u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s[i], 128) << i;   // centre before the first write
  for (int i = 10; i < 76; ++i) EXPECT_EQ(s[i], 64) << i;   // the level, then 64 + 1 more
  for (int i = 76; i < 200; ++i) EXPECT_EQ(s[i], 128) << i; // decayed to the write centre
  EXPECT_EQ(s[200], 64);
  EXPECT_EQ(s[201], 64);

  // The sizes follow the longer wave; the deck reads the file again.
  std::vector<uint8_t> file = read_file(r.file);
  EXPECT_EQ(get32(file, 40), 202u);
  EXPECT_EQ(get32(file, 4), file.size() - 8);
  uint32_t end;
  EXPECT_EQ(tape_query(r.m, nullptr, &end), kTapeStopped);
  EXPECT_EQ(end, file.size());
  EXPECT_TRUE(tape_is_writable(r.m));
}

TEST(TapeRecording, WritesInsideTheOldWaveKeepItsLength) {
  Recorder r(1000);
  r.write_at(500, 0);
  r.write_at(1000, 1);
  r.stop_at(1200);
  std::vector<uint8_t> s = r.samples();
  ASSERT_EQ(s.size(), 1000u);
  const uint8_t expected[] = {128, 192, 192, 192, 192, 192, 64, 64, 64, 64, 7};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(s[4 + i], expected[i]) << i;
  EXPECT_EQ(get32(read_file(r.file), 40), 1000u);
}

TEST(TapeRecording, ReverseAmplitudeAndCentre) {
  Recorder r;
  r.m.ctx.tape.tapemode_reverse = 1;
  r.m.ctx.tape.writeThreshold = 100;
  r.m.ctx.tape.amplitudeRange = 200;
  r.write_at(100, 1);
  r.write_at(300, 0);
  r.stop_at(500);
  std::vector<uint8_t> s = r.samples();
  // Reversed: 1 writes centre + amplitude (held at 255), 0 centre - amplitude (held at 0).
  EXPECT_EQ(s[1], 255);
  EXPECT_EQ(s[2], 255);
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(s[5], 0);
}

TEST(TapeRecording, InterpolatedTransitions) {
  Recorder r;
  r.m.ctx.tape.tapewrite_interpolation = 1;
  r.write_at(100, 1); // the first write has no earlier one to lean on: 64
  r.write_at(350, 0); // sample 3 at fraction 0.5 between 64 and 192
  r.write_at(560, 0); // the same bit again: no transition sample
  r.write_at(725, 1); // sample 7 at 0.25 from 192 down to 64
  r.stop_at(1000);
  std::vector<uint8_t> s = r.samples();
  EXPECT_EQ(s[1], 64);
  EXPECT_EQ(s[3], 128);
  EXPECT_EQ(s[4], 192);
  EXPECT_EQ(s[5], 192);
  EXPECT_EQ(s[6], 192);
  EXPECT_EQ(s[7], 64 + 128 * 2500 / 10000);
  EXPECT_EQ(s[8], 64);
}

TEST(TapeRecording, RecordingAgainAfterAStopContinuesWhereItStopped) {
  Recorder r;
  r.write_at(100, 1);
  r.stop_at(300);
  uint32_t pos;
  tape_query(r.m, &pos);
  EXPECT_EQ(pos, 44u + 4); // the last sample the finish wrote
  tape_record(r.m);
  r.start = r.m.cpu.clock;
  r.write_at(100, 0);
  r.stop_at(200);
  std::vector<uint8_t> s = r.samples();
  EXPECT_EQ(s[3], 64);
  EXPECT_EQ(s[4], 128); // the new run starts from the centre at its base
  EXPECT_EQ(s[5], 192);
  EXPECT_EQ(s[7], 192);
}

// A full disk: the write that fails stops the deck; what was written stays, with sizes
// that match it, and the tape can be played again.
TEST(TapeRecording, AFullDiskStopsTheDeck) {
  Recorder r;
  const size_t before = read_file(r.file).size();
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = before + 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  r.write_at(100, 1);
  r.write_at(30000, 0); // 300 samples on: past the limit
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(tape_query(r.m), kTapeStopped);
  EXPECT_TRUE(tape_is_loaded(r.m));
  std::vector<uint8_t> file = read_file(r.file);
  EXPECT_EQ(file.size(), before + 100);
  EXPECT_EQ(get32(file, 40), file.size() - 44);
  EXPECT_EQ(get32(file, 4), file.size() - 8);
  EXPECT_EQ(tape_play(r.m), 0);
}

// The deck reopens its file when recording starts and stops; when the file has gone, the
// tape is ejected with a message instead.
TEST(TapeRecording, ReopenFailuresEjectTheTape) {
  for (bool at_stop : {false, true}) {
    TapeMachine t;
    std::filesystem::create_directory(t.dir / "gone");
    const std::string path = t.write("gone/tape.wav", wave_of({1, 2, 3}));
    ASSERT_EQ(tape_change(t.m, path.c_str(), 0), kTapeWav);
    if (at_stop) {
      ASSERT_EQ(tape_record(t.m), 0);
      t.advance(1000);
      tape_write_bit(t.m, 1);
    }
    std::filesystem::remove_all(t.dir / "gone");
    int result = at_stop ? tape_stop(t.m) : tape_record(t.m);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(tape_is_loaded(t.m));
    ASSERT_EQ(t.fe.messages.size(), 1u);
    EXPECT_EQ(t.fe.messages[0].text,
              at_stop ? "MTI/WAV file read open error" : "MTI/WAV file write open error");
    EXPECT_EQ(t.fe.messages[0].title, "Tape Record");
  }
}

} // namespace
} // namespace kite::test
