// The mze file: where everything sits, the reader's checks (a damaged file never half-loads
// without an IPL reset), the version rules, what a load gives back, the board chunks, and a
// failed save that keeps the previous file.
#include "host/board_host.h"
#include "machine/keyboard.h"
#include "machine/ports.h"
#include "state/state_file.h"
#include "state/state_rig.h"
#include "support/machine_helpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>

namespace kite::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Pairs a TestMachine with a RecordingFrontEnd so that every message the reader or writer sends
// can be checked afterwards; mzmode picks the model the fresh machine starts as.
struct Loader {
  TestMachine t;
  RecordingFrontEnd front;
  explicit Loader(int mzmode = 0) : t(mzmode) { t.m.frontend = &front; }
  Machine& m() { return t.m; }
};

// Turns the in-memory state image into bytes so that tests can read and patch it at fixed offsets.
Bytes image_of(Machine& m) {
  const std::string s = state_image(m);
  return Bytes(s.begin(), s.end());
}

// Feeds a byte buffer to the reader through a callback that hands out at most what is left and
// returns 0 once the buffer is used up, so a cut file looks like a short read; `at` never passes
// b.size() because n is capped.
int read_bytes(Machine& m, const Bytes& b) {
  size_t at = 0;
  return state_read_from(m, [&](void* data, size_t size) {
    const size_t n = std::min(size, b.size() - at);
    if (n) std::memcpy(data, b.data() + at, n);
    at += n;
    return n;
  });
}

// The top byte is cast before its shift: as a promoted int, a byte of 0x80 or more shifted by 24
// would not fit in a signed int.
uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Builds a 64-byte chunk header followed by the data: the tag at 0, the version at 4, the data
// size at 8 and the identifier from 16. For example, chunk("x", 1, 100 bytes) is 164 bytes long.
Bytes chunk(const std::string& id, uint32_t version, const Bytes& data) {
  Bytes b(64 + data.size(), 0);
  std::memcpy(b.data(), "INFO", 4);
  put32(b, 4, version);
  put32(b, 8, static_cast<uint32_t>(data.size()));
  std::memcpy(b.data() + 16, id.data(), id.size());
  std::copy(data.begin(), data.end(), b.begin() + 64);
  return b;
}

// An mze file without its end chunk, followed by `tail`.
Bytes with_tail(Bytes file, const Bytes& tail) {
  // Cutting at kBoardsOffset drops the board chunks as well as the end chunk, so the file must be
  // at least that long.
  file.resize(mze::kBoardsOffset);
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

// Checks the layout by arithmetic: a 16-byte header, a size word at 16 and the 2352-byte processor
// image at 20 (ending at 2372), a size word and the 1688-byte context at 2376 (ending at 4064), a
// size word and the 28-byte register record at 4068, and memory from 4096.
TEST(StateFile, EveryBlockSitsAtItsOffset) {
  for (int model : {0, 1}) {
    SCOPED_TRACE(model);
    TestMachine t(model);
    Machine& m = t.m;
    m.cpu.PC = 0x1234;
    m.cpu.A = 0x5A;
    m.ctx.blocks.main_ram[0x100] = 0xAB;
    m.ctx.blocks.text_vram[4095] = 0x4B;
    m.ctx.blocks.gram_plane[2][7] = 0x3C;
    m.io.pio_a = 0xC3;
    m.io.key_and_all = 0x01020304;
    const Bytes f = image_of(m);
    // A machine with no board writes only the fixed blocks and a 16-byte end chunk.
    ASSERT_EQ(f.size(), static_cast<size_t>(mze::kBoardsOffset + 16)) << "no board, end chunk";
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 16),
              (Bytes{'K', 'I', 'T', 'E', 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(le32(f, 16), 2352u);
    EXPECT_EQ(f[20 + 2262] | f[20 + 2263] << 8, 0x1234);
    EXPECT_EQ(f[20 + 2240], 0x5A);
    EXPECT_EQ(le32(f, 2372), 1688u);
    EXPECT_EQ(le32(f, 2376 + 172), static_cast<uint32_t>(model));
    EXPECT_EQ(le32(f, 4064), 28u);
    EXPECT_EQ(f[4068 + 14], 0xC3);
    EXPECT_EQ(le32(f, 4068 + 24), 0x01020304u);
    // Main RAM starts at 4096; 69632 is 4096 + 65536, where text VRAM begins.
    EXPECT_EQ(f[4096 + 0x100], 0xAB);
    EXPECT_EQ(f[69632 + 4095], 0x4B);
    // The 4096 bytes of text VRAM end at 73728, and the graphic planes follow at 16384 bytes each,
    // so plane 2 starts at 73728 + 32768.
    EXPECT_EQ(f[73728 + 2 * 16384 + 7], 0x3C);
    // A fresh machine is expected to leave the 20480 bytes between 122880 and the boards offset
    // (143360) all zero.
    EXPECT_TRUE(std::all_of(f.begin() + 122880, f.begin() + 143360, [](uint8_t b) { return !b; }));
    EXPECT_EQ(Bytes(f.begin() + 143360, f.end()),
              (Bytes{'I', 'N', 'F', 'O', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
}

// One way of damaging a good file and what the reader must then return, report and do.
struct Damage {
  const char* what;
  std::function<void(Bytes&)> damage;
  int result;
  const char* message; // empty: none from the reader
  bool restarts;       // the restore had begun: an IPL reset is requested
};

// Each case loads into a machine marked with PC 0x0100 and a RAM byte, so a refusal that happens
// early can be shown to leave the machine untouched.
TEST(StateFile, DamagedFilesAreRefusedAndOnlyALateFailureRestartsTheMachine) {
  Loader source;
  source.m().cpu.PC = 0x4321;
  std::memset(source.m().ctx.blocks.main_ram, 0x77, kMainRamSize);
  const Bytes good = image_of(source.m());
  const Damage cases[] = {
      {"ten bytes", [](Bytes& f) { f.resize(10); }, -1, "Eyecache error", false},
      {"empty", [](Bytes& f) { f.clear(); }, -1, "Eyecache error", false},
      {"eyecatcher", [](Bytes& f) { f[3] = 'F'; }, -1, "Eyecache error", false},
      {"common type", [](Bytes& f) { f[5] = 1; }, -1,
       "Architecture error, common type not supported", false},
      {"architecture 0", [](Bytes& f) { f[4] = 0; }, -1,
       "Architecture error, common type not supported", false},
      {"architecture 2", [](Bytes& f) { f[4] = 2; }, -1, "Architecture error, no Windows", false},
      {"major version", [](Bytes& f) { f[7] = 1; }, -1, "Unsupported version, >=0.3", false},
      {"minor version 3", [](Bytes& f) { f[6] = 3; }, -1, "Unsupported version, >=0.3", false},
      {"processor size", [](Bytes& f) { put32(f, 16, 2353); }, -3, "", false},
      {"context size", [](Bytes& f) { put32(f, 2372, 1689); }, -3, "", false},
      {"register record size", [](Bytes& f) { put32(f, 4064, 24); }, -3, "", false},
      {"cut in the processor", [](Bytes& f) { f.resize(1000); }, -2, "", false},
      {"cut in a size", [](Bytes& f) { f.resize(4066); }, -2, "", false},
      {"cut in memory", [](Bytes& f) { f.resize(50000); }, -2, "", true},
      {"no end chunk", [](Bytes& f) { f.resize(mze::kBoardsOffset); }, -2, "", true},
      {"cut end chunk", [](Bytes& f) { f.resize(mze::kBoardsOffset + 8); }, -2, "", true},
      {"end chunk tag", [](Bytes& f) { f[mze::kBoardsOffset + 3] = 'X'; }, -2, "", true},
      {"chunk cut short",
       [](Bytes& f) {
         // The chunk promises 100 data bytes, but only 10 remain after 90 are removed, and no end
         // chunk follows.
         f = with_tail(f, chunk("x", 1, Bytes(100, 1)));
         f.resize(f.size() - 90);
       },
       -2, "", true},
      {"chunk above 16 MiB",
       [](Bytes& f) {
         Bytes c = chunk("x", 1, {});
         // A size one byte over the limit is refused with -4 before any data is read; 0xFFFFFFFF
         // below checks the same for the largest size a 32-bit field can hold.
         put32(c, 8, mze::kMaxChunkSize + 1);
         f = with_tail(f, c);
       },
       -4, "", true},
      {"chunk of 4 GiB",
       [](Bytes& f) {
         Bytes c = chunk("x", 1, {});
         put32(c, 8, 0xFFFFFFFFu);
         f = with_tail(f, c);
       },
       -4, "", true},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = good;
    c.damage(file);
    Loader l;
    l.m().cpu.PC = 0x0100;
    l.m().ctx.blocks.main_ram[0x2000] = 0x12;
    EXPECT_EQ(read_bytes(l.m(), file), c.result);
    // An empty message means the reader reports nothing itself; otherwise the single message is
    // the fixed prefix with the case's reason.
    if (*c.message) {
      ASSERT_EQ(l.front.messages.size(), 1u);
      EXPECT_EQ(l.front.messages[0], std::string("States: Load states failed (") + c.message + ")");
    } else {
      EXPECT_TRUE(l.front.messages.empty());
    }
    // The restarts flag holds exactly when ipl_request is set, so the early refusals must never
    // request an IPL reset.
    EXPECT_EQ(l.m().ctx.run.ipl_request != 0, c.restarts);
    if (!c.restarts) {
      EXPECT_EQ(l.m().cpu.PC, 0x0100) << "untouched";
      EXPECT_EQ(l.m().ctx.blocks.main_ram[0x2000], 0x12) << "untouched";
    }
  }
}

TEST(StateFile, ChunksUpTo16MiBAreRead) {
  Loader source;
  // A chunk of exactly kMaxChunkSize bytes with an identifier no board has is read and skipped;
  // the end chunk is put back by hand because with_tail removed it.
  Bytes file = with_tail(image_of(source.m()), chunk("nobody", 1, Bytes(mze::kMaxChunkSize, 5)));
  file.insert(file.end(), {'I', 'N', 'F', 'O', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Loader l;
  EXPECT_EQ(read_bytes(l.m(), file), kStateOk);
  EXPECT_EQ(l.m().ctx.run.ipl_request, 0);
}

// Minor version 0 brings fixed timer reloads of 31250, 43200 and 0 and an io_ready of 15; minor 1
// takes the stored reloads but still 15; minor 2 takes both from the file.
TEST(StateFile, VersionRulesForTheTimerAndTheDeviceReadyFlags) {
  Loader source;
  MachineContext& s = source.m().ctx;
  Pit& pit = source.m().pit;
  pit.reload[0] = 100, pit.reload[1] = 200, pit.reload[2] = 300;
  s.run.io_ready = kIoReadyPpi | kIoReadyPit;
  const Bytes good = image_of(source.m());
  struct Case {
    uint8_t minor;
    uint16_t reload[3];
    int32_t io_ready;
  };
  for (const Case& c : {Case{0, {31250, 43200, 0}, 15}, Case{1, {100, 200, 300}, 15},
                        Case{2, {100, 200, 300}, kIoReadyPpi | kIoReadyPit}}) {
    SCOPED_TRACE(int{c.minor});
    Bytes file = good;
    file[6] = c.minor;
    Loader l;
    ASSERT_EQ(read_bytes(l.m(), file), kStateOk);
    for (int n = 0; n < 3; ++n) EXPECT_EQ(l.m().pit.reload[n], c.reload[n]) << n;
    EXPECT_EQ(l.m().ctx.run.io_ready, c.io_ready);
  }
}

// The file is saved as model 1 and loaded into a model-0 machine, so everything model-dependent
// must follow the file rather than the loader.
TEST(StateFile, ALoadTakesBackTheModelRegistersDevicesAndDisplay) {
  Loader source(1);
  Machine& s = source.m();
  s.cpu.BC = 0x1122, s.cpu.IX = 0x3344, s.cpu.SP = 0x5566, s.cpu.I = 0x3C, s.cpu.IM = 2;
  s.cpu.IFF1 = s.cpu.IFF2 = 1;
  s.cpu.clock = 123456789;
  s.ctx.clock.nowZ80Clock = 6000;
  s.pio.b_vector = 0x42;
  s.pio.b_mask = 0x01;
  key_set_watch(s, 3, pio_key_change);
  s.disp.text_color = 3;
  z80_out(s.cpu, 0xF4, 0x04); // the MZ-80B shows plane 2 through its port F4h
  s.ctx.blocks.main_ram[0xFFFF] = 0x99;
  const Bytes file = image_of(s);

  Loader l(0);
  Machine& m = l.m();
  ASSERT_EQ(read_bytes(m, file), kStateOk);
  EXPECT_EQ(m.ctx.run.mzmode, 1);
  InHandler in;
  OutHandler out;
  z80_get_port_handlers(m.cpu, 0xE0, &in, &out);
  // The handler of port E0h shows that the port table was rebuilt for the stored model.
  EXPECT_EQ(out, &ppi_a_write_80b) << "the ports of the stored model";
  EXPECT_EQ(m.cpu.BC, 0x1122);
  EXPECT_EQ(m.cpu.IX, 0x3344);
  EXPECT_EQ(m.cpu.SP, 0x5566);
  EXPECT_EQ(m.cpu.I, 0x3C);
  EXPECT_EQ(m.cpu.IM, 2);
  EXPECT_EQ(m.cpu.IFF1, 1);
  EXPECT_EQ(z80_clock_count(m.cpu), 123456789u);
  EXPECT_EQ(m.ctx.clock.nowZ80Clock, 6000);
  EXPECT_EQ(z80_get_clock(m.cpu), 6000) << "the processor runs at the stored setting";
  EXPECT_EQ(m.disp.text_color, 3);
  EXPECT_EQ(m.disp.plane_mask[1], 0xFF);
  EXPECT_EQ(m.ctx.blocks.main_ram[0xFFFF], 0x99);
  EXPECT_TRUE(m.disp.gram_changed && m.disp.planes_changed && m.disp.repaint_request)
      << "the whole picture is drawn again";

  // The watched key raises the PIO's interrupt with the stored vector, through the machine's
  // own key-change operation.
  EXPECT_EQ(m.keys.matrix.watch_callback.load(), &pio_key_change);
  // Finds the first virtual key in the table whose row is 3 and whose mask is 0xFE; if there is
  // none it yields 0 and the assertion below stops the test.
  const int vk = [&] {
    for (int k = 1; k < 0xF0; ++k)
      if (m.keys.table[k].row == 3 && m.keys.table[k].mask == 0xFE) return k;
    return 0;
  }();
  ASSERT_NE(vk, 0);
  key_event(m, vk, 0);
  EXPECT_TRUE(m.cpu.request & kZ80RequestInt);
  EXPECT_EQ(m.cpu.vector, 0x42u);
}

// The loader's clock is first larger than the restored one (50 M against 1 M) and then smaller
// (200 000), so the tape's base clock has to move down in one case and up in the other to keep
// 123456 clocks elapsed.
TEST(StateFile, AMovingTapeKeepsItsPlaceAcrossTheRestoredClock) {
  Loader source;
  source.m().cpu.clock = 1'000'000;
  const Bytes file = image_of(source.m());
  for (const uint64_t before : {uint64_t{50'000'000}, uint64_t{200'000}}) {
    Loader l;
    l.m().cpu.clock = before;
    l.m().tape.base_clock = before - 123'456; // the tape started moving 123456 clocks ago
    ASSERT_EQ(read_bytes(l.m(), file), kStateOk);
    EXPECT_EQ(z80_clock_count(l.m().cpu), 1'000'000u);
    EXPECT_EQ(z80_clock_count(l.m().cpu) - l.m().tape.base_clock, 123'456u) << before;
  }
}

// Every field a file can carry is read back into a machine that still runs: bytes of the
// processor and context images set to patterns no saved machine has, and bytes thrown at
// random over the whole file.
TEST(StateFile, DamagedValuesLeaveAMachineThatRuns) {
  Loader source;
  std::memset(source.m().ctx.blocks.main_ram, 0x00, kMainRamSize); // NOPs
  const Bytes good = image_of(source.m());
  std::vector<Bytes> files;
  for (uint8_t fill : {0x00, 0x7F, 0x80, 0xFF}) {
    Bytes f = good;
    // Overwrites the processor image from byte 2240 up to its end at 2352, then the whole context
    // and the register record, with each of four fill bytes.
    std::fill(f.begin() + mze::kCpuOffset + 2240, f.begin() + mze::kCpuOffset + 2352, fill);
    std::fill(f.begin() + mze::kContextOffset, f.begin() + mze::kContextOffset + 1688, fill);
    std::fill(f.begin() + mze::kIoOffset, f.begin() + mze::kIoOffset + 28, fill);
    files.push_back(f);
  }
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so the 40 damaged files are the same on
  // every run.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int n = 0; n < 40; ++n) {
    Bytes f = good;
    for (int k = 0; k < 64; ++k) {
      // Mostly the images and latches, sometimes anywhere.
      const size_t span = k % 4 ? mze::kMemoryOffset : f.size();
      // Each write calls next() twice, once for the place and once for the value, which is taken
      // from the top byte.
      f[next() % span] = static_cast<uint8_t>(next() >> 24);
    }
    files.push_back(f);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    Loader l;
    const int r = read_bytes(l.m(), files[i]);
    // A random write can land in the header or a size word, so any refusal counts; the point is
    // that the machine runs afterwards.
    EXPECT_TRUE(r == kStateOk || r == kStateShown || r == kStateShortRead || r == kStateSizeError)
        << r;
    const uint64_t start = z80_clock_count(l.m().cpu);
    // After 400 000 clocks the processor must have moved on, and each timer channel's start must
    // lie between 0 and the current clock count.
    l.t.run(400'000, false);
    EXPECT_GE(z80_clock_count(l.m().cpu), start + 400'000) << "the processor went on";
    for (int n = 0; n < 3; ++n) {
      EXPECT_GE(l.m().pit.start[n], 0);
      EXPECT_LE(static_cast<uint64_t>(l.m().pit.start[n]), z80_clock_count(l.m().cpu));
    }
  }
}

TEST(StateFile, NegativeClockSettingsInAFileKeepTheMachinesOwn) {
  Loader source;
  source.m().ctx.clock.nowZ80Clock = -4000;
  source.m().ctx.clock.z80MaxClock = -1;
  const Bytes file = image_of(source.m());
  Loader l;
  l.m().ctx.clock.nowZ80Clock = 8000;
  ASSERT_EQ(read_bytes(l.m(), file), kStateOk);
  EXPECT_EQ(l.m().ctx.clock.nowZ80Clock, 8000);
  // The negative settings are ignored: the loader keeps its own 8000, and its maximum clock stays
  // at the 400000 checked here.
  EXPECT_EQ(l.m().ctx.clock.z80MaxClock, 400000);
}

// A reset request saved in the file stays pending after the load and is not turned into an IPL
// request.
TEST(StateFile, AStoredResetRequestIsTakenAfterTheRestore) {
  Loader source;
  source.m().ctx.run.reset_request = 1;
  const Bytes file = image_of(source.m());
  Loader l;
  ASSERT_EQ(read_bytes(l.m(), file), kStateOk);
  EXPECT_EQ(l.m().ctx.run.reset_request, 1);
  EXPECT_EQ(l.m().ctx.run.ipl_request, 0);
}

// ---- Boards ----

// Boards for the slots: plain functions, as a plug-in's exports are.
struct FakeBoard {
  BoardInfo info{};
  uint32_t version = 0;
  Bytes data;     // what it offers
  Bytes received; // what it was handed
  uint32_t received_version = 0;
  int order = 0; // when it was handed its data (1 = first)
};
// Global because the slots take plain function pointers; output<N> and input<N> reach their board
// only through its index.
FakeBoard boards[3];
// Counts the hand-overs across all boards, so `order` records the sequence in which input<N> was
// called.
int handed = 0;

// Offers the board's bytes and version; an empty board hands over a null pointer with size 0.
template <int N> int32_t output(uint32_t* version, uint32_t* size, void** data) {
  *version = boards[N].version;
  *size = static_cast<uint32_t>(boards[N].data.size());
  *data = boards[N].data.empty() ? nullptr : boards[N].data.data();
  return 1;
}
template <int N> int32_t input(uint32_t version, uint32_t size, const void* data) {
  const auto* p = static_cast<const uint8_t*>(data);
  boards[N].received.assign(p, p + size);
  boards[N].received_version = version;
  boards[N].order = ++handed;
  return 1;
}

// Sets the identifier and points the slot at board N's info and its two state functions.
template <int N> void plug(Machine& m, int slot, const char* id) {
  std::strcpy(boards[N].info.identifier, id);
  BoardSlot& s = m.boards.slot[slot];
  s.library = &boards[N]; // occupied; never unloaded (no FinalizeBoard)
  s.info = &boards[N].info;
  s.state_output = output<N>;
  s.state_input = input<N>;
}

// Boards are plugged in slots 9 and 2, yet the file holds slot 2's chunk first.
TEST(StateFile, BoardDataGoesBackToTheBoardsWithTheSameIdentifiersInSlotOrder) {
  for (FakeBoard& b : boards) b = FakeBoard{};
  handed = 0;
  Loader source;
  boards[0].version = 1, boards[0].data = {1, 2, 3};
  boards[1].version = 7, boards[1].data = Bytes(300, 0xA5);
  plug<1>(source.m(), 9, "bbbbbbbb-0000-0000-0000-000000000002");
  plug<0>(source.m(), 2, "aaaaaaaa-0000-0000-0000-000000000001");
  const Bytes file = image_of(source.m());
  // Two chunk headers of 64 bytes with 3 and 300 data bytes, then the 16-byte end chunk.
  ASSERT_EQ(file.size(), static_cast<size_t>(mze::kBoardsOffset + 64 + 3 + 64 + 300 + 16));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[mze::kBoardsOffset + 16])),
            "aaaaaaaa-0000-0000-0000-000000000001")
      << "slot 2 first";

  // The loading machine has the boards in other slots, one identifier in other case, and a
  // board that the file has nothing for.
  Loader l;
  plug<2>(l.m(), 0, "cccccccc-0000-0000-0000-000000000003");
  // An identifier in upper case still matches the lower-case one in the file.
  plug<1>(l.m(), 1, "BBBBBBBB-0000-0000-0000-000000000002");
  plug<0>(l.m(), 4, "aaaaaaaa-0000-0000-0000-000000000001");
  ASSERT_EQ(read_bytes(l.m(), file), kStateOk);
  EXPECT_EQ(boards[0].received, (Bytes{1, 2, 3}));
  EXPECT_EQ(boards[0].received_version, 1u);
  // Data is handed over in the file's chunk order, not the loader's slot order (slots 4 and 1).
  EXPECT_EQ(boards[0].order, 1);
  EXPECT_EQ(boards[1].received, Bytes(300, 0xA5));
  EXPECT_EQ(boards[1].received_version, 7u);
  EXPECT_EQ(boards[1].order, 2);
  // The board in slot 0 has no chunk in the file and is never called.
  EXPECT_EQ(boards[2].order, 0);
  // Empties every slot of both machines so that none still points at the global fake boards when
  // the machines are destroyed.
  for (BoardSlot& s : source.m().boards.slot) s = BoardSlot{};
  for (BoardSlot& s : l.m().boards.slot) s = BoardSlot{};
}

// ---- Writing ----

// The process may write files of at most `limit` bytes while it lives.
class FileSizeLimit {
public:
  // Lowers the soft file-size limit and ignores SIGXFSZ, so a write past the limit fails with
  // EFBIG ("File too large") instead of ending the process.
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit now = old_;
    now.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &now);
  }
  // Puts back the old limit and signal handler in the reverse order of setting them.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST(StateFile, AFailedSaveKeepsThePreviousFile) {
  TempDir dir;
  const auto path = dir / "saved.mze";
  Loader l;
  l.m().ctx.blocks.main_ram[0] = 0x11;
  ASSERT_EQ(state_write(l.m(), path.string()), 0);
  const Bytes before = read_file(path);
  ASSERT_EQ(before.size(), static_cast<size_t>(mze::kBoardsOffset + 16));

  l.m().ctx.blocks.main_ram[0] = 0x22;
  {
    // The full file is kBoardsOffset + 16 = 143376 bytes, so a limit of 100000 stops the write
    // part-way.
    FileSizeLimit limit(100000); // the new file cannot be written whole
    EXPECT_EQ(state_write(l.m(), path.string()), -1);
  }
  EXPECT_EQ(l.front.messages, std::vector<std::string>{"States: Save states failed (WriteFile): '" +
                                                       path.string() + "' (File too large)"});
  // The earlier file keeps its old bytes, including 0x11 at the start of memory.
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";

  // With the limit gone the same save succeeds, and the new RAM byte appears at kMemoryOffset.
  ASSERT_EQ(state_write(l.m(), path.string()), 0);
  EXPECT_EQ(read_file(path)[mze::kMemoryOffset], 0x22);
}

TEST(StateFile, AReadOnlyStateFileIsNotReplaced) {
  TempDir dir;
  const auto path = dir / "kept.mze";
  ASSERT_TRUE(write_file(path, Bytes{1, 2, 3}));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  Loader l;
  // Creating the file fails, the message reports the reason, and the three bytes stay as they
  // were.
  EXPECT_EQ(state_write(l.m(), path.string()), -1);
  EXPECT_EQ(l.front.messages,
            std::vector<std::string>{"States: Save states failed (CreateFile): '" + path.string() +
                                     "' (Permission denied)"});
  EXPECT_EQ(read_file(path), (Bytes{1, 2, 3}));
}

// One path has a parent directory that does not exist and the other is a directory; both fail at
// creation, and the directory is left in place.
TEST(StateFile, SavingWhereNoFileCanBeCreated) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  const struct {
    std::filesystem::path path;
    const char* reason;
  } cases[] = {{dir / "missing" / "a.mze", "No such file or directory"},
               {dir / "folder", "Is a directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    Loader l;
    EXPECT_EQ(state_write(l.m(), c.path.string()), -1);
    EXPECT_EQ(l.front.messages,
              std::vector<std::string>{"States: Save states failed (CreateFile): '" +
                                       c.path.string() + "' (" + c.reason + ")"});
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

} // namespace
} // namespace kite::test
