// The cassette transport: commands, the winding tick, the counter and the clock policy.
#include "tape/tape_internal.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace kite {

using namespace tape_detail;

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// A deck holds a tape exactly when its descriptor is non-negative; close_file and the destructor
// put -1 there.
bool has_tape(const Machine& m) { return m.tape.fd.load(relaxed) >= 0; }

// Anchors the position model: wind_position and tape_play_position count clocks since base_clock
// and add them to base_pos, so each state change re-anchors here, or the new state would inherit
// time counted under the old one.
void set_base_point(Machine& m) {
  m.tape.base_clock.store(z80_clock_count(m.cpu), relaxed);
  m.tape.base_pos.store(m.tape.recorded_pos.load(relaxed), relaxed);
  m.tape.play_answer.until = 0;
}

// Reopens the deck's file by name; on failure the tape is ejected without a sound.
int reopen(Machine& m, int flags, const char* message) {
  TapeDeck& d = m.tape;
  close_file(d);
  // The 0666 mode only matters when O_CREAT makes a new file; O_CLOEXEC keeps the descriptor out
  // of child processes.
  int fd = ::open(d.file_name.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Stopped first: the eject below must not try to finish the recording again.
    d.state.store(kTapeStopped, relaxed);
    warn(m, message, "Tape Record");
    tape_eject(m, 0);
    // The deck is unloaded by now, so callers see no tape as well as the -1.
    return -1;
  }
  d.fd.store(fd, relaxed);
  return 0;
}

} // namespace

TapeDeck::~TapeDeck() {
  // The exchange hands the descriptor to a single taker, so it is not closed twice.
  int f = fd.exchange(-1);
  if (f >= 0) ::close(f);
}

namespace tape_detail {

// With sample_rate equal to kTapeReferenceRate and tapePitch 10000, 1000 clocks since the base
// give t = 1000, then 1000*80/5 = 16000, so base_pos moves 16000 ahead (behind for rewind). A
// negative result is clamped to 0, which tape_tick then sees as below data_start.
int64_t wind_position(const Machine& m, int state) {
  int64_t delta = clocks_since_base(m);
  if (state == kTapeRewind) delta = -delta;
  int64_t rate = m.tape.sample_rate.load(relaxed);
  int64_t t = mul_sat(delta, rate) / kTapeReferenceRate;
  t = mul_sat(t, 80) / 5;
  int64_t pos = static_cast<int64_t>(m.tape.base_pos.load(relaxed)) +
                mul_sat(t, m.ctx.tape.tapePitch) / 10000;
  return pos < 0 ? 0 : pos;
}

void close_file(TapeDeck& deck) {
  // The exchange hands the descriptor to a single caller, so two closers never close the same
  // number.
  int f = deck.fd.exchange(-1, relaxed);
  if (f >= 0) ::close(f);
}

void warn(Machine& m, const std::string& text, const char* title) {
  // Without a frontend the warning is dropped.
  if (m.frontend) m.frontend->message_box(text, title, MsgButtons::Ok, MsgIcon::Warning);
}

void sleep_ms(Machine& m, int ms) {
  if (m.cpu.host)
    m.cpu.host->sleep_ms(m.cpu.host->user, ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace tape_detail

int64_t tape_play_position(const Machine& m, int64_t* fraction) {
  // play_time counts in ten-thousandths of a position step: t = 25000 gives base_pos + 2 with a
  // fraction of 5000.
  int64_t t = play_time(m, clocks_since_base(m));
  if (fraction) *fraction = t % 10000;
  return static_cast<int64_t>(m.tape.base_pos.load(relaxed)) + t / 10000;
}

// Resets every field, including those tape_unload keeps (file name, rate, lock, wind direction).
// The file is closed and the state stopped first, so the tape_unload at the end finds no recording
// to finish. Always returns 1.
int tape_init(Machine& m) {
  TapeDeck& d = m.tape;
  close_file(d);
  d.file_name.clear();
  d.state.store(kTapeStopped, relaxed);
  d.sample_rate.store(0, relaxed);
  d.writable.store(0, relaxed);
  d.at_end.store(0, relaxed);
  d.lock.store(0, relaxed);
  d.wind_direction.store(0, relaxed);
  d.recorded_pos.store(0, relaxed);
  d.end.store(0, relaxed);
  d.data_start.store(0, relaxed);
  d.riff_offset = d.data_size_offset = 0;
  d.written = 0;
  d.base_clock.store(0, relaxed);
  d.base_pos.store(0, relaxed);
  d.rec_cursor = 0;
  d.fill_value = 0;
  d.last_bit = 0;
  d.prev_write_time = 0;
  d.read_level = 0;
  d.wind_ticks.store(0, relaxed);
  tape_unload(m);
  return 1;
}

// Halts before closing, so a recording in progress is finished while its file is still open. The
// file name, lock and sample rate are kept.
int tape_unload(Machine& m) {
  TapeDeck& d = m.tape;
  tape_halt(m);
  close_file(d);
  d.state.store(kTapeStopped, relaxed);
  d.writable.store(0, relaxed);
  d.at_end.store(0, relaxed);
  d.recorded_pos.store(0, relaxed);
  d.end.store(0, relaxed);
  d.data_start.store(0, relaxed);
  std::memset(d.header, 0, sizeof d.header);
  tape_clear_cache(d);
  return 0;
}

int tape_eject(Machine& m, int with_sound) {
  // Taken before the unload: the result tells whether a tape was there (0) or not (-1).
  bool loaded = has_tape(m);
  normal_clock(m);
  tape_stop(m);
  if (with_sound) effect(m, Moment::Eject);
  tape_unload(m);
  return loaded ? 0 : -1;
}

int tape_stop(Machine& m) {
  // The stop sound only plays when the transport was moving.
  if (m.tape.state.load(relaxed) != kTapeStopped) effect(m, Moment::Stop);
  return tape_halt(m);
}

// Stops without a sound. A recording is finished and the file reopened read-only, since recording
// opened it read-write. If that reopen fails, reopen ejects the tape; the nested halt then finds
// the state stopped and does not recurse further.
int tape_halt(Machine& m) {
  TapeDeck& d = m.tape;
  normal_clock(m);
  resync_sound(m);
  int result = has_tape(m) ? 0 : -1;
  if (d.state.load(relaxed) == kTapeRecording && has_tape(m)) {
    tape_finish_recording(m);
    d.prev_write_time = 0;
    if (reopen(m, O_RDONLY, "MTI/WAV file read open error") < 0) result = -1;
  }
  d.state.store(kTapeStopped, relaxed);
  tape_clear_cache(d);
  return result;
}

int tape_play(Machine& m) {
  TapeDeck& d = m.tape;
  // Without a tape the transport does not move (and the machine keeps its speed).
  if (!has_tape(m)) return -1;
  // tape_stop comes first so a running recording is finished before play starts. Pressing play
  // while already playing skips the sound but still re-anchors the position.
  if (d.state.load(relaxed) != kTapePlaying) {
    tape_stop(m);
    effect(m, Moment::Play);
  }
  if (m.ctx.tape.tapespeaker == 0) set_cpu_clock(m, m.ctx.clock.z80MaxClock);
  d.state.store(kTapePlaying, relaxed);
  set_base_point(m);
  return 0;
}

// The order gives: no tape -1, read-only -1 (the cache is cleared either way), already recording
// 0.
int tape_record(Machine& m) {
  TapeDeck& d = m.tape;
  if (!has_tape(m)) return -1;
  tape_clear_cache(d);
  if (!d.writable.load(relaxed)) return -1;
  if (d.state.load(relaxed) == kTapeRecording) return 0;
  tape_stop(m);
  effect(m, Moment::Play);
  if (reopen(m, O_RDWR | O_CREAT, "MTI/WAV file write open error") < 0) return -1;
  d.state.store(kTapeRecording, relaxed);
  set_base_point(m);
  // set_base_point has just copied recorded_pos into base_pos, so writing starts where the tape
  // stands.
  d.rec_cursor = d.base_pos.load(relaxed);
  d.fill_value = static_cast<uint8_t>(m.ctx.tape.writeThreshold);
  d.prev_write_time = 0;
  return 0;
}

// Fast forward and rewind start alike; only fast forward can be switched off.
static int start_winding(Machine& m, int state) {
  TapeDeck& d = m.tape;
  if (!has_tape(m)) return -1;
  // A repeated press returns without re-anchoring, so the wind keeps its running clock.
  if (d.state.load(relaxed) == state) return 0;
  // tape_halt rather than tape_stop: no stop sound ahead of the wind-start sound.
  if (d.state.load(relaxed) != kTapeStopped) tape_halt(m);
  effect(m, Moment::WindStart);
  // After the halt the state is stopped, so this tape_stop adds no second sound: only the
  // wind-start sound plays and the deck stays stopped.
  if (state == kTapeFastForward && m.ctx.tape.tapeff_ignore == 1) {
    tape_stop(m);
    return 0;
  }
  d.state.store(state, relaxed);
  set_base_point(m);
  return 0;
}

int tape_fast_forward(Machine& m) { return start_winding(m, kTapeFastForward); }
int tape_rewind(Machine& m) { return start_winding(m, kTapeRewind); }

int tape_rewind_to_head(Machine& m) {
  TapeDeck& d = m.tape;
  if (!has_tape(m)) return -1;
  if (d.state.load(relaxed) != kTapeStopped)
    tape_stop(m);
  else
    effect(m, Moment::Stop);
  // A jump straight to the first sample; the base is not re-anchored here because play, record and
  // winding all re-anchor when they start.
  d.recorded_pos.store(d.data_start.load(relaxed), relaxed);
  d.state.store(kTapeStopped, relaxed);
  d.at_end.store(0, relaxed);
  return 0;
}

void tape_tick(Machine& m) {
  TapeDeck& d = m.tape;
  int state = d.state.load(relaxed);
  if (!has_tape(m) || (state != kTapeFastForward && state != kTapeRewind)) return;

  int ticks = d.wind_ticks.load(relaxed) + 1;
  // The count runs 1 to 10: when the stored value is 9 the next tick sees 10, plays the wind sound
  // and stores 0, so the sound comes on every tenth tick.
  if (ticks > 9) {
    effect(m, state == kTapeFastForward ? Moment::FastForward : Moment::Rewind);
    ticks = 0;
  }
  d.wind_ticks.store(ticks, relaxed);

  if (state == kTapeFastForward) {
    int64_t delta = clocks_since_base(m);
    // Fast forward waits 40000 clocks after its start before it moves; a negative delta is not
    // held back. Rewind moves at once.
    if (delta >= 0 && delta < 40000) return;
  }

  uint32_t before = d.recorded_pos.load(relaxed);
  int64_t pos = wind_position(m, state);
  uint32_t data_start = d.data_start.load(relaxed);
  uint32_t end = d.end.load(relaxed);
  if (pos < data_start) {
    effect(m, Moment::Stop);
    d.state.store(kTapeStopped, relaxed);
    d.at_end.store(0, relaxed);
    d.recorded_pos.store(data_start, relaxed);
  } else if (pos < end) {
    d.recorded_pos.store(static_cast<uint32_t>(pos), relaxed);
    d.at_end.store(0, relaxed);
    // Re-anchoring only when the position changed lets clocks that are too few for one step
    // accumulate; re-anchoring on every tick would discard them, and a slow wind would never move.
    if (static_cast<uint32_t>(pos) != before) {
      d.base_clock.store(z80_clock_count(m.cpu), relaxed);
      d.base_pos.store(static_cast<uint32_t>(pos), relaxed);
    }
  } else {
    effect(m, Moment::Stop);
    d.state.store(kTapeStopped, relaxed);
    d.at_end.store(1, relaxed);
    d.recorded_pos.store(end, relaxed);
  }
  normal_clock(m);
}

// Null pointers are skipped. Without a tape the result is -1 and the sample rate reads as the
// reference rate; otherwise the result is the deck state.
int tape_query(const Machine& m, uint32_t* position, uint32_t* end, uint32_t* data_start,
               int* at_end, uint32_t* sample_rate, uint32_t* reference_rate) {
  const TapeDeck& d = m.tape;
  if (reference_rate) *reference_rate = kTapeReferenceRate;
  if (!has_tape(m)) {
    if (position) *position = 0;
    if (end) *end = d.end.load(relaxed);
    if (data_start) *data_start = 0;
    if (at_end) *at_end = 0;
    if (sample_rate) *sample_rate = kTapeReferenceRate;
    return -1;
  }
  if (position) *position = d.recorded_pos.load(relaxed);
  if (end) *end = d.end.load(relaxed);
  if (data_start) *data_start = d.data_start.load(relaxed);
  if (at_end) *at_end = d.at_end.load(relaxed);
  if (sample_rate) *sample_rate = d.sample_rate.load(relaxed);
  return d.state.load(relaxed);
}

int tape_is_loaded(const Machine& m) { return has_tape(m) ? 1 : 0; }
int tape_is_writable(const Machine& m) { return m.tape.writable.load(relaxed); }
void tape_set_lock(Machine& m, int bit) { m.tape.lock.store(bit ? 1 : 0, relaxed); }
int tape_is_locked(const Machine& m) { return m.tape.lock.load(relaxed); }
void tape_set_wind_direction(Machine& m, int bit) {
  m.tape.wind_direction.store(bit ? 1 : 0, relaxed);
}
int tape_wind_direction(const Machine& m) { return m.tape.wind_direction.load(relaxed); }

// Modes 0 and 1 show tenths of counter units, mode 2 thousands of bytes (1499 gives 1, 1500 gives
// 2), and any other mode raw bytes. Positions before data_start count as 0.
int tape_counter_text(const Machine& m, char* out, size_t size) {
  uint32_t pos, end, start, rate;
  int at_end;
  if (tape_query(m, &pos, &end, &start, &at_end, &rate) < 0)
    return std::snprintf(out, size, "(-/-) ");

  int mode = m.ctx.tape.tapecounter_mode;
  int64_t divisor = m.ctx.run.mzmode.load(relaxed) ? m.ctx.tape.tape_countspeed_80B
                                                   : m.ctx.tape.tape_countspeed_2000;
  if (mode == 1) divisor = m.ctx.tape.tape_countspeed_2500;
  // A zero (or negative) counter speed or sample rate cannot be divided by: such a deck
  // counts in raw bytes instead.
  if ((mode == 0 || mode == 1) && (divisor <= 0 || rate == 0)) mode = 3;

  unsigned long long a, b;
  if (mode == 0 || mode == 1) {
    auto tenths = [&](uint32_t offset) -> unsigned long long {
      uint64_t rel = offset > start ? offset - start : 0;
      // With rate equal to kTapeReferenceRate and a divisor of 1, 123 bytes past the start give
      // 1230 tenths, shown as 123.0.
      return rel * kTapeReferenceRate * 10 / rate / static_cast<uint64_t>(divisor);
    };
    a = tenths(pos);
    b = tenths(end);
    return std::snprintf(
        out, size, at_end ? "(%03llu.%01llu-END/%03llu.%01llu) " : "(%03llu.%01llu/%03llu.%01llu) ",
        a / 10, a % 10, b / 10, b % 10);
  }
  if (mode == 2) {
    a = (static_cast<uint64_t>(pos) + 500) / 1000;
    b = (static_cast<uint64_t>(end) + 500) / 1000;
  } else {
    a = pos;
    b = end;
  }
  return std::snprintf(out, size, at_end ? "(%03llu-END/%03llu) " : "(%03llu/%03llu) ", a, b);
}

int tape_status_text(const Machine& m, char* out, size_t size) {
  // The state from tape_query indexes this table, so a loaded deck's state has to lie in 0..4.
  static const char kStateChar[] = {'+', '*', 'W', '>', '<'};
  int state = tape_query(m);
  int n;
  if (state < 0)
    n = std::snprintf(out, size, "CAS:%c", '-');
  else if (!tape_is_writable(m))
    n = std::snprintf(out, size, "CAS:%c%c", kStateChar[state], 'r');
  else
    n = std::snprintf(out, size, "CAS:%c", kStateChar[state]);
  // snprintf returns the length it would have written, so n >= size means the prefix was cut, and
  // out + n would point past the buffer.
  if (n < 0 || static_cast<size_t>(n) >= size) return n;
  return n + tape_counter_text(m, out + n, size - static_cast<size_t>(n));
}

} // namespace kite
