// The S-RAM board: the address counter through its three ports, the base setting, the memory
// file and the state chunk's base check.
#include "memory_board_rig.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

// Settings section header that the board reads its BaseAddress key from.
constexpr const char* kSection = "[31DD2499-F757-481b-9BCA-F0C60733368B]\r\n";

TEST(SramBoard, CounterThroughThePorts) {
  MemoryBoardRig r(kSramBoard);
  r.load();
  EXPECT_EQ(r.info().first_port, 0xF8);
  EXPECT_EQ(r.info().port_count, 3);
  // 83h to the high byte keeps 7 bits: 0321h.
  r.out(0xF8, 0x83);
  // The write through FAh stores 55h at 0321h and steps the counter to 0322h, as the chunk's first
  // field shows.
  r.out(0xF9, 0x21);
  r.out(0xFA, 0x55);
  EXPECT_EQ(le32(r.chunk(), 0), 0x0322u);
  // At 7FFFh the counter wraps to 0.
  r.out(0xF8, 0x7F);
  r.out(0xF9, 0xFF);
  r.out(0xFA, 0xAA);
  EXPECT_EQ(le32(r.chunk(), 0), 0u);
  // BBh lands at address 0, right after the wrap.
  r.out(0xFA, 0xBB);
  // IN from B + 0 clears the counter and reads 0; B + 1 reads and steps; B + 2 reads 0.
  EXPECT_EQ(r.in(0xF8), 0);
  EXPECT_EQ(r.in(0xF9), 0xBB);
  r.out(0xF8, 0x03);
  r.out(0xF9, 0x21);
  // 55h is the byte stored at 0321h earlier.
  EXPECT_EQ(r.in(0xF9), 0x55);
  EXPECT_EQ(r.in(0xFA), 0);
  // The high and low bytes can come in either order: FFh and FFh masked to 7 bits give 7FFFh,
  // where AAh was written.
  r.out(0xF9, 0xFF);
  r.out(0xF8, 0xFF);
  EXPECT_EQ(r.in(0xF9), 0xAA);
}

TEST(SramBoard, BaseSettingPlacesThePortsAndIsWrittenBack) {
  struct Case {
    const char* value;
    int base;
    const char* written;
  };
  // Values 7 and empty both leave the default F8h; 4 places the board at 04h. Each case is written
  // back in decimal.
  const Case cases[] = {
      {"7", 0xF8, "BaseAddress=248"}, {"4", 0x04, "BaseAddress=4"}, {"", 0xF8, "BaseAddress=248"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MemoryBoardRig r(kSramBoard);
    r.sections = std::string(kSection) + "BaseAddress=" + c.value + "\r\n";
    r.load();
    EXPECT_EQ(r.info().first_port, c.base);
    // Writes to the other base's ports reach no board, which the later read of 66h confirms.
    const uint8_t other = c.base == 4 ? 0xF8 : 0x04;
    r.out(static_cast<uint8_t>(c.base + 2), 0x66);
    r.out(other + 2, 0x77); // not installed
    // IN from the base clears the counter, so base + 1 then reads address 0.
    EXPECT_EQ(r.in(static_cast<uint8_t>(c.base)), 0);
    EXPECT_EQ(r.in(static_cast<uint8_t>(c.base + 1)), 0x66);
    r.finalize();
    EXPECT_NE(r.settings_file().find(c.written), std::string::npos) << r.settings_file();
  }
}

TEST(SramBoard, MemoryFileSurvivesTheRun) {
  MemoryBoardRig r(kSramBoard);
  ASSERT_TRUE(write_file(r.dir / "sramboard.mem", {0x10, 0x20}));
  r.load();
  EXPECT_EQ(r.in(0xF9), 0x10);
  EXPECT_EQ(r.in(0xF9), 0x20);
  EXPECT_EQ(r.in(0xF9), 0x00) << "the rest of a short file reads 0";
  r.out(0xFA, 0x30);
  r.finalize();
  std::vector<uint8_t> saved = read_file(r.dir / "sramboard.mem");
  ASSERT_EQ(saved.size(), 0x8000u);
  EXPECT_EQ(saved[0], 0x10);
  // The three reads stepped the counter to 3, so the write went to offset 3.
  EXPECT_EQ(saved[3], 0x30);

  MemoryBoardRig longer(kSramBoard);
  // A 9000h-byte file fills only the 8000h bytes of memory, so 7FFFh reads 5Ah, and the saved file
  // is 8000h bytes long.
  std::vector<uint8_t> big(0x9000, 0x5A);
  ASSERT_TRUE(write_file(longer.dir / "sramboard.mem", big));
  longer.load();
  longer.out(0xF8, 0x7F);
  longer.out(0xF9, 0xFF);
  EXPECT_EQ(longer.in(0xF9), 0x5A);
  longer.finalize();
  EXPECT_EQ(read_file(longer.dir / "sramboard.mem").size(), 0x8000u);
}

TEST(SramBoard, StateChunkFromTheOtherBaseIsRefused) {
  MemoryBoardRig r(kSramBoard);
  r.load();
  r.out(0xF9, 0x42);
  // The chunk holds the counter followed by the base port in decimal (248 is F8h).
  EXPECT_EQ(r.chunk(), le32s({0x42, 248}));
  // A chunk saved at base 4 is refused because this board sits at 248.
  EXPECT_EQ(r.restore(1, le32s({0x1234, 4})), 0);
  EXPECT_EQ(le32(r.chunk(), 0), 0x42u) << "the counter stays";
  // A wrong version and a chunk with only one field are refused too.
  EXPECT_EQ(r.restore(2, le32s({0x1234, 248})), 0);
  EXPECT_EQ(r.restore(1, le32s({0x1234})), 0);
  EXPECT_EQ(r.restore(1, le32s({0x1234, 248})), 1);
  EXPECT_EQ(r.chunk(), le32s({0x1234, 248}));
  // A reset clears the counter.
  board_reset_all(r.tm.m);
  EXPECT_EQ(le32(r.chunk(), 0), 0u);
}

} // namespace
} // namespace kite::test
