// The Z80 processor: registers, the page map and port table every access goes through,
// the clock counter, and the paced slice loop with its interrupt requests.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <semaphore>

namespace kite {

struct MachineContext;

// Handlers carry the context pointer they were installed with.
using ReadHandler = uint8_t (*)(void* ctx, uint16_t address);
using WriteHandler = void (*)(void* ctx, uint16_t address, uint8_t value);
using InHandler = uint8_t (*)(void* ctx, uint8_t port);
using OutHandler = void (*)(void* ctx, uint8_t port, uint8_t value);

struct Z80Page {
  uint8_t* data = nullptr; // 4096 bytes backing the page, or null
  ReadHandler read = nullptr;
  WriteHandler write = nullptr;
  void* ctx = nullptr; // passed to read and write
};

struct Z80Port {
  InHandler in = nullptr;
  OutHandler out = nullptr;
  void* ctx = nullptr; // passed to in and out
};

// Host time as the CPU needs it: z80_break_slice sleeps through it (the stepped driver
// advances virtual time instead of waiting), and the slice loop calls before_slice_wait
// just before it blocks on the slice semaphore (the stepped driver runs one 10 ms period
// of timer work there, which releases the slice).
struct Z80Host {
  virtual ~Z80Host() = default;
  virtual void sleep_ms(int ms) = 0;
  virtual void before_slice_wait() {}
};

enum : uint32_t {
  kZ80RequestReset = 1,
  kZ80RequestNmi = 2,
  kZ80RequestInt = 4,
};

struct Z80 {
  Z80Page page[16];
  Z80Port port[256];

  // Registers, main and alternate sets in the order A B C D E F H L.
  uint8_t A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, H = 0, L = 0;
  uint8_t A_ = 0, B_ = 0, C_ = 0, D_ = 0, E_ = 0, F_ = 0, H_ = 0, L_ = 0;
  uint16_t IX = 0, IY = 0, SP = 0, PC = 0;
  uint8_t R = 0, I = 0;
  uint8_t IFF1 = 0, IFF2 = 0, IM = 0;

  // Control state.
  uint32_t halted = 0;
  std::atomic<uint32_t> request{0};
  std::atomic<uint32_t> vector{0};
  std::atomic<uint32_t> stop{0};
  uint64_t clock = 0;                   // clocks executed since z80_init
  int64_t budget = 0;                   // clocks left in this slice; negative is debt
  std::atomic<int32_t> slice_clocks{0}; // clocks per 10 ms slice; 0 = unpaced

  // Pacing handshake.
  std::mutex core_lock;             // held for a whole slice
  std::atomic<uint32_t> waiting{0}; // slice loop waits for the timer
  std::counting_semaphore<0x7FFFFFFF> slice_semaphore{0};

  const MachineContext* context = nullptr; // for frameclock_alpha; null before the machine exists
  Z80Host* host = nullptr;                 // null: real sleeps, no hook
};

// Bus.
int z80_set_page(Z80& z, int page, uint8_t* data, ReadHandler read, WriteHandler write,
                 void* ctx = nullptr);
int z80_get_page(const Z80& z, int page, uint8_t** data, ReadHandler* read, WriteHandler* write,
                 void** ctx = nullptr);
int z80_set_port_handlers(Z80& z, int port, InHandler in, OutHandler out, void* ctx = nullptr);
int z80_get_port_handlers(const Z80& z, int port, InHandler* in, OutHandler* out,
                          void** ctx = nullptr);

inline uint8_t z80_read_byte(Z80& z, uint16_t address) {
  const Z80Page& p = z.page[address >> 12];
  if (p.read) return p.read(p.ctx, address);
  if (p.data) return p.data[address & 0xFFF];
  return 0xFF;
}

inline uint8_t z80_write_byte(Z80& z, uint16_t address, uint8_t value) {
  const Z80Page& p = z.page[address >> 12];
  if (p.write)
    p.write(p.ctx, address, value);
  else if (p.data)
    p.data[address & 0xFFF] = value;
  return value;
}

inline uint16_t z80_read_word(Z80& z, uint16_t address) {
  uint8_t lo = z80_read_byte(z, address);
  return static_cast<uint16_t>(lo | (z80_read_byte(z, static_cast<uint16_t>(address + 1)) << 8));
}

inline void z80_write_word(Z80& z, uint16_t address, uint16_t value) {
  z80_write_byte(z, address, static_cast<uint8_t>(value));
  z80_write_byte(z, static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

inline uint8_t z80_in(Z80& z, unsigned port) {
  const Z80Port& p = z.port[port & 0xFF];
  return p.in ? p.in(p.ctx, static_cast<uint8_t>(port)) : 0xFF;
}

inline void z80_out(Z80& z, unsigned port, uint8_t value) {
  const Z80Port& p = z.port[port & 0xFF];
  if (p.out) p.out(p.ctx, static_cast<uint8_t>(port), value);
}

// Time.
inline uint64_t z80_clock_count(const Z80& z) { return z.clock; }
inline void z80_add_wait_clocks(Z80& z, int n) {
  z.clock += static_cast<uint64_t>(static_cast<int64_t>(n));
  z.budget -= n;
}
inline void z80_advance_clock(Z80& z, uint64_t n) { z.clock += n; }

// Lifecycle.
int z80_init(Z80& z, int khz);
int z80_shutdown(Z80& z);

// Scheduler and requests.
int z80_run_slices(Z80& z, int stop_at_halt);
int z80_execute_slice(Z80& z, int stop_at_halt);
int z80_timer_tick(Z80& z);
int z80_request_reset(Z80& z);
int z80_request_interrupt(Z80& z, uint8_t vector);
int z80_break_slice(Z80& z);
int z80_set_clock(Z80& z, int khz);
int z80_get_clock(const Z80& z);
int64_t z80_slice_clocks(const Z80& z);
void z80_lock(Z80& z);
void z80_unlock(Z80& z);

// One whole instruction (prefixes included); returns its clocks.
int z80_step(Z80& z);

} // namespace kite
