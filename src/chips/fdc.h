// fdc.h: the floppy disk controller, an MB8876 (the WD1791's command set with an inverted
// data bus), and the floppy interface's drive select, motor and side latches.
//
// Both models wire it the same, through the floppy interface board and only while that board
// is in: the controller's status/command, track, sector and data registers at D8h-DBh, which
// the CPU sees inverted, the drive select with the motor bit at DCh and the side at DDh.
// Programs poll the status for the data request (no interrupt, no DMA); here the request
// comes after ten status reads, and the steps of a seek take their time in CPU clocks.
// The chip knows no disk image: it asks the drives (`FdcHost`) to list a track, find a
// sector, store a sector's marks and format a track from the sectors it parsed out of a
// written one, and the machine for its clock and the mechanism's effect sounds.
// Threads: the emulation thread runs the commands; the timer thread runs the motor tick, and
// the information page and the status line read the latches and the motor, hence the relaxed
// stores and the atomics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kite {

constexpr int kFdcDrives = 4;
constexpr int kDiskTrackBufferSize = 8192;
constexpr int kDiskRawTrackLength = 6224; // bytes of one track as Read track and Write track see it
constexpr int kDiskMaxSectors = 256;      // capacity of a sector list

// One entry of a track's sector list: the ID field, its CRC, the flags and where the data lies.
struct DiskSector {
  uint8_t c = 0, h = 0, r = 0, n = 0;
  uint8_t crc_high = 0, crc_low = 0;
  uint8_t crc_error = 0;
  uint8_t deleted = 0;
  uint8_t* data = nullptr; // inside a drive's image or the raw track buffer
  int32_t length = 0;      // bytes of data available at `data`
};

// The sector a drive found last: where its data lies and its marks.
struct FdcSector {
  uint8_t* data = nullptr; // null: none
  int32_t length = 0;
  int32_t deleted = 0;
  int32_t crc_error = 0;
};

// The command state and head of one drive.
struct FdcDrive {
  int32_t command_state = 0;
  int32_t drq_countdown = 0; // status reads left before the data request
  int32_t byte_index = 0;
  int32_t head_cylinder = 0;
  int32_t command_track = 0; // side + 2 x cylinder of the running command
  int32_t sector_number = 1;
  uint8_t status = 0; // true (not inverted) status bits
  int32_t compare_flags = 0;
  int32_t seek_error = 0;
  int32_t write_deleted = 0; // the running Write sector's deleted-mark bit
  int32_t steps_left = 0;
  int32_t step_rate = 0;
  uint64_t step_clock = 0; // clock count of the last step
};

struct Fdc {
  // The six port latches D8h-DDh as the CPU sees them; they sit in the machine's port latch
  // record, where the state file keeps them.
  uint8_t* latch = nullptr;
  FdcDrive drive[kFdcDrives];
  int32_t step_direction = 1; // 1 in, 0 out
  std::atomic<int32_t> motor_on{0};
  std::atomic<int32_t> motor_rundown{0};
  int32_t motor_ticks = 0; // timer thread only
  int8_t fast = 0;
  int8_t ignore_crc = 0;     // CRC errors do not end a read
  int8_t erase17 = 0;        // a written 17th sector with a bad CRC is dropped from the format
  uint32_t random_state = 1; // index pulses and verify picks; reseeded by fdc_reset
};

enum class FdcSound { kSeek, kSeekOne, kMotorStart, kMotor };

// The sector list and the raw track buffer the drives keep for the track listed, parsed or laid
// out last; the controller reads and fills them.
struct FdcTrack {
  DiskSector* list; // kDiskMaxSectors entries
  int32_t* list_count;
  uint8_t* raw; // kDiskTrackBufferSize bytes
  int32_t* raw_length;
};

// What the controller asks of the drives and the machine around it.
struct FdcHost {
  virtual uint64_t clock() = 0; // the CPU's clock count
  virtual void sound(FdcSound effect) = 0;
  virtual bool has_disk(int drive) = 0;
  virtual bool write_protected(int drive) = 0;
  virtual int track_indices(int drive) = 0; // how far the head may step: cylinders x 2
  virtual FdcTrack track() = 0;
  // Lists the IDs of a track (side + 2 x cylinder) into the track's sector list; the count,
  // or <= 0 for none.
  virtual int list_track(int drive, int track) = 0;
  // Searches a sector; true when found, and `sector` then tells where it lies.
  virtual bool find_sector(int drive, int track, int r, int compare_flags) = 0;
  virtual FdcSector sector(int drive) = 0;
  // Sets the marks of the sector found last; store_sector_marks puts them into the image.
  virtual void mark_sector(int drive, int deleted, int crc_error) = 0;
  virtual void store_sector_marks(int drive) = 0;
  virtual void set_modified(int drive) = 0;
  // Formats a track from the track's sector list; < 0 when the image cannot take it.
  virtual int apply_format(int drive, int track) = 0;

protected:
  ~FdcHost() = default;
};

// Port reset: latches D8h-DBh FFh, DCh-DDh 00h, every drive idle on cylinder 0, motor off.
void fdc_reset(Fdc& fdc);

// Port actions; values are as the CPU sees them (inverted for D8h-DBh).
uint8_t fdc_read_status(Fdc& fdc, FdcHost& host);
void fdc_write_command(Fdc& fdc, FdcHost& host, uint8_t value);
uint8_t fdc_read_data(Fdc& fdc, FdcHost& host);
void fdc_write_data(Fdc& fdc, FdcHost& host, uint8_t value);
void fdc_write_drive_control(Fdc& fdc, FdcHost& host, uint8_t value);
// The track, sector and side latches (D9h, DAh, DDh): stored as written.
void fdc_write_latch(Fdc& fdc, uint8_t port, uint8_t value);
uint8_t fdc_read_latch(const Fdc& fdc, uint8_t port);

// Each argument 0 or 1 sets that option, -1 leaves it.
void fdc_set_options(Fdc& fdc, int fast, int ignore_crc, int erase17);

// Every 10 ms from the timer: the motor sound and its run-down.
void fdc_motor_tick(Fdc& fdc, FdcHost& host);

// Lists the track and lays it out in the raw track buffer as the drive would deliver it.
void fdc_build_raw_track(FdcHost& host, int drive, int track);
// Fills the track's sector list from the written raw track; the count.
int fdc_parse_written_track(const Fdc& fdc, FdcHost& host);

// Lists the sectors of a raw track as Write track left it (F5h sync, FEh ID, FBh/F8h data,
// F7h CRC): fills `list` (kDiskMaxSectors entries), whose data points into `track`, and
// returns the count. With erase17 a 17th sector numbered 17 with a bad CRC is dropped.
int fdc_parse_track(uint8_t* track, int32_t length, bool erase17, DiskSector* list);
// Lays out `count` sectors as the drive would deliver them to Read track: the buffer
// (kDiskTrackBufferSize bytes) filled with 4Eh, then gaps, sync, IDs, data and CRCs, cut at
// kDiskRawTrackLength.
void fdc_lay_out_track(const DiskSector* list, int count, uint8_t* track);

} // namespace kite
