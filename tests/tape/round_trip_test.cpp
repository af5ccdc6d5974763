// Through the machine: a Z80 program records bytes by toggling port E2 bit 7 with its own
// timing while the deck records into a new WAV; after a rewind a second program plays the
// tape and decodes the bits from port E1 bit 6.
#include "support/machine_helpers.h"
#include "tape_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kite::test {
namespace {

// The bytes tape_write.asm records.
const std::vector<uint8_t> kMessage = {0x00, 0xFF, 0x55, 0xAA, 0x01, 0x80, 0x12, 0x34,
                                       0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x4B, 0x2D};

TEST(TapeRoundTrip, ProgramsRecordAndReadBackThroughThePorts) {
  struct Case {
    const char* name;
    int reverse, interpolation;
  };
  const Case cases[] = {{"plain", 0, 0}, {"reversed", 1, 0}, {"interpolated", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine tm;
    KeepingFrontEnd fe;
    TempDir dir;
    tm.m.frontend = &fe;
    tm.m.ctx.tape.tapemode_reverse = c.reverse;
    tm.m.ctx.tape.tapewrite_interpolation = c.interpolation;
    const std::string path = (dir / "new.wav").string();
    write_file(path, wave_of({}));
    ASSERT_EQ(tape_change(tm.m, path.c_str(), 0), kTapeWav);

    ASSERT_TRUE(tm.load("tape_write"));
    ASSERT_TRUE(tm.run(20'000'000));
    EXPECT_EQ(tape_query(tm.m), kTapeStopped);
    EXPECT_TRUE(fe.messages.empty());

    // A wave with consistent sizes; level 0 at its head, written low when reversed; the
    // interpolated one has transition samples between the two levels and the centre.
    std::vector<uint8_t> file = read_file(path);
    ASSERT_GT(file.size(), 44u + 16 * 8 * 24);
    EXPECT_EQ(get32(file, 4), file.size() - 8);
    EXPECT_EQ(get32(file, 40), file.size() - 44);
    EXPECT_EQ(file[44], c.reverse ? 64 : 192);
    bool between = std::any_of(file.begin() + 44, file.end(),
                               [](uint8_t s) { return s != 64 && s != 128 && s != 192; });
    EXPECT_EQ(between, c.interpolation == 1);

    tape_rewind_to_head(tm.m);
    ASSERT_TRUE(tm.load("tape_read"));
    ASSERT_TRUE(tm.run(40'000'000));
    std::vector<uint8_t> read(tm.m.ctx.blocks.main_ram + 0x2000, tm.m.ctx.blocks.main_ram + 0x2010);
    EXPECT_EQ(read, kMessage);
    EXPECT_EQ(tape_query(tm.m), kTapeStopped);
    // Playing ran the processor flat out; the stop gave it its own speed back.
    EXPECT_EQ(z80_get_clock(tm.m.cpu), tm.m.ctx.clock.nowZ80Clock);
  }
}

} // namespace
} // namespace kite::test
