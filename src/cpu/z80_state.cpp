// The CPU state image of the state file: the processor record as 2352 little-endian bytes,
// with the host's pointers, handles and markers written as zero.
#include "cpu/z80.h"

#include <cstring>

namespace kite {

namespace {

// Offsets inside the image; everything before kRegisters is the page map and port table.
enum : size_t {
  kRegisters = 2240, // A B C D E F H L, then the alternate set in the same order
  kIX = 2256,
  kIY = 2258,
  kSP = 2260,
  kPC = 2262,
  kR = 2264,
  kI = 2265,
  kIFF1 = 2266,
  kIFF2 = 2267,
  kIM = 2268,
  // The exact processor's own state, in bytes the original program writes as zero (padding
  // and host words), so that its files and files without these load as the original
  // processor: 1 here marks an image of the exact processor.
  kExact = 2269,
  kWZ = 2270,
  kQ = 2308,
  kMarks = 2309, // bit 0: the instruction before was EI, bit 1: LD A,I or LD A,R
  kHalted = 2272,
  kRequest = 2276,
  kVector = 2280,
  kStop = 2284,
  kClock = 2288,
  kBudget = 2296,
  kSliceClocks = 2304,
  kRestoredEnd = 2296, // a restore takes back the bytes from kRegisters up to here
};

void put(uint8_t* image, size_t offset, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t get(const uint8_t* image, size_t offset, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{image[offset + i]} << (8 * i);
  return v;
}

} // namespace

void z80_state_write(const Z80& z, uint8_t* image) {
  std::memset(image, 0, kZ80StateSize);
  const uint8_t main_set[8] = {z.A, z.B, z.C, z.D, z.E, z.F, z.H, z.L};
  const uint8_t alternate_set[8] = {z.A_, z.B_, z.C_, z.D_, z.E_, z.F_, z.H_, z.L_};
  std::memcpy(image + kRegisters, main_set, 8);
  std::memcpy(image + kRegisters + 8, alternate_set, 8);
  put(image, kIX, z.IX, 2);
  put(image, kIY, z.IY, 2);
  put(image, kSP, z.SP, 2);
  put(image, kPC, z.PC, 2);
  image[kR] = z.R;
  image[kI] = z.I;
  image[kIFF1] = z.IFF1;
  image[kIFF2] = z.IFF2;
  image[kIM] = z.IM;
  put(image, kHalted, z.halted, 4);
  put(image, kRequest, z.request.load(), 4);
  put(image, kVector, z.vector.load(), 4);
  put(image, kStop, z.stop.load(), 4);
  put(image, kClock, z.clock.load(), 8);
  put(image, kBudget, static_cast<uint64_t>(z.budget.load()), 8);
  put(image, kSliceClocks, static_cast<uint32_t>(z.slice_clocks.load()), 4);
  if (z.exact) {
    image[kExact] = 1;
    put(image, kWZ, z.WZ, 2);
    image[kQ] = z.Q;
    image[kMarks] = static_cast<uint8_t>((z.after_ei ? 1 : 0) | (z.after_ld_air ? 2 : 0));
  }
}

int z80_state_read(Z80& z, const uint8_t* image, size_t size) {
  if (!image || size != kZ80StateSize) return 0;
  const uint8_t* m = image + kRegisters;
  z.A = m[0], z.B = m[1], z.C = m[2], z.D = m[3], z.E = m[4], z.F = m[5], z.H = m[6], z.L = m[7];
  m += 8;
  z.A_ = m[0], z.B_ = m[1], z.C_ = m[2], z.D_ = m[3];
  z.E_ = m[4], z.F_ = m[5], z.H_ = m[6], z.L_ = m[7];
  z.IX = static_cast<uint16_t>(get(image, kIX, 2));
  z.IY = static_cast<uint16_t>(get(image, kIY, 2));
  z.SP = static_cast<uint16_t>(get(image, kSP, 2));
  z.PC = static_cast<uint16_t>(get(image, kPC, 2));
  z.R = image[kR];
  z.I = image[kI];
  z.IFF1 = image[kIFF1];
  z.IFF2 = image[kIFF2];
  z.IM = image[kIM];
  z.halted = static_cast<uint32_t>(get(image, kHalted, 4));
  z.vector.store(static_cast<uint32_t>(get(image, kVector, 4)));
  z.request.store(static_cast<uint32_t>(get(image, kRequest, 4)));
  z.stop.store(static_cast<uint32_t>(get(image, kStop, 4)));
  z.clock.store(get(image, kClock, 8));
  static_assert(kClock + 8 == kRestoredEnd);
  z80_set_exact(z, image[kExact] == 1);
  if (z.exact) {
    z.WZ = static_cast<uint16_t>(get(image, kWZ, 2));
    z.Q = image[kQ];
    z.after_ei = image[kMarks] & 1;
    z.after_ld_air = (image[kMarks] >> 1) & 1;
  }
  z80_generation_changed(z); // the clock moved: the wait window's last answer may not hold
  return 1;
}

} // namespace kite
