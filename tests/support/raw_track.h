// A track as a program writes it with Write track: F5h for the sync marks, F7h for the CRCs.
#pragma once

#include "chips/fdc.h"

#include <cstdint>
#include <vector>

namespace kite::test {

struct FormatSector {
  int c, h, r, n;
  uint8_t fill;
  bool deleted = false;
  bool write_crc = true;
};

inline std::vector<uint8_t> format_stream(const std::vector<FormatSector>& sectors) {
  std::vector<uint8_t> s(80, 0x4E);
  auto add = [&](int count, uint8_t b) { s.insert(s.end(), count, b); };
  for (const FormatSector& f : sectors) {
    add(12, 0x00);
    add(3, 0xF5);
    s.push_back(0xFE);
    for (int b : {f.c, f.h, f.r, f.n}) s.push_back(static_cast<uint8_t>(b));
    s.push_back(0xF7);
    add(22, 0x4E);
    add(12, 0x00);
    add(3, 0xF5);
    s.push_back(f.deleted ? 0xF8 : 0xFB);
    add(128 << f.n, f.fill);
    s.push_back(f.write_crc ? 0xF7 : 0x4E);
    add(24, 0x4E);
  }
  s.resize(kDiskRawTrackLength, 0x4E);
  return s;
}

// The MZ format of a track: 16 sectors of 256 bytes, sector r filled with 10h + r; with_17th
// adds a 17th sector written without its CRC.
inline std::vector<FormatSector> mz_format(int track, bool with_17th) {
  std::vector<FormatSector> f;
  for (int r = 1; r <= 16; ++r)
    f.push_back({track / 2, track % 2, r, 1, static_cast<uint8_t>(0x10 + r)});
  if (with_17th) f.push_back({track / 2, track % 2, 17, 1, 0xEE, false, false});
  return f;
}

} // namespace kite::test
