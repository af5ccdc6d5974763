// The screen of a running machine: a Z80 program writes text and graphics through the
// memory windows and sets the display ports; the composed frame shows it.
#include "display_fixture.h"
#include "support/machine_helpers.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace kite::test {
namespace {

// The machine with the build's default fonts and a frame, as at program start.
void start_screen(TestMachine& t) {
  t.m.program_dir = program_dir().string();
  font_load(t.m.disp);
  disp_create_frame(t.m.disp);
  disp_set_highreso(t.m.disp, t.m.ctx.display.screen_highreso);
  disp_set_columns(t.m.disp, 1);
  disp_paint(t.m.disp);
}

// True when the text dots of the cell at (x0, y0) are exactly those of `code`'s glyph.
bool cell_shows(TestMachine& t, int code, int x0, int y0, bool wide) {
  const uint8_t* glyph = font_glyph(t.m.disp.font, code, 0);
  for (int k = 0; k < 16; ++k)
    for (int x = 0; x < (wide ? 16 : 8); ++x) {
      const bool dot = (glyph[k / 2] >> (7 - (wide ? x / 2 : x))) & 1;
      const uint8_t p = t.m.disp.frame[(y0 + k) * kFrameWidth + x0 + x];
      if (((p & kLayerText) != 0) != dot) return false;
    }
  return true;
}

Rgb color_at(TestMachine& t, int x, int y) {
  return t.m.disp.color_table[t.m.disp.frame[y * kFrameWidth + x]];
}

TEST(MachineScreen, ProgramDrawsTextGraphicsAndColours) {
  TestMachine t(0);
  t.m.ctx.display.displaymode = 1;
  start_screen(t);
  ASSERT_TRUE(t.load("display_screen"));
  ASSERT_TRUE(t.run(2'000'000));
  disp_paint(t.m.disp);

  const char* message = "HELLO, MZ";
  for (int i = 0; message[i]; ++i)
    EXPECT_TRUE(cell_shows(t, message[i], (10 + i) * 8, 2 * 16, false)) << "cell " << i;
  EXPECT_TRUE(cell_shows(t, 0, 0, 0, false)) << "cleared memory shows code 00h";

  // 'H' has dots in its first row at the left: yellow text on the blue background.
  int x_dot = -1;
  for (int x = 0; x < 8 && x_dot < 0; ++x)
    if (t.m.disp.frame[(2 * 16 + 2) * kFrameWidth + 80 + x] & kLayerText) x_dot = x;
  ASSERT_GE(x_dot, 0);
  EXPECT_EQ(color_at(t, 80 + x_dot, 2 * 16 + 2), kDigitalColors[6]);
  EXPECT_EQ(color_at(t, 4, 399), kDigitalColors[1]);

  // Line 100, byte 40: plane 2 is shown; plane 3, written while hidden, adds no colour.
  for (int y : {200, 201})
    for (int x = 320; x < 328; ++x) {
      ASSERT_EQ(t.m.disp.frame[y * kFrameWidth + x] & 2, 2) << x << "," << y;
      ASSERT_EQ(color_at(t, x, y), (Rgb{254, 1, 1})) << "yellow without its green: red";
    }
  z80_out(t.m.cpu, 0xF6, 0x07);
  disp_paint(t.m.disp);
  EXPECT_EQ(t.m.disp.frame[200 * kFrameWidth + 320] & kLayerGraphics, 6);
  EXPECT_EQ(color_at(t, 320, 200), kDigitalColors[6]) << "red and green planes: yellow";
}

// The processor fills text VRAM and a graphics plane through the windows on its own thread
// while this thread paints, as the emulation and display threads do (ThreadSanitizer watches
// the stores and the paint's reads); the last paint shows what was stored.
TEST(MachineScreen, PaintsWhileTheProcessorFillsVideoMemory) {
  TestMachine t(0);
  start_screen(t);
  z80_out(t.m.cpu, 0xF6, 0x07); // all planes shown
  ASSERT_TRUE(t.load("machine_fill"));
  struct Fill {
    uint16_t start;
    uint8_t pages, repeats, window, plane;
  };
  // 55h into text VRAM (window D000h) 20 times, then into plane 2 (window C000h) twice.
  for (const Fill f : {Fill{0xD000, 8, 20, 0xF0, 0x00}, Fill{0xC000, 64, 2, 0xB0, 0x02}}) {
    const uint8_t params[] = {static_cast<uint8_t>(f.start),
                              static_cast<uint8_t>(f.start >> 8),
                              f.pages,
                              f.repeats,
                              f.window,
                              f.plane};
    std::memcpy(t.m.ctx.blocks.main_ram + 0xA000, params, sizeof params);
    t.m.cpu.PC = 0x1000;
    t.m.cpu.halted = 0;
    // The processor starts once the first paint is under way; how much of the fill the
    // paints then overlap is up to the host's scheduler.
    std::atomic<bool> painting{false}, done{false}, halted{false};
    std::thread processor([&] {
      while (!painting) std::this_thread::yield();
      halted = t.run(8'000'000);
      done = true;
    });
    do {
      painting = true;
      disp_paint(t.m.disp);
    } while (!done);
    processor.join();
    ASSERT_TRUE(halted) << "the fill ends";
  }
  disp_paint(t.m.disp);
  EXPECT_TRUE(cell_shows(t, 0x55, 0, 0, false));
  EXPECT_TRUE(cell_shows(t, 0x55, 79 * 8, 24 * 16, false));
  int dots = 0;
  for (int x = 0; x < 8; ++x) dots += (t.m.disp.frame[x] & kLayerGraphics) == 2;
  EXPECT_EQ(dots, 4) << "55h in plane 2 alone: every other dot";
}

TEST(MachineScreen, FortyColumnsThroughThePio) {
  TestMachine t(0);
  start_screen(t);
  ASSERT_TRUE(t.run_script(PortScript().out(0xE8, 0xD0).write(0xD000 + 40 + 5, 'A')));
  EXPECT_EQ(t.m.io.pio_a & 0x20, 0);
  EXPECT_GE(t.host.slept_ms, 100) << "the column switch pauses through the host";
  disp_paint(t.m.disp);
  EXPECT_TRUE(cell_shows(t, 'A', 5 * 16, 16, true));
  EXPECT_EQ(t.m.disp.color_table[8], (Rgb{1, 253, 1})) << "green monitor text";
}

} // namespace
} // namespace kite::test
