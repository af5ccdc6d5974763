// A machine wired to a test audio device and a front end that keeps its messages, with the
// processor at 4 MHz and its clock counter under the test's control.
#pragma once

#include "machine/machine.h"
#include "sound/audio_record.h"
#include "sound/audio_virtual.h"
#include "sound/sound.h"
#include "sound/wav.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kite::test {

struct Message {
  std::string text, title;
  MsgIcon icon;
};

struct KeepingFrontEnd : FrontEnd {
  std::vector<Message> messages;
  int message_box(const std::string& text, const std::string& title, MsgButtons,
                  MsgIcon icon) override {
    messages.push_back({text, title, icon});
    return kIdOk;
  }
};

struct CountingHost : Z80Host {
  std::vector<int> sleeps;
  CountingHost() {
    user = this;
    sleep_ms = [](void* h, int ms) { static_cast<CountingHost*>(h)->sleeps.push_back(ms); };
  }
};

struct SoundRig {
  Machine m;
  KeepingFrontEnd fe;
  CountingHost host;

  explicit SoundRig(AudioOut* out, int bits = 16) {
    m.ctx.sound.sound_bit = static_cast<int8_t>(bits);
    m.sound.out = out;
    m.frontend = &fe;
    m.cpu.host = &host;
    z80_set_clock(m.cpu, 4000);
  }
  ~SoundRig() { sound_end(m); }

  void at(uint64_t clock) { m.cpu.clock = clock; }
  uint64_t now() const { return m.cpu.clock; }
  // A beeper edge at an exact clock count.
  void edge(uint64_t clock, int level) {
    at(clock);
    sound_beeper_level(m, level);
  }
  // One 10 ms timer period: the tick, then a slice of processor time.
  void period() {
    sound_tick(m);
    at(now() + static_cast<uint64_t>(z80_slice_clocks(m.cpu)));
  }
};

// Timeline sample i as a signed value (8-bit samples are returned as stored, 0..255).
inline int timeline_sample(const Sound& s, int i) {
  if (s.cfg.B == 1) return s.timeline[static_cast<size_t>(i)];
  return static_cast<int16_t>(s.timeline[2 * i] | s.timeline[2 * i + 1] << 8);
}

inline int ring_sample(const std::vector<uint8_t>& ring, int B, int offset) {
  const int n = static_cast<int>(ring.size());
  offset %= n;
  if (B == 1) return ring[static_cast<size_t>(offset)];
  return static_cast<int16_t>(ring[static_cast<size_t>(offset)] |
                              ring[static_cast<size_t>((offset + 1) % n)] << 8);
}

// Little-endian helpers for building WAV files in tests.
inline void put_le(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void put_tag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

// A PCM WAV image: "fmt " of fmt_size bytes (16 or more, padded with zeros), optional chunks
// before "data".
struct WavShape {
  int tag = 1, channels = 1, rate = 44100, bits = 16;
  int align = -1; // -1: channels x bits / 8
  uint32_t fmt_size = 16;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> extra; // chunks before "data"
  std::vector<uint8_t> data;
  int64_t data_size = -1; // -1: the real size
};

inline std::vector<uint8_t> make_wav(const WavShape& w) {
  std::vector<uint8_t> v;
  put_tag(v, "RIFF");
  put_le(v, 0, 4);
  put_tag(v, "WAVE");
  put_tag(v, "fmt ");
  put_le(v, w.fmt_size, 4);
  std::vector<uint8_t> fmt;
  put_le(fmt, static_cast<uint32_t>(w.tag), 2);
  put_le(fmt, static_cast<uint32_t>(w.channels), 2);
  put_le(fmt, static_cast<uint32_t>(w.rate), 4);
  const int align = w.align >= 0 ? w.align : w.channels * w.bits / 8;
  put_le(fmt, static_cast<uint32_t>(w.rate * align), 4);
  put_le(fmt, static_cast<uint32_t>(align), 2);
  put_le(fmt, static_cast<uint32_t>(w.bits), 2);
  fmt.resize(w.fmt_size, 0);
  v.insert(v.end(), fmt.begin(), fmt.end());
  for (const auto& [tag, body] : w.extra) {
    put_tag(v, tag.c_str());
    put_le(v, static_cast<uint32_t>(body.size()), 4);
    v.insert(v.end(), body.begin(), body.end());
  }
  put_tag(v, "data");
  put_le(v, static_cast<uint32_t>(w.data_size >= 0 ? w.data_size : int64_t(w.data.size())), 4);
  v.insert(v.end(), w.data.begin(), w.data.end());
  const uint32_t riff = static_cast<uint32_t>(v.size() - 8);
  for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return v;
}

} // namespace kite::test
