// The disk controller over the drives and their images, driven as a program drives it: seeks
// with verify, the step limit of the image, sector reads and writes, Read address, Read track
// and Write track. The controller's own logic is tested alone in tests/chips.
#include "disk/disk_fixture.h"
#include "support/raw_track.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

constexpr int kBusy = 0x01, kDrq = 0x02, kCrc = 0x08, kNotFound = 0x10, kHead = 0x20,
              kProtect = 0x40;

// Status while idle, without the random index pulse.
int idle_status(DiskMachine& dm) { return dm.status() & ~kDrq; }

// Seeks with rate 0 and waits until the command has ended.
void seek_to(DiskMachine& dm, int cylinder, int verify = 0) {
  dm.set_data_register(cylinder);
  dm.command(0x10 | verify);
  for (int i = 0; i < 300 && (dm.status() & kBusy); ++i) dm.advance(24000);
}

TEST(Fdc, SeekToTheCurrentCylinderDoesNothing) {
  DiskMachine dm;
  TestDisk disk = standard_disk(10);
  for (TestSector& s : disk[6]) s.c = 9; // a verify here would fail
  dm.insert(0, disk, Layout::D88);
  dm.select(0);
  seek_to(dm, 3);
  dm.set_data_register(3);
  dm.command(0x14); // Seek with verify
  EXPECT_EQ(idle_status(dm), 0x00);
  EXPECT_EQ(dm.head(0).seek_error, 0);
}

TEST(Fdc, VerifyChecksTheCylinderOfTheIdsUnderTheHead) {
  TestDisk disk = standard_disk(10);
  for (TestSector& s : disk[8]) s.c = 7; // cylinder 4 side 0 carries IDs of cylinder 7
  struct Case {
    int cylinder, side;
    bool error;
  };
  for (Case c : {Case{3, 0, false}, Case{4, 1, false}, Case{4, 0, true}, Case{12, 0, true}}) {
    DiskMachine dm;
    dm.insert(0, disk, Layout::D88);
    dm.select(0);
    dm.set_side(c.side);
    seek_to(dm, c.cylinder, 0x04);
    EXPECT_EQ(idle_status(dm) & kNotFound, c.error ? kNotFound : 0) << c.cylinder << "/" << c.side;
  }
}

TEST(Fdc, SteppingStaysOnTheDisk) {
  DiskMachine dm;
  dm.insert(0, standard_disk(42), Layout::D88); // media 00h: 84 track indices, cylinders 0-41
  dm.select(0);
  seek_to(dm, 41);
  dm.command(0x50); // Step-in, updating the track register
  EXPECT_EQ(dm.head(0).head_cylinder, 41);
  EXPECT_EQ(dm.track_register(), 41);
  dm.command(0x70); // Step-out
  EXPECT_EQ(dm.head(0).head_cylinder, 40);
  dm.command(0x30); // Step goes the way of the last step
  EXPECT_EQ(dm.head(0).head_cylinder, 39);
  EXPECT_EQ(dm.track_register(), 39);
  dm.command(0x40); // Step-in without the update flag
  EXPECT_EQ(dm.head(0).head_cylinder, 40);
  EXPECT_EQ(dm.track_register(), 39);
  seek_to(dm, 0);
  dm.command(0x60);
  EXPECT_EQ(dm.head(0).head_cylinder, 0);
}

TEST(Fdc, MultipleReadStopsAtACrcErrorUnlessCrcsAreIgnored) {
  TestDisk disk = standard_disk(2);
  disk[0][13].crc_error = true; // sector 14
  for (int ignore : {0, 1}) {
    SCOPED_TRACE(ignore);
    DiskMachine dm;
    fdc_set_options(dm.m, -1, ignore, -1);
    dm.insert(0, disk, Layout::D88);
    dm.select(0);
    dm.set_sector_register(12);
    dm.command(0x90);
    int sectors = 0;
    while (dm.wait_drq() & kDrq) {
      auto data = dm.read_data(256);
      EXPECT_EQ(data[1], pattern_byte(0, 12 + sectors, 1));
      ++sectors;
    }
    int s = dm.status();
    if (ignore) {
      EXPECT_EQ(sectors, 5); // 12 to 16, then sector 17 is not found
      EXPECT_EQ(s & (kNotFound | kCrc | kBusy), kNotFound);
      EXPECT_EQ(dm.sector_register(), 17);
    } else {
      EXPECT_EQ(sectors, 3);
      EXPECT_EQ(s & (kNotFound | kCrc | kBusy), kCrc);
      EXPECT_EQ(dm.sector_register(), 14);
    }
  }
}

TEST(Fdc, ReadSectorReportsDeletedMarksAndMissingSectors) {
  TestDisk disk = standard_disk(2);
  disk[1][2].deleted = true;
  for (TestSector& s : disk[1]) s.h = 0; // side 1 recorded with head number 0
  DiskMachine dm;
  dm.insert(0, disk, Layout::D88, false);
  dm.select(0);
  dm.set_side(1);
  struct Case {
    int command, sector, status_before, status_after;
  };
  const Case cases[] = {
      {0x80, 3, kBusy | kHead, kHead}, // deleted mark, shown before and after the data
      {0x80, 4, kBusy, 0},             // write protect never shows in a read
      {0x80, 20, -1, kNotFound},       // no such sector
      {0x8A, 4, -1, kNotFound},        // side compare on: S = 1 finds no H = 0 sector
      {0x82, 4, kBusy, 0},             // side compare on with S = 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command * 1000 + c.sector);
    dm.set_sector_register(c.sector);
    dm.command(c.command);
    if (c.status_before >= 0) {
      EXPECT_EQ(dm.wait_drq() & ~kDrq, c.status_before);
      dm.read_data(256);
    }
    EXPECT_EQ(dm.status(), c.status_after);
  }
}

TEST(Fdc, WriteSectorStoresTheDataAndTheMark) {
  DiskMachine dm;
  TestDisk disk = standard_disk(2);
  disk[2][6].crc_error = true;
  dm.insert(0, disk, Layout::D88);
  dm.select(0);
  seek_to(dm, 1);
  std::vector<uint8_t> data(256);
  for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(255 - i);
  struct Case {
    int command, sector;
    int deleted;
  };
  for (Case c : {Case{0xA0, 7, 0}, Case{0xA1, 8, 1}}) {
    dm.set_sector_register(c.sector);
    dm.command(c.command);
    EXPECT_EQ(dm.wait_drq(), kBusy | kDrq);
    dm.write_data(data);
    EXPECT_EQ(dm.status(), 0x00);
    ASSERT_EQ(disk_find_sector(dm.m, 0, 2, c.sector, 0), 1);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), dm.drive(0).sector_data));
    EXPECT_EQ(dm.drive(0).sector_deleted, c.deleted);
    EXPECT_EQ(dm.drive(0).sector_crc_error, 0); // a complete write clears the error
  }
  EXPECT_EQ(dm.drive(0).modified, 1);
}

TEST(Fdc, WriteOnAProtectedDiskRunsToTheEndWithoutStoring) {
  DiskMachine dm;
  dm.insert(0, image_d88(standard_disk(2), 0, 0x10), Layout::D88);
  dm.select(0);
  dm.set_sector_register(2);
  dm.command(0xA0);
  EXPECT_EQ(dm.wait_drq(), kProtect | kBusy | kDrq);
  dm.write_data(std::vector<uint8_t>(256, 0x00));
  EXPECT_EQ(dm.status(), kProtect);
  ASSERT_EQ(disk_find_sector(dm.m, 0, 0, 2, 0), 1);
  EXPECT_EQ(dm.drive(0).sector_data[0], pattern_byte(0, 2, 0));
  EXPECT_EQ(dm.drive(0).modified, 0);
}

TEST(Fdc, MultipleWriteEndsAtTheFirstMissingSector) {
  DiskMachine dm;
  dm.insert(0, standard_disk(2), Layout::Dsk);
  dm.select(0);
  dm.set_sector_register(15);
  dm.command(0xB0);
  int sectors = 0;
  while (dm.wait_drq() & kDrq) {
    dm.write_data(std::vector<uint8_t>(256, static_cast<uint8_t>(0xC0 + sectors)));
    ++sectors;
  }
  EXPECT_EQ(sectors, 2);
  EXPECT_EQ(dm.status() & (kNotFound | kBusy), kNotFound);
  EXPECT_EQ(dm.head(0).command_state, 2);
  ASSERT_EQ(disk_find_sector(dm.m, 0, 0, 16, 0), 1);
  EXPECT_EQ(dm.drive(0).sector_data[0], 0xC1);
}

// Read address goes round the IDs until Force interrupt; each ID puts its C in the sector
// register.
TEST(Fdc, ReadAddressCyclesUntilForceInterrupt) {
  DiskMachine dm;
  TestDisk disk = standard_disk(5);
  for (int i = 0; i < 16; ++i) disk[9][i].c = static_cast<uint8_t>(0x40 + i);
  dm.insert(0, disk, Layout::D88);
  dm.select(0);
  seek_to(dm, 4);
  dm.set_side(1);
  dm.command(0xC0);
  ASSERT_EQ(dm.wait_drq(), kBusy | kDrq);
  auto ids = dm.read_data(6 * 16 * 2 + 6 * 3);
  for (int k = 0; k < 35; ++k) {
    const uint8_t* id = ids.data() + 6 * k;
    int i = k % 16;
    EXPECT_EQ(id[0], 0x40 + i);
    EXPECT_EQ(id[1], 1);
    EXPECT_EQ(id[2], i + 1);
    EXPECT_EQ(id[3], 1);
    const uint8_t field[8] = {0xA1, 0xA1, 0xA1, 0xFE, id[0], id[1], id[2], id[3]};
    EXPECT_EQ((id[4] << 8) | id[5], crc_ccitt(field, 8));
  }
  EXPECT_EQ(dm.sector_register(), 0x40 + 34 % 16);
  EXPECT_TRUE(dm.status() & kBusy);
  dm.command(0xD0);
  EXPECT_EQ(dm.status(), 0x00);
  EXPECT_EQ(dm.head(0).command_state, 1);

  // 2D images have IDs too: cylinder from the track index, R = 1 to 16.
  DiskMachine raw;
  raw.insert(0, standard_disk(40), Layout::Raw2D);
  raw.select(0);
  raw.set_side(1);
  raw.command(0xC0);
  raw.wait_drq();
  auto first = raw.read_data(12);
  EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 4),
            (std::vector<uint8_t>{0, 1, 1, 1}));
  EXPECT_EQ(first[8], 2);
}

TEST(Fdc, ReadTrackDeliversTheRawTrackCutAtItsLength) {
  DiskMachine dm;
  TestDisk disk = standard_disk(2);
  disk[0][0].crc_error = true;
  dm.insert(0, disk, Layout::D88);
  dm.select(0);
  dm.command(0xE0);
  ASSERT_EQ(dm.wait_drq(), kBusy | kDrq);
  auto raw = dm.read_data(kDiskRawTrackLength);
  EXPECT_EQ(dm.status() & (kBusy | kDrq), 0);
  EXPECT_EQ(fdc_read_data(dm.m), static_cast<uint8_t>(~raw.back())); // nothing more comes

  std::vector<uint8_t> expect(48, 0x4E);
  auto add = [&](int count, uint8_t b) { expect.insert(expect.end(), count, b); };
  add(18, 0x00);
  add(3, 0xA1);
  const uint8_t id[8] = {0xA1, 0xA1, 0xA1, 0xFE, 0, 0, 1, 1};
  uint16_t id_crc = crc_ccitt(id, 8);
  for (int b : {0xFE, 0, 0, 1, 1, id_crc >> 8, id_crc & 0xFF}) expect.push_back(uint8_t(b));
  add(32, 0x4E);
  add(18, 0x00);
  add(3, 0xA1);
  expect.push_back(0xFB);
  std::vector<uint8_t> field = {0xA1, 0xA1, 0xA1, 0xFB};
  for (int i = 0; i < 256; ++i) {
    expect.push_back(pattern_byte(0, 1, i));
    field.push_back(pattern_byte(0, 1, i));
  }
  uint16_t data_crc = static_cast<uint16_t>(~crc_ccitt(field.data(), field.size()));
  expect.push_back(uint8_t(data_crc >> 8));
  expect.push_back(uint8_t(data_crc));
  add((6304 - 16 * (256 + 20)) / 16, 0x4E);
  ASSERT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + expect.size()), expect);
  // Each sector takes 458 bytes: the 14th one's data begins at 6084 and is cut after 140.
  size_t mark = 48 + 13 * 458 + 18 + 3 + 7 + 32 + 18 + 3;
  EXPECT_EQ(raw[mark], 0xFB);
  for (size_t i = 0; mark + 1 + i < raw.size(); ++i)
    ASSERT_EQ(raw[mark + 1 + i], pattern_byte(0, 14, static_cast<int>(i))) << i;
}

TEST(Fdc, WriteTrackFormatsWhereTheLayoutAllows) {
  struct Case {
    const char* what;
    Layout layout;
    bool protect;
    int erase17;
    bool with_17th;
    int fault;   // status bit 5 after the command
    int sectors; // on the track afterwards (-1: unchanged)
  };
  const Case cases[] = {
      {"D88", Layout::D88, false, 0, false, 0, 16},
      {"D88 17 sectors kept", Layout::D88, false, 0, true, 0, 17},
      {"D88 17 sectors cut", Layout::D88, false, 1, true, 0, 16},
      {"2D 17 sectors", Layout::Raw2D, false, 0, true, 0, 16},
      {"DSK refuses", Layout::Dsk, false, 0, false, kHead, -1},
      {"protected D88", Layout::D88, true, 0, false, kHead, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiskMachine dm;
    fdc_set_options(dm.m, -1, -1, c.erase17);
    dm.insert(0, standard_disk(4), c.layout, !c.protect);
    dm.select(0);
    seek_to(dm, 2);
    dm.set_side(1);
    dm.command(0xF0);
    ASSERT_TRUE(dm.wait_drq() & kDrq);
    dm.write_data(format_stream(mz_format(5, c.with_17th)));
    EXPECT_EQ(dm.status() & (kHead | kBusy | kDrq), c.fault);
    EXPECT_EQ(dm.head(0).command_state, 2);
    EXPECT_EQ(dm.drive(0).modified, c.fault ? 0 : 1);
    int listed = disk_list_track(dm.m, 0, 5);
    if (c.sectors < 0) {
      ASSERT_EQ(listed, 16);
      EXPECT_EQ(dm.m.disk.list[0].data[0], pattern_byte(5, 1, 0));
      continue;
    }
    ASSERT_EQ(listed, c.sectors);
    EXPECT_EQ(dm.m.disk.list[4].data[100], 0x15);
    ASSERT_EQ(disk_find_sector(dm.m, 0, 6, 1, 0), 1); // the next track is still there
    EXPECT_EQ(dm.drive(0).sector_data[3], pattern_byte(6, 1, 3));
  }
}

} // namespace
} // namespace kite::test
