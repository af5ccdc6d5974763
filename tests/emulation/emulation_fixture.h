// A machine built by init_mz2000 in a temporary program directory and run by the stepped
// driver, with helpers for the keys, the text screen and the boot media the tests use.
#pragma once

#include "machine/driver.h"
#include "machine/machine.h"
#include "machine/startup.h"
#include "support/paths.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kite::test {

struct RecordingFrontEnd : FrontEnd {
  std::vector<std::string> messages; // "title: text"
  int message_box(const std::string& text, const std::string& title, MsgButtons buttons,
                  MsgIcon) override {
    messages.push_back(title + ": " + text);
    return buttons == MsgButtons::Ok ? kIdOk : kIdCancel;
  }
};

class Rig {
public:
  TempDir home; // the program directory: ROM images and settings go here
  SteppedDriver driver;
  RecordingFrontEnd front;
  std::unique_ptr<Machine> machine;

  Rig() = default;
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;
  ~Rig();

  // Starts the machine as the programs do: init_mz2000 with these settings lines, the frame,
  // the sound output through `audio` when given, then the machine released.
  void start(const std::vector<std::string>& overrides = {}, AudioOut* audio = nullptr);

  Machine& m() { return *machine; }
  void run(double seconds);

  // The key (row, bit) goes down `at` seconds from now and up again `hold` seconds later.
  void press(int row, int bit, double at, double hold = 0.2);

  // Text rows as the screen shows them now (40 or 80 columns, trailing blanks dropped).
  std::vector<std::string> rows();
  std::string row(int r) { return rows()[static_cast<size_t>(r)]; }
  // `length` bytes of text VRAM from `offset`, where the IPL places its messages.
  std::string text_at(int offset, size_t length);

  int32_t state() { return machine->ctx.run.run_state; }
};

// The assembled fixture tests/asm/NAME.bin.
std::vector<uint8_t> fixture(const std::string& name);

// The monitor stand-in with a "tape" in it: the 128-byte header (attribute, name, size) at
// 0800h and the body from 0880h; `model_byte` goes to 0080h. The header's size is the body's
// unless `size_field` is given.
std::vector<uint8_t> monitor_with_tape(uint8_t attribute, const std::string& name,
                                       const std::vector<uint8_t>& body, uint8_t model_byte = 0xE9,
                                       int size_field = -1);

inline std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A WAV file of 8-bit mono samples.
std::vector<uint8_t> wave_file(const std::vector<uint8_t>& samples, uint32_t rate);
// A wave tape of one second of silence (8-bit mono, 22050 Hz).
std::vector<uint8_t> silent_wave();

} // namespace kite::test
