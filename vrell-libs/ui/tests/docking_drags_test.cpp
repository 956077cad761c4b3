#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drops.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_drags_test {
using namespace test;
using P = Panel;

// The application's rules, plus History: movable but refusing tabs and splits.
struct DragViewer : AppLikeViewer {
  PanelRules tab_rules(Panel p) override {
    if (p == P::History) return {true, true, true, false, false};
    return AppLikeViewer::tab_rules(p);
  }
};

DockRenderCtx frame(DragViewer& v, Layout l, ScreenRect area = {0, 0, 1000, 600}) {
  DockRenderCtx ctx;
  ctx.viewer = &v;
  ctx.style.tab_bar_height = 30;
  ctx.style.splitter_width = 6;
  ctx.layout = std::move(l);
  ctx.dock_rect = area;
  return ctx;
}

// Graph | (Explorer, Library) with Properties below the graph, Console in a window.
Layout with_window() {
  Layout l = sample_layout();
  l.floating.push_back(window(tabs({P::Console}), 5, {100, 100, 300, 200}));
  return l;
}

DockOp of_kind(DockOpKind k, Panel p) { return DockOp::simple(k, p); }

TEST(DockOpChecks, LockedWorkspaceRefusesMovesFloatsAndCloses) {
  DragViewer v;
  DockRenderCtx ctx = frame(v, with_window());
  ctx.locked = true;
  const Layout& l = ctx.drawn_layout();
  DockOp native = of_kind(DockOpKind::SetNativeRect, P::Console);
  native.native = Rect{0, 0, 300, 200};
  const std::vector<DockOp> refused = {
      DockOp::move_panel(P::Explorer, Placement::tab(), P::Properties),
      DockOp::float_panel(P::Explorer, {0, 0, 300, 200}),
      of_kind(DockOpKind::ClosePanel, P::Explorer),
      DockOp::place_panel(P::Explorer, Placement::tab(), P::Properties),  // already in the layout
      of_kind(DockOpKind::SetFloatingRect, P::Console),
      DockOp::move_to(DockOpKind::MoveGroup, P::Explorer, DockDestination::place(Placement::tab(), P::Properties)),
      DockOp::move_to(DockOpKind::MoveColumn, P::Explorer, DockDestination::new_column(Side::End)),
      DockOp::move_to(DockOpKind::MoveWindow, P::Console, DockDestination::place(Placement::tab(), P::Properties)),
      of_kind(DockOpKind::CloseGroup, P::Explorer),
      of_kind(DockOpKind::CloseWindow, P::Console),
      of_kind(DockOpKind::CloseOthers, P::Explorer),
      native,
      DockOp::move_to(DockOpKind::MovePanelTo, P::Explorer, DockDestination::float_at()),
  };
  for (const DockOp& op : refused) EXPECT_FALSE(dock_op_allowed(ctx, l, op)) << dock_op_name(op.kind);
  const std::vector<DockOpKind> free = {
      DockOpKind::ActivatePanel,     DockOpKind::SetSplitSize,     DockOpKind::SetFloatingSplitSize,
      DockOpKind::SetStackEntryOpen, DockOpKind::SetStackEntryHeight, DockOpKind::SetMinimized,
      DockOpKind::SetColumnIconic,   DockOpKind::SetColumnWidth,   DockOpKind::SetPanelHeight,
      DockOpKind::SetGroupFlyoutWidth, DockOpKind::SetColumnIconicWidth, DockOpKind::SetMonitor};
  for (DockOpKind k : free) EXPECT_TRUE(dock_op_allowed(ctx, l, of_kind(k, P::Explorer))) << dock_op_name(k);
  // Clearing a native rectangle, placing a panel not yet shown as a tab, and
  // the target test of a tab beside a panel that accepts tabs all pass.
  EXPECT_TRUE(dock_op_allowed(ctx, l, of_kind(DockOpKind::SetNativeRect, P::Console)));
  EXPECT_TRUE(dock_op_allowed(ctx, l, DockOp::place_panel(P::View3d, Placement::tab(), P::Properties)));
  EXPECT_TRUE(op_allowed_by_rules(Placement::Kind::Tab, Zone::Center, ctx.panel_rules(P::Properties), false));
  EXPECT_EQ(check_op_rules(ctx, l, refused.front()), dock_op_allowed(ctx, l, refused.front()));
}

TEST(DockOpChecks, GraphAndOwnGroupTargets) {
  DragViewer v;
  Layout l = with_window();
  l.root = hsplit(tabs({P::Graph}), tabs({P::Explorer, P::History}));
  DockRenderCtx ctx = frame(v, l);
  const Layout& d = ctx.drawn_layout();
  EXPECT_FALSE(dock_op_allowed(ctx, d, DockOp::move_panel(P::Graph, Placement::split(Zone::Left), P::Explorer)));
  EXPECT_FALSE(dock_op_allowed(ctx, d, DockOp::float_panel(P::Graph, {0, 0, 300, 200})));
  EXPECT_FALSE(dock_op_allowed(ctx, d, of_kind(DockOpKind::ClosePanel, P::Graph)));
  EXPECT_FALSE(dock_op_allowed(ctx, d, DockOp::move_panel(P::Console, Placement::tab(), P::Graph)));
  EXPECT_TRUE(dock_op_allowed(ctx, d, DockOp::move_panel(P::Console, Placement::split(Zone::Left), P::Graph)));
  EXPECT_TRUE(dock_op_feasible(ctx, DockOp::move_panel(P::Console, Placement::split(Zone::Left), P::Graph)));
  // History refuses tabs; its own group moving onto it skips that test.
  const auto onto_history = [](Panel moved) {
    return DockOp::move_to(DockOpKind::MoveGroup, moved, DockDestination::place(Placement::tab(), P::History));
  };
  EXPECT_TRUE(dock_op_allowed(ctx, d, onto_history(P::Explorer)));
  EXPECT_FALSE(dock_op_allowed(ctx, d, onto_history(P::Console)));
  // A refused or failing operation is never feasible.
  EXPECT_FALSE(dock_op_feasible(ctx, DockOp::move_panel(P::Console, Placement::tab(), P::Graph)));
  EXPECT_FALSE(dock_op_feasible(ctx, of_kind(DockOpKind::ClosePanel, P::Properties)));
  EXPECT_FALSE(dock_op_trial(ctx, d, of_kind(DockOpKind::ClosePanel, P::Properties)));
  auto closed = dock_op_trial(ctx, d, of_kind(DockOpKind::ClosePanel, P::Console));
  ASSERT_TRUE(closed);
  EXPECT_TRUE(closed->floating.empty());
  EXPECT_EQ(ctx.drawn_layout(), l);  // only copies change
}

TEST(DockOpChecks, MinimumSizesOfTheResult) {
  DragViewer v;
  Layout l = with_window();
  l.floating[0].root = tabs({P::View2d});  // at least 120 x 90
  DockRenderCtx ctx = frame(v, l);
  const auto width_to = [](float w) {
    DockOp op = of_kind(DockOpKind::SetFloatingRect, P::View2d);
    op.rect = Rect{100, 100, w, 200};
    return op;
  };
  // Within 0.01 of the minimum passes; 0.01 below fails.
  struct Case {
    float from, to;
    bool feasible;
  };
  const std::vector<Case> cases = {
      {300, 120, true}, {300, 119.995f, true}, {300, 119.99f, false}, {300, 60, false},
      // Already below its minimum: keeping the size within 0.5 passes.
      {100, 99.6f, true}, {100, 100, true}, {100, 99.4f, false}};
  for (const Case& c : cases) {
    Layout start = l;
    start.floating[0].rect = {100, 100, c.from, 200};
    ctx.layout = start;
    EXPECT_EQ(dock_op_feasible(ctx, width_to(c.to)), c.feasible) << c.from << " -> " << c.to;
  }
  // Two panels side by side at their minimum with a divider that cannot
  // move: infeasible; with room to spare: feasible.
  Layout alone = root_only(tabs({P::Graph}));
  alone.floating.push_back(window(tabs({P::Explorer}), 5, {100, 100, 300, 200}));
  const DockOp beside = DockOp::move_panel(P::Explorer, Placement::split(Zone::Right), P::Graph);
  DockRenderCtx wide = frame(v, alone);
  EXPECT_TRUE(dock_op_feasible(wide, beside));
  DockRenderCtx tight = frame(v, alone, {0, 0, 366, 600});
  EXPECT_FALSE(dock_op_feasible(tight, beside));
}

TEST(DockOpChecks, ADividerAtAMinimumMovesWhenAnAncestorOfItsAxisGivesWay) {
  // Console needs 300 points: split in beside Library it gets exactly that,
  // and its right-hand divider can move left only by pushing the root
  // divider, which Explorer's room allows.
  struct WideConsole : DragViewer {
    float explorer_min = 120;
    SizeLimits tab_size_limits(Panel p) override {
      if (p == P::Console) return {300, 60, 1000000, 1000000};
      if (p == P::Explorer) return {explorer_min, 60, 1000000, 1000000};
      return DragViewer::tab_size_limits(p);
    }
  };
  WideConsole v;
  const Layout l = root_only(hsplit(tabs({P::Explorer}), tabs({P::Library, P::Console})));
  const DockOp beside = DockOp::move_panel(P::Console, Placement::split(Zone::Left), P::Library);
  DockRenderCtx ctx = frame(v, l);
  EXPECT_TRUE(dock_op_feasible(ctx, beside));
  // Explorer held at its own minimum: nothing can give way.
  v.explorer_min = 497;
  EXPECT_FALSE(dock_op_feasible(ctx, beside));
}

TEST(DockOpChecks, QueuedDragResults) {
  DragViewer v;
  DockRenderCtx ctx = frame(v, with_window());
  queue_drag_result(ctx, std::nullopt, P::Console);
  EXPECT_TRUE(ctx.ops.empty());
  // Refused and failing operations are dropped.
  queue_drag_result(ctx, DockOp::move_panel(P::Console, Placement::tab(), P::Graph), P::Console);
  queue_drag_result(ctx, of_kind(DockOpKind::ClosePanel, P::History), P::History);
  EXPECT_TRUE(ctx.ops.empty());
  EXPECT_FALSE(ctx.acted_panel);
  // A ShowPanel of a panel not in the layout is tried as its placement but
  // queued as given.
  const DockOp show = DockOp::show_panel(P::History);
  queue_drag_result(ctx, show, P::History);
  const DockOp move = DockOp::move_panel(P::Console, Placement::split(Zone::Bottom), P::Explorer);
  queue_drag_result(ctx, move, P::Console);
  EXPECT_EQ(ctx.ops, (std::vector<DockOp>{show, move}));
  EXPECT_EQ(ctx.acted_panel, P::Console);
  ctx.locked = true;
  queue_drag_result(ctx, move, P::Console);
  EXPECT_EQ(ctx.ops.size(), 2u);
}

TEST(DockZoneGeometry, ZonesStripsAndTies) {
  const ScreenRect r{0, 0, 100, 130};  // a 30-point header over a 100 x 100 body
  const std::array<bool, 4> all{true, true, true, true};
  const std::array<bool, 4> top_only{false, false, true, false};
  // On the header: Center for both finders, whatever x.
  for (float x : {0.0f, 50.0f, 100.0f}) {
    EXPECT_EQ(edge_zone_relative(r, true, all, 30, 0.33f, {x, 10}), Zone::Center);
    EXPECT_EQ(edge_zone_by_margin(r, 30, 28, {x, 10}), Zone::Center);
  }
  // Only Top allowed: Top anywhere in the body.
  for (Point p : {Point{50, 80}, Point{2, 128}, Point{98, 40}})
    EXPECT_EQ(edge_zone_relative(r, false, top_only, 30, 0.33f, p), Zone::Top);
  // Ties: Left over Right, Top over Bottom.
  EXPECT_EQ(edge_zone_relative(r, true, all, 30, 1.0f, {50, 80}), Zone::Left);
  EXPECT_EQ(edge_zone_relative(r, false, {false, false, true, true}, 30, 1.0f, {50, 80}), Zone::Top);
  EXPECT_EQ(edge_zone_relative(r, false, {false, true, false, true}, 30, 1.0f, {50, 80}), Zone::Right);
  EXPECT_EQ(edge_zone_by_margin(r, 30, 1000, {5, 35}), Zone::Left);  // the margin is a quarter: 25
  EXPECT_EQ(edge_zone_by_margin(r, 30, 1000, {50, 55}), Zone::Top);
  EXPECT_EQ(edge_zone_by_margin(r, 30, 1000, {50, 56}), Zone::Center);
  EXPECT_EQ(edge_zone_by_margin(r, 30, 1000, {50, 80}), Zone::Center);
  // Strips: at least 1 thick, at most the side; none for Center or a bad rectangle.
  EXPECT_EQ(edge_strip_rect(r, Zone::Left, 0), (ScreenRect{0, 0, 1, 130}));
  EXPECT_EQ(edge_strip_rect(r, Zone::Bottom, 4), (ScreenRect{0, 126, 100, 130}));
  EXPECT_EQ(edge_strip_rect(r, Zone::Right, 500), r);
  EXPECT_EQ(edge_strip_rect(r, Zone::Top, 4), (ScreenRect{0, 0, 100, 4}));
  EXPECT_FALSE(edge_strip_rect(r, Zone::Center, 4));
  EXPECT_FALSE(edge_strip_rect({0, 0, 0, 10}, Zone::Left, 4));
}

// Graph above (Explorer, Library): the four sides of the main tree queried
// as the whole root, 1000 x 600.
DockRenderCtx edge_frame(DragViewer& v) {
  Layout l = root_only(vsplit(tabs({P::Graph}), tabs({P::Explorer, P::Library})));
  l.floating.push_back(window(tabs({P::Console}), 5, {100, 100, 300, 200}));
  DockRenderCtx ctx = frame(v, l);
  NodeRectQuery whole{{}, {P::Graph, P::Explorer, P::Library}, ScreenRect{0, 0, 1000, 600}, false};
  ctx.node_rect_queries = std::array<NodeRectQuery, 4>{whole, whole, whole, whole};
  return ctx;
}

TEST(DockEdgeDrops, BandsCornersAndAllowedSides) {
  DragViewer v;
  DockRenderCtx ctx = edge_frame(v);
  const std::vector<Panel> console{P::Console};
  auto top = drop_candidate_at(ctx, console, false, {500, 10});
  ASSERT_TRUE(top);
  EXPECT_EQ(top->zone, Zone::Top);
  EXPECT_EQ(top->preview, (ScreenRect{0, 0, 1000, 4}));
  EXPECT_EQ(top->op, DockOp::move_panel(P::Console, Placement::edge(Zone::Top), top->anchor));
  EXPECT_FALSE(drop_candidate_at(ctx, console, false, {500, 300}));  // beyond the band
  // Left and right only with zones everywhere.
  EXPECT_FALSE(drop_candidate_at(ctx, console, false, {3, 300}));
  ctx.style.fixed_drop_zones = true;
  auto left = drop_candidate_at(ctx, console, false, {3, 300});
  ASSERT_TRUE(left);
  EXPECT_EQ(left->zone, Zone::Left);
  EXPECT_EQ(left->preview, (ScreenRect{0, 0, 250, 600}));
  // Corners: top over bottom over left over right.
  struct Corner {
    ScreenRect rect;
    Point p;
    Zone want;
  };
  for (const Corner& c : {Corner{{0, 0, 1000, 600}, {2, 2}, Zone::Top}, Corner{{0, 0, 1000, 600}, {2, 598}, Zone::Bottom},
                          Corner{{0, 0, 1000, 40}, {998, 2}, Zone::Top}, Corner{{0, 0, 1000, 600}, {998, 598}, Zone::Bottom}}) {
    for (NodeRectQuery& q : *ctx.node_rect_queries) q.rect = c.rect;
    auto got = drop_candidate_at(ctx, console, false, c.p);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->zone, c.want);
  }
}

TEST(DockEdgeDrops, BandLimitsWindowsAndAnchors) {
  DragViewer v;
  DockRenderCtx ctx = edge_frame(v);
  const std::vector<Panel> console{P::Console};
  // A node 60 points high limits the band to 15.
  for (NodeRectQuery& q : *ctx.node_rect_queries) q.rect = ScreenRect{0, 0, 1000, 60};
  EXPECT_TRUE(drop_candidate_at(ctx, console, false, {500, 15}));
  EXPECT_FALSE(drop_candidate_at(ctx, console, false, {500, 16}));
  // Over a floating window drawn this frame there is none, unless the
  // window is the dragged one's own and is skipped.
  ctx.drawn_trees.push_back(DrawnTree{{P::Console}, {400, 0, 700, 50}, {400, 0, 700, 50}});
  EXPECT_FALSE(drop_candidate_at(ctx, console, false, {500, 10}));
  EXPECT_TRUE(drop_candidate_at(ctx, console, true, {500, 10}));
  ctx.drawn_trees.clear();
  // A query whose panels the drop would not wrap refuses every anchor.
  for (NodeRectQuery& q : *ctx.node_rect_queries) q.panels = {P::Graph};
  EXPECT_FALSE(drop_candidate_at(ctx, console, false, {500, 10}));
  // Nothing to dock beside: every root panel is dragged.
  DockRenderCtx lone = edge_frame(v);
  lone.layout.root = tabs({P::Explorer});
  (*lone.node_rect_queries)[0].panels = {P::Explorer};
  EXPECT_FALSE(drop_candidate_at(lone, std::vector<Panel>{P::Explorer}, false, {500, 10}));
  // Locked: nothing moves.
  ctx = edge_frame(v);
  ctx.locked = true;
  EXPECT_FALSE(drop_candidate_at(ctx, console, false, {500, 10}));
  // A group drag moves the lead panel's group.
  ctx.locked = false;
  Layout two = ctx.layout;
  two.floating[0].root = tabs({P::Console, P::History});
  ctx.layout = two;
  const std::vector<Panel> group{P::Console, P::History};
  auto g = drop_candidate_at(ctx, group, true, {500, 590});
  ASSERT_TRUE(g);
  EXPECT_EQ(g->op, DockOp::move_to(DockOpKind::MoveGroup, P::Console,
                                   DockDestination::place(Placement::edge(Zone::Bottom), g->anchor)));
}

}  // namespace docking_drags_test
}  // namespace vrell
