// Wave tapes of any content: a WAV or MTI file from offset 0, or an MTW whose wave follows
// its header and body. The parser either refuses the file or attaches a tape whose layout
// lies inside the file; the deck then plays, winds and records over whatever it attached.
#include "machine/machine.h"
#include "machine/memory.h"
#include "tape/tape.h"
#include "tape/tape_image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

kite::Machine& fuzz_machine() {
  static kite::Machine* m = [] {
    auto* machine = new kite::Machine;
    kite::mem_allocate(*machine);
    kite::tape_init(*machine);
    return machine;
  }();
  return *m;
}

void check(bool ok) {
  if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kite;
  if (size < 1) return 0;
  Machine& m = fuzz_machine();
  const uint8_t mode = data[0];
  ++data, --size;

  int fd = ::memfd_create("tape", 0);
  if (fd < 0) return 0;
  if (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  m.ctx.tape.tapePitch = 60;
  m.ctx.tape.tapeThreshold = 128;
  int result, keep = -1;
  if (mode & 1) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    result = tape_load_mtw(m, path);
    ::close(fd);
  } else {
    // Recording reopens the tape by name: a second descriptor keeps the name valid.
    keep = ::dup(fd);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", keep);
    m.tape.file_name = path;
    result = tape_attach_wave(m, fd, 0, static_cast<int64_t>(size), (mode & 2) ? 1 : 0);
    if (result < 0) ::close(fd);
  }
  check(result == 0 || result == -1);
  if (result < 0) {
    check(!tape_is_loaded(m));
    if (keep >= 0) ::close(keep);
    return 0;
  }

  uint32_t pos, end, start;
  check(tape_query(m, &pos, &end, &start) == kTapeStopped);
  check(start <= end && end <= size && pos == start);
  check(m.tape.riff_offset < start && m.tape.data_size_offset + 4 <= start);

  // Play through the tape (a rate or pitch of 0 never moves: the loop is bounded), then wind.
  uint8_t bits = 0xFF;
  tape_play(m);
  for (int i = 0; i < 64 && tape_query(m) == kTapePlaying; ++i) {
    m.cpu.clock += 1 + (uint64_t{mode} << (i % 24));
    tape_port_b_bits(m, bits);
  }
  tape_fast_forward(m);
  for (int i = 0; i < 16 && tape_query(m) == kTapeFastForward; ++i) {
    m.cpu.clock += 40000;
    tape_tick(m);
    tape_port_b_bits(m, bits);
  }
  tape_rewind(m);
  for (int i = 0; i < 16 && tape_query(m) == kTapeRewind; ++i) {
    m.cpu.clock += 40000 << (i % 8);
    tape_port_b_bits(m, bits);
  }
  tape_query(m, &pos, &end, &start);
  check(start <= pos && pos <= end);

  // The memfd is writable: recording must keep to the samples and leave sizes that fit.
  if (tape_is_writable(m)) {
    tape_record(m);
    for (int i = 0; i < 8; ++i) {
      m.cpu.clock += 97 * (i + 1);
      tape_write_bit(m, i & 1);
    }
    tape_stop(m);
  }
  tape_unload(m);
  if (keep >= 0) ::close(keep);
  return 0;
}
