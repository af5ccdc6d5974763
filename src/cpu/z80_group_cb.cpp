// The CB group: rotates and shifts, BIT, RES and SET on a register or (HL). Called with PC
// past the CB byte.
#include "cpu/z80_loop.h"

namespace kite::z80loop {

template <bool kExact, bool kWatch> GroupResult run_cb(Z80& z, Loop& L, unsigned) {
  GROUP_LOCALS();
  FETCH_PREFIXED();
  const unsigned kind = (op >> 3) & 7, reg = op & 7;
  if (reg == 6) {
    const uint16_t hl = z.HL;
    switch (op >> 6) {
    case 0:
      WR(hl, rotate(z, kind, RD(hl)));
      FLAGS_WRITTEN();
      clk += 15;
      break;
    case 1: // the real processor shows MEMPTR's high byte in Y and X
      bit_test<kExact>(z, kind, RD(hl), z.WZ >> 8);
      FLAGS_WRITTEN();
      clk += 12;
      break;
    case 2:
      WR(hl, RD(hl) & ~(1u << kind));
      clk += 15;
      break;
    default:
      WR(hl, RD(hl) | (1u << kind));
      clk += 15;
      break;
    }
    return {Group::Next, 0};
  }
  uint8_t& r = reg8(z, reg);
  switch (op >> 6) {
  case 0:
    r = rotate(z, kind, r);
    FLAGS_WRITTEN();
    break;
  case 1:
    bit_test<kExact>(z, kind, r, r);
    FLAGS_WRITTEN();
    break;
  case 2: r &= static_cast<uint8_t>(~(1u << kind)); break;
  default: r |= static_cast<uint8_t>(1u << kind); break;
  }
  clk += 8;
  return {Group::Next, 0};
}

template GroupResult run_cb<false, false>(Z80&, Loop&, unsigned);
template GroupResult run_cb<false, true>(Z80&, Loop&, unsigned);
template GroupResult run_cb<true, false>(Z80&, Loop&, unsigned);
template GroupResult run_cb<true, true>(Z80&, Loop&, unsigned);

} // namespace kite::z80loop
