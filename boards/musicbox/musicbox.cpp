// musicbox — the Roland/AMDEK CMU-800 music unit (COMPU-MUSIC) on ports 90h-9Ch, played as
// General MIDI (music_module.h has the unit itself).
//
// The messages go, in this order of choice, to the ALSA sequencer port named by the setting
// `MidiOut` (any part of its name), to the first hardware or software synthesizer port the
// sequencer offers, or to the built-in synthesizer (FluidSynth with the system's General MIDI
// sound font), whose sound the program mixes into its own output. `MidiOut=built-in` chooses
// the built-in one at once. Without any of them the ports and the tempo clock work on and the
// messages are dropped. The choice is told on stderr at start and shown in the dialog.
//
// The tick runs on the host's timer: on a thread of its own at the tempo's period in the
// desktop program (also while emulation is paused), on the emulated clock in the headless
// runner, so the built-in synthesizer's sound is the same on every run there.
// Threads: ports on the emulation thread, the tick on the timer, the dialog on the user
// interface's; they share only the module's atomics.
#include "board_support.h"
#include "midi_ports.h"
#include "music_module.h"
#include "synthesizer.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace musicbox;

constexpr int kBaseAddress = 144; // 90h, the only base the unit has
constexpr const char* kBuiltIn = "built-in";
constexpr const char* kClientName = "Kite-2000 CMU-800";

uint8_t port_in(uint8_t port);
void port_out(uint8_t port, uint8_t value);

// A port of the ALSA sequencer.
class SequencerOut : public MidiSink {
public:
  explicit SequencerOut(std::unique_ptr<RtMidiOut> port) : port_(std::move(port)) {}
  void send(uint8_t status, uint8_t data1, uint8_t data2) override {
    const unsigned char message[3] = {status, data1, data2};
    try {
      port_->sendMessage(message, sizeof message);
    } catch (const RtMidiError&) {
    }
  }

private:
  std::unique_ptr<RtMidiOut> port_;
};

struct MusicBox {
  BoardInfo info = kite::board::make_info(
      "31DD2499-F757-481B-9BCA-434D55383030", "COMPU-MUSIC CMU-800 by AMDEK,Roland/DG",
      "GM MIDI Version 0.04", port_in, port_out, kFirstPort, kPortCount, BOARD_FLAG_HAS_DIALOG);
  kite::board::HostLink host;
  MusicModule module;
  // Set at start-up before the timer runs and dropped at the end after it stopped.
  std::unique_ptr<MidiSink> output;
  Synthesizer* synthesizer = nullptr; // the output, when it is the built-in one
  std::string output_name;            // what the dialog shows
  std::string wanted;                 // "MidiOut"
};

MusicBox board;

uint8_t port_in(uint8_t port) { return music_in(board.module, port - kFirstPort); }

void port_out(uint8_t port, uint8_t value) { music_out(board.module, port - kFirstPort, value); }

void tick(void*) { music_tick(board.module, board.output.get()); }

void render(void* synthesizer, int16_t* samples, int32_t frames, int32_t rate) {
  static_cast<Synthesizer*>(synthesizer)->render(samples, frames, rate);
}

bool is_built_in(const std::string& s) {
  if (s.size() != std::char_traits<char>::length(kBuiltIn)) return false;
  for (size_t i = 0; i < s.size(); i++)
    if (std::tolower(static_cast<unsigned char>(s[i])) != kBuiltIn[i]) return false;
  return true;
}

// The output, chosen as the header says; the reasons the ones before it failed go into `why`.
void open_output(std::string& why) {
  if (!is_built_in(board.wanted)) {
    std::string reason;
    if (!board.wanted.empty()) {
      auto named = kite::board::midi_open_out(board.wanted, kClientName, reason);
      if (named.port) {
        board.output = std::make_unique<SequencerOut>(std::move(named.port));
        board.output_name = named.name;
        return;
      }
      why += reason + "; ";
    }
    auto first = kite::board::midi_open_out("", kClientName, reason);
    if (first.port) {
      board.output = std::make_unique<SequencerOut>(std::move(first.port));
      board.output_name = first.name;
      return;
    }
    why += reason + "; ";
  }
  auto synthesizer = std::make_unique<Synthesizer>();
  const int32_t rate = board.host.set_audio_source(render, synthesizer.get());
  std::string reason = "no sound output";
  if (rate > 0 && synthesizer->open(rate, reason)) {
    board.output_name = "built-in synthesizer (" + synthesizer->font() + ")";
    board.synthesizer = synthesizer.get();
    board.output = std::move(synthesizer);
    return;
  }
  if (rate > 0) board.host.set_audio_source(nullptr, nullptr);
  why += reason;
}

// Once for each load of the library (whose variables a new load may find as the last one left
// them).
void start_up() {
  music_start(board.module);
  board.wanted = board.host.get_string("MidiOut");
  std::string why;
  if (!board.output) open_output(why);
  // One line, never a message box: a machine without MIDI still runs the unit.
  if (board.output) {
    std::fprintf(stderr, "kite2000: CMU-800: MIDI output: %s\n", board.output_name.c_str());
    music_start_messages(*board.output);
  } else {
    board.output_name = "none (" + why + ")";
    std::fprintf(stderr, "kite2000: CMU-800: no MIDI output (%s); the music is not heard\n",
                 why.c_str());
  }
  // The unit has one base address: whatever the setting says reads as 90h.
  board.info.first_port = kFirstPort;
  board.host.set_timer(music_period_ms(board.module.tempo.load()), tick, nullptr);
}

} // namespace

KITE_BOARD_COMMON_EXPORTS(board, start_up)

extern "C" {

// A machine reset leaves the unit sounding, and its tempo, as they are.
BOARD_EXPORT int32_t ReIntializeBoard(void) { return 1; }

BOARD_EXPORT void FinalizeBoard(void) {
  board.host.set_timer(0, nullptr, nullptr);
  if (board.output) music_silence(*board.output);
  if (board.synthesizer) board.host.set_audio_source(nullptr, nullptr);
  board.synthesizer = nullptr;
  board.output.reset();
  board.host.write_int("BaseAddress", kBaseAddress);
  board.host.write_string("MidiOut", board.wanted);
}

// The unit keeps nothing in state files.
BOARD_EXPORT int32_t StateSaveOutputDataEx(uint32_t* version, uint32_t* size, void** data) {
  *version = 0;
  *size = 0;
  *data = nullptr;
  return 0;
}

BOARD_EXPORT int32_t StateSaveInputDataEx(uint32_t, uint32_t, const void*) { return 1; }

BOARD_EXPORT void InfomationDialog(void* owner) {
  const std::string output = "MIDI output: " + board.output_name;
  char port[256];
  std::snprintf(port, sizeof port, "%s", board.wanted.c_str());
  enum { kTempo = 1, kPort = 4 };
  // The tempo must be positive (the period divides by it): the field takes 1 and up.
  BoardDialogControl c[] = {
      {BOARD_CONTROL_LABEL, 0, "テンポ", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_NUMBER, BOARD_CONTROL_SAME_ROW, nullptr, board.module.tempo.load(), 1, 9999,
       nullptr, 0},
      {BOARD_CONTROL_LABEL, 0, output.c_str(), 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_LABEL, 0,
       "MIDI port at the next start (empty: the first synthesizer, else built-in):", 0, 0, 0,
       nullptr, 0},
      {BOARD_CONTROL_TEXT, 0, port, 0, 0, 0, port, sizeof port},
  };
  BoardDialog dialog = {
      sizeof dialog, "CMU-800 Custom Setting", "OK", "CANCEL", c, sizeof c / sizeof c[0], nullptr,
      nullptr};
  if (board.host.run_dialog(owner, dialog) != 1 || c[kTempo].value < 1) return;
  board.module.tempo.store(c[kTempo].value);
  board.host.set_timer(music_period_ms(c[kTempo].value), tick, nullptr);
  board.wanted = port;
}

} // extern "C"
