// Cost of the status line, rebuilt by the timer every 10 ms (an unchanged line touches nothing
// else), and of one information page: its build and its 2000 cells drawn into the frame.
#include "display/display_fixture.h"
#include "display/overlay.h"
#include "ui/status_line.h"

#include <benchmark/benchmark.h>

namespace {

using kite::test::DisplayMachine;

void BM_StatusLineUnchanged(benchmark::State& state) {
  DisplayMachine d;
  kite::StatusLine line;
  kite::status_update(d.m, line, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(kite::status_update(d.m, line, nullptr));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusLineUnchanged);

void BM_OverlayPage(benchmark::State& state) {
  DisplayMachine d(0, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::lock_guard lock(d.m.disp.frame_lock);
    kite::overlay_draw(d.m.disp, 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverlayPage)->ArgName("24kHz")->Arg(1)->Arg(0);

} // namespace
