// Old kite files (versions 1.0 and 1.1): where each value of the old records goes, the 1.1
// warning, and damaged files.
#include "state/state_file.h"
#include "state/state_rig.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kite::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low `bytes` bytes of v from b[at] on, lowest byte first, so put(b, 0, 0x1357, 2)
// stores 0x57 and then 0x13. b must already hold at + bytes bytes.
void put(Bytes& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An old file whose values are all different from a fresh machine's.
struct OldFile {
  // bytes() joins the four blocks in this order, so each block's size fixes where every later
  // block starts in the file.
  Bytes cpu = Bytes(2352, 0);
  Bytes context = Bytes(4888, 0);
  Bytes io = Bytes(28, 0);
  // Memory holds 65536 bytes of main RAM, then 4096 bytes of text VRAM at 65536, then the planes
  // from 65536 + 4096 in steps of 16384, as the checks on 'Q' and 0x81 below show.
  Bytes memory = Bytes(65536 + 4096 + 3 * 16384 + 4096 + 16384, 0);

  OldFile() {
    // The eight bytes at offset 2240 come back as the registers, A first and L last.
    const uint8_t registers[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    std::memcpy(&cpu[2240], registers, 8);
    put(cpu, 2256, 0x1357, 2); // IX
    put(cpu, 2260, 0xB000, 2); // SP
    put(cpu, 2262, 0x4567, 2); // PC
    cpu[2268] = 1;             // IM
    // The 8-byte value at 2272 is the restored clock count, and each PIT channel also starts from
    // it.
    put(cpu, 2272, 5000000, 8);
    put(cpu, 2280, 1000, 8);  // budget
    put(cpu, 2288, 40000, 4); // slice clocks
    put(cpu, 2292, 1, 4);     // halted
    put(cpu, 2312, 0x20, 4);  // vector

    put(context, 106, 0, 2); // MZ-2000
    put(context, 24, 0, 4);  // ipl_map
    put(context, 28, 1, 4);  // vram_window
    put(context, 32, 1, 4);  // vram_window_text
    put(context, 36, 2, 4);  // gram_select
    put(context, 184, 8000, 4);
    context[192] = 0x30;    // PIO vector
    context[193] = 0x0F;    // PIO mask
    put(context, 76, 1, 4); // colour monitor
    put(context, 80, 1, 4); // graphics shown
    put(context, 84, 0, 4); // text hidden
    put(context, 88, 1, 4); // graphics in front
    put(context, 92, 6, 4); // text colour
    put(context, 96, 4, 4); // background
    context[108] = 0xFF, context[109] = 0x00, context[110] = 0xFF;

    // The checks below expect the first six bytes in the FDC registers, bytes 6 and 7 dropped, and
    // the last byte as port F7. The word at 24 becomes key_and_all.
    const uint8_t old_io[24] = {1,    2,    3,    4,    5,    6,    0xEE, 0xEE,
                                0xFF, 0xFF, 0x58, 0x82, 0x12, 0x34, 0x56, 0x78,
                                0xC0, 0xA1, 0xA2, 0xA3, 0x04, 0x0E, 0x05, 0x02};
    std::memcpy(io.data(), old_io, sizeof old_io);
    put(io, 24, 1, 4);

    // Each byte is i * 7 cut to 8 bits, so a wrong offset shows up. For example 0x1234 * 7 is
    // 0x7F6C, which stores 0x6C.
    for (size_t i = 0; i < 65536; ++i) memory[i] = static_cast<uint8_t>(i * 7);
    memory[65536 + 5] = 'Q';
    memory[65536 + 4096 + 16384 + 9] = 0x81; // plane 2
  }

  // The header is the version string together with its terminating zero, 25 bytes. Versions ending
  // in '1' get 48 bytes of 0xEE after it, which a 1.1 load skips, and the four blocks follow.
  Bytes bytes(const char* version) const {
    Bytes b(version, version + 25);
    if (std::string(version).back() == '1') b.insert(b.end(), 48, 0xEE);
    for (const Bytes* part : {&cpu, &context, &io, &memory})
      b.insert(b.end(), part->begin(), part->end());
    return b;
  }
};

constexpr char kV10[] = "Kite-2000 State Save 1.0";
constexpr char kV11[] = "Kite-2000 State Save 1.1";

// Hands b to the importer in pieces of whatever size it asks for. Once the bytes run out the
// reader returns less than asked, down to 0, and that is how a cut file reaches the importer. at
// never passes b.size(), so the subtraction cannot wrap.
int import_bytes(Machine& m, const Bytes& b) {
  size_t at = 0;
  return state_import_from(m, [&](void* data, size_t size) {
    const size_t n = std::min(size, b.size() - at);
    if (n) std::memcpy(data, b.data() + at, n);
    at += n;
    return n;
  });
}

// The recording front end lets each test check that a load showed no message, or the exact warning
// or error.
struct Importer {
  TestMachine t{1};
  RecordingFrontEnd front;
  Importer() { t.m.frontend = &front; }
};

TEST(StateImport, OldRecordsAreMappedOntoTheMachine) {
  const OldFile old;
  Importer i;
  Machine& m = i.t.m;
  ASSERT_EQ(import_bytes(m, old.bytes(kV10)), kStateOk);
  EXPECT_TRUE(i.front.messages.empty());
  EXPECT_EQ(m.ctx.run.mzmode, 0);
  EXPECT_EQ(m.cpu.A, 0x11);
  EXPECT_EQ(m.cpu.L, 0x88);
  EXPECT_EQ(m.cpu.IX, 0x1357);
  EXPECT_EQ(m.cpu.SP, 0xB000);
  EXPECT_EQ(m.cpu.PC, 0x4567);
  EXPECT_EQ(m.cpu.IM, 1);
  EXPECT_EQ(m.cpu.halted, 1u);
  EXPECT_EQ(m.cpu.vector, 0x20u);
  EXPECT_EQ(z80_clock_count(m.cpu), 5000000u);
  EXPECT_EQ(m.cpu.budget, 1000);
  EXPECT_EQ(m.cpu.slice_clocks, 40000);

  const MachineContext& c = m.ctx;
  EXPECT_EQ(c.run.run_state, 0);
  EXPECT_EQ(c.clock.nowZ80Clock, 8000);
  EXPECT_EQ(c.map.gram_select, 2);
  EXPECT_EQ(c.map.video_gate, 0);
  EXPECT_EQ(c.run.io_ready, 15);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(m.pit.start[n], 5000000) << "the timer starts at the restored clock";
    EXPECT_EQ(m.pit.access[n], 0);
  }
  EXPECT_EQ(m.pit.reload[0], 31250);
  EXPECT_EQ(m.pit.reload[1], 43200);
  EXPECT_EQ(m.pit.reload[2], 0);
  EXPECT_EQ(m.pio.b_vector, 0x30);
  EXPECT_EQ(m.pio.b_mask, 0x0F);
  EXPECT_EQ(m.keys.matrix.watch_row, 255);
  EXPECT_EQ(m.keys.matrix.watch_callback.load(), nullptr);
  EXPECT_EQ(c.display.displaymode, 1);
  EXPECT_EQ(m.disp.text_shown, 0);
  EXPECT_EQ(m.disp.text_color, 6);
  EXPECT_EQ(m.disp.background_color, 4);
  EXPECT_EQ(m.disp.priority_graphics, 1);
  EXPECT_EQ(m.disp.plane_mask[0], 0xFF);
  EXPECT_EQ(m.disp.plane_mask[1], 0x00);
  EXPECT_EQ(m.disp.plane_mask[2], 0xFF);

  const uint8_t fdc[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(0, std::memcmp(m.io.fdc, fdc, 6));
  EXPECT_EQ(m.io.ppi.a, 0xFF) << "old bytes 6 and 7 are skipped";
  EXPECT_EQ(m.io.pit[0], 0x12);
  EXPECT_EQ(m.io.pit[3], 0x78);
  EXPECT_EQ(m.io.pio_a, 0xC0);
  EXPECT_EQ(m.io.pio_rest[2], 0xA3);
  EXPECT_EQ(m.io.f7, 0x02);
  EXPECT_EQ(m.io.key_and_all, 1);

  EXPECT_EQ(m.ctx.blocks.main_ram[0x1234], static_cast<uint8_t>(0x1234 * 7));
  EXPECT_EQ(m.ctx.blocks.text_vram[5], 'Q');
  EXPECT_EQ(m.ctx.blocks.gram_plane[1][9], 0x81);
  // The old context set vram_window_text to 1, so a read of 0xD005 goes through the restored
  // mapping to text VRAM offset 5.
  EXPECT_EQ(z80_read_byte(m.cpu, 0xD005), 'Q') << "the latched text window is mapped";
}

// The 1.1 file differs only by the 48 skipped bytes. The warning is shown and the rest still
// loads, PC included.
TEST(StateImport, Version11ShowsTheWarningAndLoads) {
  Importer i;
  ASSERT_EQ(import_bytes(i.t.m, OldFile().bytes(kV11)), kStateOk);
  EXPECT_EQ(i.front.messages,
            std::vector<std::string>{
                "States: Warning, I found the \"Kite-2000 States Save 1.1\", skip the "
                "timer(8253) and keyboard interrupt information."});
  EXPECT_EQ(i.t.m.cpu.PC, 0x4567);
}

TEST(StateImport, DamagedOldFiles) {
  const Bytes v10 = OldFile().bytes(kV10);
  const Bytes v11 = OldFile().bytes(kV11);
  struct Case {
    const char* what;
    Bytes file;
    int result;
    size_t messages;
    bool restarts;
  };
  Bytes other = v10;
  // Index 23 is the last character of the 24-character version string, so this turns "1.0" into
  // "1.2".
  other[23] = '2';
  // In a 1.0 file the processor block runs from 25 and the context block from 2377 to 7265, so a
  // cut at 1000 falls in the processor and a cut at 5000 in the context. In the 1.1 file the
  // skipped bytes end at 73, so a cut at 50 falls inside them. Only a bad header returns -1 with a
  // message, and a short read returns -2 without one.
  const Case cases[] = {
      {"version 1.2", other, -1, 1, false},
      {"short eyecatcher", Bytes(v10.begin(), v10.begin() + 20), -1, 1, false},
      {"1.1 cut in the skipped block", Bytes(v11.begin(), v11.begin() + 50), -2, 0, false},
      {"cut in the processor", Bytes(v10.begin(), v10.begin() + 1000), -2, 0, false},
      {"cut in the context", Bytes(v10.begin(), v10.begin() + 5000), -2, 0, false},
      {"cut in memory", Bytes(v10.begin(), v10.end() - 1), -2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Importer i;
    // PC gets a marked value so a failed load that leaves the machine alone can be told apart from
    // one that wrote the processor.
    i.t.m.cpu.PC = 0x0100;
    EXPECT_EQ(import_bytes(i.t.m, c.file), c.result);
    ASSERT_EQ(i.front.messages.size(), c.messages);
    if (c.messages) {
      EXPECT_EQ(i.front.messages[0], "States: Load states failed (Eyecache or version error)");
    }
    // Only the file cut inside memory, after the processor and context were already written, asks
    // for a restart. Every earlier failure leaves PC as it was.
    EXPECT_EQ(i.t.m.ctx.run.ipl_request != 0, c.restarts);
    if (!c.restarts) {
      EXPECT_EQ(i.t.m.cpu.PC, 0x0100);
    }
  }
}

TEST(StateImport, ImpossibleSliceValuesKeepTheProcessorRunning) {
  struct Case {
    int64_t budget;
    int32_t slice;
    int64_t want_budget;
    int32_t want_slice;
  };
  // A negative budget is kept, a budget of 1 << 60 becomes 0, and a negative or too-large slice is
  // not taken. In that last case the machine keeps its own budget and slice, and a want_slice of
  // -1 stands for the slice_clocks read before the import.
  for (const Case& c : {Case{-500, 40000, -500, 40000}, Case{int64_t{1} << 60, 40000, 0, 40000},
                        Case{100, -7, -1, -1}, Case{100, 0x7FFFFFFF, -1, -1}}) {
    OldFile old;
    // The cast keeps the two's-complement bits, so -500 is written as the eight bytes of
    // 0xFFFFFFFFFFFFFE0C.
    put(old.cpu, 2280, static_cast<uint64_t>(c.budget), 8);
    put(old.cpu, 2288, static_cast<uint32_t>(c.slice), 4);
    Importer i;
    Z80& z = i.t.m.cpu;
    z.budget = -1; // what the machine has; it keeps it for a negative rate
    const int32_t own_slice = z.slice_clocks;
    ASSERT_EQ(import_bytes(i.t.m, old.bytes(kV10)), kStateOk);
    EXPECT_EQ(z.budget, c.want_budget);
    EXPECT_EQ(z.slice_clocks, c.want_slice < 0 ? own_slice : c.want_slice);
  }
}

} // namespace
} // namespace kite::test
