/*
 * Builds a machine as after a Reset and runs Z80 fixtures on it. load copies an MZT program into
 * main RAM and points PC at it. run gives the CPU its clock budget slice by slice. run_script
 * places the PortScript bytes at A000h, ending them with a zero, and fills B000h with EEh; results
 * then reads back from B000h up to DE.
 */
#include "support/machine_helpers.h"

#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "support/paths.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kite::test {

TestMachine::TestMachine(int mzmode) {
  m.ctx.run.mzmode = mzmode;
  z80_init(m.cpu, m.ctx.clock.nowZ80Clock);
  m.cpu.host = &host;
  if (!mem_allocate(m)) throw std::runtime_error("no memory for the test machine");
  mem_initialize(m, MemInit::All);
  key_apply_definitions(m);
  io_port_reset(m, false);
  mem_install_ram_map(m);
  mem_map_model_window(m);
}

bool TestMachine::load(const std::string& name) {
  const auto mzt = read_file(asm_dir() / (name + ".mzt"));
  if (mzt.size() < 128) return false;
  // The MZT header stores size, load address and start address as little-endian words at 12h, 14h
  // and 16h; the bytes 00h 02h at 12h give a size of 200h.
  const size_t size = mzt[0x12] | mzt[0x13] << 8;
  const size_t load = mzt[0x14] | mzt[0x15] << 8;
  const uint16_t exec = static_cast<uint16_t>(mzt[0x16] | mzt[0x17] << 8);
  // Keeping load + size within 10000h keeps the copy inside the 64 KB of main RAM.
  if (mzt.size() < 128 + size || load + size > 0x10000) return false;
  std::memcpy(m.ctx.blocks.main_ram + load, mzt.data() + 128, size);
  m.cpu.PC = exec;
  m.cpu.halted = 0;
  return true;
}

bool TestMachine::run(uint64_t clocks, bool stop_at_halt) {
  const uint64_t end = z80_clock_count(m.cpu) + clocks;
  while (z80_clock_count(m.cpu) < end) {
    m.cpu.stop = 0;
    // The rate may change on the way (the tape deck runs at full speed while it plays).
    const int64_t slice = z80_slice_clocks(m.cpu) > 0 ? z80_slice_clocks(m.cpu) : 40000;
    if (m.cpu.budget <= 0)
      m.cpu.budget += std::min<int64_t>(slice, static_cast<int64_t>(end - z80_clock_count(m.cpu)));
    if (z80_execute_slice(m.cpu, stop_at_halt ? 1 : 0) == 0 && stop_at_halt && m.cpu.halted)
      return true;
  }
  return stop_at_halt && m.cpu.halted;
}

namespace {
constexpr uint16_t kScriptAddress = 0xA000;
constexpr uint16_t kResultsAddress = 0xB000;
} // namespace

bool TestMachine::run_script(const PortScript& script, uint64_t clocks) {
  if (!load("machine_script")) return false;
  const auto& bytes = script.bytes();
  // The script and its zero must fit in the 1000h bytes below the results, so it can hold at most
  // FFFh bytes.
  if (bytes.size() + 1 > kResultsAddress - kScriptAddress) return false;
  if (!bytes.empty())
    std::memcpy(m.ctx.blocks.main_ram + kScriptAddress, bytes.data(), bytes.size());
  m.ctx.blocks.main_ram[kScriptAddress + bytes.size()] = 0;
  // Clear the results area so that a read that never happened cannot pass for one.
  std::memset(m.ctx.blocks.main_ram + kResultsAddress, 0xEE, 256);
  return run(clocks);
}

bool TestMachine::resume(uint64_t clocks) {
  m.cpu.halted = 0;
  return run(clocks);
}

std::vector<uint8_t> TestMachine::results() const {
  // The script keeps its result pointer in DE.
  const uint16_t end = static_cast<uint16_t>(m.cpu.D << 8 | m.cpu.E);
  if (end < kResultsAddress) return {};
  return std::vector<uint8_t>(m.ctx.blocks.main_ram + kResultsAddress, m.ctx.blocks.main_ram + end);
}

} // namespace kite::test
