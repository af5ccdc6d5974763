// The slice scheduler: paced 10 ms slices released by the timer, the clock rate, and the
// requests (reset, NMI, maskable interrupt) serviced between instructions.
#include "cpu/z80.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kite {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

// Clocks the machine adds to every slice.
int64_t additional_clocks(const Z80& z) {
  return z.slice_clocks_hook.added ? z.slice_clocks_hook.added(z.slice_clocks_hook.user) : 0;
}

int32_t clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Clocks of one unpaced pass of the slice loop.
constexpr int64_t kUnpacedPass = 40000;

void push_pc(Z80& z) {
  z.SP = static_cast<uint16_t>(z.SP - 2);
  z80_write_word(z, z.SP, z.PC);
}

// A request the core can take now: reset and NMI always, a maskable one while IFF1 is set.
bool serviceable(const Z80& z) {
  const uint32_t r = z.request.load();
  return (r & (kZ80RequestReset | kZ80RequestNmi)) || ((r & kZ80RequestInt) && z.IFF1);
}

// Drops the budget when z80_set_clock changed the rate since the last look.
void take_budget_reset(Z80& z) {
  if (z.budget_reset.exchange(0)) z.budget.store(0);
}

// The instruction loop under a debugger: one instruction at a time (z80_run with the deadline
// at the current clock runs exactly one), each shown to the debugger first (and, while it
// watches data accesses, run in the observed form and shown again once done), until the same
// events that end z80_run. False when the debugger stops the machine.
bool run_observed(Z80& z, Z80Debug& debug, uint64_t end) {
  do {
    if (debug.before_instruction(debug.user, z)) {
      z.stop.store(1);
      return false;
    }
    z.deadline.store(z.clock.load(relaxed));
    if (debug.watch_accesses.load(relaxed)) {
      z80_run_observed(z);
      if (debug.after_instruction && debug.after_instruction(debug.user, z)) {
        z.stop.store(1);
        return false;
      }
    } else {
      z80_run(z, -1);
    }
  } while (!z.halted && z.clock.load(relaxed) < end && !z.stop.load() && !serviceable(z) &&
           !z.budget_reset.load());
  return true;
}

// The exact processor's acknowledge cycle is an opcode fetch: R counts it (bit 7 kept).
void count_fetch(Z80& z) { z.R = static_cast<uint8_t>((z.R & 0x80) | ((z.R + 1) & 0x7F)); }

// The exact processor between instructions: an accepted interrupt ends what the instruction
// before left for the next one (Q, the EI delay, LD A,I's flag).
void end_instruction_marks(Z80& z) { z.Q = z.after_ei = z.after_ld_air = 0; }

} // namespace

int z80_accept_interrupt(Z80& z, uint8_t vector) {
  const uint32_t r = z.request.load(std::memory_order_acquire);
  if (r & kZ80RequestReset) {
    z.PC = 0;
    z.R = z.I = 0;
    z.IFF1 = z.IFF2 = 0;
    z.IM = 0;
    z.halted = 0;
    z.request.store(0);
    if (z.exact) {
      z.WZ = 0;
      end_instruction_marks(z);
    }
    return 0;
  }
  if (r & kZ80RequestNmi) {
    // The original program copies IFF1 to IFF2; the real processor keeps IFF2 for RETN.
    if (!z.exact) z.IFF2 = z.IFF1;
    z.IFF1 = 0;
    push_pc(z);
    z.PC = 0x0066;
    z.request.store(0);
    if (z.exact) {
      count_fetch(z);
      z.WZ = z.PC;
      end_instruction_marks(z);
    }
    return 11;
  }
  // The exact processor takes no interrupt right after EI.
  if (!(r & kZ80RequestInt) || !z.IFF1 || z.after_ei) return 0;
  int clocks;
  if (z.exact) {
    // An interrupt right after LD A,I or LD A,R clears the P/V flag that instruction set
    // (the NMOS processor reads IFF2 as the acknowledge begins).
    if (z.after_ld_air) z.F &= static_cast<uint8_t>(~0x04);
    end_instruction_marks(z);
  }
  switch (z.IM) {
  case 2:
    push_pc(z);
    z.PC = z80_read_word(z, static_cast<uint16_t>(z.I << 8 | vector));
    clocks = z.exact ? 19 : 13;
    break;
  case 1:
    push_pc(z);
    z.PC = 0x0038;
    clocks = 13;
    break;
  default: // the vector byte runs as an instruction (normally an RST), its fetch being the
           // acknowledge, 2 clocks longer on the real processor
    clocks = z80_execute_opcode(z, vector);
    if (z.exact) {
      clocks += 2;
      z.Q = 0;
    }
    break;
  }
  if (z.exact && z.IM != 0) {
    count_fetch(z);
    z.WZ = z.PC;
  }
  z.IFF1 = z.IFF2 = 0;
  // Only the maskable bit is taken: a reset or NMI raised meanwhile stays pending.
  z.request.fetch_and(~uint32_t{kZ80RequestInt});
  return clocks;
}

int z80_execute_slice(Z80& z, int stop_at_halt) {
  std::lock_guard<std::mutex> hold(z.core_lock);
  ++z.slices;
  take_budget_reset(z);
  const int64_t budget = z.budget.load(relaxed);
  if (budget <= 0) return 1;

  // The slice ends when the clock counter reaches `end`; instruction clocks, wait clocks
  // and interrupt acceptance all move the counter, so all are paid from the same budget.
  uint64_t end = z.clock.load(relaxed) + static_cast<uint64_t>(budget);
  auto left = [&] { return static_cast<int64_t>(end - z.clock.load(relaxed)); };
  int result = 1;
  for (;;) {
    if (z.halted && stop_at_halt) z.stop.store(1);
    if (z.stop.load()) {
      result = 0;
      break;
    }
    if (const uint32_t r = z.request.load()) {
      const uint16_t from = z.PC;
      const bool nmi = !(r & kZ80RequestReset) && (r & kZ80RequestNmi);
      const bool accepted =
          nmi || (!(r & kZ80RequestReset) && (r & kZ80RequestInt) && z.IFF1 && !z.after_ei);
      // The original program leaves HALT on any request, the real processor only when it takes
      // the interrupt (or is reset).
      if (!z.exact || accepted || (r & kZ80RequestReset)) z.halted = 0;
      z80_advance_clock(
          z, static_cast<uint64_t>(z80_accept_interrupt(z, static_cast<uint8_t>(z.vector.load()))));
      if (accepted)
        if (Z80Debug* debug = z.debug.load(relaxed);
            debug && debug->after_interrupt && debug->after_interrupt(debug->user, z, from, nmi)) {
          z.stop.store(1);
          result = 0;
          break;
        }
    }
    const int32_t sc = z.slice_clocks.load(relaxed);
    if (sc != 0 && left() > sc) { // only a restored state gives more than one slice
      end = z.clock.load(relaxed);
      break;
    }
    if (z.halted) {
      z80_advance_clock(z, 4);
      if (z.exact) count_fetch(z); // the halted processor keeps fetching (and ignoring) opcodes
    } else if (Z80Debug* debug = z.debug.load(relaxed)) {
      if (!run_observed(z, *debug, end)) {
        result = 0;
        break;
      }
    } else {
      // Run until the budget is spent or someone asks for attention. Whoever sets a flag
      // the loop must see stores it first and then clears the deadline, so either the
      // check below sees the flag or the instruction loop sees the cleared deadline.
      z.deadline.store(end);
      if (z.stop.load() || serviceable(z) || z.budget_reset.load()) z.deadline.store(0);
      z80_run(z, -1);
    }
    if (z.budget_reset.exchange(0)) { // the clock rate changed: drop the rest of the slice
      end = z.clock.load(relaxed);
      break;
    }
    if (left() <= 0) break;
  }
  z.budget.store(left(), relaxed);
  return result;
}

int z80_run_slices(Z80& z, int stop_at_halt) {
  z.stop.store(0);
  for (;;) {
    if (z.slice_clocks.load(relaxed) == 0) {
      take_budget_reset(z);
      z.budget.store(z.budget.load(relaxed) + kUnpacedPass, relaxed);
    } else {
      {
        std::lock_guard<std::mutex> hold(z.core_lock);
        z.waiting.store(1);
      }
      // A break that came after the slice's last look at the stop flag found nobody
      // waiting and released nothing: see it here rather than wait for a timer that may
      // have stopped. A tick or break that took the waiting flag meanwhile has released
      // (or is about to release) the semaphore; take that release back.
      if (z.stop.load()) {
        if (!z.waiting.exchange(0)) z.slice_semaphore.acquire();
        break;
      }
      if (z.host && z.host->before_slice_wait) z.host->before_slice_wait(z.host->user);
      z.slice_semaphore.acquire();
      {
        std::lock_guard<std::mutex> hold(z.core_lock);
        z.waiting.store(0);
      }
      take_budget_reset(z);
      z.budget.store(z.budget.load(relaxed) + z.slice_clocks.load(relaxed), relaxed);
    }
    if (!z80_execute_slice(z, stop_at_halt)) break;
  }
  return 1;
}

// A tick that finds the loop busy (or not running) is dropped: at most one slice is
// released per wait, so a slow host makes the machine slower instead of catching up.
int z80_timer_tick(Z80& z) {
  std::lock_guard<std::mutex> hold(z.core_lock);
  if (z.waiting.exchange(0)) z.slice_semaphore.release();
  return 1;
}

int z80_request_reset(Z80& z) {
  {
    std::lock_guard<std::mutex> hold(z.core_lock);
    z.vector.store(0);
    z.request.fetch_or(kZ80RequestReset);
  }
  z.deadline.store(0);
  return 1;
}

int z80_request_interrupt(Z80& z, uint8_t vector) {
  {
    std::lock_guard<std::mutex> hold(z.request_lock);
    if (z.request.load() & kZ80RequestInt) return 0;
    z.vector.store(vector, relaxed);
    z.request.fetch_or(kZ80RequestInt, std::memory_order_release);
  }
  z.deadline.store(0);
  return 1;
}

// Ends the running slice at the next instruction boundary. A loop that waits for the timer is
// let go at once, so that a stopped or paused timer cannot keep it from seeing the stop. Under
// a host (the stepped driver) 100 ms of its time pass, the machine's own pause after a break;
// on the wall clock nothing sleeps: a thread that must know the loop has stopped holds the
// machine (hold_emulation), which waits for exactly that.
int z80_break_slice(Z80& z) {
  if (z.stop.exchange(1)) return 1;
  z.deadline.store(0);
  if (z.waiting.exchange(0)) z.slice_semaphore.release();
  if (z.host) z.host->sleep_ms(z.host->user, 100);
  return 1;
}

void z80_lock(Z80& z) { z.core_lock.lock(); }
void z80_unlock(Z80& z) { z.core_lock.unlock(); }

int z80_set_clock(Z80& z, int khz) {
  if (!z.slice_clocks_hook.added) {
    z.slice_clocks.store(clamp32(int64_t{khz} * 10));
    z80_generation_changed(z);
    return 1;
  }
  const int32_t old = z.slice_clocks.load();
  const int32_t now = khz == 0 ? 0 : clamp32(int64_t{khz} * 10 + additional_clocks(z));
  z.slice_clocks.store(now);
  z80_generation_changed(z); // the wait window depends on the rate
  if (now != old) {
    // The credit or debt of the old rate is dropped; a slice that is running ends at once.
    z.budget.store(0);
    z.budget_reset.store(1);
    z.deadline.store(0);
  }
  return 1;
}

int z80_get_clock(const Z80& z) {
  const int64_t sc = z.slice_clocks.load(relaxed);
  if (sc == 0) return 0;
  return static_cast<int>((sc - additional_clocks(z)) / 10);
}

int64_t z80_slice_clocks(const Z80& z) { return z.slice_clocks.load(relaxed); }

} // namespace kite
