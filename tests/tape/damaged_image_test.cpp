// Damaged, empty, huge and misnamed tape images: each is refused with a message that names the
// file (and the system's reason when the file cannot be read), and the deck keeps the tape it
// had and the memory stays as it was. What loads with a warning shows the warning.
#include "tape_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace kite::test {
namespace {

namespace fs = std::filesystem;

// The file each case gives the deck: bytes, or a folder or a device under the case's name.
enum class What { Bytes, Folder, Device, Missing };

struct DamagedCase {
  const char* what;
  const char* name;
  std::vector<uint8_t> bytes;
  const char* message; // after "<path>: "
  int result = -1;     // what tape_change returns: -1 refused, else the kind it loaded
  What file = What::Bytes;
};

std::vector<uint8_t> wave_with(void (*edit)(WaveShape&)) {
  WaveShape s;
  s.samples = {10, 20, 30, 40};
  edit(s);
  return make_wave(s);
}

std::vector<uint8_t> mtw_with(const std::vector<uint8_t>& wave) {
  std::vector<uint8_t> v = mzt_of("W", {1, 2, 3});
  v.insert(v.end(), wave.begin(), wave.end());
  return v;
}

// The data size field of a wave made by make_wave (no lead, no chunks before "data").
std::vector<uint8_t> with_data_size(std::vector<uint8_t> v, uint32_t size) {
  for (int i = 0; i < 4; ++i) v[40 + i] = static_cast<uint8_t>(size >> (8 * i));
  return v;
}

// Bytes of a simple generator: reproducible "random" content without a fixture.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

std::vector<DamagedCase> damaged_cases() {
  std::vector<uint8_t> long_body = tape_header(1, "LONG", 1000);
  long_body.resize(128 + 10);
  const std::string hex_data = hex_record(0x9000, 0, {0xAA, 0xBB});
  const std::string hex_end = hex_record(0, 1, {});
  return {
      // Memory images.
      {"empty MZT", "a.mzt", {}, "MZT/MZF file read error - 1 (Broken Header)"},
      {"MZF shorter than its header", "a.mzf", noise(100, 1),
       "MZT/MZF file read error - 1 (Broken Header)"},
      {"body size past the end", "a.mzt", long_body, "MZT/MZF file read error - 2 (Broken Body)"},
      {"not a program", "a.mzt", mzt_of("D", {1}, 2), "MZT/MZF file mode error"},
      {"missing MZT",
       "gone.mzt",
       {},
       "File open error (No such file or directory)",
       -1,
       What::Missing},
      {"empty DAT", "a.dat", {}, "DAT file read error - the file is empty"},
      {"DAT of 200 KB", "a.dat", noise(200 * 1024, 2),
       "DAT file read error - the file is larger than 128 KB"},
      {"DAT that is a folder", "d.dat", {}, "File open error (Is a directory)", -1, What::Folder},
      {"DAT that is /dev/zero",
       "z.dat",
       {},
       "File open error (not a regular file)",
       -1,
       What::Device},
      {"empty HEX", "a.hex", {}, "File read error, no data record found"},
      {"HEX of one byte", "a.hex", {'x'}, "File read error, no data record found"},
      {"HEX of text", "a.hex", text_bytes("hello\nworld\n"),
       "File read error, no data record found"},
      {"HEX with only an end record", "a.hex", text_bytes(hex_end),
       "File read error, no data record found"},
      {"HEX record cut short", "a.hex", text_bytes(":0A9000"),
       "File read error, length < 4 (line:1)"},
      {"HEX without an end record", "a.hex", text_bytes(hex_data),
       "File read warning, no end record found", kTapeHex},
      {"HEX with a record of type 3", "a.hex",
       text_bytes(hex_data + hex_record(0, 3, {0, 0, 0, 0}) + hex_end),
       "File read warning, skip unknown type 3 (line:2)", kTapeHex},
      {"MTW with a body past the end", "a.mtw", long_body, "MTW file read error - 2 (Broken body)"},
      {"MTW wave of 0 Hz", "a.mtw", mtw_with(wave_with([](WaveShape& s) { s.rate = 0; })),
       "WAV file read error - sample rate 0 Hz (1000 Hz to 1000000 Hz are played)"},
      // Wave tapes.
      {"empty WAV", "a.wav", {}, "WAV file read error - 3A (Eyecatch RIFF(or T-P) not found)"},
      {"WAV of random bytes", "a.wav", noise(5000, 3),
       "File read error - 4 (No eyecatch RIFF(or T-P))"},
      {"WAV cut in its header",
       "a.wav",
       {'R', 'I', 'F', 'F', 0, 0},
       "File read error - 3C (Broken file, truncated)"},
      {"WAV of 0 Hz", "a.wav", wave_with([](WaveShape& s) { s.rate = 0; }),
       "WAV file read error - sample rate 0 Hz (1000 Hz to 1000000 Hz are played)"},
      {"MTI of 999 Hz", "a.mti", wave_with([](WaveShape& s) { s.rate = 999; }),
       "WAV file read error - sample rate 999 Hz (1000 Hz to 1000000 Hz are played)"},
      {"WAV of 4 GHz", "a.wav", wave_with([](WaveShape& s) { s.rate = 4000000000u; }),
       "WAV file read error - sample rate 4000000000 Hz (1000 Hz to 1000000 Hz are played)"},
      {"WAV of 1000001 Hz", "a.wav", wave_with([](WaveShape& s) { s.rate = 1000001; }),
       "WAV file read error - sample rate 1000001 Hz (1000 Hz to 1000000 Hz are played)"},
      {"data size past the end", "a.wav", with_data_size(wave_of({1, 2, 3, 4}), 5),
       "WAV file read error - data size 5 bytes runs past the end of the file (4 bytes of "
       "samples)"},
      {"WAV that is a folder", "d.wav", {}, "File open error (Is a directory)", -1, What::Folder},
      {"WAV that is /dev/zero",
       "z.wav",
       {},
       "File open error (not a regular file)",
       -1,
       What::Device},
      // The edges of what is taken.
      {"WAV of 1000 Hz", "a.wav", wave_with([](WaveShape& s) { s.rate = 1000; }), nullptr,
       kTapeWav},
      {"MTI of 1 MHz", "a.mti", wave_with([](WaveShape& s) { s.rate = 1000000; }), nullptr,
       kTapeMti},
      {"data size left unknown by a stream", "a.wav",
       with_data_size(wave_of({1, 2, 3, 4}), 0xFFFFFFFF), nullptr, kTapeWav},
      {"data size short of the end", "a.wav", with_data_size(wave_of({1, 2, 3, 4}), 2), nullptr,
       kTapeWav},
  };
}

TEST(DamagedTapeImage, RefusedWithTheFileNamedAndTheDeckAsItWas) {
  for (const DamagedCase& c : damaged_cases()) {
    SCOPED_TRACE(c.what);
    TapeMachine t;
    // A tape in the deck, wound on, and a known memory.
    const std::string before = t.write("before.wav", wave_of(std::vector<uint8_t>(64, 7)));
    ASSERT_EQ(tape_change(t.m, before.c_str(), 0), kTapeWav);
    t.m.tape.recorded_pos = t.m.tape.data_start + 10;
    std::memset(t.m.ctx.blocks.main_ram, 0x55, 65536);
    const int pitch = t.m.ctx.tape.tapePitch;

    const std::string path = t.path(c.name);
    switch (c.file) {
    case What::Bytes: t.write(c.name, c.bytes); break;
    case What::Folder: fs::create_directory(path); break;
    case What::Device: fs::create_symlink("/dev/zero", path); break;
    case What::Missing: break;
    }
    EXPECT_EQ(tape_change(t.m, path.c_str(), 0), c.result);
    if (c.message) {
      ASSERT_EQ(t.fe.messages.size(), 1u);
      EXPECT_EQ(t.fe.messages[0].text, path + ": " + c.message);
      EXPECT_EQ(t.fe.messages[0].title, "Tape Change");
    } else {
      EXPECT_TRUE(t.fe.messages.empty()) << t.last_message();
    }
    if (c.result == kTapeHex) {
      // A warning still loads what the file holds.
      EXPECT_EQ(t.m.ctx.blocks.main_ram[0x9000], 0xAA);
      EXPECT_EQ(t.m.ctx.blocks.main_ram[0x9001], 0xBB);
    }
    if (c.result >= 0) continue;
    EXPECT_EQ(t.m.tape.file_name, before);
    uint32_t position = 0, end = 0, start = 0;
    EXPECT_EQ(tape_query(t.m, &position, &end, &start), kTapeStopped);
    EXPECT_EQ(position, start + 10);
    EXPECT_EQ(end - start, 64u);
    EXPECT_EQ(t.m.ctx.tape.tapePitch, pitch);
    for (int a = 0; a < 65536; ++a) ASSERT_EQ(t.m.ctx.blocks.main_ram[a], 0x55) << a;
  }
}

} // namespace
} // namespace kite::test
