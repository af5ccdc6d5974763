// Flag lookup tables of the Z80 core, computed at compile time: parity, sign/zero/copy bits,
// the INC/DEC flag results and the DAA table.
#pragma once

#include <array>
#include <cstdint>

namespace kite::z80tab {

enum : uint8_t {
  SF = 0x80,
  ZF = 0x40,
  YF = 0x20,
  HF = 0x10,
  XF = 0x08,
  PF = 0x04,
  NF = 0x02,
  CF = 0x01,
};

constexpr std::array<uint8_t, 256> make_parity() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int bits = 0;
    for (int b = 0; b < 8; ++b) bits += (i >> b) & 1;
    t[i] = (bits & 1) ? 0 : 1;
  }
  return t;
}
inline constexpr auto kParity = make_parity();

// S, Z, Y and X as an 8-bit result sets them.
constexpr std::array<uint8_t, 256> make_sz() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>((i & (SF | YF | XF)) | (i ? 0 : ZF));
  return t;
}
inline constexpr auto kSZ = make_sz();

// The same with P/V as the parity of the result (logic operations, shifts, IN).
constexpr std::array<uint8_t, 256> make_szp() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(kSZ[i] | (kParity[i] ? PF : 0));
  return t;
}
inline constexpr auto kSZP = make_szp();

// Flags of INC and DEC (all but C) indexed by the result.
constexpr std::array<uint8_t, 256> make_inc() {
  std::array<uint8_t, 256> t{};
  for (int r = 0; r < 256; ++r)
    t[r] = static_cast<uint8_t>(kSZ[r] | ((r & 0x0F) == 0 ? HF : 0) | (r == 0x80 ? PF : 0));
  return t;
}
constexpr std::array<uint8_t, 256> make_dec() {
  std::array<uint8_t, 256> t{};
  for (int r = 0; r < 256; ++r)
    t[r] = static_cast<uint8_t>(kSZ[r] | ((r & 0x0F) == 0x0F ? HF : 0) | (r == 0x7F ? PF : 0) | NF);
  return t;
}
inline constexpr auto kInc = make_inc();
inline constexpr auto kDec = make_dec();

// DAA as the processor computes it: the correction is 06h when the low digit is above 9
// or H was set, plus 60h when A is above 99h or C was set (which also sets the new carry);
// it is added after an addition and subtracted after a subtraction. H afterwards is the
// carry (or borrow) out of bit 3 that the correction causes.
constexpr std::array<uint32_t, 2048> make_daa() {
  std::array<uint32_t, 2048> t{};
  for (int i = 0; i < 2048; ++i) {
    const int a = i & 0xFF;
    const bool h = i & 0x100, c = i & 0x200, n = i & 0x400;
    const int lo = a & 0x0F;
    int fix = 0;
    bool carry = c;
    if (h || lo > 9) fix |= 0x06;
    if (c || a > 0x99) {
      fix |= 0x60;
      carry = true;
    }
    const int r = (n ? a - fix : a + fix) & 0xFF;
    const bool half = n ? (h && lo < 6) : (lo > 9);
    const uint32_t flags = kSZP[r] | (half ? HF : 0) | (carry ? CF : 0);
    t[i] = static_cast<uint32_t>(r) | (carry ? 0x100u : 0u) | (flags << 16);
  }
  return t;
}
inline constexpr auto kDaa = make_daa();

} // namespace kite::z80tab
