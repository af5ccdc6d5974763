// Little-endian fields of the files and images the system reads and writes: state files,
// WAV files, tape and disk images, the boards' state chunks.
#pragma once

#include <cstdint>

namespace kite {

constexpr uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A field of `bytes` bytes (1 to 8).
constexpr uint64_t get_le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

constexpr void put_le(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr void put_le16(uint8_t* p, uint16_t v) { put_le(p, v, 2); }
constexpr void put_le32(uint8_t* p, uint32_t v) { put_le(p, v, 4); }

} // namespace kite
