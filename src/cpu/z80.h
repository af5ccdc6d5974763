// The Z80 processor: registers, the page map and port table every access goes through,
// the clock counter, and the paced slice loop with its interrupt requests.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <semaphore>

static_assert(std::endian::native == std::endian::little,
              "the register pairs overlay their halves in little-endian order");

namespace kite {

struct Z80;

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

// The machine's wait window: whether accesses that cost wait clocks are charged at `clock`,
// with the clocks [*from, *until) over which that answer holds.
using WaitWindow = bool (*)(void* ctx, uint64_t clock, uint64_t* from, uint64_t* until);

// The hooks below follow the core's one idiom for asking the layer above: a record of
// function pointers with the user pointer they are called with.

// Host time as the CPU needs it: z80_break_slice sleeps 100 ms through it (the stepped driver
// advances virtual time; without a host nothing sleeps), and the slice loop calls before_slice_wait
// just before it blocks on the slice semaphore (the stepped driver runs one 10 ms period
// of timer work there, which releases the slice).
// sleep_ms is required, before_slice_wait may be null.
struct Z80Host {
  void* user = nullptr;
  void (*sleep_ms)(void* user, int ms) = nullptr;
  void (*before_slice_wait)(void* user) = nullptr;
};

// What the debugger sees of the processor. While one is installed (Z80::debug) the slice loop
// runs one instruction at a time and asks it before each: true stops the machine there, before
// the instruction (the slice ends with the stop flag set). With none installed the loop runs
// as always and pays one load per pass for it.
// While it also sets `watch_accesses`, each instruction runs in the observed form of the loop,
// which reports every data access (memory reads and writes, IN and OUT; not the fetches of
// opcodes and immediates) to on_access as it happens, and after_instruction is asked once the
// instruction is complete: true stops the machine there, after the instruction that made the
// access. The fast loop has no such check. An accepted interrupt (maskable or NMI) is shown to
// after_interrupt with PC at its handler: true stops there.
// A port access is reported with the whole address the processor put on the bus. Only
// before_instruction is required.
struct Z80Debug {
  enum class Access : uint8_t { Read, Write, In, Out };
  void* user = nullptr;
  bool (*before_instruction)(void* user, Z80& z) = nullptr;
  void (*on_access)(void* user, Access kind, uint16_t address_or_port, uint8_t value) = nullptr;
  bool (*after_instruction)(void* user, Z80& z) = nullptr;
  bool (*after_interrupt)(void* user, Z80& z, uint16_t interrupted_pc, bool nmi) = nullptr;
  std::atomic<bool> watch_accesses{false};
};

// The clocks the machine adds to every 10 ms slice (the sound time interpolation), asked
// whenever the clock rate is set or read back.
struct Z80SliceClocks {
  const void* user = nullptr;
  int64_t (*added)(const void* user) = nullptr;
};

enum : uint32_t {
  kZ80RequestReset = 1,
  kZ80RequestNmi = 2,
  kZ80RequestInt = 4,
};

// A register pair whose halves are also reachable by name (C and B inside BC, and so on).
#define KITE_Z80_PAIR(pair, hi, lo)                                                                \
  union {                                                                                          \
    uint16_t pair = 0;                                                                             \
    struct {                                                                                       \
      uint8_t lo, hi;                                                                              \
    };                                                                                             \
  }

// The processor record. Change pages only through z80_set_page (or z80_set_waited_page): it
// also keeps the fast-path views (read_base, write_base) that the instruction loop uses for
// plain memory.
// Other threads read the registers only under z80_lock.
struct Z80 {
  Z80Page page[16];
  Z80Port port[256];

  // Registers. Handlers called from inside an instruction see all of them current
  // (PC already past the bytes the instruction has read), except R.
  KITE_Z80_PAIR(AF, A, F);
  KITE_Z80_PAIR(BC, B, C);
  KITE_Z80_PAIR(DE, D, E);
  KITE_Z80_PAIR(HL, H, L);
  KITE_Z80_PAIR(AF_, A_, F_);
  KITE_Z80_PAIR(BC_, B_, C_);
  KITE_Z80_PAIR(DE_, D_, E_);
  KITE_Z80_PAIR(HL_, H_, L_);
  KITE_Z80_PAIR(IX, IXH, IXL);
  KITE_Z80_PAIR(IY, IYH, IYL);
  uint16_t SP = 0, PC = 0;
  uint8_t R = 0, I = 0;
  uint8_t IFF1 = 0, IFF2 = 0, IM = 0;

  // The exact processor (z80_set_exact): the real NMOS Z80 in every documented and
  // undocumented detail. Off, the processor keeps the original program's rules (R without
  // bit 7, PUSH in 10 clocks, EI without its delay, the flags of BIT, block and rotate
  // instructions as it computed them); existing state files and settings depend on them.
  // The fields below are kept only while it is on.
  bool exact = false;
  uint16_t WZ = 0;          // MEMPTR, the internal address latch (BIT n,(HL) shows its bits 13, 11)
  uint8_t Q = 0;            // the flags the last instruction wrote, 0 when it wrote none
  uint8_t after_ei = 0;     // the last instruction was EI: no interrupt before the next one
  uint8_t after_ld_air = 0; // the last instruction was LD A,I or LD A,R
  // The whole address the processor puts on the bus for the IN or OUT being served (B or A in
  // the upper byte); handlers see only its low byte.
  uint16_t port_address = 0;

  // Control state.
  uint32_t halted = 0;
  std::atomic<uint32_t> request{0};
  std::atomic<uint32_t> vector{0};
  std::atomic<uint32_t> stop{0};
  std::atomic<uint64_t> clock{0};       // clocks executed since z80_init
  std::atomic<int64_t> budget{0};       // clocks left in this slice; negative is debt
  std::atomic<int32_t> slice_clocks{0}; // clocks per 10 ms slice; 0 = unpaced
  uint64_t instructions = 0;            // instructions executed since z80_init
  // Counts the slices begun (and the instructions run alone by z80_execute_opcode). Other
  // threads change a device's settings while the machine is held, between two slices, so an
  // answer a handler keeps for later reads holds at most within its slice (a flag flipped
  // while the machine runs then acts from the next slice).
  uint32_t slices = 0;

  // Pacing handshake.
  std::mutex core_lock;             // held for a whole slice
  std::atomic<uint32_t> waiting{0}; // slice loop waits for the timer
  std::counting_semaphore<0x7FFFFFFF> slice_semaphore{0};

  // Without `added` (a bare CPU, no machine yet) z80_set_clock stores khz * 10 as it stands.
  Z80SliceClocks slice_clocks_hook;
  Z80Host* host = nullptr;               // null: real sleeps, no hook
  std::atomic<Z80Debug*> debug{nullptr}; // installed by a debugger while it has work

  // Fast paths kept by z80_set_page: for a page accessed in place in that direction (data
  // and no handler), the address of its data minus the page's first address, so that the
  // byte of address a is at base + a; else 0.
  uintptr_t read_base[16] = {};
  uintptr_t write_base[16] = {};

  // The instruction loop runs until the clock reaches the deadline; anything that needs
  // the slice loop's attention (a request, a stop, a new clock rate) sets it to 0.
  std::atomic<uint64_t> deadline{0};
  std::atomic<uint32_t> budget_reset{0}; // z80_set_clock changed the rate during a slice
  std::mutex request_lock;               // orders concurrent z80_request_interrupt calls

  // Pages read in place that cost wait clocks while the wait window is open (the IPL ROM):
  // a read gives data[address & waited_mask] without a handler call. waited_clocks is 0 for
  // every other page; read_base is 0 for these.
  uint16_t waited_mask[16] = {};
  uint8_t waited_clocks[16] = {};

  // The wait window and its last answer (emulation thread only).
  WaitWindow wait_window = nullptr;
  void* wait_window_ctx = nullptr;
  uint64_t wait_from = 0, wait_until = 0; // the answer holds for clocks in [from, until)
  uint32_t wait_generation = 0;           // ... while the generation is this one
  bool wait_on = false;

  // The generation of everything the code window and the wait window depend on besides the
  // clock: every setter of the page map, of the wait window's inputs (z80_wait_window_changed)
  // and of the slice clocks moves it. The instruction loop keeps a pointer to the code it runs
  // and the last answer of the wait window, and looks again when this moves.
  std::atomic<uint32_t> generation{0};
};

#undef KITE_Z80_PAIR

// Bus.
int z80_set_page(Z80& z, int page, uint8_t* data, ReadHandler read, WriteHandler write,
                 void* ctx = nullptr);
int z80_get_page(const Z80& z, int page, uint8_t** data, ReadHandler* read, WriteHandler* write,
                 void** ctx = nullptr);
int z80_set_port_handlers(Z80& z, int port, InHandler in, OutHandler out, void* ctx = nullptr);
int z80_get_port_handlers(const Z80& z, int port, InHandler* in, OutHandler* out,
                          void** ctx = nullptr);

// A page read in place at data[address & mask] (mask + 1 a power of two up to 4096) whose
// every read costs `clocks` wait clocks while the wait window is open; writes go to `write`
// (or are dropped without one). z80_get_page reports it as data without a read handler.
int z80_set_waited_page(Z80& z, int page, uint8_t* data, unsigned mask, int clocks,
                        WriteHandler write, void* ctx = nullptr);

// Installs the function that tells whether waits apply; z80_wait_window_changed must be called
// whenever what it depends on changes other than the clock and the slice clocks (its answers
// are cached).
void z80_set_wait_window(Z80& z, WaitWindow window, void* ctx);
void z80_wait_window_changed(Z80& z);
// Whether waits apply at the current clock count (false without a wait window).
bool z80_waits_apply(Z80& z);
// Moves the generation (Z80::generation): what the code window or the wait window depends on
// has changed.
inline void z80_generation_changed(Z80& z) { z.generation.fetch_add(1, std::memory_order_relaxed); }

// The byte a read of `address` would give, found without a read (so without a handler's side
// effects or wait clocks): false for a page whose reads go to a handler.
bool z80_peek(const Z80& z, uint16_t address, uint8_t* value);

// The handler side of a byte access (a page with a handler, or with nothing: FFh).
uint8_t z80_read_handler(Z80& z, uint16_t address);
void z80_write_handler(Z80& z, uint16_t address, uint8_t value);

inline uint8_t z80_read_byte(Z80& z, uint16_t address) {
  if (const uintptr_t base = z.read_base[address >> 12])
    return *reinterpret_cast<const uint8_t*>(base + address);
  return z80_read_handler(z, address);
}

inline uint8_t z80_write_byte(Z80& z, uint16_t address, uint8_t value) {
  if (const uintptr_t base = z.write_base[address >> 12])
    *reinterpret_cast<uint8_t*>(base + address) = value;
  else
    z80_write_handler(z, address, value);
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

// Lookup tables: entry i of the parity table is 1 when i has an even number of set bits.
// The DAA table is indexed by N x 1024 + C x 512 + H x 256 + A (flags before DAA); bits 0-7
// of an entry are the new A, bit 8 the new carry, bits 16-23 every flag DAA sets (S, Z, Y,
// H, X, P/V, C; N is kept from before).
const uint8_t* z80_parity_table();
const uint32_t* z80_daa_table();

// Time.
inline uint64_t z80_clock_count(const Z80& z) { return z.clock.load(std::memory_order_relaxed); }
inline void z80_add_wait_clocks(Z80& z, int n) {
  z.clock.store(z.clock.load(std::memory_order_relaxed) + static_cast<uint64_t>(int64_t{n}),
                std::memory_order_relaxed);
  z.budget.store(z.budget.load(std::memory_order_relaxed) - n, std::memory_order_relaxed);
}
inline void z80_advance_clock(Z80& z, uint64_t n) {
  z.clock.store(z.clock.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// Lifecycle.
int z80_init(Z80& z, int khz);
int z80_shutdown(Z80& z);

// Chooses the processor: the exact NMOS Z80 (true) or the original program's (false). Call it
// between slices (or before the first); the next instruction runs on the processor chosen.
// Leaving the exact processor forgets what only it keeps (MEMPTR, Q, the EI delay).
void z80_set_exact(Z80& z, bool exact);

// Scheduler and requests.
int z80_run_slices(Z80& z, int stop_at_halt);
int z80_execute_slice(Z80& z, int stop_at_halt);
int z80_timer_tick(Z80& z);
int z80_request_reset(Z80& z);
int z80_request_interrupt(Z80& z, uint8_t vector);
// Ends the running slice at once (the loop stops at its next instruction boundary, a slice
// waiting for the timer is released), then sleeps 100 ms through the host: virtual time under
// the stepped driver, no sleep without a host. Returns 1.
int z80_break_slice(Z80& z);
int z80_set_clock(Z80& z, int khz);
int z80_get_clock(const Z80& z);
int64_t z80_slice_clocks(const Z80& z);
void z80_lock(Z80& z);
void z80_unlock(Z80& z);

// Services the pending request (reset, NMI, then a maskable one when IFF1 is set) and
// returns the clocks it took; the slice loop calls it before an instruction.
int z80_accept_interrupt(Z80& z, uint8_t vector);

// One whole instruction (prefixes included); returns its clocks. The clock counter is
// left to the caller, except for wait clocks that handlers charge.
int z80_step(Z80& z);
// The same with the opcode byte op given instead of fetched (interrupt mode 0); op < 0
// fetches it as z80_step does.
int z80_execute_opcode(Z80& z, int op);

// Runs instructions until the clock counter reaches z.deadline (checked after each
// instruction, so at least one runs) or a HALT. The deadline is read again on jumps, block
// repeats and after handler calls: another thread that clears it is seen there. With
// first_op >= 0 the first instruction is that opcode byte instead of one fetched at PC
// (interrupt mode 0).
void z80_run(Z80& z, int first_op);
// One instruction (the deadline set to the clock count) in the observed form of the loop, which
// reports its data accesses to the installed debugger's on_access.
void z80_run_observed(Z80& z);

// The CPU state image of the state file: 2352 bytes, little-endian; host words (page map,
// port table, lock markers, handles, table addresses) are written as 0.
constexpr size_t kZ80StateSize = 2352;
void z80_state_write(const Z80& z, uint8_t* image);
// Takes back the registers, halted flag, request word, vector, stop flag and clock counter
// (image offsets 2240 to 2295); the page map, port table, handles and tables stay. An image
// of the exact processor (marked in a byte the original program leaves zero) also brings
// MEMPTR, Q and the EI and LD A,I marks, and chooses the exact processor; any other chooses
// the original one.
// Returns 1, or 0 (and changes nothing) when size is not kZ80StateSize.
int z80_state_read(Z80& z, const uint8_t* image, size_t size);

} // namespace kite
