// The beeper stream: edges stamped with the processor clock are placed on a sample timeline,
// and every T timer ticks the timeline is written into the device's looping ring a fixed
// distance ahead of the play position.
#include "sound/sound.h"

#include "machine/machine.h"
#include "sound/audio_out.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace kite {

namespace {

int even_up(int v) { return v + (v & 1); }

int volume_cb(int v) { return v * 10001 / 100 - 10000; }

int modn(int64_t v, int n) {
  int64_t r = v % n;
  return static_cast<int>(r < 0 ? r + n : r);
}

int silence_value(const SoundConfig& c) { return c.B == 1 ? 0x80 : 0; }

void fill_silence(std::vector<uint8_t>& v, const SoundConfig& c) {
  std::fill(v.begin(), v.end(), c.B == 1 ? 0x80 : 0x00);
}

void free_buffers(Sound& s) {
  s.timeline = {};
  s.written = {};
  s.scratch = {};
  s.silence = {};
}

// Timeline sample access for either width.
int sample_at(const Sound& s, int i) {
  if (s.cfg.B == 1) return s.timeline[static_cast<size_t>(i)];
  const uint8_t* p = s.timeline.data() + 2 * i;
  return static_cast<int16_t>(p[0] | p[1] << 8);
}

void put_sample(Sound& s, int i, int v) {
  if (s.cfg.B == 1) {
    s.timeline[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
  } else {
    uint8_t* p = s.timeline.data() + 2 * i;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
  s.written[static_cast<size_t>(i)] = 1;
}

void put_out(uint8_t* p, int B, int v) {
  p[0] = static_cast<uint8_t>(v);
  if (B == 2) p[1] = static_cast<uint8_t>(v >> 8);
}

// Samples of timeline that correspond to e clocks at K clocks per refill of c samples. Large
// or negative spans (a clock reset by a loaded state, a host that stalled) saturate.
int64_t samples_for(int64_t e, int64_t c, int64_t K, int64_t limit, int64_t* rest) {
  *rest = 0;
  if (e <= 0) return 0;
  int64_t u;
  if (__builtin_mul_overflow(e, c, &u)) return limit;
  *rest = u % K;
  return std::min(u / K, limit);
}

void shut_down(Machine& m) {
  Sound& s = m.sound;
  std::lock_guard g(s.lock);
  if (s.ready.load()) {
    if (s.out) {
      if (s.stream) s.out->stream_close();
      s.write_cursor = 0;
      sound_effects_free(m);
      s.out->device_close();
    }
    s.stream = false;
    s.ready.store(0);
  }
  free_buffers(s);
}

// Builds the output from the current settings; without a device the machine runs silently.
void sound_setup(Machine& m) {
  Sound& s = m.sound;
  std::lock_guard g(s.lock);
  s.ready.store(0);
  s.stream = false;
  s.cfg = sound_derive(m.ctx);
  const SoundConfig& c = s.cfg;
  s.info_low.store(c.low);
  s.info_distance.store(0);
  s.info_high.store(c.high);

  try {
    s.timeline.assign(static_cast<size_t>(c.S), c.B == 1 ? 0x80 : 0x00);
    s.written.assign(static_cast<size_t>(c.S), 0);
    s.scratch.assign(static_cast<size_t>(c.S), c.B == 1 ? 0x80 : 0x00);
    s.silence.assign(static_cast<size_t>(c.N), c.B == 1 ? 0x80 : 0x00);
  } catch (const std::bad_alloc&) {
    free_buffers(s);
    return;
  }

  s.write_cursor = 0;
  s.corr_current = s.corr_previous = -1;
  s.refill_base = z80_clock_count(m.cpu);
  s.last_value = silence_value(c);
  s.last_edge = 0;
  s.tick_count = 0;

  if (!s.out || !s.out->device_open()) {
    free_buffers(s);
    return;
  }
  if (!s.out->stream_open(c.rate, c.bits, c.N, c.volume1)) {
    if (m.frontend)
      m.frontend->message_box("Sound Initialize Error... Use no sound mode.", "SCREEN_CRTC2",
                              MsgButtons::Ok, MsgIcon::Warning);
  } else {
    s.stream = true;
    int p = std::max(0, s.out->play_position());
    s.write_cursor = (p + c.target) % c.N;
    s.info_distance.store(modn(s.write_cursor - p, c.N));
  }
  sound_effects_load(m);
  s.ready.store(1);
}

} // namespace

SoundConfig sound_derive(const MachineContext& ctx) {
  SoundConfig c;
  c.bits = ctx.sound.sound_bit == 8 ? 8 : 16;
  c.B = c.bits / 8;
  c.rate = std::clamp<int>(ctx.sound.sound_freq, 1000, 192000);
  const int play_ms = std::clamp<int>(ctx.sound.sound_playbuffer_ms, 10, 1000);
  const int delay_ms = std::clamp<int>(ctx.sound.sound_delaytime_ms, 10, 1000);
  c.T = (play_ms + 9) / 10;
  c.C = c.B * (c.T * c.rate * 10 / 1000);
  c.S = c.C + 512;
  c.D = c.B * (c.rate * delay_ms / 1000);
  c.N = 2 * (c.C + c.D);
  c.high = even_up(c.D + c.D / 2);
  c.low = even_up(c.D - c.D / 8);
  c.target = even_up((c.low + c.high) / 2);
  c.volume1 = volume_cb(ctx.sound.sound_volume1);
  c.volume2 = volume_cb(ctx.sound.sound_volume2);
  return c;
}

int sound_start(Machine& m) {
  Sound& s = m.sound;
  s.lock_open.store(true);
  std::lock_guard g(s.lock);
  if (s.ready.load()) shut_down(m);
  sound_setup(m);
  return s.ready.load();
}

void sound_reconfigure(Machine& m) {
  Sound& s = m.sound;
  if (!s.lock_open.load()) return;
  // The device's close returns once its callback has ended: the new set-up follows at once,
  // without a pause under the sound lock (and the caller's present lock).
  std::lock_guard g(s.lock);
  shut_down(m);
  sound_setup(m);
}

void sound_end(Machine& m) {
  Sound& s = m.sound;
  if (!s.lock_open.load()) return;
  {
    std::lock_guard g(s.lock);
    shut_down(m);
  }
  s.lock_open.store(false);
}

SoundBufferInfo sound_buffer_info(const Machine& m) {
  const Sound& s = m.sound;
  return {s.info_low.load(), s.info_distance.load(), s.info_high.load()};
}

void sound_beeper_level(Machine& m, int level) {
  Sound& s = m.sound;
  const MachineContext& ctx = m.ctx;
  if (!s.ready.load(std::memory_order_relaxed) || !ctx.sound.soundmode || ctx.run.stopped.load() ||
      ctx.run.paused.load())
    return;
  // From 80 MHz up the machine runs far faster than any listener could follow; unpaced
  // running (no slice clocks) has no time scale at all: both stay silent.
  if (z80_get_clock(m.cpu) >= 80000) return;
  const int64_t slice = z80_slice_clocks(m.cpu);
  if (slice <= 0) return;

  std::lock_guard g(s.lock);
  if (!s.ready.load(std::memory_order_relaxed) || s.timeline.empty()) return;
  const SoundConfig& c = s.cfg;
  const int64_t K = slice * c.T;
  const int64_t e = static_cast<int64_t>(z80_clock_count(m.cpu) - s.refill_base);
  const int smax = c.B == 1 ? c.S - 10 : (c.S - 10) / 2;
  int64_t rest;
  int si = static_cast<int>(samples_for(e, c.C / c.B, K, smax, &rest));
  const int r = static_cast<int>(rest * (c.B == 1 ? 96 : 24576) / K);
  level = level ? 1 : 0;
  if (level != s.last_level) {
    // The edge sample is the mean of the two levels weighted by where the edge fell in it.
    if (c.B == 1) {
      put_sample(s, si, level ? 224 - 2 * r : 32 + 2 * r);
      put_sample(s, si + 1, level ? 224 : 32);
    } else {
      put_sample(s, si, level ? 24576 - 2 * r : -24576 + 2 * r);
      put_sample(s, si + 1, level ? 24576 : -24576);
    }
  }
  s.last_edge = si;
  s.last_level = level;
}

void sound_tick(Machine& m) {
  Sound& s = m.sound;
  const MachineContext& ctx = m.ctx;
  if (!s.lock_open.load()) return;
  std::lock_guard g(s.lock);
  if (!s.ready.load()) {
    s.corr_current = s.corr_previous = -1;
    return;
  }
  const bool held = ctx.run.stopped.load() || ctx.run.paused.load();
  if (++s.tick_count < s.cfg.T && !held) return;
  s.tick_count = 0;
  if (!s.stream) {
    s.corr_current = s.corr_previous = -1;
    return;
  }
  const SoundConfig& c = s.cfg;
  const int B = c.B;
  const int64_t slice = z80_slice_clocks(m.cpu);
  const int run_state = ctx.run.run_state.load();
  const bool silent =
      !ctx.sound.soundmode || held || (run_state > 0 && run_state != 10) || slice <= 0;

  // The samples that correspond to the emulated time since the last refill: more than one
  // refill when the processor ran ahead of real time, fewer when it fell behind.
  const uint64_t now = z80_clock_count(m.cpu);
  int64_t b = c.C;
  if (!silent) {
    int64_t rest;
    b = B * samples_for(static_cast<int64_t>(now - s.refill_base), c.C / B, slice * c.T, c.S / B,
                        &rest);
  }

  const int P = s.out->play_position();
  if (P < 0) {
    s.corr_current = s.corr_previous = -1;
    return;
  }
  int distance = modn(s.write_cursor - P, c.N);
  if (distance < c.low || distance > c.high) s.write_cursor = (P + c.target) % c.N;
  s.info_distance.store(modn(s.write_cursor - P, c.N));
  b = std::min<int64_t>(b, c.S);

  // Distance correction: every q-th output byte the stream is shortened (q > 0, the writing
  // runs too far ahead) or lengthened (q < 0, it lags) by one sample.
  int q = 0;
  if (ctx.sound.enable_soundtminterpolations && s.corr_current > 0 && s.corr_previous > 0 &&
      s.corr_current != c.target) {
    const int diff = std::abs(s.corr_current - c.target);
    q = std::max(3, static_cast<int>((b + 2) / diff));
    if (s.corr_current < c.target) q = -q;
  }

  const int n = static_cast<int>(b / B); // timeline samples this refill covers
  int out = 0;                           // samples produced: n, less or more by the correction
  uint8_t* o = s.scratch.data();
  if (silent) {
    std::fill(s.scratch.begin(), s.scratch.begin() + b, B == 1 ? 0x80 : 0x00);
    out = n;
    s.last_value = silence_value(c);
  } else {
    const int cap = c.S / B;
    const int aq = std::abs(q);
    int v = s.last_value;
    for (int i = 0; i < n;) {
      if (s.written[static_cast<size_t>(i)]) v = sample_at(s, i);
      // Steps are spaced in samples: q is bytes of refill per byte of distance, so one sample
      // every q samples moves the distance by about that distance, at either width.
      const bool step = q != 0 && out % aq == 0 && i < n - 2;
      if (step && q > 0) {
        // Two timeline samples make one output sample; an edge in the second still counts.
        ++i;
        if (s.written[static_cast<size_t>(i)]) v = sample_at(s, i);
      } else if (step && out + 2 <= cap - (n - i - 1)) {
        put_out(o + out++ * B, B, v);
      }
      put_out(o + out++ * B, B, v);
      ++i;
    }
    s.last_value = v;
  }

  // The timeline moves on by the time written (b); what lies beyond it was never stamped.
  if (b >= c.S || silent) {
    fill_silence(s.timeline, c);
    std::fill(s.written.begin(), s.written.end(), 0);
  } else if (n > 0) {
    const size_t keep = static_cast<size_t>(c.S - b);
    std::memmove(s.timeline.data(), s.timeline.data() + b, keep);
    std::fill(s.timeline.begin() + static_cast<std::ptrdiff_t>(keep), s.timeline.end(),
              B == 1 ? 0x80 : 0x00);
    const size_t flags = static_cast<size_t>(c.S / B);
    std::memmove(s.written.data(), s.written.data() + n, flags - static_cast<size_t>(n));
    std::fill(s.written.begin() + static_cast<std::ptrdiff_t>(flags - static_cast<size_t>(n)),
              s.written.end(), 0);
  }

  if (!s.out->stream_write(s.write_cursor, o, out * B)) {
    s.corr_current = s.corr_previous = -1;
    return;
  }
  s.write_cursor = (s.write_cursor + out * B) % c.N;
  distance = modn(s.write_cursor - P, c.N);
  if (distance < c.low || distance > c.high) s.write_cursor = (P + c.target) % c.N;
  s.corr_previous = s.corr_current;
  s.corr_current = modn(s.write_cursor - P, c.N);
  s.info_distance.store(s.corr_current);
  s.refill_base = now;
}

void sound_clear(Machine& m) {
  Sound& s = m.sound;
  if (!s.lock_open.load()) return;
  std::lock_guard g(s.lock);
  if (!s.ready.load() || s.timeline.empty()) return;
  const SoundConfig& c = s.cfg;
  fill_silence(s.timeline, c);
  fill_silence(s.scratch, c);
  std::fill(s.written.begin(), s.written.end(), 0);
  s.last_edge = 0;
  s.last_value = silence_value(c);
  s.refill_base = z80_clock_count(m.cpu);
  if (!s.stream) return;
  s.out->stream_write(0, s.silence.data(), c.N);
  const int P = std::max(0, s.out->play_position());
  s.write_cursor = (P + c.target) % c.N;
  s.info_distance.store(modn(s.write_cursor - P, c.N));
}

namespace {

void play_source(void* entry, int16_t* samples, int32_t frames, int32_t rate) {
  const SoundSource& src = *static_cast<const SoundSource*>(entry);
  // Rendered also while sound is off, so a synthesizer keeps its time; only not heard.
  src.fn(src.context, samples, frames, rate);
  if (!src.machine->ctx.sound.soundmode) std::fill(samples, samples + frames, int16_t{0});
}

} // namespace

int sound_source_set(Machine& m, int id, AudioSourceFn fn, void* context) {
  Sound& s = m.sound;
  if (id < 0 || id >= kAudioSources || !s.out) return 0;
  std::lock_guard g(s.lock);
  // The device lets go of the old entry before it changes.
  s.out->source_set(id, nullptr, nullptr);
  s.sources[id] = SoundSource{};
  if (!fn || !s.ready.load() || !s.stream) return 0;
  s.sources[id] = {&m, fn, context};
  if (!s.out->source_set(id, play_source, &s.sources[id])) {
    s.sources[id] = SoundSource{};
    return 0;
  }
  return s.cfg.rate;
}

} // namespace kite
