// The effect table: loading from the program directory, the groups and options, restarts.
#include "sound_rig.h"
#include "support/paths.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

// Bytes run i * 13 mod 256, so copied data can be compared byte for byte.
std::vector<uint8_t> noise(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i * 13);
  return v;
}

// A temporary program directory holds a few effect files. Every other name in the table is absent.
struct EffectRig {
  TempDir dir;
  RecordingAudioOut out;
  SoundRig rig{&out};

  EffectRig() {
    WavShape stereo;
    stereo.channels = 2;
    stereo.rate = 44100;
    stereo.bits = 16;
    // 4 * 441 bytes is 441 stereo 16-bit frames, 10 ms at 44100 Hz.
    stereo.data = noise(4 * 441);
    write_file(dir / "fddmotor.wav", make_wav(stereo));
    WavShape mono8;
    mono8.rate = 22050;
    mono8.bits = 8;
    // An 18-byte fmt chunk and an extra LIST chunk give the loader more than the plain layout to
    // step over.
    mono8.fmt_size = 18;
    mono8.extra = {{"LIST", noise(30)}};
    mono8.data = noise(1000);
    write_file(dir / "cmtplay2000.wav", make_wav(mono8));
    write_file(dir / "fddseek.wav", make_wav(mono8));
    write_file(dir / "qdseek.wav", make_wav(mono8));
    // Present but refused: a LIST chunk where "fmt " must be.
    std::vector<uint8_t> bad = make_wav(mono8);
    // Offset 12 is the first chunk id, right after the RIFF header's "RIFF", size and "WAVE"
    // fields.
    std::copy_n("LIST", 4, bad.begin() + 12);
    write_file(dir / "cmtstop2000.wav", bad);
    // Effect files are looked up in this directory.
    rig.m.program_dir = dir.path().string();
  }
};

TEST(SoundEffects, TableOrderAndGroups) {
  const char* files[] = {"fddmotor.wav",   "fddmotor_st.wav",  "fddeject.wav",    "fddseek.wav",
                         "fddseek1.wav",   "cmteject2000.wav", "cmtplay2000.wav", "cmtstop2000.wav",
                         "cmtff2000.wav",  "cmtrew2000.wav",   "cmtffst2000.wav", "cmteject80b.wav",
                         "cmtplay80b.wav", "cmtstop80b.wav",   "cmtff80b.wav",    "cmtrew80b.wav",
                         "qdeject.wav",    "qdset.wav",        "qdseek.wav"};
  // The list is checked against kSoundEffectCount at compile time, so a table entry cannot go
  // untested.
  static_assert(std::size(files) == kSoundEffectCount);
  for (int i = 0; i < kSoundEffectCount; ++i) {
    auto e = static_cast<SoundEffect>(i);
    EXPECT_STREQ(sound_effect_file(e), files[i]);
    // The floppy group is indices 0 to 4, and the board group is 16 to 18.
    EXPECT_EQ(sound_effect_is_floppy(e), i < 5) << i;
    EXPECT_EQ(sound_effect_is_board(e), i >= 16) << i;
  }
  EXPECT_EQ(static_cast<int>(SoundEffect::QdSeek), kSoundEffectCount - 1);
  // Boards reach their sounds by file name, and only theirs.
  EXPECT_EQ(sound_board_effect("qdset.wav"), SoundEffect::QdSet);
  // Names outside the board group give nullopt, even when the file is in the table.
  EXPECT_EQ(sound_board_effect("fddseek.wav"), std::nullopt);
}

TEST(SoundEffects, LoadedInTheirOwnFormatAtTheEffectVolume) {
  EffectRig f;
  ASSERT_EQ(sound_start(f.rig.m), 1);
  const Sound& s = f.rig.m.sound;
  const auto& motor = f.out.effects[static_cast<int>(SoundEffect::FddMotor)];
  ASSERT_TRUE(motor.created);
  EXPECT_EQ(motor.format.rate, 44100);
  EXPECT_EQ(motor.format.channels, 2);
  EXPECT_EQ(motor.format.bits, 16);
  // -500 centibels is the effect volume the default settings derive.
  EXPECT_EQ(motor.volume, -500);
  EXPECT_EQ(motor.data, noise(4 * 441));
  // The size counts bytes of sample data, not frames.
  EXPECT_EQ(s.effects[static_cast<int>(SoundEffect::FddMotor)].size, 4 * 441);
  const auto& play = f.out.effects[static_cast<int>(SoundEffect::CmtPlay2000)];
  ASSERT_TRUE(play.created);
  EXPECT_EQ(play.format.bits, 8);
  EXPECT_EQ(play.data.size(), 1000u);
  // Missing and refused files leave their entries unloaded.
  EXPECT_EQ(s.effects[static_cast<int>(SoundEffect::FddEject)].size, -1);
  EXPECT_EQ(s.effects[static_cast<int>(SoundEffect::CmtStop2000)].size, -1);
  // The refused file never reaches the output.
  EXPECT_FALSE(f.out.effects[static_cast<int>(SoundEffect::CmtStop2000)].created);
}

TEST(SoundEffects, PlayFollowsTheOptions) {
  struct Case {
    const char* name;
    int8_t soundmode, fdd, tape;
    SoundEffect effect;
    int result;
    bool played;
  };
  const Case cases[] = {
      {"floppy", 1, 1, 1, SoundEffect::FddMotor, 0, true},
      {"tape", 1, 1, 1, SoundEffect::CmtPlay2000, 0, true},
      {"not loaded", 1, 1, 1, SoundEffect::FddEject, -1, false},
      {"refused file", 1, 1, 1, SoundEffect::CmtStop2000, -1, false},
      {"tape group off", 1, 1, 0, SoundEffect::CmtPlay2000, 0, false},
      {"floppy with tape group off", 1, 1, 0, SoundEffect::FddSeek, 0, true},
      {"floppy group off", 1, 0, 1, SoundEffect::FddMotor, 0, false},
      {"tape with floppy group off", 1, 0, 1, SoundEffect::CmtPlay2000, 0, true},
      {"sound off", 0, 1, 1, SoundEffect::FddMotor, 0, false},
      {"sound off, not loaded", 0, 1, 1, SoundEffect::FddEject, -1, false},
      {"board sound with both groups off", 1, 0, 0, SoundEffect::QdSeek, 0, true},
      {"board sound, sound off", 0, 1, 1, SoundEffect::QdSeek, 0, false},
      {"out of the table", 1, 1, 1, static_cast<SoundEffect>(kSoundEffectCount), -1, false},
  };
  for (const Case& k : cases) {
    EffectRig f;
    ASSERT_EQ(sound_start(f.rig.m), 1);
    f.rig.m.ctx.sound.soundmode = k.soundmode;
    f.rig.m.ctx.sound.enable_soundfdd = k.fdd;
    f.rig.m.ctx.sound.enable_soundtape = k.tape;
    // The result is -1 only when there is nothing to play: an unloaded effect or an index out of
    // the table. A group switch or sound off still returns 0.
    EXPECT_EQ(sound_effect_play(f.rig.m, k.effect), k.result) << k.name;
    // Plays counts what actually reached the output. Board effects ignore both group switches, but
    // not soundmode.
    EXPECT_EQ(f.out.plays.size(), k.played ? 1u : 0u) << k.name;
  }
}

TEST(SoundEffects, FreedWithTheOutputAndReloadedByReconfiguration) {
  EffectRig f;
  ASSERT_EQ(sound_start(f.rig.m), 1);
  // Reconfiguring releases the output's effects and loads them again, so the play that follows
  // still succeeds.
  sound_reconfigure(f.rig.m);
  EXPECT_GE(f.out.releases, 1);
  EXPECT_EQ(sound_effect_play(f.rig.m, SoundEffect::FddMotor), 0);
  sound_end(f.rig.m);
  // sound_end empties the table, and play then refuses with -1.
  EXPECT_EQ(f.rig.m.sound.effects[0].size, -1);
  EXPECT_TRUE(f.rig.m.sound.effects[0].data.empty());
  EXPECT_EQ(sound_effect_play(f.rig.m, SoundEffect::FddMotor), -1);
}

} // namespace
} // namespace kite::test
