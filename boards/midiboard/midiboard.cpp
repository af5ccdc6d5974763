// midiboard — the Kite-7R52 KT-MIDI input board on ports 80h-86h (midi_input.h has the board
// itself): a MIDI keyboard on the host plays into the emulated machine.
//
// Input comes from the ALSA sequencer port named by the setting `MidiIn` (any part of its name),
// else from the first input port the sequencer offers, through RtMidi's callback. Without one
// the board is deaf, says so in one line on stderr, and still answers its ports.
// Threads: the callback on RtMidi's input thread, the ports on the emulation thread, the dialog
// on the user interface's; they share the board's atomics only.
#include "board_support.h"
#include "midi_input.h"
#include "midi_ports.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace midiboard;

constexpr int kBaseAddress = 0x80; // the only base: any other setting is replaced
constexpr const char* kClientName = "Kite-2000 KT-MIDI";

uint8_t port_in(uint8_t port);
void port_out(uint8_t port, uint8_t value);

struct MidiBoard {
  BoardInfo info = kite::board::make_info("31DD2499-F757-481B-9BCA-375235322020",
                                          "Kite-7R52 KT-MIDI", "Kite-7R52 Version 0.01", port_in,
                                          port_out, kFirstPort, kPortCount, BOARD_FLAG_HAS_DIALOG);
  kite::board::HostLink host;
  MidiInput input;
  kite::board::MidiInPort port; // open from start-up to the end
  std::string wanted;           // "MidiIn"
};

MidiBoard board;

uint8_t port_in(uint8_t port) { return midi_input_in(board.input, port - kFirstPort); }

void port_out(uint8_t port, uint8_t value) {
  midi_input_out(board.input, port - kFirstPort, value);
}

void received(double, std::vector<unsigned char>* message, void*) {
  if (message) midi_input_message(board.input, message->data(), message->size());
}

// Once for each load of the library (whose variables a new load may find as the last one left
// them): the status byte and the bias start at 0.
void start_up() {
  board.input.status = 0;
  board.input.bias = 0;
  board.info.first_port = kFirstPort;
  board.wanted = board.host.get_string("MidiIn");
  if (!board.port.port) {
    std::string why;
    board.port = kite::board::midi_open_in(board.wanted, kClientName, received, nullptr, why);
    if (board.port.port)
      std::fprintf(stderr, "kite2000: KT-MIDI: MIDI input: %s\n", board.port.name.c_str());
    else
      std::fprintf(stderr, "kite2000: KT-MIDI: no MIDI input (%s); the board hears nothing\n",
                   why.c_str());
  }
  midi_input_reset(board.input);
}

} // namespace

KITE_BOARD_COMMON_EXPORTS(board, start_up)

extern "C" {

BOARD_EXPORT int32_t ReIntializeBoard(void) { return 1; }

BOARD_EXPORT void FinalizeBoard(void) {
  board.host.write_int("BaseAddress", kBaseAddress);
  if (board.port.port) {
    try {
      board.port.port->closePort();
    } catch (const RtMidiError&) {
    }
  }
  board.port = {};
}

BOARD_EXPORT int32_t StateSaveOutputDataEx(uint32_t* version, uint32_t* size, void** data) {
  *version = 0;
  *size = 0;
  *data = nullptr;
  return 0;
}

BOARD_EXPORT int32_t StateSaveInputDataEx(uint32_t, uint32_t, const void*) { return 1; }

BOARD_EXPORT void InfomationDialog(void* owner) {
  BoardDialogControl c[] = {
      {BOARD_CONTROL_LABEL, 0, "BIAS", 0, 0, 0, nullptr, 0},
      {BOARD_CONTROL_NUMBER, BOARD_CONTROL_SAME_ROW, nullptr, board.input.bias.load(), -127, 127,
       nullptr, 0},
  };
  BoardDialog dialog = {sizeof dialog, "KT-MIDI Custom Setting", "OK", "CANCEL", c, 2, nullptr,
                        nullptr};
  if (board.host.run_dialog(owner, dialog) == 1) board.input.bias.store(c[1].value);
}

} // extern "C"
