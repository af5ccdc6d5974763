// A machine after a Reset with a program directory of its own, a settings file and memory
// boards in its slots, loaded by the host as the program loads them; ports reached through the
// machine's port table, state chunks through the host.
#pragma once

#include "common/byte_order.h"
#include "host/board_host.h"
#include "host/board_state.h"
#include "support/board_slots_rig.h"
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

// Memory boards in the slots, with their state chunks reached through the host.
class MemoryBoardRig : public BoardSlotsRig {
public:
  using BoardSlotsRig::BoardSlotsRig;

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
};

// 32-bit little-endian fields of a chunk.
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return get_le32(b.data() + at); }
inline std::vector<uint8_t> le32s(std::initializer_list<uint32_t> values) {
  std::vector<uint8_t> out;
  for (uint32_t v : values) {
    out.resize(out.size() + 4);
    put_le32(out.data() + out.size() - 4, v);
  }
  return out;
}

} // namespace kite::test
