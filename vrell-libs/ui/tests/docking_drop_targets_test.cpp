#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_targets.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_drop_targets_test {
using namespace test;
using P = Panel;

DockStyle app_style() {
  DockStyle s;
  s.tab_bar_height = 30;
  s.splitter_width = 6;
  s.min_panel_size = 60;
  s.edge_zones_off = false;
  s.dock_on_release = false;
  return s;
}

// A drawn group: tabs 60 wide along a 30-point bar (none for the graph,
// which is drawn without one and refuses tabs).
DropRegion group_region(const std::vector<Panel>& panels, const ScreenRect& r) {
  DropRegion d;
  d.rect = r;
  d.panel = panels.front();
  for (std::size_t i = 0; i < panels.size(); ++i)
    d.tabs.push_back({panels[i], {r.min_x + 60.0f * static_cast<float>(i), r.min_y,
                                  r.min_x + 60.0f * static_cast<float>(i + 1), r.min_y + 30}});
  if (panels.front() == P::Graph) {
    d.accepts_tabs = false;
    d.tabs.front().rect = empty_screen_rect();
  } else {
    d.tab_bar = ScreenRect{r.min_x, r.min_y, r.max_x, r.min_y + 30};
  }
  return d;
}

// A frame as the render entry leaves it for the drop code: the places of
// the panels and one region per tab group of the visible trees, floating
// windows last.
DockRenderCtx frame(AppLikeViewer& v, Layout l, ScreenRect area = {0, 0, 1000, 600}) {
  DockRenderCtx ctx;
  ctx.viewer = &v;
  ctx.style = app_style();
  ctx.layout = std::move(l);
  ctx.dock_rect = area;
  ctx.screen_rect = {0, 0, 1600, 1000};
  const Layout& d = ctx.drawn_layout();
  for (Panel p : d.panels())
    if (auto a = d.find_panel(p)) ctx.panel_places.emplace(p, *a);
  for (const NodeRect& nr : layout_node_rects(ctx, d)) {
    const DockNode* n = nr.tree ? node_at(d.floating[*nr.tree].root, nr.path) : node_at(*d.root, nr.path);
    if (const TabsNode* t = n != nullptr ? n->as_tabs() : nullptr) ctx.regions.push_back(group_region(t->panels, nr.rect));
  }
  return ctx;
}

const DropRegion& region_of(const DockRenderCtx& ctx, Panel p) {
  for (const DropRegion& r : ctx.regions)
    for (const TabSlot& t : r.tabs)
      if (t.panel == p) return r;
  ADD_FAILURE() << "no region of " << panel_name(p);
  return ctx.regions.front();
}

// Graph | (Explorer, Library) at 0.7, Console alone in a window at (100, 100).
Layout base() {
  Layout l = root_only(hsplit(tabs({P::Graph}), tabs({P::Explorer, P::Library}), 0.7f));
  l.floating.push_back(window(tabs({P::Console}), 5, {100, 100, 300, 200}));
  return l;
}

DragSource source(std::uint8_t kind, Panel p, std::vector<Panel> carried, Point grab = {150, 110}) {
  DragSource s;
  s.kind = kind;
  s.panel = p;
  s.carried = std::move(carried);
  s.start = grab;
  s.grab_point = grab;
  s.source_rect = {100, 100, 400, 300};
  return s;
}

float leaf_width(AppLikeViewer& v, const Layout& l, Panel p) {
  DockRenderCtx ctx = frame(v, l);
  return region_of(ctx, p).rect.width();
}

TEST(DockDropTargets, TabBarThenEdgeBandThenWindowZones) {
  AppLikeViewer v;
  DockRenderCtx ctx = frame(v, base());
  const NodeRectQuery whole{{}, {P::Graph, P::Explorer, P::Library}, ScreenRect{0, 0, 1000, 600}, false};
  ctx.node_rect_queries = std::array<NodeRectQuery, 4>{whole, whole, whole, whole};
  const ScreenRect explorer = region_of(ctx, P::Explorer).rect;
  const DragSource console = source(1, P::Console, {P::Console});  // the whole window: its own places pass
  struct Case {
    Point p;
    Placement::Kind kind;
    Zone zone;
  };
  // A tab bar inside the top band wins; the band beats the graph's zones;
  // below the band the graph's nearest edge (it takes no tabs).
  const std::vector<Case> cases = {{{explorer.min_x + 130, 10}, Placement::Kind::Tab, Zone::Center},
                                   {{300, 10}, Placement::Kind::Edge, Zone::Top},
                                   {{200, 400}, Placement::Kind::Split, Zone::Left},
                                   {{explorer.max_x - 5, 300}, Placement::Kind::Split, Zone::Right}};
  for (const Case& c : cases) {
    auto t = resolve_drop_target(ctx, console, c.p);
    ASSERT_TRUE(t) << c.p.x << "," << c.p.y;
    EXPECT_EQ(t->location.kind, c.kind) << c.p.x << "," << c.p.y;
    EXPECT_EQ(t->location.zone, c.zone) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(t->no_op);
    auto single = drop_preview_rect(ctx, P::Console, c.p);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->location.kind, c.kind);
  }
  auto edge = resolve_drop_target(ctx, console, {300, 10});
  EXPECT_EQ(edge->preview, (ScreenRect{0, 0, 1000, 4}));
  EXPECT_EQ(source_move_op(1, P::Console, *edge),
            DockOp::move_to(DockOpKind::MoveGroup, P::Console,
                            DockDestination::place(Placement::edge(Zone::Top), edge->target_panel)));
  // The tab bar's target inserts before the tab under the pointer's half.
  auto tab = resolve_drop_target(ctx, console, {explorer.min_x + 20, 10});
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->location.before, P::Explorer);
  // Outside every window and band: none.
  ctx.node_rect_queries.reset();
  EXPECT_FALSE(resolve_drop_target(ctx, console, {1200, 300}));
  EXPECT_FALSE(drop_preview_rect(ctx, P::Console, {1200, 300}));
  EXPECT_FALSE(drop_preview_rect(ctx, P::Console, {NAN, 300}));
}

TEST(DockDropTargets, ZoneSettingsOfTheStyle) {
  AppLikeViewer v;
  DockRenderCtx ctx = frame(v, base());
  const ScreenRect explorer = region_of(ctx, P::Explorer).rect;
  const Point near_left{explorer.min_x + 39, 300}, farther{explorer.min_x + 41, 300};
  // Zones everywhere: a depth of 40 on all four edges, whatever the switches.
  ctx.style.fixed_drop_zones = true;
  ctx.style.edge_zones = {false, false, false, false};
  auto left = drop_preview_rect(ctx, P::Console, near_left);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->location, Placement::split(Zone::Left));
  auto centre = drop_preview_rect(ctx, P::Console, farther);
  ASSERT_TRUE(centre);
  EXPECT_EQ(centre->location, Placement::split(Zone::Center));  // never resized
  EXPECT_EQ(centre->preview, explorer);
  // No edge zones: only placements as a tab.
  ctx.style.fixed_drop_zones = false;
  ctx.style.edge_zones_off = true;
  auto tab = drop_preview_rect(ctx, P::Console, {explorer.min_x + 2, 300});
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->location, Placement::split(Zone::Center));
}

TEST(DockDropTargets, SqueezedEdgeDropsAreSizedOrBecomeTabs) {
  AppLikeViewer v;
  Layout l = root_only(hsplit(tabs({P::Graph}), tabs({P::Explorer}), 0.85f));
  l.floating.push_back(window(tabs({P::Library}), 5, {100, 100, 300, 200}));
  DockRenderCtx ctx = frame(v, l);
  const ScreenRect explorer = region_of(ctx, P::Explorer).rect;
  const Point at_left{explorer.min_x + 3, 300};
  ASSERT_FALSE(dock_op_feasible(ctx, DockOp::move_panel(P::Library, Placement::split(Zone::Left), P::Explorer)));
  // The floating panel keeps its present width (300) beside Explorer.
  auto t = drop_preview_rect(ctx, P::Library, at_left);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->location.kind, Placement::Kind::SplitSized);
  EXPECT_EQ(t->location.zone, Zone::Left);
  Layout after = l;
  ASSERT_TRUE(try_apply_op(after, DockOp::move_panel(P::Library, t->location, P::Explorer)));
  EXPECT_NEAR(leaf_width(v, after, P::Library), 300, 0.5f);
  EXPECT_NEAR(leaf_width(v, after, P::Explorer), explorer.width(), 0.5f);
  // Without a known extent it gets its minimum plus one.
  ctx.panel_places.erase(P::Library);
  auto least = drop_preview_rect(ctx, P::Library, at_left);
  ASSERT_TRUE(least);
  after = l;
  ASSERT_TRUE(try_apply_op(after, DockOp::move_panel(P::Library, least->location, P::Explorer)));
  EXPECT_NEAR(leaf_width(v, after, P::Library), 121, 0.5f);
  // The same for a dragged group that is the whole window.
  DockRenderCtx again = frame(v, l);
  auto group = resolve_drop_target(again, source(1, P::Library, {P::Library}), at_left);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->location.kind, Placement::Kind::SplitSized);
  // No split can give room: a tab in the window under the pointer.
  Layout narrow = root_only(tabs({P::Explorer}));
  narrow.floating.push_back(window(tabs({P::Library}), 5, {100, 100, 300, 200}));
  DockRenderCtx tight = frame(v, narrow, {0, 0, 200, 600});
  auto tab = drop_preview_rect(tight, P::Library, {3, 300});
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->location, Placement::split(Zone::Center));
  EXPECT_EQ(tab->target_panel, P::Explorer);
}

TEST(DockDropTargets, OwnWindowsLockAndDockedWindows) {
  AppLikeViewer v;
  // A window dragged over itself, nothing beneath: none.
  DockRenderCtx ctx = frame(v, base());
  const DropRegion own = region_of(ctx, P::Console);
  ctx.regions = {own};
  EXPECT_FALSE(resolve_drop_target(ctx, source(0, P::Console, {P::Console}), {200, 200}));
  // A group over the floating window it belongs to (not the whole window):
  // a tab at no position, previewing the window, unchanged.
  Layout split = base();
  split.floating[0].root = hsplit(tabs({P::Console}), tabs({P::History}));
  ctx = frame(v, split);
  const DragSource console = source(1, P::Console, {P::Console});
  const ScreenRect console_rect = region_of(ctx, P::Console).rect;
  const Point inside{console_rect.min_x + 40, 250};
  auto t = resolve_drop_target(ctx, console, inside);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->location, Placement::tab());
  EXPECT_EQ(t->preview, console_rect);
  EXPECT_TRUE(t->no_op);
  EXPECT_EQ(t->target_panel, P::Console);
  // Locked: moves are refused, unchanged targets stay.
  ctx.locked = true;
  EXPECT_TRUE(resolve_drop_target(ctx, console, inside));
  const ScreenRect explorer = region_of(ctx, P::Explorer).rect;
  EXPECT_FALSE(resolve_drop_target(ctx, console, {explorer.min_x + 130, 10}));
  EXPECT_FALSE(resolve_drop_target(ctx, console, {explorer.max_x - 5, 300}));
  // A floating window joins or docks beside a docked panel only while the
  // render entry allows it; the tab bar is not gated.
  ctx = frame(v, base());
  const DragSource win = source(0, P::Console, {P::Console});
  const Point right{explorer.max_x - 5, 300}, middle{(explorer.min_x + explorer.max_x) / 2, 300};
  EXPECT_FALSE(resolve_drop_target(ctx, win, right));
  EXPECT_FALSE(resolve_drop_target(ctx, win, middle));
  EXPECT_TRUE(resolve_drop_target(ctx, win, {explorer.min_x + 130, 10}));
  ctx.window_dock_enabled = true;
  EXPECT_TRUE(resolve_drop_target(ctx, win, right));
  EXPECT_FALSE(resolve_drop_target(ctx, win, middle));
  ctx.window_tab_enabled = true;
  auto join = resolve_drop_target(ctx, win, middle);
  ASSERT_TRUE(join);
  EXPECT_EQ(join->location, Placement::split(Zone::Center));
  // The graph takes no tabs: the window never joins its group.
  EXPECT_NE(resolve_drop_target(ctx, win, {300, 300})->location.zone, Zone::Center);
}

TEST(DockDropTargets, FloatingWindowAtSkipsUnusableAndOwnWindows) {
  AppLikeViewer v;
  DockRenderCtx ctx = frame(v, base());
  ctx.regions = {group_region({P::Explorer}, {0, 0, 100, 100}), group_region({P::Library}, {20, 20, 120, 120}),
                 group_region({P::Console}, {50, 50, 50, 90}), group_region({P::History}, {40, 40, 2000040, 90})};
  const DragSource group = source(1, P::Explorer, {P::Explorer});
  const DropRegion* w = floating_window_at(ctx, group, {60, 60});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->panel, P::Library);  // drawn last of the usable ones
  // A dragged window skips its own.
  const DropRegion* past = floating_window_at(ctx, source(0, P::Library, {P::Library}), {60, 60});
  ASSERT_NE(past, nullptr);
  EXPECT_EQ(past->panel, P::Explorer);
  EXPECT_EQ(floating_window_at(ctx, group, {500, 500}), nullptr);
}

TEST(DockReleasedSources, PlacesIntoTargetsAndFloatingWindows) {
  AppLikeViewer v;
  DockRenderCtx ctx = frame(v, base());
  const ScreenRect explorer = region_of(ctx, P::Explorer).rect;
  const Point bar{explorer.min_x + 130, 10};
  // A release 1.5 points from the press does nothing.
  drop_dragged_source(ctx, source(1, P::Console, {P::Console}, {bar.x - 1.5f, bar.y}), false, bar);
  EXPECT_TRUE(ctx.ops.empty());
  // Onto a target: the move of the source.
  const DragSource console = source(1, P::Console, {P::Console});
  drop_dragged_source(ctx, console, false, bar);
  ASSERT_EQ(ctx.ops.size(), 1u);
  EXPECT_EQ(ctx.ops[0].kind, DockOpKind::MoveGroup);
  EXPECT_EQ(ctx.ops[0].destination.placement.kind, Placement::Kind::Tab);
  // Floating-only ignores the target and floats at the pointer.
  ctx.ops.clear();
  drop_dragged_source(ctx, console, true, bar);
  ASSERT_EQ(ctx.ops.size(), 1u);
  EXPECT_EQ(ctx.ops[0].destination.kind, DockDestination::Kind::Float);
  EXPECT_EQ(ctx.float_point, (std::pair{P::Console, bar}));
  // A docked group over its own place does nothing.
  ctx.ops.clear();
  drop_dragged_source(ctx, source(1, P::Library, {P::Explorer, P::Library}), false, {explorer.max_x - 5, 300});
  EXPECT_TRUE(ctx.ops.empty());
  // A group over the floating window it belongs to floats out of it.
  Layout split = base();
  split.floating[0].root = hsplit(tabs({P::Console}), tabs({P::History}));
  DockRenderCtx in_window = frame(v, split);
  const ScreenRect console_rect = region_of(in_window, P::Console).rect;
  drop_dragged_source(in_window, console, false, {console_rect.min_x + 40, 250});
  ASSERT_EQ(in_window.ops.size(), 1u);
  EXPECT_EQ(in_window.ops[0].kind, DockOpKind::MoveGroup);
  EXPECT_EQ(in_window.ops[0].destination.kind, DockDestination::Kind::Float);
  // Free space floats only with the style's switch.
  in_window.ops.clear();
  in_window.style.float_on_empty_drop = false;
  in_window.regions.clear();
  drop_dragged_source(in_window, source(1, P::History, {P::History}), false, {1300, 700});
  EXPECT_TRUE(in_window.ops.empty());
}

TEST(DockReleasedSources, ColumnsFloatOnlyWhenEveryPanelMay) {
  AppLikeViewer v;
  auto column_frame = [&](Panel top) {
    DockRenderCtx c = frame(v, root_only(hsplit(dock(Side::Start, {{{top}, {P::Explorer}}}), tabs({P::Library}), 0.3f)));
    c.regions.clear();
    return c;
  };
  DockRenderCtx with_graph = column_frame(P::Graph);
  drop_dragged_source(with_graph, source(2, P::Explorer, {P::Graph, P::Explorer}), false, {1300, 700});
  EXPECT_TRUE(with_graph.ops.empty());
  DockRenderCtx free_column = column_frame(P::Console);
  drop_dragged_source(free_column, source(2, P::Explorer, {P::Console, P::Explorer}), false, {1300, 700});
  ASSERT_EQ(free_column.ops.size(), 1u);
  EXPECT_EQ(free_column.ops[0].kind, DockOpKind::MoveColumn);
  EXPECT_EQ(free_column.ops[0].destination.kind, DockDestination::Kind::Float);
  // Locked: never a floating placement.
  DockRenderCtx locked = column_frame(P::Console);
  locked.locked = true;
  drop_dragged_source(locked, source(2, P::Explorer, {P::Console, P::Explorer}), true, {1300, 700});
  EXPECT_TRUE(locked.ops.empty());
}

TEST(DockReleasePath, ModifierWindowsScreenAndBlockedAreas) {
  AppLikeViewer v;
  DockRenderCtx ctx = frame(v, base());
  const ScreenRect explorer = region_of(ctx, P::Explorer).rect;
  const Point bar{explorer.min_x + 130, 10};
  // The undock modifier floats even over a tab bar.
  queue_drop_on_release(ctx, source(1, P::Console, {P::Console}), true, bar);
  ASSERT_EQ(ctx.ops.size(), 1u);
  EXPECT_EQ(ctx.ops[0].destination.kind, DockDestination::Kind::Float);
  // A window moved by its title strip stays where it was moved...
  ctx.ops.clear();
  const DragSource win = source(0, P::Console, {P::Console});
  queue_drop_on_release(ctx, win, false, bar);
  EXPECT_TRUE(ctx.ops.empty());
  // ...unless docking was asked for (or the style docks on release).
  queue_drop_on_release(ctx, win, false, bar, true);
  ASSERT_EQ(ctx.ops.size(), 1u);
  EXPECT_EQ(ctx.ops[0].kind, DockOpKind::MoveWindow);
  ctx.ops.clear();
  ctx.style.dock_on_release = true;
  queue_drop_on_release(ctx, win, false, {explorer.max_x - 5, 300});
  ASSERT_EQ(ctx.ops.size(), 1u);
  EXPECT_EQ(ctx.ops[0].destination, DockDestination::place(Placement::split(Zone::Right), P::Explorer));
  EXPECT_FALSE(ctx.window_dock_enabled);  // only while the drop was resolved
  // A window moved by its only tab docks.
  ctx.ops.clear();
  ctx.style.dock_on_release = false;
  queue_drop_on_release(ctx, source(1, P::Console, {P::Console}), false, bar);
  ASSERT_EQ(ctx.ops.size(), 1u);
  EXPECT_EQ(ctx.ops[0].destination.placement.kind, Placement::Kind::Tab);
  // Outside the screen the source can only float; the floated group's
  // panel is the one acted on.
  ctx.ops.clear();
  ctx.acted_panel.reset();
  ctx.screen_rect = {0, 0, 800, 600};
  queue_drop_on_release(ctx, source(1, P::Library, {P::Explorer, P::Library}), false, {900, 10});
  ASSERT_EQ(ctx.ops.size(), 1u);
  EXPECT_EQ(ctx.ops[0].destination.kind, DockDestination::Kind::Float);
  EXPECT_EQ(ctx.acted_panel, P::Library);
  // Nothing lands in a blocked area.
  ctx.ops.clear();
  ctx.screen_rect = {0, 0, 1600, 1000};
  ctx.blocked_rects = {ScreenRect{explorer.min_x, 0, explorer.max_x, 40}};
  queue_drop_on_release(ctx, source(1, P::Console, {P::Console}), false, bar);
  EXPECT_TRUE(ctx.ops.empty());
}

// Console over (Explorer, History) in one column, Library in a second, the
// graph beside them; the zones as the column area registers them.
DockRenderCtx column_frame(AppLikeViewer& v) {
  DockRenderCtx ctx = frame(v, root_only(hsplit(dock(Side::Start, {{{P::Console}, {P::Explorer, P::History}}, {{P::Library}}}),
                                                tabs({P::Graph}), 0.5f)));
  ctx.regions.clear();
  ctx.drop_zones = {
      // The first column's inner edge, and a group edge overlapping it.
      {{235, 0, 265, 600}, {248, 0, 252, 600}, {0, static_cast<std::uint8_t>(P::Console), 1}, false},
      {{200, 100, 260, 140}, {0, 118, 240, 122}, {2, static_cast<std::uint8_t>(P::Console), 1}, false},
      // The second column's inner edge.
      {{475, 0, 505, 600}, {488, 0, 492, 600}, {0, static_cast<std::uint8_t>(P::Library), 1}, false}};
  return ctx;
}

TEST(DockColumnDrops, ZonesBecomeCheckedOperations) {
  AppLikeViewer v;
  DockRenderCtx ctx = column_frame(v);
  // A column edge beats a group edge.
  auto z = column_zone_at(ctx, {}, {250, 120});
  ASSERT_TRUE(z);
  EXPECT_EQ(z->target.kind, 0);
  // A panel sharing its column moves beside it; the only panel of a column
  // onto its own edge is its own place.
  auto moved = panel_column_drop(ctx, P::Explorer, {250, 300});
  ASSERT_EQ(moved.kind, ColumnDropResult::Kind::Op);
  EXPECT_EQ(*moved.op, DockOp::move_panel(P::Explorer, Placement::column(true), P::Console));
  EXPECT_EQ(panel_column_drop(ctx, P::Library, {490, 300}).kind, ColumnDropResult::Kind::Own);
  // The graph never moves.
  EXPECT_TRUE(panel_column_drop(ctx, P::Graph, {250, 300}).none());
  // Over a tab bar, the flyout or a blocked area: none.
  ctx.tab_bar_rects = {{{P::Explorer}, {200, 280, 300, 310}}};
  EXPECT_TRUE(panel_column_drop(ctx, P::Explorer, {250, 300}).none());
  ctx.tab_bar_rects.clear();
  ctx.flyout_rect = ScreenRect{240, 250, 400, 350};
  EXPECT_TRUE(panel_column_drop(ctx, P::Explorer, {250, 300}).none());
  ctx.flyout_rect.reset();
  ctx.blocked_rects = {ScreenRect{0, 0, 1000, 600}};
  EXPECT_TRUE(panel_column_drop(ctx, P::Explorer, {250, 300}).none());
  ctx.blocked_rects.clear();
  // Sources: a group beside the second column; a column onto its own edge.
  auto group = source_column_drop(ctx, source(1, P::Explorer, {P::Explorer, P::History}), {490, 300});
  ASSERT_EQ(group.kind, ColumnDropResult::Kind::Op);
  EXPECT_EQ(*group.op, DockOp::move_to(DockOpKind::MoveGroup, P::Explorer,
                                       DockDestination::place(Placement::column(true), P::Library)));
  EXPECT_EQ(source_column_drop(ctx, source(2, P::Library, {P::Library}), {490, 300}).kind,
            ColumnDropResult::Kind::Own);
  // Released there, the zone's operation is the placement; on its own edge, nothing.
  drop_dragged_source(ctx, source(1, P::Explorer, {P::Explorer, P::History}), false, {490, 300});
  ASSERT_EQ(ctx.ops.size(), 1u);
  EXPECT_EQ(ctx.ops[0], *group.op);
  ctx.ops.clear();
  drop_dragged_source(ctx, source(2, P::Library, {P::Library}), false, {490, 300});
  EXPECT_TRUE(ctx.ops.empty());
  EXPECT_TRUE(source_column_drop(ctx, source(1, P::Explorer, {P::Explorer}), {700, 300}).none());
}

TEST(DockColumnDrops, EmptySidesSlotsAndTabStrips) {
  AppLikeViewer v;
  DockRenderCtx ctx = column_frame(v);
  ctx.style.edge_zones_off = true;
  // No column on the right: its edge offers a new column there.
  auto z = column_zone_at(ctx, {}, {990, 300});
  ASSERT_TRUE(z);
  EXPECT_EQ(z->target, (ColumnDropTarget{3, static_cast<std::uint8_t>(Side::End), 0}));
  EXPECT_EQ(z->marker, (ScreenRect{996, 0, 1000, 600}));
  EXPECT_FALSE(column_zone_at(ctx, {}, {5, 300}));  // the left has its columns
  // Alone in its group, a panel takes its group along; else it moves alone.
  auto alone = panel_column_drop(ctx, P::Console, {990, 300});
  ASSERT_EQ(alone.kind, ColumnDropResult::Kind::Op);
  EXPECT_EQ(*alone.op, DockOp::move_to(DockOpKind::MoveGroup, P::Console, DockDestination::new_column(Side::End)));
  auto shared = panel_column_drop(ctx, P::Explorer, {990, 300});
  ASSERT_EQ(shared.kind, ColumnDropResult::Kind::Op);
  EXPECT_EQ(shared.op->kind, DockOpKind::MovePanelTo);
  // A group slot answers the alternative of the nearest edge.
  GroupSlotZone slot;
  slot.body = {600, 200, 800, 400};
  slot.above = {{2, static_cast<std::uint8_t>(P::Library), 0}, {600, 198, 800, 202}};
  slot.below = {{2, static_cast<std::uint8_t>(P::Library), 1}, {600, 398, 800, 402}};
  slot.accepts_tabs = true;
  ctx.group_slot_zones = {slot};
  auto above = column_zone_at(ctx, {}, {700, 210});
  ASSERT_TRUE(above);
  EXPECT_EQ(above->target, slot.above.target);
  EXPECT_EQ(above->hit, slot.body);
  EXPECT_FALSE(column_zone_at(ctx, {}, {700, 300}));  // the centre
  EXPECT_FALSE(column_zone_at(ctx, {}, {605, 300}));  // no left alternative
  // Over a window's tab strip a zone reacts only within 4 points of its marker.
  ctx.regions = {group_region({P::Explorer}, {200, 0, 520, 300})};
  EXPECT_TRUE(column_zone_at(ctx, {}, {253, 10}));
  EXPECT_FALSE(column_zone_at(ctx, {}, {258, 10}));
  EXPECT_TRUE(column_zone_at(ctx, std::vector<Panel>{P::Explorer}, {258, 10}));  // its own window is passed over
}

}  // namespace docking_drop_targets_test
}  // namespace vrell
