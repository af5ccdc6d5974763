// The boards' timers: on the wall clock a thread each, on the machine's clock ticks that the
// stepped driver runs between its periods' sound, so that a board's sound lands where it does
// on every run.
#include "host/board_host.h"
#include "machine/machine.h"

#include <limits>
#include <utility>

namespace kite {

int board_timer_set(Machine& m, int slot, int period_ms, void (*tick)(void*), void* context) {
  if (slot < 0 || slot >= BOARD_SLOT_COUNT) return 0;
  BoardHost& host = m.boards;
  const bool run = period_ms > 0 && tick;
  std::unique_ptr<PeriodicTimer> old;
  {
    std::lock_guard g(host.timer_lock);
    BoardTimer& t = host.timer[slot];
    if (run && t.wall && t.tick == tick && t.context == context) {
      t.period_ms = period_ms;
      t.wall->set_period(period_ms);
      return 1;
    }
    old = std::move(t.wall);
    t = BoardTimer{};
    if (run) {
      t.tick = tick;
      t.context = context;
      t.period_ms = period_ms;
      t.due_ms = host.timer_now_ms + period_ms;
    }
  }
  // Joined outside the lock: a tick on its way may still be running.
  old.reset();
  if (!run || host.timer_clock != BoardTimerClock::Wall) return run ? 1 : 0;
  auto wall = std::make_unique<PeriodicTimer>();
  wall->start(period_ms, [tick, context] { tick(context); });
  std::lock_guard g(host.timer_lock);
  host.timer[slot].wall = std::move(wall);
  return 1;
}

int64_t board_timers_next_due(Machine& m) {
  BoardHost& host = m.boards;
  int64_t next = std::numeric_limits<int64_t>::max();
  if (host.timer_clock != BoardTimerClock::Machine) return next;
  std::lock_guard g(host.timer_lock);
  for (const BoardTimer& t : host.timer)
    if (t.tick && t.due_ms < next) next = t.due_ms;
  return next;
}

void board_timers_fire(Machine& m, int64_t now_ms) {
  BoardHost& host = m.boards;
  if (host.timer_clock != BoardTimerClock::Machine) return;
  for (int slot = 0; slot < BOARD_SLOT_COUNT; slot++) {
    void (*tick)(void*) = nullptr;
    void* context = nullptr;
    {
      std::lock_guard g(host.timer_lock);
      host.timer_now_ms = now_ms;
      BoardTimer& t = host.timer[slot];
      if (!t.tick || t.due_ms > now_ms) continue;
      t.due_ms += t.period_ms;
      tick = t.tick;
      context = t.context;
    }
    tick(context);
  }
  std::lock_guard g(host.timer_lock);
  host.timer_now_ms = now_ms;
}

} // namespace kite
