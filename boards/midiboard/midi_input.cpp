/*
 * Turns incoming MIDI messages into the board's register bytes and serves those bytes to port
 * reads and writes. A note-on maps its biased note number through the divisor table into the
 * channel's note register. A note-off, a velocity-0 note-on or All Notes Off sets that register
 * back to 1. A program change keeps bit 0 of the program. Each event sets status bits, which the
 * program clears by writing them back.
 */
#include "midi_input.h"

namespace midiboard {

namespace {

// MIDI notes 48 (C3) to 107 (B7).
constexpr int kFirstNote = 48;
constexpr uint8_t kDivisor[60] = {
    227, 214, 202, 191, 180, 170, 160, 152, 143, 135, 128, 120, //
    113, 107, 101, 95,  90,  85,  80,  76,  71,  67,  64,  60,  //
    56,  53,  50,  47,  45,  42,  40,  38,  35,  33,  32,  30,  //
    28,  26,  25,  23,  22,  21,  20,  19,  17,  16,  16,  15,  //
    14,  13,  12,  11,  11,  10,  10,  9,   8,   8,   8,   7,   //
};
constexpr uint8_t kSilent = 1;
constexpr uint8_t kStarted = 1, kAllSilent = 2, kProgram = 4;
constexpr uint8_t kAllNotesOff = 123;

} // namespace

uint8_t midi_divisor(int note) {
  // Example: note 60 with bias 0 gives index 12; notes below 48 or above 107 read 1.
  const int i = note - kFirstNote;
  return i >= 0 && i < static_cast<int>(sizeof kDivisor) ? kDivisor[i] : kSilent;
}

void midi_input_reset(MidiInput& b) {
  for (auto& n : b.note) n.store(kSilent, std::memory_order_relaxed);
  for (auto& p : b.program) p.store(0, std::memory_order_relaxed);
}

uint8_t midi_input_in(const MidiInput& b, int offset) {
  if (offset == 0) return b.status.load(std::memory_order_relaxed);
  if (offset >= 1 && offset <= kChannels) return b.note[offset - 1].load(std::memory_order_relaxed);
  // Offsets 4-6 read program[0] to program[2].
  if (offset > kChannels && offset < kPortCount)
    return b.program[offset - 1 - kChannels].load(std::memory_order_relaxed);
  return 0;
}

void midi_input_out(MidiInput& b, int offset, uint8_t value) {
  // Example: writing 05h clears bits 0 and 2 and leaves bit 1.
  if (offset == 0) b.status.fetch_and(static_cast<uint8_t>(~value), std::memory_order_relaxed);
}

void midi_input_message(MidiInput& b, const uint8_t* bytes, size_t size) {
  if (size < 2) return;
  const int c = bytes[0] & 0x0F;
  const int kind = bytes[0] & 0xF0;
  // Only low-nibble channels 0-2 (MIDI channels 1-3) count; the rest are dropped.
  if (c >= kChannels) return;
  const uint8_t data1 = bytes[1];
  const uint8_t data2 = size >= 3 ? bytes[2] : 0;
  if (kind == 0x90 && size >= 3 && data2 != 0) {
    const int note = data1 + b.bias.load(std::memory_order_relaxed);
    b.note[c].store(note >= 0 && note <= 127 ? midi_divisor(note) : kSilent,
                    std::memory_order_relaxed);
    // A store, not an OR: bits 1 and 2 set earlier are cleared.
    b.status.store(kStarted, std::memory_order_relaxed);
  } else if ((kind == 0x80 && size >= 3) || (kind == 0x90 && size >= 3) ||
             (kind == 0xB0 && size >= 3 && data1 == kAllNotesOff)) {
    // Any note-off silences the channel, whatever note it names.
    b.note[c].store(kSilent, std::memory_order_relaxed);
    bool silent = true;
    for (const auto& n : b.note) silent = silent && n.load(std::memory_order_relaxed) == kSilent;
    // When all three channels are silent, only bit 1 is added, not bit 0.
    b.status.fetch_or(silent ? kAllSilent : kStarted, std::memory_order_relaxed);
  } else if (kind == 0xC0) {
    // A program change has one data byte, so a two-byte message suffices.
    b.program[c].store(data1 & 1, std::memory_order_relaxed);
    b.status.fetch_or(kProgram, std::memory_order_relaxed);
  }
}

} // namespace midiboard
