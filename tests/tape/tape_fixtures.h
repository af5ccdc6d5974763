// Test fixtures of the tape tests: a machine with memory and a front end that keeps its
// messages, and builders for the image files (WAV/MTI, MZT, MTW) the tests read.
#pragma once

#include "machine/machine.h"
#include "machine/memory.h"
#include "support/paths.h"
#include "tape/tape.h"
#include "tape/tape_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kite::test {

struct Message {
  std::string text, title;
};

struct KeepingFrontEnd : FrontEnd {
  std::vector<Message> messages;
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    messages.push_back({text, title});
    return kIdOk;
  }
};

// Sleeps take no time; the tests count them.
struct CountingHost : Z80Host {
  int slept_ms = 0;
  CountingHost() {
    user = this;
    sleep_ms = [](void* h, int ms) { static_cast<CountingHost*>(h)->slept_ms += ms; };
  }
};

// A machine with its memory blocks and an empty deck; the clock is moved by hand.
struct TapeMachine {
  Machine m;
  KeepingFrontEnd fe;
  CountingHost host;
  TempDir dir;

  TapeMachine() {
    m.frontend = &fe;
    m.cpu.host = &host;
    mem_allocate(m);
    tape_init(m);
  }
  ~TapeMachine() { tape_unload(m); }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write_file(dir / name, bytes);
    return path(name);
  }
  void advance(uint64_t clocks) { m.cpu.clock += clocks; }
  std::string last_message() const { return fe.messages.empty() ? "" : fe.messages.back().text; }
  uint8_t port_e1(uint8_t previous = 0xFF) {
    uint8_t v = static_cast<uint8_t>(previous | 0x3E); // bits 1-5 set, bit 6 as last read
    tape_port_b_bits(m, v);
    return v;
  }
};

inline void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}
inline void put_text(std::vector<uint8_t>& v, const char* s) {
  while (*s) v.push_back(static_cast<uint8_t>(*s++));
}
inline uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
  return static_cast<uint32_t>(v[at] | v[at + 1] << 8 | v[at + 2] << 16) |
         static_cast<uint32_t>(v[at + 3]) << 24;
}

struct WaveShape {
  std::vector<uint8_t> lead; // stray bytes in front of the header
  bool tp = false;           // the T-P header variant carrying pitch and threshold
  uint8_t pitch = 60, threshold = 128;
  const char* wave = "WAVE";
  const char* fmt = "fmt ";
  uint32_t fmt_size = 16;
  uint16_t tag = 1, channels = 1, align = 1, bits = 8;
  uint32_t rate = 22050;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks; // before "data"
  bool data = true;
  std::vector<uint8_t> samples;
  std::vector<uint8_t> trailer; // after the samples
};

inline std::vector<uint8_t> make_wave(const WaveShape& s) {
  std::vector<uint8_t> v = s.lead;
  size_t riff = v.size();
  if (s.tp) {
    v.insert(v.end(), {0x36, s.pitch, s.threshold, 0});
  } else {
    put_text(v, "RIFF");
  }
  put32(v, 0); // patched below
  put_text(v, s.wave);
  put_text(v, s.fmt);
  put32(v, s.fmt_size);
  std::vector<uint8_t> fmt;
  put16(fmt, s.tag);
  put16(fmt, s.channels);
  put32(fmt, s.rate);
  put32(fmt, s.rate * s.align);
  put16(fmt, s.align);
  put16(fmt, s.bits);
  fmt.resize(s.fmt_size <= 256 ? s.fmt_size : 16, 0);
  v.insert(v.end(), fmt.begin(), fmt.end());
  for (const auto& [id, body] : s.chunks) {
    put_text(v, id.c_str());
    put32(v, static_cast<uint32_t>(body.size()));
    v.insert(v.end(), body.begin(), body.end());
  }
  if (s.data) {
    put_text(v, "data");
    put32(v, static_cast<uint32_t>(s.samples.size()));
    v.insert(v.end(), s.samples.begin(), s.samples.end());
  }
  v.insert(v.end(), s.trailer.begin(), s.trailer.end());
  uint32_t riff_size = static_cast<uint32_t>(v.size() - riff - 8);
  for (int i = 0; i < 4; ++i) v[riff + 4 + i] = static_cast<uint8_t>(riff_size >> (8 * i));
  return v;
}

inline std::vector<uint8_t> wave_of(std::vector<uint8_t> samples, uint32_t rate = 22050) {
  WaveShape s;
  s.samples = std::move(samples);
  s.rate = rate;
  return make_wave(s);
}

// A 128-byte tape header: attribute, name (0Dh-terminated), size, load and exec addresses.
inline std::vector<uint8_t> tape_header(uint8_t attribute, const char* name, uint16_t size) {
  std::vector<uint8_t> h(128, 0);
  h[0] = attribute;
  size_t i = 0;
  for (; name[i] && i < 16; ++i) h[1 + i] = static_cast<uint8_t>(name[i]);
  h[1 + i] = 0x0D;
  h[0x12] = static_cast<uint8_t>(size);
  h[0x13] = static_cast<uint8_t>(size >> 8);
  return h;
}

inline std::vector<uint8_t> mzt_of(const char* name, const std::vector<uint8_t>& body,
                                   uint8_t attribute = 1) {
  std::vector<uint8_t> v = tape_header(attribute, name, static_cast<uint16_t>(body.size()));
  v.resize(128 + body.size());
  std::copy(body.begin(), body.end(), v.begin() + 128);
  return v;
}

// One Intel HEX record with its checksum, ended by CR LF.
inline std::string hex_record(uint16_t address, uint8_t type, const std::vector<uint8_t>& data) {
  char buf[8];
  std::string line = ":";
  unsigned sum = 0;
  auto put = [&](unsigned byte) {
    std::snprintf(buf, sizeof buf, "%02X", byte & 0xFF);
    line += buf;
    sum += byte;
  };
  put(static_cast<unsigned>(data.size()));
  put(address >> 8u);
  put(address & 0xFFu);
  put(type);
  for (uint8_t b : data) put(b);
  put((0x100 - (sum & 0xFF)) & 0xFF);
  return line + "\r\n";
}

inline std::vector<uint8_t> text_bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace kite::test
