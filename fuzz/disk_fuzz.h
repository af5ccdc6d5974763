// Shared body of the disk image fuzz targets: an image of any content is checked as a load
// checks it, put in a drive (whether the check passed or not: the drive must hold any bytes
// safely) and every track is listed and searched; the first tracks that hold sectors are laid
// out as raw tracks, then one track is formatted.
// Bytes past the image's end are set to two different fillers in two runs: any difference
// in what comes out means something was read outside the image.
#pragma once

#include "disk/disk.h"
#include "machine/machine.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kite::fuzz {

inline Machine& fuzz_machine() {
  static Machine* m = [] {
    auto* machine = new Machine;
    disk_init(*machine);
    return machine;
  }();
  return *m;
}

inline void check(bool ok) {
  if (!ok) std::abort();
}

// Adds bytes to a running digest, eight at a time (a raw track is 6 KB: byte-wise hashing
// under the sanitizers would cost more than everything else the input goes through).
inline void digest(uint64_t& h, const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
}

// Raw tracks laid out per run. Laying out is the same for every track and reads only the
// listed sectors (checked below), but a crafted table can point all 164 tracks at one track:
// beyond a few, further tracks cost time and find nothing new.
constexpr int kLaidOutTracks = 8;

// A digest of everything a drive delivers for the image.
inline uint64_t deliver(Machine& m) {
  uint64_t out = 0xCBF29CE484222325ull;
  auto push = [&](int v) {
    uint8_t b = static_cast<uint8_t>(v);
    digest(out, &b, 1);
  };
  const FloppyDrive& d = m.disk.drive[0];
  const uint8_t* begin = d.image.get();
  const uint8_t* end = begin + d.size;
  int laid_out = 0;
  for (int t = 0; t < kDiskTrackIndices; ++t) {
    int n = disk_list_track(m, 0, t);
    push(n);
    // A track without sectors has nothing to find or lay out: the drive goes only as far as
    // the parsed image needs.
    if (m.disk.list_count == 0) continue;
    for (int i = 0; i < m.disk.list_count; ++i) {
      const DiskSector& s = m.disk.list[i];
      check(s.length >= 0 && s.data >= begin && s.data + s.length <= end);
      const uint8_t id[8] = {s.c, s.h, s.r, s.n, s.crc_high, s.crc_low, s.deleted, s.crc_error};
      digest(out, id, sizeof id);
      digest(out, s.data, static_cast<size_t>(s.length));
    }
    for (int r : {1, 9, 0xFF}) {
      for (int flags : {0, 1}) {
        int found = disk_find_sector(m, 0, t, r, flags);
        push(found);
        if (found < 0) continue;
        check(found <= 3 && d.sector_data >= begin && d.sector_data + d.sector_length <= end);
        digest(out, d.sector_data, static_cast<size_t>(d.sector_length));
      }
    }
    if (laid_out == kLaidOutTracks) continue;
    ++laid_out;
    fdc_build_raw_track(m, 0, t);
    check(m.disk.track_length == kDiskRawTrackLength);
    digest(out, m.disk.track_buffer.get(), static_cast<size_t>(m.disk.track_length));
  }
  return out;
}

// Puts the image into drive 0 with `filler` in the bytes past its end; false when it does not
// go in.
inline bool insert(Machine& m, const uint8_t* data, size_t size, int kinds, uint8_t filler) {
  if (!disk_insert_image(m, 0, data, size, kinds, 1)) return false;
  FloppyDrive& d = m.disk.drive[0];
  // A stray offset would come from a 16-bit size or count at most: beyond that it would be
  // far outside and land in the zeros anyway.
  int32_t window = std::min(kDiskImageBufferSize - d.size, 0x20000);
  std::memset(d.image.get() + d.size, filler, static_cast<size_t>(window));
  d.image_used = d.size + window;
  return true;
}

// A freshly written 16-sector track, parsed as Write track leaves it.
inline void parse_format(Machine& m, int cylinder, int head) {
  uint8_t* buf = m.disk.track_buffer.get();
  std::memset(buf, 0x4E, kDiskTrackBufferSize);
  int p = 80;
  for (int r = 1; r <= 16; ++r) {
    for (int i = 0; i < 3; ++i) buf[p++] = 0xF5;
    const uint8_t id[] = {0xFE,
                          static_cast<uint8_t>(cylinder),
                          static_cast<uint8_t>(head),
                          static_cast<uint8_t>(r),
                          1,
                          0xF7};
    std::memcpy(buf + p, id, sizeof id);
    p += sizeof id + 20;
    for (int i = 0; i < 3; ++i) buf[p++] = 0xF5;
    buf[p++] = 0xFB;
    std::memset(buf + p, 0xE5, 256);
    p += 256;
    buf[p++] = 0xF7;
    p += 20;
  }
  m.disk.track_length = kDiskRawTrackLength;
  fdc_parse_written_track(m);
}

inline int fuzz_image(const uint8_t* data, size_t size, int kinds) {
  Machine& m = fuzz_machine();
  // The check a load makes first answers any bytes (and refuses an empty image).
  const bool sound = disk_check_image(data, size, disk_image_kind(data, size, kinds)).empty();
  check(!sound || size > 0);

  // The run with zeros past the end comes second: the format below starts from it.
  if (!insert(m, data, size, kinds, 0xFF)) return 0;
  const uint64_t ones = deliver(m);
  check(insert(m, data, size, kinds, 0x00));
  check(deliver(m) == ones);
  if (size == 0) return 0;

  // Format one track chosen by the image, and list the result again.
  int track = data[size - 1] % kDiskTrackIndices;
  parse_format(m, track / 2, track % 2);
  if (disk_apply_format(m, 0, track) == 0) {
    const FloppyDrive& d = m.disk.drive[0];
    check(d.size > 0 && d.size <= kDiskMaxFileSize);
    // Kept from input to input: a 2D format may grow the image to 164 tracks.
    static std::vector<uint8_t> image;
    image.assign(d.image.get(), d.image.get() + d.size);
    check(insert(m, image.data(), image.size(), kinds, 0x00));
    check(disk_list_track(m, 0, track) == 16);
    // A D88 image is rebuilt around the new track: the drive still reads only inside it. (A 2D
    // image only has the track written in place, and past its end up to 164 tracks of zeros.)
    if (d.kind == kDiskD88) deliver(m);
  }
  return 0;
}

} // namespace kite::fuzz
