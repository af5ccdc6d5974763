// A flag or small value that one thread writes while others read it, where order does not
// matter (a setting toggled from the menus, a repaint request): relaxed atomic loads and
// stores, which cost nothing over plain ones and are no data race.
#pragma once

#include <atomic>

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

} // namespace kite
