// Tape image files: the reader for each kind, the wave header parser, and "Change or Exec",
// which puts a wave tape into the deck or loads a memory image and starts it.
#include "tape/tape_image.h"

#include "common/byte_order.h"
#include "common/file_io.h"
#include "common/riff_wave.h"
#include "tape/tape_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kite {

using namespace tape_detail;

namespace {

constexpr auto relaxed = std::memory_order_relaxed;
constexpr char kTitle[] = "Tape Change";
constexpr int64_t kMaxOffset = 0xFFFFFFFF; // wave offsets are 32-bit
// Sample rates a wave tape may have: below 1 kHz no MZ signal survives, and above 1 MHz the
// rate is a damaged field rather than a recording.
constexpr uint32_t kMinRate = 1000, kMaxRate = 1000000;
// A data size of FFFFFFFFh is what a writer leaves that could not go back to fill it in (a
// stream); the samples run to the end of the file anyway.
constexpr uint32_t kUnknownDataSize = 0xFFFFFFFF;
// A DAT holds the 64 KB of main memory; a little more (a dump with a trailer) still loads its
// first 64 KB, but a file larger than twice that is no memory image of this machine.
constexpr uint64_t kDatLimit = 2 * 65536;

// An image file being read: its descriptor and the first system error a read met (0: none).
struct Source {
  int fd = -1;
  int error = 0;
};

// Reads up to n bytes at the offset; returns how many were read (short at the end, or after a
// read error, which is kept in the source).
size_t read_at(Source& in, void* buf, size_t n, int64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(in.fd, static_cast<uint8_t*>(buf) + done, n - done,
                        offset + static_cast<int64_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && in.error == 0) in.error = errno;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

size_t source_read_at(void* ctx, uint8_t* buf, size_t size, int64_t offset) {
  return read_at(*static_cast<Source*>(ctx), buf, size, offset);
}

int64_t file_size(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// The reader's message about the file (with the system's reason for a system error), the
// file closed, -1.
int fail(Machine& m, int fd, const std::string& path, const std::string& text, int error = 0) {
  warn(m, file_message(path, text, error), kTitle);
  if (fd >= 0) ::close(fd);
  return -1;
}

// The name of the last '.'-separated part of the file name, or null.
const char* extension(const char* path) {
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  const char* dot = std::strrchr(name, '.');
  return dot ? dot + 1 : nullptr;
}

// The body of an MZT, MZF or MTW into RAM from 0000h; false when the file is short.
bool read_body(Source& in, uint8_t* ram, const uint8_t* header) {
  size_t size = get_le16(header + 0x12);
  return read_at(in, ram, size, kTapeHeaderSize) == size;
}

// The kind by the extension: 0..6, -1 for none or another extension, -2 when the file does
// not open for reading (the reason in `error`).
int image_kind(const char* path, int& error) {
  static const char* const kExtensions[] = {"mzt", "mzf", "mtw", "mti", "wav", "dat", "hex"};
  const char* ext = extension(path);
  if (!ext) return -1;
  for (int kind = 0; kind < 7; ++kind) {
    if (strcasecmp(ext, kExtensions[kind]) != 0) continue;
    ReadOpen file = open_regular_for_read(path);
    if (file.fd < 0) {
      error = file.error;
      return -2;
    }
    ::close(file.fd);
    return kind;
  }
  return -1;
}

// "IPL is loading" and the program's name on the screen, as the IPL shows them.
void show_loading(Machine& m) {
  uint8_t* vram = m.ctx.blocks.text_vram;
  if (!vram) return;
  static const char kLoading[] = "IPL is loading";
  // A paint on the display thread may be reading the screen meanwhile.
  for (size_t i = 0; i + 1 < sizeof kLoading; ++i)
    store_relaxed(vram[i], static_cast<uint8_t>(kLoading[i]));
  for (int i = 0; i < 16; ++i) {
    uint8_t c = m.tape.header[1 + i];
    if (c == 0x00 || c == 0x0D) break;
    store_relaxed(vram[15 + i], c);
  }
}

} // namespace

int tape_image_kind(const char* path) {
  int error = 0;
  return image_kind(path, error);
}

int tape_read_wave_header(int fd, int64_t offset, int64_t size, TapeWaveLayout& out,
                          std::string& message) {
  Source in{fd};
  // A read that failed says why after the text.
  auto failed = [&](const std::string& text) {
    message = in.error ? text + " (" + file_error_text(in.error) + ")" : text;
    return -1;
  };

  // Up to ten stray bytes may stand in front of the header.
  uint8_t lead[10];
  size_t got = read_at(in, lead, sizeof lead, offset);
  int64_t riff = offset + 10;
  size_t i = 0;
  for (; i < got && lead[i] != 'R' && lead[i] != '6'; ++i) {
  }
  if (i < got)
    riff = offset + static_cast<int64_t>(i);
  else if (got < sizeof lead)
    return failed("WAV file read error - 3A (Eyecatch RIFF(or T-P) not found)");

  if (riff > size || riff > kMaxOffset)
    return failed("File read error - 3B (Broken file, FSEEK error)");
  uint8_t h[kRiffHeadSize];
  if (read_at(in, h, sizeof h, riff) < sizeof h)
    return failed("File read error - 3C (Broken file, truncated)");
  if (std::memcmp(h, "RIFF", 4) != 0) {
    if (h[0] != 0x36) return failed("File read error - 4 (No eyecatch RIFF(or T-P))");
    // The T-P variant carries the tape's own pitch and threshold.
    out.tape_settings = true;
    out.pitch = h[1];
    out.threshold = h[2];
  }

  WaveFormat format;
  uint32_t fmt_size = 0;
  int type = 0;
  switch (riff_wave_format(h, riff, source_read_at, &in, format, fmt_size)) {
  case RiffResult::Ok: break;
  case RiffResult::NotWave: type = 2; break;
  case RiffResult::NoFmt: type = 3; break;
  case RiffResult::BadFmtSize: type = 4; break;
  default: return failed("File read error - 6 (Broken file, truncated)");
  }
  char text[256];
  if (type) {
    std::snprintf(text, sizeof text, "WAV file read error - 5 (Broken file, type = %d)", type);
    return failed(text);
  }

  const uint16_t channels = format.channels, bits = format.bits;
  if (format.tag != 1)
    type = 1;
  else if (bits != 8)
    type = 3;
  else if (channels != 1)
    type = 4;
  else if (format.block_align / channels != bits / 8)
    type = 5;
  if (type) {
    std::snprintf(text, sizeof text,
                  "WAV file read error - 7 (only mono 8bit PCM, error type = %d)", type);
    return failed(text);
  }
  // The position model scales by the rate: 0 Hz would stand the tape still and show byte
  // offsets where the counter shows time, an absurd rate would race through it.
  if (format.rate < kMinRate || format.rate > kMaxRate) {
    std::snprintf(text, sizeof text,
                  "WAV file read error - sample rate %u Hz (1000 Hz to 1000000 Hz are played)",
                  static_cast<unsigned>(format.rate));
    return failed(text);
  }

  int64_t chunk = 0;
  uint32_t data_size = 0;
  switch (riff_find_chunk(source_read_at, &in,
                          riff + static_cast<int64_t>(kRiffHeadSize) + fmt_size, kMaxOffset, "data",
                          chunk, data_size)) {
  case RiffResult::Ok: break;
  case RiffResult::ChunkShort: return failed("File read error - 8 (Broken file, truncated)");
  default: return failed("File read error - 9 (Broken file, truncated)");
  }
  // The samples run to the end of the file whatever the size says, but a size beyond it
  // tells of a file cut short.
  const int64_t stored = size - (chunk + 8);
  if (data_size != kUnknownDataSize && static_cast<int64_t>(data_size) > stored) {
    std::snprintf(text, sizeof text,
                  "WAV file read error - data size %u bytes runs past the end of the file "
                  "(%lld bytes of samples)",
                  static_cast<unsigned>(data_size), static_cast<long long>(stored));
    return failed(text);
  }

  out.riff_offset = riff;
  out.data_size_offset = chunk + 4;
  out.data_start = chunk + 8;
  out.end = size < kMaxOffset ? size : kMaxOffset;
  out.sample_rate = format.rate;
  return 0;
}

namespace {

// The checks of an MZT, MZF or MTW front (header, mode, body) against a scratch RAM; null or
// the reader's message (a read error is left in the source).
const char* check_front(Source& in, int kind, uint8_t* ram, uint8_t (&header)[kTapeHeaderSize]) {
  const bool mtw = kind == kTapeMtw;
  if (read_at(in, header, kTapeHeaderSize, 0) < kTapeHeaderSize)
    return mtw ? "MTW file read error - 1 (Broken header)"
               : "MZT/MZF file read error - 1 (Broken Header)";
  if (header[0] != 0x01) return mtw ? "MTW file mode error" : "MZT/MZF file mode error";
  if (!read_body(in, ram, header))
    return mtw ? "MTW file read error - 2 (Broken body)"
               : "MZT/MZF file read error - 2 (Broken Body)";
  return nullptr;
}

// A DAT's size: null, or what is wrong with it.
const char* check_dat_size(uint64_t size) {
  if (size == 0) return "DAT file read error - the file is empty";
  if (size > kDatLimit) return "DAT file read error - the file is larger than 128 KB";
  return nullptr;
}

} // namespace

int tape_attach_wave(Machine& m, int fd, int64_t offset, int64_t size, int writable) {
  TapeDeck& d = m.tape;
  TapeWaveLayout w;
  std::string message;
  const int result = tape_read_wave_header(fd, offset, size, w, message);
  // Pitch and threshold of a T-P header stay the settings even when a later check fails.
  if (w.tape_settings) {
    m.ctx.tape.tapePitch = w.pitch;
    m.ctx.tape.tapeThreshold = w.threshold;
  }
  if (result < 0) {
    warn(m, file_message(d.file_name, message), kTitle);
    return -1;
  }

  d.fd.store(fd, relaxed);
  d.writable.store(writable ? 1 : 0, relaxed);
  d.data_start.store(static_cast<uint32_t>(w.data_start), relaxed);
  d.recorded_pos.store(static_cast<uint32_t>(w.data_start), relaxed);
  d.data_size_offset = static_cast<uint32_t>(w.data_size_offset);
  d.riff_offset = static_cast<uint32_t>(w.riff_offset);
  d.end.store(static_cast<uint32_t>(w.end), relaxed);
  d.written = 0;
  d.sample_rate.store(w.sample_rate, relaxed);
  d.at_end.store(0, relaxed);
  d.state.store(kTapeStopped, relaxed);
  tape_clear_cache(d);
  return 0;
}

int tape_check_memory_image(Machine& m, int kind, const char* path) {
  const bool mtw = kind == kTapeMtw;
  const ReadOpen file = open_regular_for_read(path);
  if (file.fd < 0)
    return fail(m, -1, path, mtw ? "MTW file open error" : "MZT/MZF/DAT/HEX file open error",
                file.error);
  const int fd = file.fd;
  Source in{fd};
  std::vector<uint8_t> ram(65536);
  uint8_t header[kTapeHeaderSize];
  switch (kind) {
  case kTapeMzt:
  case kTapeMzf:
    if (const char* message = check_front(in, kind, ram.data(), header))
      return fail(m, fd, path, message, in.error);
    break;
  case kTapeMtw: {
    if (const char* message = check_front(in, kind, ram.data(), header))
      return fail(m, fd, path, message, in.error);
    const int64_t size = file_size(fd);
    const int64_t wave = kTapeHeaderSize + get_le16(header + 0x12);
    if (wave > size) return fail(m, fd, path, "MTW file read error - 3 (FSEEK error)");
    TapeWaveLayout w;
    std::string message;
    if (tape_read_wave_header(fd, wave, size, w, message) < 0) return fail(m, fd, path, message);
    break;
  }
  case kTapeDat: {
    if (const char* message = check_dat_size(file.size)) return fail(m, fd, path, message);
    const size_t want = std::min<uint64_t>(file.size, ram.size());
    if (read_at(in, ram.data(), want, 0) < want)
      return fail(m, fd, path, "DAT file read error", in.error);
    break;
  }
  case kTapeHex: {
    char message[256] = "";
    if (hex_load(fd, ram.data(), ram.size(), message, sizeof message) < 0)
      return fail(m, fd, path, message[0] ? message : "Unknown error");
    break;
  }
  default: return fail(m, fd, path, "MZT/MZF/DAT/HEX file open error");
  }
  ::close(fd);
  return 0;
}

int tape_open_wave(Machine& m, const char* path, int read_only) {
  const ReadOpen file = open_regular_for_read(path);
  if (file.fd < 0) return fail(m, -1, path, "MTI/WAV file open error", file.error);
  const int fd = file.fd;
  // The header is checked before the deck gives up its tape: a damaged wave leaves the old
  // one in. Pitch and threshold of a T-P header are taken even so.
  TapeWaveLayout w;
  std::string message;
  const int checked = tape_read_wave_header(fd, 0, file_size(fd), w, message);
  if (w.tape_settings) {
    m.ctx.tape.tapePitch = w.pitch;
    m.ctx.tape.tapeThreshold = w.threshold;
  }
  if (checked < 0) return fail(m, fd, path, message);

  tape_unload(m);
  m.tape.file_name = path;
  // A file without write permission (the read-only attribute) is attached read-only, even
  // for a user who could write it anyway.
  struct stat st;
  int writable =
      !read_only && ::access(path, W_OK) == 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 0222) != 0;
  if (tape_attach_wave(m, fd, 0, file_size(fd), writable) < 0) {
    ::close(fd);
    return -1;
  }
  return 0;
}

int tape_load_mtw(Machine& m, const char* path) {
  tape_unload(m);
  uint8_t* ram = m.ctx.blocks.main_ram;
  const ReadOpen file = open_regular_for_read(path);
  if (file.fd < 0 || !ram) return fail(m, file.fd, path, "MTW file open error", file.error);
  const int fd = file.fd;
  Source in{fd};
  int64_t size = file_size(fd);
  uint8_t* header = m.tape.header;
  if (read_at(in, header, kTapeHeaderSize, 0) < kTapeHeaderSize)
    return fail(m, fd, path, "MTW file read error - 1 (Broken header)", in.error);
  if (header[0] != 0x01) return fail(m, fd, path, "MTW file mode error");
  if (header[0x20] == 0x36) {
    m.ctx.tape.tapePitch = header[0x21];
    m.ctx.tape.tapeThreshold = header[0x22];
  }
  if (!read_body(in, ram, header))
    return fail(m, fd, path, "MTW file read error - 2 (Broken body)", in.error);
  m.tape.file_name = path;
  int64_t wave = kTapeHeaderSize + get_le16(header + 0x12);
  if (wave > size) return fail(m, fd, path, "MTW file read error - 3 (FSEEK error)");
  if (tape_attach_wave(m, fd, wave, size, 0) < 0) {
    ::close(fd);
    return -1;
  }
  return 0;
}

int tape_load_memory_image(Machine& m, int kind, const char* path) {
  tape_unload(m);
  uint8_t* ram = m.ctx.blocks.main_ram;
  const ReadOpen file = open_regular_for_read(path);
  if (file.fd < 0 || !ram)
    return fail(m, file.fd, path, "MZT/MZF/DAT/HEX file open error", file.error);
  const int fd = file.fd;
  Source in{fd};
  switch (kind) {
  case kTapeMzt:
  case kTapeMzf: {
    uint8_t* header = m.tape.header;
    if (read_at(in, header, kTapeHeaderSize, 0) < kTapeHeaderSize)
      return fail(m, fd, path, "MZT/MZF file read error - 1 (Broken Header)", in.error);
    if (header[0] != 0x01) return fail(m, fd, path, "MZT/MZF file mode error");
    // The header where the IPL leaves it; the body always lands at 0000h and runs there.
    std::memcpy(ram + 0x4F00, header, kTapeHeaderSize);
    std::memset(ram + 0x7FE0, 0, 32);
    if (!read_body(in, ram, header))
      return fail(m, fd, path, "MZT/MZF file read error - 2 (Broken Body)", in.error);
    break;
  }
  case kTapeDat: {
    if (const char* message = check_dat_size(file.size)) return fail(m, fd, path, message);
    const size_t want = std::min<uint64_t>(file.size, 65536);
    if (read_at(in, ram, want, 0) < want) return fail(m, fd, path, "DAT file read error", in.error);
    break;
  }
  case kTapeHex: {
    char message[256] = "";
    // JR $ at 0000h: a file that puts nothing there leaves the processor looping.
    ram[0] = 0x18;
    ram[1] = 0xFE;
    if (hex_load(fd, ram, 65536, message, sizeof message) < 0)
      return fail(m, fd, path, message[0] ? message : "Unknown error");
    // A warning (a record skipped, no end record) does not stop the load, but is shown.
    if (message[0]) warn(m, file_message(path, message), kTitle);
    break;
  }
  default: return fail(m, fd, path, "MZT/MZF/DAT/HEX file open error");
  }
  ::close(fd);
  return 0;
}

int tape_change(Machine& m, const char* path, int read_only) {
  int error = 0;
  int kind = image_kind(path, error);
  if (kind == -1) return -2;
  if (kind < 0) {
    warn(m, file_message(path, "File open error", error), kTitle);
    return -1;
  }
  // The wave reader checks its header before it unloads the deck; a memory image is checked
  // whole first, so a damaged one leaves the deck and the memory as they were.
  if (kind == kTapeMti || kind == kTapeWav)
    return tape_open_wave(m, path, read_only) == 0 ? kind : -1;
  if (tape_check_memory_image(m, kind, path) < 0) return -1;
  tape_unload(m);

  int loaded = kind == kTapeMtw ? tape_load_mtw(m, path) : tape_load_memory_image(m, kind, path);
  if (loaded < 0) return -1;
  m.ctx.run.run_state.store(0);
  show_loading(m);
  sleep_ms(m, 100);
  return kind;
}

} // namespace kite
