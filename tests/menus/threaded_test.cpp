// Commands from this thread while the threaded driver runs the machine: a dropped tape image is
// loaded with the machine held and starts, the clock and reset commands reach the running
// emulation, settings toggle while the processor reads them, and a damaged tape image leaves
// the running program alone (all clean under ThreadSanitizer).
#include "commands_fixture.h"
#include "emulation/emulation_fixture.h"
#include "ui/menu_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace kite::test {
namespace {

bool wait_until(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(CommandsThreaded, DropAndCommandsWhileTheMachineRuns) {
  TempDir home;
  RecordingFrontEnd front;
  StartupOptions o;
  o.home = home.path().string();
  o.frontend = &front;
  auto m = init_mz2000(o);
  ASSERT_TRUE(m);
  Presentation p;
  FakeHost host;
  Commands commands(*m, p, host);
  {
    ThreadedDriver driver(*m);
    driver.start();
    ASSERT_TRUE(wait_until([&] { return m->ctx.run.run_state == kIplTapeInsert; }, 10));

    commands.drop_files({(asm_dir() / "menus_drop.mzt").string()});
    EXPECT_EQ(m->ctx.run.stopped, 0);
    EXPECT_TRUE(wait_until([&] { return m->ctx.run.run_state == kIplRun; }, 5));

    commands.command(cmd::kClock8);
    EXPECT_EQ(z80_get_clock(m->cpu), 8000);
    commands.alt_key(0x78, 1); // F9
    EXPECT_EQ(z80_get_clock(m->cpu), 7000);

    // Reset from this thread: the emulation takes the request and the program runs again.
    commands.command(cmd::kReset);
    EXPECT_TRUE(wait_until([&] { return m->ctx.run.reset_request == 0; }, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    driver.stop();
  }
  // Video memory is read once the emulation thread has stopped.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->ctx.blocks.text_vram) + 200, 17),
            "DROPPED TAPE RUNS");
  EXPECT_TRUE(front.messages.empty());
  free_mz2000(*m, false);
}

// The text VRAM line the fixtures write, read with the machine held.
std::string screen_line(Machine& m, int at, size_t length) {
  EXPECT_TRUE(hold_emulation(m, 1));
  std::string line(reinterpret_cast<const char*>(m.ctx.blocks.text_vram) + at, length);
  hold_emulation(m, 0);
  return line;
}

struct RunningPoll {
  TempDir home;
  RecordingFrontEnd front;
  std::unique_ptr<Machine> m;
  Presentation p;
  FakeHost host;
  std::unique_ptr<Commands> commands;
  std::unique_ptr<ThreadedDriver> driver;

  // The poll program dropped on the running machine, and running.
  void start() {
    StartupOptions o;
    o.home = home.path().string();
    o.frontend = &front;
    m = init_mz2000(o);
    ASSERT_TRUE(m);
    commands = std::make_unique<Commands>(*m, p, host);
    driver = std::make_unique<ThreadedDriver>(*m);
    driver->start();
    ASSERT_TRUE(wait_until([&] { return m->ctx.run.run_state == kIplTapeInsert; }, 10));
    commands->drop_files({(asm_dir() / "menus_poll.mzt").string()});
    // Looked at every 50 ms: each look holds the machine and costs it the slice under way.
    bool runs = false;
    for (int i = 0; i < 100 && !runs; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      runs = screen_line(*m, 200, 20) == "POLLING PROGRAM RUNS";
    }
    ASSERT_TRUE(runs);
  }
  ~RunningPoll() {
    if (driver) driver->stop();
    commands.reset();
    if (m) free_mz2000(*m, false);
  }
};

TEST(CommandsThreaded, SettingsToggledWhileTheProcessorReadsThem) {
  RunningPoll r;
  ASSERT_NO_FATAL_FAILURE(r.start());
  const int toggles[] = {cmd::kVBlankSpecial, cmd::kTapeSpeaker, cmd::kSound,
                         cmd::kSoundInterpolation, cmd::kFdInterface};
  for (int round = 0; round < 40; ++round) {
    for (int id : toggles) r.commands->command(id);
    r.commands->command(round % 2 ? cmd::kCounter2500 : cmd::kCounterBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // An even number of toggles: every setting is back where it was.
  EXPECT_EQ(int(r.m->ctx.display.vblankspecial), 0);
  EXPECT_EQ(int(r.m->ctx.sound.soundmode), 1);
  EXPECT_EQ(int(r.m->ctx.tape.tapecounter_mode), 1);
  EXPECT_EQ(screen_line(*r.m, 200, 20), "POLLING PROGRAM RUNS");
  EXPECT_EQ(r.m->ctx.run.run_state, kIplRun);
  EXPECT_TRUE(r.front.messages.empty());
}

TEST(CommandsThreaded, DamagedTapeImageLeavesTheRunningProgramAlone) {
  RunningPoll r;
  ASSERT_NO_FATAL_FAILURE(r.start());
  // A header that promises a 256-byte body the file does not have, and a wrong attribute.
  std::vector<uint8_t> truncated(128 + 10, 0);
  truncated[0] = 0x01;
  truncated[0x12] = 0x00;
  truncated[0x13] = 0x01;
  std::vector<uint8_t> attribute(128 + 16, 0);
  attribute[0] = 0x05;
  attribute[0x12] = 16;
  const std::string broken = (r.home.path() / "broken.mzt").string();
  const std::string wrong = (r.home.path() / "wrong.mzf").string();
  ASSERT_TRUE(write_file(broken, truncated));
  ASSERT_TRUE(write_file(wrong, attribute));

  // "Change or Exec" from the menu, and a dropped image.
  FileChoice choice;
  choice.path = broken;
  r.host.choices.push_back(choice);
  r.commands->command(cmd::kTapeChange);
  r.commands->drop_files({wrong});

  EXPECT_EQ(r.front.messages,
            (std::vector<std::string>{"Tape Change: " + broken +
                                          ": MZT/MZF file read error - 2 (Broken Body)",
                                      "Tape Change: " + wrong + ": MZT/MZF file mode error"}));
  // The program still runs where it was, its screen untouched and the machine not held.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(screen_line(*r.m, 200, 20), "POLLING PROGRAM RUNS");
  EXPECT_EQ(r.m->ctx.run.run_state, kIplRun);
  EXPECT_EQ(r.m->ctx.run.stopped, 0);
  ASSERT_TRUE(hold_emulation(*r.m, 1));
  EXPECT_GE(r.m->cpu.PC, 0x000C);
  EXPECT_LT(r.m->cpu.PC, 0x0010) << "in the poll loop";
  hold_emulation(*r.m, 0);
}

} // namespace
} // namespace kite::test
