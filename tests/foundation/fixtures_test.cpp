// The build assembles tests/asm/*.asm into raw binaries and MZT tape images.
#include "support/paths.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(Fixtures, RawBinaryStartsAtTheLowestOrgAndFillsGaps) {
  auto bin = read_file(asm_dir() / "fixture_check.bin");
  ASSERT_EQ(bin.size(), 0x13u);
  EXPECT_EQ(bin[0], 0xAA);
  EXPECT_EQ(bin[3], 0x3E);    // ld a, n
  EXPECT_EQ(bin[4], 0x03);    // low of 1203h
  EXPECT_EQ(bin[6], 0x12);    // high of 1203h
  EXPECT_EQ(bin[0x0B], 0x00); // the gap before the second ORG
  EXPECT_EQ(bin[0x10], 'E');
}

TEST(Fixtures, MztImageHasTheTapeHeader) {
  auto bin = read_file(asm_dir() / "fixture_check.bin");
  auto mzt = read_file(asm_dir() / "fixture_check.mzt");
  ASSERT_EQ(mzt.size(), 128 + bin.size());
  EXPECT_EQ(mzt[0], 0x01);
  EXPECT_EQ(std::string(mzt.begin() + 1, mzt.begin() + 8), "FIXTURE");
  EXPECT_EQ(mzt[8], 0x0D);
  EXPECT_EQ(mzt[0x12] | (mzt[0x13] << 8), static_cast<int>(bin.size()));
  EXPECT_EQ(mzt[0x14] | (mzt[0x15] << 8), 0x1200);
  EXPECT_EQ(mzt[0x16] | (mzt[0x17] << 8), 0x1203);
  EXPECT_TRUE(std::equal(bin.begin(), bin.end(), mzt.begin() + 128));
}

TEST(Fixtures, TempDirIsFreshAndRemoved) {
  std::filesystem::path kept;
  {
    TempDir dir;
    kept = dir.path();
    EXPECT_TRUE(std::filesystem::is_empty(kept));
    EXPECT_TRUE(write_file(dir / "a.bin", {1, 2, 3}));
    EXPECT_EQ(read_file(dir / "a.bin"), (std::vector<uint8_t>{1, 2, 3}));
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

} // namespace
} // namespace kite::test
