// A machine with its video memory and frame for the display tests, a front end that records
// its messages, and a host whose sleeps only count.
#pragma once

#include "display/composer.h"
#include "display/font.h"
#include "machine/machine.h"
#include "machine/memory.h"

#include <new>
#include <string>
#include <vector>

namespace kite::test {

struct RecordingFrontEnd : FrontEnd {
  struct Message {
    std::string text, title;
    MsgIcon icon;
  };
  std::vector<Message> messages;
  int message_box(const std::string& text, const std::string& title, MsgButtons,
                  MsgIcon icon) override {
    messages.push_back({text, title, icon});
    return kIdOk;
  }
};

struct CountingHost : Z80Host {
  int slept_ms = 0;
  CountingHost() {
    user = this;
    sleep_ms = [](void* h, int ms) { static_cast<CountingHost*>(h)->slept_ms += ms; };
  }
};

// The machine's memory blocks, the frame, and 8-line glyphs in which glyph c
// has row j = c ^ (17 * j), so that every row of every code differs.
struct DisplayMachine {
  RecordingFrontEnd frontend; // outlive the machine, whose shutdown may still use them
  CountingHost host;
  Machine m;
  uint8_t* text_vram = nullptr;
  uint8_t* planes[3] = {};

  explicit DisplayMachine(int model = 0, int highreso = 1) {
    if (!mem_allocate(m)) throw std::bad_alloc();
    text_vram = m.ctx.blocks.text_vram;
    for (int p = 0; p < 3; ++p) planes[p] = m.ctx.blocks.gram_plane[p];
    m.ctx.run.mzmode = model;
    m.ctx.display.screen_highreso = static_cast<int8_t>(highreso);
    m.frontend = &frontend;
    m.cpu.host = &host;
    m.io.ppi.a = 0x10; // normal video
    for (int c = 0; c < 256; ++c)
      for (int j = 0; j < 16; ++j) {
        const uint8_t row = static_cast<uint8_t>(c ^ (17 * j));
        m.disp.font.primary8[16 * c + j] = j < 8 ? row : 0;
        m.disp.font.primary16[16 * c + j] = row;
      }
    m.disp.font.english8 = m.disp.font.primary8;
    m.disp.font.english16 = m.disp.font.primary16;
    m.disp.font.font8_present = m.disp.font.font16_present = true;
    font_select_set(m.disp, 0);
    disp_setup_model(m.disp);
    disp_create_frame(m.disp);
    disp_reset(m.disp);
    disp_set_columns(m.disp, 1);
  }

  uint8_t* frame() { return m.disp.frame.get(); }
  uint8_t pixel(int x, int y) { return m.disp.frame[y * kFrameWidth + x]; }
  Rgb color(int x, int y) { return m.disp.color_table[pixel(x, y)]; }
  std::vector<uint8_t> snapshot() { return {frame(), frame() + kFrameSize}; }
};

} // namespace kite::test
