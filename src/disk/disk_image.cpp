// The image layouts: listing a track, searching a sector, storing sector flags and storing a
// formatted track, for 2D, D88 and CPC DSK (standard and extended) images held in memory.
#include "common/byte_order.h"
#include "common/crc_ccitt.h"
#include "disk/disk_internal.h"
#include "machine/machine.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace kite {

namespace {

constexpr int kD88TrackTable = 0x20;
constexpr int kD88FirstTrack = 0x2B0;
constexpr int kD88HeaderSize = 16;
constexpr int kDskInfoSize = 0x100;
constexpr char kDskTrackInfo[] = "Track-Info\r\n";
constexpr char kDskSignature[] = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
constexpr char kExtendedDskSignature[] = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";
constexpr size_t kSignatureLength = 34;

// Bytes of a sector's data that the image really holds: a sector may claim more than is left.
int32_t available(const FloppyDrive& d, int64_t offset, int32_t length) {
  // Example: with d.size 1000, a sector at offset 900 that claims 256 bytes gets 100; one at
  // offset 1000 or beyond gets 0, so readers never run past the image.
  if (offset >= d.size) return 0;
  return static_cast<int32_t>(std::min<int64_t>(length, d.size - offset));
}

// Computes the CRC of the ID field the way it is recorded (three 0xA1 sync bytes, the 0xFE mark,
// then C, H, R, N) and keeps it high byte first, so every listed or found sector carries a
// consistent ID CRC whatever the image format stores.
void set_id_crc(DiskSector& s) {
  const uint8_t id[8] = {0xA1, 0xA1, 0xA1, 0xFE, s.c, s.h, s.r, s.n};
  uint16_t crc = crc_ccitt(id, sizeof id);
  s.crc_high = static_cast<uint8_t>(crc >> 8);
  s.crc_low = static_cast<uint8_t>(crc);
}

// Bounds every track lookup by the drive's track count, which recognise sets to 84 or
// kDiskTrackIndices from the D88 header byte.
bool in_range(const FloppyDrive& d, int track) { return track >= 0 && track < d.image_tracks; }

// Offset of the first sector header of a D88 track, or -1 when the track is absent or its
// first header lies outside the image.
int64_t d88_track(const FloppyDrive& d, int track) {
  // Each track has a 4-byte little-endian entry; the entry itself must lie inside the image before
  // it is read.
  int64_t entry = kD88TrackTable + 4 * static_cast<int64_t>(track);
  if (entry + 4 > d.size) return -1;
  int64_t offset = get_le32(d.image.get() + entry);
  // An offset of 0 means no track, and a track whose sector count (bytes 4 and 5 of the first
  // header) is 0 is treated as absent too.
  if (offset == 0 || offset + kD88HeaderSize > d.size) return -1;
  if (get_le16(d.image.get() + offset + 4) == 0) return -1;
  return offset;
}

// Offset of a DSK track block, or -1. Track blocks follow the Disk-Info block, side 0 and
// side 1 of each cylinder in turn (side 0 only on a one-sided image).
int64_t dsk_track(const FloppyDrive& d, int track) {
  // Byte 0x30 of Disk-Info holds the cylinder count and 0x31 the side count; anything but one or
  // two sides is refused.
  if (d.size < kDskInfoSize) return -1;
  const uint8_t* img = d.image.get();
  int cylinders = img[0x30];
  int sides = img[0x31];
  if ((sides != 1 && sides != 2) || track >= cylinders * 2) return -1;
  int block;
  if (sides == 1) {
    // On a one-sided image only even track indices exist. Example: track 6 is block 3, while track
    // 7 has no block.
    if (track & 1) return -1;
    block = track / 2;
  } else {
    block = track;
  }
  bool extended = d.kind == kDiskExtendedDsk;
  // Standard images share one track size at 0x32; extended images give each block its own size
  // byte from 0x34, counted in 256-byte units.
  auto block_size = [&](int i) -> int64_t {
    return extended ? img[0x34 + i] * 256 : get_le16(img + 0x32);
  };
  int64_t offset = kDskInfoSize;
  // Walks past earlier blocks. Example: a standard two-sided image with track size 4864 puts track
  // 5 at 256 + 5 * 4864 = 24576.
  for (int i = 0; i < block; ++i) {
    offset += block_size(i);
    if (offset > d.size) return -1;
  }
  // An extended image marks an unformatted track with a block size of 0: it has no block.
  if (block_size(block) == 0) return -1;
  if (offset + kDskInfoSize > d.size) return -1;
  if (std::memcmp(img + offset, kDskTrackInfo, 12) != 0) return -1;
  // A Track-Info with a sector count of 0 (byte 0x15) is treated as no track.
  if (img[offset + 0x15] == 0) return -1;
  return offset;
}

// Takes a sector's two status bytes: any ST1 bit is a CRC error, and so is any ST2 bit other than
// 0x40, which list_dsk and disk_find_sector read as the deleted mark, so a deleted sector alone
// does not count as damaged.
bool dsk_crc_error(uint8_t st1, uint8_t st2) { return st1 != 0 || (st2 != 0 && st2 != 0x40); }

void add_entry(DiskUnit& u, const FloppyDrive& d, const uint8_t* id, int64_t data_offset,
               int32_t length, bool deleted, bool crc_error) {
  // Appends to the shared list; the caller must leave room, as list_d88 does by checking
  // kDiskMaxSectors.
  DiskSector& s = u.list[u.list_count++];
  s.c = id[0];
  s.h = id[1];
  s.r = id[2];
  s.n = id[3];
  s.deleted = deleted;
  s.crc_error = crc_error;
  // The entry points into the drive's own image buffer, so it stays valid only until that image is
  // replaced or reformatted.
  s.data = d.image.get() + data_offset;
  s.length = available(d, data_offset, length);
  set_id_crc(s);
}

int list_2d(DiskUnit& u, const FloppyDrive& d, int track) {
  // A 2D track is 16 sectors of 256 bytes in R order. Example: track 3 starts at 12288 and its IDs
  // are C=1, H=1, N=1.
  int64_t base = static_cast<int64_t>(track) * 4096;
  for (int r = 1; r <= 16; ++r) {
    int64_t offset = base + (r - 1) * 256;
    if (offset >= d.size) break;
    const uint8_t id[4] = {static_cast<uint8_t>(track / 2), static_cast<uint8_t>(track % 2),
                           static_cast<uint8_t>(r), 1};
    add_entry(u, d, id, offset, 256, false, false);
  }
  // A track beyond the end of the image gives -1 rather than an empty list.
  return u.list_count > 0 ? u.list_count : -1;
}

int list_d88(DiskUnit& u, const FloppyDrive& d, int track) {
  int64_t header = d88_track(d, track);
  if (header < 0) return -1;
  const uint8_t* img = d.image.get();
  int count = get_le16(img + header + 4);
  // Stops at kDiskMaxSectors so a large count in the header cannot overrun the list.
  for (int i = 0; i < count && u.list_count < kDiskMaxSectors; ++i) {
    if (header + kD88HeaderSize > d.size) break;
    const uint8_t* h = img + header;
    int32_t data_size = get_le16(h + 14);
    // Only headers whose byte 6 is 0 are listed, but every header's data is stepped over, so the
    // next header is still found. Byte 7 nonzero is a deleted mark, and any high bit of byte 8 a
    // CRC error.
    if (h[6] == 0x00)
      add_entry(u, d, h, header + kD88HeaderSize, data_size, h[7] != 0, (h[8] & 0xF0) != 0);
    header += kD88HeaderSize + data_size;
  }
  // Unlike list_2d this can return 0: the track exists but no sector passed the byte-6 test.
  return u.list_count;
}

int list_dsk(DiskUnit& u, const FloppyDrive& d, int track) {
  int64_t block = dsk_track(d, track);
  if (block < 0) return -1;
  const uint8_t* img = d.image.get();
  int count = img[block + 0x15];
  // Sector data begins after the 256-byte Track-Info and is laid out back to back, each taking the
  // length of its size code.
  int64_t data = block + 0x100;
  for (int i = 0; i < count; ++i) {
    int64_t info = block + 0x18 + 8 * i;
    if (info + 8 > d.size || data >= d.size) break;
    const uint8_t* s = img + info;
    int32_t length = disk_sector_length(s[3]);
    add_entry(u, d, s, data, length, (s[5] & 0x40) != 0, dsk_crc_error(s[4], s[5]));
    data += length;
  }
  return u.list_count;
}

// Takes a found sector into the drive's sector fields; returns its size code.
int take_sector(FloppyDrive& d, const uint8_t* id, int64_t data_offset, int32_t length,
                bool deleted, bool crc_error, int64_t header, int count) {
  // The sector is copied locally only so set_id_crc can compute the CRC that goes into sector_id.
  DiskSector s;
  s.c = id[0];
  s.h = id[1];
  s.r = id[2];
  s.n = id[3];
  set_id_crc(s);
  d.sector_data = d.image.get() + data_offset;
  d.sector_length = available(d, data_offset, length);
  d.sector_deleted = deleted;
  d.sector_crc_error = crc_error;
  const uint8_t field[6] = {s.c, s.h, s.r, s.n, s.crc_high, s.crc_low};
  std::memcpy(d.sector_id, field, sizeof field);
  // Records where the sector's flags live (the D88 header or the DSK sector info) so
  // disk_update_sector_flags can rewrite them; 2D passes -1 since it has none.
  d.sector_header = static_cast<int32_t>(header);
  d.sector_count = count;
  // Only the low two bits of N are returned, so the result always lies in 0 to 3.
  return s.n & 3;
}

bool side_matches(uint8_t h, int compare_flags) {
  // A compare_flags of 0 accepts either side; otherwise bit 0 of the ID's H must equal bit 0 of
  // compare_flags.
  return compare_flags == 0 || (h & 1) == (compare_flags & 1);
}

// A D88 track's length in bytes (headers and data), or -1 when it cannot be copied whole.
int64_t d88_track_length(const FloppyDrive& d, int64_t first) {
  // Walks every header of the track; any one that runs past the image makes the whole track
  // uncopyable.
  const uint8_t* img = d.image.get();
  int count = get_le16(img + first + 4);
  int64_t header = first;
  for (int i = 0; i < count; ++i) {
    if (header + kD88HeaderSize > d.size) return -1;
    int64_t next = header + kD88HeaderSize + get_le16(img + header + 14);
    if (next > d.size) return -1;
    header = next;
  }
  return header - first;
}

// A sector's data as a formatted track stores it: what the entry holds, then zeros.
void copy_data(uint8_t* to, const DiskSector& s, int32_t length) {
  // Example: an entry holding 100 bytes formatted as 256 copies those 100 and zero-fills the other
  // 156; an entry with no data becomes all zeros.
  int32_t have = s.data ? std::clamp(s.length, 0, length) : 0;
  if (have > 0) std::memcpy(to, s.data, static_cast<size_t>(have));
  std::memset(to + have, 0, static_cast<size_t>(length - have));
}

int format_2d(DiskUnit& u, FloppyDrive& d, int track) {
  int count = u.list_count;
  // A 2D track takes exactly 16 sectors, or 17 when the last one is an R=17 sector with a CRC
  // error. Every ID must match this track, with N=1 and no deleted mark.
  if (count != 16 && count != 17) return -1;
  for (int i = 0; i < count; ++i) {
    const DiskSector& s = u.list[i];
    if (s.c != track / 2 || s.h != track % 2 || s.r < 1 || s.r > 17 || s.n != 1 || s.deleted ||
        (s.crc_error && s.r != 17))
      return -1;
  }
  if (count == 17 && (u.list[16].r != 17 || !u.list[16].crc_error)) return -1;
  // Formatting past the end grows the image with zeros. Example: track 39 on a shorter image
  // extends it to 163840 bytes.
  int32_t end = (track + 1) * 4096;
  if (d.size < end) {
    std::memset(d.image.get() + d.size, 0, static_cast<size_t>(end - d.size));
    d.size = end;
    d.image_used = std::max(d.image_used, end);
  }
  // Data is stored in list order, not sorted by R, and the 17th entry is never stored.
  for (int i = 0; i < 16; ++i) copy_data(d.image.get() + track * 4096 + i * 256, u.list[i], 256);
  return 0;
}

// Rebuilds the whole image in the scratch buffer with the new track in place of the old one,
// then copies it back. Refused when the result would not load again.
int format_d88(DiskUnit& u, FloppyDrive& d, int track) {
  // All work happens in the scratch buffer, so a refusal by either size check returns before the
  // drive's image is touched.
  uint8_t* out = u.scratch.get();
  const uint8_t* img = d.image.get();
  // The header's first 0x20 bytes are kept and the whole table is cleared, so tracks not copied
  // below end up absent.
  std::memset(out, 0, kD88FirstTrack);
  std::memcpy(out, img, static_cast<size_t>(std::min(d.size, kD88TrackTable)));
  int64_t pos = kD88FirstTrack;
  // Pads each track to a 4-byte boundary, which is why each size check allows 3 extra bytes.
  auto round_up = [&] {
    while (pos % 4) out[pos++] = 0;
  };
  for (int t = 0; t < kDiskTrackIndices; ++t) {
    uint8_t* entry = out + kD88TrackTable + 4 * t;
    if (t == track) {
      int64_t need = 0;
      for (int i = 0; i < u.list_count; ++i)
        need += kD88HeaderSize + disk_sector_length(u.list[i].n);
      if (pos + need + 3 > kDiskMaxFileSize) return -1;
      // An empty sector list leaves the table entry at 0, so formatting with no sectors removes
      // the track.
      if (u.list_count == 0) continue;
      put_le32(entry, static_cast<uint32_t>(pos));
      for (int i = 0; i < u.list_count; ++i) {
        const DiskSector& s = u.list[i];
        int32_t length = disk_sector_length(s.n);
        uint8_t* h = out + pos;
        std::memset(h, 0, kD88HeaderSize);
        h[0] = s.c;
        h[1] = s.h;
        h[2] = s.r;
        h[3] = s.n;
        // Each header repeats the track's sector count, and the flag bytes use the same values
        // that disk_update_sector_flags writes and the readers test.
        put_le16(h + 4, static_cast<uint32_t>(u.list_count));
        h[7] = s.deleted ? 0x10 : 0x00;
        h[8] = s.crc_error ? 0xB0 : 0x00;
        put_le16(h + 14, static_cast<uint32_t>(length));
        copy_data(h + kD88HeaderSize, s, length);
        pos += kD88HeaderSize + length;
      }
      round_up();
      continue;
    }
    // Other tracks are copied whole in table order; one that is absent or runs past the image is
    // dropped from the rebuilt image.
    int64_t first = d88_track(d, t);
    if (first < 0) continue;
    int64_t length = d88_track_length(d, first);
    if (length <= 0) continue;
    if (pos + length + 3 > kDiskMaxFileSize) return -1;
    std::memcpy(out + pos, img + first, static_cast<size_t>(length));
    put_le32(entry, static_cast<uint32_t>(pos));
    pos += length;
    round_up();
  }
  // Updates the disk size field at 0x1C to the new length.
  put_le32(out + 0x1C, static_cast<uint32_t>(pos));
  std::memcpy(d.image.get(), out, static_cast<size_t>(pos));
  // When the image shrinks, the old tail is zeroed so the buffer past d.size stays clear, as
  // clear_image expects.
  if (pos < d.size) std::memset(d.image.get() + pos, 0, static_cast<size_t>(d.size - pos));
  d.size = static_cast<int32_t>(pos);
  d.image_used = std::max(d.image_used, d.size);
  return 0;
}

// The image checks: each returns an empty text for a sound layout, else what is wrong.
using Fault = std::string;

Fault fault(const char* format, ...) __attribute__((format(printf, 1, 2)));
Fault fault(const char* format, ...) {
  // Text longer than 159 characters is truncated by vsnprintf.
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A 2D image is whole 256-byte sectors, 16 to a track, and no more tracks than a drive has.
Fault check_2d(size_t size) {
  // Example: 327680 bytes is 1280 whole sectors and passes if the limit allows 80 tracks; 327681
  // is refused.
  if (size % 256 != 0) return fault("the file ends inside a sector (%zu bytes)", size);
  if (size > static_cast<size_t>(kDiskTrackIndices) * 4096)
    return fault("%zu bytes hold more than %d tracks", size, kDiskTrackIndices);
  return {};
}

Fault check_d88(const uint8_t* img, size_t size) {
  if (size < kD88FirstTrack)
    return fault("the file is shorter than the D88 header (%d bytes)", kD88FirstTrack);
  const uint32_t disk_size = get_le32(img + 0x1C);
  if (disk_size > size)
    return fault("the disk size field (%u bytes) runs past the end of the file (%zu bytes)",
                 disk_size, size);
  // Byte 0x1B of 0x00 gives 84 tracks, matching what recognise sets for the drive.
  const int tracks = img[0x1B] == 0x00 ? 84 : kDiskTrackIndices;
  // Some writers start the first track right after 160 entries: the table ends where the
  // lowest track begins.
  int64_t table_end = kD88FirstTrack;
  // Entries are read only while they lie before the lowest track start found so far. Example: a
  // first track at 0x2A0 stops the table after (0x2A0 - 0x20) / 4 = 160 entries.
  for (int t = 0; t < tracks && kD88TrackTable + 4 * (t + 1) <= table_end; ++t) {
    const int64_t first = get_le32(img + kD88TrackTable + 4 * t);
    if (first == 0) continue;
    if (first + kD88HeaderSize > static_cast<int64_t>(size))
      return fault("track %d starts past the end of the file", t);
    table_end = std::min(table_end, first);
    const int count = get_le16(img + first + 4);
    // Keeps a track within what the shared sector list can hold.
    if (count > kDiskMaxSectors) return fault("track %d has %d sectors", t, count);
    int64_t header = first;
    for (int i = 0; i < count; ++i) {
      if (header + kD88HeaderSize > static_cast<int64_t>(size))
        return fault("track %d: sector %d of %d runs past the end of the file", t, i + 1, count);
      const uint8_t* h = img + header;
      // Size codes above 3 are refused, so the layouts walked later only step by the lengths of
      // codes 0 to 3.
      if (h[3] > 3)
        return fault("track %d: sector R=%d has the size code N=%d (0 to 3 are read)", t, h[2],
                     h[3]);
      header += kD88HeaderSize + get_le16(h + 14);
      if (header > static_cast<int64_t>(size))
        return fault("track %d: sector %d of %d runs past the end of the file", t, i + 1, count);
    }
  }
  return {};
}

Fault check_dsk(const uint8_t* img, size_t size, bool extended) {
  if (size < kDskInfoSize)
    return fault("the file is shorter than the DSK header (%d bytes)", kDskInfoSize);
  const int cylinders = img[0x30], sides = img[0x31];
  if (sides != 1 && sides != 2) return fault("the disk has %d sides", sides);
  const int blocks = cylinders * sides;
  // The extended header has one size byte per track block, up to the end of its 256 bytes.
  if (extended && blocks > kDskInfoSize - 0x34)
    return fault("%d cylinders of %d sides are more tracks than the header holds", cylinders,
                 sides);
  const int64_t track_size = get_le16(img + 0x32);
  // A standard block must at least hold its Track-Info, otherwise the blocks would overlap.
  if (!extended && blocks > 0 && track_size < kDskInfoSize)
    return fault("the track size (%lld bytes) is smaller than a Track-Info block",
                 static_cast<long long>(track_size));
  int64_t block = kDskInfoSize;
  for (int b = 0; b < blocks; ++b) {
    // Messages name the track index the readers use, so on a one-sided image block b is track 2b.
    const int track = sides == 1 ? 2 * b : b;
    const int64_t block_size = extended ? img[0x34 + b] * 256 : track_size;
    if (block_size == 0) continue;
    if (block + block_size > static_cast<int64_t>(size))
      return fault("track %d runs past the end of the file", track);
    // Only a block of size 0 (above) is an unformatted track: a block that is there starts
    // with its Track-Info, else it is damaged.
    if (std::memcmp(img + block, kDskTrackInfo, 12) != 0)
      return fault("track %d does not start with \"Track-Info\"", track);
    const int count = img[block + 0x15];
    // The sector infos must stay inside the 256-byte Track-Info block.
    if (0x18 + 8 * count > kDskInfoSize) return fault("track %d has %d sectors", track, count);
    int64_t data = block + kDskInfoSize;
    for (int i = 0; i < count; ++i) {
      const uint8_t* info = img + block + 0x18 + 8 * i;
      if (info[3] > 3)
        return fault("track %d: sector R=%d has the size code N=%d (0 to 3 are read)", track,
                     info[2], info[3]);
      data += disk_sector_length(info[3]);
      if (data > static_cast<int64_t>(size))
        return fault("track %d: sector %d of %d runs past the end of the file", track, i + 1,
                     count);
    }
    block += block_size;
  }
  return {};
}

} // namespace

int disk_image_kind(const uint8_t* img, size_t size, int signature_kinds) {
  // Any value other than 1 means no signatures are looked for and every file is taken as 2D.
  if (signature_kinds != 1) return kDisk2D;
  if (size >= kSignatureLength) {
    // The extended signature is tested first; a file with neither signature is taken as D88 and
    // left to check_d88 to refuse.
    if (std::memcmp(img, kExtendedDskSignature, kSignatureLength) == 0) return kDiskExtendedDsk;
    if (std::memcmp(img, kDskSignature, kSignatureLength) == 0) return kDiskDsk;
  }
  return kDiskD88;
}

std::string disk_check_image(const uint8_t* img, size_t size, int kind) {
  // An empty file is refused before its kind is considered, so no layout check sees size 0.
  if (size == 0) return "the file is empty";
  switch (kind) {
  case kDisk2D: return check_2d(size);
  case kDiskD88: return check_d88(img, size);
  case kDiskDsk: return check_dsk(img, size, false);
  case kDiskExtendedDsk: return check_dsk(img, size, true);
  default: return "the kind of image is not known";
  }
}

void disk_clear_sector_fields(FloppyDrive& d) {
  d.sector_data = nullptr;
  d.sector_length = 0;
  d.sector_deleted = 0;
  d.sector_crc_error = 0;
  std::memset(d.sector_id, 0, sizeof d.sector_id);
  d.sector_count = 0;
  // A header of -1 turns disk_update_sector_flags into a no-op until a sector is found again.
  d.sector_header = -1;
}

int disk_list_track(Machine& m, int drive, int track) {
  DiskUnit& u = m.disk;
  // The list is emptied before any check, so a refused call never leaves sectors from an earlier
  // track for format to use.
  u.list_count = 0;
  if (!disk_valid_drive(drive)) return -1;
  const FloppyDrive& d = u.drive[drive];
  if (!d.image || !in_range(d, track)) return -1;
  switch (d.kind) {
  case kDisk2D: return list_2d(u, d, track);
  case kDiskD88: return list_d88(u, d, track);
  case kDiskDsk:
  case kDiskExtendedDsk: return list_dsk(u, d, track);
  default: return -1;
  }
}

int disk_find_sector(Machine& m, int drive, int track, int r, int compare_flags) {
  if (!disk_valid_drive(drive)) return -1;
  FloppyDrive& d = m.disk.drive[drive];
  // Cleared first, so a failed search leaves no earlier sector looking found.
  disk_clear_sector_fields(d);
  if (!d.image || !in_range(d, track)) return -1;
  const uint8_t* img = d.image.get();
  switch (d.kind) {
  case kDisk2D: {
    int64_t offset = static_cast<int64_t>(track) * 4096 + (r - 1) * 256;
    // Only R values 1 to 16 exist on 2D; the id is built from the track index as list_2d builds
    // it.
    if (r < 1 || r > 16 || offset >= d.size) return -1;
    const uint8_t id[4] = {static_cast<uint8_t>(track / 2), static_cast<uint8_t>(track % 2),
                           static_cast<uint8_t>(r), 1};
    return take_sector(d, id, offset, 256, false, false, -1, 16);
  }
  case kDiskD88: {
    int64_t header = d88_track(d, track);
    if (header < 0) return -1;
    int count = get_le16(img + header + 4);
    for (int i = 0; i < count && header + kD88HeaderSize <= d.size; ++i) {
      const uint8_t* h = img + header;
      int32_t data_size = get_le16(h + 14);
      // Returns the first matching header in track order; headers whose byte 6 is nonzero are
      // skipped as in list_d88.
      if (h[2] == r && side_matches(h[1], compare_flags) && h[6] == 0x00)
        return take_sector(d, h, header + kD88HeaderSize, data_size, h[7] != 0, (h[8] & 0xF0) != 0,
                           header, count);
      header += kD88HeaderSize + data_size;
    }
    return -1;
  }
  case kDiskDsk:
  case kDiskExtendedDsk: {
    int64_t block = dsk_track(d, track);
    if (block < 0) return -1;
    // On an extended image the track is refused unless Track-Info byte 0x12 holds 0 or 1 and byte
    // 0x13 holds 0 or 2.
    if (d.kind == kDiskExtendedDsk && ((img[block + 0x12] != 0 && img[block + 0x12] != 1) ||
                                       (img[block + 0x13] != 0 && img[block + 0x13] != 2)))
      return -1;
    int count = img[block + 0x15];
    int64_t data = block + 0x100;
    for (int i = 0; i < count; ++i) {
      int64_t info = block + 0x18 + 8 * i;
      if (info + 8 > d.size || data >= d.size) break;
      const uint8_t* s = img + info;
      int32_t length = disk_sector_length(s[3]);
      if (s[2] == r && side_matches(s[1], compare_flags))
        return take_sector(d, s, data, length, (s[5] & 0x40) != 0, dsk_crc_error(s[4], s[5]), info,
                           count);
      data += length;
    }
    return -1;
  }
  default: return -1;
  }
}

void disk_update_sector_flags(Machine& m, int drive) {
  if (!disk_valid_drive(drive)) return;
  FloppyDrive& d = m.disk.drive[drive];
  // Needs a sector found by disk_find_sector that has a flag location, so 2D images and cleared
  // fields are skipped.
  if (!d.sector_data || d.sector_header < 0) return;
  uint8_t* p = d.image.get() + d.sector_header;
  uint8_t before[2];
  if (d.kind == kDiskD88) {
    std::memcpy(before, p + 7, 2);
    p[7] = d.sector_deleted ? 0x10 : 0x00;
    p[8] = d.sector_crc_error ? 0xB0 : 0x00;
    // The image counts as modified only when the flag bytes actually change, so rewriting
    // identical flags asks no write-back question.
    if (std::memcmp(before, p + 7, 2) != 0) d.modified = 1;
  } else if (d.kind == kDiskDsk || d.kind == kDiskExtendedDsk) {
    // A sector written with a normal data mark loses an earlier deleted mark, as on D88.
    std::memcpy(before, p + 4, 2);
    // The CRC error sets a bit in both status bytes; dsk_crc_error reads a nonzero ST1 as an
    // error, and 0x40 reads back as deleted, so the flags round-trip.
    p[4] = d.sector_crc_error ? 0x20 : 0x00;
    p[5] =
        static_cast<uint8_t>((d.sector_deleted ? 0x40 : 0x00) | (d.sector_crc_error ? 0x20 : 0x00));
    if (std::memcmp(before, p + 4, 2) != 0) d.modified = 1;
  }
}

int disk_apply_format(Machine& m, int drive, int track) {
  if (!disk_valid_drive(drive)) return -1;
  DiskUnit& u = m.disk;
  FloppyDrive& d = u.drive[drive];
  if (!d.image || !in_range(d, track)) return -1;
  int result;
  switch (d.kind) {
  case kDisk2D: result = format_2d(u, d, track); break;
  // D88 formatting needs the scratch buffer; DSK images cannot be formatted and give -1.
  case kDiskD88: result = u.scratch ? format_d88(u, d, track) : -1; break;
  default: result = -1; break;
  }
  // The layout may have moved: whatever was found before no longer points at a sector.
  if (result == 0) disk_clear_sector_fields(d);
  return result;
}

} // namespace kite
