// A machine after a Reset with a program directory of its own, a settings file and memory
// boards in its slots, loaded by the host as the program loads them; ports reached through the
// machine's port table, state chunks through the host.
#pragma once

#include "host/board_host.h"
#include "host/board_state.h"
#include "support/machine_helpers.h"
#include "support/paths.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kite::test {

inline const char* kRamext = KITE_RAMEXT;
inline const char* kSramBoard = KITE_SRAMBOARD;
inline const char* kKanjiBoard = KITE_KANJIBOARD;

class MemoryBoardRig {
public:
  TestMachine tm;
  TempDir dir;
  std::map<int, std::string> plugin; // slot -> library
  std::string sections;              // more of the settings file

  MemoryBoardRig() {
    tm.m.program_dir = dir.path().string();
    tm.m.settings_path = (dir / "Kite2000QR.ini").string();
  }
  explicit MemoryBoardRig(const char* library) : MemoryBoardRig() { plugin[0] = library; }
  ~MemoryBoardRig() { finalize(); }

  void load() {
    std::ofstream out(tm.m.settings_path, std::ios::binary);
    out << "[Plugin]\r\n";
    for (const auto& [slot, path] : plugin) out << slot << "=" << path << "\r\n";
    out << sections;
    out.close();
    board_load_all(tm.m);
    loaded_ = true;
  }
  void finalize() {
    if (loaded_) board_finalize_all(tm.m);
    loaded_ = false;
  }

  uint8_t in(uint8_t port) { return z80_in(tm.m.cpu, port); }
  void out(uint8_t port, uint8_t value) { z80_out(tm.m.cpu, port, value); }

  const BoardInfo& info(int slot = 0) const { return *tm.m.boards.slot[slot].info; }

  // The board's state chunk data, as the host would write it.
  std::vector<uint8_t> chunk(int slot = 0) {
    uint32_t version = 0, size = 0;
    void* data = nullptr;
    if (!tm.m.boards.slot[slot].state_output(&version, &size, &data) || !data) return {};
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
  }
  int restore(uint32_t version, const std::vector<uint8_t>& data, int slot = 0) {
    return board_state_input(tm.m, tm.m.boards.slot[slot].info->identifier, version,
                             static_cast<uint32_t>(data.size()), data.data());
  }

  std::string settings_file() const {
    std::ifstream in(tm.m.settings_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  bool loaded_ = false;
};

// 32-bit little-endian fields of a chunk.
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline std::vector<uint8_t> le32s(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values)
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return out;
}

} // namespace kite::test
