// The deck under the threaded driver: the 10 ms timer winds the tape while a program on the
// emulation thread reads port E1, and another thread commands the deck with the machine
// held. Under ThreadSanitizer this shows the deck's sharing between the threads is clean.
#include "machine/driver.h"
#include "machine/emulation.h"
#include "machine/startup.h"
#include "tape_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace kite::test {
namespace {

TEST(TapeThreads, TimerWindsWhileAProgramReadsTheTape) {
  TempDir home;
  KeepingFrontEnd fe;
  StartupOptions o;
  o.home = home.path().string();
  o.frontend = &fe;
  std::unique_ptr<Machine> owner = init_mz2000(o);
  ASSERT_TRUE(owner);
  Machine& m = *owner;

  // tape_poll's loop runs from anywhere (relative jumps only): started as a memory image.
  std::vector<uint8_t> poll = read_file(asm_dir() / "tape_poll.bin");
  ASSERT_FALSE(poll.empty());
  const std::string program = (home / "poll.mzt").string();
  write_file(program, mzt_of("POLL", poll));
  const std::string wave = (home / "tape.wav").string();
  std::vector<uint8_t> samples(400000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 7) & 1 ? 200 : 50;
  write_file(wave, wave_of(samples));

  // Loaded before the threads start: the program runs from 0000h at once.
  ASSERT_EQ(tape_change(m, program.c_str(), 0), kTapeMzt);
  {
    ThreadedDriver driver(m);
    driver.start();
    // A deck command from this thread: the machine held, and the core lock taken, which
    // waits for a slice that is still running and orders this thread's accesses after it.
    auto command = [&](auto&& action) {
      hold_emulation(m, 1);
      z80_lock(m.cpu);
      action();
      z80_unlock(m.cpu);
      hold_emulation(m, 0);
    };
    command([&] { EXPECT_EQ(tape_change(m, wave.c_str(), 0), kTapeWav); });
    auto position = [&] {
      uint32_t p;
      tape_query(m, &p);
      return p;
    };
    // Waits for the deck to get somewhere: up to a minute, as a sanitizer build on a loaded
    // host runs the processor many times slower.
    auto until = [&](auto&& done) {
      for (int i = 0; i < 6000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return done();
    };
    command([&] { tape_play(m); });
    // The program's reads move the stored position, block by block.
    EXPECT_TRUE(until([&] { return position() > 44 + 2048; }));
    // Playing runs the processor unpaced, so a fast host may have reached the end by now:
    // the winding starts from the head.
    uint32_t played = 0;
    command([&] {
      tape_rewind_to_head(m);
      played = position();
      tape_fast_forward(m);
    });
    EXPECT_TRUE(until([&] { return position() > played + 10000; }));
    uint32_t wound = 0;
    command([&] {
      wound = position();
      tape_rewind(m);
    });
    EXPECT_TRUE(until([&] { return position() < wound; }));
    driver.stop();
  }
  EXPECT_TRUE(fe.messages.empty());
  free_mz2000(m, false);
}

// A port E1 handler that can keep the processor inside its slice for as long as the test
// likes: what a slow slice at 400 MHz, or a slow host, looks like to a thread that holds.
// After each read it publishes the deck's position, so the test can wait for the program
// to get somewhere without holding the machine again and again.
struct BlockingPort {
  InHandler in = nullptr;
  void* ctx = nullptr;
  const Machine* machine = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  bool block = false, inside = false;
  uint32_t position = 0;

  static uint8_t read(void* self, uint8_t port) {
    auto* b = static_cast<BlockingPort*>(self);
    {
      std::unique_lock lk(b->lock);
      if (b->block) {
        b->inside = true;
        b->changed.notify_all();
        b->changed.wait(lk, [&] { return !b->block; });
        b->inside = false;
      }
    }
    const uint8_t value = b->in(b->ctx, port);
    uint32_t p = 0;
    tape_query(*b->machine, &p);
    {
      std::lock_guard lk(b->lock);
      b->position = p;
    }
    b->changed.notify_all();
    return value;
  }
};

TEST(TapeThreads, HoldWaitsForASlowSliceBeforeTheTapeIsChanged) {
  TempDir home;
  KeepingFrontEnd fe;
  StartupOptions o;
  o.home = home.path().string();
  o.frontend = &fe;
  std::unique_ptr<Machine> owner = init_mz2000(o);
  ASSERT_TRUE(owner);
  Machine& m = *owner;

  std::vector<uint8_t> poll = read_file(asm_dir() / "tape_poll.bin");
  ASSERT_FALSE(poll.empty());
  const std::string program = (home / "poll.mzt").string();
  write_file(program, mzt_of("POLL", poll));
  std::vector<uint8_t> samples(200000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 5) & 1 ? 200 : 50;
  const std::string first = (home / "first.wav").string();
  const std::string second = (home / "second.wav").string();
  write_file(first, wave_of(samples));
  samples.resize(100000);
  write_file(second, wave_of(samples));

  ASSERT_EQ(tape_change(m, program.c_str(), 0), kTapeMzt);
  ASSERT_EQ(tape_change(m, first.c_str(), 0), kTapeWav);
  BlockingPort port;
  port.machine = &m;
  OutHandler out = nullptr;
  z80_get_port_handlers(m.cpu, 0xE1, &port.in, &out, &port.ctx);
  z80_set_port_handlers(m.cpu, 0xE1, BlockingPort::read, out, &port);
  // The handler stays in place through the resets below: the port table is kept by them.
  {
    ThreadedDriver driver(m);
    driver.start();
    ASSERT_TRUE(hold_emulation(m, 1));
    tape_play(m);
    ASSERT_TRUE(hold_emulation(m, 0));

    // The processor enters the port handler and stays there: its slice does not end.
    {
      std::unique_lock lk(port.lock);
      port.block = true;
      ASSERT_TRUE(port.changed.wait_for(lk, std::chrono::seconds(10), [&] { return port.inside; }));
    }
    std::atomic<bool> held{false};
    std::atomic<int> kind{-9};
    std::thread holder([&] {
      ASSERT_TRUE(hold_emulation(m, 1));
      held = true;
      // No core lock: the hold alone keeps the emulation thread away from the deck.
      kind = tape_change(m, second.c_str(), 0);
      tape_play(m);
      hold_emulation(m, 0);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(held) << "the hold returned while a slice was still running";
    {
      std::lock_guard lk(port.lock);
      port.block = false;
    }
    port.changed.notify_all();
    holder.join();
    EXPECT_TRUE(held);
    EXPECT_EQ(kind, kTapeWav);
    {
      // Forget what the reads of the first tape published.
      std::lock_guard lk(port.lock);
      port.position = 0;
    }

    // The program goes on reading the new tape (a generous limit: a sanitizer build on a
    // loaded host runs the processor many times slower).
    {
      std::unique_lock lk(port.lock);
      EXPECT_TRUE(port.changed.wait_for(lk, std::chrono::seconds(60),
                                        [&] { return port.position > 44 + 1024; }));
    }
    driver.stop();
  }
  EXPECT_EQ(m.tape.file_name, second);
  EXPECT_TRUE(fe.messages.empty());
  free_mz2000(m, false);
}

} // namespace
} // namespace kite::test
