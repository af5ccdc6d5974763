// crc_ccitt.h: CRC-16/CCITT (polynomial 1021h, no final inversion), the sum a floppy
// controller writes after each ID field and data field, and the disk images keep.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kite {

namespace crc_detail {
constexpr std::array<uint16_t, 256> make_table() {
  std::array<uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[i] = crc;
  }
  return table;
}
inline constexpr std::array<uint16_t, 256> kTable = make_table();
} // namespace crc_detail

// The sum of `length` bytes, starting from `crc` (FFFFh for a fresh sum).
inline uint16_t crc_ccitt(const uint8_t* data, size_t length, uint16_t crc = 0xFFFF) {
  for (size_t i = 0; i < length; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ crc_detail::kTable[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

} // namespace kite
