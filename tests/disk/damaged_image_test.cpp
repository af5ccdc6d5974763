// Damaged, empty, crafted and misnamed disk images: each is refused with a message that names
// the file and what is wrong (the system's reason when it cannot be read), and the drive
// keeps the disk it had.
#include "disk/disk_fixture.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

enum class What { Bytes, Folder, Device, Missing };

struct DamagedDisk {
  const char* what;
  const char* name; // the extension decides 2D or the others, as the menus do
  std::vector<uint8_t> bytes;
  std::string message; // after "<path>: "
  What file = What::Bytes;
};

std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

template <typename Edit> std::vector<uint8_t> edited(std::vector<uint8_t> image, Edit edit) {
  edit(image);
  return image;
}

// Offsets in the D88 of image_d88(standard_disk(2)): track 0 first at 2B0h, each of its
// sectors a 16-byte header and 256 bytes.
constexpr size_t kD88Track0 = 0x2B0;
constexpr size_t kD88Sector = 16 + 256;

std::vector<DamagedDisk> damaged_disks() {
  const std::vector<uint8_t> d88 = image_d88(standard_disk(2));
  const std::vector<uint8_t> dsk = image_dsk(standard_disk(2), false);
  const std::vector<uint8_t> edsk = image_dsk(standard_disk(2), true);
  const std::vector<uint8_t> random = noise(300000, 7);
  return {
      {"empty 2D", "a.2d", {}, "Disk image file format error - the file is empty"},
      {"2D of one byte",
       "a.2d",
       {0xE5},
       "Disk image file format error - the file ends inside a "
       "sector (1 bytes)"},
      {"2D cut inside a sector", "a.2d", std::vector<uint8_t>(4096 + 100, 0xE5),
       "Disk image file format error - the file ends inside a sector (4196 bytes)"},
      {"2D of 165 tracks", "a.2d", std::vector<uint8_t>(165 * 4096, 0xE5),
       "Disk image file format error - 675840 bytes hold more than 164 tracks"},
      {"empty D88", "a.d88", {}, "Disk image file format error - the file is empty"},
      {"D88 of one byte",
       "a.d88",
       {0},
       "Disk image file format error - the file is shorter "
       "than the D88 header (688 bytes)"},
      {"D88 cut short", "a.d88", std::vector<uint8_t>(d88.begin(), d88.begin() + 5000),
       "Disk image file format error - the disk size field (" + std::to_string(d88.size()) +
           " bytes) runs past the end of the file (5000 bytes)"},
      {"D88 track offset past the end", "a.d20",
       edited(d88, [](auto& v) { put32(v, 0x20 + 4 * 3, 0x100000); }),
       "Disk image file format error - track 3 starts past the end of the file"},
      {"D88 sector count FFFFh", "a.d77",
       edited(d88, [](auto& v) { put16(v, kD88Track0 + 4, 0xFFFF); }),
       "Disk image file format error - track 0 has 65535 sectors"},
      {"D88 size code N = FFh", "a.d88",
       edited(d88, [](auto& v) { v[kD88Track0 + 2 * kD88Sector + 3] = 0xFF; }),
       "Disk image file format error - track 0: sector R=3 has the size code N=255 (0 to 3 are "
       "read)"},
      {"D88 sector data past the end", "a.d88",
       edited(d88, [](auto& v) { put16(v, kD88Track0 + 14, 0xF000); }),
       "Disk image file format error - track 0: sector 1 of 16 runs past the end of the file"},
      {"random bytes as D88", "a.d88", random,
       "Disk image file format error - the disk size field (" +
           std::to_string(get32(random, 0x1C)) +
           " bytes) runs past the end of the file (300000 bytes)"},
      {"DSK of three sides", "a.dsk", edited(dsk, [](auto& v) { v[0x31] = 3; }),
       "Disk image file format error - the disk has 3 sides"},
      {"DSK of 255 cylinders", "a.dsk", edited(dsk, [](auto& v) { v[0x30] = 255; }),
       "Disk image file format error - track 4 runs past the end of the file"},
      {"extended DSK of 255 tracks", "a.dsk",
       edited(edsk, [](auto& v) { v[0x30] = 255, v[0x31] = 1; }),
       "Disk image file format error - 255 cylinders of 1 sides are more tracks than the "
       "header holds"},
      {"DSK cut short", "a.dsk", std::vector<uint8_t>(dsk.begin(), dsk.end() - 1),
       "Disk image file format error - track 3 runs past the end of the file"},
      {"DSK track of 30 sectors", "a.dsk", edited(dsk, [](auto& v) { v[0x100 + 0x15] = 30; }),
       "Disk image file format error - track 0 has 30 sectors"},
      {"extended DSK size code N = 6", "a.dsk",
       edited(edsk, [](auto& v) { v[0x100 + 0x18 + 8 * 4 + 3] = 6; }),
       "Disk image file format error - track 0: sector R=5 has the size code N=6 (0 to 3 are "
       "read)"},
      // Only an extended image's block of size 0 is an unformatted track; a block without
      // its Track-Info is damaged.
      {"DSK track without its Track-Info", "a.dsk",
       edited(dsk, [](auto& v) { v[0x100 + 0x1100 + 1] = 'X'; }),
       "Disk image file format error - track 1 does not start with \"Track-Info\""},
      {"extended DSK track without its Track-Info", "a.dsk",
       edited(edsk, [](auto& v) { std::fill_n(v.begin() + 0x100, 12, 0); }),
       "Disk image file format error - track 0 does not start with \"Track-Info\""},
      {"DSK of one byte too short for its header", "a.dsk",
       std::vector<uint8_t>(dsk.begin(), dsk.begin() + 200),
       "Disk image file format error - the file is shorter than the DSK header (256 bytes)"},
      {"missing",
       "gone.d88",
       {},
       "Disk image file read open error (No such file or directory)",
       What::Missing},
      {"a folder", "d.d88", {}, "Disk image file read open error (Is a directory)", What::Folder},
      {"/dev/zero",
       "z.2d",
       {},
       "Disk image file read open error (not a regular file)",
       What::Device},
  };
}

TEST(DamagedDiskImage, RefusedWithTheFileNamedAndTheDriveAsItWas) {
  TempDir dir;
  const std::vector<uint8_t> good = image_2d(standard_disk(2));
  const std::string before = (dir / "before.2d").string();
  ASSERT_TRUE(write_file(before, good));
  for (const DamagedDisk& c : damaged_disks()) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir / c.name).string();
    fs::remove_all(path);
    switch (c.file) {
    case What::Bytes: ASSERT_TRUE(write_file(path, c.bytes)); break;
    case What::Folder: fs::create_directory(path); break;
    case What::Device: fs::create_symlink("/dev/zero", path); break;
    case What::Missing: break;
    }
    const int kinds = fs::path(path).extension() == ".2d" ? 0 : 1;
    for (int silent : {0, 1}) {
      DiskMachine dm;
      ASSERT_EQ(disk_load(dm.m, 0, before, 0, 0, 0), 1);
      dm.drive(0).modified = 1; // a change would ask about it; a refused file asks nothing
      EXPECT_EQ(disk_change(dm.m, 0, path, kinds, silent, 0), 0);
      if (silent) {
        EXPECT_TRUE(dm.front.messages.empty());
      } else {
        ASSERT_EQ(dm.front.messages.size(), 1u);
        EXPECT_EQ(dm.front.messages[0].text, path + ": " + c.message);
        EXPECT_EQ(dm.front.messages[0].title, "DISK UNIT");
      }
      const FloppyDrive& d = dm.drive(0);
      EXPECT_EQ(d.kind, kDisk2D);
      EXPECT_EQ(d.size, static_cast<int>(good.size()));
      EXPECT_EQ(d.modified, 1);
      EXPECT_STREQ(d.file_name, before.c_str());
      EXPECT_TRUE(std::equal(good.begin(), good.end(), d.image.get()));
    }
    // The change dialog's check gives the same message before it empties the drive.
    DiskMachine check;
    EXPECT_EQ(disk_check_file(check.m, path, kinds), 0);
    ASSERT_EQ(check.front.messages.size(), 1u);
    EXPECT_EQ(check.front.messages[0].text, path + ": " + c.message);
  }
}

// Every image the drives are tested with passes the checks, and so do the layouts that real
// writers produce: a D88 whose first track follows a table of 160 entries, an extended DSK
// with an unformatted track, a 40-cylinder 2D.
TEST(DamagedDiskImage, SoundLayoutsPass) {
  std::vector<uint8_t> short_table = image_d88(standard_disk(2), 0x10);
  // Drop the four last table entries: the tracks move up by 16 bytes.
  short_table.erase(short_table.begin() + 0x2A0, short_table.begin() + 0x2B0);
  for (int t = 0; t < 4; ++t) {
    const uint32_t offset = get32(short_table, 0x20 + 4 * t);
    if (offset) put32(short_table, 0x20 + 4 * t, offset - 16);
  }
  put32(short_table, 0x1C, static_cast<uint32_t>(short_table.size()));
  TestDisk gap = standard_disk(2);
  gap[2].clear();
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    int kinds;
  };
  const Case cases[] = {
      {"2D", image_2d(standard_disk(40)), 0},
      {"D88", image_d88(standard_disk(2)), 1},
      {"D88 of 2DD media", image_d88(standard_disk(2), 0x10), 1},
      {"D88 with a 160-entry table", short_table, 1},
      {"D88 without tracks", std::vector<uint8_t>(0x2B0, 0), 1},
      {"DSK", image_dsk(standard_disk(2), false), 1},
      {"one-sided DSK", image_dsk(standard_disk(2), false, 1), 1},
      {"extended DSK with an unformatted track", image_dsk(gap, true), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int kind = disk_image_kind(c.image.data(), c.image.size(), c.kinds);
    EXPECT_EQ(disk_check_image(c.image.data(), c.image.size(), kind), "");
  }
}

} // namespace
} // namespace kite::test
