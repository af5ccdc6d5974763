// The ED group: 16-bit arithmetic with carry, I/O through (C), the block instructions,
// interrupt modes and returns, and the I and R registers. Called with PC past the ED byte.
#include "cpu/z80_loop.h"

namespace kite::z80loop {

namespace {

// INI, IND, OUTI, OUTD: the original program's flags. S, Z, Y, X from B after the
// decrement; C set (for IND and OUTD unless C + byte - 1 is 0); H from the low digits of
// C + 1 (C - 1) and the byte; P/V and N kept.
Z80_INLINE void io_block_flags_original(Z80& z, uint8_t v, bool increment) {
  const bool carry = increment ? true : (z.C + v - 1 != 0);
  const bool half = increment ? ((((z.C + 1) & 0x0F) + (v & 0x0F)) > 15)
                              : ((((z.C - 1) & 0x0F) + (v & 0x0F)) > 15);
  z.F = static_cast<uint8_t>((z.F & (PF | NF)) | kSZ[z.B] | (carry ? CF : 0) | (half ? HF : 0));
}

// The real processor's: S, Z, Y, X from B; N is bit 7 of the byte; H and C are the carry of
// k = byte + (C +/- 1 for INI/IND, L after the step for OUTI/OUTD); P/V is the parity of
// (k & 7) ^ B.
Z80_INLINE void io_block_flags_exact(Z80& z, uint8_t v, unsigned k) {
  const unsigned t = k + v;
  z.F = static_cast<uint8_t>(kSZ[z.B] | ((v & 0x80) ? NF : 0) | ((t & 0x100) ? (HF | CF) : 0) |
                             (kSZP[(t & 7) ^ z.B] & PF));
}

// A repeating I/O block instruction stopped between passes (PC back at it): Y and X come
// from PC's high byte, and P/V and H from the next step of B (down when the byte had bit 7,
// that is N, set; up otherwise).
Z80_INLINE void io_block_repeat_flags(Z80& z, unsigned pc) {
  unsigned f = (z.F & ~(YF | XF)) | ((pc >> 8) & (YF | XF));
  if (f & CF) {
    f &= ~HF;
    if (f & NF) {
      f ^= (kSZP[(z.B - 1) & 7] ^ PF) & PF;
      if ((z.B & 0x0F) == 0x00) f |= HF;
    } else {
      f ^= (kSZP[(z.B + 1) & 7] ^ PF) & PF;
      if ((z.B & 0x0F) == 0x0F) f |= HF;
    }
  } else {
    f ^= (kSZP[z.B & 7] ^ PF) & PF;
  }
  z.F = static_cast<uint8_t>(f);
}

} // namespace

template <bool kExact, bool kWatch> GroupResult run_ed(Z80& z, Loop& L, unsigned) {
  GROUP_LOCALS();
  FETCH_PREFIXED();
  const unsigned y = (op >> 3) & 7;

  // A block instruction that repeats sets PC back to itself; the real processor then shows
  // PC's high byte in Y and X, and MEMPTR points after the ED byte.
  auto repeat = [&]() {
    pc = (pc - 2) & 0xFFFF;
    if constexpr (kExact) {
      z.WZ = static_cast<uint16_t>(pc + 1);
      z.F = static_cast<uint8_t>((z.F & ~(YF | XF)) | ((pc >> 8) & (YF | XF)));
    }
    clk += 21;
    return GroupResult{Group::Jump, 0};
  };

  if (op >= 0x40 && op < 0x80) {
    switch (op & 7) {
    case 0: { // IN r,(C); ED 70 is IN F,(C): the flags only
      WZ_SET(z.BC + 1);
      const uint8_t v = IN(z.BC);
      if (y != 6) reg8(z, y) = v;
      z.F = static_cast<uint8_t>((z.F & CF) | kSZP[v]);
      FLAGS_WRITTEN();
      clk += 12;
      return {Group::Next, 0};
    }
    case 1: // OUT (C),r; ED 71 writes 0
      WZ_SET(z.BC + 1);
      OUT(z.BC, y == 6 ? 0 : reg8(z, y));
      clk += 12;
      return {Group::Next, 0};
    case 2: { // SBC HL,rr / ADC HL,rr
      const unsigned p = y >> 1;
      const uint16_t rr = p == 0 ? z.BC : p == 1 ? z.DE : p == 2 ? z.HL : z.SP;
      WZ_SET(z.HL + 1);
      if (y & 1)
        adc16(z, rr);
      else
        sbc16(z, rr);
      FLAGS_WRITTEN();
      clk += 15;
      return {Group::Next, 0};
    }
    case 3: { // LD (nn),rr / LD rr,(nn)
      const unsigned p = y >> 1;
      uint16_t& rr = p == 0 ? z.BC : p == 1 ? z.DE : p == 2 ? z.HL : z.SP;
      const uint16_t nn = IMM16();
      WZ_SET(nn + 1);
      if (y & 1)
        rr = RD16(nn);
      else
        WR16(nn, rr);
      clk += 20;
      return {Group::Next, 0};
    }
    case 4: { // NEG
      const uint8_t a = z.A;
      z.A = 0;
      alu_sub(z, a, 0);
      FLAGS_WRITTEN();
      clk += 8;
      return {Group::Next, 0};
    }
    case 5: // RETN, and RETI at ED 4D: the original program's RETI leaves IFF1 alone
      if (kExact || op != 0x4D) z.IFF1 = z.IFF2;
      pc = POP();
      WZ_SET(pc);
      clk += 14;
      if ((kExact || op != 0x4D) && z.IFF1 && z.request.load(relaxed)) return {Group::Leave, 0};
      return {Group::Jump, 0};
    case 6: // IM 0, 0, 1, 2 (and the duplicates)
      z.IM = static_cast<uint8_t>((y & 3) == 2 ? 1 : (y & 3) == 3 ? 2 : 0);
      clk += 8;
      return {Group::Next, 0};
    default: break;
    }
    switch (op) {
    case 0x47: // LD I,A
      z.I = z.A;
      clk += 9;
      return {Group::Next, 0};
    case 0x4F: // LD R,A: the original program's R ends as A plus the two fetches of this
               // instruction; the real processor's as A
      if constexpr (kExact) {
        z.R = z.A; // bit 7 here; the loop counts the others from r_base
        L.r_base = z.A - static_cast<unsigned>(count + 1 + extra);
      } else {
        L.r_base = z.A + 2 - static_cast<unsigned>(count + 1 + extra);
      }
      clk += 9;
      return {Group::Next, 0};
    case 0x57: // LD A,I
    case 0x5F: // LD A,R
      if (op == 0x57) {
        z.A = z.I;
      } else if constexpr (kExact) { // R with this instruction's two fetches
        z.A = static_cast<uint8_t>((z.R & 0x80) | ((L.r_base + count + 1 + extra) & 0x7F));
      } else { // R as it was before this instruction's own two fetches
        const uint64_t before = count + extra - 1;
        z.A = before == 0 ? z.R : static_cast<uint8_t>((L.r_base + before) & 0x7F);
      }
      z.F = static_cast<uint8_t>((z.F & CF) | kSZ[z.A] | (z.IFF2 ? PF : 0));
      FLAGS_WRITTEN();
      clk += 9;
      // The exact processor leaves the loop here: an interrupt taken next must know.
      if constexpr (kExact) return {Group::Leave, 0, true};
      return {Group::Next, 0};
    case 0x67:   // RRD
    case 0x6F: { // RLD
      const uint8_t m = RD(z.HL);
      WZ_SET(z.HL + 1);
      if (op == 0x67) {
        WR(z.HL, (z.A << 4) | (m >> 4));
        z.A = static_cast<uint8_t>((z.A & 0xF0) | (m & 0x0F));
      } else {
        WR(z.HL, (m << 4) | (z.A & 0x0F));
        z.A = static_cast<uint8_t>((z.A & 0xF0) | (m >> 4));
      }
      z.F = static_cast<uint8_t>((z.F & CF) | kSZP[z.A]);
      FLAGS_WRITTEN();
      clk += 18;
      return {Group::Next, 0};
    }
    default: // ED 77, ED 7F
      clk += 8;
      return {Group::Next, 0};
    }
  }

  if ((op & 0xE4) == 0xA0) { // block instructions A0-A3, A8-AB, B0-B3, B8-BB
    const bool down = op & 0x08, again = op & 0x10;
    const int step = down ? -1 : 1;
    switch (op & 3) {
    case 0: { // LDI, LDD, LDIR, LDDR
      const uint8_t v = RD(z.HL);
      WR(z.DE, v);
      z.HL = static_cast<uint16_t>(z.HL + step);
      z.DE = static_cast<uint16_t>(z.DE + step);
      --z.BC;
      const unsigned n = z.A + v;
      z.F = static_cast<uint8_t>((z.F & (SF | ZF | CF)) | (z.BC ? PF : 0) | (n & XF) |
                                 ((n << 4) & YF));
      FLAGS_WRITTEN();
      if (again && z.BC) return repeat();
      clk += 16;
      return {Group::Next, 0};
    }
    case 1: { // CPI, CPD, CPIR, CPDR
      const uint8_t v = RD(z.HL);
      const unsigned r = static_cast<unsigned>(z.A - v) & 0xFF;
      z.HL = static_cast<uint16_t>(z.HL + step);
      --z.BC;
      const unsigned half = (z.A ^ v ^ r) & HF;
      // Y and X come from the difference less H: the original program takes the H register
      // (after HL has moved), the real processor the half-borrow flag.
      const unsigned n = kExact ? r - (half >> 4) : r - z.H;
      z.F = static_cast<uint8_t>((z.F & CF) | NF | (kSZ[r] & (SF | ZF)) | half | (z.BC ? PF : 0) |
                                 (n & XF) | ((n << 4) & YF));
      FLAGS_WRITTEN();
      WZ_SET(z.WZ + step);
      if (again && z.BC && r) return repeat();
      clk += 16;
      return {Group::Next, 0};
    }
    case 2: { // INI, IND, INIR, INDR
      WZ_SET(z.BC + step);
      const uint8_t v = IN(z.BC);
      WR(z.HL, v);
      z.HL = static_cast<uint16_t>(z.HL + step);
      --z.B;
      if constexpr (kExact)
        io_block_flags_exact(z, v, (z.C + step) & 0xFF);
      else
        io_block_flags_original(z, v, !down);
      FLAGS_WRITTEN();
      if (again && z.B) {
        const GroupResult r = repeat();
        if constexpr (kExact) io_block_repeat_flags(z, static_cast<unsigned>(pc));
        return r;
      }
      clk += 16;
      return {Group::Next, 0};
    }
    default: { // OUTI, OUTD, OTIR, OTDR
      const uint8_t v = RD(z.HL);
      --z.B;
      WZ_SET(z.BC + step);
      OUT(z.BC, v);
      z.HL = static_cast<uint16_t>(z.HL + step);
      if constexpr (kExact)
        io_block_flags_exact(z, v, z.L);
      else
        io_block_flags_original(z, v, !down);
      FLAGS_WRITTEN();
      if (again && z.B) {
        const GroupResult r = repeat();
        if constexpr (kExact) io_block_repeat_flags(z, static_cast<unsigned>(pc));
        return r;
      }
      clk += 16;
      return {Group::Next, 0};
    }
    }
  }

  // A prefix after ED: the original program lets ED cost 4 clocks and starts over at the
  // prefix. On the real processor ED CB, ED DD, ED ED and ED FD are undefined ED opcodes.
  if (!kExact && (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD)) {
    pc = (pc - 1) & 0xFFFF;
    clk += 4;
    return {Group::Jump, 0};
  }
  // Undefined ED opcodes do nothing for 8 clocks.
  clk += 8;
  return {Group::Next, 0};
}

template GroupResult run_ed<false, false>(Z80&, Loop&, unsigned);
template GroupResult run_ed<false, true>(Z80&, Loop&, unsigned);
template GroupResult run_ed<true, false>(Z80&, Loop&, unsigned);
template GroupResult run_ed<true, true>(Z80&, Loop&, unsigned);

} // namespace kite::z80loop
