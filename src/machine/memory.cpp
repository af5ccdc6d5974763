#include "machine/memory.h"

#include "display/composer.h"
#include "machine/machine.h"

#include <cstring>
#include <functional>
#include <new>

namespace kite {
namespace {

constexpr int kPageSize = 4096;

Machine& machine_of(void* ctx) { return *static_cast<Machine*>(ctx); }

// The video gate is looked at here on every access; the processor's cached answer covers
// the position in the slice.
inline void charge(Machine& m, int clocks) {
  if (!m.ctx.map.video_gate && z80_waits_apply(m.cpu)) z80_add_wait_clocks(m.cpu, clocks);
}

// The IPL ROM page is read in place by the processor, which charges its one wait clock
// itself (z80_set_waited_page); the image is 2 KB on a 4 KB page, its upper half mirrors the
// lower. Writes are dropped but cost the same clock.
void ipl_write(void* ctx, uint16_t, uint8_t) { charge(machine_of(ctx), 1); }

// The waits window: every slice (the clock count modulo the slice clocks) begins with
// S x 20 / 525 clocks free of waits. The processor caches the answer over the clocks it holds
// for; the video gate and the clock rate are the other inputs (ppi_c_write and z80_run tell
// the processor when they may have changed).
bool wait_window(void* ctx, uint64_t now, uint64_t* from, uint64_t* until) {
  Machine& m = machine_of(ctx);
  const int64_t slice = z80_slice_clocks(m.cpu);
  // A slice shortened to nothing by a large negative frame-clock correction has no window.
  if (m.ctx.map.video_gate || z80_get_clock(m.cpu) <= 0 || slice <= 0) {
    *from = 0;
    *until = UINT64_MAX;
    return false;
  }
  const uint64_t start = now - now % static_cast<uint64_t>(slice);
  const uint64_t open = start + static_cast<uint64_t>(slice * 20 / 525);
  if (now < open) {
    *from = start;
    *until = open;
    return false;
  }
  *from = open;
  *until = start + static_cast<uint64_t>(slice);
  return true;
}

// Text VRAM: only the first 2 KB are addressed, so they appear twice on the page.
uint8_t text_read(void* ctx, uint16_t address) {
  Machine& m = machine_of(ctx);
  charge(m, m.ctx.memory.memory_waittvramclock_r);
  return m.ctx.blocks.text_vram[address & 0x7FF];
}

void text_write(void* ctx, uint16_t address, uint8_t value) {
  Machine& m = machine_of(ctx);
  charge(m, m.ctx.memory.memory_waittvramclock_w);
  const int offset = address & 0x7FF;
  store_relaxed(m.ctx.blocks.text_vram[offset], value);
  disp_text_written(m.disp, offset);
}

// MZ-2000 graphics: the plane gram_select (1..3) at offset address AND 3FFFh; with no plane
// selected (or a value no plane answers to) reads give FFh and writes are dropped.
inline uint8_t* gram2000_plane(Machine& m) {
  unsigned index = static_cast<unsigned>(m.ctx.map.gram_select) - 1;
  return index < 3 ? m.ctx.blocks.gram_plane[index] : nullptr;
}

uint8_t gram2000_read(void* ctx, uint16_t address) {
  Machine& m = machine_of(ctx);
  charge(m, m.ctx.memory.memory_waitgramclock_r);
  uint8_t* plane = gram2000_plane(m);
  return plane ? plane[address & 0x3FFF] : 0xFF;
}

void gram2000_write(void* ctx, uint16_t address, uint8_t value) {
  Machine& m = machine_of(ctx);
  charge(m, m.ctx.memory.memory_waitgramclock_w);
  uint8_t* plane = gram2000_plane(m);
  if (!plane) return;
  const int offset = address & 0x3FFF;
  store_relaxed(plane[offset], value);
  // The last 384 bytes of a plane lie below the picture.
  if (offset < 16000) disp_gram_written(m.disp, m.ctx.map.gram_select - 1, offset);
}

// MZ-80B graphics: plane 1 or 2 by gram_select, 8 KB each.
inline int gram80b_index(const Machine& m) { return m.ctx.map.gram_select ? 1 : 0; }

uint8_t gram80b_read(void* ctx, uint16_t address) {
  Machine& m = machine_of(ctx);
  charge(m, m.ctx.memory.memory_waitgram80bclock_r);
  return m.ctx.blocks.gram_plane[gram80b_index(m)][address & 0x1FFF];
}

void gram80b_write(void* ctx, uint16_t address, uint8_t value) {
  Machine& m = machine_of(ctx);
  charge(m, m.ctx.memory.memory_waitgram80bclock_w);
  const int plane = gram80b_index(m);
  const int offset = address & 0x1FFF;
  store_relaxed(m.ctx.blocks.gram_plane[plane][offset], value);
  if (offset < 8000) disp_gram80b_written(m.disp, plane, offset);
}

bool allocated(const Machine& m) { return m.ctx.blocks.main_ram != nullptr; }

void set_handler_page(Machine& m, int page, ReadHandler read, WriteHandler write) {
  z80_set_wait_window(m.cpu, wait_window, &m);
  z80_set_page(m.cpu, page, nullptr, read, write, &m);
}

} // namespace

int mem_allocate(Machine& m) {
  if (allocated(m)) return 1;
  MemoryStorage s;
  // A whole page, so that no access through the page map can leave it.
  s.ipl_buffer.reset(new (std::nothrow) uint8_t[kPageSize]());
  s.main_ram.reset(new (std::nothrow) uint8_t[kMainRamSize]());
  s.text_vram.reset(new (std::nothrow) uint8_t[kTextVramSize]());
  for (auto& plane : s.gram_plane) plane.reset(new (std::nothrow) uint8_t[kGramPlaneSize]());
  if (!s.ipl_buffer || !s.main_ram || !s.text_vram || !s.gram_plane[0] || !s.gram_plane[1] ||
      !s.gram_plane[2])
    return 0;
  m.mem = std::move(s);
  m.ctx.blocks.ipl_buffer = m.mem.ipl_buffer.get();
  m.ctx.blocks.main_ram = m.mem.main_ram.get();
  m.ctx.blocks.text_vram = m.mem.text_vram.get();
  for (int i = 0; i < 3; ++i) m.ctx.blocks.gram_plane[i] = m.mem.gram_plane[i].get();
  return 1;
}

void mem_install_ipl_map(Machine& m) {
  if (!allocated(m)) return;
  z80_set_wait_window(m.cpu, wait_window, &m);
  z80_set_waited_page(m.cpu, 0, m.ctx.blocks.ipl_buffer, kIplBufferSize - 1, 1, ipl_write, &m);
  for (int page = 1; page < 8; ++page) z80_set_page(m.cpu, page, nullptr, nullptr, nullptr);
  for (int page = 8; page < 16; ++page)
    z80_set_page(m.cpu, page, m.ctx.blocks.main_ram + (page - 8) * kPageSize, nullptr, nullptr);
  m.ctx.map.ipl_map = 1;
  m.ctx.map.vram_window = 0;
}

void mem_install_ram_map(Machine& m) {
  if (!allocated(m)) return;
  for (int page = 0; page < 16; ++page)
    z80_set_page(m.cpu, page, m.ctx.blocks.main_ram + page * kPageSize, nullptr, nullptr);
  m.ctx.map.ipl_map = 0;
  m.ctx.map.vram_window = 0;
}

void mem_remove_window(Machine& m) {
  if (m.ctx.map.ipl_map)
    mem_install_ipl_map(m);
  else
    mem_install_ram_map(m);
}

void mem_map_text_window(Machine& m) {
  if (!allocated(m)) return;
  if (m.ctx.map.vram_window && !m.ctx.map.vram_window_text) mem_remove_window(m);
  set_handler_page(m, 13, text_read, text_write);
  m.ctx.map.vram_window = 1;
  m.ctx.map.vram_window_text = 1;
}

void mem_map_gram_window(Machine& m) {
  if (!allocated(m)) return;
  if (m.ctx.map.vram_window && m.ctx.map.vram_window_text) mem_remove_window(m);
  for (int page = 12; page < 16; ++page) set_handler_page(m, page, gram2000_read, gram2000_write);
  m.ctx.map.vram_window = 1;
  m.ctx.map.vram_window_text = 0;
}

void mem_map_80b_window(Machine& m, bool high) {
  if (!allocated(m)) return;
  if (m.ctx.map.vram_window) mem_remove_window(m);
  int text_page = high ? 13 : 5;
  set_handler_page(m, text_page, text_read, text_write);
  set_handler_page(m, text_page + 1, gram80b_read, gram80b_write);
  set_handler_page(m, text_page + 2, gram80b_read, gram80b_write);
  m.ctx.map.vram_window = 1;
}

void mem_map_model_window(Machine& m) {
  if (m.ctx.run.mzmode == 0)
    mem_map_text_window(m);
  else
    mem_map_80b_window(m, false);
}

MemPlace mem_locate(const Machine& m, uint16_t address) {
  MemPlace at;
  if (!allocated(m)) return at;
  const int n = address >> 12;
  const Z80Page& p = m.cpu.page[n];
  auto in_block = [](const uint8_t* byte, const uint8_t* block, size_t size) {
    return std::less_equal<const uint8_t*>()(block, byte) &&
           std::less<const uint8_t*>()(byte, block + size);
  };
  auto gram = [&](int plane, uint32_t offset) {
    at.block = MemBlock::Gram;
    at.plane = plane;
    at.offset = offset;
    at.byte = m.ctx.blocks.gram_plane[plane] + offset;
  };
  if (p.read == text_read) {
    at.block = MemBlock::TextVram;
    at.offset = address & 0x7FF;
    at.byte = m.ctx.blocks.text_vram + at.offset;
  } else if (p.read == gram2000_read) {
    const unsigned index = static_cast<unsigned>(m.ctx.map.gram_select) - 1;
    if (index < 3) gram(static_cast<int>(index), address & 0x3FFF);
  } else if (p.read == gram80b_read) {
    gram(gram80b_index(m), address & 0x1FFF);
  } else if (p.read) {
    at.block = MemBlock::Handler;
  } else if (p.data) {
    at.byte = p.data + (m.cpu.waited_clocks[n] ? address & m.cpu.waited_mask[n] : address & 0xFFF);
    if (in_block(at.byte, m.ctx.blocks.main_ram, kMainRamSize)) {
      at.block = MemBlock::MainRam;
      at.offset = static_cast<uint32_t>(at.byte - m.ctx.blocks.main_ram);
    } else if (in_block(at.byte, m.ctx.blocks.ipl_buffer, kIplBufferSize)) {
      at.block = MemBlock::IplBuffer;
      at.offset = static_cast<uint32_t>(at.byte - m.ctx.blocks.ipl_buffer);
    } else {
      at.block = MemBlock::Other;
    }
  }
  return at;
}

bool mem_waits_apply(Machine& m) {
  if (m.cpu.wait_window != wait_window || m.cpu.wait_window_ctx != &m)
    z80_set_wait_window(m.cpu, wait_window, &m);
  return !m.ctx.map.video_gate && z80_waits_apply(m.cpu);
}

void mem_initialize(Machine& m, MemInit which) {
  if (!allocated(m)) return;
  if (which != MemInit::Video) {
    uint8_t* ram = m.ctx.blocks.main_ram;
    if (m.ctx.memory.iplmemzclr) {
      std::memset(ram, 0, kMainRamSize);
    } else if (m.ctx.run.mzmode == 0) {
      // Alternating bytes whose phase flips every 128 bytes: 00 FF 00 FF ..., FF 00 FF 00 ...
      for (int a = 0; a < kMainRamSize; ++a) ram[a] = ((a ^ (a >> 7)) & 1) ? 0xFF : 0x00;
    } else {
      for (int a = 0; a < kMainRamSize; ++a) ram[a] = (a & 1) ? 0x00 : 0xFF;
    }
  }
  if (which != MemInit::Main) {
    // A paint on the display thread may be reading video memory meanwhile.
    fill_relaxed(m.ctx.blocks.text_vram, kTextVramSize, 0);
    for (uint8_t* plane : m.ctx.blocks.gram_plane) fill_relaxed(plane, kGramPlaneSize, 0);
  }
}

} // namespace kite
