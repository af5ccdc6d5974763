// Image layouts: listing tracks, finding sectors, sector flags and formatting, over the 2D,
// D88 and CPC DSK layouts, including damaged images.
#include "disk/disk_fixture.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(DiskCrc, MatchesTheStandardCheckValues) {
  const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc_ccitt(text, sizeof text), 0x29B1);
  // The ID field of cylinder 0, head 0, sector 1, 512-byte sectors as a WD179x records it.
  const uint8_t id[] = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 2};
  EXPECT_EQ(crc_ccitt(id, sizeof id), 0xCA6F);
}

class AllLayouts : public ::testing::TestWithParam<Layout> {};

INSTANTIATE_TEST_SUITE_P(Disk, AllLayouts,
                         ::testing::Values(Layout::Raw2D, Layout::D88, Layout::Dsk,
                                           Layout::ExtendedDsk),
                         [](const auto& info) { return std::string(layout_name(info.param)); });

// The same disk in every layout lists the same IDs and finds the same data.
TEST_P(AllLayouts, ListsAndFindsTheSameSectors) {
  DiskMachine dm;
  dm.insert(0, standard_disk(40), GetParam());
  for (int t : {0, 1, 37, 79}) {
    SCOPED_TRACE(t);
    ASSERT_EQ(disk_list_track(dm.m, 0, t), 16);
    for (int i = 0; i < 16; ++i) {
      const DiskSector& s = dm.m.disk.list[i];
      EXPECT_EQ(s.c, t / 2);
      EXPECT_EQ(s.h, t % 2);
      EXPECT_EQ(s.r, i + 1);
      EXPECT_EQ(s.n, 1);
      ASSERT_EQ(s.length, 256);
      EXPECT_EQ(s.data[5], pattern_byte(t, i + 1, 5));
      const uint8_t id[8] = {0xA1, 0xA1, 0xA1, 0xFE, s.c, s.h, s.r, s.n};
      EXPECT_EQ((s.crc_high << 8) | s.crc_low, crc_ccitt(id, 8));
    }
    ASSERT_EQ(disk_find_sector(dm.m, 0, t, 9, 0), 1);
    const FloppyDrive& d = dm.drive(0);
    EXPECT_EQ(d.sector_length, 256);
    EXPECT_EQ(d.sector_data[255], pattern_byte(t, 9, 255));
    EXPECT_EQ(d.sector_id[0], t / 2);
    EXPECT_EQ(d.sector_id[2], 9);
    EXPECT_EQ(d.sector_count, 16);
    EXPECT_EQ(disk_find_sector(dm.m, 0, t, 17, 0), -1);
    EXPECT_EQ(d.sector_data, nullptr);
    EXPECT_EQ(d.sector_length, 0);
  }
  // Past the last cylinder of the image, and past the drive's track indices.
  EXPECT_EQ(disk_list_track(dm.m, 0, 80), -1);
  EXPECT_EQ(disk_find_sector(dm.m, 0, 80, 1, 0), -1);
  EXPECT_EQ(disk_list_track(dm.m, 0, 164), -1);
  EXPECT_EQ(disk_list_track(dm.m, 0, -1), -1);
}

TEST_P(AllLayouts, FormattingStoresTheTrackWhereTheLayoutTakesIt) {
  DiskMachine dm;
  dm.insert(0, standard_disk(40), GetParam());
  // A parsed 16-sector track for track index 3 (cylinder 1, side 1) with new data.
  std::vector<uint8_t> data(16 * 256);
  DiskUnit& u = dm.m.disk;
  u.list_count = 16;
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 256; ++k) data[i * 256 + k] = static_cast<uint8_t>(0xE5 ^ i ^ k);
    u.list[i] =
        DiskSector{1, 1, static_cast<uint8_t>(i + 1), 1, 0, 0, 0, 0, data.data() + i * 256, 256};
  }
  int result = disk_apply_format(dm.m, 0, 3);
  bool takes_format = GetParam() == Layout::Raw2D || GetParam() == Layout::D88;
  ASSERT_EQ(result, takes_format ? 0 : -1);
  if (!takes_format) return;
  for (int r = 1; r <= 16; ++r) {
    ASSERT_EQ(disk_find_sector(dm.m, 0, 3, r, 0), 1);
    EXPECT_EQ(dm.drive(0).sector_data[7], static_cast<uint8_t>(0xE5 ^ (r - 1) ^ 7));
  }
  // The tracks around it are untouched.
  for (int t : {2, 4, 79}) {
    ASSERT_EQ(disk_find_sector(dm.m, 0, t, 16, 0), 1);
    EXPECT_EQ(dm.drive(0).sector_data[200], pattern_byte(t, 16, 200));
  }
}

// The side compare: with compare flags set, only IDs whose H bit 0 equals the S flag match.
TEST(DiskImage, SideCompareSelectsSectorsByTheirHeadNumber) {
  TestDisk disk = standard_disk(2);
  // Track index 2 carries IDs with H = 1 (a disk recorded with swapped head numbers).
  for (TestSector& s : disk[2]) s.h = 1;
  struct Case {
    int flags;
    int expected;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {3, 1}, {2, -1}};
  for (Layout layout : {Layout::D88, Layout::Dsk, Layout::ExtendedDsk}) {
    DiskMachine dm;
    dm.insert(0, disk, layout);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(layout_name(layout)) + " flags " + std::to_string(c.flags));
      EXPECT_EQ(disk_find_sector(dm.m, 0, 2, 5, c.flags), c.expected);
    }
  }
  // 2D images have no ID fields to compare: the sector is always there.
  DiskMachine dm;
  dm.insert(0, disk, Layout::Raw2D);
  EXPECT_EQ(disk_find_sector(dm.m, 0, 2, 5, 2), 1);
}

TEST(DiskImage, FlagsComeFromEachLayoutsOwnFields) {
  TestDisk disk = standard_disk(1);
  disk[0][1].deleted = true;
  disk[0][2].crc_error = true;
  disk[0][3].deleted = disk[0][3].crc_error = true;
  for (Layout layout : {Layout::D88, Layout::Dsk, Layout::ExtendedDsk}) {
    SCOPED_TRACE(layout_name(layout));
    DiskMachine dm;
    dm.insert(0, disk, layout);
    const int expect_deleted[] = {0, 1, 0, 1, 0};
    const int expect_crc[] = {0, 0, 1, 1, 0};
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(disk_find_sector(dm.m, 0, 0, i + 1, 0), 1);
      EXPECT_EQ(dm.drive(0).sector_deleted, expect_deleted[i]) << i;
      EXPECT_EQ(dm.drive(0).sector_crc_error, expect_crc[i]) << i;
    }
    ASSERT_EQ(disk_list_track(dm.m, 0, 0), 16);
    EXPECT_TRUE(dm.m.disk.list[3].deleted && dm.m.disk.list[3].crc_error);
  }
}

// DSK status bytes: deleted is ST2 bit 6; a CRC error is any ST1, or ST2 other than 0 or 40h.
TEST(DiskImage, DskStatusBytesDecideTheFlags) {
  struct Case {
    uint8_t st1, st2;
    int deleted, crc;
  };
  const Case cases[] = {{0x00, 0x00, 0, 0}, {0x00, 0x40, 1, 0}, {0x20, 0x20, 0, 1},
                        {0x00, 0x60, 1, 1}, {0x01, 0x00, 0, 1}, {0x00, 0x01, 0, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image = image_dsk(standard_disk(1), false);
    image[0x100 + 0x18 + 4] = c.st1;
    image[0x100 + 0x18 + 5] = c.st2;
    DiskMachine dm;
    dm.insert(0, image, Layout::Dsk);
    ASSERT_EQ(disk_find_sector(dm.m, 0, 0, 1, 0), 1);
    EXPECT_EQ(dm.drive(0).sector_deleted, c.deleted) << int(c.st1) << "/" << int(c.st2);
    EXPECT_EQ(dm.drive(0).sector_crc_error, c.crc) << int(c.st1) << "/" << int(c.st2);
  }
}

TEST(DiskImage, D88MediaTypeDecidesTheTrackCount) {
  TestDisk disk = standard_disk(82);
  struct Case {
    uint8_t media;
    int tracks;
  };
  for (Case c : {Case{0x00, 84}, Case{0x10, 164}, Case{0x20, 164}}) {
    DiskMachine dm;
    dm.insert(0, image_d88(disk, c.media), Layout::D88);
    EXPECT_EQ(dm.drive(0).image_tracks, c.tracks);
    EXPECT_EQ(disk_list_track(dm.m, 0, 83), 16);
    EXPECT_EQ(disk_list_track(dm.m, 0, 84), c.tracks > 84 ? 16 : -1) << int(c.media);
    EXPECT_EQ(disk_find_sector(dm.m, 0, 84, 1, 0), c.tracks > 84 ? 1 : -1) << int(c.media);
  }
}

TEST(DiskImage, SingleDensitySectorsAreNeverFound) {
  TestDisk disk = standard_disk(1);
  disk[0][0].single_density = true;
  DiskMachine dm;
  dm.insert(0, disk, Layout::D88);
  EXPECT_EQ(disk_find_sector(dm.m, 0, 0, 1, 0), -1);
  EXPECT_EQ(disk_find_sector(dm.m, 0, 0, 2, 0), 1);
  ASSERT_EQ(disk_list_track(dm.m, 0, 0), 15);
  EXPECT_EQ(dm.m.disk.list[0].r, 2);
}

// An extended image holds a data rate and recording mode per track; other values never match.
TEST(DiskImage, ExtendedDskTrackModesOutsideTheControllersAreNotFound) {
  struct Case {
    uint8_t rate, mode;
    int found;
  };
  const Case cases[] = {{0, 0, 1}, {1, 2, 1}, {2, 0, -1}, {0, 1, -1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image = image_dsk(standard_disk(1), true);
    image[0x100 + 0x12] = c.rate;
    image[0x100 + 0x13] = c.mode;
    DiskMachine dm;
    dm.insert(0, image, Layout::ExtendedDsk);
    EXPECT_EQ(disk_find_sector(dm.m, 0, 0, 1, 0), c.found) << int(c.rate) << "/" << int(c.mode);
  }
}

// A one-sided DSK holds side-0 blocks only; an extended image may leave a track unformatted,
// and the tracks after it are still found.
TEST(DiskImage, DskTrackBlocksFollowSidesAndAbsentTracks) {
  TestDisk disk = standard_disk(3);
  for (int t = 1; t < 6; t += 2) disk[t].clear();
  DiskMachine one;
  one.insert(0, image_dsk(disk, false, 1), Layout::Dsk);
  EXPECT_EQ(disk_list_track(one.m, 0, 4), 16);
  EXPECT_EQ(one.m.disk.list[0].data[1], pattern_byte(4, 1, 1));
  EXPECT_EQ(disk_list_track(one.m, 0, 1), -1);

  TestDisk gap = standard_disk(3);
  gap[2].clear();
  DiskMachine ext;
  ext.insert(0, image_dsk(gap, true), Layout::ExtendedDsk);
  EXPECT_EQ(disk_list_track(ext.m, 0, 2), -1);
  ASSERT_EQ(disk_find_sector(ext.m, 0, 3, 4, 0), 1);
  EXPECT_EQ(ext.drive(0).sector_data[9], pattern_byte(3, 4, 9));
}

// Damaged images: nothing is read outside the image, missing parts are simply missing.
TEST(DiskImage, DamagedImagesGiveMissingTracksOrShortSectors) {
  std::vector<uint8_t> d88 = image_d88(standard_disk(2));
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    Layout layout;
    int track;
    int listed; // entries listed, or -1
  };
  std::vector<Case> cases;
  {
    auto img = d88;
    put32(img, 0x20 + 4 * 1, 0x7FFFFFF0); // track offset far outside
    cases.push_back({"D88 track offset outside", img, Layout::D88, 1, -1});
  }
  {
    auto img = d88;
    img.resize(0x2B0 + 5 * (16 + 256) + 8); // cut inside the sixth header of track 0
    cases.push_back({"D88 cut inside a header", img, Layout::D88, 0, 5});
  }
  {
    auto img = d88;
    put16(img, 0x2B0 + 4, 0); // no sectors on track 0
    cases.push_back({"D88 zero sector count", img, Layout::D88, 0, -1});
  }
  {
    auto img = d88;
    img.resize(0x20 + 4); // the table ends after track 0's entry
    cases.push_back({"D88 table cut short", img, Layout::D88, 1, -1});
  }
  {
    auto img = image_dsk(standard_disk(2), false);
    img[0x31] = 3;
    cases.push_back({"DSK three sides", img, Layout::Dsk, 0, -1});
  }
  {
    auto img = image_dsk(standard_disk(2), false);
    img[0x100 + 0x1100 + 1] = 'X'; // second block's "Track-Info" spoiled
    cases.push_back({"DSK bad Track-Info", img, Layout::Dsk, 1, -1});
  }
  {
    auto img = image_dsk(standard_disk(2), true);
    img.resize(0x100 + 0x100 + 3 * 256 + 10); // data of sector 4 starts inside, 5 does not
    cases.push_back({"Extended DSK cut in the data", img, Layout::ExtendedDsk, 0, 4});
  }
  {
    auto img = image_dsk(standard_disk(2), true);
    img.resize(200);
    cases.push_back({"DSK shorter than its Disk-Info", img, Layout::ExtendedDsk, 0, -1});
  }
  {
    auto img = image_2d(standard_disk(1));
    img.resize(4096 + 3 * 256 + 100);
    cases.push_back({"2D cut in a sector", img, Layout::Raw2D, 1, 4});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskMachine dm;
    dm.insert(0, c.image, c.layout);
    const FloppyDrive& d = dm.drive(0);
    EXPECT_EQ(disk_list_track(dm.m, 0, c.track), c.listed);
    for (int i = 0; i < dm.m.disk.list_count; ++i) {
      const DiskSector& s = dm.m.disk.list[i];
      EXPECT_LE(s.data + s.length, d.image.get() + d.size);
    }
    for (int r = 1; r <= 16; ++r) {
      if (disk_find_sector(dm.m, 0, c.track, r, 0) >= 0) {
        EXPECT_LE(d.sector_data + d.sector_length, d.image.get() + d.size) << r;
      }
    }
  }
}

// A track may claim more sectors than the list holds: the list keeps the first 256.
TEST(DiskImage, SectorListIsCappedAt256Entries) {
  TestDisk disk(2);
  for (int i = 0; i < 300; ++i) {
    TestSector s;
    s.r = static_cast<uint8_t>(i);
    s.n = 0;
    s.data.assign(4, static_cast<uint8_t>(i));
    disk[0].push_back(s);
  }
  DiskMachine dm;
  dm.insert(0, disk, Layout::D88);
  EXPECT_EQ(disk_list_track(dm.m, 0, 0), 256);
  EXPECT_EQ(dm.m.disk.list[255].data[0], 255);
  // Sector search still walks the whole track.
  ASSERT_EQ(disk_find_sector(dm.m, 0, 0, 7, 0), 0);
  EXPECT_EQ(dm.drive(0).sector_count, 300);
}

TEST(DiskImage, WrittenFlagsAreStoredInTheSectorHeader) {
  struct Case {
    int deleted, crc;
    uint8_t d88_deleted, d88_status, st1, st2;
  };
  const Case cases[] = {{0, 0, 0x00, 0x00, 0x00, 0x00},
                        {1, 0, 0x10, 0x00, 0x00, 0x40},
                        {0, 1, 0x00, 0xB0, 0x20, 0x20},
                        {1, 1, 0x10, 0xB0, 0x20, 0x60}};
  for (const Case& c : cases) {
    TestDisk disk = standard_disk(1);
    disk[0][2].deleted = true; // a normal write replaces an old deleted mark
    for (Layout layout : {Layout::D88, Layout::Dsk}) {
      SCOPED_TRACE(std::string(layout_name(layout)) + " " + std::to_string(c.deleted) +
                   std::to_string(c.crc));
      DiskMachine dm;
      dm.insert(0, disk, layout);
      ASSERT_EQ(disk_find_sector(dm.m, 0, 0, 3, 0), 1);
      dm.drive(0).sector_deleted = c.deleted;
      dm.drive(0).sector_crc_error = c.crc;
      disk_update_sector_flags(dm.m, 0);
      const uint8_t* img = dm.drive(0).image.get();
      if (layout == Layout::D88) {
        size_t header = 0x2B0 + 2 * (16 + 256);
        EXPECT_EQ(img[header + 7], c.d88_deleted);
        EXPECT_EQ(img[header + 8], c.d88_status);
      } else {
        size_t info = 0x100 + 0x18 + 2 * 8;
        EXPECT_EQ(img[info + 4], c.st1);
        EXPECT_EQ(img[info + 5], c.st2);
      }
      ASSERT_EQ(disk_find_sector(dm.m, 0, 0, 3, 0), 1);
      EXPECT_EQ(dm.drive(0).sector_deleted, c.deleted);
      EXPECT_EQ(dm.drive(0).sector_crc_error, c.crc);
    }
  }
}

// Fills the sector list as a parsed Write track would leave it.
void set_format_list(DiskUnit& u, std::vector<uint8_t>& data, int count, int c, int h, int n) {
  int length = 128 << n;
  data.assign(static_cast<size_t>(count) * length, 0);
  u.list_count = count;
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < length; ++k) data[i * length + k] = static_cast<uint8_t>(i * 3 + k);
    u.list[i] = DiskSector{static_cast<uint8_t>(c),
                           static_cast<uint8_t>(h),
                           static_cast<uint8_t>(i + 1),
                           static_cast<uint8_t>(n),
                           0,
                           0,
                           0,
                           0,
                           data.data() + i * length,
                           length};
  }
}

TEST(DiskFormat, TwoDTakesOnlyItsOwnSixteenSectorLayout) {
  struct Case {
    const char* what;
    void (*spoil)(DiskUnit&);
    int result;
  };
  const Case cases[] = {
      {"16 sectors", [](DiskUnit&) {}, 0},
      {"17th sector R=17 with a CRC error",
       [](DiskUnit& u) {
         u.list[16] = u.list[15];
         u.list[16].r = 17;
         u.list[16].crc_error = 1;
         u.list_count = 17;
       },
       0},
      {"17th sector without a CRC error",
       [](DiskUnit& u) {
         u.list[16] = u.list[15];
         u.list[16].r = 17;
         u.list_count = 17;
       },
       -1},
      {"15 sectors", [](DiskUnit& u) { u.list_count = 15; }, -1},
      {"wrong cylinder", [](DiskUnit& u) { u.list[4].c = 9; }, -1},
      {"wrong head", [](DiskUnit& u) { u.list[4].h = 1; }, -1},
      {"512-byte sector", [](DiskUnit& u) { u.list[4].n = 2; }, -1},
      {"deleted mark", [](DiskUnit& u) { u.list[4].deleted = 1; }, -1},
      {"CRC error on R=5", [](DiskUnit& u) { u.list[4].crc_error = 1; }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskMachine dm;
    dm.insert(0, standard_disk(40), Layout::Raw2D);
    std::vector<uint8_t> data;
    set_format_list(dm.m.disk, data, 16, 3, 0, 1);
    c.spoil(dm.m.disk);
    EXPECT_EQ(disk_apply_format(dm.m, 0, 6), c.result);
  }
  // Formatting beyond the end of a short image grows it.
  DiskMachine dm;
  dm.insert(0, standard_disk(2), Layout::Raw2D);
  std::vector<uint8_t> data;
  set_format_list(dm.m.disk, data, 16, 5, 1, 1);
  ASSERT_EQ(disk_apply_format(dm.m, 0, 11), 0);
  EXPECT_EQ(dm.drive(0).size, 12 * 4096);
  ASSERT_EQ(disk_find_sector(dm.m, 0, 11, 2, 0), 1);
  EXPECT_EQ(dm.drive(0).sector_data[10], static_cast<uint8_t>(3 + 10));
  ASSERT_EQ(disk_find_sector(dm.m, 0, 6, 1, 0), 1);
  EXPECT_EQ(dm.drive(0).sector_data[10], 0);
}

TEST(DiskFormat, D88RebuildMovesTheFollowingTracksAndKeepsTheRest) {
  TestDisk disk = standard_disk(3);
  disk[4].clear(); // a missing track stays missing
  disk[0][5].deleted = true;
  disk[0][6].crc_error = true;
  DiskMachine dm;
  dm.insert(0, disk, Layout::D88);
  std::vector<uint8_t> before(dm.drive(0).image.get(), dm.drive(0).image.get() + 32);
  // Track index 1 becomes five 1024-byte sectors: 5 * (16 + 1024) replaces 16 * (16 + 256).
  std::vector<uint8_t> data;
  set_format_list(dm.m.disk, data, 5, 0, 1, 3);
  dm.m.disk.list[2].deleted = 1;
  ASSERT_EQ(disk_apply_format(dm.m, 0, 1), 0);

  const FloppyDrive& d = dm.drive(0);
  std::vector<uint8_t> image(d.image.get(), d.image.get() + d.size);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 0x1C, image.begin()));
  EXPECT_EQ(get32(image, 0x1C), static_cast<uint32_t>(d.size));
  uint32_t track0 = 0x2B0, track1 = track0 + 16 * (16 + 256), track2 = track1 + 5 * (16 + 1024);
  EXPECT_EQ(get32(image, 0x20), track0);
  EXPECT_EQ(get32(image, 0x24), track1);
  EXPECT_EQ(get32(image, 0x28), track2);
  EXPECT_EQ(get32(image, 0x30), 0u);
  EXPECT_EQ(d.size, static_cast<int>(track2 + 3 * 16 * (16 + 256)));
  // The new track's headers.
  EXPECT_EQ(get16(image, track1 + 4), 5u);
  EXPECT_EQ(image[track1 + 3], 3);
  EXPECT_EQ(get16(image, track1 + 14), 1024u);
  EXPECT_EQ(image[track1 + 2 * 1040 + 7], 0x10);
  ASSERT_EQ(disk_find_sector(dm.m, 0, 1, 4, 0), 3);
  EXPECT_EQ(d.sector_length, 1024);
  EXPECT_EQ(d.sector_data[1000], static_cast<uint8_t>(9 + 1000));
  // Other tracks with their flags, after the move.
  ASSERT_EQ(disk_find_sector(dm.m, 0, 0, 6, 0), 1);
  EXPECT_EQ(d.sector_deleted, 1);
  ASSERT_EQ(disk_find_sector(dm.m, 0, 0, 7, 0), 1);
  EXPECT_EQ(d.sector_crc_error, 1);
  ASSERT_EQ(disk_find_sector(dm.m, 0, 5, 16, 0), 1);
  EXPECT_EQ(d.sector_data[77], pattern_byte(5, 16, 77));
  EXPECT_EQ(disk_list_track(dm.m, 0, 4), -1);

  // An empty list removes the track.
  dm.m.disk.list_count = 0;
  ASSERT_EQ(disk_apply_format(dm.m, 0, 1), 0);
  EXPECT_EQ(disk_list_track(dm.m, 0, 1), -1);
  EXPECT_EQ(disk_list_track(dm.m, 0, 2), 16);
}

// A rebuilt image that would be too big to load again is refused and the image kept.
TEST(DiskFormat, D88RefusesAnImageThatWouldNotLoadAgain) {
  TestDisk disk = standard_disk(1);
  // Track 0 holds one sector of 60000 bytes, and every track index points at it.
  disk[0].resize(1);
  disk[0][0].data.assign(60000, 0x11);
  std::vector<uint8_t> image = image_d88(disk, 0x20);
  for (int t = 1; t < 164; ++t) put32(image, 0x20 + 4 * t, 0x2B0);
  DiskMachine dm;
  dm.insert(0, image, Layout::D88);
  std::vector<uint8_t> data;
  set_format_list(dm.m.disk, data, 16, 0, 0, 1);
  EXPECT_EQ(disk_apply_format(dm.m, 0, 0), -1);
  EXPECT_EQ(dm.drive(0).size, static_cast<int>(image.size()));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), dm.drive(0).image.get()));
}

} // namespace
} // namespace kite::test
