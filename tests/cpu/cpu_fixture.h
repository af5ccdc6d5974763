// A bare Z80 with 64 KB of plain RAM for the core's tests, and a host whose time is fake.
#pragma once

#include "cpu/z80.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace kite::test {

struct TestCpu {
  Z80 z;
  std::vector<uint8_t> mem = std::vector<uint8_t>(65536);

  explicit TestCpu(int khz = 0) {
    z80_init(z, khz);
    for (int page = 0; page < 16; ++page)
      z80_set_page(z, page, mem.data() + page * 4096, nullptr, nullptr);
  }

  void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) mem[at++] = b;
  }
  void load(uint16_t at, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) mem[at++] = b;
  }
};

// Sleeps cost nothing and are counted; each slice wait runs `on_wait` (typically the
// timer tick that releases the slice).
struct FakeHost : Z80Host {
  std::atomic<int> sleeps{0};
  std::atomic<int> waits{0};
  std::function<void()> on_wait;
  FakeHost() {
    user = this;
    sleep_ms = [](void* h, int) { ++static_cast<FakeHost*>(h)->sleeps; };
    before_slice_wait = [](void* h) {
      auto* host = static_cast<FakeHost*>(h);
      ++host->waits;
      if (host->on_wait) host->on_wait();
    };
  }
};

} // namespace kite::test
