// The floppy controller alone, over drives made up in the test: drive select, Type I stepping
// with its timing and sounds, the data request of a sector read, a sector write's marks, Force
// interrupt, the index pulse, the motor's run-down and parsing a written track.
#include "chips/fdc.h"
#include "common/crc_ccitt.h"
#include "support/raw_track.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kite::test {
namespace {

constexpr int kBusy = 0x01, kDrq = 0x02, kTrack0 = 0x04, kNotFound = 0x10, kHead = 0x20,
              kNotReady = 0x80;

struct FakeSector {
  int c, h, r, n;
  std::vector<uint8_t> data;
  int deleted = 0, crc_error = 0;
};

struct FakeDisk {
  bool present = false;
  bool protect = false;
  int track_indices = 84;
  std::map<int, std::vector<FakeSector>> tracks; // by side + 2 x cylinder
};

// Sector r of a track holds bytes (track * 16 + r + i) & FFh.
FakeDisk standard_disk(int cylinders) {
  FakeDisk d;
  d.present = true;
  for (int t = 0; t < 2 * cylinders; ++t)
    for (int r = 1; r <= 16; ++r) {
      FakeSector s{t / 2, t % 2, r, 1, std::vector<uint8_t>(256)};
      for (int i = 0; i < 256; ++i) s.data[i] = static_cast<uint8_t>(t * 16 + r + i);
      d.tracks[t].push_back(s);
    }
  return d;
}

struct FakeDrives final : FdcHost {
  uint64_t now = 0;
  std::vector<FdcSound> sounds;
  FakeDisk disk[kFdcDrives];
  DiskSector list[kDiskMaxSectors];
  int32_t list_count = 0;
  std::vector<uint8_t> raw = std::vector<uint8_t>(kDiskTrackBufferSize);
  int32_t raw_length = 0;
  FdcSector found[kFdcDrives];
  std::vector<FdcSector> stored_marks;
  int modified = 0;

  uint64_t clock() override { return now; }
  void sound(FdcSound effect) override { sounds.push_back(effect); }
  bool has_disk(int drive) override { return disk[drive].present; }
  bool write_protected(int drive) override { return disk[drive].protect; }
  int track_indices(int drive) override { return disk[drive].track_indices; }
  FdcTrack track() override { return {list, &list_count, raw.data(), &raw_length}; }
  int list_track(int drive, int track) override {
    list_count = 0;
    for (FakeSector& s : disk[drive].tracks[track]) {
      DiskSector& e = list[list_count++];
      e = DiskSector{};
      e.c = uint8_t(s.c), e.h = uint8_t(s.h), e.r = uint8_t(s.r), e.n = uint8_t(s.n);
      e.deleted = uint8_t(s.deleted), e.crc_error = uint8_t(s.crc_error);
      e.data = s.data.data();
      e.length = int32_t(s.data.size());
    }
    return list_count;
  }
  bool find_sector(int drive, int track, int r, int) override {
    found[drive] = FdcSector{};
    for (FakeSector& s : disk[drive].tracks[track])
      if (s.r == r) {
        found[drive] = {s.data.data(), int32_t(s.data.size()), s.deleted, s.crc_error};
        return true;
      }
    return false;
  }
  FdcSector sector(int drive) override { return found[drive]; }
  void mark_sector(int drive, int deleted, int crc_error) override {
    found[drive].deleted = deleted;
    found[drive].crc_error = crc_error;
  }
  void store_sector_marks(int drive) override { stored_marks.push_back(found[drive]); }
  void set_modified(int) override { ++modified; }
  int apply_format(int, int) override { return 0; }
};

// The controller with its latches, as a program drives it (values inverted on D8h-DBh).
struct Chip {
  uint8_t latch[6] = {};
  Fdc fdc;
  FakeDrives drives;

  Chip() {
    fdc.latch = latch;
    fdc_reset(fdc);
  }
  void control(uint8_t value) { fdc_write_drive_control(fdc, drives, value); }
  void select(int d) { control(static_cast<uint8_t>(0x84 | d)); }
  void set_side(int side) { fdc_write_latch(fdc, 0xDD, static_cast<uint8_t>(side)); }
  void set_sector_register(int v) { fdc_write_latch(fdc, 0xDA, static_cast<uint8_t>(~v)); }
  void set_data_register(int v) { fdc_write_data(fdc, drives, static_cast<uint8_t>(~v)); }
  int track_register() const { return static_cast<uint8_t>(~fdc_read_latch(fdc, 0xD9)); }
  void command(int c) { fdc_write_command(fdc, drives, static_cast<uint8_t>(~c)); }
  int status() { return static_cast<uint8_t>(~fdc_read_status(fdc, drives)); }
  int idle_status() { return status() & ~kDrq; } // without the random index pulse
  uint8_t read() { return static_cast<uint8_t>(~fdc_read_data(fdc, drives)); }
  void write(uint8_t b) { fdc_write_data(fdc, drives, static_cast<uint8_t>(~b)); }
  // Polls the status until the data request shows (at most 64 reads).
  void wait_drq() {
    for (int i = 0; i < 64 && !(status() & kDrq); ++i) {
    }
  }
  // Seeks with rate 0 and waits until the command has ended.
  void seek_to(int cylinder) {
    set_data_register(cylinder);
    command(0x10);
    for (int i = 0; i < 300 && (status() & kBusy); ++i) drives.now += 24000;
  }
};

TEST(ChipFdc, SelectingADriveSetsItsStatus) {
  Chip chip;
  chip.drives.disk[1] = standard_disk(2);
  chip.drives.disk[2] = standard_disk(2);
  chip.drives.disk[2].protect = true;
  struct Case {
    uint8_t control;
    int drive;
    int status; // of that drive afterwards
  };
  const Case cases[] = {
      {0x84, 0, 0xC0}, {0x85, 1, 0x00}, {0x86, 2, 0x40}, {0x07, 3, 0x80}, {0x85, 1, 0x00}};
  for (const Case& c : cases) {
    chip.control(c.control);
    EXPECT_EQ(chip.fdc.drive[c.drive].status, c.status) << int(c.control);
  }
  // Motor on without the enable bit changes no drive.
  chip.fdc.drive[1].status = 0x33;
  chip.control(0x81);
  EXPECT_EQ(chip.fdc.drive[1].status, 0x33);
  // Writing the latched value again does nothing.
  chip.control(0x85);
  chip.fdc.drive[1].status = 0x33;
  chip.control(0x85);
  EXPECT_EQ(chip.fdc.drive[1].status, 0x33);
}

TEST(ChipFdc, CommandsOnAnEmptyOrUnselectedDriveEndAtOnce) {
  for (uint8_t control : {0x84, 0x04}) {
    Chip chip;
    chip.drives.disk[1] = standard_disk(2);
    chip.control(control); // drive 0: empty, or not selected
    for (int c : {0x00, 0x10, 0x50, 0x80, 0xA0, 0xC0, 0xE0, 0xF0}) {
      chip.command(c);
      int s = chip.status();
      EXPECT_TRUE(s & kNotReady) << c;
      EXPECT_FALSE(s & kBusy) << c;
    }
  }
}

// The head moves at once; the command ends only after one step time per cylinder, counted in
// status reads, and the end shows at the read after the one that saw the time pass. Each step
// after the first sounds as the time passes.
TEST(ChipFdc, SeekTakesOneStepTimePerCylinder) {
  Chip chip;
  chip.drives.disk[0] = standard_disk(10);
  chip.select(0);
  chip.drives.sounds.clear();
  chip.set_data_register(5);
  chip.command(0x10 | 0x02); // rate 2: 80000 clocks a step
  EXPECT_EQ(chip.fdc.drive[0].head_cylinder, 5);
  EXPECT_EQ(chip.track_register(), 5);
  EXPECT_EQ(chip.status(), kHead | kTrack0 | kBusy);
  for (int step = 0; step < 4; ++step) {
    chip.drives.now += 79999;
    EXPECT_EQ(chip.fdc.drive[0].steps_left, 5 - step);
    chip.status();
    EXPECT_EQ(chip.fdc.drive[0].steps_left, 5 - step);
    chip.drives.now += 1;
    EXPECT_TRUE(chip.status() & kBusy);
  }
  chip.drives.now += 80000;
  EXPECT_TRUE(chip.status() & kBusy);
  EXPECT_EQ(chip.idle_status(), kHead); // ended: not busy, not on track 0
  EXPECT_EQ(chip.drives.sounds, std::vector<FdcSound>(5, FdcSound::kSeek));
}

TEST(ChipFdc, RestoreFromCylinderZeroStillTakesOneStepTime) {
  Chip chip;
  chip.drives.disk[0] = standard_disk(10);
  chip.select(0);
  chip.drives.sounds.clear();
  chip.command(0x03); // rate 3: 120000 clocks
  EXPECT_EQ(chip.status(), kHead | kTrack0 | kBusy);
  chip.drives.now += 119999;
  EXPECT_TRUE(chip.status() & kBusy);
  chip.drives.now += 1;
  EXPECT_TRUE(chip.status() & kBusy);
  EXPECT_EQ(chip.idle_status(), kHead | kTrack0);
  EXPECT_EQ(chip.track_register(), 0);
  EXPECT_TRUE(chip.drives.sounds.empty()); // the head did not move
}

TEST(ChipFdc, SteppingStaysOnTheDisk) {
  Chip chip;
  chip.drives.disk[0] = standard_disk(42); // 84 track indices: cylinders 0-41
  chip.select(0);
  chip.seek_to(41);
  chip.command(0x50); // Step-in, updating the track register
  EXPECT_EQ(chip.fdc.drive[0].head_cylinder, 41);
  EXPECT_EQ(chip.track_register(), 41);
  chip.command(0x70); // Step-out
  EXPECT_EQ(chip.fdc.drive[0].head_cylinder, 40);
  chip.command(0x30); // Step goes the way of the last step
  EXPECT_EQ(chip.fdc.drive[0].head_cylinder, 39);
  EXPECT_EQ(chip.track_register(), 39);
  chip.command(0x40); // Step-in without the update flag
  EXPECT_EQ(chip.fdc.drive[0].head_cylinder, 40);
  EXPECT_EQ(chip.track_register(), 39);
  chip.seek_to(0);
  chip.command(0x60);
  EXPECT_EQ(chip.fdc.drive[0].head_cylinder, 0);
}

TEST(ChipFdc, ReadSectorRaisesTheDataRequestAfterTenStatusReads) {
  Chip chip;
  chip.drives.disk[0] = standard_disk(10);
  chip.select(0);
  chip.seek_to(3);
  chip.set_side(1);
  chip.set_sector_register(5);
  fdc_write_data(chip.fdc, chip.drives, 0x5A); // the data latch before the transfer
  chip.command(0x80);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(fdc_read_data(chip.fdc, chip.drives), 0x5A) << i; // no data before the request
    EXPECT_EQ(chip.status(), kBusy) << i;
  }
  EXPECT_EQ(chip.status(), kBusy | kDrq);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(chip.read(), uint8_t(7 * 16 + 5 + i)) << i;
  EXPECT_EQ(chip.status(), 0x00);
  EXPECT_EQ(chip.fdc.drive[0].command_state, 1);
}

// The sector reads as damaged while it is written; its last byte clears the CRC error and the
// marks go into the image, unless the disk is protected (then nothing is stored at all).
TEST(ChipFdc, WriteSectorMarksTheSectorUntilItsLastByte) {
  for (bool protect : {false, true}) {
    SCOPED_TRACE(protect);
    Chip chip;
    chip.drives.disk[0] = standard_disk(2);
    chip.drives.disk[0].protect = protect;
    chip.select(0);
    chip.set_sector_register(2);
    chip.command(0xA1); // Write sector with a deleted mark
    EXPECT_EQ(chip.drives.found[0].deleted, 1);
    EXPECT_EQ(chip.drives.found[0].crc_error, 1);
    chip.wait_drq();
    for (int i = 0; i < 255; ++i) chip.write(0xC3);
    EXPECT_EQ(chip.drives.found[0].crc_error, 1);
    EXPECT_TRUE(chip.drives.stored_marks.empty());
    chip.write(0xC3);
    EXPECT_EQ(chip.drives.found[0].crc_error, 0);
    EXPECT_EQ(chip.drives.found[0].deleted, 1);
    const std::vector<uint8_t>& data = chip.drives.disk[0].tracks[0][1].data;
    EXPECT_EQ(data[0], protect ? uint8_t(2) : uint8_t(0xC3));
    EXPECT_EQ(data[255], protect ? uint8_t(1) : uint8_t(0xC3));
    EXPECT_EQ(chip.drives.stored_marks.size(), protect ? 0u : 1u);
    EXPECT_EQ(chip.drives.modified, protect ? 0 : 256);
    EXPECT_EQ(chip.status(), protect ? 0x40 : 0x00);
  }
}

TEST(ChipFdc, ForceInterruptReturnsToTheStateOfTheCommandKind) {
  struct Case {
    int command;
    int state;
  };
  const Case cases[] = {{0x13, 0}, {0x80, 1}, {0xC0, 1}, {0xE0, 1}, {0xA0, 2}, {0xF0, 2}};
  for (const Case& c : cases) {
    Chip chip;
    chip.drives.disk[0] = standard_disk(10);
    chip.select(0);
    chip.set_data_register(4);
    chip.set_sector_register(1);
    chip.command(c.command);
    chip.command(0xD0);
    EXPECT_EQ(chip.fdc.drive[0].command_state, c.state) << c.command;
    EXPECT_FALSE(chip.status() & kBusy) << c.command;
  }
}

TEST(ChipFdc, StatusShowsAnIndexPulseNowAndThenWhileIdle) {
  Chip chip;
  chip.drives.disk[0] = standard_disk(2);
  chip.select(0);
  int pulses = 0;
  for (int i = 0; i < 102400; ++i) {
    int s = chip.status();
    ASSERT_EQ(s & ~kDrq, 0);
    pulses += (s & kDrq) != 0;
  }
  EXPECT_GT(pulses, 50);
  EXPECT_LT(pulses, 200);
}

// The motor sound starts with the motor, plays every tenth tick while it runs and for three
// more plays after it stops; a motor started again during the run-down does not start anew.
TEST(ChipFdc, MotorSoundAndRunDown) {
  Chip chip;
  auto ticks = [&](int n) {
    chip.drives.sounds.clear();
    for (int i = 0; i < n; ++i) fdc_motor_tick(chip.fdc, chip.drives);
    return chip.drives.sounds;
  };
  chip.control(0x80);
  EXPECT_EQ(chip.drives.sounds, std::vector<FdcSound>{FdcSound::kMotorStart});
  EXPECT_EQ(ticks(30), std::vector<FdcSound>(3, FdcSound::kMotor));
  chip.control(0x00);
  EXPECT_EQ(chip.fdc.motor_on.load(), 0);
  EXPECT_EQ(ticks(60), std::vector<FdcSound>(3, FdcSound::kMotor));
  chip.control(0x80); // run-down over: starts again
  EXPECT_EQ(chip.drives.sounds.back(), FdcSound::kMotorStart);
  chip.control(0x00);
  ticks(10);
  chip.drives.sounds.clear();
  chip.control(0x80); // during the run-down: no start sound
  EXPECT_TRUE(chip.drives.sounds.empty());
}

TEST(ChipFdc, ParsingAWrittenTrack) {
  struct Case {
    const char* what;
    std::vector<FormatSector> sectors;
    void (*spoil)(std::vector<uint8_t>&);
    std::vector<int> deleted, crc; // per entry
  };
  const std::vector<FormatSector> two = {{0, 0, 1, 1, 0x11}, {0, 0, 2, 0, 0x22, true}};
  const Case cases[] = {
      {"two sectors, one deleted", two, [](std::vector<uint8_t>&) {}, {0, 1}, {0, 0}},
      {"no CRC byte after the data",
       {{0, 0, 1, 1, 0x11, false, false}, {0, 0, 2, 0, 0x22}},
       [](std::vector<uint8_t>&) {},
       {0, 0},
       {1, 0}},
      {"a data mark without an ID is skipped",
       two,
       [](std::vector<uint8_t>& s) {
         // Turn the first ID mark into a plain byte: its data field has no ID.
         s[80 + 12 + 3] = 0x00;
       },
       {1},
       {0}},
      {"two F5h bytes are no sync",
       two,
       [](std::vector<uint8_t>& s) { s[80 + 12] = 0x00; },
       {1},
       {0}},
      {"ID written without F7h",
       two,
       [](std::vector<uint8_t>& s) {
         // C H R N followed by two CRC bytes of its own instead of F7h.
         s[80 + 12 + 3 + 5] = 0x12;
         s.insert(s.begin() + 80 + 12 + 3 + 6, 0x34);
         s.pop_back();
       },
       {0, 1},
       {0, 0}},
  };
  DiskSector list[kDiskMaxSectors];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto stream = format_stream(c.sectors);
    c.spoil(stream);
    stream.resize(kDiskTrackBufferSize);
    ASSERT_EQ(fdc_parse_track(stream.data(), kDiskRawTrackLength, false, list),
              static_cast<int>(c.deleted.size()));
    for (size_t i = 0; i < c.deleted.size(); ++i) {
      const DiskSector& s = list[i];
      EXPECT_EQ(s.deleted, c.deleted[i]) << i;
      EXPECT_EQ(s.crc_error, c.crc[i]) << i;
      EXPECT_EQ(s.length, 128 << s.n);
      EXPECT_EQ(s.data[0], s.r == 1 ? 0x11 : 0x22);
    }
  }
  // A data field running past the end of the track is a CRC error.
  std::vector<uint8_t> stream(kDiskRawTrackLength - 200, 0x4E);
  for (int b : {0xF5, 0xF5, 0xF5, 0xFE, 0, 0, 1, 1, 0xF7, 0xF5, 0xF5, 0xF5, 0xFB})
    stream.push_back(uint8_t(b));
  stream.resize(kDiskRawTrackLength, 0xE5);
  stream.resize(kDiskTrackBufferSize);
  ASSERT_EQ(fdc_parse_track(stream.data(), kDiskRawTrackLength, false, list), 1);
  EXPECT_EQ(list[0].crc_error, 1);
  // The 17th sector written without its CRC stays, or goes with erase17.
  stream = format_stream(mz_format(0, true));
  stream.resize(kDiskTrackBufferSize);
  EXPECT_EQ(fdc_parse_track(stream.data(), kDiskRawTrackLength, false, list), 17);
  EXPECT_EQ(fdc_parse_track(stream.data(), kDiskRawTrackLength, true, list), 16);
}

// Read track's view of a listed track: gap, then for each sector sync, ID with its CRC, gap,
// sync, data mark, data and data CRC (inverted for a sector with a CRC error), gaps of 4Eh.
TEST(ChipFdc, LayingOutATrack) {
  std::vector<uint8_t> data[2] = {std::vector<uint8_t>(256, 0x11), std::vector<uint8_t>(128, 0x22)};
  DiskSector sectors[2];
  for (int i = 0; i < 2; ++i) {
    sectors[i].c = 2, sectors[i].h = 1, sectors[i].r = uint8_t(i + 1);
    sectors[i].n = uint8_t(1 - i);
    const uint8_t id[8] = {0xA1, 0xA1, 0xA1, 0xFE, 2, 1, uint8_t(i + 1), uint8_t(1 - i)};
    const uint16_t crc = crc_ccitt(id, sizeof id);
    sectors[i].crc_high = uint8_t(crc >> 8), sectors[i].crc_low = uint8_t(crc);
    sectors[i].deleted = i == 1;
    sectors[i].crc_error = i == 1;
    sectors[i].data = data[i].data();
    sectors[i].length = int32_t(data[i].size());
  }
  std::vector<uint8_t> track(kDiskTrackBufferSize, 0);
  fdc_lay_out_track(sectors, 2, track.data());
  const int gap3 = (6304 - (256 + 20 + 128 + 20)) / 2;
  size_t at = 0;
  auto expect = [&](std::vector<uint8_t> bytes) {
    for (uint8_t b : bytes) {
      ASSERT_EQ(track[at], b) << at;
      ++at;
    }
  };
  auto run = [](int count, uint8_t b) { return std::vector<uint8_t>(count, b); };
  expect(run(48, 0x4E));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const DiskSector& s = sectors[i];
    expect(run(18, 0x00));
    expect(run(3, 0xA1));
    expect({0xFE, s.c, s.h, s.r, s.n, s.crc_high, s.crc_low});
    expect(run(32, 0x4E));
    expect(run(18, 0x00));
    expect(run(3, 0xA1));
    const uint8_t mark = i == 1 ? 0xF8 : 0xFB;
    expect({mark});
    expect(data[i]);
    std::vector<uint8_t> field = {0xA1, 0xA1, 0xA1, mark};
    field.insert(field.end(), data[i].begin(), data[i].end());
    uint16_t crc = crc_ccitt(field.data(), field.size());
    if (i == 1) crc = static_cast<uint16_t>(~crc);
    expect({uint8_t(crc >> 8), uint8_t(crc)});
    expect(run(gap3, 0x4E));
  }
  EXPECT_EQ(track[kDiskTrackBufferSize - 1], 0x4E); // the whole buffer is filled
}

} // namespace
} // namespace kite::test
