// Memory images (MZT, MZF, DAT, Intel HEX, MTW): what lands in RAM, what is shown, and the
// message each damaged file gives.
#include "tape_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kite::test {
namespace {

// Byte i is seed + 7i wrapped to 8 bits, so neighbouring bytes differ and any shift in a copy
// shows.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// Marks all 64 KB so any byte a loader leaves alone can be told apart.
void fill_ram(Machine& m, uint8_t value) { std::memset(m.ctx.blocks.main_ram, value, 65536); }

// Both extensions must load the body at 0000h, leave the byte after it alone, copy the 128-byte
// header to 4F00h, zero 7FE0h to 7FFFh, and start running without a tape in the deck.
TEST(MemoryImage, MztLandsAtZeroWithItsHeaderAt4F00) {
  for (const char* name : {"prog.mzt", "prog.mzf"}) {
    TapeMachine t;
    fill_ram(t.m, 0x55);
    std::vector<uint8_t> body = pattern(300, 1);
    std::string path = t.write(name, mzt_of("HELLO", body));
    int kind = tape_change(t.m, path.c_str(), 0);
    // Index 7 is the last letter of both 8-character names, which sets the expected kind.
    EXPECT_EQ(kind, name[7] == 't' ? kTapeMzt : kTapeMzf);
    const uint8_t* ram = t.m.ctx.blocks.main_ram;
    EXPECT_EQ(0, std::memcmp(ram, body.data(), body.size()));
    EXPECT_EQ(ram[300], 0x55);
    std::vector<uint8_t> header = tape_header(1, "HELLO", 300);
    EXPECT_EQ(0, std::memcmp(ram + 0x4F00, header.data(), 128));
    for (int a = 0x7FE0; a < 0x8000; ++a) EXPECT_EQ(ram[a], 0) << a;
    EXPECT_EQ(t.m.ctx.run.run_state.load(), 0);
    EXPECT_FALSE(tape_is_loaded(t.m));
    // The screen shows the IPL's message with the name that ended at 0Dh.
    std::string screen(reinterpret_cast<const char*>(t.m.ctx.blocks.text_vram), 21);
    EXPECT_EQ(screen, std::string("IPL is loading") + '\0' + "HELLO" + '\0');
  }
}

TEST(MemoryImage, MztFaults) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  std::vector<uint8_t> body = pattern(100, 9);
  std::vector<uint8_t> short_body = mzt_of("CUT", body);
  // Keeps the 128-byte header and only 40 of the 100 body bytes its size field announces.
  short_body.resize(128 + 40);
  const Case cases[] = {
      {"attribute 02h", mzt_of("DATA", body, 2), "MZT/MZF file mode error"},
      {"short header", std::vector<uint8_t>(50, 1), "MZT/MZF file read error - 1 (Broken Header)"},
      {"short body", short_body, "MZT/MZF file read error - 2 (Broken Body)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TapeMachine t;
    fill_ram(t.m, 0x55);
    std::string path = t.write("bad.mzt", c.file);
    EXPECT_EQ(tape_change(t.m, path.c_str(), 0), -1);
    EXPECT_EQ(t.last_message(), path + ": " + c.message);
    EXPECT_EQ(t.fe.messages.back().title, "Tape Change");
    // The image is checked whole before anything is loaded: the memory stays as it was.
    const uint8_t* ram = t.m.ctx.blocks.main_ram;
    EXPECT_EQ(ram[0], 0x55);
    EXPECT_EQ(ram[0x4F00], 0x55);
  }
}

// With no body, 0000h is untouched and only the header copy and the zeroing happen; 7FDFh is
// untouched, so the zeroing starts at 7FE0h.
TEST(MemoryImage, MztWithEmptyBodyOnlyCopiesTheHeader) {
  TapeMachine t;
  fill_ram(t.m, 0x55);
  std::string path = t.write("empty.mzt", mzt_of("E", {}));
  EXPECT_EQ(tape_change(t.m, path.c_str(), 0), kTapeMzt);
  EXPECT_EQ(t.m.ctx.blocks.main_ram[0], 0x55);
  EXPECT_EQ(t.m.ctx.blocks.main_ram[0x4F00], 1);
  EXPECT_EQ(t.m.ctx.blocks.main_ram[0x7FE0], 0);
  EXPECT_EQ(t.m.ctx.blocks.main_ram[0x7FDF], 0x55);
}

// 70000 bytes fill all 64 KB and the extra bytes are dropped; 1000 bytes leave the byte at 1000
// untouched.
TEST(MemoryImage, DatFillsRamFromZero) {
  for (size_t size : {size_t{1000}, size_t{70000}}) {
    TapeMachine t;
    fill_ram(t.m, 0x55);
    std::vector<uint8_t> data = pattern(size, 3);
    std::string path = t.write("mem.dat", data);
    EXPECT_EQ(tape_change(t.m, path.c_str(), 0), kTapeDat);
    size_t n = std::min<size_t>(size, 65536);
    EXPECT_EQ(0, std::memcmp(t.m.ctx.blocks.main_ram, data.data(), n));
    if (n < 65536) {
      EXPECT_EQ(t.m.ctx.blocks.main_ram[n], 0x55);
    }
  }
}

TEST(MemoryImage, HexLoadsAndLeavesALoopAtZero) {
  TapeMachine t;
  std::string path = t.write(
      "prog.hex", text_bytes(hex_record(0x8000, 0, {0xC3, 0x00, 0x80}) + hex_record(0, 1, {})));
  EXPECT_EQ(tape_change(t.m, path.c_str(), 0), kTapeHex);
  const uint8_t* ram = t.m.ctx.blocks.main_ram;
  EXPECT_EQ(ram[0], 0x18);
  EXPECT_EQ(ram[1], 0xFE);
  EXPECT_EQ(ram[0x8000], 0xC3);
  EXPECT_EQ(ram[0x8002], 0x80);

  std::string broken = hex_record(0x8000, 0, {0xC3, 0x00, 0x80});
  // Index 9 is the first data digit, after ':' and the 8 header digits, so the stored checksum no
  // longer matches.
  broken[9] = '4'; // C3h becomes 43h
  write_file(path, text_bytes(broken));
  EXPECT_EQ(tape_change(t.m, path.c_str(), 0), -1);
  EXPECT_EQ(t.last_message(), path + ": File read error, check sum error (line:1)");
}

// MTW: the program runs at once and the wave behind it stays in the deck, read-only.
TEST(MemoryImage, MtwRunsItsBodyAndKeepsItsWave) {
  TapeMachine t;
  fill_ram(t.m, 0x55);
  std::vector<uint8_t> body = pattern(64, 5);
  std::vector<uint8_t> file = tape_header(1, "WAVES", 64);
  file[0x20] = 0x36;
  // Header bytes 21h and 22h must end up as `tapePitch` and `tapeThreshold`.
  file[0x21] = 70;
  file[0x22] = 120;
  file.insert(file.end(), body.begin(), body.end());
  WaveShape w;
  w.lead = {0, 0};
  w.samples = {200, 201, 202};
  std::vector<uint8_t> wave = make_wave(w);
  file.insert(file.end(), wave.begin(), wave.end());
  std::string path = t.write("game.mtw", file);

  EXPECT_EQ(tape_change(t.m, path.c_str(), 0), kTapeMtw);
  const uint8_t* ram = t.m.ctx.blocks.main_ram;
  EXPECT_EQ(0, std::memcmp(ram, body.data(), body.size()));
  EXPECT_EQ(ram[0x4F00], 0x55); // no header copy, unlike MZT
  EXPECT_EQ(ram[0x7FE0], 0x55);
  EXPECT_EQ(t.m.ctx.tape.tapePitch, 70);
  EXPECT_EQ(t.m.ctx.tape.tapeThreshold, 120);

  uint32_t pos, end, start;
  ASSERT_EQ(tape_query(t.m, &pos, &end, &start), kTapeStopped);
  // The data start is 128 header bytes + 64 body bytes + the 2 lead bytes + 44 wave header bytes =
  // 238, and the sample at start + 2 is the third one, 202.
  EXPECT_EQ(start, 128u + 64 + 2 + 44);
  EXPECT_EQ(end, file.size());
  EXPECT_FALSE(tape_is_writable(t.m));
  EXPECT_EQ(tape_record(t.m), -1);
  uint8_t s;
  ASSERT_TRUE(tape_sample_at(t.m, start + 2, s));
  EXPECT_EQ(s, 202);
}

TEST(MemoryImage, MtwFaults) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  };
  std::vector<uint8_t> header = tape_header(1, "X", 16);
  std::vector<uint8_t> no_wave = header;
  // Appends 16 body bytes of AAh to the header, so the body is whole but no wave follows.
  no_wave.resize(128 + 16, 0xAA);
  std::vector<uint8_t> bad_wave = no_wave;
  std::vector<uint8_t> stereo = [] {
    WaveShape w;
    w.channels = 2, w.align = 2;
    return make_wave(w);
  }();
  bad_wave.insert(bad_wave.end(), stereo.begin(), stereo.end());
  std::vector<uint8_t> short_body = header;
  short_body.resize(128 + 4);
  // The cases are checked in file order: header length, attribute, body length, then the wave's
  // signature and format.
  const Case cases[] = {
      {"short header", std::vector<uint8_t>(10, 1), "MTW file read error - 1 (Broken header)"},
      {"attribute", tape_header(5, "X", 0), "MTW file mode error"},
      {"short body", short_body, "MTW file read error - 2 (Broken body)"},
      {"no wave", no_wave, "WAV file read error - 3A (Eyecatch RIFF(or T-P) not found)"},
      {"stereo wave", bad_wave, "WAV file read error - 7 (only mono 8bit PCM, error type = 4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TapeMachine t;
    std::string path = t.write("bad.mtw", c.file);
    EXPECT_EQ(tape_change(t.m, path.c_str(), 0), -1);
    EXPECT_EQ(t.last_message(), path + ": " + c.message);
    EXPECT_FALSE(tape_is_loaded(t.m));
  }
}

// Loading a memory image unloads the wave first, so the status line shows the empty deck.
TEST(MemoryImage, ChangeUnloadsTheTapeFirst) {
  TapeMachine t;
  std::string wave = t.write("tape.wav", wave_of({1, 2, 3}));
  ASSERT_EQ(tape_change(t.m, wave.c_str(), 0), kTapeWav);
  std::string mzt = t.write("prog.mzt", mzt_of("P", {1, 2}));
  ASSERT_EQ(tape_change(t.m, mzt.c_str(), 0), kTapeMzt);
  EXPECT_FALSE(tape_is_loaded(t.m));
  char status[40];
  tape_status_text(t.m, status, sizeof status);
  EXPECT_STREQ(status, "CAS:-(-/-) ");
}

} // namespace
} // namespace kite::test
