/*
 * Connects the machine to the floppy controller core. The port handlers installed on D8h-DDh
 * decode each port into a status, latch, data, command or drive-control action. Each machine-level
 * action builds a DriveHost over the machine and passes it, with the controller state, to the core
 * function of the same name. The host answers the core from the machine's disk unit and drives,
 * and forwards effect sounds and the processor clock. fdc_reset and fdc_set_options also keep the
 * disk unit and the saved settings in step with the controller.
 */
#include "machine/fdc.h"

#include "machine/machine.h"

#include <cstring>

namespace kite {
namespace {

// The drives and the machine as the controller sees them. Made for each access: it holds
// nothing but the machine.
class DriveHost final : public FdcHost {
public:
  explicit DriveHost(Machine& m) : m_(m) {}

  uint64_t clock() override { return z80_clock_count(m_.cpu); }
  void sound(FdcSound effect) override {
    switch (effect) {
    case FdcSound::kSeek: sound_effect_play(m_, SoundEffect::FddSeek); break;
    case FdcSound::kSeekOne: sound_effect_play(m_, SoundEffect::FddSeek1); break;
    case FdcSound::kMotorStart: sound_effect_play(m_, SoundEffect::FddMotorStart); break;
    case FdcSound::kMotor: sound_effect_play(m_, SoundEffect::FddMotor); break;
    }
  }
  bool has_disk(int drive) override { return m_.disk.drive[drive].kind != kDiskEmpty; }
  bool write_protected(int drive) override { return disk_is_write_protected(m_, drive); }
  int track_indices(int drive) override { return m_.disk.drive[drive].image_tracks; }
  FdcTrack track() override {
    DiskUnit& u = m_.disk;
    // Hands out pointers to the list count and the track length, so the core updates those in
    // place rather than a copy.
    return {u.list, &u.list_count, u.track_buffer.get(), &u.track_length};
  }
  int list_track(int drive, int track) override { return disk_list_track(m_, drive, track); }
  bool find_sector(int drive, int track, int r, int compare_flags) override {
    // disk_find_sector gives an index or a negative value; only whether one was found reaches the
    // core.
    return disk_find_sector(m_, drive, track, r, compare_flags) >= 0;
  }
  FdcSector sector(int drive) override {
    const FloppyDrive& d = m_.disk.drive[drive];
    return {d.sector_data, d.sector_length, d.sector_deleted, d.sector_crc_error};
  }
  void mark_sector(int drive, int deleted, int crc_error) override {
    // Only changes the drive's cached flags; disk_update_sector_flags runs separately, through
    // store_sector_marks.
    FloppyDrive& d = m_.disk.drive[drive];
    d.sector_deleted = deleted;
    d.sector_crc_error = crc_error;
  }
  void store_sector_marks(int drive) override { disk_update_sector_flags(m_, drive); }
  void set_modified(int drive) override {
    // The relaxed store orders no other memory; only the flag itself is set.
    m_.disk.drive[drive].modified.store(1, std::memory_order_relaxed);
  }
  int apply_format(int drive, int track) override { return disk_apply_format(m_, drive, track); }

private:
  Machine& m_;
};

Machine& machine_of(void* machine) { return *static_cast<Machine*>(machine); }

uint8_t port_in(void* machine, uint8_t port) {
  Machine& m = machine_of(machine);
  // Reads of DCh and DDh, and of any other port, give FFh.
  switch (port) {
  case 0xD8: return fdc_read_status(m);
  case 0xD9:
  case 0xDA: return fdc_read_latch(m.fdc, port);
  case 0xDB: return fdc_read_data(m);
  default: return 0xFF;
  }
}

void port_out(void* machine, uint8_t port, uint8_t value) {
  Machine& m = machine_of(machine);
  switch (port) {
  case 0xD8: fdc_write_command(m, value); break;
  case 0xD9:
  case 0xDA:
  case 0xDD: fdc_write_latch(m.fdc, port, value); break;
  case 0xDB: fdc_write_data(m, value); break;
  case 0xDC: fdc_write_drive_control(m, value); break;
  default: break;
  }
}

} // namespace

void fdc_install_ports(Machine& m, bool present) {
  // Six ports, D8h through DDh; a null input handler at D8h is what floppy_present in the IPL code
  // takes as no floppy interface.
  for (int port = 0xD8; port <= 0xDD; ++port) {
    if (present)
      z80_set_port_handlers(m.cpu, port, port_in, port_out, &m);
    else
      z80_set_port_handlers(m.cpu, port, nullptr, nullptr, nullptr);
  }
}

void fdc_reset(Machine& m) {
  fdc_reset(m.fdc);
  DiskUnit& u = m.disk;
  u.boot_drive = -1;
  for (FloppyDrive& d : u.drive) {
    d.sector_deleted = 0;
    d.sector_crc_error = 0;
  }
  // The buffer may not be allocated; the length is reset either way.
  if (u.track_buffer) std::memset(u.track_buffer.get(), 0, kDiskTrackBufferSize);
  u.track_length = 0;
}

uint8_t fdc_read_status(Machine& m) {
  DriveHost host(m);
  return fdc_read_status(m.fdc, host);
}

void fdc_write_command(Machine& m, uint8_t value) {
  DriveHost host(m);
  fdc_write_command(m.fdc, host, value);
}

uint8_t fdc_read_data(Machine& m) {
  DriveHost host(m);
  return fdc_read_data(m.fdc, host);
}

void fdc_write_data(Machine& m, uint8_t value) {
  DriveHost host(m);
  fdc_write_data(m.fdc, host, value);
}

void fdc_write_drive_control(Machine& m, uint8_t value) {
  DriveHost host(m);
  fdc_write_drive_control(m.fdc, host, value);
}

void fdc_set_options(Machine& m, int fast, int ignore_crc, int erase17) {
  fdc_set_options(m.fdc, fast, ignore_crc, erase17);
  // The value is read back from the controller after the core call, and only for 0 or 1, so -1
  // leaves both the controller and the saved setting as they were.
  if (fast == 0 || fast == 1) m.ctx.disk.fd_exec_fast = m.fdc.fast;
  if (ignore_crc == 0 || ignore_crc == 1) m.ctx.disk.fd_ignore_crc = m.fdc.ignore_crc;
  if (erase17 == 0 || erase17 == 1) m.ctx.disk.fd_erase_sct17crc = m.fdc.erase17;
}

void fdc_motor_tick(Machine& m) {
  DriveHost host(m);
  fdc_motor_tick(m.fdc, host);
}

int fdc_parse_written_track(Machine& m) {
  DriveHost host(m);
  return fdc_parse_written_track(m.fdc, host);
}

void fdc_build_raw_track(Machine& m, int drive, int track) {
  DriveHost host(m);
  fdc_build_raw_track(host, drive, track);
}

} // namespace kite
