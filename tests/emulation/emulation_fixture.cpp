/*
 * Builds a machine for emulation tests and prepares its boot media in memory. Rig starts the
 * machine through init_mz2000 with the rig's own front end and stepped driver. It turns key
 * presses into timed driver callbacks and reads the screen back as text. start must succeed before
 * run, press, rows or text_at are called, since each of them dereferences machine.
 */
#include "emulation/emulation_fixture.h"

#include "display/composer.h"
#include "runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace kite::test {

Rig::~Rig() {
  // If start was never called or init failed, there is no machine, so there is nothing to stop or
  // free.
  if (!machine) return;
  sound_end(*machine);
  free_mz2000(*machine, false);
}

void Rig::start(const std::vector<std::string>& overrides, AudioOut* audio) {
  StartupOptions o;
  o.executable = (home / "Kite2000QR").string();
  o.overrides = overrides;
  o.frontend = &front;
  o.host = &driver;
  machine = init_mz2000(o);
  ASSERT_TRUE(machine);
  Machine& mm = *machine;
  z80_set_clock(mm.cpu, mm.ctx.clock.nowZ80Clock);
  disp_create_frame(mm.disp);
  if (audio) {
    mm.sound.out = audio;
    sound_start(mm);
  }
  driver.attach(mm);
  mm.ctx.run.stopped = 0;
}

void Rig::run(double seconds) { driver.run_ms(std::llround(seconds * 1000)); }

void Rig::press(int row, int bit, double at, double hold) {
  // The times are absolute driver milliseconds: at now 1000 with at 0.3 and hold 0.2, the key goes
  // down at 1300 and up at 1500.
  const int64_t down = driver.now_ms() + std::llround(at * 1000);
  // The callbacks run later from the driver's queue, so they capture the Machine pointer by value.
  Machine* mm = machine.get();
  driver.at_ms(down, [=] { key_set(*mm, row, bit, true); });
  driver.at_ms(down + std::llround(hold * 1000), [=] { key_set(*mm, row, bit, false); });
}

std::vector<std::string> Rig::rows() {
  std::vector<std::string> lines;
  std::istringstream in(headless::text_screen(*machine));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Rig::text_at(int offset, size_t length) {
  // These are the raw stored VRAM bytes, not the rendered and trimmed rows that rows() returns.
  return std::string(reinterpret_cast<const char*>(machine->ctx.blocks.text_vram) + offset, length);
}

std::vector<uint8_t> fixture(const std::string& name) {
  auto bytes = read_file(asm_dir() / (name + ".bin"));
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

std::vector<uint8_t> monitor_with_tape(uint8_t attribute, const std::string& name,
                                       const std::vector<uint8_t>& body, uint8_t model_byte,
                                       int size_field) {
  std::vector<uint8_t> image = fixture("ipl_monitor");
  // The image is padded or cut to 4096 bytes, the area the header at 0800h and the body at 0880h
  // are written into.
  image.resize(4096, 0);
  image[0x80] = model_byte;
  uint8_t* header = image.data() + 0x800;
  header[0] = attribute;
  // The name fills exactly 17 bytes: "AB" gives 'A', 'B' and then 15 bytes of 0Dh, and longer
  // names are cut.
  for (size_t i = 0; i < 17; ++i) header[1 + i] = i < name.size() ? name[i] : 0x0D;
  const int size = size_field >= 0 ? size_field : static_cast<int>(body.size());
  // The size is stored little-endian: a size of 300 is written as 2Ch, 01h.
  header[0x12] = static_cast<uint8_t>(size);
  header[0x13] = static_cast<uint8_t>(size >> 8);
  std::copy(body.begin(), body.end(), image.begin() + 0x880);
  return image;
}

std::vector<uint8_t> wave_file(const std::vector<uint8_t>& samples, uint32_t rate) {
  const uint32_t n = static_cast<uint32_t>(samples.size());
  std::vector<uint8_t> w(44);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) w[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    w[at] = static_cast<uint8_t>(v);
    w[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(w.data(), "RIFF", 4);
  // The RIFF size counts everything after this field: 36 header bytes plus the n data bytes.
  put32(4, 36 + n);
  std::memcpy(w.data() + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, rate);
  // With one channel of 1-byte samples, the byte rate equals the sample rate and the block align
  // is 1.
  put32(28, rate);
  put16(32, 1);
  put16(34, 8);
  std::memcpy(w.data() + 36, "data", 4);
  put32(40, n);
  w.resize(44 + samples.size());
  std::copy(samples.begin(), samples.end(), w.begin() + 44);
  return w;
}

// 0x80 is the zero level of unsigned 8-bit PCM.
std::vector<uint8_t> silent_wave() { return wave_file(std::vector<uint8_t>(22050, 0x80), 22050); }

} // namespace kite::test
