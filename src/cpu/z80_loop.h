// Inside the instruction loop: what its parts share. The loop (z80_loop_main.h) runs the
// unprefixed opcodes in threaded code; the CB, ED and DD/FD groups are functions of their
// own (z80_group_*.cpp), each compiled once per form of the loop: the original program's
// processor or the exact one (kExact), fast or observed by the debugger (kWatch). Every
// form and group is a translation unit of its own, so no compiler meets one huge function.
//
// PC, the clock and the counters of R and of instructions live in locals while the loop
// runs; they are written back before any handler of a page or port is called (handlers may
// read the registers and the clock, and charge wait clocks) and when the loop ends. A group
// gets them in a `Loop` record and hands them back.
//
// Opcodes and immediates come through the code window: a pointer to the memory that PC
// runs through, looked up again when PC leaves it (a jump or a page crossing), after a
// handler call that changed the page map, and when the wait window of a ROM page turns.
// The deadline is kept in a local too and read again on jumps, block repeats and after
// handler calls, which is where anything that clears it (a request, a stop) can come from
// on this thread; the slice still ends right after the instruction that reaches it.
#pragma once

#include "cpu/z80.h"
#include "cpu/z80_tables.h"

namespace kite::z80loop {

using namespace z80tab;

#define Z80_INLINE __attribute__((always_inline)) inline

inline constexpr auto relaxed = std::memory_order_relaxed;

// For pc in [lo, hi) the code byte is at base + pc and costs `wait` clocks; `until` is the
// clock at which the window must be looked up again. An empty window (hi = 0) sends every
// code byte through the bus.
struct CodeWindow {
  uintptr_t base = 0;
  uintptr_t lo = 0, hi = 0; // addresses as wide as a pointer: no widening on every fetch
  uint64_t wait = 0;
  uint64_t until = UINT64_MAX;
};

// What the loop keeps besides PC and the clock: the code window, the deadline as last read
// (`deadline`), the clock at which the loop must stop and look (`stop_at`, the earlier of the
// deadline and the window's `until`), and the generation of the page map and wait window the
// code window was made for.
struct LoopState {
  CodeWindow w;
  uint64_t deadline = 0, stop_at = 0;
  uint32_t generation = 0;
};

// Never: a mark no instruction count reaches.
inline constexpr uint64_t kNever = UINT64_MAX;

// The loop's locals, as a group gets and returns them. R counts opcode fetches: one per
// instruction (`count`, the instructions completed) plus the further opcode bytes of prefixed
// ones (`extra`), from `r_base` (the exact processor keeps bit 7 of R in Z80::R meanwhile).
// `q_at` holds count + 1 of the instruction that last wrote the flags: while it equals count,
// the instruction before the running one did (Q is F). A group reads its code bytes through
// the bus (the loop's code window stays with the loop, which looks at it again afterwards).
struct Loop {
  uintptr_t pc = 0; // below 10000h, or 10000h right after the last byte of the map
  uint64_t clk = 0;
  uint64_t count = 0;
  uint32_t extra = 0;
  unsigned r_base = 0;
  uint16_t* xy = nullptr; // the index register of a DD or FD instruction
  uint64_t q_at = kNever;
};

// What the loop does after a group's instruction (its clocks already on the clock).
enum class Group : uint8_t {
  Next,     // fetch the next instruction
  Jump,     // PC was set: read the deadline again, the window may be left
  Leave,    // interrupts were enabled with a request pending: take it now; or (the exact
            // processor) LD A,I / LD A,R ran, which the next interrupt must know
  Dispatch, // run `op` (returned in Loop::pc's companion below) through the main table
};

struct GroupResult {
  Group next;
  uint8_t op = 0;            // for Dispatch
  bool after_ld_air = false; // for Leave
};

// A group runs the rest of an instruction: CB and ED fetch their opcode byte themselves, DD
// and FD (L.xy chosen) get the one after the prefix as `op`.
using GroupFn = GroupResult (*)(Z80& z, Loop& L, unsigned op);
template <bool kExact, bool kWatch> GroupResult run_cb(Z80& z, Loop& L, unsigned);
template <bool kExact, bool kWatch> GroupResult run_ed(Z80& z, Loop& L, unsigned);
template <bool kExact, bool kWatch> GroupResult run_xy(Z80& z, Loop& L, unsigned op);

// The instruction loop of each form (z80_loop_main.h).
template <bool kExact, bool kWatch> void run_loop(Z80& z, int first_op);

// ---- Flags ---------------------------------------------------------------------------------

Z80_INLINE void alu_add(Z80& z, unsigned v, unsigned carry) {
  const unsigned a = z.A, r = a + v + carry;
  z.F = static_cast<uint8_t>(kSZ[r & 0xFF] | ((a ^ v ^ r) & HF) |
                             (((a ^ ~v) & (a ^ r) & 0x80) >> 5) | (r >> 8));
  z.A = static_cast<uint8_t>(r);
}

// The flags of A - v - carry; returns the 9-bit difference.
Z80_INLINE unsigned sub_flags(Z80& z, unsigned v, unsigned carry, uint8_t yx) {
  const unsigned a = z.A, r = a - v - carry;
  z.F = static_cast<uint8_t>((kSZ[r & 0xFF] & (SF | ZF)) | (yx & (YF | XF)) | ((a ^ v ^ r) & HF) |
                             (((a ^ v) & (a ^ r) & 0x80) >> 5) | NF | ((r >> 8) & CF));
  return r;
}

Z80_INLINE void alu_sub(Z80& z, unsigned v, unsigned carry) {
  const unsigned r = sub_flags(z, v, carry, static_cast<uint8_t>(z.A - v - carry));
  z.A = static_cast<uint8_t>(r);
}

// CP: the flags of SUB, signed overflow included, but Y and X come from the operand.
Z80_INLINE void alu_cp(Z80& z, unsigned v) { sub_flags(z, v, 0, static_cast<uint8_t>(v)); }

Z80_INLINE void alu_and(Z80& z, unsigned v) {
  z.A &= v;
  z.F = kSZP[z.A] | HF;
}
Z80_INLINE void alu_xor(Z80& z, unsigned v) {
  z.A ^= v;
  z.F = kSZP[z.A];
}
Z80_INLINE void alu_or(Z80& z, unsigned v) {
  z.A |= v;
  z.F = kSZP[z.A];
}

// The eight operations of the ALU rows (80h-BFh), selected by bits 3-5 of the opcode.
Z80_INLINE void alu_op(Z80& z, unsigned kind, unsigned v) {
  switch (kind) {
  case 0: alu_add(z, v, 0); break;
  case 1: alu_add(z, v, z.F & CF); break;
  case 2: alu_sub(z, v, 0); break;
  case 3: alu_sub(z, v, z.F & CF); break;
  case 4: alu_and(z, v); break;
  case 5: alu_xor(z, v); break;
  case 6: alu_or(z, v); break;
  default: alu_cp(z, v); break;
  }
}

Z80_INLINE uint8_t inc8(Z80& z, uint8_t v) {
  ++v;
  z.F = static_cast<uint8_t>((z.F & CF) | kInc[v]);
  return v;
}
Z80_INLINE uint8_t dec8(Z80& z, uint8_t v) {
  --v;
  z.F = static_cast<uint8_t>((z.F & CF) | kDec[v]);
  return v;
}

// ADD HL/IX/IY,rr: S, Z and P/V stay; Y and X from the high byte of the result.
Z80_INLINE uint16_t add16(Z80& z, unsigned a, unsigned v) {
  const unsigned r = a + v;
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF)) | ((r >> 8) & (YF | XF)) |
                             (((a ^ v ^ r) >> 8) & HF) | (r >> 16));
  return static_cast<uint16_t>(r);
}

Z80_INLINE void adc16(Z80& z, unsigned v) {
  const unsigned a = z.HL, r = a + v + (z.F & CF);
  z.F = static_cast<uint8_t>(((r >> 8) & (SF | YF | XF)) | ((r & 0xFFFF) ? 0 : ZF) |
                             (((a ^ v ^ r) >> 8) & HF) | (((a ^ ~v) & (a ^ r) & 0x8000) >> 13) |
                             (r >> 16));
  z.HL = static_cast<uint16_t>(r);
}

Z80_INLINE void sbc16(Z80& z, unsigned v) {
  const unsigned a = z.HL, r = a - v - (z.F & CF);
  z.F = static_cast<uint8_t>(((r >> 8) & (SF | YF | XF)) | ((r & 0xFFFF) ? 0 : ZF) |
                             (((a ^ v ^ r) >> 8) & HF) | (((a ^ v) & (a ^ r) & 0x8000) >> 13) | NF |
                             ((r >> 16) & CF));
  z.HL = static_cast<uint16_t>(r);
}

// The CB rotates and shifts, selected by bits 3-5 of the opcode.
Z80_INLINE uint8_t rotate(Z80& z, unsigned kind, unsigned v) {
  unsigned r, c;
  switch (kind) {
  case 0: c = v >> 7, r = (v << 1) | c; break;                // RLC
  case 1: c = v & 1, r = (v >> 1) | (c << 7); break;          // RRC
  case 2: c = v >> 7, r = (v << 1) | (z.F & CF); break;       // RL
  case 3: c = v & 1, r = (v >> 1) | ((z.F & CF) << 7); break; // RR
  case 4: c = v >> 7, r = v << 1; break;                      // SLA
  case 5: c = v & 1, r = (v >> 1) | (v & 0x80); break;        // SRA
  case 6: c = v >> 7, r = (v << 1) | 1; break;                // SLL
  default: c = v & 1, r = v >> 1; break;                      // SRL
  }
  r &= 0xFF;
  z.F = static_cast<uint8_t>(kSZP[r] | c);
  return static_cast<uint8_t>(r);
}

// BIT b of v. The original program sets S, Y and X only from the tested bit itself (bit 7, 5
// or 3). The real processor takes S from the tested bit too, but Y and X from `yx`: the
// register tested, or for a memory operand the high byte of MEMPTR.
template <bool kExact> Z80_INLINE void bit_test(Z80& z, unsigned b, unsigned v, unsigned yx) {
  const unsigned m = v & (1u << b);
  if constexpr (kExact)
    z.F = static_cast<uint8_t>((z.F & CF) | HF | (m & SF) | (yx & (YF | XF)) | (m ? 0 : (ZF | PF)));
  else
    z.F = static_cast<uint8_t>((z.F & CF) | HF | (m & (SF | YF | XF)) | (m ? 0 : (ZF | PF)));
}

// A register by the three bits an opcode names it with (6, memory, has no register here).
Z80_INLINE uint8_t& reg8(Z80& z, unsigned n) {
  switch (n) {
  case 0: return z.B;
  case 1: return z.C;
  case 2: return z.D;
  case 3: return z.E;
  case 4: return z.H;
  case 5: return z.L;
  default: return z.A;
  }
}

// The same in a DD or FD instruction, where H and L stand for the halves of the index register.
Z80_INLINE uint8_t& reg8_xy(Z80& z, unsigned n, uint16_t* xy) {
  uint8_t* halves = reinterpret_cast<uint8_t*>(xy);
  if (n == 4) return halves[1];
  if (n == 5) return halves[0];
  return reg8(z, n);
}

// ---- The code window and the deadline --------------------------------------------------------

// Clocks of a ROM page's window that are run byte by byte before its wait window turns:
// an instruction reads at most four code bytes, and a DD/FD prefix charges its 4 clocks
// before the immediates of the instruction it leads.
constexpr unsigned wait_margin(unsigned clocks) { return 4 * clocks + 8; }

CodeWindow code_window(Z80& z, uintptr_t pc, uint64_t clk);

Z80_INLINE void set_window(LoopState& s, const CodeWindow& w) {
  s.w = w;
  s.stop_at = s.deadline < w.until ? s.deadline : w.until;
}

Z80_INLINE void read_deadline(Z80& z, LoopState& s) {
  s.deadline = z.deadline.load(relaxed);
  s.stop_at = s.deadline < s.w.until ? s.deadline : s.w.until;
}

// After a handler: it may have cleared the deadline, remapped pages or turned the wait window.
Z80_INLINE void after_handler(Z80& z, LoopState& s) {
  if (const uint32_t g = z.generation.load(relaxed); g != s.generation) [[unlikely]] {
    s.generation = g;
    s.w = CodeWindow{};
  }
  read_deadline(z, s);
}

// ---- Bus access from inside the loop -------------------------------------------------------

// The observed form of the loop (kWatch) tells the debugger of every data access once it is
// done; code fetches are not data accesses and go unreported. A port is reported with the
// whole address the processor put on the bus.
void report(Z80& z, Z80Debug::Access kind, uint16_t address, uint8_t value);

// A read of a ROM page whose wait window's last answer still holds at clock count clk: the
// byte and its wait clocks (charged to the budget as z80_read_handler does) as byte | clocks
// << 8, found without the handler path; -1 for any other page, or when the window must be
// asked again.
int waited_read(Z80& z, uint16_t a, uint64_t clk);

// The handler path publishes PC and the clock first and takes back the clock afterwards,
// since a handler may read them and charge wait clocks.
template <bool kWatch>
Z80_INLINE unsigned bus_read(Z80& z, uint16_t a, uint16_t pc, uint64_t& clk, LoopState& s) {
  if constexpr (kWatch) {
    const unsigned v = bus_read<false>(z, a, pc, clk, s);
    report(z, Z80Debug::Access::Read, a, static_cast<uint8_t>(v));
    return v;
  }
  if (const uintptr_t base = z.read_base[a >> 12]) [[likely]]
    return *reinterpret_cast<const uint8_t*>(base + a);
  if (const int r = waited_read(z, a, clk); r >= 0) {
    clk += static_cast<unsigned>(r) >> 8;
    return static_cast<unsigned>(r) & 0xFF;
  }
  z.PC = pc;
  z.clock.store(clk, relaxed);
  const unsigned v = z80_read_handler(z, a);
  clk = z.clock.load(relaxed);
  after_handler(z, s);
  return v;
}

template <bool kWatch>
Z80_INLINE void bus_write(Z80& z, uint16_t a, uint8_t v, uint16_t pc, uint64_t& clk, LoopState& s) {
  if constexpr (kWatch) {
    bus_write<false>(z, a, v, pc, clk, s);
    report(z, Z80Debug::Access::Write, a, v);
    return;
  }
  if (const uintptr_t base = z.write_base[a >> 12]) [[likely]] {
    *reinterpret_cast<uint8_t*>(base + a) = v;
    return;
  }
  z.PC = pc;
  z.clock.store(clk, relaxed);
  z80_write_handler(z, a, v);
  clk = z.clock.load(relaxed);
  after_handler(z, s);
}

template <bool kWatch>
Z80_INLINE uint8_t port_in(Z80& z, unsigned port, uint16_t pc, uint64_t& clk, LoopState& s) {
  if constexpr (kWatch) {
    const uint8_t v = port_in<false>(z, port, pc, clk, s);
    report(z, Z80Debug::Access::In, static_cast<uint16_t>(port), v);
    return v;
  }
  z.PC = pc;
  z.port_address = static_cast<uint16_t>(port);
  z.clock.store(clk, relaxed);
  const uint8_t v = z80_in(z, port);
  clk = z.clock.load(relaxed);
  after_handler(z, s);
  return v;
}

template <bool kWatch>
Z80_INLINE void port_out(Z80& z, unsigned port, uint8_t v, uint16_t pc, uint64_t& clk,
                         LoopState& s) {
  if constexpr (kWatch) {
    port_out<false>(z, port, v, pc, clk, s);
    report(z, Z80Debug::Access::Out, static_cast<uint16_t>(port), v);
    return;
  }
  z.PC = pc;
  z.port_address = static_cast<uint16_t>(port);
  z.clock.store(clk, relaxed);
  z80_out(z, port, v);
  clk = z.clock.load(relaxed);
  after_handler(z, s);
}

Z80_INLINE unsigned code16(uintptr_t at) {
  uint16_t v;
  __builtin_memcpy(&v, reinterpret_cast<const void*>(at), 2);
  return v;
}

// ---- The loop's vocabulary -------------------------------------------------------------------
// These name the loop's locals: z, pc, clk, s, count, extra, xy, op, and kExact, kWatch.

#define RD_AS(W, a) bus_read<W>(z, static_cast<uint16_t>(a), pc, clk, s)
#define RD(a) RD_AS(kWatch, a)
#define RD_CODE(a) RD_AS(false, a) // an immediate or opcode byte outside the code window
#define WR(a, v) bus_write<kWatch>(z, static_cast<uint16_t>(a), static_cast<uint8_t>(v), pc, clk, s)
// Words: one access when both bytes lie in the same plain page (the observed loop takes them
// byte by byte, to report each), else two through the bus, low byte first.
#define RD16_AS(W, a)                                                                              \
  ({                                                                                               \
    const uint16_t ra_ = static_cast<uint16_t>(a);                                                 \
    const uintptr_t rb_ = z.read_base[ra_ >> 12];                                                  \
    unsigned rv_;                                                                                  \
    if (!W && rb_ && (ra_ & 0xFFF) != 0xFFF) [[likely]]                                            \
      rv_ = code16(rb_ + ra_);                                                                     \
    else {                                                                                         \
      rv_ = RD_AS(W, ra_);                                                                         \
      rv_ |= RD_AS(W, static_cast<uint16_t>(ra_ + 1)) << 8;                                        \
    }                                                                                              \
    static_cast<uint16_t>(rv_);                                                                    \
  })
#define RD16(a) RD16_AS(kWatch, a)
#define WR16(a, v)                                                                                 \
  do {                                                                                             \
    const uint16_t a_ = static_cast<uint16_t>(a), v_ = static_cast<uint16_t>(v);                   \
    const uintptr_t wb_ = z.write_base[a_ >> 12];                                                  \
    if (!kWatch && wb_ && (a_ & 0xFFF) != 0xFFF) [[likely]] {                                      \
      __builtin_memcpy(reinterpret_cast<void*>(wb_ + a_), &v_, 2);                                 \
    } else {                                                                                       \
      WR(a_, v_ & 0xFF);                                                                           \
      WR(static_cast<uint16_t>(a_ + 1), v_ >> 8);                                                  \
    }                                                                                              \
  } while (0)
#define IN(port) port_in<kWatch>(z, (port), pc, clk, s)
#define OUT(port, v) port_out<kWatch>(z, (port), static_cast<uint8_t>(v), pc, clk, s)
// Code bytes: from the window, or through the bus (PC already past them, as handlers see it).
#define CODE_BYTE(v)                                                                               \
  do {                                                                                             \
    v = *reinterpret_cast<const uint8_t*>(s.w.base + pc);                                          \
    ++pc;                                                                                          \
    clk += s.w.wait;                                                                               \
  } while (0)
#define IMM8()                                                                                     \
  ({                                                                                               \
    unsigned imm8_;                                                                                \
    if (pc < s.w.hi) [[likely]]                                                                    \
      CODE_BYTE(imm8_);                                                                            \
    else {                                                                                         \
      pc = (pc + 1) & 0xFFFF;                                                                      \
      imm8_ = RD_CODE(pc - 1);                                                                     \
    }                                                                                              \
    imm8_;                                                                                         \
  })
#define IMM16()                                                                                    \
  ({                                                                                               \
    unsigned imm16_;                                                                               \
    if (pc + 1 < s.w.hi) [[likely]] {                                                              \
      imm16_ = code16(s.w.base + pc);                                                              \
      pc += 2;                                                                                     \
      clk += 2 * s.w.wait;                                                                         \
    } else {                                                                                       \
      pc = (pc + 2) & 0xFFFF;                                                                      \
      imm16_ = RD16_AS(false, pc - 2);                                                             \
    }                                                                                              \
    static_cast<uint16_t>(imm16_);                                                                 \
  })
#define PUSH(v)                                                                                    \
  do {                                                                                             \
    const uint16_t pv_ = static_cast<uint16_t>(v);                                                 \
    z.SP -= 2;                                                                                     \
    WR16(z.SP, pv_);                                                                               \
  } while (0)
#define POP() (z.SP += 2, RD16(static_cast<uint16_t>(z.SP - 2)))
// The opcode byte at PC through the bus (a handler page, or PC outside the window).
#define FETCH_BUS()                                                                                \
  do {                                                                                             \
    pc &= 0xFFFF;                                                                                  \
    op = RD_CODE(pc);                                                                              \
    pc = (pc + 1) & 0xFFFF;                                                                        \
  } while (0)
// The byte after a prefix; COUNT_R says whether it is an opcode fetch that R counts.
#define FETCH_NEXT_BYTE(COUNT_R)                                                                   \
  do {                                                                                             \
    if (pc < s.w.hi) [[likely]]                                                                    \
      CODE_BYTE(op);                                                                               \
    else                                                                                           \
      FETCH_BUS();                                                                                 \
    if (COUNT_R) ++extra;                                                                          \
  } while (0)
#define FETCH_PREFIXED() FETCH_NEXT_BYTE(true)
#define XY (*xy)
#define XH (reinterpret_cast<uint8_t*>(xy)[1])
#define XL (reinterpret_cast<uint8_t*>(xy)[0])
// (IX+d) / (IY+d): reads the displacement at PC.
#define XYD() static_cast<uint16_t>(XY + static_cast<int8_t>(IMM8()))
// The exact processor's bookkeeping; nothing in the original program's form.
#define WZ_SET(v)                                                                                  \
  do {                                                                                             \
    if constexpr (kExact) z.WZ = static_cast<uint16_t>(v);                                         \
  } while (0)
#define FLAGS_WRITTEN()                                                                            \
  do {                                                                                             \
    if constexpr (kExact) q_at = count + 1;                                                        \
  } while (0)
// Q as the running instruction sees it: the flags the one before it wrote, else 0.
#define Q_NOW() (q_at == count ? (count == 0 ? z.Q : z.F) : 0)

// A group's locals, named as the loop's.
#define GROUP_LOCALS()                                                                             \
  uintptr_t& pc = L.pc;                                                                            \
  uint64_t& clk = L.clk;                                                                           \
  LoopState s; /* no code window: code bytes come through the bus */                               \
  [[maybe_unused]] uint64_t& count = L.count;                                                      \
  [[maybe_unused]] uint32_t& extra = L.extra;                                                      \
  [[maybe_unused]] uint16_t*& xy = L.xy;                                                           \
  [[maybe_unused]] uint64_t& q_at = L.q_at;                                                        \
  unsigned op

} // namespace kite::z80loop
