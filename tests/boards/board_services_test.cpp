// The host services as a board calls them: machine facts, settings, interrupts, ports and
// memory pages.
#include "board_rig.h"
#include "display/composer.h"
#include "display/font.h"
#include "machine/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kite::test {
namespace {

// The section name under which the test board's settings are kept.
constexpr const char* kId = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"; // the test board's

// Separate buffers for main memory, text video memory and the three graphics planes; attach() puts
// their addresses into the context, where the services hand them to a board.
struct Memory {
  using Bytes = std::vector<uint8_t>;
  std::vector<uint8_t> main = std::vector<uint8_t>(0x10000);
  std::vector<uint8_t> text = std::vector<uint8_t>(0x1000);
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>(0x4000), std::vector<uint8_t>(0x4000),
                                    std::vector<uint8_t>(0x4000)};
  void attach(MachineContext& ctx) {
    ctx.blocks.main_ram = main.data();
    ctx.blocks.text_vram = text.data();
    for (int i = 0; i < 3; i++) ctx.blocks.gram_plane[i] = planes[i].data();
  }
};

// Each service reports the machine in running_machine; with that cleared each returns its own "no
// machine" value.
TEST(BoardServices, MachineFactsWithAndWithoutARunningMachine) {
  BoardRig rig;
  Memory mem;
  mem.attach(rig.m.ctx);
  // Set before the boards load so the services can be seen to return these exact values.
  rig.m.ctx.clock.nowZ80Clock = 8000;
  rig.m.ctx.run.mzmode = 1;
  rig.add(0);
  rig.load();
  const BoardHostServices& s = rig.services();

  EXPECT_EQ(s.GetMachineMode(0), 1);
  // The mode is read afresh on each call, not kept from loading.
  rig.m.ctx.run.mzmode = 0;
  EXPECT_EQ(s.GetMachineMode(0), 0);
  EXPECT_EQ(s.GetCpuClock(0), 8000);
  EXPECT_EQ(s.GetMainRam(0), mem.main.data());
  EXPECT_EQ(s.GetTextVram(0), mem.text.data());
  uint8_t* p[3] = {};
  EXPECT_EQ(s.GetGraphicsPlanes(0, &p[0], &p[1], &p[2]), 1);
  for (int i = 0; i < 3; i++) EXPECT_EQ(p[i], mem.planes[i].data());
  EXPECT_EQ(s.GetHostVersion(0), 9);
  // The reserved entries answer 0 whatever they are given.
  EXPECT_EQ(s.Reserved6(0, 1, 2), 0);
  EXPECT_EQ(s.Reserved16(0, 1), 0);
  EXPECT_EQ(s.Reserved17(0, 1), 0);
  EXPECT_EQ(s.Reserved18(0, 1), 0);

  // With no running machine: mode 0xFFFF, clock and version -1, no memory pointers, and a refused
  // interrupt.
  running_machine.store(nullptr);
  EXPECT_EQ(s.GetMachineMode(0), 0xFFFF);
  EXPECT_EQ(s.GetCpuClock(0), -1);
  EXPECT_EQ(s.GetMainRam(0), nullptr);
  EXPECT_EQ(s.GetTextVram(0), nullptr);
  uint8_t* untouched = mem.main.data();
  // A refused GetGraphicsPlanes leaves the caller's pointer as it was.
  EXPECT_EQ(s.GetGraphicsPlanes(0, &untouched, nullptr, nullptr), 0);
  EXPECT_EQ(untouched, mem.main.data());
  EXPECT_EQ(s.GetHostVersion(0), -1);
  EXPECT_EQ(s.RequestInterrupt(0, 1), 0);
  // The rig's machine is put back before the rig is destroyed.
  running_machine.store(&rig.m);
}

TEST(BoardServices, UpdateScreenDrawsWhatABoardWroteIntoVideoMemory) {
  BoardRig rig;
  ASSERT_EQ(mem_allocate(rig.m), 1);
  rig.m.io.ppi.a = 0x10;                                              // normal video
  std::fill_n(rig.m.disp.font.primary8.begin() + 16 * 0x41, 8, 0xFF); // only "A" has dots
  rig.m.disp.font.font8_present = true;
  font_select_set(rig.m.disp, 0);
  disp_setup_model(rig.m.disp);
  disp_create_frame(rig.m.disp);
  disp_set_planes(rig.m.disp, 7);
  disp_redraw_text(rig.m.disp);
  disp_paint(rig.m.disp);
  rig.add(0);
  rig.load();
  // A copy of the whole frame, so before and after can be compared byte by byte.
  auto frame = [&] {
    return Memory::Bytes(rig.m.disp.frame.get(), rig.m.disp.frame.get() + kFrameSize);
  };
  // Counts the bytes that differ between the two frames in [from, to).
  auto differences = [](const Memory::Bytes& a, const Memory::Bytes& b, uint32_t from,
                        uint32_t to) {
    int n = 0;
    for (uint32_t i = from; i < to; i++) n += a[i] != b[i];
    return n;
  };

  // Written as a board does, past the composer: nothing shows by itself.
  const Memory::Bytes before = frame();
  // Written straight into the memory blocks, as a board does, so the display is never told.
  rig.m.ctx.blocks.text_vram[0] = 0x41;
  rig.m.ctx.blocks.gram_plane[0][1000] = 0xFF;
  disp_paint(rig.m.disp);
  EXPECT_EQ(frame(), before);

  // UpdateScreen makes the next paint pick up both the text cell and the graphics byte.
  EXPECT_EQ(rig.services().UpdateScreen(0), 1);
  disp_paint(rig.m.disp);
  const Memory::Bytes after = frame();
  EXPECT_GT(differences(before, after, 0, 8), 0); // the top row of the first text cell
  // The frame offset at which graphics byte 1000 is drawn.
  const uint32_t gram = disp_gram_address(1000);
  EXPECT_GT(differences(before, after, gram, gram + 8), 0);
  disp_destroy_frame(rig.m.disp);
}

TEST(BoardServices, SettingsLiveInTheBoardsOwnSection) {
  BoardRig rig;
  TestBoardControl* b = rig.add(3);
  // The board writes its settings back when it is finalized; write_int_result and
  // write_text_result show how those writes went.
  b->finalize_writes = 1;
  rig.settings = std::string("[") + kId + "]\r\nValue=12ab\r\nText=hello & bye\r\n" +
                 "Negative=  -7x\r\nWord=abc\r\n[Other]\r\nMissing=5\r\n";
  rig.load();
  const BoardHostServices& s = rig.services();

  // Read by the board at start-up.
  EXPECT_EQ(b->profile_int, 12);
  EXPECT_STREQ(b->profile_text, "hello & bye");
  EXPECT_EQ(b->profile_text_length, 11);

  struct Case {
    const char* key;
    int32_t value;
  };
  // Leading spaces and a sign are accepted ("  -7x" gives -7); text with no digits, a key found
  // only in another section and an absent key all give 0.
  for (const Case& c : {Case{"Value", 12}, Case{"Negative", -7}, Case{"Word", 0},
                        Case{"Missing", 0}, Case{"Absent", 0}}) {
    EXPECT_EQ(s.GetProfileInt(3, c.key), c.value) << c.key;
  }
  char buffer[16] = "unchanged";
  // A missing string returns 0 and leaves an empty buffer.
  EXPECT_EQ(s.GetProfileString(3, "Absent", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");

  // A slot without a board has no section.
  std::strcpy(buffer, "unchanged");
  // Slot 4 has no board, so reads give 0 and leave the buffer alone, and writes fail; slots -1 and
  // 99 are refused the same way.
  EXPECT_EQ(s.GetProfileInt(4, "Value"), 0);
  EXPECT_EQ(s.GetProfileString(4, "Text", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "unchanged");
  EXPECT_EQ(s.WriteProfileInt(4, "Value", 1), 0);
  EXPECT_EQ(s.WriteProfileString(-1, "Text", "x"), 0);
  EXPECT_EQ(s.GetProfileInt(99, "Value"), 0);

  // Written back by the board at exit.
  board_finalize_all(rig.m);
  EXPECT_EQ(b->write_int_result, 1);
  EXPECT_EQ(b->write_text_result, 1);
  std::string file = rig.settings_file();
  size_t section = file.find(std::string("[") + kId + "]");
  ASSERT_NE(section, std::string::npos);
  size_t next = file.find("[Other]");
  EXPECT_NE(file.find("Value=13\r\n", section), std::string::npos);
  // Value=13 must sit inside the board's section, before [Other] begins.
  EXPECT_LT(file.find("Value=13\r\n", section), next);
  EXPECT_NE(file.find("Text=Saved & sound\r\n", section), std::string::npos);
}

TEST(BoardServices, RequestInterruptIsRefusedWhileOneIsPending) {
  BoardRig rig;
  TestBoardControl* b = rig.add(1);
  b->info.first_port = 0x70;
  b->info.port_count = 1;
  b->irq_port = 0x70;
  rig.load();

  // The byte written to the board's interrupt port becomes the requested vector.
  z80_out(rig.m.cpu, 0x70, 0x5E);
  EXPECT_EQ(b->irq_result, 1);
  EXPECT_TRUE(rig.m.cpu.request.load() & kZ80RequestInt);
  EXPECT_EQ(rig.m.cpu.vector.load(), 0x5Eu);

  // A second request while the first is still pending is refused, and its vector is not kept.
  z80_out(rig.m.cpu, 0x70, 0x60);
  EXPECT_EQ(b->irq_result, 0);
  EXPECT_EQ(rig.m.cpu.vector.load(), 0x5Eu); // the refused vector is lost

  // Only the vector's low 8 bits count.
  rig.m.cpu.request.fetch_and(~kZ80RequestInt);
  EXPECT_EQ(rig.services().RequestInterrupt(1, 0x1F2), 1);
  EXPECT_EQ(rig.m.cpu.vector.load(), 0xF2u);
}

// Counts reads and records each write, so a test can tell which handlers a call reached.
struct Probe {
  int reads = 0;
  std::vector<std::pair<uint16_t, uint8_t>> writes;
};

// Returns the port XOR 0xA5, so the value read shows which port was asked.
uint8_t probe_in(void* ctx, uint8_t port) {
  static_cast<Probe*>(ctx)->reads++;
  return static_cast<uint8_t>(port ^ 0xA5);
}
void probe_out(void* ctx, uint8_t port, uint8_t value) {
  static_cast<Probe*>(ctx)->writes.push_back({port, value});
}
// Returns the address XOR 0x55, so the value read shows which address was asked.
uint8_t probe_read(void* ctx, uint16_t address) {
  static_cast<Probe*>(ctx)->reads++;
  return static_cast<uint8_t>(address ^ 0x55);
}
void probe_write(void* ctx, uint16_t address, uint8_t value) {
  static_cast<Probe*>(ctx)->writes.push_back({address, value});
}

TEST(BoardServices, PortInAndPortOutGoThroughThePortTable) {
  BoardRig rig;
  rig.add(0);
  rig.load();
  Probe probe;
  z80_set_port_handlers(rig.m.cpu, 0x40, probe_in, probe_out, &probe);
  const BoardHostServices& s = rig.services();
  // Only the port's low 8 bits count: 0x140 reaches the handlers on 0x40.
  EXPECT_EQ(s.PortIn(0, 0x140), 0x40 ^ 0xA5);
  // Only the value's low byte is sent: 0x1234 arrives as 0x34.
  EXPECT_EQ(s.PortOut(0, 0x40, 0x1234), 0);
  ASSERT_EQ(probe.writes.size(), 1u);
  EXPECT_EQ(probe.writes[0], (std::pair<uint16_t, uint8_t>{0x40, 0x34}));
  // A port with no handlers reads 0xFF.
  EXPECT_EQ(s.PortIn(0, 0x41), 0xFF);
}

TEST(BoardServices, RegisterPortsWrapsAndReturnsTheCount) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0);
  rig.load();
  b->in_value = 0x3C;
  // The board's own handlers, as it would name them: taken from its record.
  BoardPortRange range{b->info.port_in, b->info.port_out, 0xFF, 2};
  EXPECT_EQ(rig.services().RegisterPorts(0, &range), 2);
  EXPECT_EQ(z80_in(rig.m.cpu, 0xFF), 0x3C);
  EXPECT_EQ(z80_in(rig.m.cpu, 0x00), 0x3C);
  // Port 01h lies past the two registered ports, so it reads 0xFF.
  EXPECT_EQ(z80_in(rig.m.cpu, 0x01), 0xFF);

  // A count of 0 registers nothing and returns 0.
  BoardPortRange none{b->info.port_in, b->info.port_out, 0x50, 0};
  EXPECT_EQ(rig.services().RegisterPorts(0, &none), 0);
  EXPECT_EQ(z80_in(rig.m.cpu, 0x50), 0xFF);
}

TEST(BoardServices, ABoardChainsToThePageItReplacesAndRestoresItExactly) {
  BoardRig rig;
  TestBoardControl* b = rig.add(0);
  rig.load();
  // Functions exported by the test board that hook one memory page and then put it back.
  auto* hook = rig.export_of<int32_t(uint32_t)>(b, "test_board_hook_page");
  auto* unhook = rig.export_of<int32_t()>(b, "test_board_unhook_page");
  ASSERT_TRUE(hook && unhook);

  // A page of the machine with handlers that carry a context.
  Probe probe;
  uint8_t block[4096] = {};
  // Pages are 4096 bytes, so page 3 covers 3000h to 3FFFh; the handlers carry &probe as their
  // context.
  z80_set_page(rig.m.cpu, 3, block, probe_read, probe_write, &probe);
  ASSERT_EQ(hook(3), 1);
  EXPECT_EQ(z80_read_byte(rig.m.cpu, 0x3012), 0x12 ^ 0x55);
  z80_write_byte(rig.m.cpu, 0x3FFF, 0x77);
  // The board saw the read and the write, then passed each on to the probe's handlers.
  EXPECT_EQ(b->hook_reads, 1);
  EXPECT_EQ(b->hook_writes, 1);
  EXPECT_EQ(probe.reads, 1);
  ASSERT_EQ(probe.writes.size(), 1u);
  EXPECT_EQ(probe.writes[0], (std::pair<uint16_t, uint8_t>{0x3FFF, 0x77}));

  ASSERT_EQ(unhook(), 1);
  uint8_t* data = nullptr;
  ReadHandler read = nullptr;
  WriteHandler write = nullptr;
  void* ctx = nullptr;
  // After unhooking, the page has its block, both handlers and its context back, each the same as
  // before.
  z80_get_page(rig.m.cpu, 3, &data, &read, &write, &ctx);
  EXPECT_EQ(data, block);
  EXPECT_EQ(read, probe_read);
  EXPECT_EQ(write, probe_write);
  EXPECT_EQ(ctx, &probe);

  // Plain memory: the board reaches the block, and the page goes back to having no handler.
  uint8_t ram[4096] = {};
  ram[0x123] = 0x9C;
  // A page with no handlers: the board's hook reads and writes the block itself.
  z80_set_page(rig.m.cpu, 5, ram, nullptr, nullptr);
  ASSERT_EQ(hook(5), 1);
  EXPECT_EQ(z80_read_byte(rig.m.cpu, 0x5123), 0x9C);
  z80_write_byte(rig.m.cpu, 0x5124, 0x4D);
  EXPECT_EQ(ram[0x124], 0x4D);
  // The board counted this read as well as the one on page 3.
  EXPECT_EQ(b->hook_reads, 2);
  ASSERT_EQ(unhook(), 1);
  z80_get_page(rig.m.cpu, 5, &data, &read, &write, &ctx);
  EXPECT_EQ(data, ram);
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(write, nullptr);
}

} // namespace
} // namespace kite::test
