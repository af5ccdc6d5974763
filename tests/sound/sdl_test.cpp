// The SDL2 device: it opens on any host (falling back to the dummy driver), its play
// position moves in real time, and the disk driver receives exactly the ring's bytes.
#include "platform/audio_sdl.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace kite::test {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(SdlAudioOut, DummyDriverPlaysInRealTime) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  SdlAudioOut dev;
  ASSERT_EQ(dev.device_open(), 1);
  ASSERT_EQ(dev.stream_open(62000, 16, 173600, -2500), 1);
  EXPECT_EQ(dev.driver(), "dummy");
  const int p0 = dev.play_position();
  wait_ms(300);
  const int p1 = dev.play_position();
  EXPECT_GT(p1, p0);
  EXPECT_EQ(p1 % 2, 0);
  EXPECT_LT(p1, 173600);
  std::vector<uint8_t> pcm(200, 0x10);
  EXPECT_EQ(dev.effect_create(0, {44100, 2, 16}, pcm.data(), pcm.size(), -500), 1);
  EXPECT_EQ(dev.effect_play(0), 1);
  EXPECT_EQ(dev.stream_write(173000, pcm.data(), 200), 1); // wraps at the end
  dev.stream_close();
  EXPECT_EQ(dev.play_position(), -1);
  dev.device_close();
  EXPECT_EQ(dev.driver(), "");
}

TEST(SdlAudioOut, FallsBackToDummyWhenNoDeviceOpens) {
  // This host has no sound card: ALSA starts or fails, and the output still runs.
  ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
  SdlAudioOut dev;
  ASSERT_EQ(dev.device_open(), 1);
  ASSERT_EQ(dev.stream_open(44100, 8, 88200, 0), 1);
  const std::string used = dev.driver();
  EXPECT_TRUE(used == "dummy" || used == "alsa") << used;
  dev.stream_close();
  dev.device_close();
  // And it can be opened again afterwards.
  ASSERT_EQ(dev.device_open(), 1);
  ASSERT_EQ(dev.stream_open(44100, 8, 88200, 0), 1);
  dev.device_close();
}

TEST(SdlAudioOut, DiskDriverReceivesTheRing) {
  TempDir dir;
  const auto raw = (dir / "out.raw").string();
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", raw);
  SdlAudioOut dev;
  ASSERT_EQ(dev.device_open(), 1);
  // 8-bit at full volume: the bytes come out unchanged. The ring is two seconds long and the
  // ramp goes into its second half, a second ahead of the play position.
  const int ring = 16000, half = ring / 2;
  ASSERT_EQ(dev.stream_open(8000, 8, ring, 0), 1);
  ASSERT_EQ(dev.driver(), "disk");
  std::vector<uint8_t> ramp(ring);
  for (int i = 0; i < ring; ++i) ramp[i] = static_cast<uint8_t>(i % 251);
  ASSERT_LT(dev.play_position(), half);
  ASSERT_EQ(dev.stream_write(half, ramp.data() + half, half), 1);
  // Until the device has played 2000 bytes into the ramp (a few seconds at most).
  for (int i = 0; i < 200 && dev.play_position() < half + 2000; ++i) wait_ms(50);
  dev.stream_close();
  dev.device_close();
  const std::vector<uint8_t> out = read_file(raw);
  // The driver also writes silence while the device is still paused after opening, so the
  // ring's first byte lies at some offset of the file: the silent half, then the ramp.
  const size_t start =
      std::find_if(out.begin(), out.end(), [](uint8_t b) { return b != 0x80; }) - out.begin();
  ASSERT_GE(start, static_cast<size_t>(half)) << "the ring's silent half comes first";
  ASSERT_GE(out.size(), start + 2000);
  for (size_t i = 0; i < std::min<size_t>(out.size() - start, half); ++i)
    ASSERT_EQ(out[start + i], ramp[half + i]) << i;
}

} // namespace
} // namespace kite::test
