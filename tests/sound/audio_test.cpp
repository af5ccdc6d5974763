// The mixer every device shares, the virtual device of the stepped driver and its capture,
// and the capture of the whole sound output: a known tone comes out at its frequency.
#include "sound_rig.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kite::test {
namespace {

// Each value goes in as two little-endian bytes through put_le, keeping only its low 16 bits, so
// negatives arrive in two's complement: -2000 becomes 0xF830, written as 0x30 then 0xF8.
std::vector<uint8_t> le16(const std::vector<int>& samples) {
  std::vector<uint8_t> v;
  for (int s : samples) put_le(v, static_cast<uint32_t>(s) & 0xFFFF, 2);
  return v;
}

// 8-bit bytes stay unsigned, with the midpoint at 128. 16-bit pairs are rebuilt little-endian and
// sign-extended through int16_t. The i + 1 bound drops a trailing odd byte.
std::vector<int> samples_of(const std::vector<uint8_t>& bytes, int bits) {
  std::vector<int> v;
  if (bits == 8) {
    for (uint8_t b : bytes) v.push_back(b);
  } else {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      v.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return v;
}

TEST(AudioMixer, GainFromHundredthsOfADecibel) {
  // Zero and every positive value cap at 32768, unity gain, as 15502 shows. -10000 and below give
  // 0. -600 gives 16423, close to half.
  const std::pair<int, int> cases[] = {{0, 32768},  {1, 32768},  {-600, 16423}, {-2500, 1843},
                                       {-10000, 0}, {-20000, 0}, {15502, 32768}};
  for (auto [cb, q15] : cases) EXPECT_EQ(audio_gain_q15(cb), q15) << cb;
}

TEST(AudioMixer, EffectConversionToMono16AtTheDeviceRate) {
  // Stereo 16-bit is averaged.
  std::vector<uint8_t> stereo = le16({1000, 3000, -2000, -4000});
  // Each stereo pair is averaged: (1000 + 3000) / 2 = 2000 and (-2000 + -4000) / 2 = -3000.
  EXPECT_EQ(audio_convert_effect({44100, 2, 16}, stereo.data(), stereo.size(), 44100),
            (std::vector<int16_t>{2000, -3000}));
  // 8-bit unsigned becomes signed 16-bit.
  const uint8_t u8[] = {0x80, 0xFF, 0x00};
  // Each byte becomes (b - 128) * 256: 0x80 gives 0, 0xFF gives 127 * 256, 0x00 gives -128 * 256.
  EXPECT_EQ(audio_convert_effect({8000, 1, 8}, u8, 3, 8000),
            (std::vector<int16_t>{0, 127 * 256, -128 * 256}));
  // Twice the rate interpolates between the samples.
  std::vector<uint8_t> ramp = le16({0, 1000, 2000});
  // A midpoint follows each sample. The last sample has no successor, so it is repeated: 2000,
  // 2000.
  EXPECT_EQ(audio_convert_effect({22050, 1, 16}, ramp.data(), ramp.size(), 44100),
            (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2000}));
  // Half the rate keeps every other sample.
  EXPECT_EQ(audio_convert_effect({44100, 1, 16}, ramp.data(), ramp.size(), 22050),
            (std::vector<int16_t>{0}));
  // Data that cannot be played.
  EXPECT_TRUE(audio_convert_effect({99, 1, 16}, ramp.data(), ramp.size(), 44100).empty());
  // Each of these returns an empty vector: a zero rate, a single byte that cannot hold one 16-bit
  // sample, and three channels.
  EXPECT_TRUE(audio_convert_effect({0, 1, 16}, ramp.data(), ramp.size(), 44100).empty());
  EXPECT_TRUE(audio_convert_effect({44100, 1, 16}, ramp.data(), 1, 44100).empty());
  EXPECT_TRUE(audio_convert_effect({44100, 3, 16}, ramp.data(), ramp.size(), 44100).empty());
}

TEST(AudioMixer, RingPlaysThroughAtFullVolumeAndWraps) {
  for (int bits : {8, 16}) {
    AudioMixer mx;
    const int B = bits / 8;
    // The ring holds ten frames at either width. A volume of 0 centibels is unity gain, so bytes
    // must come out unchanged.
    mx.configure(8000, bits, 10 * B, 0);
    std::vector<uint8_t> pattern(10 * B);
    // Every byte differs, so a byte read from the wrong place shows.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(0x30 + i * 9);
    // Pattern frames 0..3 land in ring frames 6..9, and frames 4..9 wrap into ring frames 0..5.
    mx.write(6 * B, pattern.data(), 10 * B); // wraps at the end of the ring
    std::vector<uint8_t> out(15 * B);
    mx.render(out.data(), static_cast<int>(out.size()));
    for (int f = 0; f < 15; ++f) {
      const int ring_index = f % 10;
      // Rendering 15 frames reads ring frame f % 10. Frame 12 reads ring frame 2, which holds
      // pattern frame (2 - 6 + 10) % 10 = 6.
      const int pattern_index = (ring_index - 6 + 10) % 10;
      for (int b = 0; b < B; ++b)
        ASSERT_EQ(out[f * B + b], pattern[pattern_index * B + b]) << bits << " frame " << f;
    }
    // After 15 frames the play position is 15 mod 10 = 5 frames, reported in bytes.
    EXPECT_EQ(mx.position(), 5 * B);
  }
}

TEST(AudioMixer, VolumeScalesTheRing) {
  AudioMixer mx;
  // -10000 centibels is gain 0, so the first render is silent.
  mx.configure(8000, 16, 8, -10000);
  std::vector<uint8_t> loud = le16({24576, -24576, 24576, -24576});
  mx.write(0, loud.data(), 8);
  std::vector<uint8_t> out(8);
  mx.render(out.data(), 8);
  EXPECT_EQ(samples_of(out, 16), (std::vector<int>{0, 0, 0, 0}));
  mx.configure(8000, 16, 8, -600);
  mx.write(0, loud.data(), 8);
  mx.render(out.data(), 8);
  // 24576 * 16423 / 32768 is 12317.49. A multiply followed by an arithmetic shift right by 15
  // rounds down, which gives 12317 for the positive samples and -12318 for the negative ones.
  EXPECT_EQ(samples_of(out, 16), (std::vector<int>{12317, -12318, 12317, -12318}));
}

TEST(AudioMixer, EffectsAddOnTopRestartAndClip) {
  AudioMixer mx;
  // A 16-byte ring is eight 16-bit frames: four at 30000, then four silent.
  mx.configure(8000, 16, 16, 0);
  std::vector<uint8_t> ring = le16({30000, 30000, 30000, 30000, 0, 0, 0, 0});
  mx.write(0, ring.data(), 16);
  // Voice 3 holds six samples at unity volume, so it outlasts one 4-frame render.
  mx.set_voice(3, {10000, 10000, 10000, 10000, 10000, 10000}, 0);
  mx.play_voice(3);
  std::vector<uint8_t> out(8);
  mx.render(out.data(), 8); // 4 frames: clipped sums
  // 30000 + 10000 = 40000 is clipped to 32767.
  EXPECT_EQ(samples_of(out, 16), (std::vector<int>{32767, 32767, 32767, 32767}));
  // Ring frames 4..7 are silent, so this render hears only the restarted voice, at its samples
  // 0..3.
  mx.play_voice(3); // restarts from its first sample
  mx.render(out.data(), 8);
  EXPECT_EQ(samples_of(out, 16), (std::vector<int>{10000, 10000, 10000, 10000}));
  // The ring wraps back to its 30000 frames while the voice still has samples 4 and 5 to play.
  mx.render(out.data(), 8);
  // The ring wrapped: the effect's last two samples, then the ring alone.
  EXPECT_EQ(samples_of(out, 16), (std::vector<int>{32767, 32767, 30000, 30000}));
  // Once its last sample has played, the voice reports that it has stopped.
  EXPECT_FALSE(mx.voice_playing(3));
}

TEST(VirtualAudioOut, PlayPositionFollowsVirtualTimeExactly) {
  VirtualAudioOut dev;
  ASSERT_EQ(dev.device_open(), 1);
  ASSERT_EQ(dev.stream_open(22050, 16, 100000, 0), 1);
  for (int i = 0; i < 10; ++i) dev.advance_ms(10);
  // Each 10 ms step is 220.5 frames at 22050 Hz. The half frame must be carried, so ten steps give
  // 2205 frames, or 4410 bytes at two bytes each.
  EXPECT_EQ(dev.play_position(), 2205 * 2); // 220.5 frames a period, none lost
  dev.stream_close();
  // A closed stream reports -1 rather than a stale position.
  EXPECT_EQ(dev.play_position(), -1);
}

TEST(VirtualAudioOut, CaptureHearsTheRingAndSilenceAroundIt) {
  TempDir dir;
  const auto path = (dir / "cap.wav").string();
  VirtualAudioOut dev;
  WavWriter w;
  ASSERT_EQ(w.open(path, 8000, 1, 8), 1);
  dev.set_capture(&w);
  // At 8000 Hz, 10 ms is 80 frames. 8-bit silence is written as 0x80, as the checks below confirm.
  dev.advance_ms(10); // no stream yet: 80 frames of silence
  ASSERT_EQ(dev.stream_open(8000, 8, 400, 0), 1);
  std::vector<uint8_t> tone(400, 0xC0);
  // The 400 bytes fill the whole ring, so every frame played is 0xC0.
  dev.stream_write(0, tone.data(), 400);
  // 20 ms at 8000 Hz is 160 frames.
  dev.advance_ms(20);
  dev.stream_close();
  ASSERT_EQ(dev.stream_open(16000, 16, 400, 0), 1); // another format: captured as silence
  dev.advance_ms(10);
  EXPECT_TRUE(dev.capture_mismatch());
  ASSERT_EQ(w.close(), 1);
  WavDescriptor d;
  auto data = wav_load(path, d);
  ASSERT_TRUE(data.has_value());
  // The three stretches are 80 frames of silence, 160 of tone and 80 of silence for the mismatched
  // stream.
  ASSERT_EQ(data->size(), 80u + 160u + 80u);
  EXPECT_EQ(std::count(data->begin(), data->begin() + 80, 0x80), 80);
  EXPECT_EQ(std::count(data->begin() + 80, data->begin() + 240, 0xC0), 160);
  EXPECT_EQ(std::count(data->begin() + 240, data->end(), 0x80), 80);
}

// The whole output: a square wave stamped at exact clock counts is heard at its frequency.
// The tone starts after the first refills, when the stream has settled.
double heard_frequency(int bits, double hz, int volume) {
  TempDir dir;
  VirtualAudioOut dev;
  SoundRig rig(&dev, bits);
  rig.m.ctx.sound.sound_volume1 = static_cast<uint8_t>(volume);
  EXPECT_EQ(sound_start(rig.m), 1);
  const SoundConfig c = rig.m.sound.cfg;
  WavWriter w;
  EXPECT_EQ(w.open((dir / "tone.wav").string(), c.rate, 1, c.bits), 1);
  dev.set_capture(&w);
  // The clock is 4 MHz, as the 40000 clocks per 10 ms period show. At 1000 Hz, each half period is
  // 2000 clocks.
  const double half = 4000000.0 / (2 * hz);
  int64_t k = 0;
  int level = 0;
  for (int period = 0; period < 400; ++period) {
    sound_tick(rig.m);
    const uint64_t base = rig.now(), end = base + 40000;
    // Periods 50 to 349 carry the tone. The first 50 let the stream settle, and the last 50 trail
    // off.
    if (period >= 50 && period < 350) {
      for (;;) {
        // Each edge is rounded from its absolute index k times half, counted from clock 50 *
        // 40000. Rounding errors therefore never accumulate across edges.
        const uint64_t t = 50 * 40000 + static_cast<uint64_t>(std::llround(k * half));
        if (t >= end) break;
        rig.edge(t, level ^= 1);
        ++k;
      }
    }
    // Time is brought to the end of the period before the device moves on by the matching 10 ms.
    rig.at(end);
    dev.advance_ms(10);
  }
  EXPECT_EQ(w.close(), 1);
  WavDescriptor d;
  auto data = wav_load((dir / "tone.wav").string(), d);
  EXPECT_TRUE(data.has_value());
  if (!data) return 0;
  const std::vector<int> s = samples_of(*data, bits);
  const int mid = bits == 8 ? 128 : 0;
  // Rising crossings, with silence (exactly mid) keeping the previous side.
  int side = 0, rises = 0;
  size_t first = 0, last = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // A sample exactly at mid keeps the previous side, so silent stretches add no crossings.
    const int now = s[i] > mid ? 1 : s[i] < mid ? -1 : side;
    if (side == -1 && now == 1) {
      if (rises++ == 0) first = i;
      last = i;
    }
    side = now;
  }
  // With fewer than two rises there is no cycle to measure. The 0 returned fails the EXPECT_NEAR
  // in the caller.
  if (rises < 2) return 0;
  // There are rises - 1 whole cycles between the first and last rise. For example, 301 rises
  // spanning 18600 samples at 62000 Hz give 300 * 62000 / 18600 = 1000 Hz.
  return (rises - 1) * static_cast<double>(c.rate) / static_cast<double>(last - first);
}

TEST(SoundCapture, ToneIsHeardAtItsFrequency) {
  struct Case {
    int bits;
    double hz;
    int volume;
  };
  const Case cases[] = {{8, 1000, 75}, {16, 1000, 75}, {8, 440, 100}, {16, 440, 40}};
  for (const Case& k : cases) {
    const double f = heard_frequency(k.bits, k.hz, k.volume);
    // The tolerance is 0.2 % of the tone, e.g. 2 Hz at 1000 Hz.
    EXPECT_NEAR(f, k.hz, k.hz * 0.002) << k.bits << " bits";
  }
}

TEST(SoundCapture, EffectsAreMixedIntoWhatIsHeard) {
  TempDir dir;
  WavShape shape;
  shape.rate = 62000;
  std::vector<int> dc(620, 10000);
  // 620 samples of constant 10000 at 62000 Hz last exactly 10 ms.
  shape.data = le16(dc);
  write_file(dir / "fddseek1.wav", make_wav(shape));
  VirtualAudioOut dev;
  SoundRig rig(&dev, 16);
  rig.m.program_dir = dir.path().string();
  ASSERT_EQ(sound_start(rig.m), 1);
  WavWriter w;
  ASSERT_EQ(w.open((dir / "fx.wav").string(), 62000, 1, 16), 1);
  dev.set_capture(&w);
  // The ring is never written, so these first 620 frames must be silent.
  dev.advance_ms(10);
  ASSERT_EQ(sound_effect_play(rig.m, SoundEffect::FddSeek1), 0);
  // 20 ms is 1240 frames: the 620-sample effect, then silence.
  dev.advance_ms(20);
  ASSERT_EQ(w.close(), 1);
  WavDescriptor d;
  auto data = wav_load((dir / "fx.wav").string(), d);
  ASSERT_TRUE(data.has_value());
  const std::vector<int> s = samples_of(*data, 16);
  // 1860 is three stretches of 620 frames.
  ASSERT_EQ(s.size(), 1860u);
  // The only signal is the effect scaled by its gain. Exact equality holds only if the mixer
  // applies the same shift by 15.
  const int heard = 10000 * audio_gain_q15(-500) >> 15; // the effect volume 95
  EXPECT_EQ(std::count(s.begin(), s.begin() + 620, 0), 620);
  EXPECT_EQ(std::count(s.begin() + 620, s.begin() + 1240, heard), 620);
  EXPECT_EQ(std::count(s.begin() + 1240, s.end(), 0), 620);
}

} // namespace
} // namespace kite::test
