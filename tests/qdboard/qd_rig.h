// A machine after a Reset with a program directory of its own and the Quick Disk board in slot
// 0, loaded by the host as the program loads it; the board's ports reached through the
// machine's port table, its medium through the host's storage commands. Also the tape records
// that Quick Disk images are made of.
#pragma once

#include "host/board_host.h"
#include "host/board_storage.h"
#include "support/board_slots_rig.h"
#include "support/machine_helpers.h"
#include "support/paths.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kite::test {

inline const char* kQdBoard = KITE_QDBOARD;
inline constexpr const char* kQdSection = "[ADD40C64-535F-49a3-9DA8-4BFE5F640449]\r\n";

// One tape record: the 128-byte header (attribute, name, size, load and execution address)
// and its body. `claimed` overrides the size the header gives.
struct TapeRecord {
  uint8_t attribute = 0x01;
  std::string name;
  uint16_t load = 0, exec = 0;
  std::vector<uint8_t> body;
  int claimed = -1;
};

inline std::vector<uint8_t> tape_file(const std::vector<TapeRecord>& records) {
  std::vector<uint8_t> out;
  for (const TapeRecord& r : records) {
    uint8_t h[128] = {};
    h[0] = r.attribute;
    std::memset(h + 1, 0x0D, 17);
    std::memcpy(h + 1, r.name.data(), std::min<size_t>(r.name.size(), 16));
    const uint16_t size =
        r.claimed >= 0 ? static_cast<uint16_t>(r.claimed) : static_cast<uint16_t>(r.body.size());
    const uint16_t fields[3] = {size, r.load, r.exec};
    for (int i = 0; i < 3; i++) {
      h[0x12 + 2 * i] = static_cast<uint8_t>(fields[i]);
      h[0x13 + 2 * i] = static_cast<uint8_t>(fields[i] >> 8);
    }
    out.insert(out.end(), h, h + 128);
    out.insert(out.end(), r.body.begin(), r.body.end());
  }
  return out;
}

inline std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The Quick Disk board in slot 0; `sections` holds its settings, after kQdSection.
class QdRig : public BoardSlotsRig {
public:
  QdRig() : BoardSlotsRig(kQdBoard, kQdSection) {}

  // The file `name` of the program directory holding `bytes`, inserted as the QD menu does.
  std::string insert(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir / name).string();
    write_file(path, bytes);
    board_qd_insert(tm.m, path);
    return path;
  }

  void writes(std::initializer_list<std::pair<uint8_t, uint8_t>> sequence) {
    for (auto [port, value] : sequence) out(port, value);
  }

  // The sequences of the MZ-1E18's software.
  void motor_on() { writes({{0xD3, 0x05}, {0xD3, 0x80}, {0xD2, 0x10}}); }
  void motor_off() { writes({{0xD2, 0x05}, {0xD2, 0x60}, {0xD3, 0x05}}); }
  void ready() { writes({{0xD3, 0x02}, {0xD3, 0x81}, {0xD3, 0x02}, {0xD2, 0x10}}); }
  void receive() { writes({{0xD2, 0x06}, {0xD2, 0x16}, {0xD2, 0x07}, {0xD2, 0x16}}); }
  // The next `n` bytes through D0h.
  std::vector<uint8_t> data(size_t n) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n; i++) out.push_back(in(0xD0));
    return out;
  }
};

} // namespace kite::test
