// The machine context image of state files: fields at their fixed offsets, and back.
#include "machine/context_image.h"
#include "machine/keyboard.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

// Reads four bytes as a little-endian 32-bit value. The top byte is widened to uint32_t before the
// shift by 24, so that shift is not done on a signed int.
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Sets easily recognised values, writes the image, checks bytes at fixed offsets, and then
// restores the image into a second machine.
TEST(ContextImage, FieldsSitAtTheirOffsetsLittleEndian) {
  TestMachine t(1);
  MachineContext& c = t.m.ctx;
  c.map.ipl_map = 1;
  c.map.gram_select = 1;
  c.map.video_gate = 1;
  c.clock.nowZ80Clock = 8000;
  c.run.run_state = 10;
  c.run.io_ready = 13;
  t.m.pit.start[1] = 0x0102030405060708;
  t.m.pit.read_time[2] = 0x1122334455667788;
  t.m.pit.access[2] = 3;
  t.m.pit.reload[1] = 0xA8C0;
  t.m.pio.b_vector = 0x20;
  t.m.pio.b_mask = 0x02;
  key_set_watch(t.m, 4, pio_key_change);
  // Filling with EEh makes any byte the writer skips stand out. Offset 0 comes back 0, so the
  // pointer slots are written, but as zero.
  std::vector<uint8_t> image(kContextImageSize, 0xEE);
  context_image_write(t.m, image.data());
  EXPECT_EQ(u32(&image[36]), 1u);
  EXPECT_EQ(u32(&image[48]), 1u);
  EXPECT_EQ(u32(&image[52]), 1u);
  // No line here sets this value; it comes from the machine as TestMachine(1) builds it.
  EXPECT_EQ(u32(&image[56]), 400000u);
  EXPECT_EQ(u32(&image[60]), 8000u);
  EXPECT_EQ(u32(&image[64]), 10u);
  EXPECT_EQ(u32(&image[80]), 13u);
  // The 64-bit pit.start[1] lies little-endian from offset 96: its low byte 08h is at 96 and its
  // high byte 01h is at 103.
  EXPECT_EQ(image[96], 0x08);
  EXPECT_EQ(image[103], 0x01);
  EXPECT_EQ(image[128], 0x88);
  EXPECT_EQ(u32(&image[144]), 3u);
  EXPECT_EQ(image[150], 0xC0);
  // The 16-bit reload A8C0h is stored as C0h at 150, then A8h at 151.
  EXPECT_EQ(image[151], 0xA8);
  EXPECT_EQ(image[160], 0x20);
  EXPECT_EQ(image[161], 0x02);
  EXPECT_EQ(image[162], 4);
  // For the watch callback, only a nonzero value is checked, not its bits.
  EXPECT_NE(u32(&image[164]), 0u);
  EXPECT_EQ(u32(&image[172]), 1u);
  EXPECT_EQ(image[0], 0) << "pointers are not written";
  EXPECT_EQ(u32(&image[1216]), 0u);
  EXPECT_EQ(u32(&image[1220]), 7u) << "text colour after the reset";
  // The model can be read from the image alone; here it is 1, from TestMachine(1).
  EXPECT_EQ(context_image_mzmode(image.data()), 1);

  TestMachine back(1);
  context_image_restore(back.m, image.data());
  const MachineContext& b = back.m.ctx;
  EXPECT_EQ(b.map.ipl_map, 1);
  EXPECT_EQ(b.map.gram_select, 1);
  EXPECT_EQ(b.clock.nowZ80Clock, 8000);
  EXPECT_EQ(b.run.run_state, 10);
  EXPECT_EQ(b.run.io_ready, 13);
  EXPECT_EQ(back.m.pit.start[1], t.m.pit.start[1]);
  EXPECT_EQ(back.m.pit.read_time[2], t.m.pit.read_time[2]);
  EXPECT_EQ(back.m.pit.access[2], 3);
  EXPECT_EQ(back.m.pit.reload[1], 0xA8C0);
  EXPECT_EQ(back.m.pio.b_vector, 0x20);
  EXPECT_EQ(back.m.pio.b_mask, 0x02);
  EXPECT_EQ(back.m.keys.matrix.watch_row, 4);
  // After the restore, the second machine watches row 4 through pio_key_change again.
  EXPECT_EQ(back.m.keys.matrix.watch_callback.load(), &pio_key_change);

  // The display state.
  t.m.ctx.display.displaymode = 1;
  t.m.disp.priority_graphics = 1;
  t.m.disp.text_color = 2;
  t.m.disp.background_color = 4;
  t.m.disp.graphics_shown = 0;
  t.m.disp.plane_mask[2] = 0xFF;
  context_image_write(t.m, image.data());
  // The display fields are written from offset 1204. The plane masks are bytes from 1228, so
  // plane_mask[2] is at 1230.
  EXPECT_EQ(u32(&image[1204]), 1u);
  EXPECT_EQ(u32(&image[1208]), 0u);
  EXPECT_EQ(u32(&image[1212]), 1u);
  EXPECT_EQ(u32(&image[1216]), 1u);
  EXPECT_EQ(u32(&image[1220]), 2u);
  EXPECT_EQ(u32(&image[1224]), 4u);
  EXPECT_EQ(image[1228], 0x00);
  EXPECT_EQ(image[1230], 0xFF);
  // The display part has its own restore call; context_image_restore above did not apply these
  // fields.
  context_image_restore_display(back.m, image.data());
  EXPECT_EQ(back.m.ctx.display.displaymode, 1);
  EXPECT_EQ(back.m.disp.graphics_shown, 0);
  EXPECT_EQ(back.m.disp.priority_graphics, 1);
  EXPECT_EQ(back.m.disp.text_color, 2);
  EXPECT_EQ(back.m.disp.background_color, 4);
  EXPECT_EQ(back.m.disp.plane_mask[2], 0xFF);

  // Row 255 with nullptr removes the watch, and the round trip has to bring back the null callback
  // too.
  key_set_watch(t.m, 255, nullptr);
  context_image_write(t.m, image.data());
  context_image_restore(back.m, image.data());
  EXPECT_EQ(back.m.keys.matrix.watch_callback.load(), nullptr);
}

// A restored plane number that no plane answers to reads FFh instead of reaching past the
// three planes.
TEST(ContextImage, ForeignPlaneNumberIsHarmless) {
  // Writes a valid image, then puts 47h in the plane-select field before restoring it.
  TestMachine t(0);
  std::vector<uint8_t> image(kContextImageSize, 0);
  context_image_write(t.m, image.data());
  image[ctx_image::kGramSelect] = 0x47;
  context_image_restore(t.m, image.data());
  // Maps C000h again from the restored gram_select. A read answers FFh, and the write that follows
  // has no check: the test passes if it returns.
  mem_map_gram_window(t.m);
  EXPECT_EQ(z80_read_byte(t.m.cpu, 0xC000), 0xFF);
  z80_write_byte(t.m.cpu, 0xC000, 0x12);
}

} // namespace
} // namespace kite::test
