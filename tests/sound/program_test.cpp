// End to end: a Z80 program toggles the beeper through the PPI with a timed loop; the headless
// runner's --wav capture holds that tone at its frequency, in 8-bit and 16-bit output.
#include "runner.h"
#include "sound_rig.h"
#include "support/paths.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

struct Tone {
  int rises = 0;
  double hz = 0;
};

// Rising crossings of the middle level (silence keeps the side it had) from half a second
// after the tone began, when the stream has settled, to the end of the capture.
Tone measure(const std::vector<uint8_t>& bytes, int bits, int rate) {
  std::vector<int> s;
  if (bits == 8)
    for (uint8_t b : bytes) s.push_back(b - 128);
  else
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      s.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  std::vector<size_t> rises;
  int side = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const int now = s[i] > 0 ? 1 : s[i] < 0 ? -1 : side;
    if (side == -1 && now == 1) rises.push_back(i);
    side = now;
  }
  Tone t;
  if (rises.empty()) return t;
  const size_t from = rises.front() + static_cast<size_t>(rate / 2);
  size_t first = 0, last = 0;
  for (size_t r : rises) {
    if (r < from) continue;
    if (t.rises++ == 0) first = r;
    last = r;
  }
  if (t.rises > 1) t.hz = (t.rises - 1) * static_cast<double>(rate) / (last - first);
  return t;
}

TEST(SoundProgram, BeeperToneFromAZ80ProgramIsCapturedAtItsFrequency) {
  for (int bits : {8, 16}) {
    TempDir home;
    const std::string wav = (home / "beep.wav").string();
    const std::string args[] = {"--home",    home.path().string(),
                                "--tape",    (asm_dir() / "sound_beep.mzt").string(),
                                "--set",     "sound_bit=" + std::to_string(bits),
                                "--seconds", "3",
                                "--wav",     wav};
    std::vector<const char*> argv{"kite2000-headless"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    headless::Options o;
    std::string error;
    ASSERT_TRUE(headless::parse_options(static_cast<int>(argv.size()), argv.data(), o, error))
        << error;
    std::FILE* out = std::tmpfile();
    ASSERT_EQ(headless::run(o, "/nowhere/kite2000-headless", out), 0) << bits;
    std::fclose(out);

    WavDescriptor d;
    auto data = wav_load(wav, d);
    ASSERT_TRUE(data.has_value()) << bits;
    EXPECT_EQ(d.rate, 62000);
    EXPECT_EQ(d.bytes_per_sample * 8, bits);
    // The three seconds run, and the start-up's pauses before them.
    EXPECT_GE(d.frames, 3u * 62000u);
    const Tone t = measure(*data, bits, d.rate);
    EXPECT_GT(t.rises, 1000) << bits;
    EXPECT_NEAR(t.hz, 1000.0, 1.0) << bits;
  }
}

} // namespace
} // namespace kite::test
