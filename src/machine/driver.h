// The two ways of driving the machine in time. Threaded: an emulation thread and a 10 ms
// timer thread on the wall clock. Stepped: one thread, period after period on a virtual clock.
#pragma once

#include "cpu/z80.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace kite {

struct Machine;
class VirtualAudioOut;

// The front end's parts of a timer period; each does nothing until its owner provides it.
struct PeriodHooks {
  virtual ~PeriodHooks() = default;
  virtual void restore_countdown() {} // the window's restore countdown
  virtual void paste_tick() {}        // the paste engine, while the machine runs
  virtual void status_line() {}       // the status line
};

// One 10 ms timer period: sound tick, restore countdown, then unless the machine is stopped or
// paused the slice release, tape and floppy ticks and the paste tick, and last the status
// line. `hooks` may be null.
void timer_tick(Machine& m, PeriodHooks* hooks);

// Stepped: the calling thread runs the emulation loop; every time the slice loop would wait
// for the timer, one period of timer work runs on a virtual clock instead, and every sleep
// runs the periods it lasts (without a slice release: nothing waits for one then). The same
// inputs give the same run, byte for byte.
class SteppedDriver : public Z80Host {
public:
  SteppedDriver();
  SteppedDriver(const SteppedDriver&) = delete;
  SteppedDriver& operator=(const SteppedDriver&) = delete;

  // Binds the machine (whose processor takes this driver as its host: the driver must outlive
  // the machine's use of it). Before that, sleeps only move the virtual clock. `audio` is the
  // device sound plays through, moved on with virtual time; both pointers may be null.
  void attach(Machine& m, PeriodHooks* hooks = nullptr, VirtualAudioOut* audio = nullptr);

  // Runs the emulation loop for `ms` more milliseconds of virtual time. The first call starts
  // it as the emulation thread would (a processor reset first).
  void run_ms(int64_t ms);

  // Virtual milliseconds since the driver was made.
  int64_t now_ms() const { return now_ms_; }

  // Runs `event` at the start of the first period at or after `when` (virtual milliseconds);
  // events due at the same time run in the order they were given.
  void at_ms(int64_t when, std::function<void()> event);

  // Paces the periods to the wall clock instead of running them as fast as possible.
  void set_realtime(bool on) { realtime_ = on; }

  // The processor's host: a sleep moves virtual time (and runs the periods it covers); a
  // wait for the next slice runs periods until one releases it.
  void sleep_virtual_ms(int ms);
  void run_until_slice_released();

private:
  void period(bool release_slice);
  void pace();
  void leave();

  Machine* m_ = nullptr;
  PeriodHooks* hooks_ = nullptr;
  VirtualAudioOut* audio_ = nullptr;
  int64_t now_ms_ = 0;
  int64_t end_ms_ = 0;
  int sleep_remainder_ = 0;
  bool started_ = false;
  bool in_period_ = false;
  bool leaving_ = false;
  bool realtime_ = false;
  int64_t wall_start_ns_ = 0; // wall clock at virtual time 0 of a paced run
  int64_t wall_origin_ms_ = 0;
  std::multimap<int64_t, std::function<void()>> events_;
};

// Threaded: the emulation thread runs the loop; the timer thread runs timer_tick every 10 ms,
// sleeping to absolute deadlines (a period it misses by far is skipped, not caught up). A tick
// that finds no slice waiting is dropped by the processor.
class ThreadedDriver {
public:
  explicit ThreadedDriver(Machine& m, PeriodHooks* hooks = nullptr) : m_(m), hooks_(hooks) {}
  ThreadedDriver(const ThreadedDriver&) = delete;
  ThreadedDriver& operator=(const ThreadedDriver&) = delete;
  ~ThreadedDriver() { stop(); }

  // Starts the timer, then the emulation thread, then lets the machine run (stopped = 0).
  void start();
  // Sets the quit flag, holds the machine, ends the emulation thread and then the timer; waits
  // on the threads' ends, not on sleeps.
  void stop();
  bool running() const { return emulation_.joinable(); }

private:
  void timer_body();

  Machine& m_;
  PeriodHooks* hooks_;
  std::thread emulation_;
  std::thread timer_;
  std::mutex timer_lock_;
  std::condition_variable timer_wake_;
  bool timer_quit_ = false; // under timer_lock_
};

} // namespace kite
