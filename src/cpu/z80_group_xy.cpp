// The DD and FD group: the instructions on IX or IY (L.xy), their halves IXH/IXL (IYH/IYL)
// where an opcode names H or L, (IX+d) where it names (HL), and DD CB d op / FD CB d op.
// Opcodes that do not involve HL, H, L or (HL) run as unprefixed, 4 clocks later. Called
// with PC past the opcode byte `op` that followed the prefix.
#include "cpu/z80_loop.h"

namespace kite::z80loop {

namespace {

// DD CB d op / FD CB d op, PC at the displacement.
template <bool kExact, bool kWatch> GroupResult indexed_cb(Z80& z, Loop& L) {
  GROUP_LOCALS();
  const uint16_t ea = XYD();
  // The original program counts the opcode byte as an opcode fetch for R; the real processor
  // reads it as an operand.
  FETCH_NEXT_BYTE(!kExact);
  WZ_SET(ea);
  const unsigned kind = (op >> 3) & 7, reg = op & 7;
  if (op >= 0x40 && op < 0x80) { // BIT b,(IX+d), whatever the low bits
    bit_test<kExact>(z, kind, RD(ea), ea >> 8);
    FLAGS_WRITTEN();
    clk += 20;
    return {Group::Next, 0};
  }
  clk += 23;
  if (op < 0x40) {
    if (reg == 6) {
      WR(ea, rotate(z, kind, RD(ea)));
    } else if constexpr (kExact) { // the byte at (IX+d), rotated, also goes to the register
      const uint8_t v = rotate(z, kind, RD(ea));
      WR(ea, v);
      reg8(z, reg) = v;
    } else { // the original program rotates the register alone (IXH, IXL for H, L)
      uint8_t& r = reg8_xy(z, reg, xy);
      r = rotate(z, kind, r);
    }
    FLAGS_WRITTEN();
    return {Group::Next, 0};
  }
  uint8_t v = RD(ea);
  v = op < 0xC0 ? static_cast<uint8_t>(v & ~(1u << kind)) : static_cast<uint8_t>(v | (1u << kind));
  WR(ea, v);
  // RES and SET with a register operand also copy the result into it: into H or L on the real
  // processor, into IXH or IXL in the original program.
  if (reg != 6) (kExact ? reg8(z, reg) : reg8_xy(z, reg, xy)) = v;
  return {Group::Next, 0};
}

} // namespace

template <bool kExact, bool kWatch> GroupResult run_xy(Z80& z, Loop& L, unsigned first) {
  GROUP_LOCALS();
  op = first;
  const auto pass = [&]() { // the prefix only costs its 4 clocks
    clk += 4;
    return GroupResult{Group::Dispatch, static_cast<uint8_t>(op)};
  };

  if (op >= 0x40 && op < 0xC0) {
    const unsigned y = (op >> 3) & 7, src = op & 7;
    if (op < 0x80) {                 // LD
      if (op == 0x76) return pass(); // HALT
      if (src == 6) {                // LD r,(IX+d): H and L stay themselves
        const uint16_t ea = XYD();
        WZ_SET(ea);
        reg8(z, y) = RD(ea);
        clk += 19;
        return {Group::Next, 0};
      }
      if (y == 6) { // LD (IX+d),r
        const uint16_t ea = XYD();
        WZ_SET(ea);
        WR(ea, reg8(z, src));
        clk += 19;
        return {Group::Next, 0};
      }
      if (src != 4 && src != 5 && y != 4 && y != 5) return pass();
      reg8_xy(z, y, xy) = reg8_xy(z, src, xy);
      clk += 8;
      return {Group::Next, 0};
    }
    // ALU A with IXH, IXL or (IX+d)
    if (src == 6) {
      const uint16_t ea = XYD();
      WZ_SET(ea);
      alu_op(z, y, RD(ea));
      FLAGS_WRITTEN();
      clk += 19;
      return {Group::Next, 0};
    }
    if (src != 4 && src != 5) return pass();
    alu_op(z, y, reg8_xy(z, src, xy));
    FLAGS_WRITTEN();
    clk += 8;
    return {Group::Next, 0};
  }

  switch (op) {
  case 0x09:
  case 0x19:
  case 0x29:
  case 0x39: { // ADD IX,rr
    const unsigned p = op >> 4;
    const uint16_t rr = p == 0 ? z.BC : p == 1 ? z.DE : p == 2 ? XY : z.SP;
    WZ_SET(XY + 1);
    XY = add16(z, XY, rr);
    FLAGS_WRITTEN();
    clk += 15;
    return {Group::Next, 0};
  }
  case 0x21:
    XY = IMM16();
    clk += 14;
    return {Group::Next, 0};
  case 0x22: {
    const uint16_t nn = IMM16();
    WZ_SET(nn + 1);
    WR16(nn, XY);
    clk += 20;
    return {Group::Next, 0};
  }
  case 0x2A: {
    const uint16_t nn = IMM16();
    WZ_SET(nn + 1);
    XY = RD16(nn);
    clk += 20;
    return {Group::Next, 0};
  }
  case 0x23:
    ++XY;
    clk += 10;
    return {Group::Next, 0};
  case 0x2B:
    --XY;
    clk += 10;
    return {Group::Next, 0};
  case 0x24: XH = inc8(z, XH); break;
  case 0x25: XH = dec8(z, XH); break;
  case 0x2C: XL = inc8(z, XL); break;
  case 0x2D: XL = dec8(z, XL); break;
  case 0x26:
    XH = IMM8();
    clk += 11;
    return {Group::Next, 0};
  case 0x2E:
    XL = IMM8();
    clk += 11;
    return {Group::Next, 0};
  case 0x34:
  case 0x35: {
    const uint16_t ea = XYD();
    WZ_SET(ea);
    WR(ea, op == 0x34 ? inc8(z, RD(ea)) : dec8(z, RD(ea)));
    FLAGS_WRITTEN();
    clk += 23;
    return {Group::Next, 0};
  }
  case 0x36: {
    const uint16_t ea = XYD();
    const uint8_t n = IMM8();
    WZ_SET(ea);
    WR(ea, n);
    clk += 19;
    return {Group::Next, 0};
  }
  case 0xCB: return indexed_cb<kExact, kWatch>(z, L);
  case 0xDD:
  case 0xED:
  case 0xFD:
    // Another prefix: this one was a 4-clock no-op. The original program starts a new
    // instruction at the next prefix; on the real processor no interrupt comes in between.
    if constexpr (kExact) return pass();
    pc = (pc - 1) & 0xFFFF;
    clk += 4;
    return {Group::Jump, 0};
  case 0xE1:
    XY = POP();
    clk += 14;
    return {Group::Next, 0};
  case 0xE3: {
    const uint16_t v = RD16(z.SP);
    WR16(z.SP, XY);
    XY = v;
    WZ_SET(v);
    clk += 23;
    return {Group::Next, 0};
  }
  case 0xE5:
    PUSH(XY);
    clk += kExact ? 15 : 14;
    return {Group::Next, 0};
  case 0xE9:
    pc = XY;
    clk += 8;
    return {Group::Jump, 0};
  case 0xEB: { // the original program exchanges DE with IX; the real processor DE with HL
    if constexpr (kExact) return pass();
    const uint16_t t = z.DE;
    z.DE = XY;
    XY = t;
    clk += 8;
    return {Group::Next, 0};
  }
  case 0xF9:
    z.SP = XY;
    clk += 10;
    return {Group::Next, 0};
  default: return pass();
  }
  // INC and DEC of IXH and IXL
  FLAGS_WRITTEN();
  clk += 8;
  return {Group::Next, 0};
}

template GroupResult run_xy<false, false>(Z80&, Loop&, unsigned);
template GroupResult run_xy<false, true>(Z80&, Loop&, unsigned);
template GroupResult run_xy<true, false>(Z80&, Loop&, unsigned);
template GroupResult run_xy<true, true>(Z80&, Loop&, unsigned);

} // namespace kite::z80loop
