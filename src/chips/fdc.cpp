// The floppy disk controller: the command set, status reads with the data request countdown,
// step timing, raw track building and parsing, and the drive motor.
#include "chips/fdc.h"

#include "common/crc_ccitt.h"
#include "common/relaxed.h"

#include <algorithm>
#include <cstring>

namespace kite {

namespace {

// Step times by the command's rate bits, in CPU clocks (6, 12, 20, 30 ms at 4 MHz).
constexpr int64_t kStepClocks[4] = {24000, 48000, 80000, 120000};
// Status reads a data command needs before bytes flow: fdc_read_status counts this down, and
// fdc_read_data and fdc_write_data ignore the data port until it reaches zero.
constexpr int kDrqReads = 10;

// Kept per drive in command_state. The two "ended" states differ from kIdle in how fdc_read_status
// reports them: a read that ended has bit 0x40 masked out of the returned status, and neither
// counts down the data request.
enum State : int32_t {
  kIdle = 0,
  kReadEnded = 1,
  kWriteEnded = 2,
  kStepping = 3,
  kReadSector = 4,
  kReadSectors = 5,
  kWriteSector = 6,
  kWriteSectors = 7,
  kReadAddress = 8,
  kReadTrack = 9,
  kWriteTrack = 10,
};

// The latches cover ports 0xD8 onward, so port must be at least 0xD8: 0xDC is drive control
// (latch[4]) and 0xDD the side (latch[5]).
uint8_t& latch(Fdc& f, int port) { return f.latch[port - 0xD8]; }
// The information page reads the latches while the emulation thread stores them.
void set_latch(Fdc& f, int port, uint8_t value) { store_relaxed(latch(f, port), value); }
// Both bit 7 (motor) and bit 2 of drive control must be set; for example 0x85 selects drive 1,
// while 0x81 selects nothing.
bool selected(const Fdc& f) { return (f.latch[4] & 0x84) == 0x84; }
int drive_index(const Fdc& f) { return f.latch[4] & 3; }
int side(const Fdc& f) { return f.latch[5] & 1; }
FdcDrive& current(Fdc& f) { return f.drive[drive_index(f)]; }
// Commands act only on a drive that is selected and holds a disk.
bool ready(Fdc& f, FdcHost& h) { return selected(f) && h.has_disk(drive_index(f)); }
// Every value crossing the ports is complemented; for example inverted(0) is 0xFF, which is what a
// cylinder of 0 looks like in the track latch.
uint8_t inverted(int value) { return static_cast<uint8_t>(~value); }
// Only the low two bits of N count, so sizes are 128, 256, 512 or 1024; an N of 5 gives 256.
int sector_length(int n) { return 128 << (n & 3); }

// Xorshift generator. A non-zero state never turns zero, so the seed in fdc_reset keeps it going;
// the sequence restarts identically after every reset.
uint32_t next_random(Fdc& f) {
  uint32_t x = f.random_state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  f.random_state = x;
  return x;
}

uint8_t track0(const FdcDrive& d) { return d.head_cylinder == 0 ? 0x04 : 0x00; }

// Reads the IDs of the track under the head; a random one must carry the head's cylinder.
void verify(Fdc& f, FdcHost& h, int drive) {
  FdcDrive& d = f.drive[drive];
  // The track index is side plus twice the cylinder, the same numbering the sector commands use.
  int count = h.list_track(drive, side(f) + 2 * d.head_cylinder);
  // Testing count first keeps the modulo away from zero. Only one randomly chosen ID is compared,
  // so a track mixing cylinders may pass or fail from call to call.
  bool ok = count > 0 && h.track().list[next_random(f) % count].c == d.head_cylinder;
  if (!ok) {
    // seek_error is kept so the status rebuilt when stepping ends in fdc_read_status shows 0x10
    // again.
    d.seek_error = 1;
    d.status |= 0x10;
  }
}

// The common start of a Type I command; false when the drive is not ready.
bool begin_type1(Fdc& f, FdcHost& h, FdcDrive& d) {
  d.command_state = kIdle;
  // Only the two top bits (not ready, write protect) survive the start of a command.
  d.status &= 0xC0;
  d.seek_error = 0;
  return ready(f, h);
}

void start_stepping(FdcDrive& d, int steps, int c) {
  d.steps_left = steps;
  d.step_rate = c & 3;
  d.command_state = kStepping;
}

void restore(Fdc& f, FdcHost& h, uint8_t c) {
  FdcDrive& d = current(f);
  // The direction is set before the ready test, so it changes even when the drive is not ready;
  // seek and step do the same.
  f.step_direction = 0;
  if (!begin_type1(f, h, d)) return;
  // The head moves at once; the stepping state only delays what status reads show. A restore from
  // cylinder 0 still takes one step time.
  int moved = d.head_cylinder;
  start_stepping(d, moved ? moved : 1, c);
  // Bit 0, set here, is what fdc_read_status clears when the steps have elapsed; 0x04 shows the
  // head at cylinder 0.
  d.status |= 0x25;
  d.head_cylinder = 0;
  set_latch(f, 0xD9, inverted(0));
  d.step_clock = h.clock();
  if (moved == 1) h.sound(FdcSound::kSeekOne);
  if (moved > 1) h.sound(FdcSound::kSeek);
  if (c & 0x04) verify(f, h, drive_index(f));
}

void seek(Fdc& f, FdcHost& h, uint8_t c) {
  FdcDrive& d = current(f);
  // The target comes from the data latch, complemented like every port value.
  int target = inverted(latch(f, 0xDB));
  if (d.head_cylinder < target) f.step_direction = 1;
  if (d.head_cylinder > target) f.step_direction = 0;
  // A seek to the current cylinder returns here with the drive idle and no step time.
  if (!begin_type1(f, h, d) || target == d.head_cylinder) return;
  int steps = target > d.head_cylinder ? target - d.head_cylinder : d.head_cylinder - target;
  start_stepping(d, steps, c);
  // track0 is read before head_cylinder changes, so a seek away from cylinder 0 keeps 0x04 until
  // the end-of-step status is rebuilt.
  d.status |= 0x20 | track0(d) | 0x01;
  d.head_cylinder = target;
  set_latch(f, 0xD9, inverted(target));
  d.step_clock = h.clock();
  h.sound(steps == 1 ? FdcSound::kSeekOne : FdcSound::kSeek);
  if (c & 0x04) verify(f, h, drive_index(f));
}

void step(Fdc& f, FdcHost& h, uint8_t c, bool in) {
  FdcDrive& d = current(f);
  f.step_direction = in ? 1 : 0;
  if (!begin_type1(f, h, d)) return;
  start_stepping(d, 1, c);
  d.status |= 0x20 | track0(d) | 0x01;
  if (in) {
    // The last cylinder is half the drive's track indices minus one; with 164 indices a step in
    // stops at cylinder 81.
    int last = h.track_indices(drive_index(f)) / 2 - 1;
    d.head_cylinder = d.head_cylinder + 1 < last ? d.head_cylinder + 1 : last;
    h.sound(FdcSound::kSeekOne);
    d.step_clock = h.clock();
  } else if (d.head_cylinder > 0) {
    --d.head_cylinder;
    h.sound(FdcSound::kSeekOne);
    d.step_clock = h.clock();
  }
  // Command bit 0x10 copies the new cylinder into the track latch; without it the latch keeps its
  // old value.
  if (c & 0x10) set_latch(f, 0xD9, inverted(d.head_cylinder));
  if (c & 0x04) verify(f, h, drive_index(f));
}

// Looks up the sector of a Type II command; true when found.
bool find(Fdc& f, FdcHost& h, FdcDrive& d) {
  return h.find_sector(drive_index(f), d.command_track, d.sector_number, d.compare_flags);
}

void begin_sector_command(Fdc& f, FdcDrive& d, uint8_t c, int32_t state) {
  d.command_state = state;
  d.byte_index = 0;
  d.command_track = side(f) + 2 * d.head_cylinder;
  d.sector_number = inverted(latch(f, 0xDA));
  // Bit 0 of the flags comes from command bit 3 and bit 1 from command bit 1; for example command
  // 0x8A gives flags 3.
  d.compare_flags = ((c >> 3) & 1) | (((c >> 1) & 1) << 1);
}

void read_sector(Fdc& f, FdcHost& h, uint8_t c) {
  FdcDrive& d = current(f);
  // State and flags are set before the ready test, so a command to a drive that is not ready ends
  // at once.
  d.command_state = kReadEnded;
  d.status &= 0xC0;
  d.compare_flags = 0;
  if (!ready(f, h)) return;
  // Command bit 0x10 chooses the multiple-sector form, which walks on through next_sector.
  begin_sector_command(f, d, c, (c & 0x10) ? kReadSectors : kReadSector);
  if (!find(f, h, d)) {
    d.command_state = kReadEnded;
    d.status |= 0x10;
    return;
  }
  d.status |= 0x01 | (h.sector(drive_index(f)).deleted ? 0x20 : 0x00);
  d.drq_countdown = kDrqReads;
}

void write_sector(Fdc& f, FdcHost& h, uint8_t c) {
  FdcDrive& d = current(f);
  d.command_state = kWriteEnded;
  d.status &= 0xC0;
  d.compare_flags = 0;
  if (!ready(f, h)) return;
  begin_sector_command(f, d, c, (c & 0x10) ? kWriteSectors : kWriteSector);
  // Command bit 0 asks for the sector to be written with the deleted mark.
  d.write_deleted = c & 1;
  if (!find(f, h, d)) {
    d.command_state = kWriteEnded;
    d.status |= 0x10;
    return;
  }
  // The sector reads as damaged until its last byte has been written.
  h.mark_sector(drive_index(f), d.write_deleted, 1);
  d.status |= 0x01;
  d.drq_countdown = kDrqReads;
}

void read_address(Fdc& f, FdcHost& h) {
  FdcDrive& d = current(f);
  d.command_state = kReadEnded;
  d.status &= 0xC0;
  if (!ready(f, h)) return;
  d.command_state = kReadAddress;
  d.byte_index = 0;
  d.command_track = side(f) + 2 * d.head_cylinder;
  // Building the raw track also lists its sectors through the host, and the data reads of
  // kReadAddress walk that list.
  fdc_build_raw_track(h, drive_index(f), d.command_track);
  d.status |= 0x01;
  d.drq_countdown = kDrqReads;
}

void read_track(Fdc& f, FdcHost& h) {
  FdcDrive& d = current(f);
  d.command_state = kReadEnded;
  d.status &= 0xC0;
  if (!ready(f, h)) return;
  d.command_state = kReadTrack;
  d.byte_index = 0;
  fdc_build_raw_track(h, drive_index(f), side(f) + 2 * d.head_cylinder);
  d.status |= 0x01;
  d.drq_countdown = kDrqReads;
}

void write_track(Fdc& f, FdcHost& h) {
  FdcDrive& d = current(f);
  d.command_state = kWriteEnded;
  d.status &= 0xC0;
  if (!ready(f, h)) return;
  d.command_state = kWriteTrack;
  d.byte_index = 0;
  d.command_track = side(f) + 2 * d.head_cylinder;
  const FdcTrack t = h.track();
  // The whole buffer starts as gap bytes; the written bytes then replace it from index 0.
  std::memset(t.raw, 0x4E, kDiskTrackBufferSize);
  *t.raw_length = kDiskRawTrackLength;
  d.status |= 0x01;
  d.drq_countdown = kDrqReads;
}

void force_interrupt(Fdc& f) {
  FdcDrive& d = current(f);
  switch (d.command_state) {
  case kIdle:
  case kStepping:
    d.command_state = kIdle;
    // Stops stepping at once; the head is already at its target, and any seek error is not
    // reported.
    d.status = (d.status & 0xC0) | 0x20 | track0(d);
    return;
  case kWriteEnded:
  case kWriteSector:
  case kWriteSectors:
  case kWriteTrack: d.command_state = kWriteEnded; break;
  default: d.command_state = kReadEnded; break;
  }
  d.status &= 0xC0;
  d.compare_flags = 0;
}

// A multiple-sector command moves on to the next sector number; false when there is none.
bool next_sector(Fdc& f, FdcHost& h, FdcDrive& d) {
  // Sector numbers wrap from 255 to 0, and the sector latch follows so the program sees the new
  // number.
  d.sector_number = (d.sector_number + 1) & 0xFF;
  set_latch(f, 0xDA, inverted(d.sector_number));
  d.byte_index = 0;
  d.status &= 0xC0;
  if (!find(f, h, d)) {
    d.status |= 0x10;
    return false;
  }
  d.drq_countdown = kDrqReads;
  return true;
}

void end_of_read_sector(Fdc& f, FdcHost& h, FdcDrive& d) {
  const FdcSector s = h.sector(drive_index(f));
  if (s.deleted) d.status |= 0x20;
  // With ignore_crc set, a bad data sum neither shows 0x08 nor stops a multiple read.
  bool crc = s.crc_error && !f.ignore_crc;
  if (crc) d.status |= 0x08;
  // Clears bits 0 and 1 so the sector's end shows at once; next_sector sets them again when
  // another sector follows.
  d.status &= 0xFC;
  if (d.command_state == kReadSector || crc) {
    d.command_state = kReadEnded;
    return;
  }
  if (!next_sector(f, h, d)) {
    d.command_state = kReadEnded;
    return;
  }
  d.status |= 0x01 | (h.sector(drive_index(f)).deleted ? 0x20 : 0x00);
}

void end_of_write_sector(Fdc& f, FdcHost& h, FdcDrive& d) {
  const int drive = drive_index(f);
  // Writing 0 as the last argument drops the damaged flag that write_sector set, keeping the mark
  // chosen when the sector was found.
  h.mark_sector(drive, h.sector(drive).deleted, 0);
  if (!h.write_protected(drive)) h.store_sector_marks(drive);
  d.status &= 0xFC;
  if (d.command_state == kWriteSector) {
    d.status &= 0xC0;
    d.command_state = kWriteEnded;
    return;
  }
  if (!next_sector(f, h, d)) {
    d.command_state = kWriteEnded;
    return;
  }
  h.mark_sector(drive, d.write_deleted, 1);
  d.status |= 0x01;
}

void end_of_write_track(Fdc& f, FdcHost& h, FdcDrive& d) {
  int drive = drive_index(f);
  // The written bytes are parsed into the track list before apply_format, which works from that
  // list; the disk fuzz target's parse_format takes the same order.
  fdc_parse_written_track(f, h);
  if (h.write_protected(drive) || h.apply_format(drive, d.command_track) < 0) {
    // A protected disk or a format the host refuses ends with 0x20 and leaves the image unmarked.
    d.status = (d.status & 0xC0) | 0x20;
  } else {
    h.set_modified(drive);
    d.status &= 0xC0;
  }
  d.command_state = kWriteEnded;
}

// Appends to the raw track, dropping whatever falls beyond its length.
struct TrackWriter {
  uint8_t* buffer;
  // pos may run past the raw track length; bytes beyond it are counted but dropped.
  int32_t pos = 0;
  bool full() const { return pos >= kDiskRawTrackLength; }
  // Of `count` bytes from here, how many still fit; the position moves past all of them.
  size_t advance(int32_t count) {
    // A negative count moves nothing. For example, with pos 10 short of the end and count 256, fit
    // is 10 and pos ends 246 past the end.
    count = std::max(count, 0);
    const int32_t fit = std::max(std::min(kDiskRawTrackLength - pos, count), 0);
    pos += count;
    return static_cast<size_t>(fit);
  }
  void put(uint8_t b) {
    if (!full()) buffer[pos] = b;
    ++pos;
  }
  void fill(uint8_t b, int32_t count) {
    const int32_t at = pos;
    if (const size_t fit = advance(count)) std::memset(buffer + at, b, fit);
  }
  void copy(const uint8_t* bytes, int32_t count) {
    const int32_t at = pos;
    if (const size_t fit = advance(count)) std::memcpy(buffer + at, bytes, fit);
  }
};

} // namespace

void fdc_reset(Fdc& f) {
  f.motor_on.store(0, std::memory_order_relaxed);
  f.motor_rundown.store(0, std::memory_order_relaxed);
  f.step_direction = 1;
  // Any non-zero seed keeps the generator running; this value fixes the sequence after every
  // reset.
  f.random_state = 0x2000D88Du;
  // 0xFF is the complement of 0: track, sector and data registers all read as 0.
  for (int port = 0xD8; port <= 0xDB; ++port) set_latch(f, port, 0xFF);
  set_latch(f, 0xDC, 0x00);
  set_latch(f, 0xDD, 0x00);
  for (FdcDrive& d : f.drive) {
    d.command_state = kIdle;
    d.status = 0;
    d.head_cylinder = 0;
    d.command_track = 0;
    d.sector_number = 1;
    d.byte_index = 0;
  }
}

// Stores only: no command starts; port must lie in the latch range.
void fdc_write_latch(Fdc& f, uint8_t port, uint8_t value) { set_latch(f, port, value); }

uint8_t fdc_read_latch(const Fdc& f, uint8_t port) { return f.latch[port - 0xD8]; }

uint8_t fdc_read_status(Fdc& f, FdcHost& h) {
  FdcDrive& d = current(f);
  bool sel = selected(f);
  uint8_t value = d.status;
  // The returned value is taken before this read's updates, so changes made here show at the next
  // read.
  switch (d.command_state) {
  case kIdle:
    if (!sel)
      value |= 0x80;
    else if (next_random(f) % 1024 == 0)
      value |= 0x02; // the index hole passing under the sensor
    break;
  case kReadEnded:
    value &= ~0x40;
    if (!sel) value |= 0x80;
    break;
  case kWriteEnded:
    if (!sel) value |= 0x80;
    break;
  case kStepping: {
    uint64_t now = h.clock();
    // Each elapsed read moves one step and restarts the timer. For example, three steps at rate 0
    // (24000 clocks) need three reads at least 24000 clocks apart, and the end shows on the read
    // after the third.
    bool elapsed = now - d.step_clock >= static_cast<uint64_t>(kStepClocks[d.step_rate & 3]);
    if (elapsed && d.steps_left > 1) {
      h.sound(FdcSound::kSeek);
      d.step_clock = now;
      --d.steps_left;
    } else if (elapsed) {
      // The end shows at the next read: this one still returns the busy status.
      d.steps_left = 0;
      d.status = (d.status & 0xC0) | 0x20 | track0(d) | (d.seek_error ? 0x10 : 0x00);
      d.command_state = kIdle;
    }
    break;
  }
  case kReadSector:
  case kReadSectors:
  case kReadAddress:
  case kReadTrack: value &= ~0x40; [[fallthrough]];
  default:
    // The data request bit goes into d.status after value was taken: with 10 reads, the tenth lets
    // data flow and the eleventh shows 0x02.
    if (d.drq_countdown > 0 && --d.drq_countdown == 0) d.status |= 0x02;
    break;
  }
  return inverted(value);
}

void fdc_write_command(Fdc& f, FdcHost& h, uint8_t value) {
  // The command is decoded from the complemented value, but the command latch keeps the value as
  // written.
  uint8_t c = inverted(value);
  switch (c >> 4) {
  case 0x0: restore(f, h, c); break;
  case 0x1: seek(f, h, c); break;
  case 0x2:
  // Step without a direction goes the way of the last restore, seek or step.
  case 0x3: step(f, h, c, f.step_direction != 0); break;
  case 0x4:
  case 0x5: step(f, h, c, true); break;
  case 0x6:
  case 0x7: step(f, h, c, false); break;
  case 0x8:
  case 0x9: read_sector(f, h, c); break;
  case 0xA:
  case 0xB: write_sector(f, h, c); break;
  case 0xC: read_address(f, h); break;
  case 0xD: force_interrupt(f); break;
  case 0xE: read_track(f, h); break;
  case 0xF: write_track(f, h); break;
  }
  set_latch(f, 0xD8, value);
}

uint8_t fdc_read_data(Fdc& f, FdcHost& h) {
  uint8_t& data = latch(f, 0xDB);
  if (!selected(f)) return data;
  FdcDrive& d = current(f);
  switch (d.command_state) {
  case kReadSector:
  case kReadSectors: {
    // Until the countdown ends the data port repeats the last latched byte.
    if (d.drq_countdown > 0) break;
    const FdcSector s = h.sector(drive_index(f));
    // A found sector without data ends the read with the CRC error bit and 0x00 (complemented) on
    // the bus.
    if (!s.data) {
      d.status = (d.status & 0xC0) | 0x08;
      d.command_state = kReadEnded;
      store_relaxed(data, 0xFF);
      break;
    }
    if (d.byte_index < s.length) store_relaxed(data, inverted(s.data[d.byte_index++]));
    // Checked after the read, so the sector's last byte is returned by the same call that ends the
    // sector.
    if (d.byte_index >= s.length) end_of_read_sector(f, h, d);
    break;
  }
  case kReadAddress: {
    const FdcTrack t = h.track();
    const int32_t count = *t.list_count;
    if (d.drq_countdown > 0 || count <= 0) break;
    // The IDs come round again and again until the program forces an interrupt.
    int32_t index = d.byte_index % (6 * count);
    const DiskSector& s = t.list[index / 6];
    const uint8_t id[6] = {s.c, s.h, s.r, s.n, s.crc_high, s.crc_low};
    if (index % 6 == 0) set_latch(f, 0xDA, inverted(s.c));
    store_relaxed(data, inverted(id[index % 6]));
    d.byte_index = (index + 1) % (6 * count);
    break;
  }
  case kReadTrack: {
    if (d.drq_countdown > 0) break;
    const FdcTrack t = h.track();
    // Bytes after raw_length are never read; the read that returns the last byte also ends the
    // command.
    if (d.byte_index < *t.raw_length) store_relaxed(data, inverted(t.raw[d.byte_index++]));
    if (d.byte_index >= *t.raw_length) {
      d.status &= 0xFC;
      d.command_state = kReadEnded;
    }
    break;
  }
  default: break;
  }
  return data;
}

void fdc_write_data(Fdc& f, FdcHost& h, uint8_t value) {
  set_latch(f, 0xDB, value);
  if (!selected(f)) return;
  FdcDrive& d = current(f);
  // Like the data reads, writes before the countdown ends go only to the latch.
  if (d.drq_countdown > 0) return;
  const int drive = drive_index(f);
  // On a protected disk the bytes are counted but not stored, so the command still ends after the
  // full sector or track.
  bool stores = !h.write_protected(drive);
  switch (d.command_state) {
  case kWriteSector:
  case kWriteSectors: {
    const FdcSector s = h.sector(drive);
    if (!s.data) {
      d.status = (d.status & 0xC0) | 0x10;
      d.command_state = kWriteEnded;
      break;
    }
    if (d.byte_index < s.length) {
      if (stores) {
        s.data[d.byte_index] = inverted(value);
        h.set_modified(drive);
      }
      ++d.byte_index;
    }
    if (d.byte_index >= s.length) end_of_write_sector(f, h, d);
    break;
  }
  case kWriteTrack:
    if (d.byte_index < kDiskRawTrackLength) {
      if (stores) h.track().raw[d.byte_index] = inverted(value);
      ++d.byte_index;
    }
    // After a full raw track the written bytes are parsed and applied as a format.
    if (d.byte_index >= kDiskRawTrackLength) end_of_write_track(f, h, d);
    break;
  default: break;
  }
}

void fdc_write_drive_control(Fdc& f, FdcHost& h, uint8_t value) {
  uint8_t& control = latch(f, 0xDC);
  // Writing the same value again changes nothing, so it does not reset the selected drive's state.
  if (value == control) return;
  if (value & 0x80) {
    int was_on = f.motor_on.exchange(1, std::memory_order_relaxed);
    // The start sound plays only when the motor was off and its rundown had reached zero.
    if (!was_on && f.motor_rundown.load(std::memory_order_relaxed) == 0)
      h.sound(FdcSound::kMotorStart);
    f.motor_rundown.store(30, std::memory_order_relaxed);
  } else {
    f.motor_on.store(0, std::memory_order_relaxed);
  }
  // The drive comes from the new value, not from the latch, which is stored only at the end.
  const int drive = value & 3;
  FdcDrive& d = f.drive[drive];
  if ((value & 0x84) == 0x84) {
    d.command_state = kIdle;
    // Selection sets the status from the host: 0xC0 with no disk, 0x40 when write-protected,
    // otherwise 0.
    d.status = !h.has_disk(drive) ? 0xC0 : h.write_protected(drive) ? 0x40 : 0x00;
  } else if (!(value & 0x80)) {
    d.command_state = kIdle;
    d.status = 0x80;
  }
  store_relaxed(control, value);
}

void fdc_set_options(Fdc& f, int fast, int ignore_crc, int erase17) {
  // Values other than 0 and 1 leave an option unchanged, so a caller can pass -1 to keep it.
  if (fast == 0 || fast == 1) f.fast = static_cast<int8_t>(fast);
  if (ignore_crc == 0 || ignore_crc == 1) f.ignore_crc = static_cast<int8_t>(ignore_crc);
  if (erase17 == 0 || erase17 == 1) f.erase17 = static_cast<int8_t>(erase17);
}

void fdc_motor_tick(Fdc& f, FdcHost& h) {
  // Acts on every tenth call only.
  if (++f.motor_ticks < 10) return;
  f.motor_ticks = 0;
  bool on = f.motor_on.load(std::memory_order_relaxed) != 0;
  int rundown = f.motor_rundown.load(std::memory_order_relaxed);
  if (on || rundown > 0) h.sound(FdcSound::kMotor);
  // After the motor stops, a rundown of 30 gives three more rounds of motor sound: 30, 20, 10,
  // then 0.
  if (!on) f.motor_rundown.store(rundown > 10 ? rundown - 10 : 0, std::memory_order_relaxed);
}

int fdc_parse_track(uint8_t* buf, int32_t length, bool erase17, DiskSector* list) {
  // Parsing never goes past the raw track length, whatever length the caller gives.
  length = std::min(length, kDiskRawTrackLength);
  int count = 0;
  DiskSector entry;
  bool have_id = false;
  int f5_run = 0;
  for (int32_t i = 0; i < length && count < kDiskMaxSectors;) {
    uint8_t b = buf[i];
    if (b == 0xF5) {
      ++f5_run;
      ++i;
      continue;
    }
    // A mark counts only after at least three 0xF5 bytes; fewer are dropped along with the byte
    // that broke the run.
    if (f5_run < 3) {
      f5_run = 0;
      ++i;
      continue;
    }
    f5_run = 0;
    if (b == 0xFE) {
      entry = DiskSector{};
      entry.c = buf[i + 1];
      entry.h = buf[i + 2];
      entry.r = buf[i + 3];
      entry.n = buf[i + 4];
      have_id = true;
      // An ID closed by 0xF7 takes six bytes; otherwise the byte after N is skipped as well.
      i += buf[i + 5] == 0xF7 ? 6 : 7;
    } else if ((b == 0xFB || b == 0xF8) && have_id) {
      int32_t start = i + 1;
      int32_t end = start + sector_length(entry.n);
      entry.deleted = b == 0xF8;
      // A sector running to or past the end, or not followed by 0xF7, is kept but flagged as a CRC
      // error.
      entry.crc_error = end >= length || buf[end] != 0xF7;
      entry.data = buf + start;
      entry.length = sector_length(entry.n);
      // The ID sum is computed from the sync and ID bytes, not read from the track.
      const uint8_t id[8] = {0xA1, 0xA1, 0xA1, 0xFE, entry.c, entry.h, entry.r, entry.n};
      uint16_t crc = crc_ccitt(id, sizeof id);
      entry.crc_high = static_cast<uint8_t>(crc >> 8);
      entry.crc_low = static_cast<uint8_t>(crc);
      list[count++] = entry;
      have_id = false;
      i = end + 1;
    } else {
      ++i;
    }
  }
  // With erase17, a damaged 17th sector numbered 17 is dropped from the list.
  if (erase17 && count == 17 && list[16].r == 17 && list[16].crc_error) count = 16;
  return count;
}

void fdc_lay_out_track(const DiskSector* list, int count, uint8_t* track) {
  // Bytes after the last sector stay gap filler; with no sectors the whole track is gap.
  std::memset(track, 0x4E, kDiskTrackBufferSize);
  if (count <= 0) return;
  int64_t total = 0;
  for (int i = 0; i < count; ++i) total += list[i].length + 20;
  int64_t numerator = 6304 - total;
  if (numerator < 0) numerator = 1;
  // Gap 3 shares what remains of 6304 bytes after each sector plus 20. For example, 16 sectors of
  // 256 leave 6304 - 4416 = 1888, so gap3 is 118; an overfull track gets the minimum 5.
  int gap3 = static_cast<int>(numerator / count);
  if (gap3 < 5) gap3 = 5;

  TrackWriter w{track};
  w.fill(0x4E, 48);
  static const uint8_t kSync[3] = {0xA1, 0xA1, 0xA1};
  for (int i = 0; i < count && !w.full(); ++i) {
    const DiskSector& s = list[i];
    w.fill(0x00, 18);
    w.fill(0xA1, 3);
    const uint8_t id[7] = {0xFE, s.c, s.h, s.r, s.n, s.crc_high, s.crc_low};
    for (uint8_t b : id) w.put(b);
    w.fill(0x4E, 32);
    w.fill(0x00, 18);
    w.fill(0xA1, 3);
    uint8_t mark = s.deleted ? 0xF8 : 0xFB;
    w.put(mark);
    w.copy(s.data, s.length);
    // A sector that runs to the end of the track leaves no room for its sum or anything after.
    if (w.full()) break;
    uint16_t crc = crc_ccitt(kSync, 3);
    crc = crc_ccitt(&mark, 1, crc);
    crc = crc_ccitt(s.data, static_cast<size_t>(std::max(s.length, 0)), crc);
    // A sector flagged with a CRC error is laid out with the complemented sum, so it reads back as
    // bad.
    if (s.crc_error) crc = static_cast<uint16_t>(~crc);
    w.put(static_cast<uint8_t>(crc >> 8));
    w.put(static_cast<uint8_t>(crc));
    w.fill(0x4E, gap3);
  }
}

void fdc_build_raw_track(FdcHost& h, int drive, int track) {
  const int count = h.list_track(drive, track);
  const FdcTrack t = h.track();
  fdc_lay_out_track(t.list, count, t.raw);
  *t.raw_length = kDiskRawTrackLength;
}

int fdc_parse_written_track(const Fdc& f, FdcHost& h) {
  const FdcTrack t = h.track();
  *t.list_count = fdc_parse_track(t.raw, *t.raw_length, f.erase17 != 0, t.list);
  return *t.list_count;
}

} // namespace kite
