// The frame written as an 8-bit palette PNG, read back with libpng.
#include "display_fixture.h"
#include "platform/png_writer.h"
#include "support/paths.h"

#include <gtest/gtest.h>
#include <png.h>

namespace kite::test {
namespace {

// Filled by read_png: the header fields, the PLTE entries in order and the pixel indices row after
// row.
struct Png {
  int width = 0, height = 0, color_type = -1, bit_depth = 0;
  std::vector<Rgb> palette;
  std::vector<uint8_t> pixels;
};

// Returns false when the file cannot be opened or when libpng reports an error during the read.
// Rows are stored width bytes apart, which suits an 8-bit palette image at one byte per pixel.
bool read_png(const std::filesystem::path& path, Png& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on a read error; the structs are freed and the file closed before
  // returning false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.color_type = png_get_color_type(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  png_colorp colors = nullptr;
  int count = 0;
  // If there is no PLTE chunk, count stays 0 and the palette comes back empty, which fails the
  // size check in the test.
  png_get_PLTE(png, info, &colors, &count);
  for (int i = 0; i < count; ++i)
    out.palette.push_back({colors[i].red, colors[i].green, colors[i].blue});
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    png_read_row(png, out.pixels.data() + y * out.width, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

TEST(PngExport, FrameAndColourTableRoundTrip) {
  DisplayMachine d(0, 0);
  // There are 2000 text cells (80 × 25), and each plane is 16000 bytes (640 × 200 / 8); plane 1
  // gets i*5 so neighbouring bytes differ.
  for (int i = 0; i < 2000; ++i) d.text_vram[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 16000; ++i) d.planes[1][i] = static_cast<uint8_t>(i * 5);
  d.m.ctx.display.displaymode = 1;
  disp_set_planes(d.m.disp, 7);
  disp_redraw_text(d.m.disp);
  disp_paint(d.m.disp);

  TempDir dir;
  ASSERT_EQ(png_write_frame(d.m, (dir / "screen.png").string()), 1);
  Png png;
  ASSERT_TRUE(read_png(dir / "screen.png", png));
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 400);
  EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.bit_depth, 8);
  ASSERT_EQ(png.palette.size(), 256u);
  // Every one of the 256 entries must match, not only the entries the frame uses.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(png.palette[i], d.m.disp.color_table[i]) << i;
  EXPECT_EQ(png.pixels, d.snapshot());
  // The writer goes through a temporary file, which must be gone after success.
  EXPECT_FALSE(std::filesystem::exists(dir / "screen.png.tmp"));
}

TEST(PngExport, FailureKeepsTheOldFile) {
  DisplayMachine d;
  TempDir dir;
  // The write fails when the target directory does not exist.
  EXPECT_EQ(png_write_frame(d.m, (dir / "missing" / "screen.png").string()), 0);

  ASSERT_TRUE(write_file(dir / "old.png", {1, 2, 3}));
  const Rgb colors[1] = {{1, 2, 3}};
  const uint8_t pixel = 0;
  // The 0 before the colours is the stride, narrower than the one-pixel row, so nothing is written
  // and old.png keeps its three bytes.
  EXPECT_EQ(png_write_indexed((dir / "old.png").string(), &pixel, 1, 1, 0, colors, 1), 0)
      << "a stride shorter than a row is refused";
  EXPECT_EQ(read_file(dir / "old.png"), (std::vector<uint8_t>{1, 2, 3}));

  Machine no_frame;
  // A default Machine has no frame; the call fails and creates no file.
  EXPECT_EQ(png_write_frame(no_frame, (dir / "none.png").string()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
}

} // namespace
} // namespace kite::test
