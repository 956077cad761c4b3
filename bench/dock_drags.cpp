// Checks made for each candidate of each frame of a dock drag, on the
// default workspace in a 1600 x 938 dock area with the application's rules
// and sizes: the fit check of moving the 2D view below the 3D view, and the
// edge docking at the pointer along the top of the main tree.
#include <benchmark/benchmark.h>

#include "gui/docking/app_docking.hpp"
#include "vrell-libs/ui/docking/render/dock_drops.hpp"

namespace {
using namespace vrell;

struct DragBench {
  olv::gui::DockAppState app;
  olv::gui::AppTabViewer viewer{app};
  tk::Context toolkit;
  DockRenderCtx ctx;
  DragBench() {
    app.dock.workspace = olv::gui::default_workspace();
    ctx.viewer = &viewer;
    ctx.style = olv::gui::app_dock_style(toolkit);
    ctx.layout = app.dock.workspace.layout;
    ctx.dock_rect = {0, 54, 1600, 992};
  }
};

void BM_DockOpFeasible(benchmark::State& state) {
  DragBench b;
  const DockOp op = DockOp::move_panel(Panel::View2d, Placement::split(Zone::Bottom), Panel::View3d);
  if (!dock_op_feasible(b.ctx, op)) state.SkipWithError("the move is not feasible");
  for (auto _ : state) benchmark::DoNotOptimize(dock_op_feasible(b.ctx, op));
}
BENCHMARK(BM_DockOpFeasible)->Unit(benchmark::kMicrosecond);

void BM_EdgeDropCandidate(benchmark::State& state) {
  DragBench b;
  std::vector<Panel> all;
  if (b.ctx.layout.root) b.ctx.layout.root->collect_panels(all);
  NodeRectQuery whole{{}, all, b.ctx.dock_rect, false};
  b.ctx.node_rect_queries = std::array<NodeRectQuery, 4>{whole, whole, whole, whole};
  const std::vector<Panel> dragged{Panel::View2d};
  if (!drop_candidate_at(b.ctx, dragged, false, {800, 60})) state.SkipWithError("no edge docking at the top");
  for (auto _ : state) benchmark::DoNotOptimize(drop_candidate_at(b.ctx, dragged, false, {800, 60}));
}
BENCHMARK(BM_EdgeDropCandidate)->Unit(benchmark::kMicrosecond);

}  // namespace
