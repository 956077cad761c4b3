// Docking hot paths, run several times per frame while a panel is dragged:
// validating a layout, a transactional operation, and one drag frame (the
// drop preview plus the five zone-marker checks over a region). Each is
// compared with copying the same layout in the same run (BM_LayoutCopy),
// which every tried operation does at least once.
#include <benchmark/benchmark.h>

#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/targets.hpp"

namespace {
using namespace vrell;
using P = Panel;

DockNode t(Panel p) { return DockNode::tabs({p}); }
DockNode h(DockNode a, DockNode b, float r = 0.5f) {
  return DockNode::split(SplitAxis::Horizontal, SplitSize::ratio(r), std::move(a), std::move(b));
}
DockNode v(DockNode a, DockNode b, float r = 0.5f) {
  return DockNode::split(SplitAxis::Vertical, SplitSize::ratio(r), std::move(a), std::move(b));
}

// Every panel of the application placed: the largest layout that validates
// (a panel occurs once, so a valid layout holds at most eight leaves).
Layout full_layout() {
  Layout l;
  DockAreaNode dock{Side::End, {Column{{Group{{P::Console}, 0, false, 200.0f, {}}, Group{{P::History}, 0, false, {}, {}}}, 260, false, {}}}};
  l.root = h(h(v(t(P::Explorer), t(P::Library), 0.36f), v(t(P::Graph), h(t(P::View3d), t(P::View2d)), 0.52f), 0.15f),
             h(t(P::Properties), DockNode(std::move(dock)), 0.6f), 0.8f);
  return l;
}

class Viewer : public TabViewer {
 public:
  void tab_content(tk::Ui&, Panel) override {}
  std::string_view tab_title(Panel) override { return {}; }
  PanelRules tab_rules(Panel p) override { return p == P::Graph ? PanelRules{false, false, false, false, true} : PanelRules{}; }
  SizeLimits tab_size_limits(Panel p) override {
    return p == P::Graph ? SizeLimits{240, 160, 1e6f, 1e6f} : SizeLimits{120, 60, 1e6f, 1e6f};
  }
};

void BM_LayoutCopy(benchmark::State& state) {
  const Layout l = full_layout();
  for (auto _ : state) {
    Layout c = l;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_LayoutCopy);

void BM_Validate(benchmark::State& state) {
  const Layout l = full_layout();
  for (auto _ : state) benchmark::DoNotOptimize(l.validate());
}
BENCHMARK(BM_Validate);

void BM_TryApplyOp(benchmark::State& state) {
  const Layout base = full_layout();
  const DockOp op = DockOp::move_panel(P::Library, Placement::split(Zone::Bottom), P::Properties);
  for (auto _ : state) {
    Layout l = base;
    auto r = try_apply_op(l, op);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_TryApplyOp);

void BM_DragFrame(benchmark::State& state) {
  Viewer viewer;
  DockRenderCtx ctx;
  ctx.viewer = &viewer;
  ctx.style.tab_bar_height = 30;
  ctx.style.splitter_width = 6;
  ctx.style.min_panel_size = 60;
  ctx.style.edge_zones_off = false;
  ctx.layout = full_layout();
  ctx.dock_rect = {0, 0, 1600, 900};
  for (const NodeRect& nr : laid_out_node_rects(ctx, ctx.layout)) {
    const DockNode* n = node_at(*ctx.layout.root, nr.path);
    const TabsNode* tn = n != nullptr ? n->as_tabs() : nullptr;
    if (nr.tree || tn == nullptr) continue;
    DropRegion r;
    r.panel = tn->panels[0];
    r.rect = nr.rect;
    r.tab_bar = ScreenRect{nr.rect.min_x, nr.rect.min_y, nr.rect.max_x, nr.rect.min_y + 30};
    r.tabs = {{tn->panels[0], {nr.rect.min_x, nr.rect.min_y, nr.rect.min_x + 80, nr.rect.min_y + 30}}};
    r.accepts_tabs = tn->panels[0] != P::Graph;
    ctx.regions.push_back(r);
  }
  const DropRegion* under = &ctx.regions[3];
  const Point pointer{(under->rect.min_x + under->rect.max_x) * 0.5f, under->rect.max_y - 5};
  for (auto _ : state) {
    auto target = drop_preview_rect(ctx, P::Library, pointer);
    auto live = live_zone_markers(OverlayEnv{P::Library, &ctx, under, false});
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(live);
  }
}
BENCHMARK(BM_DragFrame);

}  // namespace
