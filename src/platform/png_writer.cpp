/*
 * Encodes a palette image in memory with libpng, then hands the bytes to replace_file.
 * png_write_frame copies the frame and its colour table under their locks. The encoding then runs
 * after both locks are released.
 */
#include "platform/png_writer.h"

#include "common/file_io.h"
#include "machine/machine.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kite {

namespace {

// libpng reports errors by longjmp; nothing with a destructor lives between setjmp and the
// calls that may jump.
void append_bytes(png_structp png, png_bytep data, png_size_t size) {
  // The io pointer is the std::string given to png_set_write_fn.
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), size);
}
// Output goes to a string, so there is nothing to flush.
void no_flush(png_structp) {}

// Encodes into `out` (made before setjmp, so no destructor is skipped by a jump).
bool write_png(std::string* out, const uint8_t* pixels, int width, int height, int stride,
               const png_color* palette, int color_count) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // A nonzero return means libpng jumped back from an error; both structs are destroyed and
  // nothing is written.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append_bytes, no_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, color_count);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<size_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

} // namespace

int png_write_indexed(const std::string& path, const uint8_t* pixels, int width, int height,
                      int stride, const Rgb* colors, int color_count, int* error) {
  int unused = 0;
  // why refers to the caller's int or a local one, so later writes need no null check; the EINVAL
  // preset covers every early return.
  int& why = error ? *error : unused;
  why = EINVAL;
  // For example, stride 100 with width 120, or 0 or 257 colours, are refused here.
  if (!pixels || !colors || width <= 0 || height <= 0 || stride < width || color_count < 1 ||
      color_count > 256)
    return 0;
  std::vector<png_color> palette(static_cast<size_t>(color_count));
  for (int i = 0; i < color_count; ++i) palette[i] = {colors[i].r, colors[i].g, colors[i].b};

  std::string bytes;
  // An encoding failure keeps the preset EINVAL.
  if (!write_png(&bytes, pixels, width, height, stride, palette.data(), color_count)) return 0;
  // The shared replacement: the old picture stays unless the new one is complete.
  why = replace_file(path, bytes);
  // replace_file returns 0 on success and otherwise the error code left in *error.
  return why == 0 ? 1 : 0;
}

int png_write_frame(Machine& m, const std::string& path, int* error) {
  if (error) *error = EINVAL;
  Display& d = m.disp;
  std::vector<uint8_t> pixels;
  std::array<Rgb, 256> colors;
  {
    // frame_lock is taken first and palette_lock inside it, so the frame and colours come from the
    // same moment.
    std::lock_guard lock(d.frame_lock);
    // No frame: returns 0, with *error still EINVAL.
    if (!d.frame) return 0;
    pixels.assign(d.frame.get(), d.frame.get() + kFrameSize);
    std::lock_guard palette(d.palette_lock);
    colors = d.color_table;
  }
  // The copied frame is packed, so its stride equals its width.
  return png_write_indexed(path, pixels.data(), kFrameWidth, kFrameHeight, kFrameWidth,
                           colors.data(), 256, error);
}

} // namespace kite
