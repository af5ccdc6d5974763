// A minimal CP/M-80 machine around the Z80 core for instruction exercisers: 64 KB of RAM,
// a .COM program at 0100h, BDOS functions 2 and 9 trapped, a jump to 0000h ends the run.
#pragma once

#include "cpu/z80.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kite::test {

class CpmMachine {
public:
  enum class End { Exited, Limit, Halted };

  // Called with every character the program prints.
  std::function<void(char)> print;

  CpmMachine() : ram_(new uint8_t[65536]()) {
    z80_init(cpu, 0); // unpaced
    for (int page = 0; page < 16; ++page)
      z80_set_page(cpu, page, ram_.get() + page * 4096, nullptr, nullptr);
    z80_set_port_handlers(cpu, kBdosPort, nullptr, &CpmMachine::bdos, this);
    // 0000h: HALT ends the run (warm boot). 0005h: JP to the BDOS entry, whose address at
    // 0006h also tells the program where its memory ends. The entry traps through a port.
    const uint8_t boot[] = {0x76, 0, 0, 0, 0, 0xC3, kBdosEntry & 0xFF, kBdosEntry >> 8};
    std::copy(std::begin(boot), std::end(boot), ram_.get());
    const uint8_t entry[] = {0xD3, kBdosPort, 0xC9}; // OUT (port),A; RET
    std::copy(std::begin(entry), std::end(entry), ram_.get() + kBdosEntry);
  }

  // Places the program at 0100h; false when it does not fit below the BDOS entry.
  bool load(const std::vector<uint8_t>& program) {
    if (program.size() > kBdosEntry - 0x100) return false;
    std::copy(program.begin(), program.end(), ram_.get() + 0x100);
    cpu.PC = 0x100;
    cpu.SP = kBdosEntry;
    return true;
  }

  // Runs until the program jumps to 0000h, halts elsewhere, or has executed max_instructions
  // (0: no limit). Runs in unpaced slices, the way the machine runs without a wait.
  End run(uint64_t max_instructions = 0) {
    constexpr int64_t kSlice = 400000;
    for (;;) {
      int64_t budget = kSlice;
      if (max_instructions) {
        if (cpu.instructions >= max_instructions) return End::Limit;
        // No instruction takes fewer than 4 clocks, so this never overshoots the limit.
        budget = std::min<int64_t>(budget, 4 * int64_t(max_instructions - cpu.instructions));
      }
      cpu.budget = budget;
      z80_execute_slice(cpu, 1);
      if (cpu.halted) return cpu.PC == 1 ? End::Exited : End::Halted;
    }
  }

  uint8_t* ram() { return ram_.get(); }

  Z80 cpu;

private:
  static constexpr uint16_t kBdosEntry = 0xFE00;
  static constexpr uint8_t kBdosPort = 0xFF;

  static void bdos(void* ctx, uint8_t, uint8_t) {
    auto* m = static_cast<CpmMachine*>(ctx);
    if (!m->print) return;
    switch (m->cpu.C) {
    case 2: m->print(static_cast<char>(m->cpu.E)); break;
    case 9: // the string at DE up to '$'
      for (uint16_t a = m->cpu.DE, n = 0; n < 0xFFFF && m->ram_[a] != '$'; ++a, ++n)
        m->print(static_cast<char>(m->ram_[a]));
      break;
    default: break;
    }
  }

  std::unique_ptr<uint8_t[]> ram_;
};

} // namespace kite::test
