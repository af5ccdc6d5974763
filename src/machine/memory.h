// The memory map: the machine's memory blocks, the IPL and RAM base maps, the video-memory
// windows of both models with their wait clocks, and memory initialisation.
#pragma once

#include <cstdint>
#include <memory>

namespace kite {

struct Machine;

// Sizes of the memory blocks of the machine context.
constexpr int kIplBufferSize = 2048;
constexpr int kMainRamSize = 65536;
constexpr int kTextVramSize = 4096;
constexpr int kGramPlaneSize = 16384;

// Owner of the blocks the context points to: allocated once, never re-allocated.
struct MemoryStorage {
  std::unique_ptr<uint8_t[]> ipl_buffer;
  std::unique_ptr<uint8_t[]> main_ram;
  std::unique_ptr<uint8_t[]> text_vram;
  std::unique_ptr<uint8_t[]> gram_plane[3];
};

// Allocates the IPL buffer, main memory, text VRAM and the three graphics planes, zero-filled,
// and points the context at them. Does nothing when they exist already. 1 or 0 (no memory).
int mem_allocate(Machine& m);

// The base maps: each rewrites all sixteen pages, sets ipl_map and clears vram_window.
void mem_install_ipl_map(Machine& m);
void mem_install_ram_map(Machine& m);

// Video-memory windows over the base map.
void mem_map_text_window(Machine& m);           // MZ-2000: text VRAM at D000h-DFFFh
void mem_map_gram_window(Machine& m);           // MZ-2000: plane gram_select at C000h-FFFFh
void mem_map_80b_window(Machine& m, bool high); // MZ-80B: 5000h-7FFFh or D000h-FFFFh
void mem_remove_window(Machine& m);             // back to the base map named by ipl_map
void mem_map_model_window(Machine& m);          // the window a Reset leaves for the model

// True when an access through the video or IPL handlers costs wait clocks now.
bool mem_waits_apply(Machine& m);

// Where an address of the processor's current map lands, found without an access: the block of
// the context behind it (or a board's page data) and the byte there; `byte` is null for an
// unmapped page or one that only its handler can read.
enum class MemBlock : uint8_t { None, Handler, IplBuffer, MainRam, TextVram, Gram, Other };
struct MemPlace {
  MemBlock block = MemBlock::None;
  int plane = 0;       // MemBlock::Gram: 0..2
  uint32_t offset = 0; // in the block
  uint8_t* byte = nullptr;
};
MemPlace mem_locate(const Machine& m, uint16_t address);

enum class MemInit { All, Main, Video };
// Main memory takes the model's power-on pattern (zeros with iplmemzclr); video memory zeros.
void mem_initialize(Machine& m, MemInit which);

} // namespace kite
