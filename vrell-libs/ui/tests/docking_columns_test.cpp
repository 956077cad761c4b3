#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_columns.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_columns_test {
using namespace test;
using P = Panel;

// A viewer whose panels all have the same minimum width and height.
class SizedViewer : public AppLikeViewer {
 public:
  float min_w = 120, min_h = 60;
  std::optional<std::array<float, 3>> hint;
  SizeLimits tab_size_limits(Panel p) override {
    if (p == Panel::Graph) return AppLikeViewer::tab_size_limits(p);
    return {min_w, min_h, 1000000, 1000000};
  }
  std::optional<std::array<float, 3>> tab_size_hint(Panel) override { return hint; }
};

struct Ctx {
  SizedViewer viewer;
  DockRenderCtx ctx;
  Ctx() {
    ctx.viewer = &viewer;
    ctx.style = DockStyle::from_visuals(tk::Visuals::dark());
    ctx.id = 0x7474;
  }
};

Column column(std::vector<std::vector<Panel>> groups, float width = 240) {
  Column c;
  c.width = width;
  for (auto& g : groups) c.groups.push_back(Group{g, 0, false, std::nullopt, std::nullopt});
  return c;
}

GroupSizing sizing(float min, std::optional<float> height = std::nullopt, bool minimized = false) {
  GroupSizing g;
  g.min_height = min;
  g.height = height;
  g.minimized = minimized;
  return g;
}

// ---------------------------------------------------------------------------
// Fitting

TEST(DockColumnsFit, WidthsShrinkByOneFactorAndStopAtMinimums) {
  struct Case {
    std::vector<FitRecord> in;
    float available;
    std::vector<float> want;
  };
  const Case cases[] = {
      {{{300, true, 100}, {300, true, 100}}, 400, {200, 200}},
      {{{300, true, 250}, {300, true, 250}}, 400, {250, 250}},  // minimums win over the room
      {{{300, true, 120}, {200, true, 120}}, 400, {240, 160}},
      {{{100, true, 50}, {100, true, 50}}, 400, {100, 100}},     // never widened
      {{{36, false, 36}, {500, true, 100}}, 300, {36, 264}},     // fixed columns keep their width
      {{{300, false, 1}, {300, false, 1}}, 400, {300, 300}},     // nothing shrinkable
      {{{300, true, 100}}, -50, {100}},                          // a negative room: the minimum
      {{}, 100, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_widths(c.in, c.available), c.want) << c.available;
}

TEST(DockColumnsFit, GroupsWithoutHeightsShareEquallyAndStoredHeightsLeaveOneFlexible) {
  // Three open groups without heights share the column equally.
  const GroupSizing free3[] = {sizing(66), sizing(66), sizing(66)};
  EXPECT_EQ(column_group_heights(free3, 26, 600), (std::vector<float>{200, 200, 200}));
  // A large minimum keeps its minimum and the others share the rest.
  const GroupSizing big[] = {sizing(66), sizing(400), sizing(66)};
  EXPECT_EQ(column_group_heights(big, 26, 600), (std::vector<float>{100, 400, 100}));
  // With stored heights on every group only the last open one is flexible.
  const GroupSizing stored[] = {sizing(66, 150.0f), sizing(66, 120.0f), sizing(66, 500.0f)};
  EXPECT_EQ(column_group_heights(stored, 26, 600), (std::vector<float>{150, 120, 330}));
  // A minimized group gets exactly the header height, stored height or not.
  const GroupSizing mini[] = {sizing(66), sizing(66, 300.0f, true), sizing(66)};
  EXPECT_EQ(column_group_heights(mini, 26, 626), (std::vector<float>{300, 26, 300}));
  // Too short for all minimums: flexible groups end at their minimums.
  const GroupSizing tight[] = {sizing(66, 300.0f), sizing(100), sizing(100)};
  const std::vector<float> h = column_group_heights(tight, 26, 200);
  EXPECT_EQ(h, (std::vector<float>{66, 100, 100}));
  // A stored height that is not finite counts as none.
  const GroupSizing nan[] = {sizing(66, std::numeric_limits<float>::quiet_NaN()), sizing(66, 100.0f)};
  EXPECT_EQ(column_group_heights(nan, 26, 400), (std::vector<float>{300, 100}));
}

TEST(DockColumnsFit, FixedGroupsGiveWayBeforeTheFlexibleOneShrinks) {
  // Hinted groups without a stored height are fixed at their preferred
  // height and give way down to their low hint, nearest to the flexible
  // group first.
  GroupSizing a = sizing(66);
  a.hinted = true;
  a.hint_full = 300;
  a.hint_low = 100;
  const GroupSizing g2[] = {a, a, sizing(66)};
  // 300 + 300 + 66 = 666 > 500: b (next to the flexible group) gives 166.
  EXPECT_EQ(column_group_heights(g2, 26, 500), (std::vector<float>{300, 134, 66}));
}

// ---------------------------------------------------------------------------
// Column layout

TEST(DockColumnsLayout, FitsAndPlacesColumnsFromTheOuterEdge) {
  Ctx t;
  std::vector<Column> cols{column({{P::Explorer}}, 300), column({{P::Library}}, 200)};
  const ScreenRect rect{100, 50, 500, 650};
  ColumnLayout l = column_layout(t.ctx, Side::Start, cols, rect);
  EXPECT_EQ(l.widths, (std::vector<float>{240, 160}));
  ASSERT_EQ(l.placements.size(), 2u);
  EXPECT_EQ(l.placements[0].rect, (ScreenRect{100, 50, 340, 650}));
  EXPECT_EQ(l.placements[1].rect, (ScreenRect{340, 50, 500, 650}));
  EXPECT_EQ(l.limits[0], (std::pair<float, float>{120, 1000000}));
  // On the End side the first column hugs the right edge.
  l = column_layout(t.ctx, Side::End, cols, rect);
  EXPECT_TRUE(l.reversed);
  EXPECT_EQ(l.placements[0].rect, (ScreenRect{260, 50, 500, 650}));
  EXPECT_EQ(l.placements[1].rect, (ScreenRect{100, 50, 260, 650}));
  // Mirrored, Start is the right edge.
  t.ctx.style.right_to_left = true;
  EXPECT_TRUE(column_layout(t.ctx, Side::Start, cols, rect).reversed);
}

TEST(DockColumnsLayout, IconicWidthsAndColumnsThatDoNotFit) {
  Ctx t;
  Column icons = column({{P::Console}});
  icons.iconic = true;
  Column wide_icons = icons;
  wide_icons.iconic_width = 500;
  std::vector<Column> cols{icons, wide_icons};
  ColumnLayout l = column_layout(t.ctx, Side::Start, cols, {0, 0, 1000, 500});
  EXPECT_EQ(l.widths, (std::vector<float>{36, 240}));
  EXPECT_FALSE(l.fit[0].flexible);
  // A minimum larger than its share is kept; the column behind is cut, and
  // one starting beyond the rectangle gets width 0.
  t.viewer.min_w = 250;
  cols = {column({{P::Explorer}}, 300), column({{P::Library}}, 300), column({{P::History}}, 300)};
  l = column_layout(t.ctx, Side::Start, cols, {0, 0, 600, 500});
  EXPECT_EQ(l.widths, (std::vector<float>{250, 250, 250}));
  ASSERT_EQ(l.placements.size(), 3u);
  EXPECT_EQ(l.placements[1].width, 250);
  EXPECT_EQ(l.placements[2].width, 100);
  l = column_layout(t.ctx, Side::Start, cols, {0, 0, 500, 500});
  EXPECT_EQ(l.placements[2].width, 0);
}

TEST(DockColumnsLayout, AGroupPlaceGivesThePathOfItsDockNode) {
  PanelAddress group{PanelAddress::Kind::RootGroup, 0, {1, 0}, 2, 1};
  EXPECT_EQ(group_place_path(group), (NodePath{1, 0}));
  EXPECT_TRUE(group_place_path(PanelAddress{PanelAddress::Kind::RootGroup, 0, {}, 0, 0}).empty());
}

TEST(DockColumnsLayout, ColumnsWithoutPanelsAreFittedButNotPlaced) {
  Ctx t;
  Column empty;
  empty.width = 300;
  Column empty_group = column({{}}, 300);
  std::vector<Column> cols{empty, column({{P::Explorer}}, 300), empty_group};
  const ColumnLayout l = column_layout(t.ctx, Side::Start, cols, {0, 0, 600, 400});
  ASSERT_EQ(l.widths.size(), 3u);
  EXPECT_EQ(l.widths, (std::vector<float>{200, 200, 200}));  // the empty ones count in the sum
  ASSERT_EQ(l.placements.size(), 1u);
  EXPECT_EQ(l.placements[0].index, 1u);
  EXPECT_EQ(l.placements[0].rect, (ScreenRect{0, 0, 200, 400}));
  EXPECT_TRUE(column_layout(t.ctx, Side::Start, {}, {0, 0, 600, 400}).placements.empty());
  // A NaN width does not crash the fit; the column takes what is left.
  cols = {column({{P::Explorer}}, std::numeric_limits<float>::quiet_NaN()), column({{P::Library}}, 100)};
  const ColumnLayout n = column_layout(t.ctx, Side::Start, cols, {0, 0, 600, 400});
  ASSERT_EQ(n.placements.size(), 2u);
  EXPECT_EQ(n.placements[0].width, 600);
  EXPECT_EQ(n.placements[1].width, 0);
}


// ---------------------------------------------------------------------------
// Drawing: groups and the column area, one frame at a time

constexpr std::uint64_t kDock = 0x7474;

struct Rig {
  SizedViewer viewer;
  tk::testing::Harness h{{1600, 900}};
  DockStyle style = DockStyle::from_visuals(tk::Visuals::dark());
  Layout layout;
  DockRenderCtx ctx;  // the last frame's
  std::vector<DockOp> ops;
  std::function<void(DockRenderCtx&, tk::Ui&)> draw;

  void frame() {
    h.step([&](tk::Context& c) {
      ctx = DockRenderCtx{};
      ctx.toolkit = &c;
      ctx.viewer = &viewer;
      ctx.style = style;
      ctx.id = kDock;
      ctx.layout_view = &layout;
      for (Panel p : layout.panels())
        if (auto a = layout.find_panel(p)) ctx.panel_places.emplace(p, *a);
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {1600, 900}});
      draw(ctx, ui);
      ops.insert(ops.end(), ctx.ops.begin(), ctx.ops.end());
    });
  }
  // Press, move in one step (a drag past the toolkit's threshold), release.
  void drag(tk::Vec2 from, tk::Vec2 to) {
    h.move(from);
    frame();
    h.press(from);
    frame();
    h.move(to);
    frame();
    h.release(to);
    frame();
  }
  bool remembered(std::string_view salt, Panel p) const {
    return ctx.widget_id_set.contains(dock_widget_id(ctx, salt, p).value());
  }
};

std::vector<Group> groups_of(std::vector<std::vector<Panel>> gs) { return column(std::move(gs)).groups; }

TEST(DockColumnGroups, OneGroupHasNoHandleAndAnEndZoneBelow) {
  Rig r;
  const std::vector<Group> gs = groups_of({{P::Explorer, P::Library}});
  const std::vector<float> heights{200};
  r.draw = [&](DockRenderCtx& c, tk::Ui& ui) { draw_column_groups(c, ui, gs, heights, {0, 0, 300, 600}, {0, 0, 300, 600}); };
  r.frame();
  EXPECT_FALSE(r.remembered("group-resize", P::Explorer));
  ASSERT_EQ(r.ctx.drop_zones.size(), 1u);
  const ColumnDropZone& z = r.ctx.drop_zones[0];
  EXPECT_EQ(z.target, (ColumnDropTarget{2, static_cast<std::uint8_t>(P::Explorer), 1}));
  EXPECT_EQ(z.hit, (ScreenRect{0, 200, 300, 600}));
  EXPECT_EQ(z.marker, (ScreenRect{0, 198, 300, 202}));
  ASSERT_EQ(r.ctx.group_slot_zones.size(), 1u);
  const GroupSlotZone& s = r.ctx.group_slot_zones[0];
  EXPECT_EQ(s.body, (ScreenRect{0, 26, 300, 200}));
  EXPECT_EQ(s.above.target, (ColumnDropTarget{2, static_cast<std::uint8_t>(P::Explorer), 0}));
  EXPECT_EQ(s.above.marker, (ScreenRect{0, 0, 300, 4}));  // pinned inside the visible top
  EXPECT_EQ(s.left.target.kind, 255);
  EXPECT_TRUE(s.accepts_tabs);
  // The group was drawn as a tab bar with its active panel's body.
  ASSERT_EQ(r.ctx.tab_bar_rects.size(), 1u);
  EXPECT_EQ(r.ctx.tab_bar_rects[0].rect, (ScreenRect{0, 0, 300, 26}));
  EXPECT_EQ(r.viewer.drawn, std::vector<Panel>{P::Explorer});
}

TEST(DockColumnGroups, HandlesSitBetweenOpenGroupsAndGapZonesBetweenAll) {
  Rig r;
  std::vector<Group> gs = groups_of({{P::Explorer}, {P::Library}, {P::History}});
  gs[1].minimized = true;
  const Column col{gs, 300, false, std::nullopt};
  ColumnGroupLayout l;
  r.draw = [&](DockRenderCtx& c, tk::Ui& ui) {
    l = column_group_layout(c, col, {0, 0, 300, 614});
    draw_column_groups(c, ui, col.groups, l.heights, l.groups, l.groups);
  };
  r.frame();
  EXPECT_EQ(l.bar, (ScreenRect{0, 0, 300, 14}));
  EXPECT_EQ(l.heights, (std::vector<float>{287, 26, 287}));
  EXPECT_TRUE(r.remembered("group-resize", P::Explorer));
  EXPECT_FALSE(r.remembered("group-resize", P::Library));
  EXPECT_FALSE(r.remembered("group-resize", P::History));
  // Gaps above B and C, each naming the group above; no end zone (full).
  ASSERT_EQ(r.ctx.drop_zones.size(), 2u);
  EXPECT_EQ(r.ctx.drop_zones[0].target, (ColumnDropTarget{1, static_cast<std::uint8_t>(P::Explorer), 0}));
  EXPECT_EQ(r.ctx.drop_zones[0].hit, (ScreenRect{0, 287, 300, 315}));
  EXPECT_EQ(r.ctx.drop_zones[1].target, (ColumnDropTarget{1, static_cast<std::uint8_t>(P::Library), 0}));
  EXPECT_EQ(r.ctx.group_slot_zones.size(), 2u);  // the minimized group has none
}

TEST(DockColumnGroups, DraggingAHandleMovesOnlyWhatTheGroupsBelowCanGive) {
  Rig r;
  r.viewer.min_h = 34;  // minimum group height 40 + 26
  const std::vector<Group> gs = groups_of({{P::Explorer}, {P::Library}});
  const std::vector<float> heights{100, 86};
  r.draw = [&](DockRenderCtx& c, tk::Ui& ui) { draw_column_groups(c, ui, gs, heights, {0, 0, 300, 186}, {0, 0, 300, 186}); };
  r.frame();
  r.drag({150, 100}, {150, 130});
  ASSERT_EQ(r.ops.size(), 2u);
  EXPECT_EQ(r.ops[0].kind, DockOpKind::SetPanelHeight);
  EXPECT_EQ(r.ops[0].panel, P::Explorer);
  EXPECT_EQ(r.ops[0].value, 120.0f);
  EXPECT_EQ(r.ops[1].panel, P::Library);
  EXPECT_EQ(r.ops[1].value, 66.0f);
}

TEST(DockColumnGroups, AGraphOnlyGroupHasNoTabBarAndALowVisiblePartNoZones) {
  Rig r;
  const std::vector<Group> gs = groups_of({{P::Graph}});
  const std::vector<float> heights{300};
  ScreenRect visible{0, 0, 300, 600};
  r.draw = [&](DockRenderCtx& c, tk::Ui& ui) { draw_column_groups(c, ui, gs, heights, {0, 0, 300, 600}, visible); };
  r.frame();
  ASSERT_EQ(r.ctx.group_slot_zones.size(), 1u);
  EXPECT_EQ(r.ctx.group_slot_zones[0].body, (ScreenRect{0, 0, 300, 300}));
  EXPECT_FALSE(r.ctx.group_slot_zones[0].accepts_tabs);
  EXPECT_TRUE(r.ctx.tab_bar_rects.empty());
  visible = {0, 0, 300, 3};  // lower than a marker
  r.frame();
  EXPECT_TRUE(r.ctx.drop_zones.empty());
  EXPECT_TRUE(r.ctx.group_slot_zones.empty());
}

TEST(DockColumnArea, AnEmptyAreaHasOneZoneOnItsOuterEdge) {
  Rig r;
  for (Side side : {Side::Start, Side::End}) {
    r.draw = [&](DockRenderCtx& c, tk::Ui& ui) { dock_column_area(c, ui, side, {}, {100, 0, 400, 500}, 300); };
    r.frame();
    ASSERT_EQ(r.ctx.drop_zones.size(), 1u);
    const ColumnDropZone& z = r.ctx.drop_zones[0];
    EXPECT_EQ(z.target, (ColumnDropTarget{3, static_cast<std::uint8_t>(side), 0}));
    EXPECT_TRUE(z.area_edge);
    if (side == Side::Start) {
      EXPECT_EQ(z.hit, (ScreenRect{86, 0, 128, 500}));
      EXPECT_EQ(z.marker, (ScreenRect{98, 0, 102, 500}));
    } else {
      EXPECT_EQ(z.hit, (ScreenRect{372, 0, 414, 500}));
    }
  }
}

TEST(DockColumnArea, ASqueezedAreaStoresEveryFittedWidthWithTheDraggedOne) {
  Rig r;
  const std::vector<Column> cols{column({{P::Explorer}}, 300), column({{P::Library}}, 200)};
  r.layout = root_only(DockNode(DockAreaNode{Side::Start, cols}));
  r.draw = [&](DockRenderCtx& c, tk::Ui& ui) { dock_column_area(c, ui, Side::Start, cols, {0, 0, 400, 600}, 400); };
  r.frame();
  const tk::AccessNode* handle = nullptr;
  for (const tk::AccessNode& n : r.h.access().nodes)
    if (n.id == dock_widget_id(r.ctx, "column-resize", P::Explorer)) handle = &n;
  ASSERT_NE(handle, nullptr);
  // Zones: outer edge of the first column, then each inner edge.
  ASSERT_EQ(r.ctx.drop_zones.size(), 3u);
  EXPECT_TRUE(r.ctx.drop_zones[0].area_edge);
  EXPECT_EQ(r.ctx.drop_zones[0].marker, (ScreenRect{0, 0, 4, 600}));
  EXPECT_EQ(r.ctx.drop_zones[1].hit, (ScreenRect{226, 0, 254, 600}));
  EXPECT_EQ(r.ctx.drop_zones[1].target, (ColumnDropTarget{0, static_cast<std::uint8_t>(P::Explorer), 1}));
  EXPECT_EQ(r.ctx.drop_zones[2].marker, (ScreenRect{398, 0, 402, 600}));
  // The group slots carry the column edges.
  ASSERT_FALSE(r.ctx.group_slot_zones.empty());
  EXPECT_EQ(r.ctx.group_slot_zones[0].right.target, (ColumnDropTarget{0, static_cast<std::uint8_t>(P::Explorer), 1}));
  EXPECT_EQ(r.ctx.group_slot_zones[0].left.marker, (ScreenRect{-2, 0, 2, 600}));
  r.drag({240, 300}, {230, 300});
  ASSERT_EQ(r.ops.size(), 2u);
  EXPECT_EQ(r.ops[0].kind, DockOpKind::SetColumnWidth);
  EXPECT_EQ(r.ops[0].panel, P::Explorer);
  EXPECT_EQ(r.ops[0].width, 230.0f);
  EXPECT_EQ(r.ops[1].panel, P::Library);
  EXPECT_EQ(r.ops[1].width, 160.0f);
  // The range ends at the width the others leave: dragging right stops at 240.
  r.ops.clear();
  r.drag({240, 300}, {260, 300});
  EXPECT_TRUE(r.ops.empty());
}

TEST(DockColumnArea, EndSideColumnsNarrowWhenTheirHandleMovesRight) {
  Rig r;
  const std::vector<Column> cols{column({{P::Explorer}}, 200), column({{P::Library}}, 100)};
  r.draw = [&](DockRenderCtx& c, tk::Ui& ui) { dock_column_area(c, ui, Side::End, cols, {0, 0, 600, 600}, 600); };
  r.frame();
  ASSERT_EQ(r.ctx.drop_zones.size(), 3u);
  EXPECT_EQ(r.ctx.drop_zones[0].marker, (ScreenRect{596, 0, 600, 600}));  // outer, inside the column
  EXPECT_EQ(r.ctx.drop_zones[1].marker, (ScreenRect{398, 0, 402, 600}));  // inner: the left edge
  r.drag({400, 300}, {410, 300});
  ASSERT_EQ(r.ops.size(), 1u);  // not squeezed: the other width stays as stored
  EXPECT_EQ(r.ops[0].width, 190.0f);
}

TEST(DockColumnArea, ColumnsBeyondTheRectangleOrWithoutPanelsGetNoHandleOrOuterZone) {
  Rig r;
  r.viewer.min_w = 250;
  std::vector<Column> cols{column({{P::Explorer}}, 300), column({{P::Library}}, 300), column({{P::History}}, 300)};
  r.draw = [&](DockRenderCtx& c, tk::Ui& ui) { dock_column_area(c, ui, Side::Start, cols, {0, 0, 500, 600}, 500); };
  r.frame();
  EXPECT_TRUE(r.remembered("column-resize", P::Library));
  EXPECT_FALSE(r.remembered("column-resize", P::History));
  // Without panels in the first column there is no outer zone.
  cols = {column({{}}), column({{P::Library}}, 200)};
  r.frame();
  ASSERT_EQ(r.ctx.drop_zones.size(), 1u);
  EXPECT_FALSE(r.ctx.drop_zones[0].area_edge);
  // Out-of-range active indices and NaN widths draw without a crash.
  cols = {column({{P::Explorer, P::Library}}, std::numeric_limits<float>::quiet_NaN())};
  cols[0].groups[0].active = 9;
  r.frame();
  EXPECT_EQ(r.ctx.group_slot_zones.size(), 1u);
  EXPECT_FALSE(r.ctx.group_slot_zones[0].accepts_tabs);
  // A huge stored width is fitted into the area like any other.
  cols = {column({{P::Explorer}}, 1e30f), column({{P::Library}}, 200)};
  r.ops.clear();
  r.frame();
  ASSERT_EQ(r.ctx.drop_zones.size(), 3u);
  EXPECT_NEAR(r.ctx.drop_zones[1].marker.max_x, 302, 0.01);  // shrunk to what the second column leaves
}

TEST(DockColumnArea, OverflowingGroupsScrollAndTheirRecordsAreClipped) {
  Rig r;
  r.viewer.min_h = 300;  // three groups of 326 in 586
  const std::vector<Column> cols{column({{P::Explorer}, {P::Library}, {P::History}}, 300)};
  r.draw = [&](DockRenderCtx& c, tk::Ui& ui) { dock_column_area(c, ui, Side::Start, cols, {0, 0, 300, 600}, 300); };
  r.frame();
  ASSERT_EQ(r.ctx.column_scroll.size(), 1u);
  EXPECT_EQ(r.ctx.column_scroll[0], (std::pair<Panel, float>{P::Explorer, 0.0f}));
  ASSERT_EQ(r.ctx.regions.size(), 3u);
  EXPECT_EQ(r.ctx.regions[0].rect.min_y, 14);
  EXPECT_EQ(r.ctx.regions[1].rect.max_y, 600);  // cut at the column's bottom
  EXPECT_GE(r.ctx.regions[2].rect.min_y, r.ctx.regions[2].rect.max_y);  // out of view
  // The zones stay inside the visible part.
  for (const ColumnDropZone& z : r.ctx.drop_zones) EXPECT_LE(z.hit.max_y, 600);
  // The wheel scrolls the column; its offset is kept from frame to frame.
  r.h.move({150, 300});
  r.frame();
  r.h.push(tk::ev::MouseWheel{{0.f, -120.f}, tk::WheelUnit::Point, tk::TouchPhase::Move, {}});
  r.frame();
  r.frame();
  ASSERT_EQ(r.ctx.column_scroll.size(), 1u);
  const float offset = r.ctx.column_scroll[0].second;
  EXPECT_GT(offset, 0);
  r.frame();
  EXPECT_EQ(r.ctx.column_scroll[0].second, offset);
  EXPECT_EQ(r.ctx.regions[0].rect.min_y, 14);  // the first group's top is cut at the column's top
  EXPECT_LT(r.ctx.regions[0].rect.max_y, 14 + 326);
}

TEST(DockColumnArea, AnIconicPanelFloatsAtItsColumnsWidthWithoutAPreferredSize) {
  Rig r;
  r.viewer.floating_size.reset();
  Column c = column({{P::Explorer, P::Library}}, 260);
  c.iconic = true;
  const std::vector<Column> cols{c};
  r.layout = root_only(DockNode(DockAreaNode{Side::Start, cols}));
  r.draw = [&](DockRenderCtx& ctx, tk::Ui& ui) { dock_column_area(ctx, ui, Side::Start, cols, {0, 0, 400, 600}, 400); };
  r.frame();
  // The icon strip is narrow; the window the panel would float in is not.
  ASSERT_EQ(r.ctx.floating_sizes.size(), 2u);
  for (const PanelSize& s : r.ctx.floating_sizes) {
    EXPECT_EQ(s.width, 260) << panel_name(s.panel);
    EXPECT_EQ(s.height, 320) << panel_name(s.panel);
  }
}

TEST(DockColumnArea, DropMarkersPaintAboveTheWindowsAndOutlineIconicColumns) {
  Rig r;
  r.draw = [&](DockRenderCtx& c, tk::Ui&) {
    c.iconic_rects.push_back({0, 20, 36, 400});
    paint_drop_marker(c, *c.toolkit, {0, 98, 36, 102}, false);
    paint_drop_marker(c, *c.toolkit, {0, 198, 4, 202}, true);
    paint_drop_marker(c, *c.toolkit, {0, 0, 0, 4}, false);  // empty: nothing
  };
  r.frame();
  const auto records = r.h.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].rect, (tk::Rect{{1, 21}, {35, 399}}));
  EXPECT_EQ(records[0].stroke.width, 2.0f);
  EXPECT_EQ(records[1].rect, (tk::Rect{{0, 98}, {36, 102}}));
  EXPECT_EQ(records[1].radius, tk::CornerRadius::same(1.0f));
  EXPECT_EQ(records[2].rect, (tk::Rect{{0, 198}, {4, 202}}));
}

TEST(DockColumnArea, TheRenderEntryDrawsADockNodesColumnsBesideItsSibling) {
  SizedViewer viewer;
  tk::testing::Harness h{{1600, 900}};
  const DockStyle style = DockStyle::from_visuals(tk::Visuals::dark());
  Column c = column({{P::Explorer, P::Library}}, 260);
  const Layout layout = root_only(hsplit(DockNode(DockAreaNode{Side::Start, {c}}), tabs({P::Graph})));
  DockRenderOptions options;
  options.id = kDock;
  DockRenderResult res;
  auto frame = [&] {
    h.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {1600, 900}});
      res = dock_render(options, ui, layout, style, viewer);
    });
  };
  frame();
  EXPECT_FALSE(res.error);
  // The column's group shows its tabs below the column bar, the graph beside.
  const auto explorer = h.find_text("Explorer");
  ASSERT_TRUE(explorer);
  EXPECT_LT(explorer->rect.max.x, 260);
  EXPECT_GT(explorer->rect.min.y, 14);
  EXPECT_EQ(viewer.drawn, (std::vector<Panel>{P::Graph, P::Explorer}));
  // The width handle at x 260 stores the dragged width.
  h.move({260, 400});
  frame();
  h.press({260, 400});
  frame();
  h.move({300, 400});
  frame();
  ASSERT_EQ(res.ops.size(), 1u);
  EXPECT_EQ(res.ops[0].kind, DockOpKind::SetColumnWidth);
  EXPECT_EQ(res.ops[0].width, 300.0f);
  h.release({300, 400});
  frame();
}

}  // namespace docking_columns_test
}  // namespace vrell
