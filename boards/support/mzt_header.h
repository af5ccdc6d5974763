// mzt_header.h — the 128-byte header that starts each record of an MZT tape file, as boards
// read and write it: attribute, a 17-byte name padded with 0Dh, and three little-endian words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kite::board {

constexpr size_t kMztHeaderSize = 128;
constexpr size_t kMztAttribute = 0x00;
constexpr size_t kMztName = 0x01; // 17 bytes, padded with kMztNameEnd
constexpr size_t kMztNameSize = 17;
constexpr size_t kMztSize = 0x12;
constexpr size_t kMztLoadAddress = 0x14;
constexpr size_t kMztExecAddress = 0x16;
constexpr uint8_t kMztNameEnd = 0x0D;

constexpr uint8_t kMztBinaryAttribute = 0x01;
constexpr uint8_t kMztBasicAttribute = 0x02;

inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

} // namespace kite::board
