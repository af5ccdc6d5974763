// The RIFF WAVE layout, read the one way both of its readers need it: the effect sounds and
// the wave tapes. Each reader keeps its own acceptance rules (which formats it plays, its
// own variant of the RIFF id) and its own messages; this finds the pieces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kite {

// Reads up to `size` bytes at `offset` of the reader's file; the count read.
using RiffReadAt = size_t (*)(void* ctx, uint8_t* buf, size_t size, int64_t offset);

constexpr size_t kRiffHeadSize = 20; // the RIFF header and the first chunk's header
constexpr uint32_t kRiffMaxFmtSize = 256;

// The "fmt " chunk's fields; a body shorter than 16 bytes reads as zeros past its end.
struct WaveFormat {
  uint16_t tag = 0; // 1: PCM
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
};

enum class RiffResult {
  Ok,
  NotWave,    // the form type is not "WAVE"
  NoFmt,      // the first chunk is not "fmt "
  BadFmtSize, // the "fmt " size is 0 or above 256
  FmtShort,   // the "fmt " body could not be read whole
  ChunkShort, // a chunk header could not be read whole
  PastLimit,  // the chunks run past the reader's limit
};

// The head's form type and first chunk (the RIFF id in its first four bytes is the caller's
// to check), then the "fmt " body that follows the head at `head_offset` + 20.
RiffResult riff_wave_format(const uint8_t (&head)[kRiffHeadSize], int64_t head_offset,
                            RiffReadAt read, void* ctx, WaveFormat& format, uint32_t& fmt_size);

// Walks the chunks from the chunk header at `offset`, each skipped by its stated size, to
// the one named `id`: its header's offset and its stated size. Chunk headers that start past
// `limit` end the walk with PastLimit.
RiffResult riff_find_chunk(RiffReadAt read, void* ctx, int64_t offset, int64_t limit,
                           const char (&id)[5], int64_t& chunk, uint32_t& size);

} // namespace kite
