// The KT-MIDI input board's registers fed by an injecting MIDI input, which hands messages over
// as RtMidi's callback does, from a thread of its own: note on and off on channels 1-3, the
// status bits and their clearing, program changes, the bias and the divisor table's edges, and
// the board as the host loads it (deaf without a sequencer, one line on stderr).
#include "host/board_host.h"
#include "midi_input.h"
#include "midi_ports.h"
#include "support/board_slots_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kite::test {
namespace {

using namespace midiboard;

// Delivers messages on its own thread, one after the other, as a MIDI input does.
class InjectingInput {
public:
  explicit InjectingInput(MidiInput& board) : board_(board) {}
  void deliver(const std::vector<std::vector<uint8_t>>& messages) {
    std::thread input([&] {
      for (const auto& m : messages) midi_input_message(board_, m.data(), m.size());
    });
    input.join();
  }

private:
  MidiInput& board_;
};

struct Board {
  MidiInput b;
  InjectingInput midi{b};
  Board() { midi_input_reset(b); }
  uint8_t in(uint8_t port) const { return midi_input_in(b, port - kFirstPort); }
  void out(uint8_t port, uint8_t value) { midi_input_out(b, port - kFirstPort, value); }
};

TEST(MidiInput, NotesOnTheFirstThreeChannels) {
  Board k;
  EXPECT_EQ(k.in(0x80), 0);
  for (uint8_t port = 0x81; port <= 0x83; port++) EXPECT_EQ(k.in(port), 1);
  k.midi.deliver({{0x90, 60, 100}});
  EXPECT_EQ(k.in(0x81), 113);
  EXPECT_EQ(k.in(0x80), 1);
  k.midi.deliver({{0x80, 60, 0}});
  EXPECT_EQ(k.in(0x81), 1);
  EXPECT_EQ(k.in(0x80), 3) << "all three channels silent";
  k.out(0x80, 0x03);
  EXPECT_EQ(k.in(0x80), 0);
  // Channel 4 and other kinds of message change nothing.
  k.midi.deliver({{0x93, 60, 100}, {0x83, 60, 0}, {0xC3, 5}, {0xE0, 0, 64}, {0xB0, 7, 100}});
  EXPECT_EQ(k.in(0x80), 0);
  for (uint8_t port = 0x81; port <= 0x86; port++) EXPECT_EQ(k.in(port), port <= 0x83 ? 1 : 0);
  // Two channels: stopping one of them is a change, not silence; note on with velocity 0 and
  // all notes off stop a note too; a note on makes the status exactly 1.
  k.midi.deliver({{0x91, 48, 1}, {0x92, 107, 1}});
  EXPECT_EQ(k.in(0x82), 227);
  EXPECT_EQ(k.in(0x83), 7);
  k.out(0x80, 0xFF);
  k.midi.deliver({{0x91, 48, 0}});
  EXPECT_EQ(k.in(0x80), 1);
  k.midi.deliver({{0xC0, 3}});
  EXPECT_EQ(k.in(0x80), 5);
  k.midi.deliver({{0x92, 50, 9}});
  EXPECT_EQ(k.in(0x80), 1) << "a note on clears the other bits";
  k.midi.deliver({{0xB2, 123, 0}});
  EXPECT_EQ(k.in(0x83), 1);
  EXPECT_EQ(k.in(0x80), 3);
}

TEST(MidiInput, ProgramChangesKeepBitZero) {
  Board k;
  k.midi.deliver({{0xC0, 7}, {0xC1, 8}, {0xC2, 1}});
  EXPECT_EQ(k.in(0x84), 1);
  EXPECT_EQ(k.in(0x85), 0);
  EXPECT_EQ(k.in(0x86), 1);
  EXPECT_EQ(k.in(0x80), 4);
  midi_input_reset(k.b);
  EXPECT_EQ(k.in(0x84), 0);
  EXPECT_EQ(k.in(0x80), 4) << "a reset keeps the status";
}

TEST(MidiInput, BiasAndTheEdgesOfTheDivisorTable) {
  struct Case {
    int bias;
    uint8_t note, divisor;
  };
  const Case cases[] = {
      {0, 47, 1},   {0, 48, 227}, {0, 107, 7},   {0, 108, 1}, {12, 48, 113}, {-12, 60, 227},
      {-61, 60, 1}, {-127, 0, 1}, {127, 127, 1}, {80, 27, 7}, {81, 27, 1},
  };
  for (const Case& c : cases) {
    Board k;
    k.b.bias = c.bias;
    k.midi.deliver({{0x90, c.note, 64}});
    EXPECT_EQ(k.in(0x81), c.divisor) << "note " << int(c.note) << " bias " << c.bias;
  }
}

// The emulation thread reads and clears while the input thread writes.
TEST(MidiInput, ReadsAndClearsRaceTheInput) {
  Board k;
  std::atomic<bool> done{false};
  std::thread input([&] {
    for (int i = 0; i < 2000; i++) {
      const uint8_t on[3] = {0x90, 60, 100}, off[3] = {0x80, 60, 0};
      midi_input_message(k.b, on, 3);
      midi_input_message(k.b, off, 3);
    }
    done = true;
  });
  while (!done) {
    const uint8_t note = k.in(0x81);
    EXPECT_TRUE(note == 1 || note == 113) << int(note);
    k.out(0x80, 0x01);
  }
  input.join();
  EXPECT_EQ(k.in(0x81), 1);
  EXPECT_EQ(k.in(0x80) & 2, 2);
}

TEST(MidiBoard, LoadedWithoutASequencerItIsDeafAndAnswersItsPorts) {
  if (board::midi_sequencer_present()) GTEST_SKIP() << "this machine has an ALSA sequencer";
  BoardSlotsRig r(KITE_MIDIBOARD, "[31DD2499-F757-481B-9BCA-375235322020]\r\nBaseAddress=96\r\n");
  ::testing::internal::CaptureStderr();
  r.load();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no MIDI input"), std::string::npos) << err;
  EXPECT_EQ(r.tm.m.boards.slot[0].info->first_port, 0x80) << "the only base";
  const uint8_t expected[7] = {0, 1, 1, 1, 0, 0, 0};
  for (int i = 0; i < 7; i++) EXPECT_EQ(r.in(static_cast<uint8_t>(0x80 + i)), expected[i]) << i;
  // The BIAS dialog: OK stores the number, CANCEL keeps it.
  static int32_t answer;
  static int32_t shown;
  r.tm.m.boards.dialog_runner = [](void*, BoardDialog* d) -> int {
    shown = d->controls[1].value;
    d->controls[1].value = 12;
    return answer;
  };
  answer = 1;
  r.tm.m.boards.slot[0].dialog(nullptr);
  answer = 0;
  r.tm.m.boards.slot[0].dialog(nullptr);
  EXPECT_EQ(shown, 12);
  r.finalize();
  EXPECT_NE(r.settings_file().find("BaseAddress=128"), std::string::npos) << r.settings_file();
}

} // namespace
} // namespace kite::test
