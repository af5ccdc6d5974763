// The floppy disk controller: ports D8h-DDh, the command set, status reads with the data
// request countdown, step timing, raw track building and parsing, and the drive motor.
#include "disk/disk_internal.h"
#include "machine/machine.h"

#include <algorithm>
#include <cstring>

namespace kite {

namespace {

// Step times by the command's rate bits, in CPU clocks (6, 12, 20, 30 ms at 4 MHz).
constexpr int64_t kStepClocks[4] = {24000, 48000, 80000, 120000};
// Number of status reads after a command starts before the data request bit (0x02) is set;
// fdc_read_status counts drq_countdown down, and fdc_read_data and fdc_write_data ignore data
// while the count is above zero.
constexpr int kDrqReads = 10;

// Values kept in each drive's command_state; the two ended states record whether the last transfer
// was a read or a write, so status reads treat bit 0x40 differently and force_interrupt knows
// which ended state to return to.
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

// Maps ports D8h-DDh to fdc[0..5]; the port must lie in that range, and each latch holds the value
// as the CPU sees it.
uint8_t& latch(Machine& m, int port) { return m.io.fdc[port - 0xD8]; }
// The information page reads the latches while the emulation thread stores them.
void set_latch(Machine& m, int port, uint8_t value) { store_relaxed(latch(m, port), value); }
// A drive counts as selected only when both the motor bit 0x80 and bit 0x04 of the drive control
// latch are set; the low two bits pick the drive.
bool selected(const Machine& m) { return (m.io.fdc[4] & 0x84) == 0x84; }
int drive_index(const Machine& m) { return m.io.fdc[4] & 3; }
// Tracks are numbered side + 2 * cylinder throughout, so cylinder 5 on side 1 is track 11.
int side(const Machine& m) { return m.io.fdc[5] & 1; }
FloppyDrive& current(Machine& m) { return m.disk.drive[drive_index(m)]; }
// Commands act only on a drive that is selected and holds a disk.
bool ready(Machine& m) { return selected(m) && current(m).kind != kDiskEmpty; }
// The bus is inverted both ways: a CPU write of 0x7F reaches the controller as 0x80, and every
// value returned to the CPU passes through here again.
uint8_t inverted(int value) { return static_cast<uint8_t>(~value); }

// Xorshift with shifts 13, 17 and 5; a zero state would stay zero, so fdc_reset seeds a nonzero
// value.
uint32_t next_random(DiskUnit& u) {
  uint32_t x = u.random_state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  u.random_state = x;
  return x;
}

uint8_t track0(const FloppyDrive& d) { return d.head_cylinder == 0 ? 0x04 : 0x00; }

// Reads the IDs of the track under the head; a random one must carry the head's cylinder.
void verify(Machine& m, int drive) {
  FloppyDrive& d = m.disk.drive[drive];
  // An empty or unreadable track (count 0 or less) fails the check, and so does a randomly picked
  // ID whose cylinder differs from the head's.
  int count = disk_list_track(m, drive, side(m) + 2 * d.head_cylinder);
  bool ok = count > 0 && m.disk.list[next_random(m.disk) % count].c == d.head_cylinder;
  if (!ok) {
    d.seek_error = 1;
    d.status |= 0x10;
  }
}

// The common start of a Type I command; false when the drive is not ready.
bool begin_type1(Machine& m, FloppyDrive& d) {
  // Only bits 0xC0 survive, the drive condition bits that fdc_write_drive_control sets (0x80 not
  // selected, 0x40 write protected); everything else belongs to the previous command.
  d.command_state = kIdle;
  d.status &= 0xC0;
  d.seek_error = 0;
  return ready(m);
}

void start_stepping(FloppyDrive& d, int steps, int c) {
  d.steps_left = steps;
  d.step_rate = c & 3;
  d.command_state = kStepping;
}

// The direction is reset to outward before the readiness check, so it changes even when the
// command is refused. The head moves to 0 at once; only the busy period is timed, through
// kStepping. A head already at cylinder 0 still takes one step period. Status 0x25 is busy (0x01),
// track 0 (0x04) and 0x20.
void restore(Machine& m, uint8_t c) {
  FloppyDrive& d = current(m);
  m.disk.step_direction = 0;
  if (!begin_type1(m, d)) return;
  int moved = d.head_cylinder;
  start_stepping(d, moved ? moved : 1, c);
  d.status |= 0x25;
  d.head_cylinder = 0;
  set_latch(m, 0xD9, inverted(0));
  d.step_clock = z80_clock_count(m.cpu);
  // No sound plays when the head was already at cylinder 0.
  if (moved == 1) sound_effect_play(m, SoundEffect::FddSeek1);
  if (moved > 1) sound_effect_play(m, SoundEffect::FddSeek);
  if (c & 0x04) verify(m, drive_index(m));
}

void seek(Machine& m, uint8_t c) {
  FloppyDrive& d = current(m);
  // The target comes from the data latch, which holds the CPU's inverted value.
  int target = inverted(latch(m, 0xDB));
  // The direction is stored before the readiness check and kept for later step commands with high
  // nibble 2 or 3, which reuse it.
  if (d.head_cylinder < target) m.disk.step_direction = 1;
  if (d.head_cylinder > target) m.disk.step_direction = 0;
  // A seek to the current cylinder returns with the drive idle and no busy bit.
  if (!begin_type1(m, d) || target == d.head_cylinder) return;
  // Head at cylinder 10 and target 3 gives 7 steps, each timed in fdc_read_status.
  int steps = target > d.head_cylinder ? target - d.head_cylinder : d.head_cylinder - target;
  start_stepping(d, steps, c);
  // track0 is read before the head moves, so it reports the starting cylinder.
  d.status |= 0x20 | track0(d) | 0x01;
  d.head_cylinder = target;
  set_latch(m, 0xD9, inverted(target));
  d.step_clock = z80_clock_count(m.cpu);
  sound_effect_play(m, steps == 1 ? SoundEffect::FddSeek1 : SoundEffect::FddSeek);
  if (c & 0x04) verify(m, drive_index(m));
}

void step(Machine& m, uint8_t c, bool in) {
  FloppyDrive& d = current(m);
  m.disk.step_direction = in ? 1 : 0;
  if (!begin_type1(m, d)) return;
  start_stepping(d, 1, c);
  d.status |= 0x20 | track0(d) | 0x01;
  if (in) {
    // Stepping in stops at image_tracks / 2 - 1; with 80 image tracks, cylinder 38 steps to 39 and
    // stays there. Stepping out at cylinder 0 leaves step_clock unchanged, so the busy period
    // counts from the previous step.
    int last = d.image_tracks / 2 - 1;
    d.head_cylinder = d.head_cylinder + 1 < last ? d.head_cylinder + 1 : last;
    sound_effect_play(m, SoundEffect::FddSeek1);
    d.step_clock = z80_clock_count(m.cpu);
  } else if (d.head_cylinder > 0) {
    --d.head_cylinder;
    sound_effect_play(m, SoundEffect::FddSeek1);
    d.step_clock = z80_clock_count(m.cpu);
  }
  // The track latch follows the head only when command bit 0x10 is set.
  if (c & 0x10) set_latch(m, 0xD9, inverted(d.head_cylinder));
  if (c & 0x04) verify(m, drive_index(m));
}

// Looks up the sector of a Type II command; true when found.
bool find(Machine& m, FloppyDrive& d) {
  return disk_find_sector(m, drive_index(m), d.command_track, d.sector_number, d.compare_flags) >=
         0;
}

void begin_sector_command(Machine& m, FloppyDrive& d, uint8_t c, int32_t state) {
  d.command_state = state;
  d.byte_index = 0;
  // Both the track and the sector number are captured at command start, so later writes to the
  // latches do not change the running command.
  d.command_track = side(m) + 2 * d.head_cylinder;
  d.sector_number = inverted(latch(m, 0xDA));
  // compare_flags takes command bit 3 into bit 0 and command bit 1 into bit 1; command 0x8A gives
  // 3.
  d.compare_flags = ((c >> 3) & 1) | (((c >> 1) & 1) << 1);
}

void read_sector(Machine& m, uint8_t c) {
  FloppyDrive& d = current(m);
  // The ended state and cleared flags are set first, so a refused command (drive not ready) also
  // ends cleanly. Command bit 0x10 picks the multiple-sector form; a missing sector reports 0x10.
  d.command_state = kReadEnded;
  d.status &= 0xC0;
  d.compare_flags = 0;
  if (!ready(m)) return;
  begin_sector_command(m, d, c, (c & 0x10) ? kReadSectors : kReadSector);
  if (!find(m, d)) {
    d.command_state = kReadEnded;
    d.status |= 0x10;
    return;
  }
  d.status |= 0x01 | (d.sector_deleted ? 0x20 : 0x00);
  d.drq_countdown = kDrqReads;
}

void write_sector(Machine& m, uint8_t c) {
  FloppyDrive& d = current(m);
  d.command_state = kWriteEnded;
  d.status &= 0xC0;
  d.compare_flags = 0;
  if (!ready(m)) return;
  begin_sector_command(m, d, c, (c & 0x10) ? kWriteSectors : kWriteSector);
  // Command bit 0 marks every sector this command writes as deleted.
  d.write_deleted = c & 1;
  if (!find(m, d)) {
    d.command_state = kWriteEnded;
    d.status |= 0x10;
    return;
  }
  // The sector reads as damaged until its last byte has been written.
  d.sector_deleted = d.write_deleted;
  d.sector_crc_error = 1;
  d.status |= 0x01;
  d.drq_countdown = kDrqReads;
}

void read_address(Machine& m) {
  FloppyDrive& d = current(m);
  d.command_state = kReadEnded;
  d.status &= 0xC0;
  if (!ready(m)) return;
  d.command_state = kReadAddress;
  d.byte_index = 0;
  d.command_track = side(m) + 2 * d.head_cylinder;
  // Building the raw track also lists the track's IDs, which fdc_read_data then hands out six
  // bytes at a time.
  fdc_build_raw_track(m, drive_index(m), d.command_track);
  d.status |= 0x01;
  d.drq_countdown = kDrqReads;
}

void read_track(Machine& m) {
  FloppyDrive& d = current(m);
  d.command_state = kReadEnded;
  d.status &= 0xC0;
  if (!ready(m)) return;
  d.command_state = kReadTrack;
  d.byte_index = 0;
  fdc_build_raw_track(m, drive_index(m), side(m) + 2 * d.head_cylinder);
  d.status |= 0x01;
  d.drq_countdown = kDrqReads;
}

// The buffer starts as all 0x4E and the CPU's bytes overwrite it from index 0; once
// kDiskRawTrackLength bytes have arrived, end_of_write_track parses the result.
void write_track(Machine& m) {
  FloppyDrive& d = current(m);
  d.command_state = kWriteEnded;
  d.status &= 0xC0;
  if (!ready(m)) return;
  d.command_state = kWriteTrack;
  d.byte_index = 0;
  d.command_track = side(m) + 2 * d.head_cylinder;
  std::memset(m.disk.track_buffer.get(), 0x4E, kDiskTrackBufferSize);
  m.disk.track_length = kDiskRawTrackLength;
  d.status |= 0x01;
  d.drq_countdown = kDrqReads;
}

// Idle and stepping drives return to idle with track 0 status; a stepping head is already at its
// target cylinder, so only the busy period is cut short. Transfers go back to the ended state that
// matches their direction.
void force_interrupt(Machine& m) {
  FloppyDrive& d = current(m);
  switch (d.command_state) {
  case kIdle:
  case kStepping:
    d.command_state = kIdle;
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
bool next_sector(Machine& m, FloppyDrive& d) {
  // Sector numbers wrap from 0xFF to 0, and the sector latch follows, so the CPU can see progress.
  d.sector_number = (d.sector_number + 1) & 0xFF;
  set_latch(m, 0xDA, inverted(d.sector_number));
  d.byte_index = 0;
  d.status &= 0xC0;
  if (!find(m, d)) {
    d.status |= 0x10;
    return false;
  }
  d.drq_countdown = kDrqReads;
  return true;
}

void end_of_read_sector(Machine& m, FloppyDrive& d) {
  if (d.sector_deleted) d.status |= 0x20;
  // A CRC error ends even a multiple-sector read, unless the ignore_crc option is on. Clearing
  // bits 0x03 drops busy and data request.
  bool crc = d.sector_crc_error && !m.disk.ignore_crc;
  if (crc) d.status |= 0x08;
  d.status &= 0xFC;
  if (d.command_state == kReadSector || crc) {
    d.command_state = kReadEnded;
    return;
  }
  if (!next_sector(m, d)) {
    d.command_state = kReadEnded;
    return;
  }
  // next_sector has restarted the data request countdown; the drive becomes busy again for the new
  // sector.
  d.status |= 0x01 | (d.sector_deleted ? 0x20 : 0x00);
}

void end_of_write_sector(Machine& m, FloppyDrive& d) {
  // The sector is now complete, so it no longer reads as damaged; its flags are stored only when
  // the disk is not write protected.
  d.sector_crc_error = 0;
  if (!disk_is_write_protected(m, drive_index(m))) disk_update_sector_flags(m, drive_index(m));
  d.status &= 0xFC;
  if (d.command_state == kWriteSector) {
    d.status &= 0xC0;
    d.command_state = kWriteEnded;
    return;
  }
  if (!next_sector(m, d)) {
    d.command_state = kWriteEnded;
    return;
  }
  d.sector_deleted = d.write_deleted;
  d.sector_crc_error = 1;
  d.status |= 0x01;
}

void end_of_write_track(Machine& m, FloppyDrive& d) {
  int drive = drive_index(m);
  fdc_parse_written_track(m);
  // Write protection and a failed format both end with status 0x20 and leave modified unchanged.
  if (disk_is_write_protected(m, drive) || disk_apply_format(m, drive, d.command_track) < 0) {
    d.status = (d.status & 0xC0) | 0x20;
  } else {
    d.modified = 1;
    d.status &= 0xC0;
  }
  d.command_state = kWriteEnded;
}

// Reads of ports DCh and DDh fall through to 0xFF; DCh-DDh values exist only as latches.
uint8_t port_in(void* ctx, uint8_t port) {
  Machine& m = *static_cast<Machine*>(ctx);
  switch (port) {
  case 0xD8: return fdc_read_status(m);
  case 0xD9:
  case 0xDA: return latch(m, port);
  case 0xDB: return fdc_read_data(m);
  default: return 0xFF;
  }
}

void port_out(void* ctx, uint8_t port, uint8_t value) {
  Machine& m = *static_cast<Machine*>(ctx);
  switch (port) {
  case 0xD8: fdc_write_command(m, value); break;
  case 0xD9:
  case 0xDA:
  case 0xDD: set_latch(m, port, value); break;
  case 0xDB: fdc_write_data(m, value); break;
  case 0xDC: fdc_write_drive_control(m, value); break;
  default: break;
  }
}

// Appends to the raw track, dropping whatever falls beyond its length.
struct TrackWriter {
  uint8_t* buffer;
  int32_t pos = 0;
  void put(uint8_t b) {
    if (pos < kDiskRawTrackLength) buffer[pos] = b;
    ++pos;
  }
  void fill(uint8_t b, int count) {
    for (int i = 0; i < count; ++i) put(b);
  }
};

} // namespace

void fdc_install_ports(Machine& m, bool present) {
  for (int port = 0xD8; port <= 0xDD; ++port) {
    if (present)
      z80_set_port_handlers(m.cpu, port, port_in, port_out, &m);
    else
      z80_set_port_handlers(m.cpu, port, nullptr, nullptr, nullptr);
  }
}

// Register latches D8h-DBh are set to 0xFF, which the controller sees as 0; drive control and side
// go to 0, so no drive is selected. Each drive returns to idle at cylinder 0 with sector number 1,
// and the step direction becomes inward.
void fdc_reset(Machine& m) {
  DiskUnit& u = m.disk;
  u.boot_drive = -1;
  u.motor_on.store(0, std::memory_order_relaxed);
  u.motor_rundown.store(0, std::memory_order_relaxed);
  u.step_direction = 1;
  u.random_state = 0x2000D88Du;
  for (int port = 0xD8; port <= 0xDB; ++port) set_latch(m, port, 0xFF);
  set_latch(m, 0xDC, 0x00);
  set_latch(m, 0xDD, 0x00);
  for (FloppyDrive& d : u.drive) {
    d.command_state = kIdle;
    d.status = 0;
    d.head_cylinder = 0;
    d.command_track = 0;
    d.sector_number = 1;
    d.byte_index = 0;
    d.sector_deleted = 0;
    d.sector_crc_error = 0;
  }
  if (u.track_buffer) std::memset(u.track_buffer.get(), 0, kDiskTrackBufferSize);
  u.track_length = 0;
}

// Builds the reply from a copy of status taken before any update, so a change made here shows from
// the next read. An idle drive that is not selected reports 0x80; a selected one shows the index
// bit about once in 1024 reads.
uint8_t fdc_read_status(Machine& m) {
  FloppyDrive& d = current(m);
  bool sel = selected(m);
  uint8_t value = d.status;
  switch (d.command_state) {
  case kIdle:
    if (!sel)
      value |= 0x80;
    else if (next_random(m.disk) % 1024 == 0)
      value |= 0x02; // the index hole passing under the sensor
    break;
  case kReadEnded:
    // Bit 0x40 is cleared in the returned copy only; d.status keeps it.
    value &= ~0x40;
    if (!sel) value |= 0x80;
    break;
  case kWriteEnded:
    if (!sel) value |= 0x80;
    break;
  case kStepping: {
    uint64_t now = z80_clock_count(m.cpu);
    // Each read checks the clock against the step period. Rate 0 with 3 steps needs reads after
    // 24000, 48000 and 72000 clocks; the third ends the command.
    bool elapsed = now - d.step_clock >= static_cast<uint64_t>(kStepClocks[d.step_rate & 3]);
    if (elapsed && d.steps_left > 1) {
      sound_effect_play(m, SoundEffect::FddSeek);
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
    // The tenth read sets 0x02 in d.status but returns the earlier copy, so the bit first shows on
    // the eleventh read, while data transfer is already allowed after the tenth.
    if (d.drq_countdown > 0 && --d.drq_countdown == 0) d.status |= 0x02;
    break;
  }
  return inverted(value);
}

void fdc_write_command(Machine& m, uint8_t value) {
  // The high nibble of the inverted value picks the command: a CPU write of 0x7F gives 0x80, read
  // sector. The command latch is stored after the command runs.
  uint8_t c = inverted(value);
  switch (c >> 4) {
  case 0x0: restore(m, c); break;
  case 0x1: seek(m, c); break;
  case 0x2:
  case 0x3: step(m, c, m.disk.step_direction != 0); break;
  case 0x4:
  case 0x5: step(m, c, true); break;
  case 0x6:
  case 0x7: step(m, c, false); break;
  case 0x8:
  case 0x9: read_sector(m, c); break;
  case 0xA:
  case 0xB: write_sector(m, c); break;
  case 0xC: read_address(m); break;
  case 0xD: force_interrupt(m); break;
  case 0xE: read_track(m); break;
  case 0xF: write_track(m); break;
  }
  set_latch(m, 0xD8, value);
}

uint8_t fdc_read_data(Machine& m) {
  uint8_t& data = latch(m, 0xDB);
  // Without a selected drive, or while the data request count is still running, the CPU gets the
  // previous data byte again.
  if (!selected(m)) return data;
  DiskUnit& u = m.disk;
  FloppyDrive& d = current(m);
  switch (d.command_state) {
  case kReadSector:
  case kReadSectors:
    if (d.drq_countdown > 0) break;
    // A missing sector buffer ends the read with status 0x08 and data 0xFF, which the CPU reads as
    // controller value 0.
    if (!d.sector_data) {
      d.status = (d.status & 0xC0) | 0x08;
      d.command_state = kReadEnded;
      store_relaxed(data, 0xFF);
      break;
    }
    if (d.byte_index < d.sector_length)
      store_relaxed(data, inverted(d.sector_data[d.byte_index++]));
    if (d.byte_index >= d.sector_length) end_of_read_sector(m, d);
    break;
  case kReadAddress: {
    if (d.drq_countdown > 0 || u.list_count <= 0) break;
    // The IDs come round again and again until the program forces an interrupt.
    int32_t index = d.byte_index % (6 * u.list_count);
    const DiskSector& s = u.list[index / 6];
    const uint8_t id[6] = {s.c, s.h, s.r, s.n, s.crc_high, s.crc_low};
    // The sector latch takes each ID's cylinder as its first byte goes out; with 16 IDs the cycle
    // is 96 bytes long.
    if (index % 6 == 0) set_latch(m, 0xDA, inverted(s.c));
    store_relaxed(data, inverted(id[index % 6]));
    d.byte_index = (index + 1) % (6 * u.list_count);
    break;
  }
  case kReadTrack:
    if (d.drq_countdown > 0) break;
    if (d.byte_index < u.track_length)
      store_relaxed(data, inverted(u.track_buffer[d.byte_index++]));
    if (d.byte_index >= u.track_length) {
      d.status &= 0xFC;
      d.command_state = kReadEnded;
    }
    break;
  default: break;
  }
  return data;
}

void fdc_write_data(Machine& m, uint8_t value) {
  set_latch(m, 0xDB, value);
  if (!selected(m)) return;
  FloppyDrive& d = current(m);
  if (d.drq_countdown > 0) return;
  // On a write-protected disk the bytes are counted but not stored, so sector and track commands
  // still reach their normal ends.
  bool stores = !disk_is_write_protected(m, drive_index(m));
  switch (d.command_state) {
  case kWriteSector:
  case kWriteSectors:
    if (!d.sector_data) {
      d.status = (d.status & 0xC0) | 0x10;
      d.command_state = kWriteEnded;
      break;
    }
    if (d.byte_index < d.sector_length) {
      if (stores) {
        d.sector_data[d.byte_index] = inverted(value);
        d.modified.store(1, std::memory_order_relaxed);
      }
      ++d.byte_index;
    }
    if (d.byte_index >= d.sector_length) end_of_write_sector(m, d);
    break;
  case kWriteTrack:
    if (d.byte_index < kDiskRawTrackLength) {
      if (stores) m.disk.track_buffer[d.byte_index] = inverted(value);
      ++d.byte_index;
    }
    if (d.byte_index >= kDiskRawTrackLength) end_of_write_track(m, d);
    break;
  default: break;
  }
}

void fdc_write_drive_control(Machine& m, uint8_t value) {
  uint8_t& control = latch(m, 0xDC);
  // Writing the same value again does nothing, so a repeated select does not reset the drive's
  // command state.
  if (value == control) return;
  DiskUnit& u = m.disk;
  if (value & 0x80) {
    // The start sound plays only when the motor was off and the run-down had finished. Each write
    // with the motor on sets the run-down back to 30.
    int was_on = u.motor_on.exchange(1, std::memory_order_relaxed);
    if (!was_on && u.motor_rundown.load(std::memory_order_relaxed) == 0)
      sound_effect_play(m, SoundEffect::FddMotorStart);
    u.motor_rundown.store(30, std::memory_order_relaxed);
  } else {
    u.motor_on.store(0, std::memory_order_relaxed);
  }
  // The drive is picked by the low two bits even when it is not being selected. A selected drive
  // gets status 0xC0 when empty, 0x40 when protected, else 0. A motor-off write sets 0x80. With
  // the motor on but bit 0x04 clear, the drive is left as it was.
  FloppyDrive& d = u.drive[value & 3];
  if ((value & 0x84) == 0x84) {
    d.command_state = kIdle;
    d.status = d.kind == kDiskEmpty ? 0xC0 : disk_is_write_protected(m, value & 3) ? 0x40 : 0x00;
  } else if (!(value & 0x80)) {
    d.command_state = kIdle;
    d.status = 0x80;
  }
  store_relaxed(control, value);
}

void fdc_set_options(Machine& m, int fast, int ignore_crc, int erase17) {
  DiskUnit& u = m.disk;
  // Values other than 0 and 1 leave an option unchanged; each accepted value is stored both in the
  // disk unit and in the machine settings.
  if (fast == 0 || fast == 1) u.fast = m.ctx.fd_exec_fast = static_cast<int8_t>(fast);
  if (ignore_crc == 0 || ignore_crc == 1)
    u.ignore_crc = m.ctx.fd_ignore_crc = static_cast<int8_t>(ignore_crc);
  if (erase17 == 0 || erase17 == 1)
    u.erase17 = m.ctx.fd_erase_sct17crc = static_cast<int8_t>(erase17);
}

void fdc_motor_tick(Machine& m) {
  DiskUnit& u = m.disk;
  // Acts on every tenth call. After the motor goes off, a run-down of 30 drops to 20, 10, then 0,
  // so the motor sound plays three more times.
  if (++u.motor_ticks < 10) return;
  u.motor_ticks = 0;
  bool on = u.motor_on.load(std::memory_order_relaxed) != 0;
  int rundown = u.motor_rundown.load(std::memory_order_relaxed);
  if (on || rundown > 0) sound_effect_play(m, SoundEffect::FddMotor);
  if (!on) u.motor_rundown.store(rundown > 10 ? rundown - 10 : 0, std::memory_order_relaxed);
}

int fdc_parse_written_track(Machine& m) {
  DiskUnit& u = m.disk;
  const uint8_t* buf = u.track_buffer.get();
  int32_t length = std::min(u.track_length, kDiskRawTrackLength);
  u.list_count = 0;
  DiskSector entry;
  bool have_id = false;
  int f5_run = 0;
  // A mark counts only after a run of at least three 0xF5 bytes. An 0xFE byte starts an ID of
  // cylinder, head, record and size, then skips 6 bytes when 0xF7 follows the size, else 7. A data
  // mark (0xFB, or deleted 0xF8) needs a preceding ID.
  for (int32_t i = 0; i < length && u.list_count < kDiskMaxSectors;) {
    uint8_t b = buf[i];
    if (b == 0xF5) {
      ++f5_run;
      ++i;
      continue;
    }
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
      i += buf[i + 5] == 0xF7 ? 6 : 7;
    } else if ((b == 0xFB || b == 0xF8) && have_id) {
      int32_t start = i + 1;
      // Size 1 gives 256 bytes. The data is marked as a CRC error unless 0xF7 follows it inside
      // the buffer. entry.data points into track_buffer, so the list stays valid only until that
      // buffer is refilled.
      int32_t end = start + disk_sector_length(entry.n);
      entry.deleted = b == 0xF8;
      entry.crc_error = end >= length || buf[end] != 0xF7;
      entry.data = u.track_buffer.get() + start;
      entry.length = disk_sector_length(entry.n);
      // The ID CRC is computed over the three sync bytes, the mark and the four ID bytes, as
      // fdc_build_raw_track writes them back out.
      const uint8_t id[8] = {0xA1, 0xA1, 0xA1, 0xFE, entry.c, entry.h, entry.r, entry.n};
      uint16_t crc = crc_ccitt(id, sizeof id);
      entry.crc_high = static_cast<uint8_t>(crc >> 8);
      entry.crc_low = static_cast<uint8_t>(crc);
      u.list[u.list_count++] = entry;
      have_id = false;
      i = end + 1;
    } else {
      ++i;
    }
  }
  // With erase17 on, a 17th sector numbered 17 that carries a CRC error is dropped from the list.
  if (u.erase17 && u.list_count == 17 && u.list[16].r == 17 && u.list[16].crc_error)
    u.list_count = 16;
  return u.list_count;
}

void fdc_build_raw_track(Machine& m, int drive, int track) {
  DiskUnit& u = m.disk;
  int count = disk_list_track(m, drive, track);
  std::memset(u.track_buffer.get(), 0x4E, kDiskTrackBufferSize);
  u.track_length = kDiskRawTrackLength;
  if (count <= 0) return;
  // Each sector costs its data length plus 20 bytes of the budget; the remainder is shared out as
  // gap3. For 16 sectors of 256 bytes, total is 4416 and gap3 is (6304 - 4416) / 16 = 118. An
  // over-full track yields 0, which is raised to the minimum of 5.
  int64_t total = 0;
  for (int i = 0; i < count; ++i) total += u.list[i].length + 20;
  int64_t numerator = 6304 - total;
  if (numerator < 0) numerator = 1;
  int gap3 = static_cast<int>(numerator / count);
  if (gap3 < 5) gap3 = 5;

  TrackWriter w{u.track_buffer.get()};
  // The layout is 48 gap bytes, then for each sector 18 zeros, three A1 syncs, the FE ID with its
  // CRC, 32 gap bytes, 18 zeros, three syncs, the data mark, the data, the data CRC and gap3.
  w.fill(0x4E, 48);
  static const uint8_t kSync[3] = {0xA1, 0xA1, 0xA1};
  for (int i = 0; i < count && w.pos < kDiskRawTrackLength; ++i) {
    const DiskSector& s = u.list[i];
    w.fill(0x00, 18);
    w.fill(0xA1, 3);
    const uint8_t id[7] = {0xFE, s.c, s.h, s.r, s.n, s.crc_high, s.crc_low};
    for (uint8_t b : id) w.put(b);
    w.fill(0x4E, 32);
    w.fill(0x00, 18);
    w.fill(0xA1, 3);
    uint8_t mark = s.deleted ? 0xF8 : 0xFB;
    w.put(mark);
    for (int32_t k = 0; k < s.length; ++k) w.put(s.data[k]);
    uint16_t crc = crc_ccitt(kSync, 3);
    crc = crc_ccitt(&mark, 1, crc);
    crc = crc_ccitt(s.data, static_cast<size_t>(s.length), crc);
    // A sector flagged with a CRC error gets its CRC inverted, so the stored value cannot match.
    if (s.crc_error) crc = static_cast<uint16_t>(~crc);
    w.put(static_cast<uint8_t>(crc >> 8));
    w.put(static_cast<uint8_t>(crc));
    w.fill(0x4E, gap3);
  }
}

} // namespace kite
