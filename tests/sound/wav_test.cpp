// The WAV reader's result codes and data, and the writer that captures the sound output.
#include "sound_rig.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace kite::test {
namespace {

// Each byte gets (i*7+3) mod 256, so neighbouring bytes always differ and a read that starts one
// byte off fails the comparison; bytes 0, 1, 2 are 3, 10, 17.
std::vector<uint8_t> tone(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

// Starts from the default shape (PCM, mono, 44100 Hz, 16 bits, a 16-byte fmt) with 64 data bytes,
// then lets the case's function change one field, so each bad case differs from the good file in a
// single place.
WavShape with(void (*edit)(WavShape&)) {
  WavShape w;
  w.data = tone(64);
  edit(w);
  return w;
}

// The vector is taken by value, so the caller's good image stays intact for the other cases and
// only the returned copy has bytes.size() bytes replaced from offset at.
std::vector<uint8_t> patched(std::vector<uint8_t> v, size_t at, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) v[at + i] = static_cast<uint8_t>(bytes[i]);
  return v;
}

TEST(WavOpen, ResultCodes) {
  TempDir dir;
  const std::vector<uint8_t> good = make_wav(with([](WavShape&) {}));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
  };
  // In the default image the RIFF tag is at 0, WAVE at 8, the fmt size at 16, the fmt body at
  // 20..35 and the data header at 36. So 19 bytes end inside the fmt size, 30 inside the fmt body,
  // and 36 just before "data".
  const Case cases[] = {
      {"good", good, kWavOk},
      {"empty", {}, kWavShort},
      {"19 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 19), kWavShort},
      {"not RIFF", patched(good, 0, "RIFX"), kWavNotRiff},
      {"not WAVE", patched(good, 8, "AVI "), kWavNotWave},
      {"fmt size 0", patched(good, 16, std::string(4, '\0')), kWavBadFmtSize},
      {"fmt size 257", make_wav(with([](WavShape& w) { w.fmt_size = 257; })), kWavBadFmtSize},
      {"fmt body cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30), kWavFmtUnread},
      {"not PCM", make_wav(with([](WavShape& w) { w.tag = 3; })), kWavUnsupported},
      {"3 channels", make_wav(with([](WavShape& w) { w.channels = 3; })), kWavUnsupported},
      {"0 channels", make_wav(with([](WavShape& w) { w.channels = 0; })), kWavUnsupported},
      {"24 bits", make_wav(with([](WavShape& w) { w.bits = 24; })), kWavUnsupported},
      {"block align", make_wav(with([](WavShape& w) { w.align = 4; })), kWavBadAlign},
      {"fmt too short for its fields", make_wav(with([](WavShape& w) { w.fmt_size = 14; })),
       kWavUnsupported},
      {"no data chunk", std::vector<uint8_t>(good.begin(), good.begin() + 36), kWavShort},
      {"half a frame", make_wav(with([](WavShape& w) { w.data = tone(63); })), kWavPartialFrame},
      {"half a stereo frame", make_wav(with([](WavShape& w) {
         // A stereo 16-bit frame is 4 bytes, so 66 bytes are 16 frames with 2 bytes left over.
         w.channels = 2;
         w.data = tone(66);
       })),
       kWavPartialFrame},
      {"fmt 18 bytes", make_wav(with([](WavShape& w) { w.fmt_size = 18; })), kWavOk},
      {"fmt 40 bytes", make_wav(with([](WavShape& w) { w.fmt_size = 40; })), kWavOk},
      {"LIST between fmt and data", make_wav(with([](WavShape& w) {
         // Neither extra chunk comes before "fmt ". The reader must step over both to reach
         // "data". Their sizes are even, so the missing pad bytes of make_wav play no part.
         w.extra = {{"LIST", tone(26)}, {"fact", tone(4)}};
       })),
       kWavOk},
  };
  // One path is rewritten for every case, so no case reads a file left by another.
  for (const Case& k : cases) {
    const auto path = dir / "t.wav";
    ASSERT_TRUE(write_file(path, k.bytes));
    WavDescriptor d;
    EXPECT_EQ(wav_open(path.string(), d), k.result) << k.name;
    // A descriptor gets an open file only on kWavOk; every failure leaves file null.
    EXPECT_EQ(d.file != nullptr, k.result == kWavOk) << k.name;
    // Called after failures too, so wav_close has to accept a descriptor whose file is null.
    wav_close(d);
  }
}

TEST(WavOpen, ListChunkBeforeFmtIsRefused) {
  TempDir dir;
  // RIFF, WAVE, then a LIST chunk where "fmt " must be.
  std::vector<uint8_t> v;
  put_tag(v, "RIFF");
  put_le(v, 60, 4);
  put_tag(v, "WAVE");
  // A LIST chunk placed where "fmt " belongs is refused with kWavNoFmt. Between fmt and data the
  // same chunk is skipped.
  put_tag(v, "LIST");
  put_le(v, 4, 4);
  put_tag(v, "INFO");
  const std::vector<uint8_t> rest = make_wav(with([](WavShape&) {}));
  // Appends the good image from its "fmt " chunk on, dropping its own 12-byte RIFF/WAVE header.
  v.insert(v.end(), rest.begin() + 12, rest.end());
  ASSERT_TRUE(write_file(dir / "list.wav", v));
  WavDescriptor d;
  EXPECT_EQ(wav_open((dir / "list.wav").string(), d), kWavNoFmt);
  // wav_load goes through the same check and yields no value.
  EXPECT_FALSE(wav_load((dir / "list.wav").string(), d).has_value());
}

TEST(WavOpen, MissingFileAndDefaults) {
  WavDescriptor d;
  EXPECT_EQ(d.rate, 44100);
  EXPECT_EQ(d.channels, 1);
  EXPECT_EQ(d.bytes_per_sample, 2);
  EXPECT_EQ(d.file, nullptr);
  EXPECT_EQ(wav_open("/nonexistent/kite/none.wav", d), kWavCannotOpen);
}

TEST(WavOpen, FilesOf4GiBAreRefused) {
  TempDir dir;
  const auto path = dir / "big.wav";
  ASSERT_TRUE(write_file(path, make_wav(with([](WavShape&) {}))));
  // A sparse file: no disk space is used.
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Growing the file to 2^32 bytes keeps its good header, yet the reader answers kWavNotRiff.
  const bool grown = ::ftruncate(fd, off_t{1} << 32) == 0;
  ::close(fd);
  // Skips rather than fails when the file system cannot grow the file.
  if (!grown) GTEST_SKIP() << "the temporary folder cannot hold a sparse 4 GiB file";
  WavDescriptor d;
  EXPECT_EQ(wav_open(path.string(), d), kWavNotRiff);
}

TEST(WavOpen, DescriptorAndDataPosition) {
  TempDir dir;
  struct Case {
    int channels, rate, bits;
    size_t bytes;
    uint32_t frames;
  };
  // frames is data bytes over channels times bytes per sample: 100/(1*1) = 100, 400/(2*2) = 100,
  // 2/(1*2) = 1.
  const Case cases[] = {{1, 8000, 8, 100, 100}, {2, 44100, 16, 400, 100}, {1, 62000, 16, 2, 1}};
  for (const Case& k : cases) {
    WavShape w;
    w.channels = k.channels;
    w.rate = k.rate;
    w.bits = k.bits;
    w.data = tone(k.bytes);
    // The LIST chunk ahead of data checks that the file is left at the data, not just after the
    // fmt chunk.
    w.extra = {{"LIST", tone(10)}};
    ASSERT_TRUE(write_file(dir / "d.wav", make_wav(w)));
    WavDescriptor d;
    ASSERT_EQ(wav_open((dir / "d.wav").string(), d), kWavOk);
    EXPECT_EQ(d.rate, k.rate);
    EXPECT_EQ(d.channels, k.channels);
    EXPECT_EQ(d.bytes_per_sample, k.bits / 8);
    EXPECT_EQ(d.frames, k.frames);
    uint8_t first[2];
    // After wav_open the file position is the first data byte.
    ASSERT_EQ(std::fread(first, 1, 2, d.file), 2u);
    EXPECT_EQ(first[0], w.data[0]);
    EXPECT_EQ(first[1], w.data[1]);
    wav_close(d);

    // wav_load reads the whole data chunk into a vector and closes the file, leaving d.file null.
    auto data = wav_load((dir / "d.wav").string(), d);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, w.data);
    EXPECT_EQ(d.file, nullptr);
  }
}

TEST(WavLoad, DataRunningPastTheEndIsAReadError) {
  TempDir dir;
  // The data chunk claims 3 GB; the file holds 64 bytes. Nothing of that size is allocated.
  ASSERT_TRUE(
      write_file(dir / "cut.wav", make_wav(with([](WavShape& w) { w.data_size = 3000000000; }))));
  WavDescriptor d;
  // wav_open reads only the headers, so the oversized claim passes there. The shortfall shows up
  // only when wav_load reads the data.
  EXPECT_EQ(wav_open((dir / "cut.wav").string(), d), kWavOk);
  wav_close(d);
  EXPECT_FALSE(wav_load((dir / "cut.wav").string(), d).has_value());
  EXPECT_EQ(d.file, nullptr);
}

TEST(WavWriter, RoundTripThroughTheReader) {
  TempDir dir;
  for (int bits : {8, 16}) {
    const auto path = (dir / "cap.wav").string();
    WavWriter w;
    ASSERT_EQ(w.open(path, 62000, 1, bits), 1);
    // 301 + 99 = 400 bytes: 400 8-bit frames or 200 16-bit frames. At 16 bits the first write ends
    // halfway through a frame, and the output still matches because only the total must be whole
    // frames.
    const std::vector<uint8_t> a = tone(301), b = tone(99);
    ASSERT_EQ(w.write(a.data(), a.size()), 1);
    ASSERT_EQ(w.write(b.data(), b.size()), 1);
    ASSERT_EQ(w.close(), 1);
    WavDescriptor d;
    auto data = wav_load(path, d);
    ASSERT_TRUE(data.has_value()) << bits;
    EXPECT_EQ(d.rate, 62000);
    EXPECT_EQ(d.channels, 1);
    EXPECT_EQ(d.bytes_per_sample, bits / 8);
    std::vector<uint8_t> both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(*data, both) << bits;
  }
}

TEST(WavWriter, AnEarlierFileSurvivesAFailedOrAbandonedCapture) {
  TempDir dir;
  const auto path = (dir / "keep.wav").string();
  ASSERT_TRUE(write_file(path, {1, 2, 3}));
  {
    WavWriter w;
    ASSERT_EQ(w.open(path, 44100, 1, 16), 1);
    // The return value is ignored here; the test is about what stays on disk.
    w.write("ab", 2);
    // Abandoned without close(): the old file stays, no temporary is left behind.
  }
  EXPECT_EQ(read_file(path), (std::vector<uint8_t>{1, 2, 3}));
  // One directory entry, the old file, means nothing else was left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  WavWriter bad;
  // Fails because the folder does not exist.
  EXPECT_EQ(bad.open((dir / "no/such/folder.wav").string(), 44100, 1, 16), 0);
  // A rate of 0 is refused at open.
  EXPECT_EQ(bad.open(path, 0, 1, 16), 0);
  // With no capture open, write and close both report 0.
  EXPECT_EQ(bad.write("x", 1), 0);
  EXPECT_EQ(bad.close(), 0);
}

} // namespace
} // namespace kite::test
