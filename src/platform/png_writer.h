// Writes pictures as 8-bit palette PNG files (libpng): any indexed image, or the composed
// frame with its colour table, for the headless runner and the tests.
#pragma once

#include "display/display.h"

#include <cstdint>
#include <string>

namespace kite {

struct Machine;

// Writes `width` x `height` palette indices (rows `stride` bytes apart) with `color_count`
// colours (1-256). The file is written beside `path` and renamed over it, so a failure
// leaves an older file intact. Returns 1 on success, 0 on failure with `*error` (when given)
// set to why: an error code for file_error_text (EINVAL for a picture that cannot be encoded).
int png_write_indexed(const std::string& path, const uint8_t* pixels, int width, int height,
                      int stride, const Rgb* colors, int color_count, int* error = nullptr);

// The frame as it is now, with the whole 256-entry colour table; 0 when there is no frame.
int png_write_frame(Machine& m, const std::string& path, int* error = nullptr);

} // namespace kite
