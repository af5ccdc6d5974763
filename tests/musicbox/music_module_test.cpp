// The CMU-800's registers and tick alone, with a MIDI output that records each message with the
// number of the tick that sent it: the note latch and the strobe's falling edge, key on and key
// off at the next tick that sends (a write to 9Ah starts the clock's phase anew), the rhythm byte,
// the tempo clock read back on 9Ah, the periods of the tempo, the messages at start, and strobes
// racing a tick on another thread.
#include "music_module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace musicbox;

struct Message {
  int tick;
  uint8_t status, data1, data2;
  bool operator==(const Message& o) const {
    return std::tie(tick, status, data1, data2) == std::tie(o.tick, o.status, o.data1, o.data2);
  }
};

std::ostream& operator<<(std::ostream& os, const Message& m) {
  return os << "tick " << m.tick << ": " << std::hex << int(m.status) << " " << int(m.data1) << " "
            << int(m.data2) << std::dec;
}

struct Recorder : MidiSink {
  int tick = 0;
  std::vector<Message> messages;
  void send(uint8_t status, uint8_t data1, uint8_t data2) override {
    messages.push_back({tick, status, data1, data2});
  }
};

// A unit after start-up whose first two ticks (the note-offs for note 0 that the pending flags
// send, then the clock alone) have run; the recorder is empty and tick 3 is the next to send.
struct Unit {
  MusicModule m;
  Recorder out;
  Unit() {
    music_start(m);
    tick();
    tick();
    out.messages.clear();
  }
  void tick() {
    out.tick++;
    music_tick(m, &out);
  }
  void write(int port, uint8_t value) { music_out(m, port - kFirstPort, value); }
  uint8_t read(int port) const { return music_in(m, port - kFirstPort); }
  void strobe(uint8_t channel) {
    write(0x9A, static_cast<uint8_t>(channel << 1 | 1));
    write(0x9A, static_cast<uint8_t>(channel << 1));
  }
};

TEST(MusicModule, FirstTickSendsNoteOffForNoteZeroOnEveryChannel) {
  MusicModule m;
  music_start(m);
  Recorder out;
  out.tick = 1;
  music_tick(m, &out);
  std::vector<Message> expected;
  for (int c = 0; c < 8; c++) expected.push_back({1, static_cast<uint8_t>(0x80 + c), 0, 127});
  EXPECT_EQ(out.messages, expected);
}

TEST(MusicModule, StrobedNotesGoOutAtTheNextTickThatSends) {
  struct Case {
    const char* what;
    uint8_t note, first, second; // 98h, then 9Ah twice
    std::vector<Message> expected;
  };
  const Case cases[] = {
      {"key on, falling edge", 0x24, 0x03, 0x02, {{3, 0x91, 0x3C, 0x7F}}},
      {"key on, no edge", 0x24, 0x02, 0x02, {}},
      {"key on, rising edge only", 0x24, 0x02, 0x03, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit u;
    u.write(0x98, c.note);
    u.write(0x9A, c.first);
    u.write(0x9A, c.second);
    u.tick();
    EXPECT_EQ(u.out.messages, c.expected);
    for (int i = 0; i < 3; i++) u.tick();
    EXPECT_EQ(u.out.messages, c.expected) << "sent once";
  }
}

TEST(MusicModule, KeyOffAndStrobesThatChangeNothing) {
  Unit u;
  u.write(0x98, 0x24);
  u.strobe(1);
  u.strobe(1); // already sounding: nothing more
  u.tick();
  ASSERT_EQ(u.out.messages, (std::vector<Message>{{3, 0x91, 0x3C, 0x7F}}));
  u.write(0x98, 0xA4); // key off, same note value
  u.write(0x9A, 0x02); // bit 0 already low: no edge, no change
  u.tick();
  u.tick();
  EXPECT_EQ(u.out.messages.size(), 1u);
  u.strobe(1);
  u.strobe(1); // already silent: nothing more
  u.tick();
  u.tick();
  EXPECT_EQ(u.out.messages.back(), (Message{6, 0x81, 0x3C, 0x7F}));
  EXPECT_EQ(u.out.messages.size(), 2u);
  // A channel takes the note latched at its strobe: channel 7, note value 3Fh (MIDI 87).
  u.write(0x98, 0x3F);
  u.strobe(7);
  u.tick();
  EXPECT_EQ(u.out.messages.back(), (Message{8, 0x97, 87, 0x7F}));
}

TEST(MusicModule, RhythmBitHeldLowStrikesEverySecondTick) {
  Unit u;
  u.write(0x99, 0xFD); // bit 1: closed hi-hat
  for (int i = 0; i < 6; i++) u.tick();
  EXPECT_EQ(u.out.messages,
            (std::vector<Message>{{3, 0x99, 42, 127}, {5, 0x99, 42, 127}, {7, 0x99, 42, 127}}));
  u.out.messages.clear();
  u.write(0x99, 0x00); // every instrument, bit 0 ignored, in the order of the bits
  u.tick();
  u.tick();
  std::vector<Message> expected;
  for (uint8_t key : {42, 46, 52, 50, 45, 38, 35}) expected.push_back({9, 0x99, key, 127});
  EXPECT_EQ(u.out.messages, expected);
  u.out.messages.clear();
  u.write(0x99, 0xFF);
  u.tick();
  u.tick();
  EXPECT_TRUE(u.out.messages.empty());
}

TEST(MusicModule, TempoClockReadsBackOn9AhAndOtherPortsReadZero) {
  Unit u;
  u.write(0x9A, 0x05);
  const uint8_t before = u.read(0x9A);
  EXPECT_EQ(before, 0x05);
  u.tick();
  EXPECT_EQ(u.read(0x9A), 0xF5);
  u.tick();
  EXPECT_EQ(u.read(0x9A), 0x05);
  for (int port = 0x90; port <= 0x9C; port++) {
    if (port == 0x9A) continue;
    u.write(port, 0x77);
    EXPECT_EQ(u.read(port), 0) << std::hex << port;
  }
  u.write(0x99, 0xFF); // the rhythm quiet again
  // Without an output the clock runs on and the pending messages are dropped.
  u.write(0x98, 0x24);
  u.strobe(1);
  music_tick(u.m, nullptr);
  music_tick(u.m, nullptr);
  EXPECT_EQ(u.read(0x9A) & 0xF0, 0);
  u.tick();
  u.tick();
  EXPECT_TRUE(u.out.messages.empty()) << u.out.messages.front();
}

TEST(MusicModule, TickPeriodOfTheTempo) {
  struct Case {
    int tempo, period;
  };
  for (const Case c : {Case{120, 10}, Case{100, 12}, Case{1500, 0}, Case{1250, 1}, Case{1251, 0},
                       Case{1, 1250}, Case{0, 0}, Case{-5, 0}})
    EXPECT_EQ(music_period_ms(c.tempo), c.period) << c.tempo;
}

TEST(MusicModule, StartMessagesResetEveryChannelAndChoosePianoOnTheMelodyChannels) {
  Recorder out;
  music_start_messages(out);
  std::vector<Message> expected;
  for (int c = 0; c < 16; c++) {
    const auto status = static_cast<uint8_t>(0xB0 + c);
    expected.push_back({0, status, 121, 0});
    expected.push_back({0, status, 123, 0});
    expected.push_back({0, status, 123, 0});
  }
  for (int c = 0; c < 8; c++) expected.push_back({0, static_cast<uint8_t>(0xC0 + c), 0, 0});
  EXPECT_EQ(out.messages, expected);
}

// Strobes on the emulation thread while the timer ticks: every key on reaches the output once.
TEST(MusicModule, StrobesRacingTheTickLoseNoNote) {
  Unit u;
  std::atomic<bool> done{false};
  std::thread timer([&] {
    while (!done.load()) u.tick();
  });
  for (uint8_t c = 0; c < 8; c++) {
    u.write(0x98, static_cast<uint8_t>(0x10 + c));
    u.strobe(c);
  }
  done = true;
  timer.join();
  u.tick();
  u.tick();
  int ons[8] = {};
  for (const Message& m : u.out.messages)
    if ((m.status & 0xF0) == 0x90) ons[m.status & 7]++;
  for (int c = 0; c < 8; c++) EXPECT_EQ(ons[c], 1) << c;
}

} // namespace
