// Checks made for each candidate of each frame of a dock drag, on the
// default workspace in a 1600 x 938 dock area with the application's rules
// and sizes: the fit check of moving the 2D view below the 3D view, the
// edge docking at the pointer along the top of the main tree, the drop
// target of a dragged tab group over the 3D view's lower third, and a whole
// headless frame while the 2D view's tab hovers there (drop target,
// preview and overlay included).
#include <benchmark/benchmark.h>

#include "gui/docking/app_docking.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_drops.hpp"
#include "vrell-libs/ui/docking/render/dock_overlays.hpp"
#include "vrell-libs/ui/docking/render/dock_services.hpp"
#include "vrell-libs/ui/docking/render/dock_targets.hpp"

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

// The groups of the laid-out root tree as the tab bars record them: the
// group's rectangle with its bar along the top.
void add_drawn_groups(DragBench& b) {
  const Layout& l = b.ctx.layout;
  for (const NodeRect& nr : laid_out_node_rects(b.ctx, l)) {
    if (nr.tree || !l.root) continue;
    const DockNode* n = node_at(*l.root, nr.path);
    const TabsNode* t = n != nullptr ? n->as_tabs() : nullptr;
    if (t == nullptr || t->panels.empty()) continue;
    DropRegion r;
    r.rect = nr.rect;
    r.tab_bar = ScreenRect{nr.rect.min_x, nr.rect.min_y, nr.rect.max_x, nr.rect.min_y + b.ctx.style.tab_bar_height};
    float x = nr.rect.min_x;
    for (Panel p : t->panels) {
      r.tabs.push_back({p, {x, nr.rect.min_y, x + 90, nr.rect.min_y + b.ctx.style.tab_bar_height}});
      x += 90;
    }
    r.panel = t->panels.front();
    b.ctx.regions.push_back(std::move(r));
  }
}

void BM_ResolveDropTarget(benchmark::State& state) {
  DragBench b;
  add_drawn_groups(b);
  DragSource src;
  src.kind = 1;
  src.panel = Panel::View2d;
  src.carried = {Panel::View2d};
  std::optional<ScreenRect> from;
  if (const Layout& drawn = b.ctx.drawn_layout(); drawn.root)
    for (const LeafPanelRect& box : panel_rects_of_tree(*drawn.root, b.ctx.dock_rect, b.ctx))
      if (box.first == Panel::View2d) from = box.rect;
  if (!from) state.SkipWithError("the 2D view is not laid out");
  src.source_rect = from.value_or(ScreenRect{});
  src.grab_point = src.start = {800, 531};
  if (!resolve_drop_target(b.ctx, src, {513, 880})) state.SkipWithError("no target over the 3D view");
  for (auto _ : state) benchmark::DoNotOptimize(resolve_drop_target(b.ctx, src, {513, 880}));
}
BENCHMARK(BM_ResolveDropTarget)->Unit(benchmark::kMicrosecond);

void BM_DragHoverFrame(benchmark::State& state) {
  olv::gui::DockAppState app;
  app.dock.workspace = olv::gui::default_workspace();
  tk::testing::Harness h({1600, 960});
  auto frame = [&](tk::Context& ctx) {
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("dock-area"), {{0, 54}, {1600, 938}});
    olv::gui::show_dock_area(app, ui);
  };
  h.run_idle(3, frame);
  h.move({800, 531});
  h.step(frame);
  h.press({800, 531});
  h.step(frame);
  for (float t : {0.1f, 0.5f, 1.0f}) {
    h.move({800 + (513 - 800) * t, 531 + (880 - 531) * t});
    h.step(frame);
  }
  if (h.ctx().dragged_id().is_null()) state.SkipWithError("no tab drag while the tab hovers");
  float x = 513;
  for (auto _ : state) {
    x = x == 513 ? 514 : 513;
    h.move({x, 880});
    h.step(frame);
  }
}
BENCHMARK(BM_DragHoverFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
