// The deck under the threaded driver: the 10 ms timer winds the tape while a program on the
// emulation thread reads port E1, and another thread commands the deck with the machine
// held. Under ThreadSanitizer this shows the deck's sharing between the threads is clean.
#include "machine/driver.h"
#include "machine/emulation.h"
#include "machine/startup.h"
#include "tape_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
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
    // Waits (up to two seconds) for the deck to get somewhere.
    auto until = [&](auto&& done) {
      for (int i = 0; i < 200 && !done(); ++i)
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

} // namespace
} // namespace kite::test
