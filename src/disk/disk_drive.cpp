// The four drives: buffers, loading an image file, changing and ejecting with the write-back
// question, writing an image back safely, the master-disk boot and the drive queries.
#include "common/file_io.h"
#include "config/settings.h"
#include "disk/disk_internal.h"
#include "machine/fdc.h"
#include "machine/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kite {

namespace {

constexpr char kTitle[] = "DISK UNIT";
constexpr char kOpenError[] = "Disk image file read open error";
constexpr char kTooBig[] = "The disk image file is too big.";

std::string drive_key(int drive) { return "drive" + std::to_string(drive + 1) + "_filename"; }

void show(Machine& m, const std::string& text, MsgIcon icon = MsgIcon::Warning) {
  if (m.frontend) m.frontend->message_box(text, kTitle, MsgButtons::Ok, icon);
}

// The write-back question; returns kIdYes, kIdNo or kIdCancel (no front end: Cancel).
int ask_write_back(Machine& m, int drive) {
  if (!m.frontend) return kIdCancel;
  char text[kDiskFileNameLength + 64];
  std::snprintf(text, sizeof text, "Drive %d image was modified. Writeback to \"%s\" ?", drive + 1,
                m.disk.drive[drive].file_name);
  return m.frontend->message_box(text, kTitle, MsgButtons::YesNoCancel, MsgIcon::Question);
}

uint8_t* allocate(size_t size) { return static_cast<uint8_t*>(std::calloc(size, 1)); }

// The buffer all zeros again, touching only what an image has used.
void clear_image(FloppyDrive& d) {
  std::memset(d.image.get(), 0, static_cast<size_t>(d.image_used));
  d.image_used = 0;
}

void store_name(FloppyDrive& d, const std::string& path) {
  std::snprintf(d.file_name, sizeof d.file_name, "%s", path.c_str());
}

void empty_drive(FloppyDrive& d) {
  d.kind = kDiskEmpty;
  d.writable = 0;
  d.write_protected = 1;
  d.modified = 0;
  d.size = 0;
  d.image_tracks = kDiskTrackIndices;
  disk_clear_sector_fields(d);
}

// Sets up a drive whose buffer holds a freshly read image of `size` bytes.
void recognise(FloppyDrive& d, int32_t size, int kind, bool writable) {
  const uint8_t* img = d.image.get();
  d.kind = kind;
  d.size = size;
  d.image_used = std::max(d.image_used, size);
  d.writable = writable ? 1 : 0;
  // The write-protect byte sits in the header, which formatting keeps as it is.
  d.write_protected = !writable || (kind == kDiskD88 && img[0x1A] != 0);
  d.modified = 0;
  d.image_tracks = (kind == kDiskD88 && img[0x1B] == 0x00) ? 84 : kDiskTrackIndices;
}

// Read-only when the file has no write permission bit at all (what a read-only attribute is
// here, even for a user who could write it anyway) or cannot be written by us.
bool file_is_writable(const std::string& path, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::access(path.c_str(), W_OK) == 0;
}

// An image file read into memory and checked, ready to go into a drive.
struct ImageFile {
  std::vector<uint8_t> bytes;
  int kind = kDiskEmpty;
  bool writable = false;
};

// Reads and checks an image file: an empty text with `out` filled, or the message for the
// user, which names the file (and the system's reason when reading failed).
std::string read_image_file(const std::string& path, int signature_kinds, ImageFile& out) {
  // A name that does not fit the record would be written back under a shortened name.
  if (path.empty()) return kOpenError;
  if (path.size() >= kDiskFileNameLength) return file_message(path, kOpenError, ENAMETOOLONG);
  // Regular files only, found without blocking: a FIFO or device fails at once.
  const ReadOpen file = open_regular_for_read(path);
  if (file.fd < 0) return file_message(path, kOpenError, file.error);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) {
    const int error = errno;
    ::close(file.fd);
    return file_message(path, kOpenError, error);
  }
  if (st.st_size + 5120 > 1048576) {
    ::close(file.fd);
    return file_message(path, kTooBig);
  }
  const size_t size = static_cast<size_t>(st.st_size);
  out.bytes.resize(size);
  size_t got = 0;
  int error = 0;
  while (got < size) {
    ssize_t n = ::read(file.fd, out.bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(file.fd);
  if (got != size) return file_message(path, kOpenError, error);
  out.kind = disk_image_kind(out.bytes.data(), size, signature_kinds);
  const std::string fault = disk_check_image(out.bytes.data(), size, out.kind);
  if (!fault.empty()) return file_message(path, "Disk image file format error - " + fault);
  out.writable = file_is_writable(path, st);
  return {};
}

// Puts a checked image into the drive in place of what it held.
void install(FloppyDrive& d, const std::string& path, const ImageFile& file, int read_only) {
  empty_drive(d);
  clear_image(d);
  const size_t size = file.bytes.size();
  if (size > 0) std::memcpy(d.image.get(), file.bytes.data(), size);
  recognise(d, static_cast<int32_t>(size), file.kind, file.writable && !read_only);
  store_name(d, path);
}

// Reads one sector for the boot loader as a read command would, leaving the controller's
// registers as such a read leaves them. Returns the size code or -1.
int boot_read(Machine& m, int drive, int track, int r) {
  FloppyDrive& d = m.disk.drive[drive];
  FdcDrive& head = m.fdc.drive[drive];
  head.head_cylinder = track / 2;
  head.command_track = track;
  head.sector_number = r;
  store_relaxed(m.io.fdc[1], static_cast<uint8_t>(~(track / 2)));
  store_relaxed(m.io.fdc[2], static_cast<uint8_t>(~r));
  store_relaxed(m.io.fdc[5], static_cast<uint8_t>(track & 1));
  int n = disk_find_sector(m, drive, track, r, 0);
  if (n < 0) return -1;
  if (d.sector_deleted) return -1;
  if (d.sector_crc_error && !m.fdc.ignore_crc) return -1;
  // The whole size-code length must be there to be copied.
  if (d.sector_length < disk_sector_length(n)) return -1;
  return n;
}

} // namespace

int disk_init(Machine& m) {
  DiskUnit& u = m.disk;
  u.track_buffer.reset(allocate(kDiskTrackBufferSize));
  if (!u.track_buffer) {
    std::fputs("No enough memory (disk track buffers)\n", stderr);
    return 0;
  }
  u.scratch.reset(allocate(kDiskImageBufferSize));
  if (!u.scratch) {
    std::fputs("No enough memory (disk temporary buffers)\n", stderr);
    u.track_buffer.reset();
    return 0;
  }
  for (int i = 0; i < kDriveCount; ++i) {
    FloppyDrive& d = u.drive[i];
    empty_drive(d);
    d.file_name[0] = 0;
    d.image.reset(allocate(kDiskImageBufferSize));
    d.image_used = 0;
    if (!d.image) {
      std::fprintf(stderr, "No enough memory (disk disk_struct.diskbuffer %d/4)\n", i + 1);
      for (int j = 0; j < i; ++j) u.drive[j].image.reset();
      u.scratch.reset();
      u.track_buffer.reset();
      return 0;
    }
  }
  u.list_count = 0;
  fdc_reset(m);
  m.fdc.fast = m.fdc.ignore_crc = m.fdc.erase17 = 0;
  // Only the names persist: images are not loaded at start-up.
  for (int i = 0; i < kDriveCount; ++i)
    settings_read_name(m.settings, drive_key(i).c_str(), u.drive[i].file_name, kDiskFileNameLength);
  return 1;
}

void disk_put_settings(Machine& m) {
  for (int i = 0; i < kDriveCount; ++i)
    settings_put_name(m.settings, drive_key(i).c_str(), m.disk.drive[i].file_name);
}

void disk_shutdown(Machine& m) {
  DiskUnit& u = m.disk;
  for (FloppyDrive& d : u.drive) {
    empty_drive(d);
    d.image.reset();
  }
  u.list_count = 0;
  u.scratch.reset();
  u.track_buffer.reset();
  u.track_length = 0;
}

int disk_insert_image(Machine& m, int drive, const uint8_t* bytes, size_t size, int signature_kinds,
                      int writable) {
  if (!disk_valid_drive(drive)) return 0;
  FloppyDrive& d = m.disk.drive[drive];
  empty_drive(d);
  if (!d.image || size > static_cast<size_t>(kDiskMaxFileSize)) return 0;
  clear_image(d);
  if (size > 0) std::memcpy(d.image.get(), bytes, size);
  recognise(d, static_cast<int32_t>(size), disk_image_kind(bytes, size, signature_kinds), writable);
  return 1;
}

int disk_check_file(Machine& m, const std::string& path, int signature_kinds) {
  ImageFile file;
  const std::string message = read_image_file(path, signature_kinds, file);
  if (message.empty()) return 1;
  show(m, message);
  return 0;
}

namespace {

// A load with or without the write-back question first. The file is read and checked before
// the question and before the drive gives up its disk: a refused file changes nothing (when
// silent, an empty drive keeps the name as the file dialog's starting point).
int load(Machine& m, int drive, const std::string& path, int signature_kinds, int silent,
         int read_only, bool ask) {
  if (!disk_valid_drive(drive)) return 0;
  FloppyDrive& d = m.disk.drive[drive];
  ImageFile file;
  std::string message = read_image_file(path, signature_kinds, file);
  if (message.empty() && !d.image) message = file_message(path, kTooBig);
  if (!message.empty()) {
    if (!silent)
      show(m, message);
    else if (d.kind == kDiskEmpty && path.size() < sizeof d.file_name)
      store_name(d, path);
    return 0;
  }
  if (ask && d.kind != kDiskEmpty && d.modified && !silent) {
    int answer = ask_write_back(m, drive);
    if (answer == kIdCancel) return 0;
    // A failed write-back keeps the modified image in the drive rather than dropping it.
    if (answer == kIdYes && !disk_write_back(m, drive)) return 0;
  }
  install(d, path, file, read_only);
  return 1;
}

} // namespace

int disk_load(Machine& m, int drive, const std::string& path, int signature_kinds, int silent,
              int read_only) {
  return load(m, drive, path, signature_kinds, silent, read_only, false);
}

int disk_change(Machine& m, int drive, const std::string& path, int signature_kinds, int silent,
                int read_only) {
  return load(m, drive, path, signature_kinds, silent, read_only, true);
}

int disk_eject(Machine& m, int drive, int mode) {
  if (!disk_valid_drive(drive)) return 0;
  FloppyDrive& d = m.disk.drive[drive];
  if (d.kind == kDiskEmpty) return 1;
  if (d.modified && mode != 2) {
    int answer = ask_write_back(m, drive);
    if (answer == kIdCancel) return 0;
    if (answer == kIdYes && !disk_write_back(m, drive)) return 0;
  }
  if (mode == 1) return 1;
  empty_drive(d);
  sound_effect_play(m, SoundEffect::FddEject);
  return 1;
}

int disk_write_back(Machine& m, int drive) {
  if (!disk_valid_drive(drive)) return 0;
  FloppyDrive& d = m.disk.drive[drive];
  if (d.kind == kDiskEmpty || !d.modified) return 0;
  namespace fs = std::filesystem;
  char text[kDiskFileNameLength + 64];
  // The message names the drive and the file, then says why (a full disk, a missing
  // permission).
  auto fail = [&](const char* format, int error) {
    std::snprintf(text, sizeof text, format, drive + 1, d.file_name);
    show(m, std::string(text) + "(" + file_error_text(error) + ")", MsgIcon::Error);
    return 0;
  };

  // The shared replacement: beside the old file (beside its target when the name is a
  // symbolic link), which it replaces only once complete; the old one stays on any failure.
  FileReplacement file;
  if (int error = file.open(d.file_name))
    return fail("Drive %d image file \"%s\" write open error ", error);
  if (file.write(d.image.get(), static_cast<size_t>(d.size)) != 0 || file.commit() != 0)
    return fail("Drive %d image file \"%s\" write data error ", file.error());
  d.modified = 0;
  return 1;
}

int disk_boot(Machine& m, int drive) {
  if (!disk_valid_drive(drive)) return -1;
  DiskUnit& u = m.disk;
  FloppyDrive& d = u.drive[drive];
  uint8_t* ram = m.ctx.blocks.main_ram;
  if (d.kind == kDiskEmpty || !ram) return -1;
  u.boot_drive = drive;

  // The boot sector: track index 1 (side 1 of cylinder 0 as the disk is recorded), sector 1.
  if (boot_read(m, drive, 1, 1) != 1 || d.sector_length != 256) return -1;
  for (int i = 0; i < 256; ++i) ram[0x4F00 + i] = static_cast<uint8_t>(~d.sector_data[i]);
  static const uint8_t kMaster[7] = {0x01, 'I', 'P', 'L', 'P', 'R', 'O'};
  if (std::memcmp(ram + 0x4F00, kMaster, sizeof kMaster) != 0) return -2;
  std::memcpy(u.boot_name, ram + 0x4F07, 10);
  u.boot_name[10] = 0;
  std::memset(ram + 0x7FE0, 0, 0x20);
  ram[0x7FEC] = static_cast<uint8_t>(drive);

  int32_t size = ram[0x4F14] | (ram[0x4F15] << 8);
  if (size == 0) size = 65536;
  int32_t logical = ram[0x4F1E] | (ram[0x4F1F] << 8);
  // Logical sectors count 16 to a track, on the track index with the side bit flipped.
  for (int32_t stored = 0; stored < size; ++logical) {
    int n = boot_read(m, drive, (logical / 16) ^ 1, logical % 16 + 1);
    if (n < 0) return -3;
    int32_t length = std::min(disk_sector_length(n), 65536 - stored);
    for (int32_t i = 0; i < length; ++i) ram[stored + i] = static_cast<uint8_t>(~d.sector_data[i]);
    stored += length;
    if (stored >= 65536) break;
  }
  return 1;
}

int disk_drive_state(const Machine& m, int drive) {
  if (!disk_valid_drive(drive)) return 0;
  const FloppyDrive& d = m.disk.drive[drive];
  if (d.kind == kDiskEmpty) return 0;
  return d.modified ? 2 : 1;
}

bool disk_is_write_protected(const Machine& m, int drive) {
  if (!disk_valid_drive(drive)) return true;
  return m.disk.drive[drive].write_protected.load(std::memory_order_relaxed) != 0;
}

bool disk_is_loaded_writable(const Machine& m, int drive) {
  return disk_drive_state(m, drive) != 0 && !disk_is_write_protected(m, drive);
}

bool disk_is_loaded_modified(const Machine& m, int drive) {
  return disk_drive_state(m, drive) == 2;
}

bool disk_is_active(const Machine& m, int drive) {
  // The latch is written on the emulation thread while the status line reads it.
  uint8_t control = load_relaxed(m.io.fdc[4]);
  return (control & 0x84) == 0x84 && (control & 3) == drive;
}

std::string disk_loaded_file_name(const Machine& m, int drive) {
  if (disk_drive_state(m, drive) == 0) return {};
  return m.disk.drive[drive].file_name;
}

std::string disk_dialog_file_name(const Machine& m, int drive) {
  if (disk_valid_drive(drive) && m.disk.drive[drive].file_name[0])
    return m.disk.drive[drive].file_name;
  for (const FloppyDrive& d : m.disk.drive)
    if (d.file_name[0]) return d.file_name;
  return {};
}

std::string disk_status_field(const Machine& m, int drive) {
  int state = disk_drive_state(m, drive);
  char mark = "-+W"[state];
  if (disk_is_active(m, drive)) mark = '*';
  char protect = (state != 0 && disk_is_write_protected(m, drive)) ? 'r' : ' ';
  char text[24];
  std::snprintf(text, sizeof text, "FD%d:%c%c ", drive + 1, mark, protect);
  return text;
}

} // namespace kite
