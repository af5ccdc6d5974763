// A Z80 program drives the controller through its ports: Write track, Write sector, Read
// sector and Read address on a D88 image, which is then written back to its file.
#include "disk/disk_fixture.h"
#include "support/paths.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

// Runs the machine's processor from `pc` until it halts; false when it never does.
bool run_until_halt(Machine& m, uint16_t pc, uint64_t max_clocks) {
  m.cpu.PC = pc;
  while (!m.cpu.halted) {
    if (z80_clock_count(m.cpu) > max_clocks) return false;
    z80_advance_clock(m.cpu, static_cast<uint64_t>(z80_step(m.cpu)));
  }
  return true;
}

TEST(DiskProgram, FormatsWritesAndReadsATrackOfAD88Image) {
  // Track index 5 starts out as eight sectors of 512 bytes: the new format is 128 bytes
  // longer, so the tracks after it move.
  TestDisk disk = standard_disk(4);
  disk[5].clear();
  for (int r = 1; r <= 8; ++r) {
    TestSector s;
    s.c = 2;
    s.h = 1;
    s.r = static_cast<uint8_t>(r);
    s.n = 2;
    s.data.assign(512, 0x99);
    disk[5].push_back(s);
  }
  TempDir dir;
  auto path = dir / "work.d88";
  std::vector<uint8_t> original = image_d88(disk);
  ASSERT_TRUE(write_file(path, original));

  DiskMachine dm;
  Machine& m = dm.m;
  ASSERT_EQ(disk_load(m, 0, path.string(), 1, 0, 0), 1);
  z80_init(m.cpu, 4000);
  for (int page = 0; page < 16; ++page)
    z80_set_page(m.cpu, page, dm.ram.data() + page * 4096, nullptr, nullptr);
  fdc_install_ports(m, true);
  auto program = read_file(asm_dir() / "disk_format.bin");
  ASSERT_FALSE(program.empty());
  std::copy(program.begin(), program.end(), dm.ram.begin() + 0x1000);
  ASSERT_TRUE(run_until_halt(m, 0x1000, 100'000'000));

  const uint8_t* results = dm.ram.data() + 0x2F00;
  EXPECT_EQ(results[0], 0x00) << "Write track";
  EXPECT_EQ(results[1], 0x00) << "Write sector 3";
  EXPECT_EQ(results[2], 0x00) << "Write sector 7, deleted";
  EXPECT_EQ(results[3], 0x00) << "Read sector 3";
  EXPECT_EQ(results[4], 0x20) << "Read sector 7: deleted data mark";
  EXPECT_EQ(results[5], 2) << "sector register holds the last ID's C";
  EXPECT_EQ(results[6], 0x00) << "after Force interrupt";
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(dm.ram[0x3000 + i], i) << i;
    ASSERT_EQ(dm.ram[0x3100 + i], 255 - i) << i;
  }
  for (int k = 0; k < 17; ++k) {
    const uint8_t* id = dm.ram.data() + 0x3200 + 6 * k;
    const uint8_t field[8] = {0xA1, 0xA1, 0xA1, 0xFE, 2, 1, static_cast<uint8_t>(k % 16 + 1), 1};
    uint16_t crc = crc_ccitt(field, 8);
    const uint8_t expect[6] = {2,
                               1,
                               static_cast<uint8_t>(k % 16 + 1),
                               1,
                               static_cast<uint8_t>(crc >> 8),
                               static_cast<uint8_t>(crc)};
    EXPECT_TRUE(std::equal(expect, expect + 6, id)) << k;
  }
  EXPECT_EQ(disk_drive_state(m, 0), 2);

  // The file written back holds the new track, and every other track as it was.
  ASSERT_EQ(disk_write_back(m, 0), 1);
  auto written = read_file(path);
  ASSERT_EQ(written.size(), original.size() + 128);
  EXPECT_EQ(get32(written, 0x1C), written.size());
  DiskMachine check;
  check.insert(0, written, Layout::D88);
  ASSERT_EQ(disk_list_track(check.m, 0, 5), 16);
  for (int i = 0; i < 16; ++i) {
    const DiskSector& s = check.m.disk.list[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.c, 2);
    EXPECT_EQ(s.h, 1);
    EXPECT_EQ(s.r, i + 1);
    EXPECT_EQ(s.deleted, s.r == 7);
    EXPECT_EQ(s.crc_error, 0);
    uint8_t expect0 = s.r == 3 ? 0 : s.r == 7 ? 255 : 0xE5;
    uint8_t expect9 = s.r == 3 ? 9 : s.r == 7 ? 246 : 0xE5;
    EXPECT_EQ(s.data[0], expect0);
    EXPECT_EQ(s.data[9], expect9);
  }
  for (int t : {0, 4, 6, 7}) {
    ASSERT_EQ(disk_find_sector(check.m, 0, t, 11, 0), 1);
    EXPECT_EQ(check.drive(0).sector_data[50], pattern_byte(t, 11, 50)) << t;
  }
}

} // namespace
} // namespace kite::test
