// End to end: a Z80 program reads the keyboard through the PIO and echoes the MZ code of every
// stroke into text VRAM, while the paste engine, ticked by the stepped driver's timer periods,
// types host text (UTF-8 turned into CP932, through the table shipped beside the program).
#include "input/paste.h"
#include "machine/driver.h"
#include "machine/emulation.h"
#include "machine/machine.h"
#include "machine/startup.h"
#include "platform/text_cp932.h"
#include "support/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kite::test {
namespace {

struct QuietFrontEnd : FrontEnd {
  std::string messages;
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    messages += title + ": " + text + "\n";
    return kIdOk;
  }
};

struct PasteTimer : PeriodHooks {
  Machine* m = nullptr;
  void paste_tick() override { kite::paste_tick(*m); }
};

struct EchoMachine {
  TempDir home;
  SteppedDriver driver;
  QuietFrontEnd fe;
  PasteTimer timer;
  std::unique_ptr<Machine> m;

  explicit EchoMachine(int environment = 0) {
    std::filesystem::copy_file(program_dir() / "kite2000_charcode.txt",
                               home / "kite2000_charcode.txt");
    const std::string ini =
        "[BasicSettings]\r\npaste_environment=" + std::to_string(environment) + "\r\n";
    write_file(home / "Kite2000QR.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    StartupOptions o;
    o.home = home.path().string();
    o.frontend = &fe;
    o.host = &driver;
    m = init_mz2000(o);
    if (!m) return;
    paste_init(*m);
    timer.m = m.get();
    driver.attach(*m, &timer);
    m->ctx.run.stopped = 0;
    driver.run_ms(200); // the internal IPL waits for a boot key
    // The echo program, started from 0000h as a memory image is.
    const std::string path = (home / "echo.mzt").string();
    std::filesystem::copy_file(asm_dir() / "paste_echo.mzt", path);
    hold_emulation(*m, 1);
    emu_tape_change(*m, path.c_str(), 0);
    hold_emulation(*m, 0);
    driver.run_ms(100);
  }
  ~EchoMachine() {
    if (m) free_mz2000(*m, false);
  }

  // Pastes the UTF-8 text and runs until the paste has ended (at most `limit_ms`).
  void paste(const std::string& utf8, int64_t limit_ms = 20000) {
    std::string cp932;
    ASSERT_EQ(cp932_from_utf8(utf8, cp932), 0u);
    // Between two runs of the stepped driver nothing else runs: no need to hold the machine
    // (whose release would tick the timer through its pause without running the processor).
    paste_start(*m, cp932);
    const uint64_t clock = z80_clock_count(m->cpu);
    for (int64_t ms = 0; ms < limit_ms && paste_running(*m); ms += 100) driver.run_ms(100);
    EXPECT_FALSE(paste_running(*m));
    EXPECT_GE(z80_clock_count(m->cpu) - clock, 4000u * 40) << "the program ran meanwhile";
    driver.run_ms(100);
  }

  // A row of the echo as host text: the screen copied through the table, back in UTF-8.
  std::string row(int r) { return cp932_to_utf8(clipboard_screen_row(*m, r)); }
  int echoed() { return m->ctx.blocks.main_ram[0x9014]; }
};

TEST(PasteEcho, ProgramSeesTheTypedLine) {
  EchoMachine e;
  ASSERT_TRUE(e.m);
  ASSERT_EQ(e.m->io.pio_a & 0x20, 0x20) << "the program runs in 80 columns";
  ASSERT_EQ(e.row(0), "");
  // Lower case, digits, symbols, kana (with a voiced mark and small letters) and a second line.
  const std::string line1 = "10 print \"Mz-2000\";a*(b+1)/2<>3 ｶﾞｯｺｳ･ﾃｽﾄ｡";
  const std::string line2 = "@[x]=y_z!#$%&'? ^|\\{}";
  e.paste(line1 + "\r\n" + line2);
  EXPECT_EQ(e.row(0), line1);
  EXPECT_EQ(e.row(1), line2);
  EXPECT_EQ(e.row(2), "");
  // Every character was one stroke: the CR and the line feed's CR only once.
  std::string cp932;
  cp932_from_utf8(line1 + line2, cp932);
  EXPECT_EQ(e.echoed(), static_cast<int>(cp932.size()) + 1);
  EXPECT_EQ(e.fe.messages, "");
}

// A box of line-drawing characters pastes as the MZ graphic codes (typed with GRPH) and the
// screen copies back as the same characters.
TEST(PasteEcho, BoxDrawingRoundTrip) {
  EchoMachine e;
  ASSERT_TRUE(e.m);
  e.paste("┌─┐\r\n│ │\r\n└─┘");
  const uint8_t* vram = e.m->ctx.blocks.text_vram;
  const uint8_t box[3][3] = {{0x97, 0x9B, 0x95}, {0x9A, 0x20, 0x9A}, {0x98, 0x9B, 0x96}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(vram[80 * r + c], box[r][c]) << r << "," << c;
  EXPECT_EQ(e.row(0), "┌─┐");
  EXPECT_EQ(e.row(1), "│ │");
  EXPECT_EQ(e.row(2), "└─┘");
}

// After the paste the program's modes are off again: a later plain paste types plain keys.
TEST(PasteEcho, ModesEndOff) {
  EchoMachine e(3); // Hu-BASIC: kana goes with CTRL, which the echo does not mind
  ASSERT_TRUE(e.m);
  e.paste("ｱa");
  e.paste("A");
  EXPECT_EQ(e.row(0), "ｱaA");
}

} // namespace
} // namespace kite::test
