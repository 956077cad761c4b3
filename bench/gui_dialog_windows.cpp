// The application frame at 1600 x 960 points with Preferences, New graph,
// Home and Shortcuts open at once (the whole frame, and the windows alone
// on the toolkit's harness), beside the same frame with no window open.
#include <benchmark/benchmark.h>

#include "gui/testing/app_harness.hpp"
#include "gui/windows/dialog_windows.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace {

namespace tk = vrell::tk;
using olv::gui::testing::AppHarness;

void open_four(AppHarness& h) {
  olv::gui::Windows& w = h.app().ui_state.windows;
  w.preferences = w.new_graph = w.home = w.shortcuts = true;
}

void BM_FrameWithoutWindows(benchmark::State& state) {
  AppHarness h;
  h.run(4);
  for (auto _ : state) benchmark::DoNotOptimize(h.step().shapes.size());
}
BENCHMARK(BM_FrameWithoutWindows)->Unit(benchmark::kMillisecond);

void BM_FrameWithFourWindows(benchmark::State& state) {
  AppHarness h;
  open_four(h);
  h.run(4);
  for (const char* title : {"Preferences", "New graph", "Home", "Shortcuts"})
    if (h.toolkit().access().find_by_label(title) == nullptr) {
      state.SkipWithError("a window is missing");
      return;
    }
  for (auto _ : state) benchmark::DoNotOptimize(h.step().shapes.size());
}
BENCHMARK(BM_FrameWithFourWindows)->Unit(benchmark::kMillisecond);

void BM_FourWindowsAlone(benchmark::State& state) {
  AppHarness h;
  open_four(h);
  tk::testing::Harness& t = h.toolkit();
  const auto draw = [&](tk::Context& ctx) { olv::gui::draw_dialog_windows(h.app(), ctx); };
  for (int i = 0; i < 4; ++i) t.step(draw);
  for (auto _ : state) benchmark::DoNotOptimize(t.step(draw).shapes.size());
}
BENCHMARK(BM_FourWindowsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
