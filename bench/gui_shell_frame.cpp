// The application frame with the shell's bars, menus and dock area at the
// window's start size of 1600 x 960 points on the default workspace: idle,
// and with the File menu open; and the keyboard shortcut dispatch over a
// frame of 100 key events that match no binding.
#include <benchmark/benchmark.h>

#include "engine/sbs_library.hpp"
#include "gui/shell/shortcuts.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace {

namespace tk = vrell::tk;
using olv::gui::testing::AppHarness;

void BM_ShellIdleFrame(benchmark::State& state) {
  AppHarness h;
  h.run(4);
  for (auto _ : state) benchmark::DoNotOptimize(h.step().shapes.size());
}
BENCHMARK(BM_ShellIdleFrame)->Unit(benchmark::kMillisecond);

void BM_ShellFrameFileMenuOpen(benchmark::State& state) {
  AppHarness h;
  h.run(2);
  if (!h.open_menu("File")) {
    state.SkipWithError("the File menu did not open");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(h.step().shapes.size());
}
BENCHMARK(BM_ShellFrameFileMenuOpen)->Unit(benchmark::kMillisecond);

void BM_DispatchShortcut100Keys(benchmark::State& state) {
  olv::PackageDocument doc("p");
  doc.graphs.push_back(olv::Graph("a"));
  olv::Session session(std::move(doc), std::make_shared<olv::SbsLibrary>());
  olv::gui::UiState ui;
  olv::gui::AppShell app(session, ui);
  tk::testing::Harness h;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 50; ++i) {
      const tk::Key k = i % 2 == 0 ? tk::Key::J : tk::Key::K;
      h.key(k, true, tk::Modifiers::with_ctrl());
      h.key(k, false, tk::Modifiers::with_ctrl());
    }
    h.step([&](tk::Context& ctx) {
      state.ResumeTiming();
      olv::gui::dispatch_shortcut(app, ctx);
      state.PauseTiming();
    });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DispatchShortcut100Keys)->Unit(benchmark::kMicrosecond);

}  // namespace
