// The instruction loop's main part: the unprefixed opcodes as threaded code (every handler
// ends by fetching the next opcode and jumping through the main table, so each instruction
// costs one table dispatch); the prefixes hand over to their groups. Included once by the
// translation unit of each form of the loop (z80_loop_*.cpp).
#pragma once

#include "cpu/z80_loop.h"

#include <iterator>

namespace kite::z80loop {

// A label on a rarely taken path (GCC weighs the code around it accordingly).
#if defined(__clang__)
#define KITE_COLD_LABEL (void)0
#else
// Used as a statement right after a label, so under GCC the attribute attaches to that label; the
// clang form is an empty expression statement, so the label still has a statement to label.
#define KITE_COLD_LABEL __attribute__((cold))
#endif

// Runs instructions from z.PC until the clock reaches the deadline, a halt, an exact EI, or a
// prefix group or enabled interrupt asks to leave. PC, clock, counts and R bookkeeping live in
// locals for the whole run and are written back to z only at finish. kExact picks the timing and
// flag rules, and kWatch is only passed on to the prefix groups. A first_op of zero or more is an
// opcode the caller has already fetched; a negative one makes the loop fetch from PC.
template <bool kExact, bool kWatch> void run_loop(Z80& z, int first_op) {
  // pc is held in a uintptr_t rather than 16 bits, so it can step past 0xFFFF between fetches;
  // fetch_slow masks it back before the window is looked up.
  uintptr_t pc = z.PC;
  // The clock is read once here and stored once at finish, so nothing else sees the clock move
  // during a run.
  uint64_t clk = z.clock.load(relaxed);
  uint64_t count = 0; // instructions completed
  // Added to count only when R is rebuilt at finish; GROUP carries it to and from the prefix
  // groups, so fetches they account for there also advance R.
  uint32_t extra = 0;
  // R at the start of the run. Its low seven bits are rebuilt from this base plus the fetches
  // counted, rather than being updated on each fetch.
  unsigned r_base = z.R;
  // Points at IX or IY for the DD and FD groups. It is set again before each of those groups, so
  // the starting IX only matters if another group reads it first.
  uint16_t* xy = &z.IX;
  // Always set before any goto through main_ops, either from first_op, from the code window or
  // from the bus.
  unsigned op;
  // The exact processor's Q (see Loop), taken over from the instruction before this run.
  uint64_t q_at = kNever;
  // A nonzero Q left by the previous run is marked as written at count 0. At finish, count 0 and
  // q_at 0 then keep z.Q as it was when no instruction completed.
  if constexpr (kExact)
    if (z.Q) q_at = 0;
  // The exact processor leaves right after EI and after LD A,I and LD A,R, which the next
  // interrupt must know of.
  bool after_ei = false, after_ld_air = false;
  // Holds the deadline, the early stop point stop_at, the current code window and the page-mapping
  // generation seen so far.
  LoopState s;
  // Snapshot compared after each prefix group; a change means pages were remapped, and the cached
  // code window is then thrown away.
  s.generation = z.generation.load(relaxed);
  // Fills the deadline and stop_at before the first instruction, so NEXT can test the clock
  // against stop_at.
  read_deadline(z, s);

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
// the next instruction (the exact processor's EI lets one more instruction run first: the
// slice loop sees to that).
#define NEXT_AFTER_ENABLE(n, NEXT_KIND)                                                            \
  do {                                                                                             \
    if (z.IFF1 && z.request.load(relaxed)) {                                                       \
      clk += (n);                                                                                  \
      ++count;                                                                                     \
      goto leave;                                                                                  \
    }                                                                                              \
    NEXT_KIND(n);                                                                                  \
  } while (0)
// A prefix group runs the rest of the instruction on a copy of the loop's locals. It may have
// called handlers (which can remap pages or clear the deadline) and moved PC anywhere: the
// loop looks at its code window and the deadline again, as after a jump.
#define GROUP(CALL)                                                                                \
  do {                                                                                             \
    Loop g_;                                                                                       \
    g_.pc = pc, g_.clk = clk, g_.count = count, g_.extra = extra, g_.r_base = r_base, g_.xy = xy;  \
    if constexpr (kExact) g_.q_at = q_at;                                                          \
    const GroupResult r_ = CALL;                                                                   \
    pc = g_.pc, clk = g_.clk, count = g_.count, extra = g_.extra, r_base = g_.r_base;              \
    if constexpr (kExact) q_at = g_.q_at;                                                          \
    if (r_.next == Group::Dispatch) {                                                              \
      op = r_.op;                                                                                  \
      goto* main_ops[op];                                                                          \
    }                                                                                              \
    if (const uint32_t g = z.generation.load(relaxed); g != s.generation) {                        \
      s.generation = g;                                                                            \
      s.w = CodeWindow{};                                                                          \
    }                                                                                              \
    if (r_.next == Group::Leave) {                                                                 \
      ++count;                                                                                     \
      after_ld_air = r_.after_ld_air;                                                              \
      goto leave;                                                                                  \
    }                                                                                              \
    NEXT_JUMP(0);                                                                                  \
  } while (0)

// Expands to eight label addresses in the operand order B, C, D, E, H, L, (HL), A, matching the
// low three bits of the opcode. For example, opcode 0x41 in the 0x40 row picks ld_b_c.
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
  // clang-format on
  static_assert(std::size(main_ops) == 256);

  // The caller may pass an opcode it already fetched. The mask keeps the table index within 0 to
  // 255, whatever the int held.
  if (first_op >= 0) {
    op = static_cast<unsigned>(first_op) & 0xFF;
    goto* main_ops[op];
  }
  // With no opcode given, the first fetch must build a code window from scratch, so it goes
  // through the slow path.
  goto fetch_slow;

// Reached when clk passed stop_at. That may be the real deadline or only the point where the code
// page's wait window turns, so the deadline is read again to tell them apart.
look: // the deadline, or a turn of the wait window of the code's page
  read_deadline(z, s);
  // The deadline was reached, so the run ends before fetching the next opcode.
  if (clk >= s.deadline) goto leave;
  // Only the window turned: the current window is marked empty, and the code below makes a new one
  // for the same pc and clock.
  s.w.hi = 0;
fetch_slow: // PC left the window, or the window must be made again
  // Wraps a pc that counted past 0xFFFF back into the 16-bit address space; for example, 0x10000
  // becomes 0.
  pc &= 0xFFFF;
  // The window depends on the clock as well as pc, which is why it is rebuilt when the wait window
  // turns even though pc did not change.
  set_window(s, code_window(z, pc, clk));
  // Reads the opcode from the new window if pc lies inside it, and through the bus otherwise.
  if (pc < s.w.hi)
    CODE_BYTE(op);
  else
    FETCH_BUS();
  // Single dispatch point of the slow path; from here every handler threads on by itself through
  // NEXT.
  goto* main_ops[op];

  // ---- Unprefixed opcodes --------------------------------------------------------------------

nop:
  // The clock count in NEXT is the instruction's whole time; here NOP costs 4 clocks.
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
  FLAGS_WRITTEN();                                                                                 \
  NEXT(4);                                                                                         \
  dec_##dst : DST = dec8(z, DST);                                                                  \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(4);                                                                                         \
  ld_m_##dst : WR(z.HL, DST);                                                                      \
  NEXT(7);
  // Each expansion makes the eight register loads into one destination, plus LD r,n, INC r, DEC r
  // and LD (HL),r for it. There is no ld_m_m label: opcode 0x76 is HALT in the table.
  LD_ROW(b, z.B)
  LD_ROW(c, z.C)
  LD_ROW(d, z.D)
  LD_ROW(e, z.E)
  LD_ROW(h, z.H)
  LD_ROW(l, z.L)
  LD_ROW(a, z.A)
#undef LD_ROW

ld_m_n : {
  // The operand byte is taken before memory at HL is written, keeping the fetch before the store.
  const uint8_t n = IMM8();
  // The write must come after the immediate fetch, because the immediate is read from code and
  // could fall on the address that is written.
  WR(z.HL, n);
  // 10 clocks, compared with 7 for LD (HL),r, because of the extra operand byte.
  NEXT(10);
}
inc_m:
  // Read, change and write back the byte at HL, taking 11 clocks in all; inc8 and dec8 also set
  // the flags.
  WR(z.HL, inc8(z, RD(z.HL)));
  FLAGS_WRITTEN();
  NEXT(11);
dec_m:
  // The same read-modify-write as INC (HL), with dec8 setting the flags.
  WR(z.HL, dec8(z, RD(z.HL)));
  FLAGS_WRITTEN();
  NEXT(11);

  // 8-bit arithmetic and logic on A.
#define ALU_ROW(name, OP)                                                                          \
  name##_b : OP(z.B);                                                                              \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(4);                                                                                         \
  name##_c : OP(z.C);                                                                              \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(4);                                                                                         \
  name##_d : OP(z.D);                                                                              \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(4);                                                                                         \
  name##_e : OP(z.E);                                                                              \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(4);                                                                                         \
  name##_h : OP(z.H);                                                                              \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(4);                                                                                         \
  name##_l : OP(z.L);                                                                              \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(4);                                                                                         \
  name##_m : OP(RD(z.HL));                                                                         \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(7);                                                                                         \
  name##_a : OP(z.A);                                                                              \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(4);                                                                                         \
  name##_n : OP(IMM8());                                                                           \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(7);
// ADD and SUB pass a carry-in of 0. ADC and SBC pass the carry flag's bit as it stands, before the
// operation writes the flags.
#define OP_ADD(v) alu_add(z, (v), 0)
#define OP_ADC(v) alu_add(z, (v), (z.F & CF))
#define OP_SUB(v) alu_sub(z, (v), 0)
#define OP_SBC(v) alu_sub(z, (v), (z.F & CF))
#define OP_AND(v) alu_and(z, (v))
#define OP_XOR(v) alu_xor(z, (v))
#define OP_OR(v) alu_or(z, (v))
// CP goes through alu_cp, so A is left to that helper; the row macro itself never assigns A.
#define OP_CP(v) alu_cp(z, (v))
  // Each expansion makes nine handlers: B, C, D, E, H, L, (HL), A and an immediate. The immediate
  // and (HL) forms take 7 clocks, the rest 4.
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
  add_hl_##rr : WZ_SET(z.HL + 1);                                                                  \
  z.HL = add16(z, z.HL, RR);                                                                       \
  FLAGS_WRITTEN();                                                                                 \
  NEXT(11);
  PAIR_OPS(bc, z.BC)
  PAIR_OPS(de, z.DE)
  PAIR_OPS(sp, z.SP)
#undef PAIR_OPS
ld_hl_nn:
  // HL's own load, INC, DEC and ADD, spelled out here next to the three pairs that PAIR_OPS
  // generates.
  z.HL = IMM16();
  NEXT(10);
inc_hl:
  // 16-bit INC and DEC wrap within the register (0xFFFF goes to 0) and set no flags, so
  // FLAGS_WRITTEN is not called.
  ++z.HL;
  NEXT(6);
dec_hl:
  --z.HL;
  NEXT(6);
add_hl_hl:
  // MEMPTR takes HL+1 from HL before the addition, so this line must stay ahead of the add16 that
  // replaces HL.
  WZ_SET(z.HL + 1);
  z.HL = add16(z, z.HL, z.HL);
  FLAGS_WRITTEN();
  NEXT(11);

  // LD (BC),A and the like: MEMPTR holds A over the low byte of the address after it.
ld_mbc_a:
  // Example: with BC at 0x12FF and A at 0x56, (0x1300 & 0xFF) is 0x00, so MEMPTR becomes 0x5600.
  // The increment's carry does not reach the high byte.
  WZ_SET(((z.BC + 1) & 0xFF) | (z.A << 8));
  WR(z.BC, z.A);
  NEXT(7);
ld_mde_a:
  WZ_SET(((z.DE + 1) & 0xFF) | (z.A << 8));
  WR(z.DE, z.A);
  NEXT(7);
ld_a_mbc:
  // Loads from (BC) or (DE) set MEMPTR to the full 16-bit address plus one, for example 0x4000
  // gives 0x4001.
  WZ_SET(z.BC + 1);
  z.A = RD(z.BC);
  NEXT(7);
ld_a_mde:
  WZ_SET(z.DE + 1);
  z.A = RD(z.DE);
  NEXT(7);
ld_mnn_hl : {
  const uint16_t nn = IMM16();
  // MEMPTR takes the operand address plus one, while the word itself goes to nn and the byte after
  // it.
  WZ_SET(nn + 1);
  WR16(nn, z.HL);
  NEXT(16);
}
ld_hl_mnn : {
  const uint16_t nn = IMM16();
  WZ_SET(nn + 1);
  // HL receives the word at nn and the byte after it, read as one 16-bit value through RD16.
  z.HL = RD16(nn);
  NEXT(16);
}
ld_mnn_a : {
  const uint16_t nn = IMM16();
  // Example: nn 0x80FF and A 0x3C give MEMPTR 0x3C00, since the low byte wraps and A fills the
  // high byte.
  WZ_SET(((nn + 1) & 0xFF) | (z.A << 8));
  WR(nn, z.A);
  NEXT(13);
}
ld_a_mnn : {
  const uint16_t nn = IMM16();
  // Unlike the store, the load from nn uses the whole address plus one.
  WZ_SET(nn + 1);
  z.A = RD(nn);
  NEXT(13);
}
ld_sp_hl:
  // 6 clocks, the same as the 16-bit INC and DEC.
  z.SP = z.HL;
  NEXT(6);

  // Rotates of A and the other flag operations. The original program's RLCA, RRCA, RLA and
  // RRA take Y and X from A as it was before the rotation; the real processor from the result.
#define ROT_A(name, RESULT, CARRY)                                                                 \
  name : {                                                                                         \
    const unsigned a = z.A;                                                                        \
    z.A = static_cast<uint8_t>(RESULT);                                                            \
    const unsigned yx = kExact ? z.A : a;                                                          \
    z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF)) | (yx & (YF | XF)) | (CARRY));               \
    FLAGS_WRITTEN();                                                                               \
    NEXT(4);                                                                                       \
  }
  // Example for RLCA: an A of 0x81 becomes (0x102 | 0x01) cut to 8 bits, that is 0x03, and a >> 7
  // gives carry 1. S, Z and P are kept, and the yx choice picks Y and X from the new or old A.
  ROT_A(rlca, (a << 1) | (a >> 7), a >> 7)
  ROT_A(rrca, (a >> 1) | (a << 7), a & CF)
  ROT_A(rla, (a << 1) | (z.F & CF), a >> 7)
  ROT_A(rra, (a >> 1) | ((z.F & CF) << 7), a & CF)
#undef ROT_A
daa : {
  // The table index combines the N and carry flags, the half-carry flag and A. The entry's low
  // byte is the new A, and its bits from 16 up are the new flags besides N, which is kept from
  // before.
  const uint32_t e = kDaa[((z.F & (NF | CF)) << 9) | ((z.F & HF) << 4) | z.A];
  z.A = static_cast<uint8_t>(e);
  z.F = static_cast<uint8_t>((z.F & NF) | (e >> 16));
  FLAGS_WRITTEN();
  NEXT(4);
}
cpl:
  z.A = static_cast<uint8_t>(~z.A);
  // CPL keeps S, Z, P and carry, sets H and N, and takes Y and X from the complemented A.
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF | CF)) | (z.A & (YF | XF)) | HF | NF);
  FLAGS_WRITTEN();
  NEXT(4);
  // SCF and CCF: the original program takes Y and X from A. The real processor ORs A with
  // the flags unless the instruction before wrote them (Q).
scf : {
  unsigned yx = z.A;
  // When Q_NOW() gives the flags the previous instruction wrote, F & ~Q_NOW() removes those bits,
  // so only flag bits not just written join A in Y and X. When it gives 0, A is ORed with all of
  // F.
  if constexpr (kExact) yx |= z.F & ~Q_NOW();
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF)) | (yx & (YF | XF)) | CF);
  FLAGS_WRITTEN();
  NEXT(4);
}
ccf : {
  unsigned yx = z.A;
  if constexpr (kExact) yx |= z.F & ~Q_NOW();
  // The old carry is moved four bits left into the flags, and the XOR with CF flips the carry
  // itself. The same Q rule as SCF decides Y and X.
  z.F = static_cast<uint8_t>((z.F & (SF | ZF | PF)) | (yx & (YF | XF)) | ((z.F & CF) << 4) |
                             ((z.F & CF) ^ CF));
  FLAGS_WRITTEN();
  NEXT(4);
}

  // Exchanges.
ex_af : {
  // Swaps AF with its shadow, flags included, without writing the flags through any ALU, so
  // FLAGS_WRITTEN is not called.
  const uint16_t t = z.AF;
  z.AF = z.AF_;
  z.AF_ = t;
  NEXT(4);
}
exx : {
  // EXX swaps BC, DE and HL with their shadows but leaves AF, IX, IY and SP alone.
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
  // The old stack word is read before HL is written over it, and MEMPTR takes that old word, which
  // becomes the new HL.
  const uint16_t v = RD16(z.SP);
  WR16(z.SP, z.HL);
  z.HL = v;
  WZ_SET(v);
  NEXT(19);
}

  // Jumps, calls, returns. MEMPTR takes the target of every jump, call and return taken,
  // and the address of JP and CALL even when they are not.
jr : {
  const int8_t d = static_cast<int8_t>(IMM8());
  // pc already stands past the displacement byte, so the jump is relative to the next instruction.
  // Example: from 0x8002 a d of -2 lands on 0x8000, the JR itself.
  pc = static_cast<uint16_t>(pc + d);
  WZ_SET(pc);
  NEXT_JUMP(12);
}
djnz : {
  const int8_t d = static_cast<int8_t>(IMM8());
  // B is decremented before the test, so a B of 0 wraps to 0xFF and the loop runs 256 times. A
  // taken jump costs 13 clocks and falling through costs 8.
  if (--z.B) {
    pc = static_cast<uint16_t>(pc + d);
    WZ_SET(pc);
    NEXT_JUMP(13);
  }
  NEXT(8);
}
jp:
  // NEXT_JUMP reads the deadline again and clears the window hi when pc lands below the window, so
  // the next fetch rebuilds the window.
  pc = IMM16();
  WZ_SET(pc);
  NEXT_JUMP(10);
jp_hl:
  // JP (HL) leaves MEMPTR as it was, unlike the other jumps.
  pc = z.HL;
  NEXT_JUMP(4);
call : {
  const uint16_t nn = IMM16();
  WZ_SET(nn);
  // Pushes the return address, which is pc past the two operand bytes, before pc moves to nn.
  PUSH(pc);
  pc = nn;
  NEXT_JUMP(17);
}
ret:
  // MEMPTR takes the popped return address.
  pc = POP();
  WZ_SET(pc);
  NEXT_JUMP(10);

// JP and CALL set MEMPTR to nn whether or not they are taken. A JP costs 10 clocks either way; a
// CALL costs 17 taken and 10 not; a RET costs 11 taken and 5 not. Only the taken paths use
// NEXT_JUMP, since only they move pc elsewhere.
#define COND_OPS(cc, TAKEN)                                                                        \
  jp_##cc : {                                                                                      \
    const uint16_t nn = IMM16();                                                                   \
    WZ_SET(nn);                                                                                    \
    if (TAKEN) {                                                                                   \
      pc = nn;                                                                                     \
      NEXT_JUMP(10);                                                                               \
    }                                                                                              \
    NEXT(10);                                                                                      \
  }                                                                                                \
  call_##cc : {                                                                                    \
    const uint16_t nn = IMM16();                                                                   \
    WZ_SET(nn);                                                                                    \
    if (TAKEN) {                                                                                   \
      PUSH(pc);                                                                                    \
      pc = nn;                                                                                     \
      NEXT_JUMP(17);                                                                               \
    }                                                                                              \
    NEXT(10);                                                                                      \
  }                                                                                                \
  ret_##cc : if (TAKEN) {                                                                          \
    pc = POP();                                                                                    \
    WZ_SET(pc);                                                                                    \
    NEXT_JUMP(11);                                                                                 \
  }                                                                                                \
  NEXT(5);
// A relative jump costs 12 clocks if taken and 7 if not. Only NZ, Z, NC and C have JR forms, so
// JR_COND is expanded four times.
#define JR_COND(cc, TAKEN)                                                                         \
  jr_##cc : {                                                                                      \
    const int8_t d = static_cast<int8_t>(IMM8());                                                  \
    if (TAKEN) {                                                                                   \
      pc = static_cast<uint16_t>(pc + d);                                                          \
      WZ_SET(pc);                                                                                  \
      NEXT_JUMP(12);                                                                               \
    }                                                                                              \
    NEXT(7);                                                                                       \
  }
  // Each condition tests one flag bit, and the first of each pair tests for that bit being clear.
  // PO/PE test the parity flag and P/M the sign flag.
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
  WZ_SET(pc);                                                                                      \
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

  // Stack. The original program's PUSH takes 10 clocks, the real one 11.
#define STACK_OPS(rr, RR)                                                                          \
  push_##rr : PUSH(RR);                                                                            \
  NEXT(kExact ? 11 : 10);                                                                          \
  pop_##rr : RR = POP();                                                                           \
  NEXT(10);
  STACK_OPS(bc, z.BC)
  STACK_OPS(de, z.DE)
  STACK_OPS(hl, z.HL)
  STACK_OPS(af, z.AF)
#undef STACK_OPS

  // Ports and interrupts.
out_n_a : {
  // The port's high byte is A. MEMPTR's low byte wraps within the byte: n 0xFF with A 0x12 gives
  // 0x1200.
  const uint8_t n = IMM8();
  WZ_SET(((n + 1) & 0xFF) | (z.A << 8));
  OUT(n | (z.A << 8), z.A);
  NEXT(11);
}
in_a_n : {
  const uint8_t n = IMM8();
  // Example: n 0xFF with A 0x12 gives port 0x12FF and MEMPTR 0x1300, because the increment here
  // spans the whole port value.
  const unsigned port = n | (z.A << 8);
  WZ_SET(port + 1);
  z.A = IN(port);
  NEXT(11);
}
di:
  // DI clears both flip-flops, so no request is taken after it.
  z.IFF1 = z.IFF2 = 0;
  NEXT(4);
ei:
  // Both flip-flops are set before either path below looks at IFF1.
  z.IFF1 = z.IFF2 = 1;
  // The exact form always leaves after EI with after_ei set, and so never checks the request here.
  if constexpr (kExact) { // no interrupt before the next instruction: the slice loop sees to it
    clk += 4;
    ++count;
    goto leave_after_ei;
  }
  // In the other form a pending request makes the loop leave right away, so the interrupt is taken
  // before the next instruction.
  NEXT_AFTER_ENABLE(4, NEXT);
halt:
  // HALT counts as a completed instruction, then leaves so the caller deals with the halted state.
  // pc is written back as it stands after the opcode.
  z.halted = 1;
  clk += 4;
  ++count;
  goto leave;

  // ---- Prefixes ------------------------------------------------------------------------------

  // The prefixes are the rare case: kept out of the way of the unprefixed opcodes' registers.
prefix_cb:
  // Prefixes are marked cold under GCC so the compiler favours the unprefixed handlers' code.
  KITE_COLD_LABEL;
  // CB and ED are given 0 and get their following byte themselves from the copied locals in g_.
  GROUP((run_cb<kExact, kWatch>(z, g_, 0)));
prefix_ed:
  KITE_COLD_LABEL;
  GROUP((run_ed<kExact, kWatch>(z, g_, 0)));
prefix_dd:
  KITE_COLD_LABEL;
  // xy is chosen before GROUP copies it into g_.xy, so run_xy works on IX for DD and IY for FD.
  xy = &z.IX;
  // DD and FD fetch their next byte here into op, which run_xy receives as its argument.
  FETCH_PREFIXED();
  GROUP((run_xy<kExact, kWatch>(z, g_, op)));
prefix_fd:
  KITE_COLD_LABEL;
  xy = &z.IY;
  FETCH_PREFIXED();
  GROUP((run_xy<kExact, kWatch>(z, g_, op)));

// Every way out but the exact EI comes here, so after_ei is cleared before the state is stored.
leave:
  after_ei = false;
  goto finish;
leave_after_ei: // the exact processor's EI
  // Keeps a label that is unreferenced in the non-exact form, where the goto to it is discarded,
  // from raising a warning.
  __attribute__((unused));
  after_ei = true;
finish:
  // pc is cut back to 16 bits, since it may have counted past 0xFFFF since the last fetch.
  z.PC = static_cast<uint16_t>(pc);
  // The clock is stored once per run, with relaxed ordering like its load.
  z.clock.store(clk, relaxed);
  if constexpr (kExact) {
    // Bit 7 of R is kept and the low seven bits advance by every fetch counted. Example: r_base
    // 0x7E, count 3 and extra 1 give 0x82, masked to 0x02.
    z.R = static_cast<uint8_t>((z.R & 0x80) | ((r_base + count + extra) & 0x7F));
    // Q is F when the last flag write was at the instruction count the run ended on. With count 0
    // nothing ran, so Q is kept. Otherwise Q is 0.
    z.Q = q_at == count ? (count == 0 ? z.Q : z.F) : 0;
    z.after_ld_air = after_ld_air;
    z.after_ei = after_ei;
  } else {
    // The other form writes R only when some fetch happened, and it stores the low seven bits
    // alone, with bit 7 cleared.
    if (const uint64_t fetches = count + extra)
      z.R = static_cast<uint8_t>((r_base + fetches) & 0x7F);
  }
  // Adds the instructions completed in this run to the processor's running total.
  z.instructions += count;
#undef NEXT
#undef NEXT_JUMP
#undef NEXT_AFTER_ENABLE
#undef GROUP
#undef ROW
}

} // namespace kite::z80loop
