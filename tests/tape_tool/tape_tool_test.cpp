// kite2000-tape's commands, run in this process: MZT files to a wave tape and back, from the
// containers the deck plays (WAV, MTI, the wave behind an MTW's program) and from a 16-bit
// stereo recording; damaged tapes and bad command lines.
#include "tape/tape_fixtures.h"
#include "tape/tape_recording.h"
#include "tape_tool.h"

#include "sound/wav.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kite::test {
namespace {

// The tool's exit code and all it printed to its output and error streams.
struct Result {
  int code;
  std::string out, err;
};

// Rewinds the temporary file the tool wrote to and reads it to the end. It then closes the file,
// so each stream can be read only once.
std::string contents(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(f);
  return text;
}

// Calls the tool's entry point in this process as if from a command line, with its name as
// argv[0]. Its two streams go to temporary files that come back as text.
Result run(std::vector<std::string> args) {
  args.insert(args.begin(), "kite2000-tape");
  std::vector<const char*> argv;
  // The pointers point into the strings held in args, so args must stay unchanged until the tool
  // returns.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int code = tape_tool::run(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, contents(out), contents(err)};
}

// A reproducible body: a linear congruential step per byte, keeping its top 8 bits, so each seed
// gives its own bytes on every run.
std::vector<uint8_t> body_of(size_t size, uint32_t seed) {
  std::vector<uint8_t> body;
  for (size_t i = 0; i < size; ++i)
    body.push_back(static_cast<uint8_t>((seed = seed * 69069 + 1) >> 24));
  return body;
}

struct ToolDir {
  TempDir dir;
  std::string path(const std::string& name) const { return (dir / name).string(); }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write_file(dir / name, bytes);
    return path(name);
  }
};

TEST(TapeTool, FilesComeBackByteForByte) {
  ToolDir d;
  std::vector<uint8_t> game = mzt_of("GAME", body_of(2000, 1));
  // The header's load and execute addresses, low byte first: 1200h and 1234h, as the expected
  // listing line shows.
  game[0x14] = 0x00, game[0x15] = 0x12, game[0x16] = 0x34, game[0x17] = 0x12;
  const std::vector<std::vector<uint8_t>> files = {game, mzt_of("SCORES", {}, 0x02),
                                                   mzt_of("LEVEL 2", body_of(700, 2))};
  const std::vector<std::string> names = {d.write("a.mzt", files[0]), d.write("b.mzt", files[1]),
                                          d.write("c.mzt", files[2])};
  Result made = run({"mzt2wav", "--rate", "22050", names[0], names[1], names[2], d.path("t.wav")});
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_NE(made.out.find("t.wav: 3 files"), std::string::npos) << made.out;
  const std::vector<uint8_t> wav = read_file(d.dir / "t.wav");

  // The same wave as an MTI, and behind the program of an MTW.
  std::vector<uint8_t> mtw = files[0];
  // The MTW is the first MZT image followed by the whole wave file. The tool must find the wave
  // behind the program.
  mtw.insert(mtw.end(), wav.begin(), wav.end());
  for (const std::string& tape : {d.path("t.wav"), d.write("t.mti", wav), d.write("t.mtw", mtw)}) {
    SCOPED_TRACE(tape);
    // The recovered files are written as out-1.mzt, out-2.mzt and so on, numbered from 1 in tape
    // order, and each must equal its source image byte for byte.
    Result r = run({"wav2mzt", tape, d.path("out")});
    ASSERT_EQ(r.code, 0) << r.err;
    for (size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(read_file(d.dir / ("out-" + std::to_string(i + 1) + ".mzt")), files[i]) << i;
    EXPECT_NE(r.out.find("1: \"GAME\" attribute 01h, 2000 bytes, load 1200h, exec 1234h, at "),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("header ok, body ok -> " + d.path("out") + "-1.mzt\n"), std::string::npos);
    EXPECT_NE(r.out.find("2: \"SCORES\" attribute 02h, 0 bytes"), std::string::npos);
  }
}

// A recording as a sound program keeps it: 16-bit stereo, and the polarity reversed.
TEST(TapeTool, SixteenBitStereoRecording) {
  ToolDir d;
  MztFile f;
  std::string error;
  const std::vector<uint8_t> image = mzt_of("RECORDED", body_of(500, 9));
  ASSERT_TRUE(mzt_parse(image.data(), image.size(), f, error));
  const std::vector<uint8_t> samples = tape_render(tape_pulses({f}), 48000);
  std::vector<int16_t> frames;
  for (uint8_t s : samples) {
    // Sample s becomes (128 - s) * 200, which turns the level upside down. For example, 0x40 gives
    // 12800 and 0xC0 gives -12800. The second channel holds half of each value.
    const int16_t v = static_cast<int16_t>((128 - s) * 200); // reversed, and quieter
    frames.push_back(v);
    frames.push_back(static_cast<int16_t>(v / 2));
  }
  WavWriter w;
  ASSERT_TRUE(w.open(d.path("rec.wav"), 48000, 2, 16));
  ASSERT_TRUE(w.write(frames.data(), frames.size() * 2));
  ASSERT_TRUE(w.close());
  Result r = run({"wav2mzt", d.path("rec.wav"), d.path("rec")});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("The recording's polarity is reversed.\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(d.dir / "rec-1.mzt"), image);
}

TEST(TapeTool, DamagedFileIsWrittenAndReported) {
  ToolDir d;
  MztFile f;
  std::string error;
  const std::vector<uint8_t> image = mzt_of("DAMAGED", body_of(300, 5));
  ASSERT_TRUE(mzt_parse(image.data(), image.size(), f, error));
  std::vector<TapePulse> pulses = tape_pulses({f});
  // Counting back past 100, 1 and 18 pulses lands on the last bit of the body's last byte. The
  // flip makes the checksum fail, and only that byte of the written file differs.
  TapePulse& p = pulses[pulses.size() - 100 - 1 - 18 - 1];
  p = p == TapePulse::Short ? TapePulse::Long : TapePulse::Short;
  const std::vector<uint8_t> samples = tape_render(pulses, 44100);
  Result r = run({"wav2mzt", d.write("bad.wav", wave_of(samples, 44100)), d.path("bad")});
  // A checksum error ends the run with code 1, but the damaged file is still written.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("header ok, body checksum error -> " + d.path("bad") + "-1.mzt (damaged)"),
            std::string::npos)
      << r.out;
  const std::vector<uint8_t> written = read_file(d.dir / "bad-1.mzt");
  ASSERT_EQ(written.size(), image.size());
  // The first difference is at 128 + 299 = 427: the last byte of the 300-byte body, after the
  // 128-byte header.
  EXPECT_EQ(std::mismatch(written.begin(), written.end(), image.begin()).first - written.begin(),
            128 + 299)
      << "only the last byte differs";
}

// Bad command lines end with code 2 and file or tape failures with code 1. Each message is looked
// for as a part of the error stream.
TEST(TapeTool, Errors) {
  ToolDir d;
  const std::string good = d.write("good.mzt", mzt_of("GOOD", {1, 2, 3}));
  std::vector<uint8_t> short_mzt = mzt_of("SHORT", {1, 2, 3});
  // Dropping the last body byte leaves a header that announces 3 bytes over a body of 2.
  short_mzt.pop_back();
  const std::string cut = d.write("short.mzt", short_mzt);
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {{}, 2, "usage: kite2000-tape mzt2wav"},
      {{"wavmzt"}, 2, "unknown command \"wavmzt\""},
      {{"mzt2wav", good}, 2, "usage:"},
      {{"mzt2wav", "--rate", "8000", good, d.path("x.wav")}, 2, "--rate takes 22050 to 192000"},
      {{"mzt2wav", cut, d.path("x.wav")}, 1, "the header announces 3 bytes, the file holds 2"},
      {{"mzt2wav", d.path("none.mzt"), d.path("x.wav")}, 1, "No such file or directory"},
      {{"mzt2wav", good, d.path("no/such/dir/x.wav")}, 1, "cannot be written"},
      {{"wav2mzt", d.path("none.wav"), d.path("o")}, 1, "No such file or directory"},
      {{"wav2mzt", good, d.path("o")}, 1, "File read error - 4 (No eyecatch RIFF(or T-P))"},
      {{"wav2mzt", d.write("quiet.wav", wave_of(std::vector<uint8_t>(22050, 0x80))), d.path("o")},
       1,
       "no file found on the tape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Result r = run(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Asking for help is not an error.
  EXPECT_EQ(run({"--help"}).code, 0);
}

} // namespace
} // namespace kite::test
