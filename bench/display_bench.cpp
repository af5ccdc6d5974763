// Cost of the composer's work: one text cell, one graphics byte, a full render and a palette
// rebuild. A text cell touches its 8 x 16 (or 16 x 16) pixels and nothing else.
#include "display/display_fixture.h"

#include <benchmark/benchmark.h>

namespace {

using kite::test::DisplayMachine;

// Argument 0 picks 80 columns (1) or 40 (0), and argument 1 is passed to the fixture as the
// "24kHz" flag; each round reports one written cell, and the composer redraws only that cell.
void BM_DisplayTextCellWrite(benchmark::State& state) {
  const int eighty = static_cast<int>(state.range(0));
  DisplayMachine d(0, static_cast<int>(state.range(1)));
  kite::disp_set_columns(d.m.disp, eighty);
  // Text memory gets 2048 differing codes, so the redrawn cells are not all the same character.
  for (int i = 0; i < 2048; ++i) d.text_vram[i] = static_cast<uint8_t>(i);
  // The offset wraps at 2000 cells with 80 columns and at 1000 with 40, so it walks every cell on
  // the screen in turn.
  const int cells = eighty ? 2000 : 1000;
  int offset = 0;
  for (auto _ : state) {
    kite::disp_text_written(d.m.disp, offset);
    if (++offset == cells) offset = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayTextCellWrite)
    ->ArgNames({"eighty", "24kHz"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0});

// Only plane 0 is filled, and every written byte goes to plane 0. The offset wraps at 8000 bytes
// on the mz80b fixture and at 16000 on the other.
void BM_DisplayGramByteWrite(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  DisplayMachine d(model);
  kite::disp_set_planes(d.m.disp, 7);
  const int bytes = model ? 8000 : 16000;
  for (int i = 0; i < bytes; ++i) d.planes[0][i] = static_cast<uint8_t>(i * 13);
  int offset = 0;
  for (auto _ : state) {
    // The mz80b fixture has its own write handler, so each model is timed through its own path.
    if (model)
      kite::disp_gram80b_written(d.m.disp, 0, offset);
    else
      kite::disp_gram_written(d.m.disp, 0, offset);
    if (++offset == bytes) offset = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayGramByteWrite)->ArgName("mz80b")->Arg(0)->Arg(1);

// Text and the whole graphics layer drawn again, as after a plane change.
void BM_DisplayFullRender(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  DisplayMachine d(model);
  for (int i = 0; i < 2048; ++i) d.text_vram[i] = static_cast<uint8_t>(i);
  for (uint8_t* plane : d.planes)
    for (int i = 0; i < kite::kGramPlaneSize; ++i) plane[i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state) {
    // Setting the planes again each round forces the whole graphics layer to be drawn, not just
    // what changed.
    kite::disp_set_planes(d.m.disp, 7);
    kite::disp_redraw_text(d.m.disp);
    // The whole render runs under the frame lock, as the composer's output is guarded by it.
    std::lock_guard lock(d.m.disp.frame_lock);
    kite::disp_render_all(d.m.disp);
  }
}
BENCHMARK(BM_DisplayFullRender)->ArgName("mz80b")->Arg(0)->Arg(1);

// The display mode, text attribute and plane mask are set once, so every rebuild works from the
// same inputs.
void BM_DisplayPaletteRebuild(benchmark::State& state) {
  DisplayMachine d;
  d.m.ctx.display.displaymode = 1;
  kite::disp_set_text_attr(d.m.disp, 0x0A);
  kite::disp_set_planes(d.m.disp, 5);
  for (auto _ : state) kite::disp_build_palette(d.m.disp);
}
BENCHMARK(BM_DisplayPaletteRebuild);

} // namespace
