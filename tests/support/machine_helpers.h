// A machine without a front end for tests and benchmarks: memory, ports and maps set up as
// after a Reset, a program loaded from the assembled fixtures, and the CPU run for a while.
#pragma once

#include "machine/machine.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kite::test {

// Sleeps cost no host time: the CPU's break and the display's pauses only count them.
struct QuietHost : Z80Host {
  int slept_ms = 0;
  QuietHost() {
    user = this;
    sleep_ms = [](void* h, int ms) { static_cast<QuietHost*>(h)->slept_ms += ms; };
  }
};

// Port and memory operations for tests/asm/machine_script: the CPU performs them in order.
class PortScript {
public:
  PortScript& out(uint8_t port, uint8_t value) { return add({1, port, value}); }
  PortScript& in(uint8_t port) { return add({2, port}); }
  PortScript& write(uint16_t address, uint8_t value) {
    return add({3, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), value});
  }
  PortScript& read(uint16_t address) {
    return add({4, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)});
  }
  PortScript& wait(uint8_t n) { return add({5, n}); } // n x about 3360 clocks
  PortScript& pause() { return add({6}); }            // the CPU halts until resumed
  const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
  PortScript& add(std::initializer_list<uint8_t> op) {
    for (uint8_t b : op) bytes_.push_back(b);
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

struct TestMachine {
  Machine m;
  QuietHost host;

  // The model (0 MZ-2000, 1 MZ-80B) after a Reset: memory allocated and initialised, the
  // plain key layout, the system ports installed, the RAM map with the model's window, the
  // CPU at 4 MHz.
  explicit TestMachine(int mzmode = 0);
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // Loads tests/asm/NAME.mzt at its load address and points the CPU at its start.
  // False when the fixture is missing or damaged.
  bool load(const std::string& name);

  // Runs the CPU slice by slice, as the emulation loop does, for at most `clocks` clocks;
  // with stop_at_halt it returns as soon as the CPU halts. A slice ended early (a request
  // written to a port) goes on. Returns true when the CPU halted.
  bool run(uint64_t clocks, bool stop_at_halt = true);

  // Loads machine_script with the script and runs it to its first halt (a pause or the end).
  bool run_script(const PortScript& script, uint64_t clocks = 4'000'000);
  // Lets a paused script go on to its next halt.
  bool resume(uint64_t clocks = 4'000'000);
  // The bytes the script has read so far, in order.
  std::vector<uint8_t> results() const;

  uint8_t ram(uint16_t address) const { return m.ctx.blocks.main_ram[address]; }
  uint16_t ram_word(uint16_t address) const {
    return static_cast<uint16_t>(ram(address) | ram(static_cast<uint16_t>(address + 1)) << 8);
  }
};

} // namespace kite::test
