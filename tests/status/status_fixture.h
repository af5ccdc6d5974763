// A machine with its tape deck and floppy drives for the status line and the information page,
// a front end that keeps its messages, and a board slot that answers as a Quick Disk drive.
#pragma once

#include "disk/disk.h"
#include "host/board_storage.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "support/machine_helpers.h"
#include "support/paths.h"
#include "tape/tape.h"
#include "tape/tape_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kite::test {

struct QuietFrontEnd : FrontEnd {
  std::vector<std::string> messages;
  int message_box(const std::string& text, const std::string&, MsgButtons, MsgIcon) override {
    messages.push_back(text);
    return kIdOk;
  }
};

// The Quick Disk drive of a board, answering the storage queries from these values.
struct FakeQuickDisk {
  static inline uint32_t inserted = 0, writable = 1, access = 0;
  static int32_t callback(int32_t device, int32_t drive, int32_t command, int32_t, int32_t, int32_t,
                          void* answer) {
    if (device != BOARD_DEVICE_QUICK_DISK || drive != 0) return 0;
    uint32_t value;
    switch (command) {
    case BOARD_STORAGE_PRESENT: value = 1; break;
    case BOARD_STORAGE_INSERTED: value = inserted; break;
    case BOARD_STORAGE_WRITABLE: value = writable; break;
    case BOARD_STORAGE_ACCESS:
    case BOARD_STORAGE_RUNNING: value = access; break;
    default: return 0;
    }
    *static_cast<uint32_t*>(answer) = value;
    return 1;
  }
};

struct StatusMachine : TestMachine {
  QuietFrontEnd fe;
  TempDir dir;

  explicit StatusMachine(int model = 0) : TestMachine(model) {
    m.frontend = &fe;
    m.program_dir = program_dir().string();
    m.ctx.disk.enable_fddif = 1; // the floppy controller's ports, as with the interface set up
    io_port_reset(m, false);
    tape_init(m);
    disk_init(m);
  }
  ~StatusMachine() {
    tape_unload(m);
    disk_shutdown(m);
    m.boards.slot[3] = BoardSlot();
  }

  // An 8-bit mono wave of `samples` samples at 22050 Hz in the deck.
  std::string load_wave(const std::string& name, uint32_t samples, bool read_only = false) {
    std::vector<uint8_t> v;
    auto put = [&v](uint32_t x, int bytes) {
      for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    };
    auto text = [&v](const char* s) {
      for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(s[i]));
    };
    text("RIFF");
    put(36 + samples, 4);
    text("WAVE");
    text("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(22050, 4);
    put(22050, 4);
    put(1, 2);
    put(8, 2);
    text("data");
    put(samples, 4);
    v.resize(v.size() + samples, 0x80);
    const std::string path = (dir / name).string();
    write_file(path, v);
    if (tape_change(m, path.c_str(), read_only ? 1 : 0) < 0) return {};
    return path;
  }

  // A board in slot 3 that provides a Quick Disk drive.
  void add_quick_disk(uint32_t inserted, uint32_t writable, uint32_t access) {
    static int library_stand_in;
    FakeQuickDisk::inserted = inserted;
    FakeQuickDisk::writable = writable;
    FakeQuickDisk::access = access;
    m.boards.slot[3].library = &library_stand_in;
    m.boards.slot[3].storage = &FakeQuickDisk::callback;
  }
};

} // namespace kite::test
