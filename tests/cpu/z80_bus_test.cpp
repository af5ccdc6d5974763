// The CPU bus: page map and port table precedence, byte and word accesses, the lookup
// tables, the clock counter and the CPU state image.
#include "cpu/cpu_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kite::test {
namespace {

// Remembers every handler access (address and direction) in order.
struct AccessLog {
  // Each event is 'r', 'w' or 'i' with the address or port it was given, in call order.
  std::vector<std::pair<char, uint16_t>> events;
  // What read returns; the word test gives each page its own value.
  uint8_t value = 0x5A;
  static uint8_t read(void* ctx, uint16_t a) {
    auto* log = static_cast<AccessLog*>(ctx);
    log->events.push_back({'r', a});
    return log->value;
  }
  static void write(void* ctx, uint16_t a, uint8_t) {
    static_cast<AccessLog*>(ctx)->events.push_back({'w', a});
  }
  static uint8_t in(void* ctx, uint8_t port) {
    static_cast<AccessLog*>(ctx)->events.push_back({'i', port});
    return 0x42;
  }
};

// Only z80_init, no page mapped. Reads give FFh per byte and writes change nothing, yet
// z80_write_byte still returns the byte written.
TEST(Z80Bus, EmptyPageReadsFFAndSwallowsWrites) {
  Z80 z;
  z80_init(z, 4000);
  EXPECT_EQ(z80_read_byte(z, 0x1234), 0xFF);
  EXPECT_EQ(z80_read_word(z, 0x1234), 0xFFFF);
  EXPECT_EQ(z80_write_byte(z, 0x1234, 0x12), 0x12);
  z80_write_word(z, 0x1234, 0xABCD);
  EXPECT_EQ(z80_read_word(z, 0x1234), 0xFFFF);
}

// A page with both a data block and handlers uses the handler for whichever direction has one, and
// the data block for the other.
TEST(Z80Bus, HandlersTakePrecedenceOverData) {
  TestCpu t;
  AccessLog log;
  t.mem[0x2345] = 0x11;
  z80_set_page(t.z, 2, t.mem.data() + 0x2000, &AccessLog::read, nullptr, &log);
  EXPECT_EQ(z80_read_byte(t.z, 0x2345), 0x5A) << "read through the handler";
  z80_write_byte(t.z, 0x2345, 0x22);
  EXPECT_EQ(t.mem[0x2345], 0x22) << "no write handler: the data block takes the write";

  // Only the low four bits of the page number count: 12h selects page 2, as 22h does below.
  z80_set_page(t.z, 0x12, t.mem.data() + 0x2000, nullptr, &AccessLog::write, &log); // page 2
  z80_write_byte(t.z, 0x2345, 0x33);
  EXPECT_EQ(t.mem[0x2345], 0x22) << "a write handler keeps the data block untouched";
  EXPECT_EQ(z80_read_byte(t.z, 0x2345), 0x22);
  // Only two handler accesses were made; the read at 579 went to the data block, since this page
  // has no read handler.
  EXPECT_EQ(log.events, (std::vector<std::pair<char, uint16_t>>{{'r', 0x2345}, {'w', 0x2345}}));

  // The outputs start non-null or different, so the check shows z80_get_page overwrites each,
  // nulls included.
  uint8_t* data = nullptr;
  ReadHandler read = &AccessLog::read;
  WriteHandler write = nullptr;
  void* ctx = nullptr;
  z80_get_page(t.z, 0x22, &data, &read, &write, &ctx); // page 2 again
  EXPECT_EQ(data, t.mem.data() + 0x2000);
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(write, &AccessLog::write);
  EXPECT_EQ(ctx, &log);
  // Null outputs are accepted and it still returns 1.
  EXPECT_EQ(z80_get_page(t.z, 2, nullptr, nullptr, nullptr, nullptr), 1);
}

// Each page answers through its own log. A word at 0FFFh takes its low byte from page 0 (34h) and
// its high byte from 1000h on page 1 (12h), little-endian, giving 1234h.
TEST(Z80Bus, WordsAreTwoByteAccessesThatCrossPagesAndWrap) {
  TestCpu t;
  AccessLog log0, log1;
  z80_set_page(t.z, 0, nullptr, &AccessLog::read, &AccessLog::write, &log0);
  z80_set_page(t.z, 1, nullptr, &AccessLog::read, &AccessLog::write, &log1);
  log0.value = 0x34;
  log1.value = 0x12;
  EXPECT_EQ(z80_read_word(t.z, 0x0FFF), 0x1234);
  EXPECT_EQ(log0.events.back(), std::make_pair('r', uint16_t{0x0FFF}));
  EXPECT_EQ(log1.events.back(), std::make_pair('r', uint16_t{0x1000}));

  t.mem[0xFFFF] = 0xCD;
  EXPECT_EQ(z80_read_word(t.z, 0xFFFF), 0x34CD) << "the high byte comes from 0000h";
  // The low byte EFh goes to FFFFh. The high byte wraps to 0000h, where page 0's write handler
  // logs it.
  z80_write_word(t.z, 0xFFFF, 0xBEEF);
  EXPECT_EQ(t.mem[0xFFFF], 0xEF);
  EXPECT_EQ(log0.events.back(), std::make_pair('w', uint16_t{0x0000}));
}

// Port numbers go to the handlers by their low byte only. The handler is registered with 1E8h,
// reached with 1E8h and ABE8h, and always given E8h.
TEST(Z80Bus, PortsSelectByTheLowByte) {
  Z80 z;
  z80_init(z, 4000);
  EXPECT_EQ(z80_in(z, 0xE8), 0xFF) << "unclaimed";
  AccessLog log;
  z80_set_port_handlers(z, 0x1E8, &AccessLog::in, nullptr, &log); // port E8h
  EXPECT_EQ(z80_in(z, 0x1E8), 0x42);
  EXPECT_EQ(z80_in(z, 0xABE8), 0x42);
  EXPECT_EQ(log.events, (std::vector<std::pair<char, uint16_t>>{{'i', 0xE8}, {'i', 0xE8}}));
  z80_out(z, 0xE8, 1); // no OUT handler: ignored
  InHandler in = nullptr;
  OutHandler out = nullptr;
  void* ctx = nullptr;
  z80_get_port_handlers(z, 0xE8, &in, &out, &ctx);
  EXPECT_EQ(in, &AccessLog::in);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ctx, &log);
}

// The parity table holds 1 for an even count of set bits: 00h has none, 03h two, FFh eight; 01h
// has one, giving 0.
TEST(Z80Bus, ParityAndDaaTables) {
  const uint8_t* parity = z80_parity_table();
  EXPECT_EQ(parity[0x00], 1);
  EXPECT_EQ(parity[0x01], 0);
  EXPECT_EQ(parity[0x03], 1);
  EXPECT_EQ(parity[0xFF], 1);

  // Index N x 1024 + C x 512 + H x 256 + A; bits 0-8 are the new A and carry.
  const uint32_t* daa = z80_daa_table();
  // Index bits: N adds 400h, C 200h, H 100h. For example, 700h is N, C and H with A = 00h; 00h -
  // 66h gives 9Ah with carry, so the result is 19Ah.
  const struct {
    int index, result;
  } cases[] = {
      {0x09A, 0x100}, // 9Ah after an addition: 00h, carry
      {0x332, 0x198}, // 32h with C and H: 98h, carry
      {0x30F, 0x175}, // 0Fh with C and H corrects both digits, as the processor does
      {0x000, 0x000}, {0x409, 0x009}, // after a subtraction of valid digits nothing changes
      {0x50F, 0x009},                 // after a subtraction with H: 0Fh - 06h
      {0x700, 0x19A},                 // after a subtraction with C and H: 00h - 66h
  };
  // Only the new A and the carry (bits 0-8) are compared; higher bits are not checked here.
  for (const auto& c : cases)
    EXPECT_EQ(daa[c.index] & 0x1FF, static_cast<uint32_t>(c.result)) << std::hex << c.index;
}

// z80_add_wait_clocks counts the clocks and also takes them from the slice budget: 100 - 5 gives
// 95. z80_advance_clock only counts.
TEST(Z80Bus, ClockCounterAndWaitClocks) {
  Z80 z;
  z80_init(z, 4000);
  EXPECT_EQ(z80_clock_count(z), 0u);
  z.budget = 100;
  z80_add_wait_clocks(z, 5);
  EXPECT_EQ(z80_clock_count(z), 5u);
  EXPECT_EQ(z.budget, 95);
  z80_advance_clock(z, 10);
  EXPECT_EQ(z80_clock_count(z), 15u);
  EXPECT_EQ(z.budget, 95) << "advancing the clock does not touch the budget";
}

// The code window and the wait window's last answer are kept while the generation stays: every
// setter of what they depend on (the page map, the wait window's inputs, the clock rate, a
// restored clock) must move it.
TEST(Z80Bus, EverySetterOfTheWindowsInputsMovesTheGeneration) {
  // The image is taken before any setter runs, so z80_state_read puts back the starting state.
  // Each setter is checked on its own against the generation just before it.
  TestCpu t(4000);
  uint8_t image[kZ80StateSize];
  z80_state_write(t.z, image);
  const std::pair<const char*, void (*)(TestCpu&, const uint8_t*)> setters[] = {
      {"z80_set_page",
       [](TestCpu& c, const uint8_t*) { z80_set_page(c.z, 3, c.mem.data(), nullptr, nullptr); }},
      {"z80_set_waited_page",
       [](TestCpu& c, const uint8_t*) {
         z80_set_waited_page(c.z, 0, c.mem.data(), 0x7FF, 1, nullptr);
       }},
      {"z80_wait_window_changed", [](TestCpu& c, const uint8_t*) { z80_wait_window_changed(c.z); }},
      {"z80_set_wait_window",
       [](TestCpu& c, const uint8_t*) { z80_set_wait_window(c.z, nullptr, nullptr); }},
      {"z80_set_clock", [](TestCpu& c, const uint8_t*) { z80_set_clock(c.z, 8000); }},
      {"z80_state_read",
       [](TestCpu& c, const uint8_t* i) { z80_state_read(c.z, i, kZ80StateSize); }},
  };
  for (const auto& [name, set] : setters) {
    const uint32_t before = t.z.generation;
    set(t, image);
    EXPECT_NE(t.z.generation, before) << name;
  }
}

// Every register gets a distinct value so that each field's place in the image can be told apart.
TEST(Z80State, ImageLayoutAndRestore) {
  TestCpu a;
  a.z.AF = 0x0102, a.z.BC = 0x0304, a.z.DE = 0x0506, a.z.HL = 0x0708;
  a.z.AF_ = 0x1112, a.z.BC_ = 0x1314, a.z.DE_ = 0x1516, a.z.HL_ = 0x1718;
  a.z.IX = 0x2122, a.z.IY = 0x2324, a.z.SP = 0x2526, a.z.PC = 0x2728;
  a.z.R = 0x31, a.z.I = 0x32, a.z.IFF1 = 1, a.z.IFF2 = 1, a.z.IM = 2;
  a.z.halted = 1;
  a.z.request = kZ80RequestInt;
  a.z.vector = 0xF0;
  a.z.clock = 0x0102030405060708ull;
  a.z.budget = -7;

  // Filled with EEh, so a byte the writer skipped would show as EEh instead of passing the zero
  // checks.
  std::vector<uint8_t> image(kZ80StateSize, 0xEE);
  z80_state_write(a.z, image.data());
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 2240),
            std::vector<uint8_t>(2240, 0))
      << "page map and port table are host words, written as zero";
  // AF 0102h gives A 01h and F 02h, so A comes first, F sits between E and H, and each pair is
  // high byte then low byte.
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2240, image.begin() + 2256),
            (std::vector<uint8_t>{0x01, 0x03, 0x04, 0x05, 0x06, 0x02, 0x07, 0x08, 0x11, 0x13, 0x14,
                                  0x15, 0x16, 0x12, 0x17, 0x18}))
      << "A B C D E F H L, then the alternate set";
  EXPECT_EQ(image[2262], 0x28);
  EXPECT_EQ(image[2263], 0x27) << "PC little-endian";
  EXPECT_EQ(image[2268], 2) << "IM";
  EXPECT_EQ(image[2276], kZ80RequestInt);
  EXPECT_EQ(image[2288], 0x08);
  EXPECT_EQ(image[2295], 0x01) << "clock counter, 64-bit little-endian";
  // The budget takes eight bytes, 2296 to 2303: -7 is F9h followed by FFh bytes.
  EXPECT_EQ(image[2296], 0xF9);
  EXPECT_EQ(image[2303], 0xFF) << "budget -7";
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2308, image.end()),
            std::vector<uint8_t>(kZ80StateSize - 2308, 0))
      << "markers, waiting flag, handle and table addresses are written as zero";

  // b gets its own page 3 and budget, to show that the restore leaves both alone.
  TestCpu b;
  uint8_t other_page[4096] = {};
  z80_set_page(b.z, 3, other_page, nullptr, nullptr);
  b.z.budget = 1234;
  // An image one byte short returns 0 and changes nothing: PC is still 0.
  EXPECT_EQ(z80_state_read(b.z, image.data(), image.size() - 1), 0) << "short image refused";
  EXPECT_EQ(b.z.PC, 0);
  ASSERT_EQ(z80_state_read(b.z, image.data(), image.size()), 1);
  EXPECT_EQ(b.z.AF, 0x0102);
  EXPECT_EQ(b.z.HL_, 0x1718);
  EXPECT_EQ(b.z.IY, 0x2324);
  EXPECT_EQ(b.z.PC, 0x2728);
  EXPECT_EQ(b.z.R, 0x31);
  EXPECT_EQ(b.z.IM, 2);
  EXPECT_EQ(b.z.halted, 1u);
  EXPECT_EQ(b.z.request, kZ80RequestInt);
  EXPECT_EQ(b.z.vector, 0xF0u);
  EXPECT_EQ(z80_clock_count(b.z), 0x0102030405060708ull);
  EXPECT_EQ(b.z.budget, 1234) << "the budget is not taken back";
  uint8_t* data = nullptr;
  z80_get_page(b.z, 3, &data, nullptr, nullptr);
  EXPECT_EQ(data, other_page) << "the page map stays";
  // The byte at 3000h comes from other_page, which is zero, and not from b's RAM.
  EXPECT_EQ(z80_read_byte(b.z, 0x3000), 0);
}

} // namespace
} // namespace kite::test
