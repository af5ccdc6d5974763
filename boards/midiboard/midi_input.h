// midi_input.h — the Kite-7R52 KT-MIDI input board: notes from a MIDI keyboard on channels 1-3
// become timer divisors the emulated program reads from ports 80h-86h.
//
// 80h status: bit 0 a note started or stopped, bit 1 all three channels silent, bit 2 a program
// change came; OUT 80h clears the bits written. 81h-83h: the sounding note's divisor of channel
// 1-3, or 1 for silence. 84h-86h: bit 0 of the channel's last program. The bias moves the note
// before the divisor table is read; a note and bias outside 0-127 reads as silent.
// Threads: messages arrive on the MIDI input thread while the emulation thread reads and clears;
// every register is one atomic byte.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace midiboard {

constexpr uint8_t kFirstPort = 0x80;
constexpr int kPortCount = 7;
constexpr int kChannels = 3;

struct MidiInput {
  std::atomic<uint8_t> status{0};
  std::atomic<uint8_t> note[kChannels] = {1, 1, 1};
  std::atomic<uint8_t> program[kChannels] = {};
  std::atomic<int32_t> bias{0};
};

// Notes silent and programs 0; the status byte keeps its value.
void midi_input_reset(MidiInput& b);

// Port offset 0-6 (80h-86h); other offsets read 0 and ignore writes.
uint8_t midi_input_in(const MidiInput& b, int offset);
void midi_input_out(MidiInput& b, int offset, uint8_t value);

// One message from the MIDI input (status and data bytes; shorter ones are ignored).
void midi_input_message(MidiInput& b, const uint8_t* bytes, size_t size);

// The divisor for a note number after the bias: 1 (silent) outside C3-B7 and outside 0-127.
uint8_t midi_divisor(int note);

} // namespace midiboard
