/*
 * Opens an RtMidi output or input port on the ALSA sequencer, chosen by a case-insensitive part of
 * its name or, without one, by the first port that fits. Both openers first check the sequencer
 * device, so RtMidi is never created without it. They then list the port names, choose an index
 * and open that index. Any failure, including a caught RtMidi error, leaves the returned port null
 * and sets `why`. For output without a name, a separate sequencer handle is opened only to read
 * port types, and it is closed before the port opens.
 */
#include "midi_ports.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unistd.h>

namespace kite::board {

namespace {

constexpr const char* kSequencerDevice = "/dev/snd/seq";

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// RtMidi's ALSA names end in " CLIENT:PORT"; the sequencer says what kind of port that is.
bool plays_sound(snd_seq_t* seq, const std::string& name) {
  int client = -1, port = -1;
  // rfind takes the last space, so "Synth A 128:0" yields "128:0"; a name without a space or a
  // CLIENT:PORT pair counts as not playing sound.
  const size_t space = name.rfind(' ');
  if (!seq || space == std::string::npos ||
      std::sscanf(name.c_str() + space + 1, "%d:%d", &client, &port) != 2)
    return false;
  snd_seq_port_info_t* info = nullptr;
  snd_seq_port_info_alloca(&info);
  if (snd_seq_get_any_port_info(seq, client, port, info) < 0) return false;
  const unsigned type = snd_seq_port_info_get_type(info);
  return (type & (SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_SYNTHESIZER |
                  SND_SEQ_PORT_TYPE_HARDWARE)) != 0;
}

// The index of the port to open: the one whose name holds `wanted`, or without a wish the first
// that `fits`; -1 when none does.
template <class Fits>
int choose(const std::vector<std::string>& names, const std::string& wanted, Fits fits) {
  // An empty wish stays empty and switches every name to the `fits` test; otherwise the first name
  // containing the wish wins, e.g. "fluid" matches "FLUID Synth 128:0".
  const std::string w = lower(wanted);
  for (size_t i = 0; i < names.size(); i++)
    if (w.empty() ? fits(names[i]) : lower(names[i]).find(w) != std::string::npos)
      return static_cast<int>(i);
  return -1;
}

std::vector<std::string> names_of(RtMidi& midi) {
  std::vector<std::string> names;
  const unsigned count = midi.getPortCount();
  for (unsigned i = 0; i < count; i++) names.push_back(midi.getPortName(i));
  return names;
}

} // namespace

bool midi_sequencer_present() { return ::access(kSequencerDevice, R_OK | W_OK) == 0; }

MidiOutPort midi_open_out(const std::string& wanted, const char* client, std::string& why) {
  MidiOutPort out;
  if (!midi_sequencer_present()) {
    why = "no ALSA sequencer";
    return out;
  }
  try {
    auto midi = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, client);
    const std::vector<std::string> names = names_of(*midi);
    snd_seq_t* seq = nullptr;
    // The handle is needed only to read port types when no name was given; if opening fails, seq
    // stays null, plays_sound rejects every port, and the result is "no synthesizer port".
    if (wanted.empty() && snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) seq = nullptr;
    const int index =
        choose(names, wanted, [&](const std::string& n) { return plays_sound(seq, n); });
    if (seq) snd_seq_close(seq);
    if (index < 0) {
      why = wanted.empty() ? "no synthesizer port" : "no port named \"" + wanted + "\"";
      return out;
    }
    midi->openPort(static_cast<unsigned>(index), client);
    out.name = names[static_cast<size_t>(index)];
    out.port = std::move(midi);
  } catch (const RtMidiError& e) {
    why = e.getMessage();
  }
  return out;
}

MidiInPort midi_open_in(const std::string& wanted, const char* client,
                        RtMidiIn::RtMidiCallback callback, void* user, std::string& why) {
  MidiInPort in;
  if (!midi_sequencer_present()) {
    why = "no ALSA sequencer";
    return in;
  }
  try {
    auto midi = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, client);
    const std::vector<std::string> names = names_of(*midi);
    // Any input port fits, so without a wish the first listed port is taken.
    const int index = choose(names, wanted, [](const std::string&) { return true; });
    if (index < 0) {
      why = wanted.empty() ? "no input port" : "no port named \"" + wanted + "\"";
      return in;
    }
    // The callback and filters are set before openPort, so they are in place before the port is
    // opened.
    midi->setCallback(callback, user);
    midi->ignoreTypes(true, true, true);
    midi->openPort(static_cast<unsigned>(index), client);
    in.name = names[static_cast<size_t>(index)];
    in.port = std::move(midi);
  } catch (const RtMidiError& e) {
    why = e.getMessage();
  }
  return in;
}

} // namespace kite::board
