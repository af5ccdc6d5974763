// A machine with a settings file in a temporary program directory and copies of the test
// board library in its slots, each copy a board of its own that the test sets up before the
// host loads it.
#pragma once

#include "host/board_host.h"
#include "machine/machine.h"
#include "support/paths.h"
#include "test_board.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kite::test {

inline const char* kTestBoard = KITE_TEST_BOARD;
inline const char* kTestBoardWithoutInit = KITE_TEST_BOARD_NOINIT;

// Answers every message box with `answer` and keeps the texts.
struct RecordingFrontEnd : FrontEnd {
  int answer = kIdOk;
  std::vector<std::string> texts;
  std::vector<std::string> titles;
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    texts.push_back(text);
    titles.push_back(title);
    return answer;
  }
};

class BoardRig {
public:
  Machine& m;
  RecordingFrontEnd front;
  std::string settings; // more sections of the settings file, written by load()

  // A bare machine of its own, or one set up elsewhere (e.g. a TestMachine's).
  BoardRig() : BoardRig(*new Machine, true) {}
  explicit BoardRig(Machine& machine) : BoardRig(machine, false) {}

private:
  BoardRig(Machine& machine, bool owned) : m(machine), owned_(owned ? &machine : nullptr) {
    m.program_dir = dir_.path().string();
    m.settings_path = (dir_ / "Kite2000QR.ini").string();
    m.frontend = &front;
  }

public:
  BoardRig(const BoardRig&) = delete;
  BoardRig& operator=(const BoardRig&) = delete;

  ~BoardRig() {
    if (loaded_) board_finalize_all(m);
    for (void* h : handles_) dlclose(h);
    m.frontend = nullptr;
  }

  // A fresh copy of `library` in the program directory, named in key `slot` of "Plugin"
  // (by its relative name) and opened, so its control block can be set before loading.
  TestBoardControl* add(int slot, const char* library = kTestBoard) {
    std::string name = "board" + std::to_string(slot) + "_" + std::to_string(copies_++) + ".so";
    std::filesystem::copy_file(library, dir_ / name);
    plugin_[slot] = name;
    void* h = dlopen((dir_ / name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    handles_.push_back(h);
    auto* board = static_cast<TestBoardControl*>(dlsym(h, "test_board"));
    handle_of_[board] = h;
    return board;
  }

  // A function the board's copy exports.
  template <typename Fn> Fn* export_of(const TestBoardControl* board, const char* name) {
    return reinterpret_cast<Fn*>(dlsym(handle_of_.at(board), name));
  }

  // Sets key `slot` of "Plugin" to any text.
  void key(int slot, const std::string& value) { plugin_[slot] = value; }

  std::filesystem::path path(const std::string& name) const { return dir_ / name; }

  // Writes the settings file and loads the boards.
  void load() {
    std::ofstream out(m.settings_path, std::ios::binary);
    out << "[Plugin]\r\n";
    for (const auto& [slot, value] : plugin_) out << slot << "=" << value << "\r\n";
    out << settings;
    out.close();
    m.settings.load(m.settings_path); // as start-up reads it
    board_load_all(m);
    loaded_ = true;
  }

  // The services as a board sees them.
  const BoardHostServices& services() const { return m.boards.services; }

  std::string settings_file() const {
    std::ifstream in(m.settings_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  std::unique_ptr<Machine> owned_;
  TempDir dir_;
  std::map<int, std::string> plugin_;
  std::vector<void*> handles_;
  std::map<const TestBoardControl*, void*> handle_of_;
  int copies_ = 0;
  bool loaded_ = false;
};

} // namespace kite::test
