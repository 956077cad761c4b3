#include <gtest/gtest.h>

#include <cmath>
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
  EXPECT_EQ(distribute_group_heights(free3, 26, 600), (std::vector<float>{200, 200, 200}));
  // A large minimum keeps its minimum and the others share the rest.
  const GroupSizing big[] = {sizing(66), sizing(400), sizing(66)};
  EXPECT_EQ(distribute_group_heights(big, 26, 600), (std::vector<float>{100, 400, 100}));
  // With stored heights on every group only the last open one is flexible.
  const GroupSizing stored[] = {sizing(66, 150.0f), sizing(66, 120.0f), sizing(66, 500.0f)};
  EXPECT_EQ(distribute_group_heights(stored, 26, 600), (std::vector<float>{150, 120, 330}));
  // A minimized group gets exactly the header height, stored height or not.
  const GroupSizing mini[] = {sizing(66), sizing(66, 300.0f, true), sizing(66)};
  EXPECT_EQ(distribute_group_heights(mini, 26, 626), (std::vector<float>{300, 26, 300}));
  // Too short for all minimums: flexible groups end at their minimums.
  const GroupSizing tight[] = {sizing(66, 300.0f), sizing(100), sizing(100)};
  const std::vector<float> h = distribute_group_heights(tight, 26, 200);
  EXPECT_EQ(h, (std::vector<float>{66, 100, 100}));
  // A stored height that is not finite counts as none.
  const GroupSizing nan[] = {sizing(66, std::numeric_limits<float>::quiet_NaN()), sizing(66, 100.0f)};
  EXPECT_EQ(distribute_group_heights(nan, 26, 400), (std::vector<float>{300, 100}));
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
  EXPECT_EQ(distribute_group_heights(g2, 26, 500), (std::vector<float>{300, 134, 66}));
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

}  // namespace docking_columns_test
}  // namespace vrell
