// The Z80 instruction set: fetch and dispatch through the main, CB, ED and DD/FD opcode
// tables, operands, clocks, flags, R counting and the undocumented opcodes.
//
// The loop is threaded: every handler ends by fetching the next opcode and jumping through
// the main table, so each instruction costs one table dispatch. PC, the clock and the
// counters of R and of instructions live in locals while the loop runs; they are written
// back before any handler of a page or port is called (handlers may read the registers and
// the clock, and charge wait clocks) and when the loop ends.
//
// Opcodes and immediates come through the code window: a pointer to the memory that PC
// runs through, looked up again when PC leaves it (a jump or a page crossing), after a
// handler call that changed the page map, and when the wait window of a ROM page turns.
// The deadline is kept in a local too and read again on jumps, block repeats and after
// handler calls, which is where anything that clears it (a request, a stop) can come from
// on this thread; the slice still ends right after the instruction that reaches it.
#include "cpu/z80.h"
#include "cpu/z80_tables.h"

#include <iterator>

namespace kite {

using namespace z80tab;

#define Z80_INLINE __attribute__((always_inline)) inline

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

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

// BIT b: S, Y and X can only be set by the tested bit itself (bit 7, 5 or 3).
Z80_INLINE void bit_test(Z80& z, unsigned b, unsigned v) {
  const unsigned m = v & (1u << b);
  z.F = static_cast<uint8_t>((z.F & CF) | HF | (m & (SF | YF | XF)) | (m ? 0 : (ZF | PF)));
}

// The register named by the low three bits of a DD CB / FD CB opcode (H and L stand for
// the halves of the index register there).
Z80_INLINE uint8_t& indexed_cb_register(Z80& z, unsigned n, uint16_t* xy) {
  uint8_t* halves = reinterpret_cast<uint8_t*>(xy);
  switch (n) {
  case 0: return z.B;
  case 1: return z.C;
  case 2: return z.D;
  case 3: return z.E;
  case 4: return halves[1];
  case 5: return halves[0];
  default: return z.A;
  }
}

// ---- The code window and the deadline --------------------------------------------------------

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
// deadline and the window's `until`), and the page map version the window was made for.
struct LoopState {
  CodeWindow w;
  uint64_t deadline = 0, stop_at = 0;
  uint32_t map_version = 0;
};

// Clocks of a ROM page's window that are run byte by byte before its wait window turns:
// an instruction reads at most four code bytes, and a DD/FD prefix charges its 4 clocks
// before the immediates of the instruction it leads.
constexpr unsigned wait_margin(unsigned clocks) { return 4 * clocks + 8; }

__attribute__((noinline)) CodeWindow code_window(Z80& z, uintptr_t pc, uint64_t clk) {
  CodeWindow w;
  const unsigned n = pc >> 12;
  if (const uintptr_t base = z.read_base[n]) {
    // Pages that map consecutive memory share their base: one window covers them all.
    unsigned lo = n, hi = n + 1;
    while (lo > 0 && z.read_base[lo - 1] == base) --lo;
    while (hi < 16 && z.read_base[hi] == base) ++hi;
    w.base = base;
    w.lo = lo << 12;
    w.hi = hi << 12;
    return w;
  }
  if (const unsigned clocks = z.waited_clocks[n]) {
    z.clock.store(clk, relaxed);
    const bool on = z80_waits_apply(z);
    const uint64_t until = z.wait_until;
    // Close to a turn of the wait window every byte goes through the bus, which looks at
    // the window for each; elsewhere all the bytes of an instruction fall on one side.
    if (until - clk <= wait_margin(clocks)) {
      w.until = clk + 1;
      return w;
    }
    const unsigned span = z.waited_mask[n] + 1u;
    w.lo = pc & ~(span - 1);
    w.hi = w.lo + span;
    w.base = reinterpret_cast<uintptr_t>(z.page[n].data) - w.lo;
    w.wait = on ? clocks : 0;
    w.until = until - wait_margin(clocks);
    return w;
  }
  return w; // a handler page, or nothing
}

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
  if (z.map_version != s.map_version) [[unlikely]] {
    s.map_version = z.map_version;
    s.w = CodeWindow{};
  }
  read_deadline(z, s);
}

// ---- Bus access from inside the loop -------------------------------------------------------

// The observed form of the loop (kWatch) tells the debugger of every data access once it is
// done; code fetches are not data accesses and go unreported.
__attribute__((noinline)) void report(Z80& z, Z80Debug::Access kind, uint16_t address,
                                      uint8_t value) {
  if (Z80Debug* d = z.debug.load(relaxed)) d->on_access(kind, address, value);
}

// A read of a ROM page whose wait window's last answer still holds at clock count clk: the
// byte and its wait clocks (charged to the budget as z80_read_handler does) as byte | clocks
// << 8, found without the handler path; -1 for any other page, or when the window must be
// asked again.
__attribute__((noinline)) int waited_read(Z80& z, uint16_t a, uint64_t clk) {
  const unsigned n = a >> 12;
  const unsigned clocks = z.waited_clocks[n];
  if (!clocks || clk < z.wait_from || clk >= z.wait_until ||
      z.slice_clocks.load(relaxed) != z.wait_slice_clocks)
    return -1;
  const uint8_t v = z.page[n].data[a & z.waited_mask[n]];
  if (!z.wait_on) return v;
  z.budget.store(z.budget.load(relaxed) - clocks, relaxed);
  return static_cast<int>(v | clocks << 8);
}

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
    report(z, Z80Debug::Access::In, static_cast<uint8_t>(port), v);
    return v;
  }
  z.PC = pc;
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
    report(z, Z80Debug::Access::Out, static_cast<uint8_t>(port), v);
    return;
  }
  z.PC = pc;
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

// The instruction loop; the observed form (kWatch) reports data accesses to the debugger.
template <bool kWatch> void run_loop(Z80& z, int first_op) {
  uintptr_t pc = z.PC; // below 10000h, or 10000h right after the last byte of the map
  uint64_t clk = z.clock.load(relaxed);
  // R counts opcode fetches: one per instruction, plus the second opcode byte of a
  // prefixed one (counted in `extra`), so R is r_base + count + extra.
  uint64_t count = 0; // instructions completed
  uint32_t extra = 0;
  unsigned r_base = z.R;
  uint16_t* xy = &z.IX; // the index register of a DD or FD instruction
  unsigned op;
  // The clock may have moved back (a restored state) and the slice length may have changed
  // since the last run: the wait window is asked again, and the code window made afresh.
  z.wait_from = z.wait_until = 0;
  LoopState s;
  s.map_version = z.map_version;
  read_deadline(z, s);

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
#define FETCH_PREFIXED()                                                                           \
  do {                                                                                             \
    if (pc < s.w.hi) [[likely]]                                                                    \
      CODE_BYTE(op);                                                                               \
    else                                                                                           \
      FETCH_BUS();                                                                                 \
    ++extra;                                                                                       \
  } while (0)
// End of an instruction of n clocks: stop when the deadline (or a turn of the wait window)
// is reached, else fetch and dispatch the next one.
#define NEXT(n)                                                                                    \
  do {                                                                                             \
    clk += (n);                                                                                    \
    ++count;                                                                                       \
    if (clk >= s.stop_at) [[unlikely]]                                                             \
      goto look;                                                                                   \
    if (pc >= s.w.hi) [[unlikely]]                                                                 \
      goto fetch_slow;                                                                             \
    CODE_BYTE(op);                                                                                 \
    goto* main_ops[op];                                                                            \
  } while (0)
// The same after an instruction that set PC anywhere: the deadline is read again and PC
// may have left the window on either side.
#define NEXT_JUMP(n)                                                                               \
  do {                                                                                             \
    read_deadline(z, s);                                                                           \
    if (pc < s.w.lo) s.w.hi = 0;                                                                   \
    NEXT(n);                                                                                       \
  } while (0)
// After an instruction that may have enabled interrupts: a pending request is taken before
// the next instruction.
#define NEXT_AFTER_ENABLE(n, NEXT_KIND)                                                            \
  do {                                                                                             \
    if (z.IFF1 && z.request.load(relaxed)) {                                                       \
      clk += (n);                                                                                  \
      ++count;                                                                                     \
      goto leave;                                                                                  \
    }                                                                                              \
    NEXT_KIND(n);                                                                                  \
  } while (0)
#define XY (*xy)
#define XH (reinterpret_cast<uint8_t*>(xy)[1])
#define XL (reinterpret_cast<uint8_t*>(xy)[0])
// (IX+d) / (IY+d): reads the displacement at PC.
#define XYD() static_cast<uint16_t>(XY + static_cast<int8_t>(IMM8()))

#define ROW(p) &&p##_b, &&p##_c, &&p##_d, &&p##_e, &&p##_h, &&p##_l, &&p##_m, &&p##_a

  // clang-format off
  static void* const main_ops[] = {
      /* 00 */ &&nop,    &&ld_bc_nn,  &&ld_mbc_a,  &&inc_bc,    &&inc_b,     &&dec_b,     &&ld_b_n,  &&rlca,
      /* 08 */ &&ex_af,  &&add_hl_bc, &&ld_a_mbc,  &&dec_bc,    &&inc_c,     &&dec_c,     &&ld_c_n,  &&rrca,
      /* 10 */ &&djnz,   &&ld_de_nn,  &&ld_mde_a,  &&inc_de,    &&inc_d,     &&dec_d,     &&ld_d_n,  &&rla,
      /* 18 */ &&jr,     &&add_hl_de, &&ld_a_mde,  &&dec_de,    &&inc_e,     &&dec_e,     &&ld_e_n,  &&rra,
      /* 20 */ &&jr_nz,  &&ld_hl_nn,  &&ld_mnn_hl, &&inc_hl,    &&inc_h,     &&dec_h,     &&ld_h_n,  &&daa,
      /* 28 */ &&jr_z,   &&add_hl_hl, &&ld_hl_mnn, &&dec_hl,    &&inc_l,     &&dec_l,     &&ld_l_n,  &&cpl,
      /* 30 */ &&jr_nc,  &&ld_sp_nn,  &&ld_mnn_a,  &&inc_sp,    &&inc_m,     &&dec_m,     &&ld_m_n,  &&scf,
      /* 38 */ &&jr_c,   &&add_hl_sp, &&ld_a_mnn,  &&dec_sp,    &&inc_a,     &&dec_a,     &&ld_a_n,  &&ccf,
      /* 40 */ ROW(ld_b),
      /* 48 */ ROW(ld_c),
      /* 50 */ ROW(ld_d),
      /* 58 */ ROW(ld_e),
      /* 60 */ ROW(ld_h),
      /* 68 */ ROW(ld_l),
      /* 70 */ &&ld_m_b, &&ld_m_c,    &&ld_m_d,    &&ld_m_e,    &&ld_m_h,    &&ld_m_l,    &&halt,    &&ld_m_a,
      /* 78 */ ROW(ld_a),
      /* 80 */ ROW(add8),
      /* 88 */ ROW(adc8),
      /* 90 */ ROW(sub8),
      /* 98 */ ROW(sbc8),
      /* A0 */ ROW(and8),
      /* A8 */ ROW(xor8),
      /* B0 */ ROW(or8),
      /* B8 */ ROW(cp8),
      /* C0 */ &&ret_nz, &&pop_bc,    &&jp_nz,     &&jp,        &&call_nz,   &&push_bc,   &&add8_n,  &&rst_00,
      /* C8 */ &&ret_z,  &&ret,       &&jp_z,      &&prefix_cb, &&call_z,    &&call,      &&adc8_n,  &&rst_08,
      /* D0 */ &&ret_nc, &&pop_de,    &&jp_nc,     &&out_n_a,   &&call_nc,   &&push_de,   &&sub8_n,  &&rst_10,
      /* D8 */ &&ret_c,  &&exx,       &&jp_c,      &&in_a_n,    &&call_c,    &&prefix_dd, &&sbc8_n,  &&rst_18,
      /* E0 */ &&ret_po, &&pop_hl,    &&jp_po,     &&ex_msp_hl, &&call_po,   &&push_hl,   &&and8_n,  &&rst_20,
      /* E8 */ &&ret_pe, &&jp_hl,     &&jp_pe,     &&ex_de_hl,  &&call_pe,   &&prefix_ed, &&xor8_n,  &&rst_28,
      /* F0 */ &&ret_p,  &&pop_af,    &&jp_p,      &&di,        &&call_p,    &&push_af,   &&or8_n,   &&rst_30,
      /* F8 */ &&ret_m,  &&ld_sp_hl,  &&jp_m,      &&ei,        &&call_m,    &&prefix_fd, &&cp8_n,   &&rst_38,
  };

  static void* const cb_ops[] = {
      /* 00 */ ROW(cb_rlc),  /* 08 */ ROW(cb_rrc),  /* 10 */ ROW(cb_rl),   /* 18 */ ROW(cb_rr),
      /* 20 */ ROW(cb_sla),  /* 28 */ ROW(cb_sra),  /* 30 */ ROW(cb_sll),  /* 38 */ ROW(cb_srl),
      /* 40 */ ROW(cb_bit0), /* 48 */ ROW(cb_bit1), /* 50 */ ROW(cb_bit2), /* 58 */ ROW(cb_bit3),
      /* 60 */ ROW(cb_bit4), /* 68 */ ROW(cb_bit5), /* 70 */ ROW(cb_bit6), /* 78 */ ROW(cb_bit7),
      /* 80 */ ROW(cb_res0), /* 88 */ ROW(cb_res1), /* 90 */ ROW(cb_res2), /* 98 */ ROW(cb_res3),
      /* A0 */ ROW(cb_res4), /* A8 */ ROW(cb_res5), /* B0 */ ROW(cb_res6), /* B8 */ ROW(cb_res7),
      /* C0 */ ROW(cb_set0), /* C8 */ ROW(cb_set1), /* D0 */ ROW(cb_set2), /* D8 */ ROW(cb_set3),
      /* E0 */ ROW(cb_set4), /* E8 */ ROW(cb_set5), /* F0 */ ROW(cb_set6), /* F8 */ ROW(cb_set7),
  };

  // Undefined ED opcodes do nothing for 8 clocks; a prefix after ED starts over.
#define N &&ed_nop
#define P &&ed_chain
#define N8 N, N, N, N, N, N, N, N
  static void* const ed_ops[] = {
      /* 00 */ N8, N8, N8, N8, N8, N8, N8, N8,
      /* 40 */ &&in_b_c, &&out_c_b, &&sbc_hl_bc, &&ld_mnn_bc,    &&neg, &&retn, &&im0, &&ld_i_a,
      /* 48 */ &&in_c_c, &&out_c_c, &&adc_hl_bc, &&ld_bc_mnn,    &&neg, &&reti, &&im0, &&ld_r_a,
      /* 50 */ &&in_d_c, &&out_c_d, &&sbc_hl_de, &&ld_mnn_de,    &&neg, &&retn, &&im1, &&ld_a_i,
      /* 58 */ &&in_e_c, &&out_c_e, &&adc_hl_de, &&ld_de_mnn,    &&neg, &&retn, &&im2, &&ld_a_r,
      /* 60 */ &&in_h_c, &&out_c_h, &&sbc_hl_hl, &&ed_ld_mnn_hl, &&neg, &&retn, &&im0, &&rrd,
      /* 68 */ &&in_l_c, &&out_c_l, &&adc_hl_hl, &&ed_ld_hl_mnn, &&neg, &&retn, &&im0, &&rld,
      /* 70 */ &&in_f_c, &&out_c_0, &&sbc_hl_sp, &&ld_mnn_sp,    &&neg, &&retn, &&im1, N,
      /* 78 */ &&in_a_c, &&out_c_a, &&adc_hl_sp, &&ld_sp_mnn,    &&neg, &&retn, &&im2, N,
      /* 80 */ N8, N8, N8, N8,
      /* A0 */ &&ldi,  &&cpi,  &&ini,  &&outi, N, N, N, N,
      /* A8 */ &&ldd,  &&cpd,  &&ind,  &&outd, N, N, N, N,
      /* B0 */ &&ldir, &&cpir, &&inir, &&otir, N, N, N, N,
      /* B8 */ &&lddr, &&cpdr, &&indr, &&otdr, N, N, N, N,
      /* C0 */ N8, N, N, N, P, N, N, N, N,
      /* D0 */ N8, N, N, N, N, N, P, N, N,
      /* E0 */ N8, N, N, N, N, N, P, N, N,
      /* F0 */ N8, N, N, N, N, N, P, N, N,
  };
#undef N8
#undef N
#undef P

  // DD and FD: opcodes that do not involve HL, H, L or (HL) run as unprefixed (+4 clocks).
#define P &&xy_pass
#define P8 P, P, P, P, P, P, P, P
  static void* const xy_ops[] = {
      /* 00 */ P8,
      /* 08 */ P, &&add_xy_bc, P, P, P, P, P, P,
      /* 10 */ P8,
      /* 18 */ P, &&add_xy_de, P, P, P, P, P, P,
      /* 20 */ P, &&ld_xy_nn, &&ld_mnn_xy, &&inc_xy, &&inc_xh, &&dec_xh, &&ld_xh_n, P,
      /* 28 */ P, &&add_xy_xy, &&ld_xy_mnn, &&dec_xy, &&inc_xl, &&dec_xl, &&ld_xl_n, P,
      /* 30 */ P, P, P, P, &&inc_mx, &&dec_mx, &&ld_mx_n, P,
      /* 38 */ P, &&add_xy_sp, P, P, P, P, P, P,
      /* 40 */ P, P, P, P, &&ld_b_xh, &&ld_b_xl, &&ld_b_mx, P,
      /* 48 */ P, P, P, P, &&ld_c_xh, &&ld_c_xl, &&ld_c_mx, P,
      /* 50 */ P, P, P, P, &&ld_d_xh, &&ld_d_xl, &&ld_d_mx, P,
      /* 58 */ P, P, P, P, &&ld_e_xh, &&ld_e_xl, &&ld_e_mx, P,
      /* 60 */ &&ld_xh_b, &&ld_xh_c, &&ld_xh_d, &&ld_xh_e, &&ld_xh_xh, &&ld_xh_xl, &&ld_h_mx, &&ld_xh_a,
      /* 68 */ &&ld_xl_b, &&ld_xl_c, &&ld_xl_d, &&ld_xl_e, &&ld_xl_xh, &&ld_xl_xl, &&ld_l_mx, &&ld_xl_a,
      /* 70 */ &&ld_mx_b, &&ld_mx_c, &&ld_mx_d, &&ld_mx_e, &&ld_mx_h,  &&ld_mx_l,  P,          &&ld_mx_a,
      /* 78 */ P, P, P, P, &&ld_a_xh, &&ld_a_xl, &&ld_a_mx, P,
      /* 80 */ P, P, P, P, &&add8_xh, &&add8_xl, &&add8_mx, P,
      /* 88 */ P, P, P, P, &&adc8_xh, &&adc8_xl, &&adc8_mx, P,
      /* 90 */ P, P, P, P, &&sub8_xh, &&sub8_xl, &&sub8_mx, P,
      /* 98 */ P, P, P, P, &&sbc8_xh, &&sbc8_xl, &&sbc8_mx, P,
      /* A0 */ P, P, P, P, &&and8_xh, &&and8_xl, &&and8_mx, P,
      /* A8 */ P, P, P, P, &&xor8_xh, &&xor8_xl, &&xor8_mx, P,
      /* B0 */ P, P, P, P, &&or8_xh,  &&or8_xl,  &&or8_mx,  P,
      /* B8 */ P, P, P, P, &&cp8_xh,  &&cp8_xl,  &&cp8_mx,  P,
      /* C0 */ P8,
      /* C8 */ P, P, P, &&xy_cb, P, P, P, P,
      /* D0 */ P8,
      /* D8 */ P, P, P, P, P, &&xy_chain, P, P,
      /* E0 */ P, &&pop_xy, P, &&ex_msp_xy, P, &&push_xy, P, P,
      /* E8 */ P, &&jp_xy, P, &&ex_de_xy, P, &&xy_chain, P, P,
      /* F0 */ P8,
      /* F8 */ P, &&ld_sp_xy, P, P, P, &&xy_chain, P, P,
  };
#undef P8
#undef P
  // clang-format on
  static_assert(std::size(main_ops) == 256 && std::size(cb_ops) == 256 &&
                std::size(ed_ops) == 256 && std::size(xy_ops) == 256);

  if (first_op >= 0) {
    op = static_cast<unsigned>(first_op) & 0xFF;
    goto* main_ops[op];
  }
  goto fetch_slow;

look: // the deadline, or a turn of the wait window of the code's page
  read_deadline(z, s);
  if (clk >= s.deadline) goto leave;
  s.w.hi = 0;
fetch_slow: // PC left the window, or the window must be made again
  pc &= 0xFFFF;
  set_window(s, code_window(z, pc, clk));
  if (pc < s.w.hi)
    CODE_BYTE(op);
  else
    FETCH_BUS();
  goto* main_ops[op];

  // ---- Unprefixed opcodes --------------------------------------------------------------------

nop:
  NEXT(4);

  // 8-bit loads between registers, from and to (HL).
#define LD_ROW(dst, DST)                                                                           \
  ld_##dst##_b : DST = z.B;                                                                        \
  NEXT(4);                                                                                         \
  ld_##dst##_c : DST = z.C;                                                                        \
  NEXT(4);                                                                                         \
  ld_##dst##_d : DST = z.D;                                                                        \
  NEXT(4);                                                                                         \
  ld_##dst##_e : DST = z.E;                                                                        \
  NEXT(4);                                                                                         \
  ld_##dst##_h : DST = z.H;                                                                        \
  NEXT(4);                                                                                         \
  ld_##dst##_l : DST = z.L;                                                                        \
  NEXT(4);                                                                                         \
  ld_##dst##_m : DST = RD(z.HL);                                                                   \
  NEXT(7);                                                                                         \
  ld_##dst##_a : DST = z.A;                                                                        \
  NEXT(4);                                                                                         \
  ld_##dst##_n : DST = IMM8();                                                                     \
  NEXT(7);                                                                                         \
  inc_##dst : DST = inc8(z, DST);                                                                  \
  NEXT(4);                                                                                         \
  dec_##dst : DST = dec8(z, DST);                                                                  \
  NEXT(4);                                                                                         \
  ld_m_##dst : WR(z.HL, DST);                                                                      \
  NEXT(7);
  LD_ROW(b, z.B)
  LD_ROW(c, z.C)
  LD_ROW(d, z.D)
  LD_ROW(e, z.E)
  LD_ROW(h, z.H)
  LD_ROW(l, z.L)
  LD_ROW(a, z.A)
#undef LD_ROW

ld_m_n : {
  const uint8_t n = IMM8();
  WR(z.HL, n);
  NEXT(10);
}
inc_m:
  WR(z.HL, inc8(z, RD(z.HL)));
  NEXT(11);
dec_m:
  WR(z.HL, dec8(z, RD(z.HL)));
  NEXT(11);

  // 8-bit arithmetic and logic on A.
#define ALU_ROW(name, OP)                                                                          \
  name##_b : OP(z.B);                                                                              \
  NEXT(4);                                                                                         \
  name##_c : OP(z.C);                                                                              \
  NEXT(4);                                                                                         \
  name##_d : OP(z.D);                                                                              \
  NEXT(4);                                                                                         \
  name##_e : OP(z.E);                                                                              \
  NEXT(4);                                                                                         \
  name##_h : OP(z.H);                                                                              \
  NEXT(4);                                                                                         \
  name##_l : OP(z.L);                                                                              \
  NEXT(4);                                                                                         \
  name##_m : OP(RD(z.HL));                                                                         \
  NEXT(7);                                                                                         \
  name##_a : OP(z.A);                                                                              \
  NEXT(4);                                                                                         \
  name##_n : OP(IMM8());                                                                           \
  NEXT(7);                                                                                         \
  name##_xh : OP(XH);                                                                              \
  NEXT(8);                                                                                         \
  name##_xl : OP(XL);                                                                              \
  NEXT(8);                                                                                         \
  name##_mx : {                                                                                    \
    const uint16_t ea = XYD();                                                                     \
    OP(RD(ea));                                                                                    \
    NEXT(19);                                                                                      \
  }
#define OP_ADD(v) alu_add(z, (v), 0)
#define OP_ADC(v) alu_add(z, (v), (z.F & CF))
#define OP_SUB(v) alu_sub(z, (v), 0)
#define OP_SBC(v) alu_sub(z, (v), (z.F & CF))
#define OP_AND(v) alu_and(z, (v))
#define OP_XOR(v) alu_xor(z, (v))
#define OP_OR(v) alu_or(z, (v))
#define OP_CP(v) alu_cp(z, (v))
  ALU_ROW(add8, OP_ADD)
  ALU_ROW(adc8, OP_ADC)
  ALU_ROW(sub8, OP_SUB)
  ALU_ROW(sbc8, OP_SBC)
  ALU_ROW(and8, OP_AND)
  ALU_ROW(xor8, OP_XOR)
  ALU_ROW(or8, OP_OR)
  ALU_ROW(cp8, OP_CP)
#undef ALU_ROW

  // 16-bit loads, INC, DEC and ADD HL.
#define PAIR_OPS(rr, RR)                                                                           \
  ld_##rr##_nn : RR = IMM16();                                                                     \
  NEXT(10);                                                                                        \
  inc_##rr : ++RR;                                                                                 \
  NEXT(6);                                                                                         \
  dec_##rr : --RR;                                                                                 \
  NEXT(6);                                                                                         \
  add_hl_##rr : z.HL = add16(z, z.HL, RR);                                                         \
  NEXT(11);                                                                                        \
  add_xy_##rr : XY = add16(z, XY, RR);                                                             \
  NEXT(15);
  PAIR_OPS(bc, z.BC)
  PAIR_OPS(de, z.DE)
  PAIR_OPS(sp, z.SP)
#undef PAIR_OPS
ld_hl_nn:
  z.HL = IMM16();
  NEXT(10);
inc_hl:
  ++z.HL;
  NEXT(6);
dec_hl:
  --z.HL;
  NEXT(6);
add_hl_hl:
  z.HL = add16(z, z.HL, z.HL);
  NEXT(11);

ld_mbc_a:
  WR(z.BC, z.A);
  NEXT(7);
ld_mde_a:
  WR(z.DE, z.A);
  NEXT(7);
ld_a_mbc:
  z.A = RD(z.BC);
  NEXT(7);
ld_a_mde:
  z.A = RD(z.DE);
  NEXT(7);
ld_mnn_hl : {
  const uint16_t nn = IMM16();
  WR16(nn, z.HL);
  NEXT(16);
}
ld_hl_mnn : {
  const uint16_t nn = IMM16();
  z.HL = RD16(nn);
  NEXT(16);
}
ld_mnn_a : {
  const uint16_t nn = IMM16();
  WR(nn, z.A);
  NEXT(13);
}
ld_a_mnn : {
  const uint16_t nn = IMM16();
  z.A = RD(nn);
  NEXT(13);
}
ld_sp_hl:
  z.SP = z.HL;
  NEXT(6);

  // Rotates of A and the other flag operations. RLCA, RRCA, RLA and RRA take Y and X from
  // A as it was before the rotation.
rlca : {
  const unsigned a = z.A;
  z.A = static_cast<uint8_t>((a << 1) | (a >> 7));
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF)) | (a & (YF | XF)) | (a >> 7));
  NEXT(4);
}
rrca : {
  const unsigned a = z.A;
  z.A = static_cast<uint8_t>((a >> 1) | (a << 7));
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF)) | (a & (YF | XF)) | (a & CF));
  NEXT(4);
}
rla : {
  const unsigned a = z.A;
  z.A = static_cast<uint8_t>((a << 1) | (z.F & CF));
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF)) | (a & (YF | XF)) | (a >> 7));
  NEXT(4);
}
rra : {
  const unsigned a = z.A;
  z.A = static_cast<uint8_t>((a >> 1) | ((z.F & CF) << 7));
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF)) | (a & (YF | XF)) | (a & CF));
  NEXT(4);
}
daa : {
  const uint32_t e = kDaa[((z.F & (NF | CF)) << 9) | ((z.F & HF) << 4) | z.A];
  z.A = static_cast<uint8_t>(e);
  z.F = static_cast<uint8_t>((z.F & NF) | (e >> 16));
  NEXT(4);
}
cpl:
  z.A = static_cast<uint8_t>(~z.A);
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF | CF)) | (z.A & (YF | XF)) | HF | NF);
  NEXT(4);
scf:
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF)) | (z.A & (YF | XF)) | CF);
  NEXT(4);
ccf:
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF)) | (z.A & (YF | XF)) | ((z.F & CF) << 4) |
                             ((z.F & CF) ^ CF));
  NEXT(4);

  // Exchanges.
ex_af : {
  const uint16_t t = z.AF;
  z.AF = z.AF_;
  z.AF_ = t;
  NEXT(4);
}
exx : {
  uint16_t t = z.BC;
  z.BC = z.BC_;
  z.BC_ = t;
  t = z.DE;
  z.DE = z.DE_;
  z.DE_ = t;
  t = z.HL;
  z.HL = z.HL_;
  z.HL_ = t;
  NEXT(4);
}
ex_de_hl : {
  const uint16_t t = z.DE;
  z.DE = z.HL;
  z.HL = t;
  NEXT(4);
}
ex_msp_hl : {
  const uint16_t v = RD16(z.SP);
  WR16(z.SP, z.HL);
  z.HL = v;
  NEXT(19);
}

  // Jumps, calls, returns.
jr : {
  const int8_t d = static_cast<int8_t>(IMM8());
  pc = static_cast<uint16_t>(pc + d);
  NEXT_JUMP(12);
}
djnz : {
  const int8_t d = static_cast<int8_t>(IMM8());
  if (--z.B) {
    pc = static_cast<uint16_t>(pc + d);
    NEXT_JUMP(13);
  }
  NEXT(8);
}
jp:
  pc = IMM16();
  NEXT_JUMP(10);
jp_hl:
  pc = z.HL;
  NEXT_JUMP(4);
call : {
  const uint16_t nn = IMM16();
  PUSH(pc);
  pc = nn;
  NEXT_JUMP(17);
}
ret:
  pc = POP();
  NEXT_JUMP(10);

#define COND_OPS(cc, TAKEN)                                                                        \
  jp_##cc : {                                                                                      \
    const uint16_t nn = IMM16();                                                                   \
    if (TAKEN) {                                                                                   \
      pc = nn;                                                                                     \
      NEXT_JUMP(10);                                                                               \
    }                                                                                              \
    NEXT(10);                                                                                      \
  }                                                                                                \
  call_##cc : {                                                                                    \
    const uint16_t nn = IMM16();                                                                   \
    if (TAKEN) {                                                                                   \
      PUSH(pc);                                                                                    \
      pc = nn;                                                                                     \
      NEXT_JUMP(17);                                                                               \
    }                                                                                              \
    NEXT(10);                                                                                      \
  }                                                                                                \
  ret_##cc : if (TAKEN) {                                                                          \
    pc = POP();                                                                                    \
    NEXT_JUMP(11);                                                                                 \
  }                                                                                                \
  NEXT(5);
#define JR_COND(cc, TAKEN)                                                                         \
  jr_##cc : {                                                                                      \
    const int8_t d = static_cast<int8_t>(IMM8());                                                  \
    if (TAKEN) {                                                                                   \
      pc = static_cast<uint16_t>(pc + d);                                                          \
      NEXT_JUMP(12);                                                                               \
    }                                                                                              \
    NEXT(7);                                                                                       \
  }
  COND_OPS(nz, !(z.F & ZF))
  COND_OPS(z, z.F & ZF)
  COND_OPS(nc, !(z.F & CF))
  COND_OPS(c, z.F & CF)
  COND_OPS(po, !(z.F & PF))
  COND_OPS(pe, z.F & PF)
  COND_OPS(p, !(z.F & SF))
  COND_OPS(m, z.F & SF)
  JR_COND(nz, !(z.F & ZF))
  JR_COND(z, z.F & ZF)
  JR_COND(nc, !(z.F & CF))
  JR_COND(c, z.F & CF)
#undef COND_OPS
#undef JR_COND

#define RST(p)                                                                                     \
  rst_##p : PUSH(pc);                                                                              \
  pc = 0x##p;                                                                                      \
  NEXT_JUMP(11);
  RST(00)
  RST(08)
  RST(10)
  RST(18)
  RST(20)
  RST(28)
  RST(30)
  RST(38)
#undef RST

  // Stack.
#define STACK_OPS(rr, RR)                                                                          \
  push_##rr : PUSH(RR);                                                                            \
  NEXT(10);                                                                                        \
  pop_##rr : RR = POP();                                                                           \
  NEXT(10);
  STACK_OPS(bc, z.BC)
  STACK_OPS(de, z.DE)
  STACK_OPS(hl, z.HL)
  STACK_OPS(af, z.AF)
#undef STACK_OPS

  // Ports and interrupts.
out_n_a : {
  const uint8_t n = IMM8();
  OUT(n | (z.A << 8), z.A);
  NEXT(11);
}
in_a_n : {
  const uint8_t n = IMM8();
  z.A = IN(n | (z.A << 8));
  NEXT(11);
}
di:
  z.IFF1 = z.IFF2 = 0;
  NEXT(4);
ei:
  z.IFF1 = z.IFF2 = 1;
  NEXT_AFTER_ENABLE(4, NEXT);
halt:
  z.halted = 1;
  clk += 4;
  ++count;
  goto leave;

  // ---- CB ------------------------------------------------------------------------------------

prefix_cb:
  FETCH_PREFIXED();
  goto* cb_ops[op];

#define CB_ROW(name, REG_OP, MEM_OP)                                                               \
  name##_b : REG_OP(z.B);                                                                          \
  name##_c : REG_OP(z.C);                                                                          \
  name##_d : REG_OP(z.D);                                                                          \
  name##_e : REG_OP(z.E);                                                                          \
  name##_h : REG_OP(z.H);                                                                          \
  name##_l : REG_OP(z.L);                                                                          \
  name##_m : MEM_OP;                                                                               \
  name##_a : REG_OP(z.A);
#define ROT_ROW(name, kind)                                                                        \
  CB_ROW(name, ROT_REG_##kind, {                                                                   \
    WR(z.HL, rotate(z, kind, RD(z.HL)));                                                           \
    NEXT(15);                                                                                      \
  })
#define ROT_REG(kind, R)                                                                           \
  R = rotate(z, kind, R);                                                                          \
  NEXT(8)
#define ROT_REG_0(R) ROT_REG(0, R)
#define ROT_REG_1(R) ROT_REG(1, R)
#define ROT_REG_2(R) ROT_REG(2, R)
#define ROT_REG_3(R) ROT_REG(3, R)
#define ROT_REG_4(R) ROT_REG(4, R)
#define ROT_REG_5(R) ROT_REG(5, R)
#define ROT_REG_6(R) ROT_REG(6, R)
#define ROT_REG_7(R) ROT_REG(7, R)
  ROT_ROW(cb_rlc, 0)
  ROT_ROW(cb_rrc, 1)
  ROT_ROW(cb_rl, 2)
  ROT_ROW(cb_rr, 3)
  ROT_ROW(cb_sla, 4)
  ROT_ROW(cb_sra, 5)
  ROT_ROW(cb_sll, 6)
  ROT_ROW(cb_srl, 7)

#define BIT_ROWS(b)                                                                                \
  CB_ROW(cb_bit##b, BIT_REG_##b, {                                                                 \
    bit_test(z, b, RD(z.HL));                                                                      \
    NEXT(12);                                                                                      \
  })                                                                                               \
  CB_ROW(cb_res##b, RES_REG_##b, {                                                                 \
    WR(z.HL, RD(z.HL) & ~(1u << b));                                                               \
    NEXT(15);                                                                                      \
  })                                                                                               \
  CB_ROW(cb_set##b, SET_REG_##b, {                                                                 \
    WR(z.HL, RD(z.HL) | (1u << b));                                                                \
    NEXT(15);                                                                                      \
  })
#define BIT_REG(b, R)                                                                              \
  bit_test(z, b, R);                                                                               \
  NEXT(8)
#define RES_REG(b, R)                                                                              \
  R &= static_cast<uint8_t>(~(1u << b));                                                           \
  NEXT(8)
#define SET_REG(b, R)                                                                              \
  R |= static_cast<uint8_t>(1u << b);                                                              \
  NEXT(8)
#define BIT_REG_0(R) BIT_REG(0, R)
#define BIT_REG_1(R) BIT_REG(1, R)
#define BIT_REG_2(R) BIT_REG(2, R)
#define BIT_REG_3(R) BIT_REG(3, R)
#define BIT_REG_4(R) BIT_REG(4, R)
#define BIT_REG_5(R) BIT_REG(5, R)
#define BIT_REG_6(R) BIT_REG(6, R)
#define BIT_REG_7(R) BIT_REG(7, R)
#define RES_REG_0(R) RES_REG(0, R)
#define RES_REG_1(R) RES_REG(1, R)
#define RES_REG_2(R) RES_REG(2, R)
#define RES_REG_3(R) RES_REG(3, R)
#define RES_REG_4(R) RES_REG(4, R)
#define RES_REG_5(R) RES_REG(5, R)
#define RES_REG_6(R) RES_REG(6, R)
#define RES_REG_7(R) RES_REG(7, R)
#define SET_REG_0(R) SET_REG(0, R)
#define SET_REG_1(R) SET_REG(1, R)
#define SET_REG_2(R) SET_REG(2, R)
#define SET_REG_3(R) SET_REG(3, R)
#define SET_REG_4(R) SET_REG(4, R)
#define SET_REG_5(R) SET_REG(5, R)
#define SET_REG_6(R) SET_REG(6, R)
#define SET_REG_7(R) SET_REG(7, R)
  BIT_ROWS(0)
  BIT_ROWS(1)
  BIT_ROWS(2)
  BIT_ROWS(3)
  BIT_ROWS(4)
  BIT_ROWS(5)
  BIT_ROWS(6)
  BIT_ROWS(7)

  // ---- ED ------------------------------------------------------------------------------------

prefix_ed:
  FETCH_PREFIXED();
  goto* ed_ops[op];

ed_nop:
  NEXT(8);
ed_chain: // ED before another prefix costs 4 clocks; the prefix is fetched again
  pc = (pc - 1) & 0xFFFF;
  NEXT_JUMP(4);

#define ED_PAIR_OPS(rr, RR)                                                                        \
  sbc_hl_##rr : sbc16(z, RR);                                                                      \
  NEXT(15);                                                                                        \
  adc_hl_##rr : adc16(z, RR);                                                                      \
  NEXT(15);                                                                                        \
  ld_mnn_##rr : {                                                                                  \
    const uint16_t nn = IMM16();                                                                   \
    WR16(nn, RR);                                                                                  \
    NEXT(20);                                                                                      \
  }                                                                                                \
  ld_##rr##_mnn : {                                                                                \
    const uint16_t nn = IMM16();                                                                   \
    RR = RD16(nn);                                                                                 \
    NEXT(20);                                                                                      \
  }
  ED_PAIR_OPS(bc, z.BC)
  ED_PAIR_OPS(de, z.DE)
  ED_PAIR_OPS(sp, z.SP)
#undef ED_PAIR_OPS
sbc_hl_hl:
  sbc16(z, z.HL);
  NEXT(15);
adc_hl_hl:
  adc16(z, z.HL);
  NEXT(15);
ed_ld_mnn_hl : {
  const uint16_t nn = IMM16();
  WR16(nn, z.HL);
  NEXT(20);
}
ed_ld_hl_mnn : {
  const uint16_t nn = IMM16();
  z.HL = RD16(nn);
  NEXT(20);
}

#define IO_C(r, R)                                                                                 \
  in_##r##_c : R = IN(z.BC);                                                                       \
  z.F = static_cast<uint8_t>((z.F & CF) | kSZP[R]);                                                \
  NEXT(12);                                                                                        \
  out_c_##r : OUT(z.BC, R);                                                                        \
  NEXT(12);
  IO_C(b, z.B)
  IO_C(c, z.C)
  IO_C(d, z.D)
  IO_C(e, z.E)
  IO_C(h, z.H)
  IO_C(l, z.L)
  IO_C(a, z.A)
#undef IO_C
in_f_c : { // the flags of IN; the byte goes nowhere
  const uint8_t v = IN(z.BC);
  z.F = static_cast<uint8_t>((z.F & CF) | kSZP[v]);
  NEXT(12);
}
out_c_0:
  OUT(z.BC, 0);
  NEXT(12);

neg : {
  const uint8_t a = z.A;
  z.A = 0;
  alu_sub(z, a, 0);
  NEXT(8);
}
retn:
  z.IFF1 = z.IFF2;
  pc = POP();
  NEXT_AFTER_ENABLE(14, NEXT_JUMP);
reti:
  pc = POP();
  NEXT_JUMP(14);
im0:
  z.IM = 0;
  NEXT(8);
im1:
  z.IM = 1;
  NEXT(8);
im2:
  z.IM = 2;
  NEXT(8);
ld_i_a:
  z.I = z.A;
  NEXT(9);
ld_r_a: // R ends as A plus the two fetches of this instruction
  r_base = z.A + 2 - static_cast<unsigned>(count + 1 + extra);
  NEXT(9);
ld_a_i:
  z.A = z.I;
  z.F = static_cast<uint8_t>((z.F & CF) | kSZ[z.A] | (z.IFF2 ? PF : 0));
  NEXT(9);
ld_a_r : { // R as it was before this instruction's own two fetches
  const uint64_t before = count + extra - 1;
  z.A = before == 0 ? z.R : static_cast<uint8_t>((r_base + before) & 0x7F);
  z.F = static_cast<uint8_t>((z.F & CF) | kSZ[z.A] | (z.IFF2 ? PF : 0));
  NEXT(9);
}
rrd : {
  const uint8_t m = RD(z.HL);
  WR(z.HL, (z.A << 4) | (m >> 4));
  z.A = static_cast<uint8_t>((z.A & 0xF0) | (m & 0x0F));
  z.F = static_cast<uint8_t>((z.F & CF) | kSZP[z.A]);
  NEXT(18);
}
rld : {
  const uint8_t m = RD(z.HL);
  WR(z.HL, (m << 4) | (z.A & 0x0F));
  z.A = static_cast<uint8_t>((z.A & 0xF0) | (m >> 4));
  z.F = static_cast<uint8_t>((z.F & CF) | kSZP[z.A]);
  NEXT(18);
}

// Block instructions: one pass each; a repeating pass sets PC back to the instruction.
#define LD_BLOCK(name, STEP, REPEAT)                                                               \
  name : {                                                                                         \
    const uint8_t v = RD(z.HL);                                                                    \
    WR(z.DE, v);                                                                                   \
    z.HL = static_cast<uint16_t>(z.HL + STEP);                                                     \
    z.DE = static_cast<uint16_t>(z.DE + STEP);                                                     \
    --z.BC;                                                                                        \
    const unsigned n = z.A + v;                                                                    \
    z.F = static_cast<uint8_t>((z.F & (SF | ZF | CF)) | (z.BC ? PF : 0) | (n & XF) |               \
                               ((n << 4) & YF));                                                   \
    if (REPEAT && z.BC) {                                                                          \
      pc = (pc - 2) & 0xFFFF;                                                                      \
      NEXT_JUMP(21);                                                                               \
    }                                                                                              \
    NEXT(16);                                                                                      \
  }
  LD_BLOCK(ldi, 1, false)
  LD_BLOCK(ldd, -1, false)
  LD_BLOCK(ldir, 1, true)
  LD_BLOCK(lddr, -1, true)
#undef LD_BLOCK

  // CPI/CPD: Y and X come from the difference less the H register (after HL has moved).
#define CP_BLOCK(name, STEP, REPEAT)                                                               \
  name : {                                                                                         \
    const uint8_t v = RD(z.HL);                                                                    \
    const unsigned r = static_cast<unsigned>(z.A - v) & 0xFF;                                      \
    z.HL = static_cast<uint16_t>(z.HL + STEP);                                                     \
    --z.BC;                                                                                        \
    const unsigned n = r - z.H;                                                                    \
    z.F = static_cast<uint8_t>((z.F & CF) | NF | (kSZ[r] & (SF | ZF)) | ((z.A ^ v ^ r) & HF) |     \
                               (z.BC ? PF : 0) | (n & XF) | ((n << 4) & YF));                      \
    if (REPEAT && z.BC && r) {                                                                     \
      pc = (pc - 2) & 0xFFFF;                                                                      \
      NEXT_JUMP(21);                                                                               \
    }                                                                                              \
    NEXT(16);                                                                                      \
  }
  CP_BLOCK(cpi, 1, false)
  CP_BLOCK(cpd, -1, false)
  CP_BLOCK(cpir, 1, true)
  CP_BLOCK(cpdr, -1, true)
#undef CP_BLOCK

  // INI/IND/OUTI/OUTD: S, Z, Y, X from B after the decrement; P/V and N stay.
#define IO_BLOCK_FLAGS(v, CARRY, HALF)                                                             \
  z.F = static_cast<uint8_t>((z.F & (PF | NF)) | kSZ[z.B] | ((CARRY) ? CF : 0) | ((HALF) ? HF : 0))
#define INC_HALF(v) ((((z.C + 1) & 0x0F) + ((v)&0x0F)) > 15)
#define DEC_HALF(v) ((((z.C - 1) & 0x0F) + ((v)&0x0F)) > 15)
#define DEC_CARRY(v) (z.C + (v)-1 != 0)
#define IN_BLOCK(name, STEP, REPEAT, CARRY, HALF)                                                  \
  name : {                                                                                         \
    const uint8_t v = IN(z.BC);                                                                    \
    WR(z.HL, v);                                                                                   \
    z.HL = static_cast<uint16_t>(z.HL + STEP);                                                     \
    --z.B;                                                                                         \
    IO_BLOCK_FLAGS(v, CARRY(v), HALF(v));                                                          \
    if (REPEAT && z.B) {                                                                           \
      pc = (pc - 2) & 0xFFFF;                                                                      \
      NEXT_JUMP(21);                                                                               \
    }                                                                                              \
    NEXT(16);                                                                                      \
  }
#define OUT_BLOCK(name, STEP, REPEAT, CARRY, HALF)                                                 \
  name : {                                                                                         \
    const uint8_t v = RD(z.HL);                                                                    \
    --z.B;                                                                                         \
    OUT(z.BC, v);                                                                                  \
    z.HL = static_cast<uint16_t>(z.HL + STEP);                                                     \
    IO_BLOCK_FLAGS(v, CARRY(v), HALF(v));                                                          \
    if (REPEAT && z.B) {                                                                           \
      pc = (pc - 2) & 0xFFFF;                                                                      \
      NEXT_JUMP(21);                                                                               \
    }                                                                                              \
    NEXT(16);                                                                                      \
  }
#define ALWAYS(v) true
  IN_BLOCK(ini, 1, false, ALWAYS, INC_HALF)
  IN_BLOCK(inir, 1, true, ALWAYS, INC_HALF)
  IN_BLOCK(ind, -1, false, DEC_CARRY, DEC_HALF)
  IN_BLOCK(indr, -1, true, DEC_CARRY, DEC_HALF)
  OUT_BLOCK(outi, 1, false, ALWAYS, INC_HALF)
  OUT_BLOCK(otir, 1, true, ALWAYS, INC_HALF)
  OUT_BLOCK(outd, -1, false, DEC_CARRY, DEC_HALF)
  OUT_BLOCK(otdr, -1, true, DEC_CARRY, DEC_HALF)
#undef IN_BLOCK
#undef OUT_BLOCK

  // ---- DD and FD -----------------------------------------------------------------------------

prefix_dd:
  xy = &z.IX;
  FETCH_PREFIXED();
  goto* xy_ops[op];
prefix_fd:
  xy = &z.IY;
  FETCH_PREFIXED();
  goto* xy_ops[op];

xy_pass: // the prefix only costs its 4 clocks
  clk += 4;
  goto* main_ops[op];
xy_chain: // a prefix after DD/FD starts over: the first prefix was a 4-clock no-op
  pc = (pc - 1) & 0xFFFF;
  NEXT_JUMP(4);

ld_xy_nn:
  XY = IMM16();
  NEXT(14);
ld_mnn_xy : {
  const uint16_t nn = IMM16();
  WR16(nn, XY);
  NEXT(20);
}
ld_xy_mnn : {
  const uint16_t nn = IMM16();
  XY = RD16(nn);
  NEXT(20);
}
inc_xy:
  ++XY;
  NEXT(10);
dec_xy:
  --XY;
  NEXT(10);
add_xy_xy:
  XY = add16(z, XY, XY);
  NEXT(15);
inc_xh:
  XH = inc8(z, XH);
  NEXT(8);
dec_xh:
  XH = dec8(z, XH);
  NEXT(8);
inc_xl:
  XL = inc8(z, XL);
  NEXT(8);
dec_xl:
  XL = dec8(z, XL);
  NEXT(8);
ld_xh_n:
  XH = IMM8();
  NEXT(11);
ld_xl_n:
  XL = IMM8();
  NEXT(11);
inc_mx : {
  const uint16_t ea = XYD();
  WR(ea, inc8(z, RD(ea)));
  NEXT(23);
}
dec_mx : {
  const uint16_t ea = XYD();
  WR(ea, dec8(z, RD(ea)));
  NEXT(23);
}
ld_mx_n : {
  const uint16_t ea = XYD();
  const uint8_t n = IMM8();
  WR(ea, n);
  NEXT(19);
}

#define XY_LOADS(r, R)                                                                             \
  ld_##r##_xh : R = XH;                                                                            \
  NEXT(8);                                                                                         \
  ld_##r##_xl : R = XL;                                                                            \
  NEXT(8);                                                                                         \
  ld_##r##_mx : {                                                                                  \
    const uint16_t ea = XYD();                                                                     \
    R = RD(ea);                                                                                    \
    NEXT(19);                                                                                      \
  }                                                                                                \
  ld_mx_##r : {                                                                                    \
    const uint16_t ea = XYD();                                                                     \
    WR(ea, R);                                                                                     \
    NEXT(19);                                                                                      \
  }
  XY_LOADS(b, z.B)
  XY_LOADS(c, z.C)
  XY_LOADS(d, z.D)
  XY_LOADS(e, z.E)
  XY_LOADS(a, z.A)
#undef XY_LOADS
ld_h_mx : {
  const uint16_t ea = XYD();
  z.H = RD(ea);
  NEXT(19);
}
ld_l_mx : {
  const uint16_t ea = XYD();
  z.L = RD(ea);
  NEXT(19);
}
ld_mx_h : {
  const uint16_t ea = XYD();
  WR(ea, z.H);
  NEXT(19);
}
ld_mx_l : {
  const uint16_t ea = XYD();
  WR(ea, z.L);
  NEXT(19);
}
#define XH_XL_LOADS(r, R)                                                                          \
  ld_xh_##r : XH = R;                                                                              \
  NEXT(8);                                                                                         \
  ld_xl_##r : XL = R;                                                                              \
  NEXT(8);
  XH_XL_LOADS(b, z.B)
  XH_XL_LOADS(c, z.C)
  XH_XL_LOADS(d, z.D)
  XH_XL_LOADS(e, z.E)
  XH_XL_LOADS(a, z.A)
#undef XH_XL_LOADS
ld_xh_xh:
ld_xl_xl:
  NEXT(8);
ld_xh_xl:
  XH = XL;
  NEXT(8);
ld_xl_xh:
  XL = XH;
  NEXT(8);

pop_xy:
  XY = POP();
  NEXT(14);
push_xy:
  PUSH(XY);
  NEXT(14);
ex_msp_xy : {
  const uint16_t v = RD16(z.SP);
  WR16(z.SP, XY);
  XY = v;
  NEXT(23);
}
jp_xy:
  pc = XY;
  NEXT_JUMP(8);
ld_sp_xy:
  z.SP = XY;
  NEXT(10);
ex_de_xy : {
  const uint16_t t = z.DE;
  z.DE = XY;
  XY = t;
  NEXT(8);
}

  // DD CB d op / FD CB d op: the displacement comes before the opcode byte. Rotates with a
  // register operand act on that register only; RES and SET with a register operand change
  // the memory byte and copy the result into the register.
xy_cb : {
  const uint16_t ea = XYD();
  FETCH_PREFIXED();
  const unsigned kind = (op >> 3) & 7, reg = op & 7;
  if (op < 0x40) {
    if (reg == 6)
      WR(ea, rotate(z, kind, RD(ea)));
    else {
      uint8_t& r = indexed_cb_register(z, reg, xy);
      r = rotate(z, kind, r);
    }
    NEXT(23);
  }
  if (op < 0x80) {
    bit_test(z, kind, RD(ea));
    NEXT(20);
  }
  uint8_t v = RD(ea);
  v = op < 0xC0 ? static_cast<uint8_t>(v & ~(1u << kind)) : static_cast<uint8_t>(v | (1u << kind));
  WR(ea, v);
  if (reg != 6) indexed_cb_register(z, reg, xy) = v;
  NEXT(23);
}

leave:
  z.PC = static_cast<uint16_t>(pc);
  z.clock.store(clk, relaxed);
  if (const uint64_t fetches = count + extra) z.R = static_cast<uint8_t>((r_base + fetches) & 0x7F);
  z.instructions += count;
}

} // namespace

void z80_run(Z80& z, int first_op) { run_loop<false>(z, first_op); }

void z80_run_observed(Z80& z) { run_loop<true>(z, -1); }

int z80_execute_opcode(Z80& z, int op) {
  const uint64_t clock_before = z.clock.load(relaxed);
  const int64_t budget_before = z.budget.load(relaxed);
  ++z.slices;
  z.deadline.store(0, relaxed);
  z80_run(z, op);
  // Wait clocks charged by handlers stay on the counter; the instruction's own clocks are
  // the caller's to add.
  const uint64_t waits = static_cast<uint64_t>(budget_before - z.budget.load(relaxed));
  const uint64_t total = z.clock.load(relaxed) - clock_before;
  z.clock.store(clock_before + waits, relaxed);
  return static_cast<int>(total - waits);
}

int z80_step(Z80& z) { return z80_execute_opcode(z, -1); }

} // namespace kite
