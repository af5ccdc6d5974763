// A command layer over a test machine with a window stand-in that records what the commands
// ask of it and answers file choosers and dialogs from a script.
#pragma once

#include "disk/disk.h"
#include "support/machine_helpers.h"
#include "support/paths.h"
#include "tape/tape.h"
#include "ui/commands.h"
#include "ui/presentation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kite::test {

// FakeHost keeps a record of every request the commands make, so tests can check them afterwards.
// Answers come from fields the test fills in: choose_file takes the next scripted choice,
// run_dialog calls dialog_result, and clipboard_has_text returns clipboard.
struct FakeHost : CommandHost {
  std::vector<int> posted;
  std::vector<FileChooserRequest> choosers;
  std::deque<FileChoice> choices; // empty: the chooser is cancelled
  std::vector<DialogKind> dialogs;
  // The default answer of 2 counts as not accepted. The speed dialog test returns 1 when it means
  // OK.
  std::function<int(DialogKind)> dialog_result = [](DialogKind) { return 2; };
  int hook_removed = 0, hook_installed = 0, paints = 0, toggles = 0, closes = 0;
  int picture_w = 0, picture_h = 0;
  bool clipboard = false;

  void post_command(int id) override { posted.push_back(id); }
  // The request is recorded before the queue is checked, so a cancelled chooser still appears in
  // choosers. Choices are used in order, one per call.
  bool choose_file(const FileChooserRequest& asked, FileChoice& choice) override {
    choosers.push_back(asked);
    if (choices.empty()) return false;
    choice = choices.front();
    choices.pop_front();
    return true;
  }
  int run_dialog(DialogKind kind) override {
    dialogs.push_back(kind);
    return dialog_result(kind);
  }
  void remove_hook() override { ++hook_removed; }
  void install_hook() override { ++hook_installed; }
  void post_paint() override { ++paints; }
  void fullscreen_toggle() override { ++toggles; }
  void set_picture_size(int w, int h) override {
    picture_w = w;
    picture_h = h;
  }
  void post_close() override { ++closes; }
  bool clipboard_has_text() override { return clipboard; }
  int copies = 0, pastes = 0;
  int stopped_in_clipboard = -1; // the machine's hold while the clipboard was used
  // CommandRig sets this pointer. While it is null, the clipboard calls only count.
  Machine* machine = nullptr;
  // Saving ctx.run.stopped at the moment of the call lets a test prove the machine was held during
  // the copy, not only before or after it.
  void clipboard_copy() override {
    ++copies;
    if (machine) stopped_in_clipboard = machine->ctx.run.stopped;
  }
  void clipboard_paste() override {
    ++pastes;
    if (machine) stopped_in_clipboard = machine->ctx.run.stopped;
  }
};

// message_box records each box and answers with the next scripted value. Once the script runs out
// it answers kIdOk, so unscripted questions take the OK path.
struct RecordingFront : FrontEnd {
  std::vector<std::string> messages; // "title: text"
  std::deque<int> answers;
  int message_box(const std::string& text, const std::string& title, MsgButtons, MsgIcon) override {
    messages.push_back(title + ": " + text);
    if (answers.empty()) return kIdOk;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Commands is declared after t, p and host. Members are built in declaration order, so those three
// exist before commands is initialised from them, and they are destroyed after it.
struct CommandRig {
  TempDir dir;
  TestMachine t;
  RecordingFront front;
  Presentation p;
  FakeHost host;
  Commands commands{t.m, p, host};

  // The constructor points the machine at the recording front end and at the temporary folder,
  // then initialises tape and disk. The destructor undoes these in its own order: it unloads the
  // tape, then shuts the disk down.
  CommandRig() {
    t.m.frontend = &front;
    t.m.program_dir = dir.path().string();
    host.machine = &t.m;
    tape_init(t.m);
    disk_init(t.m);
  }
  ~CommandRig() {
    tape_unload(t.m);
    disk_shutdown(t.m);
  }
  Machine& m() { return t.m; }
  MachineContext& ctx() { return t.m.ctx; }

  // Files in the rig's folder.
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
    // A failed write is a non-fatal expectation. The path is still returned, so the test goes on
    // and fails later.
    const std::string path = (dir / name).string();
    EXPECT_TRUE(write_file(path, bytes));
    return path;
  }
  // One second of 8-bit silence at 22050 Hz.
  static std::vector<uint8_t> wave() {
    static const uint8_t header[44] = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W',  'A', 'V',
                                       'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,    1,   0,
                                       1,   0,   0x22, 0x56, 0,   0,   0x22, 0x56, 0,    0,   1,
                                       0,   8,   0,    'd',  'a', 't', 'a',  0x22, 0x56, 0,   0};
    std::vector<uint8_t> w(sizeof header + 22050, 0x80);
    std::memcpy(w.data(), header, sizeof header);
    // The RIFF size is the whole file minus 8. For 44 + 22050 = 22094 bytes it is 22086, stored
    // little-endian in bytes 4 to 7.
    const uint32_t riff = static_cast<uint32_t>(w.size() - 8);
    for (int i = 0; i < 4; ++i) w[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return w;
  }
  // A D88 header with no tracks: a valid, empty 2D disk.
  static std::vector<uint8_t> empty_d88() {
    // The image holds only the header. Its total length, 0x2B0 = 688, is written little-endian at
    // offset 0x1C.
    std::vector<uint8_t> image(0x2B0, 0);
    const uint32_t size = static_cast<uint32_t>(image.size());
    for (int i = 0; i < 4; ++i) image[0x1C + i] = static_cast<uint8_t>(size >> (8 * i));
    return image;
  }
};

} // namespace kite::test
