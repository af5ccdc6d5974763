// One emulated machine: the machine context, the processor and every device record.
// The program creates one; tests create as many as they like.
#pragma once

#include "cpu/z80.h"
#include "machine/context.h"
#include "machine/frontend.h"

namespace kite {

struct Machine {
  MachineContext ctx;
  IoRegs io{};
  Z80 cpu;

  FrontEnd* frontend = nullptr; // never null once the machine runs

  Machine() {
    ctx.io_regs = &io;
    cpu.context = &ctx;
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
};

} // namespace kite
