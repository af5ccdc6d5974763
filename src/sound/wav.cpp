/*
 * Reads and writes PCM WAV files. wav_open checks the file's length, RIFF head and fmt chunk, then
 * finds the data chunk and leaves the stream at its first sample. wav_load reads the whole data
 * into memory, but first checks that the file really holds that many bytes. WavWriter buffers
 * samples behind a 44-byte placeholder and writes the real header over it at close, before
 * committing.
 */
#include "sound/wav.h"

#include "common/byte_order.h"
#include "common/file_io.h"
#include "common/riff_wave.h"
#include "sound/trace.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <sys/types.h>
#include <unistd.h>

namespace kite {

namespace {

// Closes the half-checked file, so every failing return of wav_open leaves nothing open.
int fail(std::FILE* f, int code) {
  std::fclose(f);
  return code;
}

// RIFF sizes are 32-bit, so a file of this length or more is refused as not RIFF before its head
// is read.
constexpr off_t kFourGiB = off_t{1} << 32;
// A file under 4 GiB ends the chunk walk with a short read long before this.
constexpr int64_t kNoChunkLimit = int64_t{1} << 62;

// The reader the RIFF helpers call: a failed seek reads nothing; otherwise it returns fread's
// count, which is short at the end of the file.
size_t file_read_at(void* ctx, uint8_t* buf, size_t size, int64_t offset) {
  std::FILE* f = static_cast<std::FILE*>(ctx);
  if (::fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return std::fread(buf, 1, size, f);
}

} // namespace

int wav_open(const std::string& path, WavDescriptor& d) {
  d.file = nullptr;
  // Regular files only: a FIFO or device in a sound's place fails at once.
  std::FILE* f = fopen_regular(path);
  if (!f) return kWavCannotOpen;

  if (::fseeko(f, 0, SEEK_END) != 0) return fail(f, kWavShort);
  off_t length = ::ftello(f);
  if (length >= kFourGiB) return fail(f, kWavNotRiff);
  if (length < 0 || ::fseeko(f, 0, SEEK_SET) != 0) return fail(f, kWavShort);

  uint8_t head[kRiffHeadSize];
  if (std::fread(head, 1, sizeof head, f) != sizeof head) return fail(f, kWavShort);
  if (std::memcmp(head, "RIFF", 4) != 0) return fail(f, kWavNotRiff);
  WaveFormat format;
  uint32_t fmt_size = 0;
  switch (riff_wave_format(head, 0, file_read_at, f, format, fmt_size)) {
  case RiffResult::Ok: break;
  case RiffResult::NotWave: sound_trace("error 2\n"); return fail(f, kWavNotWave);
  case RiffResult::NoFmt: sound_trace("error 3\n"); return fail(f, kWavNoFmt);
  case RiffResult::BadFmtSize:
    sound_trace("error 4 %d\n", static_cast<int>(fmt_size));
    return fail(f, kWavBadFmtSize);
  default: sound_trace("error 5\n"); return fail(f, kWavFmtUnread);
  }
  const int channels = format.channels;
  const uint32_t rate = format.rate;
  const int align = format.block_align;
  const int bits = format.bits;
  if (format.tag != 1) {
    sound_trace("error u1\n");
    return fail(f, kWavUnsupported);
  }
  if (channels != 1 && channels != 2) {
    sound_trace("error u2\n");
    return fail(f, kWavUnsupported);
  }
  if (bits != 8 && bits != 16) {
    sound_trace("error u3\n");
    return fail(f, kWavUnsupported);
  }
  // Channels is 1 or 2 here; for 16-bit stereo the block align must be 4, since 4 / 2 equals 16 /
  // 8.
  if (align / channels != bits / 8) {
    sound_trace("error 6\n");
    return fail(f, kWavBadAlign);
  }

  // Chunks after "fmt " are skipped by exactly their stated size until "data"; the file is
  // left at the samples.
  int64_t data_chunk = 0;
  uint32_t data_size = 0;
  switch (riff_find_chunk(file_read_at, f, kRiffHeadSize + int64_t{fmt_size}, kNoChunkLimit, "data",
                          data_chunk, data_size)) {
  case RiffResult::Ok: break;
  case RiffResult::ChunkShort: sound_trace("error 2\n"); return fail(f, kWavShort);
  default: return fail(f, kWavShort);
  }
  // Skips the data chunk's 4-byte id and 4-byte size.
  if (::fseeko(f, static_cast<off_t>(data_chunk + 8), SEEK_SET) != 0) return fail(f, kWavShort);
  uint32_t frame = static_cast<uint32_t>(channels * (bits / 8));
  // For 16-bit stereo a frame is 4 bytes, so a 10-byte data chunk leaves 2 bytes over and is
  // refused.
  if (data_size % frame != 0) return fail(f, kWavPartialFrame);

  d.rate = static_cast<int>(rate);
  d.channels = channels;
  d.bytes_per_sample = bits / 8;
  d.frames = data_size / frame;
  d.file = f;
  sound_trace("f=%d, rate=%d, bit=%d, channel=%d\n", static_cast<int>(d.frames), d.rate, bits,
              channels);
  return kWavOk;
}

void wav_close(WavDescriptor& d) {
  if (d.file) std::fclose(d.file);
  d.file = nullptr;
}

std::optional<std::vector<uint8_t>> wav_load(const std::string& path, WavDescriptor& d) {
  int result = wav_open(path, d);
  if (result != kWavOk) {
    sound_trace("%s: read open error (result=%d) \"%s\"\n", "wav_load", result, path.c_str());
    return std::nullopt;
  }
  // This equals the data chunk's size, since that was checked to be a whole number of frames.
  uint64_t bytes = uint64_t{d.frames} * static_cast<uint64_t>(d.channels * d.bytes_per_sample);

  // The data chunk may claim more than the file holds: such a file ends in a read error, found
  // here before a buffer of the claimed size is allocated.
  off_t here = ::ftello(d.file);
  off_t end = -1;
  if (here >= 0 && ::fseeko(d.file, 0, SEEK_END) == 0) end = ::ftello(d.file);
  if (here < 0 || end < 0 || ::fseeko(d.file, here, SEEK_SET) != 0 ||
      static_cast<uint64_t>(end - here) < bytes) {
    sound_trace("%s: read error r=%d (%s)\n", "wav_load", 0, path.c_str());
    wav_close(d);
    return std::nullopt;
  }

  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    sound_trace("%s: memory allocation error (%lu bytes).\n", "wav_load",
                static_cast<unsigned long>(bytes));
    wav_close(d);
    return std::nullopt;
  }
  size_t done = 0;
  // fread may return fewer bytes than asked, so reading repeats until the buffer is full; a zero
  // return means end of file or an error.
  while (done < data.size()) {
    size_t r = std::fread(data.data() + done, 1, data.size() - done, d.file);
    if (r == 0) {
      sound_trace("%s: read error r=%d (%s)\n", "wav_load", static_cast<int>(r), path.c_str());
      wav_close(d);
      return std::nullopt;
    }
    done += r;
  }
  // A failed close is only traced: the samples are already in memory and are returned.
  int closed = std::fclose(d.file);
  d.file = nullptr;
  if (closed != 0) sound_trace("%s: read close error\n", "wav_load");
  return data;
}

// --- WavWriter ---------------------------------------------------------------------------

namespace {
// The RIFF size field holds 36 plus the data size, so the data may grow only this far before that
// sum leaves 32 bits.
constexpr uint64_t kMaxData = 0xFFFFFFFFull - 36;
}

WavWriter::~WavWriter() = default; // an unfinished file is dropped, the old one stays

int WavWriter::open(const std::string& path, int rate, int channels, int bits) {
  // A second open while a file is open fails without touching the current recording or its error.
  if (file_.is_open()) return 0;
  error_ = 0;
  if (rate <= 0 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) {
    error_ = EINVAL;
    return 0;
  }
  if (file_.open(path) != 0) return 0;
  rate_ = rate;
  channels_ = channels;
  bits_ = bits;
  data_bytes_ = 0;
  failed_ = false;
  buffer_.clear();
  // The header's place; its sizes are written at the end.
  buffer_.resize(44);
  return 1;
}

// After the first failure nothing more is written, but the buffer is still emptied.
bool WavWriter::flush() {
  if (!failed_ && !buffer_.empty() && file_.write(buffer_.data(), buffer_.size()) != 0)
    failed_ = true;
  buffer_.clear();
  return !failed_;
}

int WavWriter::write(const void* data, size_t bytes) {
  if (!file_.is_open() || failed_) return 0;
  // The format counts sizes in 32 bits: what would not fit is dropped and reported.
  if (data_bytes_ + bytes > kMaxData) {
    failed_ = true;
    error_ = EFBIG;
    return 0;
  }
  const size_t at = buffer_.size();
  buffer_.resize(at + bytes);
  if (bytes) std::memcpy(buffer_.data() + at, data, bytes);
  data_bytes_ += bytes;
  // Data reaches the file in batches of at least kBufferBytes; a write failure makes this and
  // every later call return 0.
  if (buffer_.size() >= kBufferBytes && !flush()) return 0;
  return 1;
}

int WavWriter::close() {
  if (!file_.is_open()) return 0;
  int block = channels_ * bits_ / 8;
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts the 36 header bytes after this field plus the data and its pad byte: 3
  // data bytes give 40.
  put_le32(h + 4, static_cast<uint32_t>(36 + data_bytes_ + (data_bytes_ & 1)));
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_le32(h + 16, 16);
  put_le16(h + 20, 1);
  put_le16(h + 22, static_cast<uint16_t>(channels_));
  put_le32(h + 24, static_cast<uint32_t>(rate_));
  // The byte rate is rate times block: 44100 Hz 16-bit stereo gives 44100 × 4 = 176400.
  put_le32(h + 28, static_cast<uint32_t>(rate_ * block));
  put_le16(h + 32, static_cast<uint16_t>(block));
  put_le16(h + 34, static_cast<uint16_t>(bits_));
  std::memcpy(h + 36, "data", 4);
  put_le32(h + 40, static_cast<uint32_t>(data_bytes_));
  // An odd data chunk gets one zero pad byte, which the data size at offset 40 leaves out.
  if (data_bytes_ % 2 != 0) buffer_.push_back(0);
  // The remaining samples go first, then the header replaces the zero placeholder at offset 0, and
  // only then is the file committed; any failure aborts the replacement.
  bool ok = flush() && file_.write_at(0, h, sizeof h) == 0 && file_.commit() == 0;
  if (!ok) file_.abort();
  return ok ? 1 : 0;
}

} // namespace kite
