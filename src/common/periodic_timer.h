// periodic_timer.h — a callback every N milliseconds of wall-clock time on a thread of its own.
//
// The thread sleeps to absolute deadlines (a tick it misses by far is skipped, not caught up)
// and waits on a condition variable, so a change of period or a stop takes effect at once.
// The callback runs without the timer's lock; it must not call stop() of its own timer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kite {

class PeriodicTimer {
public:
  PeriodicTimer() = default;
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;
  ~PeriodicTimer() { stop(); }

  // Calls `tick` every `period_ms` from now on (a running timer is replaced). A period of 0 or
  // less stops it.
  void start(int period_ms, std::function<void()> tick);
  // A new period for the running timer, counted from now; 0 or less stops the ticks (the thread
  // stays, waiting for a period).
  void set_period(int period_ms);
  // Ends the thread; no tick runs after this returns.
  void stop();
  bool running() const { return thread_.joinable(); }

private:
  void run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::function<void()> tick_;
  int period_ms_ = 0;       // under lock_
  unsigned generation_ = 0; // under lock_: bumped by every change of period
  bool quit_ = false;       // under lock_
  std::thread thread_;
};

} // namespace kite
