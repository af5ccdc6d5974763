// Floppy disk: the four drives with their images held in memory, the image layouts (2D, D88,
// CPC DSK standard and extended), sector search, formatting, loading and write-back. The
// floppy controller is a chip of its own (chips/fdc.h); machine/fdc.h wires it to the drives.
#pragma once

#include "chips/fdc.h"
#include "common/crc_ccitt.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace kite {

struct Machine;

constexpr int kDriveCount = kFdcDrives;
constexpr int kDiskImageBufferSize = 2 * 1024 * 1024;
constexpr int kDiskTrackIndices = 164;   // track indices a D88 header has room for
constexpr int kDiskFileNameLength = 260; // 259 characters and the terminator
// Largest image file that loads: the file size plus 5120 bytes must stay within 1 MB.
constexpr int kDiskMaxFileSize = 1048576 - 5120;

enum DiskKind : int32_t {
  kDiskEmpty = 0,
  kDisk2D = 2,
  kDiskD88 = 3,
  kDiskDsk = 4,
  kDiskExtendedDsk = 5,
};

// The large buffers come zeroed from calloc, so their pages are touched only when used.
struct DiskBufferFree {
  void operator()(uint8_t* p) const { std::free(p); }
};
using DiskBuffer = std::unique_ptr<uint8_t[], DiskBufferFree>;

struct FloppyDrive {
  // Read by the status line on the timer thread, hence atomic.
  std::atomic<int32_t> kind{kDiskEmpty};
  std::atomic<int32_t> writable{0}; // the file could be written and no read-only load was asked
  std::atomic<int32_t> modified{0};
  std::atomic<int32_t> write_protected{1}; // not writable, or a D88 write-protect byte not 0
  int32_t size = 0;
  DiskBuffer image;       // kDiskImageBufferSize bytes
  int32_t image_used = 0; // bytes from the start that may be non-zero
  char file_name[kDiskFileNameLength] = {};
  int32_t image_tracks = kDiskTrackIndices;

  // The sector found last (the controller's write commands set its marks).
  uint8_t* sector_data = nullptr;
  int32_t sector_length = 0;
  int32_t sector_deleted = 0;
  int32_t sector_crc_error = 0;
  uint8_t sector_id[6] = {};  // C, H, R, N, CRC high, CRC low
  int32_t sector_count = 0;   // sectors on its track
  int32_t sector_header = -1; // image offset of its D88 header or DSK sector info; -1 none
};

struct DiskUnit {
  FloppyDrive drive[kDriveCount];

  // The sector list of the track listed or parsed last (shared by the drives).
  DiskSector list[kDiskMaxSectors];
  int32_t list_count = 0;

  DiskBuffer track_buffer; // kDiskTrackBufferSize bytes
  int32_t track_length = 0;
  DiskBuffer scratch; // kDiskImageBufferSize bytes for rebuilding D88 images

  int32_t boot_drive = -1;
  char boot_name[11] = {}; // the master disk's boot name, from the last successful disk_boot
};

// Life cycle: buffers, controller reset, options to their start values, drive file names from
// the settings. disk_init returns 1, or 0 when memory runs out (reported on stderr).
int disk_init(Machine& m);
void disk_shutdown(Machine& m);
// The drives' file names into the settings held in memory (the program writes them at exit).
void disk_put_settings(Machine& m);

// Media. signature_kinds is 1 for d88/d20/d77/dsk files (the DSK signatures decide between
// DSK and D88) and 0 for 2d files. All return 1 on success, 0 on refusal or failure. A file
// that cannot be read or whose layout does not hold together is refused before anything
// changes: the drive keeps the disk it had. Each message names the file.
int disk_load(Machine& m, int drive, const std::string& path, int signature_kinds, int silent,
              int read_only);
int disk_change(Machine& m, int drive, const std::string& path, int signature_kinds, int silent,
                int read_only);
// The checks disk_load makes before it touches the drive (a name that fits, a regular file
// that reads, a size the buffer takes, a layout that holds together), with its message on
// failure: 1 when the file would load. The change dialog checks before it empties the drive.
int disk_check_file(Machine& m, const std::string& path, int signature_kinds);
// mode 0 eject (asking about a write-back), 1 only ask, 2 eject without asking.
int disk_eject(Machine& m, int drive, int mode);
int disk_write_back(Machine& m, int drive);
// Puts an image held in memory into a drive (disk_load after reading the file). Returns 0 when
// the image is too big; the file name is left as it was.
int disk_insert_image(Machine& m, int drive, const uint8_t* bytes, size_t size, int signature_kinds,
                      int writable);

// The kind of an image by its signature (signature_kinds as for disk_load).
int disk_image_kind(const uint8_t* image, size_t size, int signature_kinds);
// Checks an image's layout before it goes into a drive: empty when every track and sector
// the header names lies inside the file with a geometry the controller reads, else what is
// wrong ("track 3 starts past the end of the file").
std::string disk_check_image(const uint8_t* image, size_t size, int kind);

// Tracks and sectors. A track index is side + 2 x cylinder.
int disk_list_track(Machine& m, int drive, int track);
int disk_find_sector(Machine& m, int drive, int track, int r, int compare_flags);
void disk_update_sector_flags(Machine& m, int drive);
int disk_apply_format(Machine& m, int drive, int track);

// The master-disk boot of the internal IPL: 1 booted, -1 boot sector not usable, -2 not a
// master disk, -3 a program sector not usable. The boot name is left in DiskUnit::boot_name.
int disk_boot(Machine& m, int drive);

// Queries for the status line and the menus.
int disk_drive_state(const Machine& m, int drive); // 0 empty, 1 loaded, 2 modified
bool disk_is_write_protected(const Machine& m, int drive);
bool disk_is_loaded_writable(const Machine& m, int drive);
bool disk_is_loaded_modified(const Machine& m, int drive);
bool disk_is_active(const Machine& m, int drive); // selected with the motor on
std::string disk_loaded_file_name(const Machine& m, int drive);
std::string disk_dialog_file_name(const Machine& m, int drive);
// The drive's field of the status line, "FD%d:%c%c ".
std::string disk_status_field(const Machine& m, int drive);

} // namespace kite
