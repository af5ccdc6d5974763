#include "common/riff_wave.h"

#include "common/byte_order.h"

#include <cstring>

namespace kite {

RiffResult riff_wave_format(const uint8_t (&head)[kRiffHeadSize], int64_t head_offset,
                            RiffReadAt read, void* ctx, WaveFormat& format, uint32_t& fmt_size) {
  fmt_size = get_le32(head + 16);
  if (std::memcmp(head + 8, "WAVE", 4) != 0) return RiffResult::NotWave;
  if (std::memcmp(head + 12, "fmt ", 4) != 0) return RiffResult::NoFmt;
  if (fmt_size == 0 || fmt_size > kRiffMaxFmtSize) return RiffResult::BadFmtSize;
  // A body shorter than the 16 bytes of a PCM format reads as zeros past its end, so its
  // missing fields fail the reader's checks instead of being taken from stale memory.
  uint8_t fmt[kRiffMaxFmtSize] = {};
  if (read(ctx, fmt, fmt_size, head_offset + static_cast<int64_t>(kRiffHeadSize)) < fmt_size)
    return RiffResult::FmtShort;
  format.tag = get_le16(fmt);
  format.channels = get_le16(fmt + 2);
  format.rate = get_le32(fmt + 4);
  format.block_align = get_le16(fmt + 12);
  format.bits = get_le16(fmt + 14);
  return RiffResult::Ok;
}

RiffResult riff_find_chunk(RiffReadAt read, void* ctx, int64_t offset, int64_t limit,
                           const char (&id)[5], int64_t& chunk, uint32_t& size) {
  for (;;) {
    uint8_t c[8];
    if (read(ctx, c, sizeof c, offset) < sizeof c) return RiffResult::ChunkShort;
    if (std::memcmp(c, id, 4) == 0) {
      chunk = offset;
      size = get_le32(c + 4);
      return RiffResult::Ok;
    }
    offset += 8 + static_cast<int64_t>(get_le32(c + 4));
    if (offset > limit) return RiffResult::PastLimit;
  }
}

} // namespace kite
