// Fast typing through the window's key routing, end to end: a Z80 program that looks at the
// keyboard only every 16 ms or so, run by the stepped driver, sees every stroke of keys
// pressed and released 5 ms apart, in order, doubled letters included; the same strokes
// straight into the matrix are partly lost.
#include "emulation/emulation_fixture.h"
#include "machine/emulation.h"
#include "machine/keyboard.h"
#include "tape/tape_image.h"
#include "ui/host_keys.h"

#include <gtest/gtest.h>

#include <cctype>

namespace kite::test {
namespace {

// The letters the program wrote, from the start of text VRAM.
std::string letters(Rig& rig) {
  std::string out;
  for (size_t i = 0; i < 80; ++i) {
    const char ch = static_cast<char>(rig.m().ctx.blocks.text_vram[i]);
    if (!std::isupper(static_cast<unsigned char>(ch))) break;
    out += ch;
  }
  return out;
}

// Types `text` with each key down for 5 ms and the next one 5 ms after its release, through
// the window's routing (queued) or straight into the matrix; returns what the program saw.
std::string type_fast(const std::string& text, bool queued) {
  Rig rig;
  rig.start();
  rig.run(0.2); // the internal IPL waits for a boot key
  const std::string program = (asm_dir() / "keys_scan.mzt").string();
  hold_emulation(rig.m(), 1);
  EXPECT_EQ(emu_tape_change(rig.m(), program.c_str(), 0), kTapeMzt);
  hold_emulation(rig.m(), 0);
  rig.run(0.1);
  Machine* m = &rig.m();
  const auto send = [m, queued](int vk, uint32_t flags) {
    if (queued)
      ui_key_message(*m, nullptr, {vk, flags, false});
    else
      key_event(*m, vk, flags);
  };
  const int64_t start = rig.driver.now_ms();
  for (size_t i = 0; i < text.size(); ++i) {
    const int vk = text[i];
    const int64_t at = start + static_cast<int64_t>(i) * 10;
    rig.driver.at_ms(at, [=] { send(vk, 0); });
    rig.driver.at_ms(at + 5, [=] { send(vk, kKeyReleased); });
  }
  rig.run(2.0);
  return letters(rig);
}

TEST(KeyQueue, PressesFiveMillisecondsApartAllReachAScanningProgram) {
  const std::string text = "HELLOKITEWORLDZZ";
  EXPECT_EQ(type_fast(text, true), text);
  // The program and the schedule do show the fault the queue is for.
  EXPECT_NE(type_fast(text, false), text) << "keys straight into the matrix are lost";
}

TEST(KeyQueue, KeysPassAtOnceWhenNothingWaits) {
  Rig rig;
  rig.start();
  rig.run(0.5); // past the reset the machine starts with
  Machine& m = rig.m();
  const auto down = [&m] { return !(key_read_row(m, 4) & 0x02); }; // A
  ui_key_message(m, nullptr, {'A', 0, false});
  EXPECT_TRUE(down()) << "a press goes through at once";
  ui_key_message(m, nullptr, {'A', kKeyReleased, false});
  EXPECT_TRUE(down()) << "held for the hold time";
  rig.run(0.03);
  EXPECT_FALSE(down());
  rig.run(0.05); // a normal pause between two strokes
  ui_key_message(m, nullptr, {'A', 0, false});
  EXPECT_TRUE(down()) << "the next stroke waits for nothing";
  // Losing the focus lets every key go, the waiting events with them.
  ui_key_message(m, nullptr, {'A', kKeyReleased, false});
  ui_key_message(m, nullptr, {'B', 0, false});
  key_release_all(m);
  rig.run(0.05);
  EXPECT_EQ(key_read_all(m), 0xFF);
}

} // namespace
} // namespace kite::test
