// The key matrix alone: presses and releases, the single-row and all-rows scans, and the watch
// that reports keys going down on one row.
#include "chips/keyboard_matrix.h"

#include <gtest/gtest.h>

#include <vector>

namespace kite::test {
namespace {

struct Watcher {
  std::vector<uint8_t> reports;
  static void record(void* user, uint8_t changed) {
    static_cast<Watcher*>(user)->reports.push_back(changed);
  }
};

TEST(ChipKeyboardMatrix, ScanOfOneRowAndOfAllRows) {
  KeyboardMatrix km;
  for (int row = 0; row < 16; ++row) EXPECT_EQ(keyboard_matrix_row(km, row), 0xFF);
  keyboard_matrix_press(km, 4, 0xFD);   // A
  keyboard_matrix_set(km, 11, 2, true); // SHIFT
  keyboard_matrix_set(km, 12, 0, true); // beyond row 11: not in the all-rows scan
  keyboard_matrix_set(km, 16, 0, true); // out of range: ignored
  keyboard_matrix_set(km, 3, 8, true);
  EXPECT_EQ(keyboard_matrix_row(km, 4), 0xFD);
  EXPECT_EQ(keyboard_matrix_row(km, 4 + 16), 0xFD) << "the row number wraps at 16";
  EXPECT_EQ(keyboard_matrix_row(km, 3), 0xFF);
  EXPECT_EQ(keyboard_matrix_all(km), 0xFD & 0xFB);
  keyboard_matrix_release(km, 4, 0x02);
  keyboard_matrix_set(km, 11, 2, false);
  EXPECT_EQ(keyboard_matrix_all(km), 0xFF);
  EXPECT_EQ(keyboard_matrix_row(km, 12), 0xFE);
  keyboard_matrix_release_all(km);
  EXPECT_EQ(keyboard_matrix_row(km, 12), 0xFF);
}

TEST(ChipKeyboardMatrix, TheWatchReportsKeysGoingDownOnItsRow) {
  KeyboardMatrix km;
  Watcher w;
  km.watch_user = &w;
  keyboard_matrix_set_watch(km, 4, Watcher::record);
  keyboard_matrix_press(km, 4, 0xFD);
  keyboard_matrix_press(km, 4, 0xFD);   // already down: no change, no report
  keyboard_matrix_press(km, 5, 0xFE);   // another row
  keyboard_matrix_release(km, 4, 0x02); // releases are not reported
  keyboard_matrix_set(km, 4, 3, true);  // the paste engine's way: not reported
  keyboard_matrix_press(km, 4, 0xF9);   // bits 1 and 2: bit 1 is up again
  EXPECT_EQ(w.reports, (std::vector<uint8_t>{0x02, 0x06}));
  keyboard_matrix_set_watch(km, 255, nullptr);
  keyboard_matrix_press(km, 4, 0x7F);
  EXPECT_EQ(w.reports.size(), 2u);
  EXPECT_EQ(km.watch_row, 255);
}

} // namespace
} // namespace kite::test
