// music_module.h — the Roland/AMDEK CMU-800 music unit as the emulated program sees it on ports
// 90h-9Ch, played as General MIDI: melody channels 0-7 on MIDI channels 1-8, the seven rhythm
// instruments as percussion on channel 10.
//
// 98h latches a note (bits 0-5) and its gate (bit 7 clear: key on); a falling edge of bit 0 on
// 9Ah strobes it into the channel in bits 1-3. 99h holds the rhythm byte, bits 1-7 active low.
// The tick, 48 times a beat, toggles the tempo clock in the high nibble of the 9Ah register,
// which the program reads back; every second tick it sends what changed since.
// Threads: the port handlers on the emulation thread, the tick on a timer, the tempo from the
// dialog: every shared item is one atomic byte or word, so a strobe and a tick may interleave,
// which at worst delays a note by one tick.
#pragma once

#include <atomic>
#include <cstdint>

namespace musicbox {

constexpr uint8_t kFirstPort = 0x90;
constexpr int kPortCount = 13;
constexpr int kNotePort = 8;    // 98h
constexpr int kRhythmPort = 9;  // 99h
constexpr int kStrobePort = 10; // 9Ah: strobe, and the tempo clock in the high nibble
constexpr int kChannels = 8;
constexpr int kDefaultTempo = 120;

// Where the messages go: a MIDI port, the built-in synthesizer, or a test's recorder.
class MidiSink {
public:
  virtual ~MidiSink() = default;
  // One short message, sent at once; a failure is dropped.
  virtual void send(uint8_t status, uint8_t data1, uint8_t data2) = 0;
};

struct MusicModule {
  std::atomic<uint8_t> reg[kPortCount] = {};
  std::atomic<uint8_t> note_value{0}; // the latch: note in bits 0-5
  std::atomic<uint8_t> gate{0};       // 1 key on, 0 key off
  std::atomic<uint8_t> rhythm{0xFF};
  struct Channel {
    std::atomic<uint8_t> sounding{0};
    std::atomic<uint8_t> midi_note{0};
    // Both set at load: the first tick sends a note-off for note 0 on every channel.
    std::atomic<uint8_t> pending_on{1};
    std::atomic<uint8_t> pending_off{1};
  } channel[kChannels];
  std::atomic<uint32_t> mask{0}; // bit c: channel c keyed on
  std::atomic<int32_t> tempo{kDefaultTempo};
};

// The unit as it is when the board is loaded: registers, latch, sounding flags and mask clear,
// the pending flags set, the rhythm byte FFh, the tempo 120. A machine reset leaves the unit as
// it is.
void music_start(MusicModule& m);

// Port offset 0-12 (90h-9Ch). IN: 9Ah reads its register, every other port 0.
uint8_t music_in(const MusicModule& m, int offset);
void music_out(MusicModule& m, int offset, uint8_t value);

// One tick. `sink` may be null: the messages are dropped, the tempo clock still runs.
void music_tick(MusicModule& m, MidiSink* sink);

// Tick period in milliseconds for a tempo: (60000 / tempo) / 48, both truncating; 10 at 120,
// 0 (no ticks) from 1251 up and for a tempo of 0 or less.
int music_period_ms(int tempo);

// What an output hears first: on each of the 16 channels reset all controllers once and all
// notes off twice, then program 0 on channels 1-8.
void music_start_messages(MidiSink& sink);

// All notes off on every channel (the end).
void music_silence(MidiSink& sink);

} // namespace musicbox
