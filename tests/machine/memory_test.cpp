// The memory map: base maps, video windows of both models, wait clocks, initialisation.
#include "display/composer.h"
#include "machine/memory.h"
#include "machine/ports.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace kite::test {
namespace {

TEST(MemoryInit, MainMemoryPatternsOfBothModels) {
  struct Case {
    int mzmode;
    int zero_clear;
    uint8_t at0, at1, at7f, at80, at81, atffff;
  };
  const Case cases[] = {
      {0, 0, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, // blocks of 128 with the phase flipping
      {1, 0, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00}, // even addresses FFh
      {0, 1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      {1, 1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mzmode " << c.mzmode << " zero " << c.zero_clear);
    TestMachine t(c.mzmode);
    t.m.ctx.memory.iplmemzclr = static_cast<int8_t>(c.zero_clear);
    t.m.ctx.blocks.text_vram[5] = 0x41;
    mem_initialize(t.m, MemInit::Main);
    EXPECT_EQ(t.ram(0x0000), c.at0);
    EXPECT_EQ(t.ram(0x0001), c.at1);
    EXPECT_EQ(t.ram(0x007F), c.at7f);
    EXPECT_EQ(t.ram(0x0080), c.at80);
    EXPECT_EQ(t.ram(0x0081), c.at81);
    EXPECT_EQ(t.ram(0xFFFF), c.atffff);
    EXPECT_EQ(t.m.ctx.blocks.text_vram[5], 0x41) << "main memory only leaves video alone";
  }
}

TEST(MemoryInit, VideoClearsTextAndAllPlanesOnly) {
  TestMachine t;
  t.m.ctx.blocks.main_ram[0x1234] = 0x99;
  t.m.ctx.blocks.text_vram[4095] = 1;
  for (uint8_t* plane : t.m.ctx.blocks.gram_plane) plane[16383] = 2;
  mem_initialize(t.m, MemInit::Video);
  EXPECT_EQ(t.m.ctx.blocks.text_vram[4095], 0);
  for (uint8_t* plane : t.m.ctx.blocks.gram_plane) EXPECT_EQ(plane[16383], 0);
  EXPECT_EQ(t.ram(0x1234), 0x99);
}

TEST(MemoryMap, IplMapShowsTheRomPageAndMainMemoryHigh) {
  TestMachine t;
  mem_install_ipl_map(t.m);
  t.m.ctx.blocks.ipl_buffer[0] = 0x3E;
  t.m.ctx.blocks.ipl_buffer[0x7FF] = 0x77;
  t.m.ctx.blocks.main_ram[0x0000] = 0x11;
  EXPECT_EQ(t.m.ctx.map.ipl_map, 1);
  EXPECT_EQ(z80_read_byte(t.m.cpu, 0x0000), 0x3E);
  EXPECT_EQ(z80_read_byte(t.m.cpu, 0x0FFF), 0x77) << "the 2 KB image repeats on its 4 KB page";
  z80_write_byte(t.m.cpu, 0x0000, 0x00);
  EXPECT_EQ(t.m.ctx.blocks.ipl_buffer[0], 0x3E) << "the ROM page ignores writes";
  EXPECT_EQ(z80_read_byte(t.m.cpu, 0x1000), 0xFF);
  z80_write_byte(t.m.cpu, 0x1000, 0x12);
  EXPECT_EQ(t.ram(0x1000), 0x00) << "nothing answers at 1000h-7FFFh";
  EXPECT_EQ(z80_read_byte(t.m.cpu, 0x8000), 0x11) << "8000h shows main memory from 0000h";

  mem_install_ram_map(t.m);
  EXPECT_EQ(t.m.ctx.map.ipl_map, 0);
  EXPECT_EQ(z80_read_byte(t.m.cpu, 0x0000), 0x11);
}

TEST(MemoryMap, RemovingAWindowRestoresTheBaseMapInForce) {
  TestMachine t;
  mem_install_ipl_map(t.m);
  mem_map_text_window(t.m);
  EXPECT_EQ(t.m.ctx.map.vram_window, 1);
  mem_remove_window(t.m);
  EXPECT_EQ(t.m.ctx.map.vram_window, 0);
  t.m.ctx.blocks.main_ram[0x5000] = 0x5A;
  EXPECT_EQ(z80_read_byte(t.m.cpu, 0xD000), 0x5A) << "IPL map: D000h is main memory 5000h";
}

// The processor switches the windows through PIO port A and F7h and reaches each block.
TEST(MemoryMap, Mz2000WindowsThroughThePorts) {
  TestMachine t(0);
  PortScript s;
  s.out(0xE8, 0xF0)         // text window
      .write(0xD000, 'A')   //
      .read(0xD800)         // the 2 KB appear twice
      .out(0xF7, 0x02)      // plane 2, while the text window is mapped
      .read(0xC000)         // still main memory
      .out(0xE8, 0xB0)      // graphics window
      .write(0xC000, 0x55)  //
      .write(0xFE80, 0xAA)  // offset 3E80h: stored, not shown
      .out(0xF7, 0x00)      // no plane
      .read(0xC000)         //
      .write(0xC001, 0x77)  // dropped
      .out(0xF7, 0x03)      //
      .write(0xC002, 0x33)  //
      .out(0xE8, 0x30)      // no window
      .write(0xD000, 0x12); // main memory
  t.m.ctx.blocks.main_ram[0xC000] = 0xC0;
  ASSERT_TRUE(t.run_script(s));
  EXPECT_EQ(t.results(), (std::vector<uint8_t>{'A', 0xC0, 0xFF}));
  EXPECT_EQ(t.m.ctx.blocks.text_vram[0], 'A');
  EXPECT_EQ(t.m.ctx.blocks.gram_plane[1][0], 0x55);
  EXPECT_EQ(t.m.ctx.blocks.gram_plane[1][0x3E80], 0xAA);
  for (uint8_t* plane : t.m.ctx.blocks.gram_plane) EXPECT_NE(plane[1], 0x77);
  EXPECT_EQ(t.m.ctx.blocks.gram_plane[2][2], 0x33);
  EXPECT_EQ(t.ram(0xD000), 0x12);
  EXPECT_EQ(t.m.ctx.blocks.text_vram[0], 'A');
  EXPECT_EQ(t.m.ctx.map.vram_window, 0);
}

TEST(MemoryMap, Mz80bWindowsThroughThePorts) {
  TestMachine t(1);
  PortScript s;
  s.out(0xE8, 0xF0)         // low windows: text 5000h, graphics 6000h-7FFFh
      .write(0x5000, 'B')   //
      .write(0x6000, 0x11)  // plane 1
      .write(0x7FFF, 0x1F)  // plane 1, offset 1FFFh
      .out(0xF6, 0x01)      // page select at any of F4h-F7h: plane 2
      .write(0x6001, 0x22)  //
      .out(0xE8, 0xB0)      // high windows: text D000h, graphics E000h-FFFFh
      .write(0xD001, 'C')   //
      .read(0xE001)         //
      .write(0x6000, 0x66)  // main memory again
      .out(0xE8, 0x30)      //
      .write(0x5000, 0x50); //
  ASSERT_TRUE(t.run_script(s));
  EXPECT_EQ(t.results(), (std::vector<uint8_t>{0x22}));
  EXPECT_EQ(t.m.ctx.blocks.text_vram[0], 'B');
  EXPECT_EQ(t.m.ctx.blocks.text_vram[1], 'C');
  EXPECT_EQ(t.m.ctx.blocks.gram_plane[0][0], 0x11);
  EXPECT_EQ(t.m.ctx.blocks.gram_plane[0][0x1FFF], 0x1F);
  EXPECT_EQ(t.m.ctx.blocks.gram_plane[1][1], 0x22);
  EXPECT_EQ(t.ram(0x6000), 0x66);
  EXPECT_EQ(t.ram(0x5000), 0x50);
}

// Wait clocks by access, position in the slice and the video gate.
TEST(MemoryWaits, ChargedOnlyOutsideTheFreeStartOfEachSlice) {
  TestMachine t(0);
  const int64_t slice = z80_slice_clocks(t.m.cpu);
  ASSERT_EQ(slice, 40000);
  const uint64_t free_clocks = 40000 * 20 / 525; // 1523
  struct Case {
    const char* what;
    uint64_t position;
    int gate;
    int expected;
  };
  const Case cases[] = {
      {"start of a slice", 0, 0, 0},
      {"last free clock", free_clocks - 1, 0, 0},
      {"first charged clock", free_clocks, 0, 17},
      {"late in a slice", 39999, 0, 17},
      {"video gate closed", 20000, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mem_map_text_window(t.m);
    t.m.ctx.map.video_gate = c.gate;
    t.m.cpu.clock = 7 * 40000 + c.position;
    t.m.cpu.budget = 1000;
    z80_read_byte(t.m.cpu, 0xD000);
    EXPECT_EQ(z80_clock_count(t.m.cpu), 7 * 40000 + c.position + c.expected);
    EXPECT_EQ(t.m.cpu.budget.load(), 1000 - c.expected);
  }
  // Back to an earlier slice (a restored state), then a faster clock with longer slices.
  t.m.ctx.map.video_gate = 0;
  auto charged = [&](uint64_t clock) {
    t.m.cpu.clock = clock;
    z80_read_byte(t.m.cpu, 0xD000);
    return z80_clock_count(t.m.cpu) - clock;
  };
  EXPECT_EQ(charged(3 * 40000 + 100), 0u);
  EXPECT_EQ(charged(3 * 40000 + 2000), 17u);
  z80_set_clock(t.m.cpu, 8000); // 80000 clocks a slice, the first 3047 free
  EXPECT_EQ(charged(5 * 80000 + 3046), 0u);
  EXPECT_EQ(charged(5 * 80000 + 3047), 17u);
  EXPECT_EQ(charged(5 * 80000 + 79999), 17u);
  EXPECT_EQ(charged(6 * 80000 + 2), 0u);
}

TEST(MemoryWaits, EachAccessCostsItsSetting) {
  TestMachine t2000(0), t80b(1);
  auto& c = t2000.m.ctx;
  c.memory.memory_waittvramclock_r = 3;
  c.memory.memory_waittvramclock_w = 5;
  c.memory.memory_waitgramclock_r = 7;
  c.memory.memory_waitgramclock_w = 11;
  t80b.m.ctx.memory.memory_waitgram80bclock_r = 13;
  t80b.m.ctx.memory.memory_waitgram80bclock_w = 19;
  auto cost = [](TestMachine& t, bool write, uint16_t address) {
    t.m.cpu.clock = 20000;
    if (write)
      z80_write_byte(t.m.cpu, address, 0);
    else
      z80_read_byte(t.m.cpu, address);
    return static_cast<int>(t.m.cpu.clock - 20000);
  };
  mem_map_text_window(t2000.m);
  EXPECT_EQ(cost(t2000, false, 0xD000), 3);
  EXPECT_EQ(cost(t2000, true, 0xD000), 5);
  mem_map_gram_window(t2000.m);
  c.map.gram_select = 0; // no plane: nothing stored, still charged
  EXPECT_EQ(cost(t2000, false, 0xC000), 7);
  EXPECT_EQ(cost(t2000, true, 0xC000), 11);
  mem_install_ipl_map(t2000.m);
  EXPECT_EQ(cost(t2000, false, 0x0000), 1);
  EXPECT_EQ(cost(t2000, true, 0x0000), 1);
  EXPECT_EQ(cost(t2000, false, 0x8000), 0) << "plain memory costs nothing";

  mem_map_80b_window(t80b.m, true);
  EXPECT_EQ(cost(t80b, false, 0xE000), 13);
  EXPECT_EQ(cost(t80b, true, 0xE000), 19);
  EXPECT_EQ(cost(t80b, false, 0xD000), 17);
}

// Code in the IPL ROM pays the ROM's wait clock on every byte it reads there, opcodes,
// immediates and data alike, whether the page is read in place or through a handler that
// looks at the waits window on each access; across many turns of the window both runs end
// with the same clock and registers.
TEST(MemoryWaits, RomCodeRunsAsThroughAHandlerPerByte) {
  // 0000h: LD IX,8000h; LD A,5; DD LD A,7 (prefix ignored); LD A,(IX+1); LD HL,1234h; NOP;
  // INC A; LD B,(HL) from the ROM; JR 0000h.
  const uint8_t program[] = {0xDD, 0x21, 0x00, 0x80, 0x3E, 0x05, 0xDD, 0x3E, 0x07, 0xDD,
                             0x7E, 0x01, 0x21, 0x34, 0x02, 0x00, 0x3C, 0x46, 0x18, 0xEC};
  struct End {
    uint64_t clock;
    uint16_t pc, af, bc, hl;
    uint8_t r;
    bool operator==(const End&) const = default;
  };
  auto run = [&](bool through_handler) {
    TestMachine t;
    mem_install_ipl_map(t.m);
    std::copy(std::begin(program), std::end(program), t.m.ctx.blocks.ipl_buffer);
    if (through_handler) {
      auto read = [](void* ctx, uint16_t address) -> uint8_t {
        Machine& m = *static_cast<Machine*>(ctx);
        if (mem_waits_apply(m)) z80_add_wait_clocks(m.cpu, 1);
        return m.ctx.blocks.ipl_buffer[address & 0x7FF];
      };
      z80_set_page(t.m.cpu, 0, nullptr, read, nullptr, &t.m);
    }
    t.m.cpu.PC = 0;
    t.m.cpu.clock = 12345; // a start that is no multiple of the slice
    t.run(40000 * 25 + 777, false);
    const Z80& z = t.m.cpu;
    return End{z80_clock_count(z), z.PC, z.AF, z.BC, z.HL, z.R};
  };
  const End in_place = run(false), through_handler = run(true);
  EXPECT_TRUE(in_place == through_handler)
      << "clock " << in_place.clock << " against " << through_handler.clock;
  EXPECT_GT(in_place.clock, 40000u * 25) << "the program ran all along";
}

TEST(MemoryWaits, NoneWhileUnpaced) {
  TestMachine t;
  z80_set_clock(t.m.cpu, 0);
  mem_map_text_window(t.m);
  t.m.cpu.clock = 30000;
  z80_read_byte(t.m.cpu, 0xD000);
  EXPECT_EQ(z80_clock_count(t.m.cpu), 30000u);
}

// Video writes tell the screen composer; the bytes below the picture do not.
TEST(MemoryMap, VideoWritesReachTheScreen) {
  struct Case {
    const char* what;
    int mzmode;
    uint8_t e8;
    uint16_t address;
    bool shown;
  };
  const Case cases[] = {
      {"text", 0, 0xF0, 0xD000, true},
      {"text, last cell of 80 x 25", 0, 0xF0, 0xD000 + 1999, true},
      {"text below the screen", 0, 0xF0, 0xD7FF, false},
      {"plane 1, last shown byte", 0, 0xB0, 0xC000 + 15999, true},
      {"plane 1, offset 16000", 0, 0xB0, 0xC000 + 16000, false},
      {"MZ-80B plane 1, last shown byte", 1, 0xF0, 0x6000 + 7999, true},
      {"MZ-80B plane 1, offset 8000", 1, 0xF0, 0x6000 + 8000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine t(c.mzmode);
    disp_create_frame(t.m.disp);
    // Plane 1 selected and shown: F7h/F6h on the MZ-2000, the page select on the MZ-80B.
    PortScript s;
    if (c.mzmode == 0)
      s.out(0xF7, 0x01).out(0xF6, 0x01);
    else
      s.out(0xF4, 0x02);
    s.out(0xE8, c.e8).pause().write(c.address, 0xFF);
    ASSERT_TRUE(t.run_script(s));
    DirtyRect r;
    disp_take_dirty(t.m.disp, r);
    ASSERT_TRUE(t.resume());
    EXPECT_EQ(disp_take_dirty(t.m.disp, r), c.shown);
    disp_destroy_frame(t.m.disp);
  }
}

} // namespace
} // namespace kite::test
