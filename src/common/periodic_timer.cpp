/*
 * Runs a callback on a thread of its own at a fixed period. start() installs the callback and
 * spawns run(); set_period() and stop() change the shared period, generation and quit flag under
 * the lock and then wake the thread. run() holds the lock except while the callback runs. start()
 * calls stop() first, so tick_ is only replaced after the old thread has joined.
 */
#include "common/periodic_timer.h"

namespace kite {

void PeriodicTimer::start(int period_ms, std::function<void()> tick) {
  stop();
  if (period_ms <= 0 || !tick) return;
  tick_ = std::move(tick);
  {
    std::lock_guard g(lock_);
    period_ms_ = period_ms;
    quit_ = false;
    ++generation_;
  }
  thread_ = std::thread([this] { run(); });
}

void PeriodicTimer::set_period(int period_ms) {
  {
    std::lock_guard g(lock_);
    period_ms_ = period_ms > 0 ? period_ms : 0;
    ++generation_;
  }
  wake_.notify_all();
}

void PeriodicTimer::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard g(lock_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PeriodicTimer::run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lk(lock_);
  // Starting one behind generation_ makes the first pass take the new-generation branch, which
  // sets next to now.
  unsigned generation = generation_ - 1;
  Clock::time_point next;
  for (;;) {
    if (quit_) return;
    if (generation != generation_) {
      // A new period counts from the moment it was set.
      generation = generation_;
      next = Clock::now();
    }
    if (period_ms_ <= 0) {
      wake_.wait(lk, [&] { return quit_ || generation != generation_; });
      continue;
    }
    next += std::chrono::milliseconds(period_ms_);
    // wait_until returns true only when a period change or stop woke it; only a timeout falls
    // through to the tick.
    if (wake_.wait_until(lk, next, [&] { return quit_ || generation != generation_; })) continue;
    lk.unlock();
    tick_();
    lk.lock();
    const auto now = Clock::now();
    // After a tick that ends more than 100 ms past its deadline, the schedule restarts from now,
    // so missed ticks are dropped rather than fired back to back.
    if (now - next > std::chrono::milliseconds(100)) next = now;
  }
}

} // namespace kite
