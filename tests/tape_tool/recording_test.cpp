// The MZ-80B/MZ-2000 recording: the pulses of a block as the format lays them down, and
// recordings rendered at several rates and speeds read back file by file.
#include "tape/tape_recording.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kite::test {
namespace {

using P = TapePulse;

MztFile mzt(uint8_t attribute, const char* name, size_t size, uint32_t seed = 1) {
  MztFile f;
  f.header[0] = attribute;
  size_t i = 0;
  for (; name[i]; ++i) f.header[1 + i] = static_cast<uint8_t>(name[i]);
  f.header[1 + i] = 0x0D;
  f.header[0x12] = static_cast<uint8_t>(size);
  f.header[0x13] = static_cast<uint8_t>(size >> 8);
  f.header[0x14] = 0x00;
  f.header[0x15] = 0x12;
  for (size_t k = 0; k < size; ++k) {
    seed = seed * 1103515245 + 12345;
    f.body.push_back(static_cast<uint8_t>(seed >> 16));
  }
  return f;
}

const std::vector<MztFile> kFiles = {mzt(0x01, "FIRST", 300, 1), mzt(0x02, "BASIC TEXT", 0),
                                     mzt(0x01, "THIRD", 1200, 3)};

void expect_files(const std::vector<DecodedTapeFile>& got, const std::vector<MztFile>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name());
    EXPECT_TRUE(got[i].header_ok && got[i].body_found && got[i].body_ok);
    EXPECT_EQ(mzt_image(got[i].file), mzt_image(want[i]));
  }
}

// Two bytes, 80h and 01h: each a long start pulse and its bits from the most significant, then
// the count of 1 bits (0002h) high byte first, then the closing long pulse.
TEST(TapeRecording, BlockLayout) {
  std::vector<P> pulses;
  const uint8_t bytes[] = {0x80, 0x01};
  tape_append_block(pulses, bytes, 2, 3, 2);
  const std::vector<P> want = {P::Short, P::Short, P::Short,                    // leader
                               P::Long,  P::Long,  P::Short, P::Short, P::Long, // tape mark
                               P::Long,  P::Long,  P::Short, P::Short, P::Short, P::Short, P::Short,
                               P::Short, P::Short, P::Long,  P::Short, P::Short, P::Short, P::Short,
                               P::Short, P::Short, P::Short, P::Long,  P::Long,  P::Short, P::Short,
                               P::Short, P::Short, P::Short, P::Short, P::Short, P::Short, P::Long,
                               P::Short, P::Short, P::Short, P::Short, P::Short, P::Short, P::Long,
                               P::Short, P::Long};
  EXPECT_EQ(pulses, want);

  // High first, as a low sample (the level the deck reads as 1); each half ends on the sample
  // nearest its true end: at 44100 Hz 8.4, 16.8, 33.5 and 50.3 samples.
  std::vector<uint8_t> want_samples;
  const std::pair<int, int> runs[] = {{8, 0x40}, {9, 0xC0}, {17, 0x40}, {16, 0xC0}};
  for (auto [count, value] : runs)
    want_samples.insert(want_samples.end(), count, static_cast<uint8_t>(value));
  EXPECT_EQ(tape_render({P::Short, P::Long}, 44100), want_samples);
}

TEST(TapeRecording, RecordingsReadBack) {
  struct Case {
    int rate;
    double stretch;
  };
  for (const Case c : {Case{22050, 1.0}, Case{44100, 0.9}, Case{48000, 1.1}, Case{11025, 1.0}}) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, stretch " + std::to_string(c.stretch));
    const std::vector<uint8_t> s = tape_render(tape_pulses(kFiles), c.rate, c.stretch);
    expect_files(tape_decode(s.data(), s.size(), false), kFiles);

    std::vector<uint8_t> reversed(s);
    for (uint8_t& v : reversed) v = static_cast<uint8_t>(256 - v);
    const TapeDecoding d = tape_decode_any(reversed.data(), reversed.size());
    EXPECT_TRUE(d.inverted);
    expect_files(d.files, kFiles);
  }
}

TEST(TapeRecording, DamageIsReportedPerFile) {
  std::vector<P> pulses = tape_pulses(kFiles);
  // The first file's body: its last data pulse before the checksum turned into the other kind.
  const size_t first_end = 100 + (6000 + 81 + 128 * 9 + 19) + (3000 + 41 + 300 * 9 + 19);
  P& p = pulses[first_end - 1 - 18 - 1];
  p = p == P::Short ? P::Long : P::Short;
  std::vector<uint8_t> s = tape_render(pulses, 44100);
  std::vector<DecodedTapeFile> got = tape_decode(s.data(), s.size(), false);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].header_ok && got[0].body_found);
  EXPECT_FALSE(got[0].body_ok) << "the checksum no longer matches";
  EXPECT_EQ(got[0].file.body.size(), 300u);
  EXPECT_TRUE(got[1].body_ok && got[2].body_ok);

  // Cut in the middle of the last body: the bytes before the cut are kept.
  s.resize(s.size() - 44100 - 600 * 233); // a byte is about 233 samples
  got = tape_decode(s.data(), s.size(), false);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[2].header_ok && got[2].body_found);
  EXPECT_FALSE(got[2].body_ok);
  EXPECT_GT(got[2].file.body.size(), 100u);
  EXPECT_LT(got[2].file.body.size(), 1200u);
  EXPECT_TRUE(std::equal(got[2].file.body.begin(), got[2].file.body.end(), kFiles[2].body.begin()));
}

TEST(TapeRecording, NoiseAndSilenceHoldNoFile) {
  std::vector<uint8_t> s(100000, 0x80);
  EXPECT_TRUE(tape_decode(s.data(), s.size(), false).empty());
  uint32_t x = 7;
  for (uint8_t& v : s) v = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  EXPECT_TRUE(tape_decode_any(s.data(), s.size()).files.empty());
  EXPECT_TRUE(tape_decode(nullptr, 0, false).empty());
}

TEST(TapeRecording, MztImages) {
  const MztFile f = kFiles[0];
  std::vector<uint8_t> image = mzt_image(f);
  image.push_back(0xEE); // bytes past the body are ignored
  MztFile back;
  std::string error;
  ASSERT_TRUE(mzt_parse(image.data(), image.size(), back, error)) << error;
  EXPECT_EQ(mzt_image(back), mzt_image(f));
  EXPECT_EQ(back.name(), "FIRST");
  EXPECT_EQ(back.load_address(), 0x1200);
  EXPECT_FALSE(mzt_parse(image.data(), 128 + 299, back, error));
  EXPECT_EQ(error, "the header announces 300 bytes, the file holds 299");
  EXPECT_FALSE(mzt_parse(image.data(), 127, back, error));
}

} // namespace
} // namespace kite::test
