// Booting: a real IPL ROM image that hands over to the program it loaded, and the internal
// IPL's floppy, tape (through the monitor) and S-RAM/ROM boots with their failures.
#include "disk/disk_images.h"
#include "emulation/emulation_fixture.h"
#include "machine/ports.h"
#include "tape/tape_image.h"

#include <gtest/gtest.h>

namespace kite::test {
namespace {

TEST(IplRom, RunsAndHandsOverToTheProgramItLoaded) {
  Rig rig;
  ASSERT_TRUE(write_file(rig.home / "mz20_ipl.rom", fixture("ipl_rom")));
  rig.start();
  rig.run(0.2); // the ROM waits about 0.4 s before it hands over
  EXPECT_EQ(rig.state(), kIplRom);
  // ipl_map is 1 while the IPL ROM runs and 0 once the machine reset has installed the RAM map.
  EXPECT_EQ(rig.m().ctx.map.ipl_map, 1);
  EXPECT_EQ(rig.text_at(0, 12), "TEST IPL ROM");
  EXPECT_EQ(rig.m().ctx.blocks.main_ram[0], 0xF3) << "its program waits at 8000h of the IPL map";

  rig.run(0.8);
  EXPECT_EQ(rig.state(), kIplRun);
  EXPECT_EQ(rig.m().ctx.map.ipl_map, 0) << "the machine reset installed the RAM map";
  EXPECT_EQ(rig.text_at(80, 20), "PROGRAM FROM IPL ROM");
  EXPECT_EQ(rig.text_at(0, 12), "TEST IPL ROM") << "a Reset keeps video memory";
  EXPECT_TRUE(rig.m().cpu.halted);
  EXPECT_LT(rig.m().cpu.PC, 0x40) << "it ran from 0000h";
}

// Each floppy boot runs once per image layout, Raw2D and D88; the test name is taken from
// layout_name.
class FloppyBoot : public ::testing::TestWithParam<Layout> {};
INSTANTIATE_TEST_SUITE_P(Emulation, FloppyBoot, ::testing::Values(Layout::Raw2D, Layout::D88),
                         [](const auto& info) { return std::string(layout_name(info.param)); });

TEST_P(FloppyBoot, MasterDiskInDrive1) {
  Rig rig;
  rig.start({"enable_fddif=1"});
  const auto image = build_image(master_disk(4, "TESTBOOT", fixture("ipl_program")), GetParam());
  ASSERT_TRUE(
      disk_insert_image(rig.m(), 0, image.data(), image.size(), signature_kinds(GetParam()), 1));
  rig.run(2.0);
  EXPECT_EQ(rig.state(), kIplRun);
  EXPECT_EQ(rig.row(0), "IPL is loading TESTBOOT");
  EXPECT_EQ(rig.row(3), "PROGRAM RUNS");
  EXPECT_EQ(rig.m().io.pio_a & 0x20, 0) << "the program starts in 40 columns";
  // 7FECh holds the drive number counted from 0, so a disk in drive 1 stores 0.
  EXPECT_EQ(rig.m().ctx.blocks.main_ram[0x7FEC], 0) << "the boot drive for the system";
}

// Each case spoils one part of a four-unit master disk, always written as D88. offset and message
// give where the error must appear in video memory and what it must say.
TEST(FloppyBootFailures, EndOnTheBootMenu) {
  struct Case {
    const char* what;
    void (*spoil)(TestDisk&);
    int offset;
    const char* message;
  };
  const Case cases[] = {
      {"not a master disk", [](TestDisk& d) { d[1][0].data[3] = static_cast<uint8_t>(~'X'); }, 7,
       "This disk is not master"},
      {"no boot sector", [](TestDisk& d) { d[1].erase(d[1].begin()); }, 7, "Boot sector not found"},
      {"a program sector missing", [](TestDisk& d) { d[3][0].r = 0x77; }, 10, "Loading error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.start({"enable_fddif=1"});
    TestDisk disk = master_disk(4, "SPOILED", fixture("ipl_program"));
    c.spoil(disk);
    const auto image = image_d88(disk);
    ASSERT_TRUE(disk_insert_image(rig.m(), 0, image.data(), image.size(), 1, 1));
    rig.run(2.0);
    EXPECT_EQ(rig.state(), kIplMenuKeys);
    // Only the message's own length is compared, starting at its offset.
    EXPECT_EQ(rig.text_at(c.offset, std::string(c.message).size()), c.message);
    EXPECT_EQ(rig.text_at(90, 12), "Press F or C");
    // The IPL map stays in place because no program took over.
    EXPECT_EQ(rig.m().ctx.map.ipl_map, 1);
  }
}

// "Drive No? (1-4)": keypad keys first, the main keyboard's when none is down; of several keys
// the highest number wins.
TEST(FloppyBoot, DriveQuestion) {
  // keys are pressed in order, each for 0.7 s; drive_with_disk is the 0-based drive that holds the
  // image.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> keys; // row, bit
    int drive_with_disk;
    bool boots;
  };
  // With keypad 1 and 3 both down, 3 wins, so the disk in index 2 boots and 7FECh becomes 2. In
  // the third case keypad 2 wins over the main 4, so drive 2 (index 1) is asked for while the disk
  // sits in index 3.
  const Case cases[] = {
      {"keypad 1 and 3 together", {{2, 1}, {2, 3}}, 2, true},
      {"main keyboard 2", {{8, 2}}, 1, true},
      {"keypad 2 wins over the main keyboard's 4", {{2, 2}, {8, 4}}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.start({"enable_fddif=1"});
    const auto image = image_2d(master_disk(4, "DRIVEBOOT", fixture("ipl_program")));
    ASSERT_TRUE(disk_insert_image(rig.m(), c.drive_with_disk, image.data(), image.size(), 0, 1));
    // F (row 4 bit 6) is pressed before the drive keys to choose the floppy boot.
    rig.press(4, 6, 0.2); // F
    for (auto [row, bit] : c.keys) rig.press(row, bit, 0.7);
    rig.run(2.5);
    if (c.boots) {
      EXPECT_EQ(rig.state(), kIplRun);
      EXPECT_EQ(rig.row(3), "PROGRAM RUNS");
      EXPECT_EQ(rig.m().ctx.blocks.main_ram[0x7FEC], c.drive_with_disk);
    } else {
      EXPECT_EQ(rig.state(), kIplMenuKeys);
      EXPECT_EQ(rig.text_at(10, 13), "Make ready FD");
    }
  }
}

// A model switch is an IPL reset with the new model: that model's ports and its IPL image.
TEST(ModelSwitch, IplResetInTheNewModel) {
  Rig rig;
  // The all-zero bytes run as NOPs, so execution slides to the HALT at 100h and stops with PC at
  // 101h.
  std::vector<uint8_t> rom80b(2048, 0x00);
  rom80b[0x100] = 0x76; // NOPs up to a HALT
  ASSERT_TRUE(write_file(rig.home / "mz80bipl.rom", rom80b));
  rig.start();
  Machine* m = &rig.m();
  // At 500 ms the callback sets the MZ-80B model and an IPL request, then calls z80_break_slice.
  rig.driver.at_ms(rig.driver.now_ms() + 500, [m] {
    m->ctx.run.mzmode = 1;
    m->ctx.run.ipl_request = 1;
    z80_break_slice(m->cpu);
  });
  // No MZ-2000 IPL ROM file was written, so before the switch the IPL waits for a key.
  rig.run(0.4);
  EXPECT_EQ(rig.state(), kIplWaitKey) << "the MZ-2000 has no IPL ROM here";
  rig.run(1.0); // the IPL reset's pauses take 300 ms
  EXPECT_EQ(rig.state(), kIplRom);
  EXPECT_TRUE(std::equal(rom80b.begin(), rom80b.end(), rig.m().ctx.blocks.ipl_buffer));
  InHandler in = nullptr;
  OutHandler out = nullptr;
  // Port E0h must now have the MZ-80B PPI write handler.
  z80_get_port_handlers(rig.m().cpu, 0xE0, &in, &out);
  EXPECT_EQ(out, &ppi_a_write_80b);
  EXPECT_TRUE(rig.m().cpu.halted);
  EXPECT_EQ(rig.m().cpu.PC, 0x101);
}

// The tape boot through the monitor stand-in: its patched HALTs report each step.
TEST(TapeBoot, ThroughTheMonitor) {
  const auto program = fixture("ipl_program");
  struct Case {
    const char* what;
    std::vector<uint8_t> monitor;
    int user_model;
    int32_t state;
    int offset;
    const char* text;
  };
  // This is the normal program monitor with a HALT placed at 1CFh, where the loader does not stop,
  // so the boot must report "Loading error".
  auto unexpected_halt = monitor_with_tape(0x01, "TAPEPROG", program);
  unexpected_halt[0x1CF] = 0x76;
  // The first argument is the file mode: 01h loads and 02h is refused. 0x8000 is exactly 32 KB,
  // the smallest size the "32 KB or more" case refuses.
  const Case cases[] = {
      {"a program", monitor_with_tape(0x01, "TAPEPROG", program), 0, kIplRun, 120, "PROGRAM RUNS"},
      {"an MZ-80B monitor", monitor_with_tape(0x01, "TAPEPROG", program, 0x3E), 0, kIplRun, 120,
       "PROGRAM RUNS"},
      {"not a machine-code program", monitor_with_tape(0x02, "BASIC", program), 0, kIplMenuKeys, 10,
       "File mode error"},
      {"32 KB or more", monitor_with_tape(0x01, "BIG", program, 0xE9, 0x8000), 0, kIplMenuKeys, 10,
       "File mode error"},
      {"a HALT where the loader never stops", unexpected_halt, 0, kIplMenuKeys, 10,
       "Loading error"},
      {"an MZ-2000 monitor on an MZ-80B", monitor_with_tape(0x02, "BASIC", program), 1,
       kIplMenuKeys, 10, "File mode error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    ASSERT_TRUE(write_file(rig.home / "mzmonipl.bin", c.monitor));
    ASSERT_TRUE(write_file(rig.home / "tape.wav", silent_wave()));
    rig.start({"mzmode=" + std::to_string(c.user_model)});
    ASSERT_EQ(tape_change(rig.m(), (rig.home / "tape.wav").string().c_str(), 1), kTapeWav);
    rig.run(2.0);
    EXPECT_EQ(rig.state(), c.state);
    EXPECT_EQ(rig.text_at(c.offset, std::string(c.text).size()), c.text);
    EXPECT_EQ(rig.m().ctx.run.mzmode, c.user_model) << "the user's model is back";
    if (c.state == kIplRun) {
      EXPECT_EQ(rig.text_at(0, 14), "IPL is loading");
      EXPECT_EQ(rig.text_at(15, 9), std::string("TAPEPROG") + '\0') << "the name stops at CR";
      EXPECT_NE(rig.m().io.pio_a & 0x20, 0) << "a machine reset leaves 80 columns";
      // The program lands at the start of main RAM, while its tape header stays at 4F00h.
      EXPECT_EQ(rig.m().ctx.blocks.main_ram[0x4F00], 0x01) << "the header is kept at 4F00h";
      EXPECT_TRUE(std::equal(program.begin(), program.end(), rig.m().ctx.blocks.main_ram));
    } else {
      EXPECT_EQ(rig.m().ctx.map.ipl_map, 1);
    }
  }
}

// An S-RAM/ROM board at F8h/F9h: the address goes out high byte first, the byte comes back.
struct FakeSram {
  // Holds the board's 32 KB, read at addresses 8000h-FFFFh; in_f9 returns FFh below 8000h.
  std::vector<uint8_t> data = std::vector<uint8_t>(32768, 0);
  uint8_t high = 0, low = 0;

  static void out_f8(void* s, uint8_t, uint8_t v) { static_cast<FakeSram*>(s)->high = v; }
  static void out_f9(void* s, uint8_t, uint8_t v) { static_cast<FakeSram*>(s)->low = v; }
  static uint8_t in_f9(void* s, uint8_t) {
    auto* r = static_cast<FakeSram*>(s);
    // For example, high 80h and low 05h give 8005h, which reads data[5].
    const unsigned a = r->high << 8 | r->low;
    return a >= 0x8000 ? r->data[a - 0x8000] : 0xFF;
  }
};

// Three cases: a board whose first byte is 00h boots; a board whose first byte is C3h, or no board
// at all (its port handlers are never installed), ends on the menu with the same message.
TEST(SramBoot, LoadsThirtyTwoKilobytesFromTheBoard) {
  struct Case {
    const char* what;
    bool board;
    uint8_t first;
    bool boots;
  };
  const Case cases[] = {
      {"a board with a program", true, 0x00, true},
      {"a board whose first byte is not 00h", true, 0xC3, false},
      {"no board", false, 0x00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSram sram;
    const auto program = fixture("ipl_program");
    std::copy(program.begin(), program.end(), sram.data.begin());
    sram.data[0] = c.first;
    // Bytes from 4000h get the low byte of their index, so the check below confirms the whole
    // upper half was loaded, beyond the program.
    for (size_t i = 0x4000; i < sram.data.size(); ++i) sram.data[i] = static_cast<uint8_t>(i);
    Rig rig;
    rig.start();
    if (c.board) {
      z80_set_port_handlers(rig.m().cpu, 0xF8, nullptr, FakeSram::out_f8, &sram);
      z80_set_port_handlers(rig.m().cpu, 0xF9, FakeSram::in_f9, FakeSram::out_f9, &sram);
    }
    // '/' is held from 0.3 s to choose the S-RAM/ROM boot.
    rig.press(4, 0, 0.3); // '/'
    rig.run(1.0);
    if (c.boots) {
      EXPECT_EQ(rig.state(), kIplRun);
      EXPECT_EQ(rig.text_at(120, 12), "PROGRAM RUNS");
      // Only 4000h onward is compared; the lower half holds the program, and its first byte varies
      // with the case.
      EXPECT_TRUE(std::equal(sram.data.begin() + 0x4000, sram.data.end(),
                             rig.m().ctx.blocks.main_ram + 0x4000));
    } else {
      EXPECT_EQ(rig.state(), kIplMenuKeys);
      EXPECT_EQ(rig.text_at(4, 33), "No S-RAM/ROM I/O F8,F9 or No Data");
    }
  }
}

} // namespace
} // namespace kite::test
