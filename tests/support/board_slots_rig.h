// A machine after a Reset with a program directory and settings file of its own, whose boards
// the host loads from section "Plugin" as the program does, and finalizes when the rig ends;
// ports reached through the machine's port table.
#pragma once

#include "host/board_host.h"
#include "support/machine_helpers.h"
#include "support/paths.h"

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace kite::test {

class BoardSlotsRig {
public:
  TestMachine tm;
  TempDir dir;
  std::map<int, std::string> plugin; // slot -> library
  std::string section_head;          // written before `sections` (a board's section header)
  std::string sections;              // more of the settings file

  BoardSlotsRig() {
    tm.m.program_dir = dir.path().string();
    tm.m.settings_path = (dir / "Kite2000QR.ini").string();
  }
  explicit BoardSlotsRig(const char* library, std::string head = {}) : BoardSlotsRig() {
    plugin[0] = library;
    section_head = std::move(head);
  }
  BoardSlotsRig(const BoardSlotsRig&) = delete;
  BoardSlotsRig& operator=(const BoardSlotsRig&) = delete;
  ~BoardSlotsRig() { finalize(); }

  // Writes the settings file and loads the boards it names.
  void load() {
    std::ofstream out(tm.m.settings_path, std::ios::binary);
    out << "[Plugin]\r\n";
    for (const auto& [slot, path] : plugin) out << slot << "=" << path << "\r\n";
    out << section_head << sections;
    out.close();
    tm.m.settings.load(tm.m.settings_path); // as start-up reads it
    board_load_all(tm.m);
    loaded_ = true;
  }
  void finalize() {
    if (loaded_) board_finalize_all(tm.m);
    loaded_ = false;
  }

  uint8_t in(uint8_t port) { return z80_in(tm.m.cpu, port); }
  void out(uint8_t port, uint8_t value) { z80_out(tm.m.cpu, port, value); }

  std::string settings_file() const {
    std::ifstream in(tm.m.settings_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  bool loaded_ = false;
};

} // namespace kite::test
