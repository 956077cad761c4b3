// The dock's drawing on the headless toolkit: one frame of the default
// workspace with empty panel bodies (the whole toolkit frame around it),
// the same with two floating windows in the main window, the replay check
// of an interactive frame (the layout kept, compared with the next one),
// fitting eight tabs into a bar, and recording widget ids once the dock's
// list is full (32768 ids: the set beside the list keeps it O(1)).
#include <benchmark/benchmark.h>

#include "gui/docking/app_docking.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"

namespace {
using namespace vrell;

void BM_DockFrameDefaultWorkspace(benchmark::State& state) {
  olv::gui::DockAppState app;
  app.dock.workspace = olv::gui::default_workspace();
  tk::testing::Harness h({1600, 960});
  auto frame = [&](tk::Context& ctx) {
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("dock-area"), {{0, 54}, {1600, 938}});
    olv::gui::show_dock_area(app, ui);
  };
  h.run_idle(3, frame);
  for (auto _ : state) h.step(frame);
}
BENCHMARK(BM_DockFrameDefaultWorkspace)->Unit(benchmark::kMicrosecond);

void BM_DockFrameTwoFloatingWindows(benchmark::State& state) {
  olv::gui::DockAppState app;
  app.dock.workspace = olv::gui::default_workspace();
  Workspace& w = app.dock.workspace;
  std::erase_if(w.hidden, [](const HiddenPanel& h) { return h.panel == Panel::Console || h.panel == Panel::History; });
  w.layout.floating.push_back(new_floating_tree(DockNode::tabs({Panel::Console}), Rect{900, 120, 420, 320}));
  w.layout.floating.push_back(new_floating_tree(DockNode::tabs({Panel::History}), Rect{300, 400, 360, 280}));
  tk::testing::Harness h({1600, 960});
  auto frame = [&](tk::Context& ctx) {
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("dock-area"), {{0, 54}, {1600, 938}});
    olv::gui::show_dock_area(app, ui);
  };
  h.run_idle(3, frame);
  if (app.dock.workspace.layout.floating.size() != 2) state.SkipWithError("the floating windows did not stay");
  for (auto _ : state) h.step(frame);
}
BENCHMARK(BM_DockFrameTwoFloatingWindows)->Unit(benchmark::kMicrosecond);

void BM_ReplayCheckAndDrawnLayout(benchmark::State& state) {
  Layout layout = olv::gui::default_workspace().layout;
  layout.floating.push_back(new_floating_tree(DockNode::tabs({Panel::Console}), Rect{900, 120, 420, 320}));
  for (auto _ : state) {
    const Layout kept = layout;  // the record an interactive frame leaves
    benchmark::DoNotOptimize(layouts_equivalent(layout, kept));
  }
}
BENCHMARK(BM_ReplayCheckAndDrawnLayout);

void BM_FitTabs8(benchmark::State& state) {
  const std::vector<float> widths{120, 96, 140, 88, 110, 132, 76, 150};
  for (auto _ : state) {
    TabFit f = fit_tabs(widths, 8, 5, 600, 54, 22);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_FitTabs8);

void BM_RememberWidgetIdFull(benchmark::State& state) {
  tk::Context ctx;
  DockRenderCtx rc;
  rc.id = 42;
  for (std::uint64_t i = 0; i < kMaxDockWidgetIds; ++i) remember_dock_widget_id(rc, ctx, i * 7919 + 1);
  std::uint64_t k = 0;
  for (auto _ : state) {
    remember_dock_widget_id(rc, ctx, (k++ % 65536) * 7919 + 1);
    benchmark::DoNotOptimize(rc.widget_ids.size());
  }
}
BENCHMARK(BM_RememberWidgetIdFull);

}  // namespace
