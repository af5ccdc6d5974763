// Wave tapes (WAV, MTI, the tail of MTW): which headers the deck takes, with what
// sample layout, and the message each damaged file gives.
#include "tape_fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kite::test {
namespace {

// One row of the header table. When the deck accepts the file, data_start is the byte offset of
// the first of the four samples that with() puts in every shape.
struct WaveCase {
  const char* name;
  WaveShape shape;
  const char* message; // empty: accepted
  uint32_t data_start; // when accepted
};

// Builds every case from the fixture's default shape with four 8-bit samples, 10 to 40, and
// applies one edit to it. The accepted cases rely on this when they expect the end four bytes past
// the start and a first sample of 10.
WaveShape with(void (*edit)(WaveShape&)) {
  WaveShape s;
  s.samples = {10, 20, 30, 40};
  edit(s);
  return s;
}

// Each accepted data_start is the 44-byte plain header plus whatever the case puts before the
// samples. Three or ten stray lead bytes give 47 and 54. A 7-byte LIST chunk adds its 8-byte chunk
// header and 7 bytes with no pad byte, giving 59. An 18-byte format chunk adds 2, giving 46.
// Eleven stray bytes are refused, so these cases bound the search for the eyecatch at ten leading
// bytes.
std::vector<WaveCase> wave_cases() {
  return {
      {"plain", with([](WaveShape&) {}), "", 44},
      {"three stray bytes", with([](WaveShape& s) {
         s.lead = {1, 2, 3};
       }),
       "", 47},
      {"ten stray bytes", with([](WaveShape& s) { s.lead.assign(10, 0xAA); }), "", 54},
      {"eleven stray bytes", with([](WaveShape& s) { s.lead.assign(11, 0xAA); }),
       "File read error - 4 (No eyecatch RIFF(or T-P))", 0},
      {"stray R before the header", with([](WaveShape& s) {
         // Only two lead bytes, well inside the ten that are accepted, yet refused because the
         // first of them is an 'R'.
         s.lead = {'R', 0};
       }),
       "File read error - 4 (No eyecatch RIFF(or T-P))", 0},
      {"T-P header", with([](WaveShape& s) { s.tp = true; }), "", 44},
      {"LIST before data", with([](WaveShape& s) {
         // An odd-length chunk ahead of the data; the expected offset of 59 shows that no pad byte
         // is skipped after it.
         s.chunks = {{"LIST", std::vector<uint8_t>(7, 'x')}};
       }),
       "", 59},
      {"longer format chunk", with([](WaveShape& s) { s.fmt_size = 18; }), "", 46},
      {"not WAVE", with([](WaveShape& s) { s.wave = "AVI "; }),
       "WAV file read error - 5 (Broken file, type = 2)", 0},
      {"no fmt", with([](WaveShape& s) { s.fmt = "junk"; }),
       "WAV file read error - 5 (Broken file, type = 3)", 0},
      {"format size 0", with([](WaveShape& s) { s.fmt_size = 0; }),
       "WAV file read error - 5 (Broken file, type = 4)", 0},
      {"format size 257", with([](WaveShape& s) { s.fmt_size = 257; }),
       "WAV file read error - 5 (Broken file, type = 4)", 0},
      {"float samples", with([](WaveShape& s) { s.tag = 3; }),
       "WAV file read error - 7 (only mono 8bit PCM, error type = 1)", 0},
      {"16-bit", with([](WaveShape& s) { s.bits = 16, s.align = 2; }),
       "WAV file read error - 7 (only mono 8bit PCM, error type = 3)", 0},
      {"stereo", with([](WaveShape& s) { s.channels = 2, s.align = 2; }),
       "WAV file read error - 7 (only mono 8bit PCM, error type = 4)", 0},
      {"block align 2", with([](WaveShape& s) { s.align = 2; }),
       "WAV file read error - 7 (only mono 8bit PCM, error type = 5)", 0},
      {"short format chunk", with([](WaveShape& s) { s.fmt_size = 12; }),
       "WAV file read error - 7 (only mono 8bit PCM, error type = 3)", 0},
      {"no data chunk", with([](WaveShape& s) { s.data = false; }),
       "File read error - 8 (Broken file, truncated)", 0},
      {"chunk past 4 GB", with([](WaveShape& s) {
         // With no data chunk, the trailer is the only chunk after the format chunk. Its
         // little-endian size, 0xFFFFFFF0, carries its end past 4 GB. This gives error 9 instead
         // of the error 8 of the "no data chunk" case.
         s.data = false;
         s.trailer = {'b', 'i', 'g', ' ', 0xF0, 0xFF, 0xFF, 0xFF};
       }),
       "File read error - 9 (Broken file, truncated)", 0},
  };
}

// Loads each case through tape_change with read-only request 0. A refused file returns -1 and
// leaves no tape loaded, and its single message is titled "Tape Change" and carries the path. An
// accepted one returns kTapeWav, posts no message and leaves the deck stopped at the first sample.
TEST(WaveImage, HeadersAndTheirMessages) {
  for (const WaveCase& c : wave_cases()) {
    SCOPED_TRACE(c.name);
    // A fresh machine for each case: messages collect in t.fe. Reusing the machine would break the
    // check that exactly one message was posted.
    TapeMachine t;
    std::string path = t.write("tape.wav", make_wave(c.shape));
    int result = tape_change(t.m, path.c_str(), 0);
    if (*c.message) {
      EXPECT_EQ(result, -1);
      ASSERT_EQ(t.fe.messages.size(), 1u);
      EXPECT_EQ(t.fe.messages[0].text, path + ": " + c.message);
      EXPECT_EQ(t.fe.messages[0].title, "Tape Change");
      EXPECT_FALSE(tape_is_loaded(t.m));
    } else {
      EXPECT_EQ(result, kTapeWav);
      EXPECT_TRUE(t.fe.messages.empty());
      uint32_t pos, end, start;
      EXPECT_EQ(tape_query(t.m, &pos, &end, &start), kTapeStopped);
      EXPECT_EQ(start, c.data_start);
      EXPECT_EQ(pos, c.data_start);
      // Four mono 8-bit samples take one byte each, so the end lies four bytes past the start.
      EXPECT_EQ(end, c.data_start + 4);
      uint8_t s;
      // ASSERT rather than EXPECT, so that s is never read if no sample could be fetched.
      ASSERT_TRUE(tape_sample_at(t.m, start, s));
      EXPECT_EQ(s, 10);
    }
  }
}

// The message names how far the reader got before the bytes ran out. An empty or three-byte file
// gives 3A. A RIFF eyecatch with a single byte after it gives 3C. A header cut inside its format
// chunk gives 6.
TEST(WaveImage, TruncatedFilesAreRefused) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> cut_format = make_wave(with([](WaveShape&) {}));
  // 30 bytes hold the 12-byte RIFF/WAVE header, the 8-byte fmt chunk header and 10 of the 16
  // format bytes.
  cut_format.resize(30);
  const Case cases[] = {
      {{}, "WAV file read error - 3A (Eyecatch RIFF(or T-P) not found)"},
      {{1, 2, 3}, "WAV file read error - 3A (Eyecatch RIFF(or T-P) not found)"},
      {{'R', 'I', 'F', 'F', 0}, "File read error - 3C (Broken file, truncated)"},
      {cut_format, "File read error - 6 (Broken file, truncated)"},
  };
  for (const Case& c : cases) {
    TapeMachine t;
    std::string path = t.write("cut.mti", c.bytes);
    EXPECT_EQ(tape_change(t.m, path.c_str(), 0), -1);
    EXPECT_EQ(t.last_message(), path + ": " + c.message);
  }
}

// A T-P header in an .mti file loads as kTapeMti, and its pitch and threshold fields land in the
// tape context.
TEST(WaveImage, TpHeaderSetsPitchAndThreshold) {
  TapeMachine t;
  WaveShape s = with([](WaveShape& s) { s.tp = true, s.pitch = 77, s.threshold = 99; });
  std::string path = t.write("tp.mti", make_wave(s));
  EXPECT_EQ(tape_change(t.m, path.c_str(), 0), kTapeMti);
  EXPECT_EQ(t.m.ctx.tape.tapePitch, 77);
  EXPECT_EQ(t.m.ctx.tape.tapeThreshold, 99);
}

// The chunk after the samples is not parsed. Its 8 bytes play on as samples, so the tape spans 4 +
// 8 = 12 bytes, and the byte just past the four real samples is its 'L'.
TEST(WaveImage, ChunkAfterTheDataPlaysAsSamples) {
  TapeMachine t;
  WaveShape s = with([](WaveShape& s) { s.trailer = {'L', 'I', 'S', 'T', 0, 0, 0, 0}; });
  std::string path = t.write("list.wav", make_wave(s));
  ASSERT_EQ(tape_change(t.m, path.c_str(), 0), kTapeWav);
  uint32_t end, start;
  tape_query(t.m, nullptr, &end, &start);
  EXPECT_EQ(end - start, 12u);
  uint8_t sample;
  ASSERT_TRUE(tape_sample_at(t.m, start + 4, sample));
  EXPECT_EQ(sample, 'L');
}

// Read-only request 1 loads the same file unwritable, and a later request 0 is overruled by the
// file's permissions. Recording is then refused with -1, and the deck stays stopped.
TEST(WaveImage, ReadOnlyRequestsAndFiles) {
  TapeMachine t;
  std::string path = t.write("tape.wav", wave_of({1, 2, 3}));
  ASSERT_EQ(tape_change(t.m, path.c_str(), 0), kTapeWav);
  EXPECT_TRUE(tape_is_writable(t.m));
  ASSERT_EQ(tape_change(t.m, path.c_str(), 1), kTapeWav);
  EXPECT_FALSE(tape_is_writable(t.m));
  // A file without write permission is read-only whoever runs the program.
  ::chmod(path.c_str(), 0444);
  ASSERT_EQ(tape_change(t.m, path.c_str(), 0), kTapeWav);
  EXPECT_FALSE(tape_is_writable(t.m));
  EXPECT_EQ(tape_record(t.m), -1);
  EXPECT_EQ(tape_query(t.m), kTapeStopped);
}

// The extension picks the kind whatever its letter case: 0 to 6 for the listed tape formats, -1
// for any other extension or none, and -2 when the file does not exist.
TEST(WaveImage, KindsByExtension) {
  TapeMachine t;
  struct Case {
    const char* name;
    int kind;
  };
  const Case cases[] = {{"a.MZT", 0}, {"a.mzf", 1}, {"a.Mtw", 2},  {"a.mti", 3}, {"a.WAV", 4},
                        {"a.dat", 5}, {"a.hex", 6}, {"a.txt", -1}, {"noext", -1}};
  for (const Case& c : cases) {
    std::string path = t.write(c.name, {0});
    EXPECT_EQ(tape_image_kind(path.c_str()), c.kind) << c.name;
  }
  EXPECT_EQ(tape_image_kind(t.path("missing.wav").c_str()), -2);
  // The extension is the file name's: a dotted folder does not lend it one.
  std::filesystem::create_directory(t.dir / "dir.wav");
  std::string inside = t.write("dir.wav/tape", {0});
  EXPECT_EQ(tape_image_kind(inside.c_str()), -1);

  // A loadable kind is checked first. An unknown extension makes tape_change return -2 without a
  // message, while a known extension on a missing file returns -1 and reports the open error with
  // the system's text.
  EXPECT_EQ(tape_change(t.m, t.path("a.txt").c_str(), 0), -2);
  EXPECT_TRUE(t.fe.messages.empty());
  EXPECT_EQ(tape_change(t.m, t.path("missing.wav").c_str(), 0), -1);
  EXPECT_EQ(t.last_message(),
            t.path("missing.wav") + ": File open error (No such file or directory)");
}

} // namespace
} // namespace kite::test
