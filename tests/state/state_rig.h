// Machines for the state tests: a whole machine built by init_mz2000 and run by the stepped
// driver, a front end that records its messages, a file chooser that answers as told, and
// helpers that compare two machines.
#pragma once

#include "machine/driver.h"
#include "machine/machine.h"
#include "state/state_commands.h"
#include "support/paths.h"

#include <memory>
#include <string>
#include <vector>

namespace kite::test {

struct RecordingFrontEnd : FrontEnd {
  std::vector<std::string> messages; // "title: text"
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    messages.push_back(title + ": " + text);
    return kIdOk;
  }
};

// Answers every dialog with `answer` (empty: Cancel) and keeps what it was shown.
struct ScriptedChooser : StateFileChooser {
  std::string answer;
  std::vector<StateFileDialog> shown;
  bool choose(const StateFileDialog& dialog, std::string& path) override {
    shown.push_back(dialog);
    if (answer.empty()) return false;
    path = answer;
    return true;
  }
};

// A machine as the programs start it, in a temporary program directory without ROM images.
class StateRig {
public:
  TempDir home;
  SteppedDriver driver;
  RecordingFrontEnd front;
  std::unique_ptr<Machine> machine;

  explicit StateRig(const std::vector<std::string>& overrides = {});
  ~StateRig();
  StateRig(const StateRig&) = delete;
  StateRig& operator=(const StateRig&) = delete;

  Machine& m() { return *machine; }
  void run(double seconds);
  // Starts tests/asm/NAME.mzt as the tape menu's Change or Exec does.
  bool start_program(const std::string& name);
};

// Every byte of main memory, text VRAM and the three planes.
std::vector<uint8_t> memory_bytes(const Machine& m);
// The frame after a full paint, followed by the live palette.
std::vector<uint8_t> screen_bytes(Machine& m);
// The ranges of the context image a load takes back.
std::vector<uint8_t> restored_context(const Machine& m);

} // namespace kite::test
