// A machine with its floppy drives set up, a front end that records messages and answers
// from a script, and the controller's ports as a program sees them (values inverted).
#pragma once

#include "disk/disk_images.h"
#include "machine/machine.h"

#include <deque>
#include <string>
#include <vector>

namespace kite::test {

struct ScriptedFrontEnd : FrontEnd {
  struct Message {
    std::string text, title;
    MsgButtons buttons;
  };
  std::vector<Message> messages;
  std::deque<int> answers; // given in turn; then Ok / Cancel

  int message_box(const std::string& text, const std::string& title, MsgButtons buttons,
                  MsgIcon) override {
    messages.push_back({text, title, buttons});
    if (!answers.empty()) {
      int a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == MsgButtons::Ok ? kIdOk : kIdCancel;
  }
};

struct DiskMachine {
  Machine m;
  ScriptedFrontEnd front;
  std::vector<uint8_t> ram = std::vector<uint8_t>(65536, 0);

  DiskMachine() {
    m.frontend = &front;
    m.ctx.blocks.main_ram = ram.data();
    disk_init(m);
  }
  ~DiskMachine() { disk_shutdown(m); }

  FloppyDrive& drive(int d) { return m.disk.drive[d]; }
  FdcDrive& head(int d) { return m.fdc.drive[d]; } // the controller's state of the drive

  void insert(int d, const std::vector<uint8_t>& image, Layout layout, bool writable = true) {
    disk_insert_image(m, d, image.data(), image.size(), signature_kinds(layout), writable);
  }
  void insert(int d, const TestDisk& disk, Layout layout, bool writable = true) {
    insert(d, build_image(disk, layout), layout, writable);
  }

  // The controller as the CPU drives it.
  void select(int d, bool motor = true) {
    fdc_write_drive_control(m, static_cast<uint8_t>((motor ? 0x84 : 0x04) | d));
  }
  void set_side(int side) { m.io.fdc[5] = static_cast<uint8_t>(side); }
  void set_track_register(int v) { m.io.fdc[1] = static_cast<uint8_t>(~v); }
  void set_sector_register(int v) { m.io.fdc[2] = static_cast<uint8_t>(~v); }
  void set_data_register(int v) { fdc_write_data(m, static_cast<uint8_t>(~v)); }
  int track_register() const { return static_cast<uint8_t>(~m.io.fdc[1]); }
  int sector_register() const { return static_cast<uint8_t>(~m.io.fdc[2]); }
  void command(int c) { fdc_write_command(m, static_cast<uint8_t>(~c)); }
  int status() { return static_cast<uint8_t>(~fdc_read_status(m)); }
  // Polls the status until the data request shows (at most `limit` reads); returns it.
  int wait_drq(int limit = 64) {
    int s = 0;
    for (int i = 0; i < limit; ++i)
      if ((s = status()) & 0x02) break;
    return s;
  }
  std::vector<uint8_t> read_data(int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(~fdc_read_data(m)));
    return out;
  }
  void write_data(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) fdc_write_data(m, static_cast<uint8_t>(~b));
  }
  void advance(uint64_t clocks) { z80_advance_clock(m.cpu, clocks); }
};

} // namespace kite::test
