// The master-disk boot of the internal IPL: boot sector checks, the program copied inverted
// into main memory, and the controller registers it leaves behind.
#include "disk/disk_fixture.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

std::vector<uint8_t> program_bytes(size_t size) {
  std::vector<uint8_t> p(size);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 13 + 7);
  return p;
}

class MasterDisk : public ::testing::TestWithParam<Layout> {};

INSTANTIATE_TEST_SUITE_P(Disk, MasterDisk,
                         ::testing::Values(Layout::Raw2D, Layout::D88, Layout::Dsk),
                         [](const auto& info) { return std::string(layout_name(info.param)); });

TEST_P(MasterDisk, BootLoadsTheProgramInvertedFromItsFirstSector) {
  auto program = program_bytes(5000); // twenty sectors, the last one partly used
  DiskMachine dm;
  std::fill(dm.ram.begin(), dm.ram.end(), 0x55);
  dm.insert(2, master_disk(40, "TESTBOOT", program, 40), GetParam());
  ASSERT_EQ(disk_boot(dm.m, 2), 1);
  EXPECT_TRUE(std::equal(program.begin(), program.end(), dm.ram.begin()));
  // Whole sectors are copied: the rest of the last one follows the program.
  int last = 40 + 4999 / 256;
  EXPECT_EQ(dm.ram[5120 - 1],
            static_cast<uint8_t>(~pattern_byte((last / 16) ^ 1, last % 16 + 1, 255)));
  EXPECT_EQ(dm.ram[5120], 0x55);
  EXPECT_EQ(std::string(dm.m.disk.boot_name, 8), "TESTBOOT");
  EXPECT_EQ(dm.m.disk.boot_name[8], 0x0D);
  EXPECT_EQ(dm.m.disk.boot_drive, 2);
  // The boot sector itself, and the boot area of the loaded system.
  EXPECT_EQ(dm.ram[0x4F00], 0x01);
  EXPECT_EQ(dm.ram[0x4F01], 'I');
  for (int a = 0x7FE0; a < 0x8000; ++a) EXPECT_EQ(dm.ram[a], a == 0x7FEC ? 2 : 0) << a;
  // The registers a read of the last sector leaves: logical 59 = track index 2, sector 12.
  EXPECT_EQ(dm.m.fdc.drive[2].head_cylinder, 1);
  EXPECT_EQ(dm.track_register(), 1);
  EXPECT_EQ(dm.sector_register(), 12);
  EXPECT_EQ(dm.m.io.fdc[5], 0);
}

// Problems with the boot sector or a program sector give the boot loader's codes; a CRC
// error counts only while the controller checks CRCs.
TEST(DiskBoot, ResultCodes) {
  auto program = program_bytes(600);
  struct Case {
    const char* what;
    void (*spoil)(TestDisk&);
    int ignore_crc;
    int result;
  };
  const Case cases[] = {
      {"master disk", [](TestDisk&) {}, 0, 1},
      {"not a master disk", [](TestDisk& d) { d[1][0].data[3] = static_cast<uint8_t>(~'X'); }, 0,
       -2},
      {"boot sector with a CRC error", [](TestDisk& d) { d[1][0].crc_error = true; }, 0, -1},
      {"boot sector with a CRC error, ignored", [](TestDisk& d) { d[1][0].crc_error = true; }, 1,
       1},
      {"boot sector deleted", [](TestDisk& d) { d[1][0].deleted = true; }, 0, -1},
      {"boot sector of 512 bytes",
       [](TestDisk& d) {
         d[1][0].n = 2;
         d[1][0].data.resize(512);
       },
       0, -1},
      {"boot sector missing", [](TestDisk& d) { d[1].erase(d[1].begin()); }, 0, -1},
      {"program sector missing", [](TestDisk& d) { d[3][1].r = 0x77; }, 0, -3},
      {"program sector with a CRC error", [](TestDisk& d) { d[3][1].crc_error = true; }, 0, -3},
      {"program sector with a CRC error, ignored", [](TestDisk& d) { d[3][1].crc_error = true; }, 1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDisk disk = master_disk(4, "SPOILED", program, 32); // program on track index 3
    c.spoil(disk);
    DiskMachine dm;
    fdc_set_options(dm.m, -1, c.ignore_crc, -1);
    dm.insert(0, disk, Layout::D88);
    EXPECT_EQ(disk_boot(dm.m, 0), c.result);
  }
  DiskMachine empty;
  EXPECT_EQ(disk_boot(empty.m, 0), -1);
}

// Loading stops at the end of memory even when the sectors add up to more than 64 KB.
TEST(DiskBoot, ProgramNeverRunsPastTheEndOfMemory) {
  // An empty program gives size 0, which the loader takes as 65536 bytes.
  TestDisk disk = master_disk(20, "BIG", {}, 32);
  disk[3][0].n = 0; // logical sector 32 holds 128 bytes, the 255 after it 256 each
  disk[3][0].data.resize(128);
  DiskMachine dm;
  dm.insert(0, disk, Layout::D88);
  ASSERT_EQ(disk_boot(dm.m, 0), 1);
  EXPECT_EQ(dm.ram[127], static_cast<uint8_t>(~pattern_byte(3, 1, 127)));
  EXPECT_EQ(dm.ram[128], static_cast<uint8_t>(~pattern_byte(3, 2, 0)));
  // Logical sector 288 (track index 19, sector 1) fits only with its first half.
  EXPECT_EQ(dm.ram[0xFFFF], static_cast<uint8_t>(~pattern_byte(19, 1, 127)));
}

} // namespace
} // namespace kite::test
