// midi_ports.h — the host's MIDI ports for the music boards: the ALSA sequencer through RtMidi.
//
// A port is chosen by a name the user gave (any part of RtMidi's port name, letter case
// ignored), else by the first port that fits: for output a hardware port or a software
// synthesizer (never a "Midi Through" port, which plays nothing), for input any readable port.
// Without a sequencer (no /dev/snd/seq) nothing is opened and nothing is printed by ALSA.
#pragma once

#include <rtmidi/RtMidi.h>

#include <memory>
#include <string>
#include <vector>

namespace kite::board {

// Whether this machine has an ALSA sequencer to talk to.
bool midi_sequencer_present();

// An opened port and its name, or null with `why` set.
struct MidiOutPort {
  std::unique_ptr<RtMidiOut> port;
  std::string name;
};
MidiOutPort midi_open_out(const std::string& wanted, const char* client, std::string& why);

struct MidiInPort {
  std::unique_ptr<RtMidiIn> port;
  std::string name;
};
// The callback runs on RtMidi's input thread for every message (system exclusive, timing and
// active sensing are left out).
MidiInPort midi_open_in(const std::string& wanted, const char* client,
                        RtMidiIn::RtMidiCallback callback, void* user, std::string& why);

} // namespace kite::board
