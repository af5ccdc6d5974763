// The floppy's effect-sound moments: motor start, the motor running on for three plays after
// it stops, one step or several, and the eject.
#include "disk/disk_fixture.h"
#include "sound/audio_record.h"
#include "support/paths.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace kite::test {
namespace {

constexpr int kMotor = static_cast<int>(SoundEffect::FddMotor);
constexpr int kMotorStart = static_cast<int>(SoundEffect::FddMotorStart);
constexpr int kEject = static_cast<int>(SoundEffect::FddEject);
constexpr int kSeek = static_cast<int>(SoundEffect::FddSeek);
constexpr int kSeek1 = static_cast<int>(SoundEffect::FddSeek1);

// A short mono 8-bit WAV file.
std::vector<uint8_t> tiny_wav() {
  static const uint8_t header[44] = {'R', 'I', 'F',  'F',  44,  0,   0,    0,    'W', 'A', 'V',
                                     'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                     1,   0,   0x44, 0xAC, 0,   0,   0x44, 0xAC, 0,   0,   1,
                                     0,   8,   0,    'd',  'a', 't', 'a',  8,    0,   0,   0};
  std::vector<uint8_t> v(sizeof header + 8, 0x80); // eight samples of silence
  std::copy(header, header + sizeof header, v.begin());
  return v;
}

struct SoundingDisk {
  TempDir dir;
  RecordingAudioOut out;
  DiskMachine dm;

  SoundingDisk() {
    for (SoundEffect e : {SoundEffect::FddMotor, SoundEffect::FddMotorStart, SoundEffect::FddEject,
                          SoundEffect::FddSeek, SoundEffect::FddSeek1})
      write_file(dir / sound_effect_file(e), tiny_wav());
    dm.m.program_dir = dir.path().string();
    dm.m.sound.out = &out;
    z80_set_clock(dm.m.cpu, 4000);
    sound_start(dm.m);
  }
  ~SoundingDisk() { sound_end(dm.m); }
  std::vector<int> plays() {
    std::vector<int> p = out.plays;
    out.plays.clear();
    return p;
  }
};

TEST(DiskSound, MotorStartsOnceAndRunsOnForThreePlaysAfterItStops) {
  SoundingDisk s;
  ASSERT_TRUE(s.out.effects[kMotor].created);
  s.dm.select(0);
  EXPECT_EQ(s.plays(), std::vector<int>{kMotorStart});
  s.dm.select(1); // still running: no new start
  EXPECT_EQ(s.plays(), std::vector<int>{});
  auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) fdc_motor_tick(s.dm.m);
    return s.plays();
  };
  EXPECT_EQ(ticks(9), std::vector<int>{});
  EXPECT_EQ(ticks(1), std::vector<int>{kMotor});
  EXPECT_EQ(ticks(20), (std::vector<int>{kMotor, kMotor}));
  fdc_write_drive_control(s.dm.m, 0x00); // motor off
  EXPECT_EQ(ticks(100), (std::vector<int>{kMotor, kMotor, kMotor}));
  // Once run down it starts with the start sound again; still running down, without it.
  s.dm.select(0);
  EXPECT_EQ(s.plays(), std::vector<int>{kMotorStart});
  fdc_write_drive_control(s.dm.m, 0x00);
  EXPECT_EQ(ticks(10), std::vector<int>{kMotor});
  s.dm.select(0);
  EXPECT_EQ(s.plays(), std::vector<int>{});
}

TEST(DiskSound, StepsAndEject) {
  SoundingDisk s;
  s.dm.insert(0, standard_disk(10), Layout::D88);
  s.dm.select(0);
  s.plays();
  s.dm.set_data_register(1);
  s.dm.command(0x10); // one step
  EXPECT_EQ(s.plays(), std::vector<int>{kSeek1});
  s.dm.advance(24000);
  s.dm.status();
  s.dm.set_data_register(4);
  s.dm.command(0x10); // three steps: one sound at the start, one for each further step
  for (int i = 0; i < 5; ++i) {
    s.dm.advance(24000);
    s.dm.status();
  }
  EXPECT_EQ(s.plays(), (std::vector<int>{kSeek, kSeek, kSeek}));
  s.dm.command(0x60); // Step-out
  s.dm.command(0x00); // Restore from cylinder 3
  EXPECT_EQ(s.plays(), (std::vector<int>{kSeek1, kSeek}));
  s.dm.command(0x60); // Step-out at cylinder 0: nothing moves
  s.dm.command(0x00); // Restore at cylinder 0
  EXPECT_EQ(s.plays(), std::vector<int>{});
  EXPECT_EQ(disk_eject(s.dm.m, 0, 0), 1);
  EXPECT_EQ(s.plays(), std::vector<int>{kEject});
}

// The timer thread ticks the motor and builds the status line while the emulation thread
// selects drives and reads sectors.
TEST(DiskSound, TimerThreadReadsTheDrivesWhileTheControllerRuns) {
  SoundingDisk s;
  s.dm.insert(0, standard_disk(2), Layout::D88);
  s.dm.insert(1, standard_disk(2), Layout::Raw2D, false);
  std::atomic<bool> done{false};
  std::thread timer([&] {
    std::string line;
    while (!done.load()) {
      fdc_motor_tick(s.dm.m);
      for (int d = 0; d < 4; ++d) line = disk_status_field(s.dm.m, d);
    }
  });
  for (int round = 0; round < 200; ++round) {
    s.dm.select(round & 1);
    s.dm.set_sector_register(round % 16 + 1);
    s.dm.command(0x80);
    s.dm.wait_drq();
    s.dm.read_data(256);
    s.dm.select(round & 1, false);
  }
  done = true;
  timer.join();
  EXPECT_EQ(disk_status_field(s.dm.m, 1), "FD2:+r ");
}

} // namespace
} // namespace kite::test
