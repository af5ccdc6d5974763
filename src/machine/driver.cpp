#include "machine/driver.h"

#include "machine/emulation.h"
#include "machine/fdc.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "sound/audio_virtual.h"

#include <chrono>

namespace kite {
namespace {

using WallClock = std::chrono::steady_clock;

// The period's work. Sleeps of the stepped driver run it without the slice release: the slice
// loop is not waiting then (a sleep inside a slice even holds the core lock).
void period_work(Machine& m, PeriodHooks* hooks, bool release_slice) {
  sound_tick(m);
  if (hooks) hooks->restore_countdown();
  if (!m.ctx.run.stopped && !m.ctx.run.paused) {
    if (release_slice) z80_timer_tick(m.cpu);
    // A hold from another thread waits for this before it changes the media.
    std::lock_guard tick(m.loop.gate.tick_lock);
    if (!m.loop.gate.holding && !m.ctx.run.stopped) {
      tape_tick(m);
      fdc_motor_tick(m);
      key_queue_tick(m);
      if (hooks) hooks->paste_tick();
    }
  }
  if (hooks) hooks->status_line();
}

constexpr int kPeriodMs = 10;

} // namespace

void timer_tick(Machine& m, PeriodHooks* hooks) { period_work(m, hooks, true); }

// ---- Stepped ----

SteppedDriver::SteppedDriver() {
  user = this;
  sleep_ms = [](void* d, int ms) { static_cast<SteppedDriver*>(d)->sleep_virtual_ms(ms); };
  before_slice_wait = [](void* d) { static_cast<SteppedDriver*>(d)->run_until_slice_released(); };
}

void SteppedDriver::attach(Machine& m, PeriodHooks* hooks, VirtualAudioOut* audio) {
  m_ = &m;
  hooks_ = hooks;
  audio_ = audio;
  m.cpu.host = this;
}

void SteppedDriver::at_ms(int64_t when, std::function<void()> event) {
  events_.emplace(when, std::move(event));
}

void SteppedDriver::run_ms(int64_t ms) {
  if (!m_) return;
  end_ms_ = now_ms_ + (ms > 0 ? ms : 0);
  m_->loop.leave = 0;
  if (!started_) {
    started_ = true;
    emu_thread_body(*m_);
  } else {
    emu_loop(*m_);
  }
}

void SteppedDriver::period(bool release_slice) {
  in_period_ = true;
  while (!events_.empty() && events_.begin()->first <= now_ms_) {
    auto event = std::move(events_.begin()->second);
    events_.erase(events_.begin());
    event();
  }
  // The boards' ticks fall between the period's sound where they are due, so a board's
  // synthesizer starts its notes at the millisecond it was told to.
  const int64_t end = now_ms_ + kPeriodMs;
  int64_t at = now_ms_;
  for (int64_t due; (due = board_timers_next_due(*m_)) <= end;) {
    if (due > at) {
      if (audio_) audio_->advance_ms(static_cast<int>(due - at));
      at = due;
    }
    board_timers_fire(*m_, at);
  }
  if (audio_) audio_->advance_ms(static_cast<int>(end - at));
  board_timers_fire(*m_, end);
  now_ms_ = end;
  period_work(*m_, hooks_, release_slice);
  if (realtime_) pace();
  in_period_ = false;
}

void SteppedDriver::pace() {
  const auto now = WallClock::now();
  if (wall_start_ns_ == 0) {
    wall_start_ns_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    wall_origin_ms_ = now_ms_;
    return;
  }
  const auto target = WallClock::time_point(std::chrono::nanoseconds(wall_start_ns_)) +
                      std::chrono::milliseconds(now_ms_ - wall_origin_ms_);
  std::this_thread::sleep_until(target);
}

void SteppedDriver::sleep_virtual_ms(int ms) {
  if (ms <= 0 || leaving_) return;
  if (!m_ || in_period_) {
    // Before the machine is bound, or inside a period's own work: time passes, no periods.
    now_ms_ += ms;
    if (m_ && audio_) audio_->advance_ms(ms);
    return;
  }
  sleep_remainder_ += ms;
  while (sleep_remainder_ >= kPeriodMs) {
    sleep_remainder_ -= kPeriodMs;
    period(false);
  }
  if (started_ && now_ms_ >= end_ms_) m_->loop.leave = 1;
}

void SteppedDriver::run_until_slice_released() {
  if (!m_) return;
  for (;;) {
    if (now_ms_ >= end_ms_) {
      leave();
      return;
    }
    period(true);
    // The tick let the slice go (or something broke the slice meanwhile).
    if (!m_->cpu.waiting) return;
  }
}

void SteppedDriver::leave() {
  m_->loop.leave = 1;
  leaving_ = true;
  z80_break_slice(m_->cpu);
  leaving_ = false;
}

// ---- Threaded ----

void ThreadedDriver::start() {
  if (running()) return;
  m_.loop.quit = 0;
  timer_quit_ = false;
  {
    HoldGate& g = m_.loop.gate;
    std::lock_guard lk(g.lock);
    g.threaded = true;
    g.ended = false;
    g.hold = false;
    g.parked = false;
  }
  timer_ = std::thread([this] { timer_body(); });
  emulation_ = std::thread([this] {
    emu_thread_started(m_);
    emu_thread_body(m_);
    emu_thread_ended(m_);
  });
  m_.ctx.run.stopped = 0;
}

void ThreadedDriver::stop() {
  if (!running()) return;
  m_.loop.quit = 1;
  hold_emulation(m_, 1);
  // A parked loop sees the quit flag on its wake-up; one that is just entering the slice loop
  // (which clears the stop flag) is broken again until it has left.
  {
    HoldGate& g = m_.loop.gate;
    std::unique_lock lk(g.lock);
    g.changed.notify_all();
    while (!g.ended) {
      lk.unlock();
      z80_break_slice(m_.cpu);
      lk.lock();
      g.changed.wait_for(lk, std::chrono::milliseconds(10), [&] { return g.ended; });
    }
  }
  emulation_.join();
  {
    HoldGate& g = m_.loop.gate;
    std::lock_guard lk(g.lock);
    g.threaded = false;
    g.hold = false;
    g.holding = false;
  }
  {
    std::lock_guard lk(timer_lock_);
    timer_quit_ = true;
  }
  timer_wake_.notify_all();
  timer_.join();
}

void ThreadedDriver::timer_body() {
  auto next = WallClock::now();
  for (;;) {
    next += std::chrono::milliseconds(kPeriodMs);
    {
      // Sleeps to the deadline, or less when the driver stops.
      std::unique_lock lk(timer_lock_);
      if (timer_wake_.wait_until(lk, next, [this] { return timer_quit_; })) break;
    }
    timer_tick(m_, hooks_);
    const auto now = WallClock::now();
    if (now - next > std::chrono::milliseconds(100)) next = now;
  }
}

} // namespace kite
