#include "state/state_file.h"

#include "common/byte_order.h"
#include "common/file_io.h"
#include "cpu/z80.h"
#include "display/composer.h"
#include "display/palette.h"
#include "host/board_state.h"
#include "machine/context_image.h"
#include "machine/emulation.h"
#include "machine/machine.h"
#include "machine/memory.h"
#include "machine/pit.h"
#include "machine/ports.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kite {
namespace {

constexpr const char* kTitle = "States";
constexpr char kMagic[4] = {'K', 'I', 'T', 'E'};
constexpr char kChunkTag[4] = {'I', 'N', 'F', 'O'};

// The memory blocks in file order: main RAM, text VRAM, the three planes, then the
// information screen's characters and the display's work buffer, which this display keeps
// nowhere (it builds the information screen afresh for every paint), so they are written as
// zeros and skipped when read.
constexpr size_t kMemorySize =
    kMainRamSize + kTextVramSize + 3 * kGramPlaneSize + mze::kInfoBufferSize + mze::kWorkBufferSize;
static_assert(mze::kMemoryOffset + kMemorySize == mze::kBoardsOffset);
static_assert(mze::kIoOffset + mze::kIoRegsSize == mze::kMemoryOffset);
static_assert(mze::kContextOffset + kContextImageSize + 4 == mze::kIoOffset);
static_assert(mze::kCpuOffset + kZ80StateSize + 4 == mze::kContextOffset);

// The old kite format.
namespace kite_file {
constexpr size_t kEyecatcherSize = 25;
constexpr char kVersion10[kEyecatcherSize] = "Kite-2000 State Save 1.0";
constexpr char kVersion11[kEyecatcherSize] = "Kite-2000 State Save 1.1";
constexpr size_t kTimerBlockSize = 48; // 1.1 only: the timer and keyboard interrupt, skipped
constexpr size_t kContextSize = 4888;
constexpr size_t kIoSize = 28;
// Where the old processor record keeps what the registers are followed by.
constexpr size_t kRegistersEnd = 2272; // bytes 2240-2271 are laid out as in the mze image
constexpr size_t kClock = 2272;
constexpr size_t kBudget = 2280;
constexpr size_t kSliceClocks = 2288;
constexpr size_t kHalted = 2292;
constexpr size_t kRequest = 2308;
constexpr size_t kVector = 2312;
constexpr size_t kStop = 2316;
// Where the old machine context keeps what is taken over.
constexpr size_t kMzmode = 106; // signed 16-bit
constexpr size_t kMap = 24;     // ipl_map, vram_window, vram_window_text, gram_select
constexpr size_t kNowClock = 184;
constexpr size_t kPioVector = 192;
constexpr size_t kPioMask = 193;
constexpr size_t kDisplay = 76;    // 24 bytes: monitor, enables, priority, colours
constexpr size_t kPlaneMask = 108; // 5 bytes, the plane masks first
} // namespace kite_file

// Where the mze image of the processor keeps the fields an import fills in.
namespace cpu_image {
constexpr size_t kHalted = 2272, kRequest = 2276, kVector = 2280, kStop = 2284, kClock = 2288;
}

constexpr uint16_t kVersion0Reload[3] = {31250, 43200, 0};
constexpr int32_t kIoReadyAll = kIoReadyPpi | kIoReadyPit | kIoReadyPioA | kIoReadyPioB;

void warn(Machine& m, const std::string& text) {
  if (m.frontend) m.frontend->message_box(text, kTitle, MsgButtons::Ok, MsgIcon::Warning);
}

void append_le(std::string& out, uint32_t v) {
  uint8_t b[4];
  put_le(b, v, 4);
  out.append(reinterpret_cast<const char*>(b), 4);
}

void append(std::string& out, const void* data, size_t size) {
  if (data)
    out.append(static_cast<const char*>(data), size);
  else
    out.append(size, '\0');
}

// The processor's lock: held by the emulation thread for a whole slice, so nothing runs while
// the machine is copied or restored.
class CoreLock {
public:
  explicit CoreLock(Z80& z) : z_(z) { z80_lock(z_); }
  ~CoreLock() { z80_unlock(z_); }
  CoreLock(const CoreLock&) = delete;
  CoreLock& operator=(const CoreLock&) = delete;

private:
  Z80& z_;
};

// ---- Writing ----

// Writes all of `bytes` to a new file beside `path` and renames it over `path`. 0 or the error
// code, with the step it failed at.
int write_replacing(const std::string& path, const std::string& bytes, FileStep& step) {
  step = FileStep::Create;
  if (path.empty()) return ENOENT;
  // A file the user made read-only is not replaced behind its back, as opening it for
  // writing would not be allowed either (a link is judged by the file it points to).
  struct stat st {};
  constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      ((st.st_mode & kAnyWrite) == 0 || ::access(path.c_str(), W_OK) != 0))
    return EACCES;
  return replace_file(path, bytes, &step);
}

// ---- Reading ----

// A reader that counts a short read as failure. `name` is the file's name when there is a file:
// the messages about its contents start with it.
class Input {
public:
  explicit Input(const StateReader& read, std::string name = {})
      : read_(read), name_(std::move(name)) {}
  bool take(void* data, size_t size) { return size == 0 || read_(data, size) == size; }
  std::string message(const std::string& text) const {
    return name_.empty() ? text : file_message(name_, text);
  }
  bool take_u32(uint32_t& v) {
    uint8_t b[4];
    if (!take(b, 4)) return false;
    v = static_cast<uint32_t>(get_le(b, 4));
    return true;
  }

private:
  const StateReader& read_;
  std::string name_;
};

StateReader file_reader(std::FILE* f) {
  return [f](void* data, size_t size) { return std::fread(data, 1, size, f); };
}

// A sized block: its 32-bit size, which must be `expected`, then its bytes.
int take_block(Input& in, uint8_t* data, uint32_t expected) {
  uint32_t size = 0;
  if (!in.take_u32(size)) return kStateShortRead;
  if (size != expected) return kStateSizeError;
  return in.take(data, expected) ? kStateOk : kStateShortRead;
}

// Requests that a pending reset or IPL reset of the stored machine is taken only once the
// restore is complete, so that a running emulation thread cannot act on half a machine.
struct PendingRequests {
  int32_t reset = 0;
  int32_t ipl = 0;
};

// The first steps of every restore: the model, a machine reset and a port reset.
void reset_for_restore(Machine& m, int32_t mzmode) {
  m.ctx.run.mzmode = mzmode;
  emu_machine_reset(m);
  io_port_reset(m, true);
}

// The tape deck keeps its tape and its place on it across a load, but measures its run in
// processor clocks: its base point moves with the restored clock counter, so that a moving
// tape goes on from where it was.
class TapePlace {
public:
  explicit TapePlace(const Machine& m)
      : since_base_(z80_clock_count(m.cpu) - m.tape.base_clock.load(std::memory_order_relaxed)) {}
  void keep(Machine& m) const {
    m.tape.base_clock.store(z80_clock_count(m.cpu) - since_base_, std::memory_order_relaxed);
  }

private:
  uint64_t since_base_;
};

// A clock counter this far on (over 30,000 years at 4 MHz) comes from a damaged file; the
// timer's signed arithmetic on it would overflow.
constexpr uint64_t kClockLimit = uint64_t{1} << 62;

// Values that only a damaged file holds and that would break the running machine: a clock
// counter beyond any run, and timer start times after the restored clock or before 0 (the
// timer counts from the clock at the restore then).
void settle_restored_times(Machine& m) {
  if (z80_clock_count(m.cpu) >= kClockLimit) m.cpu.clock = 0;
  const uint64_t now = z80_clock_count(m.cpu);
  Pit& pit = m.pit;
  for (int n = 0; n < 3; ++n) {
    if (pit.start[n] < 0 || static_cast<uint64_t>(pit.start[n]) > now)
      pit.start[n] = static_cast<int64_t>(now);
    if (pit.read_time[n] > now) pit.read_time[n] = now;
  }
}

// Takes the context image's ranges back. The two clock settings keep the machine's values
// when the image holds a negative one, which no machine runs at.
PendingRequests restore_context(Machine& m, const uint8_t* image) {
  MachineContext& c = m.ctx;
  const int32_t max_clock = c.clock.z80MaxClock;
  const int32_t now_clock = c.clock.nowZ80Clock;
  context_image_restore(m, image);
  if (c.clock.z80MaxClock < 0) c.clock.z80MaxClock = max_clock;
  if (c.clock.nowZ80Clock < 0) c.clock.nowZ80Clock = now_clock;
  PendingRequests pending;
  pending.reset = c.run.reset_request.exchange(0);
  pending.ipl = c.run.ipl_request.exchange(0);
  {
    // The monitor setting and the display state are read by the paint path.
    std::scoped_lock lock(m.disp.frame_lock, m.disp.palette_lock);
    context_image_restore_display(m, image);
  }
  return pending;
}

// The I/O register record from its 28 stored bytes. The paint path reads the latches.
void restore_io(Machine& m, const uint8_t* bytes) {
  auto* record = reinterpret_cast<uint8_t*>(&m.io);
  const size_t latches = offsetof(IoRegs, key_and_all);
  for (size_t i = 0; i < latches; ++i) store_relaxed(record[i], bytes[i]);
  m.io.key_and_all = static_cast<int32_t>(get_le(bytes + latches, 4));
}

void store_video(uint8_t* block, const uint8_t* bytes, size_t size) {
  if (!block) return;
  for (size_t i = 0; i < size; ++i) store_relaxed(block[i], bytes[i]);
}

// Main RAM, text VRAM and the planes from the memory part of the file.
void restore_memory(Machine& m, const uint8_t* bytes) {
  MachineContext& c = m.ctx;
  if (c.blocks.main_ram) std::memcpy(c.blocks.main_ram, bytes, kMainRamSize);
  bytes += kMainRamSize;
  std::lock_guard lock(m.disp.frame_lock); // a paint may be reading video memory
  store_video(c.blocks.text_vram, bytes, kTextVramSize);
  bytes += kTextVramSize;
  for (uint8_t* plane : c.blocks.gram_plane) {
    store_video(plane, bytes, kGramPlaneSize);
    bytes += kGramPlaneSize;
  }
}

// A failure after the restore began: the machine starts again from its IPL.
int restart_after(Machine& m, int result) {
  m.ctx.run.ipl_request = 1;
  return result;
}

// The end of every restore: the display and the devices follow the restored latches, and the
// whole picture is drawn again.
void finish_restore(Machine& m, const PendingRequests& pending) {
  disp_build_palette(m.disp);
  io_port_replay(m);
  disp_set_highreso(m.disp, m.ctx.display.screen_highreso);
  Display& d = m.disp;
  d.text_dirty = 1;
  d.gram_changed = 1;
  d.planes_changed = 1;
  d.planes_changed_2000 = 1;
  d.repaint_request = 1;
  d.redraw_request = 1;
  d.passes_request = 1;
  if (pending.reset) m.ctx.run.reset_request = pending.reset;
  if (pending.ipl) m.ctx.run.ipl_request = pending.ipl;
}

// Board chunks up to the end chunk, each handed to the board with its identifier.
int read_board_chunks(Machine& m, Input& in) {
  for (;;) {
    BoardStateChunk header{};
    if (!in.take(&header, BOARD_STATE_TERMINATOR_SIZE)) return kStateShortRead;
    if (std::memcmp(header.tag, kChunkTag, sizeof kChunkTag) != 0) return kStateShortRead;
    if (header.size == 0) return kStateOk;
    if (!in.take(header.identifier, sizeof header.identifier)) return kStateShortRead;
    header.identifier[sizeof header.identifier - 1] = 0;
    if (header.size > mze::kMaxChunkSize) return kStateChunkMemory;
    std::vector<uint8_t> data;
    try {
      data.resize(header.size);
    } catch (const std::bad_alloc&) {
      return kStateChunkMemory;
    }
    if (!in.take(data.data(), data.size())) return kStateShortRead;
    board_state_input(m, header.identifier, header.version, header.size, data.data());
  }
}

int read_mze(Machine& m, Input& in) {
  uint8_t header[mze::kHeaderSize];
  if (!in.take(header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0) {
    warn(m, in.message("Load states failed (Eyecache error)"));
    return kStateShown;
  }
  const uint8_t architecture = header[4], common = header[5];
  const uint8_t minor = header[6], major = header[7];
  if (common != 0 || architecture == 0) {
    warn(m, in.message("Load states failed (Architecture error, common type not supported)"));
    return kStateShown;
  }
  if (architecture != mze::kArchitecture) {
    warn(m, in.message("Load states failed (Architecture error, no Windows)"));
    return kStateShown;
  }
  if (major != 0 || minor > mze::kMinorVersion) {
    warn(m, in.message("Load states failed (Unsupported version, >=0.3)"));
    return kStateShown;
  }

  std::vector<uint8_t> cpu(kZ80StateSize), context(kContextImageSize);
  if (int r = take_block(in, cpu.data(), kZ80StateSize)) return r;
  if (int r = take_block(in, context.data(), kContextImageSize)) return r;
  uint32_t io_size = 0;
  if (!in.take_u32(io_size)) return kStateShortRead;
  if (io_size != mze::kIoRegsSize) return kStateSizeError;

  // Nothing has changed so far; from here on the machine is being replaced.
  const TapePlace tape(m);
  reset_for_restore(m, context_image_mzmode(context.data()));
  PendingRequests pending;
  {
    CoreLock lock(m.cpu);
    z80_state_read(m.cpu, cpu.data(), cpu.size());
    pending = restore_context(m, context.data());
    MachineContext& c = m.ctx;
    c.clock.Z80Exact = m.cpu.exact ? 1 : 0; // the processor the file was saved from
    if (minor == 0)
      for (int n = 0; n < 3; ++n) m.pit.reload[n] = kVersion0Reload[n];
    if (minor < 2) c.run.io_ready = kIoReadyAll;
    settle_restored_times(m);
    tape.keep(m);
    // The processor runs at the restored clock setting, as it does after a reset. (An old
    // file brings its own slice size instead.)
    z80_set_clock(m.cpu, c.clock.nowZ80Clock);
  }

  std::vector<uint8_t> rest(mze::kIoRegsSize + kMemorySize);
  if (!in.take(rest.data(), rest.size())) return restart_after(m, kStateShortRead);
  {
    CoreLock lock(m.cpu);
    restore_io(m, rest.data());
    restore_memory(m, rest.data() + mze::kIoRegsSize);
  }
  if (int r = read_board_chunks(m, in)) return restart_after(m, r);
  finish_restore(m, pending);
  return kStateOk;
}

// The old processor record in the layout of the mze image.
std::vector<uint8_t> import_cpu_image(const uint8_t* old) {
  namespace kf = kite_file;
  std::vector<uint8_t> image(kZ80StateSize, 0);
  std::memcpy(image.data() + 2240, old + 2240, kf::kRegistersEnd - 2240);
  std::memcpy(image.data() + cpu_image::kHalted, old + kf::kHalted, 4);
  std::memcpy(image.data() + cpu_image::kRequest, old + kf::kRequest, 4);
  std::memcpy(image.data() + cpu_image::kVector, old + kf::kVector, 4);
  std::memcpy(image.data() + cpu_image::kStop, old + kf::kStop, 4);
  std::memcpy(image.data() + cpu_image::kClock, old + kf::kClock, 8);
  return image;
}

// The slice budget and the slice clocks of an old record, which the mze image leaves out. A
// budget beyond one slice of credit or debt, a negative rate, or a rate above twice the fastest
// clock (400 MHz, with room for the sound interpolation's added clocks) comes from a damaged file:
// the processor would never run, or one slice would last seconds. Those keep the machine's values.
constexpr int32_t kMaxImportedSlice = 400000 * 10 * 2;

void import_slice(Z80& z, const uint8_t* old) {
  const auto slice = static_cast<int32_t>(get_le(old + kite_file::kSliceClocks, 4));
  const auto budget = static_cast<int64_t>(get_le(old + kite_file::kBudget, 8));
  if (slice < 0 || slice > kMaxImportedSlice) return;
  z.slice_clocks = slice;
  const int64_t limit = slice > 0 ? slice : 40000;
  z.budget = (budget >= -limit && budget <= limit) ? budget : 0;
}

// The old machine context turned into an mze context image: the machine's own values where
// the old record has nothing to give.
std::vector<uint8_t> import_context_image(const Machine& m, const uint8_t* old) {
  namespace ci = ctx_image;
  namespace kf = kite_file;
  std::vector<uint8_t> image(kContextImageSize);
  uint8_t* p = image.data();
  context_image_write(m, p);
  std::memcpy(p + ci::kIplMap, old + kf::kMap, 16);
  put_le(p + ci::kVideoGate, 0, 4);
  std::memcpy(p + ci::kNowZ80Clock, old + kf::kNowClock, 4);
  put_le(p + ci::kRunState, 0, 4);
  put_le(p + ci::kIoReady, static_cast<uint32_t>(kIoReadyAll), 4);
  const uint64_t now = z80_clock_count(m.cpu);
  for (int n = 0; n < 3; ++n) {
    put_le(p + ci::kPitStart + 8 * n, now, 8);
    put_le(p + ci::kPitReadTime + 8 * n, now, 8);
    put_le(p + ci::kPitAccess + 4 * n, 0, 4);
    put_le(p + ci::kPitReload + 2 * n, kVersion0Reload[n], 2);
  }
  put_le(p + ci::kPitReload + 6, 0, 2);
  p[ci::kKeyWatchRow] = 255;
  put_le(p + ci::kKeyWatchCallback, 0, 4);
  p[ci::kPioBVector] = old[kf::kPioVector];
  p[ci::kPioBMask] = old[kf::kPioMask];
  std::memcpy(p + ci::kDisplayMode, old + kf::kDisplay, 24);
  std::memcpy(p + ci::kPlaneMask, old + kf::kPlaneMask, 5);
  return image;
}

// The old I/O block: its bytes 6 and 7 have no place in the record.
void import_io(Machine& m, const uint8_t* old) {
  uint8_t bytes[mze::kIoRegsSize];
  std::memcpy(bytes, reinterpret_cast<const uint8_t*>(&m.io), sizeof bytes);
  std::memcpy(bytes, old, 6);
  std::memcpy(bytes + 6, old + 8, 16);
  std::memcpy(bytes + 24, old + 24, 4);
  restore_io(m, bytes);
}

int import_kite(Machine& m, Input& in) {
  using namespace kite_file;
  char eyecatcher[kEyecatcherSize] = {};
  const bool complete = in.take(eyecatcher, sizeof eyecatcher);
  const bool v10 = complete && std::memcmp(eyecatcher, kVersion10, sizeof eyecatcher) == 0;
  const bool v11 = complete && std::memcmp(eyecatcher, kVersion11, sizeof eyecatcher) == 0;
  if (!v10 && !v11) {
    warn(m, in.message("Load states failed (Eyecache or version error)"));
    return kStateShown;
  }
  if (v11) {
    uint8_t skipped[kTimerBlockSize];
    if (!in.take(skipped, sizeof skipped)) return kStateShortRead;
    warn(m, in.message("Warning, I found the \"Kite-2000 States Save 1.1\", skip the timer(8253) "
                       "and keyboard interrupt information."));
  }
  std::vector<uint8_t> cpu(kZ80StateSize), context(kContextSize);
  if (!in.take(cpu.data(), cpu.size()) || !in.take(context.data(), context.size()))
    return kStateShortRead;

  const TapePlace tape(m);
  m.ctx.run.run_state = 0;
  reset_for_restore(m, static_cast<int16_t>(get_le(context.data() + kMzmode, 2)));
  PendingRequests pending;
  {
    CoreLock lock(m.cpu);
    const std::vector<uint8_t> image = import_cpu_image(cpu.data());
    z80_state_read(m.cpu, image.data(), image.size());
    if (z80_clock_count(m.cpu) >= kClockLimit) m.cpu.clock = 0;
    import_slice(m.cpu, cpu.data());
    pending = restore_context(m, import_context_image(m, context.data()).data());
    m.ctx.clock.Z80Exact = 0; // the old format knows only the original program's processor
    tape.keep(m);
  }

  std::vector<uint8_t> rest(kIoSize + kMemorySize);
  if (!in.take(rest.data(), rest.size())) return restart_after(m, kStateShortRead);
  {
    CoreLock lock(m.cpu);
    restore_memory(m, rest.data() + kIoSize);
    import_io(m, rest.data());
  }
  finish_restore(m, pending);
  return kStateOk;
}

// Opens `path` and runs `body` over it; kStateShown after the message (the file's name and the
// system's reason) when it cannot be opened.
template <class Body> int with_file(Machine& m, const std::string& path, Body body) {
  // Regular files only: a folder, FIFO or device fails here at once.
  int error = 0;
  std::FILE* f = fopen_regular(path, &error);
  if (!f) {
    warn(m, file_message(path, "Load states failed (CreateFile)", error));
    return kStateShown;
  }
  const StateReader read = file_reader(f);
  Input in(read, path);
  const int result = body(in);
  std::fclose(f);
  return result;
}

} // namespace

std::string state_image(Machine& m) {
  std::string out;
  out.reserve(mze::kBoardsOffset + BOARD_STATE_TERMINATOR_SIZE);
  const uint8_t header[mze::kHeaderSize] = {
      'K', 'I', 'T', 'E', mze::kArchitecture, 0, mze::kMinorVersion, 0};
  append(out, header, sizeof header);

  CoreLock lock(m.cpu);
  std::array<uint8_t, kZ80StateSize> cpu;
  z80_state_write(m.cpu, cpu.data());
  append_le(out, kZ80StateSize);
  append(out, cpu.data(), cpu.size());

  std::array<uint8_t, kContextImageSize> context;
  context_image_write(m, context.data());
  append_le(out, kContextImageSize);
  append(out, context.data(), context.size());

  append_le(out, mze::kIoRegsSize);
  const size_t latches = offsetof(IoRegs, key_and_all);
  append(out, &m.io, latches);
  append_le(out, static_cast<uint32_t>(m.io.key_and_all));

  const MachineContext& c = m.ctx;
  append(out, c.blocks.main_ram, kMainRamSize);
  append(out, c.blocks.text_vram, kTextVramSize);
  for (const uint8_t* plane : c.blocks.gram_plane) append(out, plane, kGramPlaneSize);
  out.append(mze::kInfoBufferSize + mze::kWorkBufferSize, '\0');

  board_state_write(m, [&out](const void* data, size_t size) {
    append(out, data, size);
    return true;
  });
  return out;
}

int state_write(Machine& m, const std::string& path) {
  FileStep step = FileStep::None;
  const int error = write_replacing(path, state_image(m), step);
  if (error == 0) return 0;
  // The file could not be made, or not be written in full (the disk full, say).
  warn(m, std::string(step == FileStep::Create ? "Save states failed (CreateFile)"
                                               : "Save states failed (WriteFile)") +
              ": " + file_failure_text(path, error));
  return -1;
}

int state_read_from(Machine& m, const StateReader& read) {
  Input in(read);
  return read_mze(m, in);
}

int state_import_from(Machine& m, const StateReader& read) {
  Input in(read);
  return import_kite(m, in);
}

int state_read(Machine& m, const std::string& path) {
  return with_file(m, path, [&m](Input& in) { return read_mze(m, in); });
}

int state_import(Machine& m, const std::string& path) {
  return with_file(m, path, [&m](Input& in) { return import_kite(m, in); });
}

} // namespace kite
