// Memory images started through the whole machine: "Change or Exec" between periods of the
// stepped driver, an IPL reset before the image is loaded and a Reset that runs it from 0000h.
#include "machine/driver.h"
#include "machine/emulation.h"
#include "machine/startup.h"
#include "tape_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace kite::test {
namespace {

struct RunningMachine {
  TempDir home;
  SteppedDriver driver;
  KeepingFrontEnd fe;
  std::unique_ptr<Machine> m;

  RunningMachine() {
    StartupOptions o;
    o.home = home.path().string();
    o.frontend = &fe;
    o.host = &driver;
    m = init_mz2000(o);
    if (!m) return;
    driver.attach(*m);
    m->ctx.run.stopped = 0;
    driver.run_ms(200); // the internal IPL is waiting for a boot key
  }
  ~RunningMachine() {
    if (m) free_mz2000(*m, false);
  }
  // Change or Exec as the tape menu does it: the machine held around the command.
  int change(const std::string& path) {
    hold_emulation(*m, 1);
    int kind = emu_tape_change(*m, path.c_str(), 0);
    hold_emulation(*m, 0);
    return kind;
  }
};

TEST(TapeImageStart, MztRunsFromZeroWithItsHeaderAt4F00) {
  RunningMachine r;
  ASSERT_TRUE(r.m);
  std::vector<uint8_t> mzt = read_file(asm_dir() / "tape_start.mzt");
  ASSERT_GT(mzt.size(), 128u);
  const std::string path = (r.home / "start.mzt").string();
  write_file(path, mzt);
  ASSERT_EQ(r.change(path), kTapeMzt);
  r.driver.run_ms(100);

  const uint8_t* ram = r.m->ctx.blocks.main_ram;
  EXPECT_EQ(ram[0x3010], 0xA5);
  const uint8_t header[6] = {0x01, 'T', 'A', 'P', 'E', 'S'};
  EXPECT_EQ(0, std::memcmp(ram + 0x3000, header, 6));
  EXPECT_EQ(r.m->ctx.run.run_state.load(), 0);
  EXPECT_FALSE(tape_is_loaded(*r.m));
  const std::string line(reinterpret_cast<const char*>(r.m->ctx.blocks.text_vram), 24);
  EXPECT_EQ(line, std::string("IPL is loading\0TAPESTART", 24));
  EXPECT_TRUE(r.fe.messages.empty());
}

// A HEX file with nothing at 0000h leaves the processor in the loop put there.
TEST(TapeImageStart, HexWithoutCodeAtZeroLoopsThere) {
  RunningMachine r;
  ASSERT_TRUE(r.m);
  const std::string path = (r.home / "data.hex").string();
  write_file(path, text_bytes(hex_record(0x8000, 0, {1, 2, 3}) + hex_record(0, 1, {})));
  ASSERT_EQ(r.change(path), kTapeHex);
  r.driver.run_ms(50);
  EXPECT_EQ(r.m->ctx.blocks.main_ram[0x8001], 2);
  EXPECT_EQ(r.m->cpu.PC, 0x0000);
  EXPECT_EQ(r.m->ctx.blocks.main_ram[0], 0x18);
  EXPECT_EQ(r.m->ctx.blocks.main_ram[1], 0xFE);
}

// A broken image leaves the machine as the IPL reset left it: the internal IPL runs again.
TEST(TapeImageStart, BrokenImageLeavesTheIpl) {
  RunningMachine r;
  ASSERT_TRUE(r.m);
  const std::string path = (r.home / "bad.mzt").string();
  write_file(path, mzt_of("BAD", {1, 2}, 2));
  EXPECT_EQ(r.change(path), -1);
  EXPECT_EQ(r.fe.messages.back().text, path + ": MZT/MZF file mode error");
  EXPECT_EQ(r.fe.messages.back().title, "Tape Change");
  EXPECT_NE(r.m->ctx.run.run_state.load(), 0);
}

} // namespace
} // namespace kite::test
