/*
 * Implements the unit's register behaviour and the MIDI messages it produces. Port writes latch
 * the note, gate and rhythm. On a strobe's falling edge, a write also updates a channel's sounding
 * flag, note, pending flag and bit in the mask. music_tick later reads the mask and sends one
 * message for each channel whose matching pending flag is set. The release on the mask pairs with
 * the tick's acquire, so the note stored for a key-on is visible to the tick that sees its bit.
 */
#include "music_module.h"

namespace musicbox {

namespace {

constexpr uint8_t kPercussionStatus = 0x99; // note on, channel 10
constexpr uint8_t kVelocity = 127;
// Rhythm byte bits 1-7 and their General MIDI keys: closed hi-hat, open hi-hat, Chinese
// cymbal, high tom, low tom, acoustic snare, acoustic bass drum.
constexpr uint8_t kPercussionKey[8] = {0, 42, 46, 52, 50, 45, 38, 35};
constexpr int kMidiNoteOffset = 24;
constexpr uint8_t kResetControllers = 121;
constexpr uint8_t kAllNotesOff = 123;

} // namespace

void music_start(MusicModule& m) {
  for (auto& r : m.reg) r.store(0, std::memory_order_relaxed);
  m.note_value.store(0, std::memory_order_relaxed);
  m.gate.store(0, std::memory_order_relaxed);
  // FFh leaves every active-low rhythm bit high, so nothing strikes.
  m.rhythm.store(0xFF, std::memory_order_relaxed);
  for (auto& c : m.channel) {
    c.sounding.store(0, std::memory_order_relaxed);
    c.midi_note.store(0, std::memory_order_relaxed);
    c.pending_on.store(1, std::memory_order_relaxed);
    c.pending_off.store(1, std::memory_order_relaxed);
  }
  m.mask.store(0, std::memory_order_relaxed);
  m.tempo.store(kDefaultTempo, std::memory_order_relaxed);
}

uint8_t music_in(const MusicModule& m, int offset) {
  return offset == kStrobePort ? m.reg[kStrobePort].load(std::memory_order_relaxed) : 0;
}

void music_out(MusicModule& m, int offset, uint8_t value) {
  if (offset < 0 || offset >= kPortCount) return;
  // The old value gives the strobe edge; the write also replaces the tempo-clock nibble the tick
  // keeps in this register.
  const uint8_t previous = m.reg[offset].exchange(value, std::memory_order_relaxed);
  if (offset == kNotePort) {
    m.note_value.store(value & 0x3F, std::memory_order_relaxed);
    m.gate.store((value & 0x80) ? 0 : 1, std::memory_order_relaxed);
  } else if (offset == kRhythmPort) {
    m.rhythm.store(value, std::memory_order_relaxed);
  } else if (offset == kStrobePort && (previous & 1) && !(value & 1)) {
    // Example: writing 03h then 02h strobes channel 1.
    const int c = (value >> 1) & 7;
    MusicModule::Channel& ch = m.channel[c];
    const uint32_t bit = 1u << c;
    if (m.gate.load(std::memory_order_relaxed)) {
      // A key-on for a channel already sounding changes nothing, so its note stays until a
      // key-off.
      if (!ch.sounding.load(std::memory_order_relaxed)) {
        ch.sounding.store(1, std::memory_order_relaxed);
        // A latched note of 0-63 plus 24 gives MIDI notes 24-87.
        ch.midi_note.store(
            static_cast<uint8_t>(m.note_value.load(std::memory_order_relaxed) + kMidiNoteOffset),
            std::memory_order_relaxed);
        ch.pending_on.store(1, std::memory_order_relaxed);
        m.mask.fetch_or(bit, std::memory_order_release); // after the note it keys
      }
    } else if (ch.sounding.load(std::memory_order_relaxed)) {
      ch.sounding.store(0, std::memory_order_relaxed);
      ch.pending_off.store(1, std::memory_order_relaxed);
      m.mask.fetch_and(~bit, std::memory_order_relaxed);
    }
  }
}

void music_tick(MusicModule& m, MidiSink* sink) {
  std::atomic<uint8_t>& clock = m.reg[kStrobePort];
  // Odd ticks only bring the tempo clock down.
  if (clock.load(std::memory_order_relaxed) & 0xF0) {
    clock.fetch_and(0x0F, std::memory_order_relaxed);
    return;
  }
  clock.fetch_or(0xF0, std::memory_order_relaxed);
  // The rhythm has no note-off: a bit held low strikes again every second tick.
  const uint8_t rhythm = m.rhythm.load(std::memory_order_relaxed);
  for (int bit = 1; bit < 8; bit++)
    if (!(rhythm & (1u << bit)) && sink)
      sink->send(kPercussionStatus, kPercussionKey[bit], kVelocity);
  const uint32_t mask = m.mask.load(std::memory_order_acquire);
  for (int c = 0; c < kChannels; c++) {
    MusicModule::Channel& ch = m.channel[c];
    const bool on = mask & (1u << c);
    // Only the flag matching the current mask bit is taken. The exchange runs before the sink
    // test, so with no sink the flag is still consumed.
    if (!(on ? ch.pending_on : ch.pending_off).exchange(0, std::memory_order_relaxed) || !sink)
      continue;
    const uint8_t note = ch.midi_note.load(std::memory_order_relaxed);
    // 90h or 80h plus c puts unit channel c on MIDI channel c+1.
    sink->send(static_cast<uint8_t>((on ? 0x90 : 0x80) + c), note, kVelocity);
  }
}

// Example: tempo 60 gives 1000 / 48 = 20 ms.
int music_period_ms(int tempo) { return tempo > 0 ? (60000 / tempo) / 48 : 0; }

void music_start_messages(MidiSink& sink) {
  for (int c = 0; c < 16; c++) {
    const auto status = static_cast<uint8_t>(0xB0 + c);
    sink.send(status, kResetControllers, 0);
    sink.send(status, kAllNotesOff, 0);
    sink.send(status, kAllNotesOff, 0);
  }
  for (int c = 0; c < kChannels; c++) sink.send(static_cast<uint8_t>(0xC0 + c), 0, 0);
}

void music_silence(MidiSink& sink) {
  // This also covers channel 10, whose percussion notes the tick never turns off one by one.
  for (int c = 0; c < 16; c++) sink.send(static_cast<uint8_t>(0xB0 + c), kAllNotesOff, 0);
}

} // namespace musicbox
