// Cost of the paste engine's tick while it types (the timer calls it every 10 ms), and of
// copying a full 80-column text screen through the character code table.
#include "input/paste.h"
#include "machine/machine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace kite {
namespace {

// One tick with wait 0: a key step each time; a text of lower case, capitals and kana keeps
// SHIFT and the kana mode changing.
void BM_PasteTick(benchmark::State& state) {
  auto m = std::make_unique<Machine>();
  for (int code = 0xA1; code <= 0xDF; ++code)
    m->charcode.cell[code][0] = static_cast<uint8_t>(code);
  std::string text;
  for (int i = 0; i < 4096; ++i) text += "aB\xB1 1\xC3z\n"[i % 8];
  paste_set_settings(*m, {0, 0, 0});
  paste_start(*m, text);
  for (auto _ : state) {
    paste_tick(*m);
    if (!paste_running(*m)) paste_start(*m, text);
  }
}
BENCHMARK(BM_PasteTick);

void BM_CopyScreen(benchmark::State& state) {
  auto m = std::make_unique<Machine>();
  auto vram = std::make_unique<uint8_t[]>(4096);
  for (int i = 0; i < 2000; ++i) vram[i] = static_cast<uint8_t>(0x20 + i % 0xC0);
  m->ctx.blocks.text_vram = vram.get();
  m->io.pio_a = 0x20;
  for (auto _ : state) benchmark::DoNotOptimize(clipboard_copy_text(*m));
}
BENCHMARK(BM_CopyScreen);

} // namespace
} // namespace kite
