// keyboard_matrix.h: the MZ keyboard's key matrix, 16 rows of 8 keys, active low.
//
// Both models scan it through the Z80 PIO: port A's low nibble selects a row, port B reads it
// (or, with port A bit 4 clear, all rows 0-11 ANDed); the 8255's port B also reads BREAK
// (row 3 bit 7). Host key events and the paste engine press and release keys here; a watch on
// one row tells the PIO's key-change interrupt which keys went down.
// Threads: key events and the paste engine change a row with one atomic AND or OR on the
// user-interface or paste thread; the emulation thread reads rows and sets the watch. The watch
// row goes last when set, so a key event never pairs a new row with an old callback.
#pragma once

#include <atomic>
#include <cstdint>

namespace kite {

// Gets the bits of the watched row that went down; user is the matrix's watch_user.
using KeyWatchCallback = void (*)(void* user, uint8_t changed);

struct KeyboardMatrix {
  std::atomic<uint8_t> rows[16];       // bit 0 = key down
  std::atomic<uint8_t> watch_row{255}; // 255: no row watched
  std::atomic<KeyWatchCallback> watch_callback{nullptr};
  void* watch_user = nullptr; // set once by the wiring, before any key event

  KeyboardMatrix() {
    for (auto& row : rows) row.store(0xFF, std::memory_order_relaxed);
  }
};

inline void keyboard_matrix_release_all(KeyboardMatrix& km) {
  for (auto& row : km.rows) row.store(0xFF, std::memory_order_relaxed);
}

// Presses the keys whose bits are clear in mask on row (0..15); a watched row reports the
// keys that went down.
inline void keyboard_matrix_press(KeyboardMatrix& km, int row, uint8_t mask) {
  const uint8_t old = km.rows[row].fetch_and(mask, std::memory_order_relaxed);
  const uint8_t now = old & mask;
  if (row == km.watch_row.load(std::memory_order_acquire) && now != old) {
    KeyWatchCallback callback = km.watch_callback.load(std::memory_order_acquire);
    if (callback) callback(km.watch_user, old ^ now);
  }
}

// Releases the keys whose bits are set in bits on row (0..15).
inline void keyboard_matrix_release(KeyboardMatrix& km, int row, uint8_t bits) {
  km.rows[row].fetch_or(bits, std::memory_order_relaxed);
}

// One key (row 0..15, bit 0..7) down or up without a watch report (the paste engine's way);
// anything out of range is ignored.
inline void keyboard_matrix_set(KeyboardMatrix& km, int row, int bit, bool down) {
  if (row < 0 || row > 15 || bit < 0 || bit > 7) return;
  const uint8_t b = static_cast<uint8_t>(1u << bit);
  if (down)
    km.rows[row].fetch_and(static_cast<uint8_t>(~b), std::memory_order_relaxed);
  else
    km.rows[row].fetch_or(b, std::memory_order_relaxed);
}

inline uint8_t keyboard_matrix_row(const KeyboardMatrix& km, int row) {
  return km.rows[row & 15].load(std::memory_order_relaxed);
}

// Rows 0-11 ANDed: FFh while none of their keys is down.
inline uint8_t keyboard_matrix_all(const KeyboardMatrix& km) {
  uint8_t v = 0xFF;
  for (int row = 0; row < 12; ++row) v &= km.rows[row].load(std::memory_order_relaxed);
  return v;
}

// Watches a row: the callback gets the bits that went down. Row 255 and no callback: none.
inline void keyboard_matrix_set_watch(KeyboardMatrix& km, uint8_t row, KeyWatchCallback callback) {
  km.watch_row.store(255, std::memory_order_release);
  km.watch_callback.store(callback, std::memory_order_release);
  km.watch_row.store(row, std::memory_order_release);
}

} // namespace kite
