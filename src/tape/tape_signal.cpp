// The tape signal: samples of the wave image turned into the read-data bit of port E1, and
// the write-data bit of port E2 turned into samples, all timed by the processor's clock.
#include "tape/tape_internal.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace kite {

using namespace tape_detail;

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

constexpr uint8_t kBit3 = 0x08, kBit4 = 0x10, kBit5 = 0x20, kBit6 = 0x40;

// Offsets a wave can hold: its sizes are 32-bit fields.
constexpr int64_t kMaxEnd = 0xFFFFFFFF;

// The end of the tape during play: the deck stops there by itself.
void stop_at_end(Machine& m) {
  TapeDeck& d = m.tape;
  effect(m, Moment::Stop);
  normal_clock(m);
  resync_sound(m);
  d.state.store(kTapeStopped, relaxed);
  d.at_end.store(1, relaxed);
  d.recorded_pos.store(d.end.load(relaxed), relaxed);
}

// The decided play level: interpolated between two samples, with a hysteresis band of
// two values above the threshold.
int play_level(Machine& m, uint8_t s0, uint8_t s1, int64_t fraction) {
  TapeDeck& d = m.tape;
  int64_t u = s1 >= s0 ? s0 + (s1 - s0) * fraction / 10000 : s0 - (s0 - s1) * fraction / 10000;
  int64_t threshold = m.ctx.tape.tapeThreshold;
  int level = d.read_level;
  if (u >= threshold + 3)
    level = 0;
  else if (u <= threshold)
    level = 1;
  d.read_level = level;
  return m.ctx.tape.tapemode_reverse ? level ^ 1 : level;
}

// The smallest clock count since the base point at which the play time reaches t (the
// inverse of play_time), or -1 when the rate or pitch leave nothing to invert.
int64_t clocks_for_play_time(const Machine& m, int64_t t) {
  const int64_t rate = m.tape.sample_rate.load(relaxed), pitch = m.ctx.tape.tapePitch;
  if (rate <= 0 || pitch <= 0) return -1;
  const int64_t steps = (t + pitch - 1) / pitch; // of rate / 22050 samples each
  return (steps * kTapeReferenceRate + rate - 1) / rate;
}

// Where the level turns inside the stretch from sample a to sample b, in ten-thousandths of
// it from its start; 10000 when it holds through (u falls to T or rises to T + 3).
int64_t turn_in_stretch(int level, int64_t a, int64_t b, int64_t threshold) {
  if (level == 0) {
    if (a <= threshold) return 0;
    if (b >= a) return 10000;
    return std::min<int64_t>(10000, ((a - threshold) * 10000 + (a - b) - 1) / (a - b));
  }
  if (a >= threshold + 3) return 0;
  if (b <= a) return 10000;
  return std::min<int64_t>(10000, ((threshold + 3 - a) * 10000 + (b - a) - 1) / (b - a));
}

// Keeps the bits decided at clock count `now` (play time t at sample p, level before
// reversal) for the clocks up to the next point where the level can change: where the
// interpolated sample crosses the other side of the hysteresis band, looking ahead through
// the samples the read cache holds (never up to the last one, where play ends).
void remember_play_answer(Machine& m, uint64_t now, int64_t delta, int64_t t, int64_t p, uint8_t s0,
                          uint8_t s1, int level, uint8_t value, bool mz2000) {
  TapeDeck& d = m.tape;
  TapeDeck::PlayAnswer& a = d.play_answer;
  a.until = 0; // nothing kept unless everything below is in range
  const int64_t rate = d.sample_rate.load(relaxed), pitch = m.ctx.tape.tapePitch;
  // Far from saturating arithmetic only: elsewhere every read works it out afresh.
  if (delta < 0 || delta > (int64_t{1} << 40) || rate <= 0 || rate > 1'000'000 || pitch <= 0 ||
      pitch > 10'000)
    return;
  const int64_t fraction = t % 10000, threshold = m.ctx.tape.tapeThreshold;
  int64_t next = 10000;      // the next sample
  if (level == 0 && s1 < s0) // falling: the level turns to 1 once u <= T
    next = std::min(next, ((s0 - threshold) * 10000 + (s0 - s1) - 1) / (s0 - s1));
  else if (level == 1 && s1 > s0) // rising: the level turns to 0 once u >= T + 3
    next = std::min(next, ((threshold + 3 - s0) * 10000 + (s1 - s0) - 1) / (s1 - s0));
  if (next <= fraction) return;
  int64_t stretch = 0; // stretches after the one of p
  if (next == 10000) {
    // The stretches from sample p + 1 on whose both ends the cache holds (`last` is the
    // latest sample that may end one: the tape's last, or the cache's).
    const int64_t last =
        std::min<int64_t>(d.end.load(relaxed) - 1, d.cache_start + d.cache_count - 1);
    const int64_t count = std::min<int64_t>(256, last - p - 1);
    if (d.cache_count > 0 && p + 1 >= d.cache_start && count > 0) {
      const uint8_t* c = d.cache + (p + 1 - d.cache_start);
      while (next == 10000 && stretch < count) {
        next = turn_in_stretch(level, c[stretch], c[stretch + 1], threshold);
        ++stretch;
      }
    }
  }
  const int64_t until = clocks_for_play_time(m, t - fraction + stretch * 10000 + next);
  if (until <= delta) return;
  a.from = now;
  a.until = now + static_cast<uint64_t>(until - delta);
  a.base_clock = d.base_clock.load(relaxed);
  a.slice_clocks = z80_slice_clocks(m.cpu);
  a.pitch = m.ctx.tape.tapePitch;
  a.threshold = m.ctx.tape.tapeThreshold;
  a.reverse = m.ctx.tape.tapemode_reverse;
  a.mzmode = m.ctx.run.mzmode.load(relaxed);
  a.writable = d.writable.load(relaxed);
  // While playing: bit 6 the level, bit 5 0, bit 4 1 when the tape cannot be written,
  // MZ-2000 bit 3 0.
  const uint8_t decided = static_cast<uint8_t>(kBit4 | kBit5 | kBit6 | (mz2000 ? kBit3 : 0));
  a.keep = static_cast<uint8_t>(~decided);
  a.set = static_cast<uint8_t>((value & kBit6) | (a.writable ? 0 : kBit4));
}

void read_playing(Machine& m, uint8_t& value, bool mz2000) {
  TapeDeck& d = m.tape;
  const uint64_t now = z80_clock_count(m.cpu);
  const int64_t delta = static_cast<int64_t>(now - d.base_clock.load(relaxed));
  const int64_t t = play_time(m, delta);
  const int64_t fraction = t % 10000;
  const int64_t p = static_cast<int64_t>(d.base_pos.load(relaxed)) + t / 10000;
  uint8_t s0, s1;
  bool playing;
  if (p >= 0 && p >= d.cache_start && p + 1 < d.cache_start + d.cache_count &&
      p + 1 < d.end.load(relaxed)) { // both in the cache
    s0 = d.cache[p - d.cache_start];
    s1 = d.cache[p + 1 - d.cache_start];
    playing = true;
  } else {
    playing = tape_sample_at(m, p, s0) && tape_sample_at(m, p + 1, s1);
  }
  int level = 0;
  if (playing) {
    value = static_cast<uint8_t>(value & ~kBit6) | (play_level(m, s0, s1, fraction) ? kBit6 : 0);
    level = d.read_level;
    if (mz2000) value &= static_cast<uint8_t>(~kBit3);
  } else {
    stop_at_end(m);
    value &= static_cast<uint8_t>(~kBit6);
    if (mz2000) value |= kBit3;
  }
  if (m.ctx.tape.tapespeaker) {
    normal_clock(m);
    beeper(m, (value & kBit6) ? 1 : 0);
  } else if (playing) {
    // Loading runs as fast as the host allows; once the tape has ended the machine goes
    // back to its own speed.
    set_cpu_clock(m, m.ctx.clock.z80MaxClock);
    remember_play_answer(m, now, delta, t, p, s0, s1, level, value, mz2000);
  }
}

// The bits of a read while playing that falls where the last answer still holds.
inline bool play_answer_holds(const Machine& m, uint64_t now) {
  const TapeDeck& d = m.tape;
  const TapeDeck::PlayAnswer& a = d.play_answer;
  return now >= a.from && now < a.until && a.base_clock == d.base_clock.load(relaxed) &&
         a.slice_clocks == m.cpu.slice_clocks.load(relaxed) && a.pitch == m.ctx.tape.tapePitch &&
         a.threshold == m.ctx.tape.tapeThreshold && a.reverse == m.ctx.tape.tapemode_reverse &&
         a.mzmode == m.ctx.run.mzmode.load(relaxed) && a.writable == d.writable.load(relaxed) &&
         !m.ctx.tape.tapespeaker;
}

// Fast forward and rewind: the signal at sixteen times the play speed, so that software
// can find the blanks between programs while winding.
void read_winding(Machine& m, uint8_t& value, bool mz2000, int state) {
  TapeDeck& d = m.tape;
  int64_t p = wind_position(m, state);
  d.recorded_pos.store(static_cast<uint32_t>(std::min(p, kMaxEnd)), relaxed);
  uint8_t s0 = 128, s1 = 128;
  bool found = tape_sample_at(m, p, s0) && tape_sample_at(m, p + 1, s1);
  uint32_t data_start = d.data_start.load(relaxed);
  if (p < data_start) {
    effect(m, Moment::Stop);
    d.state.store(kTapeStopped, relaxed);
    d.at_end.store(0, relaxed);
    d.recorded_pos.store(data_start, relaxed);
    if (mz2000) value &= static_cast<uint8_t>(~kBit3);
  } else if (!found || p >= d.end.load(relaxed)) {
    effect(m, Moment::Stop);
    d.state.store(kTapeStopped, relaxed);
    d.at_end.store(1, relaxed);
    d.recorded_pos.store(d.end.load(relaxed), relaxed);
    if (mz2000) value |= kBit3;
  } else {
    d.at_end.store(0, relaxed);
    // A plain threshold: no interpolation, no hysteresis and no reversal.
    int level = static_cast<unsigned>(s0) < static_cast<unsigned>(m.ctx.tape.tapeThreshold - 3);
    d.read_level = level;
    value = static_cast<uint8_t>(value & ~kBit6) | (level ? kBit6 : 0);
    if (mz2000) value &= static_cast<uint8_t>(~kBit3);
  }
  normal_clock(m);
}

} // namespace

void tape_clear_cache(TapeDeck& deck) {
  std::memset(deck.cache, 128, sizeof deck.cache);
  deck.cache_start = -1;
  deck.cache_count = 0;
}

int tape_sample_at(Machine& m, int64_t offset, uint8_t& sample) {
  TapeDeck& d = m.tape;
  sample = 128;
  if (offset < 0 || offset >= d.end.load(relaxed)) return 0;
  if (d.cache_count > 0 && offset >= d.cache_start && offset < d.cache_start + d.cache_count) {
    sample = d.cache[offset - d.cache_start];
    return 1;
  }
  int fd = d.fd.load(relaxed);
  if (fd < 0) return 0;
  // Play reads a sample and the one after it: when the second is the first past the block,
  // the new block keeps the first, so that crossing a block costs one read of the file.
  const int64_t from =
      d.cache_count > 0 && offset == d.cache_start + d.cache_count ? offset - 1 : offset;
  tape_clear_cache(d);
  ssize_t n = ::pread(fd, d.cache, kTapeCacheSize, from);
  if (n <= offset - from) return 0;
  d.cache_start = from;
  d.cache_count = static_cast<int32_t>(n);
  sample = d.cache[offset - from];
  d.recorded_pos.store(static_cast<uint32_t>(offset), relaxed);
  return 1;
}

uint64_t tape_port_b_answer(Machine& m, uint8_t& value, uint8_t& decided) {
  TapeDeck& d = m.tape;
  const uint64_t now = z80_clock_count(m.cpu);
  decided = kBit4 | kBit5;
  if (d.fd.load(relaxed) < 0) {
    value |= kBit4 | kBit5;
    return UINT64_MAX;
  }
  const int state = d.state.load(relaxed);
  if (state == kTapePlaying && play_answer_holds(m, now)) {
    value = static_cast<uint8_t>((value & d.play_answer.keep) | d.play_answer.set);
    decided = static_cast<uint8_t>(~d.play_answer.keep);
    return d.play_answer.until;
  }
  bool mz2000 = m.ctx.run.mzmode.load(relaxed) == 0;
  uint64_t until = UINT64_MAX;
  switch (state) {
  case kTapeStopped:
    normal_clock(m);
    value &= static_cast<uint8_t>(~kBit6);
    decided |= kBit6;
    break;
  case kTapePlaying:
    read_playing(m, value, mz2000);
    if (d.state.load(relaxed) == kTapePlaying && play_answer_holds(m, now)) {
      decided = static_cast<uint8_t>(~d.play_answer.keep);
      until = d.play_answer.until;
    } else {
      until = now; // the end of the tape, the tape speaker, or a level about to turn
    }
    break;
  case kTapeRecording:
    if (mz2000) {
      value &= static_cast<uint8_t>(~kBit3);
      decided |= kBit3;
    }
    break;
  default:
    read_winding(m, value, mz2000, state);
    until = now;
    break;
  }
  value &= static_cast<uint8_t>(~kBit5);
  if (d.writable.load(relaxed))
    value &= static_cast<uint8_t>(~kBit4);
  else
    value |= kBit4;
  return until;
}

void tape_port_b_bits(Machine& m, uint8_t& value) {
  uint8_t decided;
  tape_port_b_answer(m, value, decided);
}

int tape_put_sample(Machine& m, int64_t offset, uint8_t value) {
  TapeDeck& d = m.tape;
  int fd = d.fd.load(relaxed);
  if (fd < 0) return 0;
  // Never in front of the samples (that is the wave's header), never past what the 32-bit
  // size fields can describe.
  if (offset < d.data_start.load(relaxed) || offset >= kMaxEnd) return 0;

  // The gap since the last write holds the fill value; after about 2.9 ms of a steady
  // level it decays to the write centre, the silence between blocks. Written in runs: the
  // file is the same as sample by sample.
  const int64_t limit =
      mul_sat(d.sample_rate.load(relaxed), 64) / kTapeReferenceRate; // 64 at 22050 Hz
  const uint8_t centre = static_cast<uint8_t>(m.ctx.tape.writeThreshold);
  int64_t gap = 0;
  uint8_t run[4096];
  while (d.rec_cursor < offset) {
    int64_t n = std::min<int64_t>(offset - d.rec_cursor, sizeof run);
    uint8_t fill = d.fill_value;
    for (int64_t i = 0; i < n; ++i) {
      run[i] = fill;
      if (++gap > limit) fill = centre;
    }
    ssize_t w = ::pwrite(fd, run, static_cast<size_t>(n), d.rec_cursor);
    if (w <= 0) return 0;
    d.written = 1;
    uint32_t next = d.rec_cursor + static_cast<uint32_t>(w);
    d.recorded_pos.store(next - 1, relaxed);
    if (next > d.end.load(relaxed)) d.end.store(next, relaxed);
    d.rec_cursor = next;
    if (w < n) return 0;
    d.fill_value = fill;
  }

  if (::pwrite(fd, &value, 1, offset) != 1) return 0;
  d.written = 1;
  d.recorded_pos.store(static_cast<uint32_t>(offset), relaxed);
  d.rec_cursor = static_cast<uint32_t>(offset);
  d.fill_value = value;
  if (offset + 1 > d.end.load(relaxed)) d.end.store(static_cast<uint32_t>(offset + 1), relaxed);
  return 1;
}

void tape_write_bit(Machine& m, int bit) {
  TapeDeck& d = m.tape;
  if (d.state.load(relaxed) != kTapeRecording) return;
  // A finish with nothing written yet has no level to carry.
  if (bit == -1 && d.last_bit == -1) return;

  int level = (bit == -1 ? d.last_bit : bit) ? 1 : 0;
  int effective = m.ctx.tape.tapemode_reverse ? level ^ 1 : level;
  const int centre = m.ctx.tape.writeThreshold, amplitude = m.ctx.tape.amplitudeRange;
  const uint8_t c =
      static_cast<uint8_t>(std::clamp(effective ? centre - amplitude : centre + amplitude, 0, 255));

  int64_t time = play_time(m, clocks_since_base(m));
  int64_t t = time / 10000, fraction = time % 10000;
  uint8_t r = c;
  if (m.ctx.tape.tapewrite_interpolation && (bit != d.last_bit || bit == -1) &&
      d.prev_write_time != 0) {
    int q = d.fill_value;
    r = static_cast<uint8_t>(std::min<int>(q, c) + std::abs(c - q) * fraction / 10000);
  }

  int64_t offset = static_cast<int64_t>(d.base_pos.load(relaxed)) + t;
  if (!tape_put_sample(m, offset, r) || !tape_put_sample(m, offset + 1, c)) {
    // The stop finishes the recording, which carries the level with bit -1: a failure
    // there is left to the finish instead of stopping once more.
    if (bit != -1) tape_stop(m);
    return;
  }
  if (m.ctx.tape.tapespeaker) beeper(m, level);
  d.prev_write_time = static_cast<uint64_t>(time);
  d.last_bit = bit;
}

int tape_finish_recording(Machine& m) {
  TapeDeck& d = m.tape;
  int fd = d.fd.load(relaxed);
  if (fd < 0 || !d.written) return -1;
  tape_write_bit(m, -1);
  fd = d.fd.load(relaxed);
  if (fd < 0) return -1;

  auto put32 = [fd](uint32_t value, uint32_t at) {
    uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                    static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return ::pwrite(fd, b, 4, at) == 4;
  };
  uint32_t end = d.end.load(relaxed);
  if (!put32(end - d.data_start.load(relaxed), d.data_size_offset)) return -1;
  if (!put32(end - d.riff_offset - 8, d.riff_offset + 4)) return -1;
  d.written = 0;
  return 0;
}

} // namespace kite
