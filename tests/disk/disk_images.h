// Builds floppy disk images for tests: a disk described track by track, written out as a 2D,
// D88, standard DSK or extended DSK file; and master disks that the IPL boots.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kite::test {

struct TestSector {
  uint8_t c = 0, h = 0, r = 1, n = 1;
  std::vector<uint8_t> data;
  bool deleted = false;
  bool crc_error = false;
  bool single_density = false; // D88 only
};

// Indexed by track index (side + 2 x cylinder).
using TestDisk = std::vector<std::vector<TestSector>>;

enum class Layout { Raw2D, D88, Dsk, ExtendedDsk };

inline const char* layout_name(Layout l) {
  switch (l) {
  case Layout::Raw2D: return "2D";
  case Layout::D88: return "D88";
  case Layout::Dsk: return "DSK";
  case Layout::ExtendedDsk: return "ExtendedDSK";
  }
  return "?";
}

// signature_kinds as the file's extension gives it.
inline int signature_kinds(Layout l) { return l == Layout::Raw2D ? 0 : 1; }

inline uint8_t pattern_byte(int track, int r, int i) {
  return static_cast<uint8_t>(track * 31 + r * 7 + i);
}

// The MZ layout: 16 sectors of 256 bytes per track, IDs C = t / 2, H = t mod 2, R = 1..16.
inline TestDisk standard_disk(int cylinders) {
  TestDisk disk(static_cast<size_t>(cylinders) * 2);
  for (int t = 0; t < cylinders * 2; ++t)
    for (int r = 1; r <= 16; ++r) {
      TestSector s;
      s.c = static_cast<uint8_t>(t / 2);
      s.h = static_cast<uint8_t>(t % 2);
      s.r = static_cast<uint8_t>(r);
      s.n = 1;
      s.data.resize(256);
      for (int i = 0; i < 256; ++i) s.data[i] = pattern_byte(t, r, i);
      disk[t].push_back(s);
    }
  return disk;
}

inline void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  put16(v, at, x);
  put16(v, at + 2, x >> 16);
}
inline uint32_t get16(const std::vector<uint8_t>& v, size_t at) { return v[at] | (v[at + 1] << 8); }
inline uint32_t get32(const std::vector<uint8_t>& v, size_t at) {
  return get16(v, at) | (get16(v, at + 2) << 16);
}

// 2D: only the sectors' data, 4096 bytes per track index (R = 1..16 of 256 bytes each).
inline std::vector<uint8_t> image_2d(const TestDisk& disk) {
  std::vector<uint8_t> out(disk.size() * 4096, 0);
  for (size_t t = 0; t < disk.size(); ++t)
    for (const TestSector& s : disk[t])
      if (s.r >= 1 && s.r <= 16)
        std::memcpy(out.data() + t * 4096 + (s.r - 1) * 256, s.data.data(),
                    std::min<size_t>(256, s.data.size()));
  return out;
}

inline std::vector<uint8_t> image_d88(const TestDisk& disk, uint8_t media = 0x00,
                                      uint8_t write_protect = 0) {
  std::vector<uint8_t> out(0x2B0, 0);
  std::memcpy(out.data(), "TESTDISK", 8);
  out[0x1A] = write_protect;
  out[0x1B] = media;
  for (size_t t = 0; t < disk.size() && t < 164; ++t) {
    if (disk[t].empty()) continue;
    put32(out, 0x20 + 4 * t, static_cast<uint32_t>(out.size()));
    for (const TestSector& s : disk[t]) {
      size_t h = out.size();
      out.resize(h + 16 + s.data.size(), 0);
      out[h] = s.c;
      out[h + 1] = s.h;
      out[h + 2] = s.r;
      out[h + 3] = s.n;
      put16(out, h + 4, static_cast<uint32_t>(disk[t].size()));
      out[h + 6] = s.single_density ? 0x40 : 0x00;
      out[h + 7] = s.deleted ? 0x10 : 0x00;
      out[h + 8] = s.crc_error ? 0xB0 : 0x00;
      put16(out, h + 14, static_cast<uint32_t>(s.data.size()));
      std::memcpy(out.data() + h + 16, s.data.data(), s.data.size());
    }
  }
  put32(out, 0x1C, static_cast<uint32_t>(out.size()));
  return out;
}

// CPC DSK: sides taken from the disk (one side when every odd track index is empty).
inline std::vector<uint8_t> image_dsk(const TestDisk& disk, bool extended, int sides = 2) {
  int cylinders = static_cast<int>((disk.size() + 1) / 2);
  std::vector<std::vector<uint8_t>> blocks;
  for (int cyl = 0; cyl < cylinders; ++cyl)
    for (int side = 0; side < sides; ++side) {
      size_t t = static_cast<size_t>(side + 2 * cyl);
      const std::vector<TestSector> none;
      const auto& sectors = t < disk.size() ? disk[t] : none;
      std::vector<uint8_t> b(0x100, 0);
      if (!sectors.empty() || !extended) {
        std::memcpy(b.data(), "Track-Info\r\n", 12);
        b[0x10] = static_cast<uint8_t>(cyl);
        b[0x11] = static_cast<uint8_t>(side);
        b[0x14] = 1;
        b[0x15] = static_cast<uint8_t>(sectors.size());
        for (size_t i = 0; i < sectors.size(); ++i) {
          const TestSector& s = sectors[i];
          uint8_t* info = b.data() + 0x18 + 8 * i;
          info[0] = s.c;
          info[1] = s.h;
          info[2] = s.r;
          info[3] = s.n;
          info[4] = s.crc_error ? 0x20 : 0x00;
          info[5] = static_cast<uint8_t>((s.deleted ? 0x40 : 0x00) | (s.crc_error ? 0x20 : 0x00));
          size_t length = static_cast<size_t>(128) << (s.n & 3);
          put16(b, 0x18 + 8 * i + 6, static_cast<uint32_t>(length));
          std::vector<uint8_t> data = s.data;
          data.resize(length, 0);
          b.insert(b.end(), data.begin(), data.end());
        }
      } else {
        b.clear(); // an unformatted track of an extended image has no block
      }
      if (!b.empty()) b.resize((b.size() + 255) / 256 * 256, 0);
      blocks.push_back(b);
    }
  size_t largest = 0;
  for (const auto& b : blocks) largest = std::max(largest, b.size());
  std::vector<uint8_t> out(0x100, 0);
  std::memcpy(out.data(),
              extended ? "EXTENDED CPC DSK File\r\nDisk-Info\r\n"
                       : "MV - CPCEMU Disk-File\r\nDisk-Info\r\n",
              34);
  out[0x30] = static_cast<uint8_t>(cylinders);
  out[0x31] = static_cast<uint8_t>(sides);
  if (!extended) put16(out, 0x32, static_cast<uint32_t>(largest));
  for (size_t i = 0; i < blocks.size(); ++i) {
    std::vector<uint8_t> b = blocks[i];
    if (!extended) b.resize(largest, 0);
    if (extended) out[0x34 + i] = static_cast<uint8_t>(b.size() / 256);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

inline std::vector<uint8_t> build_image(const TestDisk& disk, Layout layout) {
  switch (layout) {
  case Layout::Raw2D: return image_2d(disk);
  case Layout::D88: return image_d88(disk);
  case Layout::Dsk: return image_dsk(disk, false);
  case Layout::ExtendedDsk: return image_dsk(disk, true);
  }
  return {};
}

// A master disk: the boot sector on track index 1 sector 1 (01h "IPLPRO", the boot name, the
// program size at 14h and its first logical sector at 1Eh), the program from that logical
// sector on (logical sector L on track index (L / 16) XOR 1, sector L mod 16 + 1), every
// byte stored inverted as the boot loader expects.
inline TestDisk master_disk(int cylinders, const std::string& boot_name,
                            const std::vector<uint8_t>& program, int first_sector = 32) {
  TestDisk disk = standard_disk(cylinders);
  auto sector = [&](int logical) -> std::vector<uint8_t>& {
    return disk[(logical / 16) ^ 1][logical % 16].data;
  };
  std::vector<uint8_t> boot(256, 0);
  const char magic[] = "\x01IPLPRO";
  std::memcpy(boot.data(), magic, 7);
  for (int i = 0; i < 10; ++i)
    boot[7 + i] = i < static_cast<int>(boot_name.size()) ? boot_name[i] : 0x0D;
  put16(boot, 0x14, static_cast<uint32_t>(program.size()));
  put16(boot, 0x1E, static_cast<uint32_t>(first_sector));
  for (int i = 0; i < 256; ++i) sector(0)[i] = static_cast<uint8_t>(~boot[i]);
  for (size_t i = 0; i < program.size(); ++i)
    sector(first_sector + static_cast<int>(i / 256))[i % 256] = static_cast<uint8_t>(~program[i]);
  return disk;
}

} // namespace kite::test
