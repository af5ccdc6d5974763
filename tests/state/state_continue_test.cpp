// A machine saved half-way through a long computation and loaded into a fresh machine goes on
// exactly as the machine that was never interrupted: the processor clock for clock, and the
// whole machine under the stepped driver, the headless runner and the threaded driver.
#include "machine/driver.h"
#include "state/state_file.h"
#include "state/state_rig.h"
#include "support/headless_run.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kite::test {
namespace {

constexpr uint16_t kDoneCell = 960; // text VRAM offset of "DONE"

bool done(const Machine& m) {
  return std::string(reinterpret_cast<const char*>(m.ctx.blocks.text_vram) + kDoneCell, 4) ==
         "DONE";
}

// The registers, halted flag, request word, vector, stop flag and clock counter: what a load
// takes back. The slice budget after them belongs to the scheduler of the run, not the machine.
std::vector<uint8_t> cpu_image(const Machine& m) {
  std::vector<uint8_t> image(kZ80StateSize);
  z80_state_write(m.cpu, image.data());
  return std::vector<uint8_t>(image.begin() + 2240, image.begin() + 2296);
}

std::vector<uint8_t> io_bytes(const Machine& m) {
  const auto* p = reinterpret_cast<const uint8_t*>(&m.io);
  return std::vector<uint8_t>(p, p + sizeof m.io);
}

TEST(StateContinue, ALoadedStateRunsClockForClockLikeTheUninterruptedMachine) {
  TempDir dir;
  const std::string path = (dir / "half.mze").string();
  TestMachine a;
  ASSERT_TRUE(a.load("state_continue"));
  a.run(2'000'000, false);
  ASSERT_FALSE(a.m.cpu.halted);
  ASSERT_FALSE(done(a.m));
  ASSERT_EQ(state_write(a.m, path), 0);
  ASSERT_TRUE(a.run(40'000'000)) << "the computation halts at its end";
  ASSERT_TRUE(done(a.m));

  TestMachine b;
  ASSERT_EQ(state_read(b.m, path), kStateOk);
  EXPECT_FALSE(done(b.m));
  ASSERT_TRUE(b.run(40'000'000));
  EXPECT_EQ(cpu_image(b.m), cpu_image(a.m)) << "registers and clock counter";
  EXPECT_EQ(memory_bytes(b.m) == memory_bytes(a.m), true);
  EXPECT_EQ(restored_context(b.m), restored_context(a.m));
  EXPECT_EQ(io_bytes(b.m), io_bytes(a.m));
  EXPECT_EQ(b.m.pio.b_vector, 0xE4) << "the PIO was still waiting for its vector";
}

// A state file says which processor ran: the exact one comes back with MEMPTR, Q and its
// marks, and goes on clock for clock, whatever the loading machine's setting was; a file of
// the original processor brings that one back.
TEST(StateContinue, TheProcessorOfTheStateComesBackWithIt) {
  TempDir dir;
  const std::string exact = (dir / "exact.mze").string(), plain = (dir / "plain.mze").string();
  TestMachine a;
  ASSERT_TRUE(a.load("state_continue"));
  a.m.ctx.clock.Z80Exact = 1;
  z80_set_exact(a.m.cpu, true);
  a.run(2'000'000, false);
  ASSERT_EQ(state_write(a.m, exact), 0);
  ASSERT_TRUE(a.run(40'000'000));

  TestMachine b;
  ASSERT_EQ(state_write(b.m, plain), 0);
  ASSERT_EQ(state_read(b.m, exact), kStateOk);
  EXPECT_TRUE(b.m.cpu.exact);
  EXPECT_EQ(b.m.ctx.clock.Z80Exact, 1);
  ASSERT_TRUE(b.run(40'000'000));
  EXPECT_EQ(cpu_image(b.m), cpu_image(a.m)) << "registers, MEMPTR and clock counter";
  EXPECT_TRUE(memory_bytes(b.m) == memory_bytes(a.m));

  ASSERT_EQ(state_read(b.m, plain), kStateOk);
  EXPECT_FALSE(b.m.cpu.exact);
  EXPECT_EQ(b.m.ctx.clock.Z80Exact, 0);
}

TEST(StateContinue, SteppedRunSavedAndLoadedIntoAFreshMachineEndsWithTheSameBytes) {
  TempDir dir;
  const std::string path = (dir / "half.mze").string();
  StateRig a;
  ASSERT_TRUE(a.start_program("state_continue"));
  a.run(0.6);
  ASSERT_FALSE(done(a.m()));
  StateFiles files;
  ASSERT_EQ(state_save_as(a.m(), files, path), 0);
  a.run(3.0);
  ASSERT_TRUE(done(a.m()));

  StateRig b;
  b.run(0.3); // the internal IPL is waiting for a tape
  ASSERT_EQ(state_load_file(b.m(), files, path), 0);
  b.run(3.0);
  ASSERT_TRUE(done(b.m()));
  EXPECT_TRUE(memory_bytes(b.m()) == memory_bytes(a.m()));
  EXPECT_TRUE(screen_bytes(b.m()) == screen_bytes(a.m()));
  EXPECT_EQ(restored_context(b.m()), restored_context(a.m()));
  EXPECT_TRUE(a.front.messages.empty() && b.front.messages.empty())
      << a.front.messages.size() << " " << b.front.messages.size();
}

// The machine's memory as an mze file stores it.
std::vector<uint8_t> stored_memory(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = read_file(file);
  if (bytes.size() < mze::kBoardsOffset) return {};
  return std::vector<uint8_t>(bytes.begin() + mze::kMemoryOffset,
                              bytes.begin() + mze::kBoardsOffset);
}

TEST(StateContinue, HeadlessRunnerLoadsItsArgumentAndSavesAtTheEnd) {
  TempDir home;
  const std::string h = home.path().string();
  const std::string tape = (asm_dir() / "state_continue.mzt").string();
  const std::string half = h + "/half.mze", rest = h + "/rest.mze", whole = h + "/whole.mze";

  RunResult r = run_runner({"--home", h, "--tape", tape, "--seconds", "0.6", "--save-state", half});
  ASSERT_EQ(r.code, 0) << r.err;
  r = run_runner({"--home", h, half, "--seconds", "3", "--save-state", rest});
  ASSERT_EQ(r.code, 0) << r.err;
  r = run_runner({"--home", h, "--tape", tape, "--seconds", "3.6", "--save-state", whole});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<uint8_t> loaded = stored_memory(rest);
  ASSERT_FALSE(loaded.empty());
  EXPECT_TRUE(loaded == stored_memory(whole));
  EXPECT_NE(stored_memory(half), stored_memory(whole)) << "the first run stopped half-way";
}

TEST(StateContinue, HeadlessRunnerReportsStateFileFailures) {
  TempDir home;
  const std::string h = home.path().string();
  RunResult r = run_runner({"--home", h, "--seconds", "0.5", "--save-state", h + "/ipl.mze"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("States: Save states failed (running IPL)"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(home / "ipl.mze"));

  r = run_runner({"--home", h, "--seconds", "0.5", h + "/missing.mze"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("States: " + h +
                       "/missing.mze: Load states failed (CreateFile) (No such "
                       "file or directory)"),
            std::string::npos)
      << r.err;
}

// The desktop program's way: Save and Load from another thread while the emulation thread and
// the timer run (ThreadSanitizer watches this one). The machine is paused around the load so
// that what the load left can be compared with the file before the program goes on.
TEST(StateContinue, SaveAndLoadWhileTheThreadedDriverRuns) {
  TempDir dir;
  const std::string path = (dir / "threaded.mze").string();
  StateRig rig;
  Machine& m = rig.m();
  m.cpu.host = nullptr; // real time from here on
  ASSERT_TRUE(rig.start_program("state_continue"));
  ThreadedDriver driver(m);
  driver.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  StateFiles files;
  ASSERT_EQ(state_save_as(m, files, path), 0);
  const std::vector<uint8_t> saved = read_file(path);
  ASSERT_GE(saved.size(), static_cast<size_t>(mze::kBoardsOffset));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  m.ctx.run.paused = 1;
  ASSERT_EQ(state_load_file(m, files, path), 0);
  const std::string loaded = state_image(m);
  m.ctx.run.paused = 0;
  auto same = [&](size_t first, size_t last) {
    return std::equal(saved.begin() + first, saved.begin() + last,
                      reinterpret_cast<const uint8_t*>(loaded.data()) + first);
  };
  EXPECT_TRUE(same(mze::kCpuOffset + 2240, mze::kCpuOffset + 2296)) << "registers and clock";
  EXPECT_TRUE(same(mze::kIoOffset, mze::kBoardsOffset)) << "port latches and memory";

  // The emulation thread writes video memory while it holds the processor's lock.
  auto finished = [&m] {
    z80_lock(m.cpu);
    const bool d = done(m);
    z80_unlock(m.cpu);
    return d;
  };
  for (int i = 0; i < 100 && !finished(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  driver.stop();
  EXPECT_TRUE(done(m)) << "the program ran on to its end";
  EXPECT_TRUE(rig.front.messages.empty());
}

} // namespace
} // namespace kite::test
