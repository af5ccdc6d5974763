// A flag or small value that one thread writes while others read it, where order does not
// matter (a setting toggled from the menus, a repaint request): relaxed atomic loads and
// stores, which cost nothing over plain ones and are no data race.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kite {

template <class T> class Relaxed {
public:
  Relaxed(T v = T()) : v_(v) {}
  Relaxed(const Relaxed&) = delete;
  Relaxed& operator=(const Relaxed&) = delete;
  operator T() const { return v_.load(std::memory_order_relaxed); }
  Relaxed& operator=(T v) {
    v_.store(v, std::memory_order_relaxed);
    return *this;
  }

private:
  std::atomic<T> v_;
};

// A byte of video memory or a port latch that the emulation thread stores while a paint on
// another thread reads it: relaxed atomic accesses, which cost nothing over plain ones.
inline uint8_t load_relaxed(const uint8_t& b) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(b)).load(std::memory_order_relaxed);
}
inline void store_relaxed(uint8_t& b, uint8_t v) {
  std::atomic_ref<uint8_t>(b).store(v, std::memory_order_relaxed);
}
inline void fill_relaxed(uint8_t* p, size_t n, uint8_t v) {
  for (size_t i = 0; i < n; ++i) store_relaxed(p[i], v);
}

} // namespace kite
