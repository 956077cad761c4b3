#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/filter.hpp"
#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_services.hpp"
#include "vrell-libs/ui/docking/targets.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_targets_test {
using namespace test;
using P = Panel;

// Rules and sizes like the application's, the floating size the library's.
struct TestViewer : AppLikeViewer {
  TestViewer() { library_floating_size = true; }
};

DockStyle app_style() {
  DockStyle s;
  s.tab_bar_height = 30;
  s.splitter_width = 6;
  s.min_panel_size = 60;
  s.edge_zones_off = false;
  return s;
}

DropRegion region(Panel p, ScreenRect r, std::vector<TabSlot> tabs = {}, std::optional<ScreenRect> bar = {}) {
  DropRegion d;
  d.panel = p;
  d.rect = r;
  d.tabs = tabs.empty() ? std::vector<TabSlot>{{p, {}}} : std::move(tabs);
  d.tab_bar = bar;
  return d;
}

TEST(DockGeometry, NodeSizeLimits) {
  TestViewer v;
  const DockStyle s = app_style();
  EXPECT_EQ(node_size_limits(tabs({P::Graph}), s, v), (SizeLimits{240, 160, 1000000, 1000000}));
  EXPECT_EQ(node_size_limits(tabs({P::Explorer, P::Library}), s, v), (SizeLimits{120, 90, 1000000, 1000000}));
  EXPECT_EQ(node_size_limits(hsplit(tabs({P::Explorer}), tabs({P::Library})), s, v).min_w, 246);
  const SizeLimits vs = node_size_limits(vsplit(tabs({P::Explorer}), tabs({P::Library})), s, v);
  EXPECT_EQ(vs.min_h, 186);
  EXPECT_EQ(vs.max_h, 1000000);
  StackNode st{{StackEntry{P::Explorer, false, std::nullopt}, StackEntry{P::Library, true, std::nullopt}}};
  EXPECT_EQ(node_size_limits(DockNode(st), s, v).min_h, 30 + 30 + 60);

  DockAreaNode d{Side::End, {Column{{Group{{P::Console}, 0, false, std::nullopt, std::nullopt}}, 300, true, std::nullopt}}};
  EXPECT_EQ(node_size_limits(DockNode(d), s, v).min_w, 60);  // 36 raised to the panel floor
  EXPECT_EQ(dock_columns_width(d.columns, s), 36);
  d.columns[0].iconic_width = 500;
  EXPECT_EQ(dock_columns_width(d.columns, s), 240);
  d.columns[0].iconic = false;
  // Too narrow for the other side's minimum: the dock gets nothing.
  auto split = dock_column_split_layout(Side::End, d.columns, tabs({P::Graph}), {0, 0, 200, 100}, s, v);
  EXPECT_EQ(split.dock.width(), 0);
  auto wide = dock_column_split_layout(Side::Start, d.columns, tabs({P::Graph}), {0, 0, 1000, 100}, s, v);
  EXPECT_EQ(wide.dock, (ScreenRect{0, 0, 300, 100}));
  EXPECT_EQ(wide.other, (ScreenRect{306, 0, 1000, 100}));
}

TEST(DockGeometry, ZonesAndMarkers) {
  const ScreenRect r{0, 0, 100, 300};
  const std::array<bool, 4> all{true, true, true, true};
  EXPECT_EQ(edge_zone_relative(r, true, all, 0, 0.33333334f, {10, 150}), Zone::Left);
  EXPECT_EQ(edge_zone_relative(r, true, all, 0, 0.33333334f, {50, 150}), Zone::Center);
  // Refusing tabs: the nearest allowed edge wins at any distance.
  EXPECT_EQ(edge_zone_relative(r, false, {false, true, false, false}, 0, 0.3f, {1, 150}), Zone::Right);
  EXPECT_FALSE(edge_zone_relative(r, false, {false, false, false, false}, 0, 0.3f, {1, 150}));
  // Ties go to the earlier edge; a threshold above 0.5 acts as 0.5.
  EXPECT_EQ(edge_zone_relative({0, 0, 100, 100}, true, all, 0, 0.9f, {50, 50}), Zone::Left);
  // Margin mode: 25 points in a 100 x 300 region, not 40.
  EXPECT_EQ(edge_zone_by_margin(r, 0, 40, {25, 150}), Zone::Left);
  EXPECT_EQ(edge_zone_by_margin(r, 0, 40, {26, 150}), Zone::Center);
  EXPECT_EQ(edge_strip_rect(r, Zone::Right, 4), (ScreenRect{96, 0, 100, 300}));
  auto corners = edge_zone_rects(r, Zone::Center, 20, 40);
  ASSERT_TRUE(corners);
  EXPECT_EQ((*corners)[0], (Point{25, 45}));
  EXPECT_EQ(split_size_from_divider(SplitKind::FixedSecond, 150, 100), (SplitSize{SplitKind::FixedSecond, 0}));
  EXPECT_FALSE(split_size_from_divider(SplitKind::Ratio, 10, 0));
}

TEST(DockTargets, RegionsAndTabs) {
  const DockStyle style = app_style();
  const DropZoneSettings s = drop_zone_settings(style);
  // The shared border belongs to the region recorded later.
  std::vector<DropRegion> two{region(P::Explorer, {0, 0, 100, 100}), region(P::Library, {100, 0, 200, 100})};
  auto t = drop_target_at(two, P::Console, s, s.edge_mask, {100, 50});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->target_panel, P::Library);

  const std::vector<TabSlot> tab_slots{{P::Explorer, {0, 0, 60, 20}}, {P::Library, {60, 0, 120, 20}}};
  std::vector<DropRegion> bar{region(P::Explorer, {0, 0, 200, 100}, tab_slots, ScreenRect{0, 0, 200, 20})};
  struct Case {
    float x;
    std::optional<Panel> before;
    float marker_min;
  };
  // On a tab's exact middle the item goes after that tab.
  const Case cases[] = {{10, P::Explorer, 0}, {30, P::Library, 59}, {150, std::nullopt, 119}};
  for (const Case& c : cases) {
    auto tt = drop_target_at(bar, P::Console, s, s.edge_mask, {c.x, 10});
    ASSERT_TRUE(tt) << c.x;
    EXPECT_EQ(tt->location, Placement::tab(c.before)) << c.x;
    ASSERT_TRUE(tt->marker);
    EXPECT_EQ(tt->marker->min_x, c.marker_min) << c.x;
    EXPECT_EQ(tt->marker->width(), 2.0f);
    EXPECT_FALSE(tt->no_op);
  }
  // Dropping the first tab before the second one changes nothing.
  EXPECT_TRUE(drop_target_at(bar, P::Explorer, s, s.edge_mask, {65, 10})->no_op);
  // A tab bar of a region refusing tabs takes no drop.
  bar[0].accepts_tabs = false;
  EXPECT_FALSE(drop_target_at(bar, P::Console, s, s.edge_mask, {30, 10}));

  // Over its own region: edges give nothing, the centre is a no-op.
  std::vector<DropRegion> own{region(P::Explorer, {0, 0, 300, 300})};
  EXPECT_FALSE(drop_target_at(own, P::Explorer, s, s.edge_mask, {5, 150}));
  auto centre = drop_target_at(own, P::Explorer, s, s.edge_mask, {150, 150});
  ASSERT_TRUE(centre);
  EXPECT_TRUE(centre->no_op);

  // Margin mode splits at the half rect.
  DockStyle fixed = style;
  fixed.fixed_drop_zones = true;
  const DropZoneSettings m = drop_zone_settings(fixed);
  auto edge = drop_target_at(std::vector<DropRegion>{region(P::Library, {0, 0, 100, 300})}, P::Console, m, m.edge_mask,
                             {20, 150});
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->location, Placement::split(Zone::Left));
  EXPECT_EQ(edge->preview, (ScreenRect{0, 0, 50, 300}));
  EXPECT_FALSE(drop_target_at(two, P::Console, s, s.edge_mask, {NAN, 5}));
}

DockRenderCtx frame(TestViewer& v, Layout l) {
  DockRenderCtx ctx;
  ctx.viewer = &v;
  ctx.style = app_style();
  ctx.layout = std::move(l);
  ctx.dock_rect = {0, 0, 1000, 600};
  return ctx;
}

TEST(DockTargets, DropOperationsPerViewport) {
  TestViewer v;
  DockRenderCtx ctx = frame(v, root_only(hsplit(tabs({P::Graph}), tabs({P::Explorer, P::Library}))));
  ctx.viewports[1].regions = {region(P::Explorer, {503, 0, 1000, 600}, {{P::Explorer, {503, 0, 560, 30}}, {P::Library, {560, 0, 620, 30}}},
                                     ScreenRect{503, 0, 1000, 30})};
  EXPECT_FALSE(panel_drop_op_in_viewport(ctx, 2, P::Library, {0, 0}, {700, 300}).found);
  // Within 2 points of the drag start nothing happens, whatever the target.
  auto near = panel_drop_op_in_viewport(ctx, 1, P::Library, {990, 300}, {991, 301});
  EXPECT_TRUE(near.found);
  EXPECT_FALSE(near.op);
  auto edge = panel_drop_op_in_viewport(ctx, 1, P::Library, {700, 10}, {990, 300});
  ASSERT_TRUE(edge.op);
  EXPECT_EQ(*edge.op, DockOp::move_panel(P::Library, Placement::split(Zone::Right), P::Explorer));
  EXPECT_TRUE(ctx.regions.empty());  // the viewport's regions were swapped back
  // The group moved onto its own region is carried, so there is no target.
  DragSource group{1, P::Library, {P::Explorer, P::Library}, {700, 10}};
  auto none = drop_op_in_viewport(ctx, 1, group, {990, 300});
  EXPECT_TRUE(none.found);
  EXPECT_FALSE(none.op);
}

TEST(DockTargets, LiveZonesAndSizedSplits) {
  TestViewer v;
  // A narrow Explorer beside the graph: a plain split would leave both
  // halves at their minimum with a divider that cannot move, so the drop
  // becomes a sized split that keeps both halves at least their minimum.
  Layout l = root_only(hsplit(tabs({P::Graph}), tabs({P::Explorer}), 0.85f));
  l.floating.push_back(window(tabs({P::Library}), 5, {100, 100, 300, 200}));
  DockRenderCtx ctx = frame(v, l);
  const DropRegion explorer = region(P::Explorer, {851, 0, 1000, 600}, {{P::Explorer, {851, 0, 900, 30}}},
                                     ScreenRect{851, 0, 1000, 30});
  ctx.regions = {explorer};
  EXPECT_FALSE(dock_op_feasible(ctx, DockOp::move_panel(P::Library, Placement::split(Zone::Left), P::Explorer)));
  auto t = drop_preview_rect(ctx, P::Library, {855, 300});
  ASSERT_TRUE(t);
  ASSERT_EQ(t->location.kind, Placement::Kind::SplitSized);
  EXPECT_EQ(t->location.zone, Zone::Left);
  Layout after = l;
  ASSERT_TRUE(try_apply_op(after, DockOp::move_panel(P::Library, t->location, P::Explorer)));
  DockRenderCtx next = frame(v, after);
  const std::vector<LeafPanelRect> boxes = panel_rects_of_tree(*after.root, next.dock_rect, next);
  for (Panel p : {P::Explorer, P::Library}) {
    const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const LeafPanelRect& b) { return b.first == p; });
    ASSERT_NE(box, boxes.end()) << panel_name(p);
    EXPECT_GE(box->rect.width(), 120 - 0.01f) << panel_name(p);
  }

  // The graph refuses tabs: its region offers edges only, never the centre.
  const DropRegion graph = region(P::Graph, {0, 0, 845, 600});
  DropRegion graph_region = graph;
  graph_region.accepts_tabs = false;
  ctx.regions = {graph_region};
  auto live = live_zone_markers(OverlayEnv{P::Library, &ctx, &graph_region, false});
  std::vector<Zone> zones;
  for (const LiveZone& z : live) zones.push_back(z.zone);
  EXPECT_EQ(zones, (std::vector<Zone>{Zone::Left, Zone::Right, Zone::Top, Zone::Bottom}));
  // Under the frame lock nothing may move.
  ctx.locked = true;
  EXPECT_TRUE(live_zone_markers(OverlayEnv{P::Library, &ctx, &graph_region, false}).empty());

  // A dragged group: a region that shows one of its panels is its own
  // (a tab that changes nothing); beside the graph it may go on every side.
  ctx.locked = false;
  DragSource group;
  group.kind = 1;
  group.panel = P::Library;
  group.carried = {P::Library};
  const auto own = source_drop_preview(ctx, group, region(P::Library, {100, 100, 400, 300}), {250, 200});
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->no_op);
  EXPECT_EQ(own->location.kind, Placement::Kind::Tab);
  std::vector<Zone> group_zones;
  for (const LiveZone& z : live_zone_markers_for_source(ctx, group, graph_region)) group_zones.push_back(z.zone);
  EXPECT_EQ(group_zones, (std::vector<Zone>{Zone::Left, Zone::Right, Zone::Top, Zone::Bottom}));
}

TEST(DockFilter, KeepsPassingPanels) {
  TestViewer v;
  DockNode tree = hsplit(vsplit(tabs({P::Explorer}), tabs({P::Library})), vsplit(tabs({P::Graph, P::Console}, 1), tabs({P::History})));
  SplitPathMap all;
  auto same = filter_dock_tree(tree, {}, {}, PanelFilter{}, v, all);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, tree);
  EXPECT_EQ(all.size(), 3u);
  EXPECT_EQ(all.at(NodePath{1}), (NodePath{1}));
  SplitPathMap map;
  PanelFilter f{2, [](Panel p) { return p == P::History; }};
  auto kept = filter_dock_tree(tree, {}, {}, f, v, map);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, vsplit(tabs({P::Graph}, 0), tabs({P::History})));
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(NodePath{}), (NodePath{1}));
  EXPECT_FALSE(filter_dock_tree(tabs({P::Console}), {}, {}, PanelFilter{1, {}}, v, map));
}

}  // namespace docking_targets_test
}  // namespace vrell
