// What a debugger shows of the machine around the processor: memory as the processor sees it
// now (the IPL ROM and the video windows included) and each block behind it, and the device
// registers. Looking has no side effects (no handler runs, no wait clock is charged); an edit
// changes the byte behind the address and lets the screen follow a change of video memory.
// Threads: the emulation thread, or another thread while it holds the machine (hold_emulation).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kite {

struct Machine;

// The address spaces a memory view offers: the processor's map and the blocks behind it.
enum class MemorySpace : uint8_t { Cpu, MainRam, TextVram, Gram1, Gram2, Gram3, IplRom };

struct MemorySpaceInfo {
  MemorySpace space;
  const char* name; // "CPU map", "Main RAM", ...
  uint32_t size;    // bytes (the graphics planes: the whole block, 8 KB of it used by the MZ-80B)
};
const std::vector<MemorySpaceInfo>& memory_spaces();

// The byte at `address` of `space`: false past the end of the space, or where the processor's
// map puts a page that only a handler can read (a board's).
bool view_peek(const Machine& m, MemorySpace space, uint32_t address, uint8_t& value);
// An edit of that byte: false where there is none to change (unmapped, a board handler's page,
// past the end). The IPL ROM's copy in memory can be patched like any other block.
bool view_poke(Machine& m, MemorySpace space, uint32_t address, uint8_t value);

// `count` words of the stack from SP up, as the processor would pop them: (address, word), the
// word -1 where a byte cannot be looked at.
std::vector<std::pair<uint16_t, int>> stack_words(const Machine& m, int count);

// One line of the device register view: the device, the register's name and its value as text.
struct DeviceRegister {
  std::string device;
  std::string name;
  std::string value;
};
// The 8255, 8253, PIO, display and floppy controller registers and the memory map's state.
std::vector<DeviceRegister> device_registers(const Machine& m);

} // namespace kite
