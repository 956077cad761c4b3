/*
 * Tests columns collapsed to icons: where their groups, drop zones, glyphs and bars are placed,
 * and what clicks, drags, keys and the menu do to them. The plain geometry is checked by value.
 * Interaction runs through a rig that calls one drawing function per frame on a lasting context
 * and gathers the operations without applying them. A second rig goes through dock_render and
 * applies the operations that succeed, so a click there changes the column in the next frame.
 * Broken numbers such as NaN and infinity are tried at each of these levels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_iconic.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_iconic_test {
using namespace test;
using P = Panel;

constexpr std::uint64_t kDock = 0x7474;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Gives an iconic column; tests of the normal form clear the flag afterwards.
Column column_of(std::vector<std::vector<Panel>> groups, float width = 240) {
  Column c;
  c.width = width;
  c.iconic = true;
  for (auto& g : groups) c.groups.push_back(Group{std::move(g), 0, false, std::nullopt, std::nullopt});
  return c;
}

// ---------------------------------------------------------------------------
// Drop zones

struct ZoneCase {
  const char* name;
  std::vector<IconStripRecord> strips;
  ScreenRect visible;
  // (hit top, hit bottom, marker top, after) per zone
  std::vector<std::array<float, 4>> zones;
};

TEST(DockIconicZones, TileTheVisibleRectangle) {
  const ScreenRect v{0, 80, 36, 400};
  // A group's middle divides before from after: rows 100 to 160 split at 130. Between two groups
  // the zones meet halfway across the gap, (160 + 167) / 2 = 163.5, and the first and last zones
  // reach out to the visible edges. A marker is 4 high and centred on the group's edge, so 160
  // gives 158, but it is kept inside the visible rectangle, which is why a top at 70 gives 80 and
  // not 68.
  const std::vector<ZoneCase> cases = {
      {"one group", {{P::Explorer, 0, 100, 36, 160}}, v, {{80, 130, 98, 0}, {130, 400, 158, 1}}},
      {"two groups",
       {{P::Explorer, 0, 100, 36, 160}, {P::Console, 0, 167, 36, 227}},
       v,
       {{80, 130, 98, 0}, {130, 163.5f, 158, 1}, {163.5f, 197, 165, 0}, {197, 400, 225, 1}}},
      // Scrolled above the top: no zone above, the marker stays inside.
      {"scrolled above", {{P::Explorer, 0, 0, 36, 60}, {P::Console, 0, 67, 36, 127}}, v,
       {{80, 97, 80, 0}, {97, 400, 125, 1}}},
      {"edge above the top", {{P::Explorer, 0, 70, 36, 130}}, v, {{80, 100, 80, 0}, {100, 400, 128, 1}}},
      {"no strips", {}, v, {}},
      {"too wide", {{P::Explorer, 0, 100, 36, 160}}, {0, 80, 1000001, 400}, {}},
      {"lower than a marker", {{P::Explorer, 0, 100, 36, 160}}, {0, 80, 36, 83}, {}},
      {"nan edges", {{P::Explorer, 0, 100, 36, 160}}, {kNaN, 80, 36, 400}, {}},
      {"nan rows", {{P::Explorer, 0, kNaN, 36, kNaN}}, v, {}},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto zones = iconic_drop_zones(c.strips, c.visible, 4.0f);
    ASSERT_EQ(zones.size(), c.zones.size());
    for (std::size_t i = 0; i < zones.size(); ++i) {
      EXPECT_EQ(zones[i].hit, (ScreenRect{c.visible.min_x, c.zones[i][0], c.visible.max_x, c.zones[i][1]}));
      EXPECT_EQ(zones[i].marker, (ScreenRect{c.visible.min_x, c.zones[i][2], c.visible.max_x, c.zones[i][2] + 4}));
      EXPECT_EQ(zones[i].target.kind, 2);
      EXPECT_EQ(zones[i].target.after, c.zones[i][3]);
      EXPECT_FALSE(zones[i].area_edge);
    }
  }
}

// ---------------------------------------------------------------------------
// Geometry and glyphs

TEST(DockIconicGeometry, GroupsStackWithGapsAndSeparators) {
  const DockStyle st;
  // Rows are 30 high and gaps 7: two rows end at 60, the gap runs to 67 with its separator in the
  // middle at 63.5, and three more rows end at 157.
  const Column c = column_of({{P::Explorer, P::Library}, {P::Console, P::History, P::View2d}});
  const auto places = icon_group_places(c, 0, st);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].top, 0);
  // The first group has nothing above it, so its separator is NaN, which no equality check could
  // match.
  EXPECT_TRUE(std::isnan(places[0].separator));
  EXPECT_EQ(places[1].grip_top, 60);
  EXPECT_EQ(places[1].separator, 63.5f);
  EXPECT_EQ(places[1].top, 67);
  EXPECT_EQ(places[1].bottom, 157);
  // An empty first group keeps its position: the next one has a gap.
  const auto after_empty = icon_group_places(column_of({{}, {P::Console}}), 10, st);
  // The empty group gives no place, but the index stays that of the column's list: places[0] is
  // group 1, one gap of 7 below the start at 10.
  ASSERT_EQ(after_empty.size(), 1u);
  EXPECT_EQ(after_empty[0].group, 1u);
  EXPECT_EQ(after_empty[0].separator, 13.5f);
  EXPECT_EQ(after_empty[0].top, 17);
}

TEST(DockIconicGeometry, FallbackGlyphIsTheUpperCasedFirstCharacter) {
  // Upper casing may lengthen the text (ß gives SS), and an empty title or a byte that is not
  // UTF-8 gives no glyph.
  const std::pair<const char*, const char*> cases[] = {
      {"explorer", "E"}, {"é…", "É"}, {"ß…", "SS"}, {"", ""}, {"9 lives", "9"}, {"ωmega", "Ω"}, {"\xff", ""}};
  for (const auto& [title, glyph] : cases) EXPECT_EQ(icon_fallback_glyph(title), glyph) << title;
}

TEST(DockColumnBar, ButtonAtTheOuterEndAndItsGlyph) {
  const ScreenRect bar{100, 54, 360, 68};
  // The button takes 18 points at one end, 100 to 118, or 342 to 360 when reversed, and the grip
  // gets the rest.
  EXPECT_EQ(column_bar_parts(bar, false).button, (ScreenRect{100, 54, 118, 68}));
  EXPECT_EQ(column_bar_parts(bar, false).grip, (ScreenRect{118, 54, 360, 68}));
  EXPECT_EQ(column_bar_parts(bar, true).button, (ScreenRect{342, 54, 360, 68}));
  // Narrower than the button: the button is the bar, the grip has no width.
  const ColumnBarParts narrow = column_bar_parts({0, 0, 12, 14}, false);
  EXPECT_EQ(narrow.button, (ScreenRect{0, 0, 12, 14}));
  EXPECT_FALSE(usable(narrow.grip));
  // End side (reversed): normal », iconic «; Start side the other way.
  EXPECT_EQ(column_bar_glyph(true, false), "»");
  EXPECT_EQ(column_bar_glyph(true, true), "«");
  EXPECT_EQ(column_bar_glyph(false, false), "«");
  EXPECT_EQ(column_bar_glyph(false, true), "»");
}

TEST(DockColumnBar, GripHoverTextNamesThePanels) {
  AppLikeViewer viewer;
  // The blank title of Console leaves a label of nothing but {name} empty, and the fixed text
  // takes its place.
  viewer.titles = {{P::Explorer, "A"}, {P::Library, "B"}, {P::Console, " "}};
  DockStyle st;
  EXPECT_EQ(column_grip_hover_text(st, viewer, column_of({{P::Explorer, P::Library}})), "Move panel column");
  st.move_column_label = "Move {name}";
  EXPECT_EQ(column_grip_hover_text(st, viewer, column_of({{P::Explorer}, {P::Library}})), "Move A, B");
  st.move_column_label = "{name}";
  EXPECT_EQ(column_grip_hover_text(st, viewer, column_of({{P::Console}})), "Move panel column");
}

// ---------------------------------------------------------------------------
// Interaction

struct Rig {
  AppLikeViewer viewer;
  tk::testing::Harness h{{800, 600}};
  DockRenderCtx ctx;
  Column column;
  // Grows over all frames until a test clears it, whereas ctx.ops holds one frame.
  std::vector<DockOp> ops;
  std::optional<Panel> acted;
  // Drawn each frame after the dock, over `cover_rect`: a layer of the
  // middle order that competes with the flyout's.
  std::optional<ScreenRect> cover_rect;
  // A derived rig must set this before the first frame(); calling an empty function would throw.
  std::function<void(tk::Ui&)> draw;

  Rig() {
    ctx.id = kDock;
    ctx.viewer = &viewer;
    ctx.style = DockStyle::from_visuals(tk::Visuals::dark());
    ctx.screen_rect = {0, 0, 800, 600};
  }
  // Clears the context's records of the previous frame, draws, and then copies out what the
  // drawing left. The records stay readable until the next call. Other fields of the context,
  // widget_ids among them, are not cleared here.
  void frame() {
    h.step([&](tk::Context& c) {
      ctx.toolkit = &c;
      ctx.ops.clear();
      ctx.flyout_request.reset();
      ctx.drop_zones.clear();
      ctx.panel_events.clear();
      ctx.floating_sizes.clear();
      ctx.group_sizes.clear();
      ctx.acted_panel.reset();
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {800, 600}});
      draw(ui);
      if (cover_rect) {
        c.set_layer_area(cover_layer(), to_tk(*cover_rect));
        // Both layers get the same area, so a hit test inside it depends on their order alone.
        // This comes after drawing, which may give the flyout another area.
        c.set_layer_area({tk::Order::Middle, iconic_flyout_id(kDock)}, to_tk(*cover_rect));
      }
      ops.insert(ops.end(), ctx.ops.begin(), ctx.ops.end());
      if (ctx.acted_panel) acted = ctx.acted_panel;
    });
  }
  static tk::LayerId cover_layer() { return {tk::Order::Middle, tk::Id::of("cover")}; }
  // Press and release fall in separate frames, and afterwards the context shows what the release
  // frame produced.
  void click(tk::Vec2 at, tk::PointerButton b = tk::PointerButton::Primary) {
    h.move(at);
    frame();
    h.press(at, b);
    frame();
    h.release(at, b);
    frame();
  }
  // Leaves the button down at the end, so that the drag can be examined; release() finishes it.
  void drag(tk::Vec2 from, tk::Vec2 to) {
    h.move(from);
    frame();
    h.press(from);
    frame();
    for (int i = 1; i <= 3; ++i) {
      h.move({from.x + (to.x - from.x) * i / 3, from.y + (to.y - from.y) * i / 3});
      frame();
    }
  }
  void release(tk::Vec2 at) {
    h.release(at);
    frame();
  }
  std::optional<Panel> open() { return open_iconic_flyout(h.ctx(), kDock); }
};

// An iconic Start column of two groups, icons at x 0-36 from y 68.
struct IconRig : Rig {
  // content is where the rows are laid out and visible the part in view; a scrolled column has a
  // content top above the visible top.
  ScreenRect content{0, 68, 36, 600};
  ScreenRect visible{0, 68, 36, 600};
  IconRig() {
    column = column_of({{P::Explorer, P::Library}, {P::Console, P::History, P::View2d}}, 260);
    // The function captures this, so the rig must stay where it was built. It reads the members
    // anew in each frame, so a test may change them between frames.
    draw = [this](tk::Ui& ui) { draw_icon_column(ctx, ui, column, content, visible, Side::Start); };
  }
  // The centre of the row of panel `i` of group `g`.
  tk::Vec2 icon(std::size_t g, std::size_t i) const {
    // Places start at content.min_y, so icon(0, 0) is at 68 + 15 = 83 and follows a scrolled
    // column. Empty groups have no place, so g counts only groups with panels.
    const auto places = icon_group_places(column, content.min_y, ctx.style);
    return {18, places[g].top + (static_cast<float>(i) + 0.5f) * icon_row_height(ctx.style)};
  }
};

TEST(DockIconColumn, AClickOpensTheFlyoutAndASecondClosesIt) {
  IconRig r;
  r.frame();
  EXPECT_FALSE(r.open());
  EXPECT_FALSE(r.ctx.flyout_request);
  // Records of every frame: sizes per panel, two zones per group.
  EXPECT_EQ(r.ctx.floating_sizes.size(), 5u);
  EXPECT_EQ(r.ctx.group_sizes.size(), 5u);
  ASSERT_EQ(r.ctx.drop_zones.size(), 4u);
  // The first group ends at 128 and its lower zone reaches to the middle of the 7-point gap.
  EXPECT_EQ(r.ctx.drop_zones[1].hit.max_y, 68 + 60 + 3.5f);

  r.click(r.icon(0, 1));
  EXPECT_EQ(r.open(), P::Library);
  ASSERT_EQ(r.ops.size(), 1u);
  EXPECT_EQ(r.ops[0], DockOp::simple(DockOpKind::ActivatePanel, P::Library));
  EXPECT_EQ(r.acted, P::Library);
  ASSERT_TRUE(r.ctx.flyout_request);
  const IconicFlyoutRequest& req = *r.ctx.flyout_request;
  EXPECT_EQ(req.panels, (std::vector<Panel>{P::Explorer, P::Library}));
  EXPECT_EQ(req.anchor, (ScreenRect{0, 68, 36, 128}));
  EXPECT_EQ(req.column, r.visible);
  EXPECT_EQ(req.column_width, 260);
  // The flyout stands beside the strip and leaves the icons reachable.
  EXPECT_EQ(flyout_rect_of(r.ctx, req).min_x, 36);

  // Emptied first, to show that the second click closes the flyout without activating the panel
  // again.
  r.ops.clear();
  r.acted.reset();
  r.click(r.icon(0, 1));
  EXPECT_FALSE(r.open());
  EXPECT_TRUE(r.ops.empty());
  EXPECT_FALSE(r.acted);
  EXPECT_FALSE(r.ctx.flyout_request);
}

TEST(DockIconColumn, AScrolledGroupAnchorsTheFlyoutAtTheVisibleEdge) {
  IconRig r;
  r.content = {0, 38, 36, 600};  // scrolled by 30: the first row half hidden
  r.frame();
  r.click({18, 80});  // the second row of the first group (68-98)
  ASSERT_TRUE(r.ctx.flyout_request);
  // The first group now runs from 38 to 98 with its upper 30 points hidden, so the anchor is cut
  // to 68 to 98.
  EXPECT_EQ(r.ctx.flyout_request->anchor, (ScreenRect{0, 68, 36, 98}));
  // The zones follow the rows as drawn: the first group's upper half is
  // out of view (no zone above it), its lower edge is at 98.
  ASSERT_EQ(r.ctx.drop_zones.size(), 3u);
  // The group's middle, 68, is also the visible top, so nothing is left for a zone above. The zone
  // below runs to 98 + 3.5 = 101.5.
  EXPECT_EQ(r.ctx.drop_zones[0].hit, (ScreenRect{0, 68, 36, 101.5f}));
  EXPECT_EQ(r.ctx.drop_zones[0].marker, (ScreenRect{0, 96, 36, 100}));
}

TEST(DockIconColumn, AnIconOfAnotherGroupRaisesTheFlyout) {
  IconRig r;
  const tk::Vec2 probe{300, 300};
  r.cover_rect = ScreenRect{200, 200, 400, 400};
  r.frame();
  // The cover has to start on top, or the raising of the flyout could not be seen.
  r.h.ctx().move_to_top(Rig::cover_layer());
  r.click(r.icon(0, 0));
  EXPECT_EQ(r.h.ctx().layer_id_at(probe)->id, iconic_flyout_id(kDock));
  // Another icon of the same group leaves the order alone.
  r.h.ctx().move_to_top(Rig::cover_layer());
  r.click(r.icon(0, 1));
  EXPECT_EQ(r.open(), P::Library);
  EXPECT_EQ(r.h.ctx().layer_id_at(probe)->id, Rig::cover_layer().id);
  r.click(r.icon(1, 2));
  EXPECT_EQ(r.open(), P::View2d);
  EXPECT_EQ(r.h.ctx().layer_id_at(probe)->id, iconic_flyout_id(kDock));
}

TEST(DockIconColumn, TitlesFromTheLabelWidthOnTooltipsBelowIt) {
  for (float width : {95.0f, 96.0f}) {
    SCOPED_TRACE(width);
    IconRig r;
    r.viewer.titles[P::Explorer] = "Ex";
    r.content.max_x = r.visible.max_x = width;
    // Long frames let the tooltip's delay run out within the four drawn below.
    r.h.set_frame_time(0.3);
    r.h.move(r.icon(0, 0));
    for (int i = 0; i < 4; ++i) r.frame();
    const bool tooltip = r.h.access().find(dock_widget_id(r.ctx, "icon", P::Explorer).with("tooltip")) != nullptr;
    const bool title = r.h.find_text("Ex").has_value();
    EXPECT_EQ(tooltip, width < 96);
    EXPECT_EQ(title, true);  // drawn in the tooltip or beside the icon
    if (width >= 96) {
      EXPECT_EQ(r.h.find_text("Ex")->rect.min.x, 28 + 6);
    }
  }
}

TEST(DockIconColumn, DragsStartPanelAndGroupDragsUnlessLocked) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    IconRig r;
    r.ctx.locked = locked;
    r.frame();
    // Opened first, so that the panel drag has a flyout to close.
    r.click(r.icon(1, 0));
    ASSERT_EQ(r.open(), P::Console);
    r.drag(r.icon(0, 1), {300, 150});
    EXPECT_EQ(r.h.ctx().data().get<PanelDrag>(panel_drag_key(kDock)) != nullptr, !locked);
    // A recorded panel drag closes the flyout.
    EXPECT_EQ(r.open(), locked ? std::optional<Panel>(P::Console) : std::nullopt);
    r.release({300, 150});
    // This rig draws the icon column alone, so the record of the finished drag is removed by hand
    // before the next drag is checked.
    r.h.ctx().data().remove<PanelDrag>(panel_drag_key(kDock));
    // The grip of the second group: the gap above it.
    const float grip_y = 68 + 60 + 2;
    r.drag({18, grip_y}, {300, 250});
    const DockDrag* d = r.h.ctx().data().get<DockDrag>(dock_drag_key(kDock));
    ASSERT_EQ(d != nullptr, !locked);
    if (d == nullptr) continue;
    EXPECT_EQ(d->kind, 1);
    EXPECT_EQ(d->first, P::Console);
    EXPECT_EQ(d->panels.size(), 3u);
    // The top left corner of the second group: 68 + 67 = 135.
    EXPECT_EQ(d->origin, (Point{0, 135}));
    EXPECT_EQ(d->size, (std::array<float, 2>{260, 320}));
    EXPECT_EQ(d->grab, (Point{18, grip_y}));
  }
}

TEST(DockIconColumn, MalformedColumnsDrawWithoutFault) {
  IconRig r;
  // These values reach the drawing as they are; the click further down must still open the flyout
  // of the first group.
  r.column.width = kNaN;
  r.column.groups[0].active = 99;
  r.column.groups[0].height = std::numeric_limits<float>::infinity();
  r.column.groups[1].flyout_width = 1e30f;
  r.column.groups.push_back(Group{});
  r.frame();
  r.click(r.icon(0, 0));
  ASSERT_TRUE(r.ctx.flyout_request);
  // The index is passed on unchecked, so the flyout's drawing has to refuse it.
  EXPECT_EQ(r.ctx.flyout_request->active, 99u);
  // A request whose active index is out of range draws no flyout.
  r.h.step([&](tk::Context& c) {
    // Steps the harness directly, since frame() would reset the request under test. Clearing
    // flyout_rect shows that this draw sets none.
    r.ctx.toolkit = &c;
    r.ctx.flyout_rect.reset();
    tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {800, 600}});
    draw_iconic_flyout(r.ctx, ui);
  });
  EXPECT_FALSE(r.ctx.flyout_rect);
  // Unusable rectangles: nothing registered, nothing broken.
  r.content = r.visible = {kNaN, 0, 1e30f, kNaN};
  r.frame();
  EXPECT_TRUE(r.ctx.drop_zones.empty());
}

// ---------------------------------------------------------------------------
// Column bar

// A normal Start column with its bar at (0,54)-(260,68).
struct BarRig : Rig {
  ScreenRect bar{0, 54, 260, 68};
  ScreenRect col{0, 54, 260, 600};
  bool reversed = false;
  BarRig() {
    column = column_of({{P::Explorer, P::Library}}, 260);
    column.iconic = false;
    draw = [this](tk::Ui& ui) { draw_column_bar(ctx, ui, column, P::Explorer, bar, col, reversed); };
  }
  // The operation names the column by its first panel and carries the wanted state in flag.
  static DockOp toggle(bool iconic) {
    DockOp op = DockOp::simple(DockOpKind::SetColumnIconic, P::Explorer);
    op.flag = iconic;
    return op;
  }
};

TEST(DockColumnBar, TheGripIsDescribedByItsGroupsActivePanelsAndHoversWithAll) {
  BarRig r;
  r.column = column_of({{P::Explorer, P::Library}, {P::Console}}, 260);
  r.column.iconic = false;
  // Index 1 is Library, so the accessible label differs from the hover text, which lists all
  // panels of the column.
  r.column.groups[0].active = 1;
  r.ctx.style.move_column_label = "Move {name}";
  r.frame();
  const tk::AccessNode* grip = nullptr;
  for (const tk::AccessNode& n : r.h.access().nodes)
    if (n.id == dock_widget_id(r.ctx, "column-bar", P::Explorer)) grip = &n;
  ASSERT_NE(grip, nullptr);
  EXPECT_EQ(grip->label, "Move Library, Console");
  EXPECT_EQ(column_grip_hover_text(r.ctx.style, r.viewer, r.column), "Move Explorer, Library, Console");
}

TEST(DockColumnBar, ButtonAndDoubleClickToggleOnceEvenWhenLocked) {
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    BarRig r;
    r.ctx.locked = locked;
    r.frame();
    EXPECT_TRUE(r.h.find_text("«").has_value());
    r.click({9, 61});
    EXPECT_EQ(r.ops, (std::vector<DockOp>{BarRig::toggle(true)}));
    r.ops.clear();
    r.h.move({100, 61});
    r.frame();
    // Two clicks in successive frames make a double click and must give one operation, not two.
    // The column is still normal, as the button's toggle was not applied, so the expected flag is
    // true again.
    for (int i = 0; i < 2; ++i) {
      r.h.press({100, 61}).release({100, 61});
      r.frame();
    }
    EXPECT_EQ(r.ops, (std::vector<DockOp>{BarRig::toggle(true)}));
    // The grip drags the column only while the workspace is unlocked.
    r.drag({100, 61}, {400, 200});
    const DockDrag* d = r.h.ctx().data().get<DockDrag>(dock_drag_key(kDock));
    ASSERT_EQ(d != nullptr, !locked);
    if (d == nullptr) continue;
    // Kind 2 is a column drag; dragging a group's grip records kind 1.
    EXPECT_EQ(d->kind, 2);
    EXPECT_EQ(d->first, P::Explorer);
    EXPECT_EQ(d->panels, (std::vector<Panel>{P::Explorer, P::Library}));
    EXPECT_EQ(d->source, r.col);
    EXPECT_EQ(d->grab, (Point{100, 61}));
  }
}

TEST(DockColumnBar, MenuTogglesTheColumnAndAsksForAutoCollapse) {
  BarRig r;
  r.ctx.locked = true;
  r.frame();
  r.click({100, 61}, tk::PointerButton::Secondary);
  // One more frame gives the opened menu time to be drawn before its text is looked up.
  r.frame();
  const auto entry = r.h.find_text("Collapse to Icons");
  ASSERT_TRUE(entry.has_value());
  r.click(entry->rect.center());
  EXPECT_EQ(r.ops, (std::vector<DockOp>{BarRig::toggle(true)}));
  r.ops.clear();
  r.click({100, 61}, tk::PointerButton::Secondary);
  r.frame();
  const auto box = r.h.find_text("Auto-Collapse Iconic Panels");
  ASSERT_TRUE(box.has_value());
  r.h.move(box->rect.center());
  r.frame();
  r.h.press(box->rect.center());
  r.frame();
  r.h.release(box->rect.center());
  r.frame();
  // Read right after the release frame, since the next frame() clears the events. The choice is
  // reported as an event with no panel, and the context's own flag stays unchanged.
  EXPECT_EQ(r.ctx.panel_events, (std::vector<std::array<std::uint8_t, 2>>{{1, kNoPanel}}));
  EXPECT_TRUE(r.ops.empty());
  EXPECT_FALSE(r.ctx.flyout_auto_close);
  r.frame();
  EXPECT_FALSE(r.h.find_text("Auto-Collapse Iconic Panels").has_value());
}

TEST(DockColumnBar, EnterOnTheFocusedGripOpensTheMenu) {
  BarRig r;
  r.frame();
  r.h.ctx().request_focus(dock_widget_id(r.ctx, "column-bar", P::Explorer));
  r.frame();
  EXPECT_FALSE(r.h.find_text("Collapse to Icons").has_value());
  r.h.key(tk::Key::Enter, true);
  r.frame();
  r.h.key(tk::Key::Enter, false);
  r.frame();
  r.frame();
  EXPECT_TRUE(r.h.find_text("Collapse to Icons").has_value());
  EXPECT_TRUE(r.h.find_text("Auto-Collapse Iconic Panels").has_value());
}

TEST(DockColumnBar, NarrowAndMalformedBars) {
  BarRig r;
  r.bar = {0, 54, 12, 68};
  r.frame();
  // Counted after the first frame because frame() does not clear widget_ids. At 12 points the bar
  // is narrower than the button, so no grip is left.
  EXPECT_EQ(r.ctx.widget_ids.size(), 1u);  // the button only
  r.bar = {kNaN, 54, 1e30f, 68};
  r.frame();
  r.bar = {0, 54, 260, 54};
  r.click({100, 54});
  EXPECT_TRUE(r.ops.empty());
}


// ---------------------------------------------------------------------------
// Through the render entry

struct EntryRig {
  AppLikeViewer viewer;
  tk::testing::Harness h{{1000, 700}};
  Layout layout;
  DockStyle style = DockStyle::from_visuals(tk::Visuals::dark());
  DockRenderOptions options;
  std::vector<DockOp> ops;
  std::optional<DockError> error;

  explicit EntryRig(Column column, Side side = Side::Start) {
    options.id = kDock;
    DockAreaNode d;
    d.side = side;
    d.columns.push_back(std::move(column));
    // The dock stands on the side it names: first in the split for Start, second for End.
    layout = side == Side::Start ? root_only(hsplit(DockNode(std::move(d)), tabs({P::Graph})))
                                 : root_only(hsplit(tabs({P::Graph}), DockNode(std::move(d))));
  }
  void frame() {
    h.step([&](tk::Context& c) {
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {1000, 700}});
      DockRenderResult r = dock_render(options, ui, layout, style, viewer);
      error = r.error;
      for (const DockOp& op : r.ops) {
        ops.push_back(op);
        // The operation is tried on a copy and taken over only if it succeeds, so a refused one
        // leaves the layout whole. Drawing is already done, so the change shows in the next frame.
        Layout copy = layout;
        if (try_apply_op(copy, op)) layout = std::move(copy);
      }
    });
  }
  void click(tk::Vec2 at) {
    h.move(at);
    frame();
    h.press(at);
    frame();
    h.release(at);
    frame();
    // Draws the layout as changed by the release frame, so that checks and later clicks meet the
    // new state.
    frame();
  }
  const Column& column() const {
    // The dock is one of the root's two children, on whichever side the constructor put it; the
    // root must still be a split.
    const SplitNode& s = *layout.root->as_split();
    const DockNode& d = s.first->as_dock() != nullptr ? *s.first : *s.second;
    return d.as_dock()->columns[0];
  }
};

TEST(DockIconColumn, CollapsedOpenedAndExpandedThroughTheRenderEntry) {
  Column c = column_of({{P::Explorer, P::Library}, {P::Console}}, 260);
  c.iconic = false;
  EntryRig r(c);
  r.frame();
  ASSERT_FALSE(r.error);
  r.click({9, 7});  // the collapse button
  ASSERT_TRUE(r.column().iconic);
  EXPECT_TRUE(r.h.find_text("»").has_value());
  // The first icon: its flyout shows the group's tab bar beside the strip.
  r.click({18, 14 + 15});
  EXPECT_EQ(open_iconic_flyout(r.h.ctx(), kDock), P::Explorer);
  const auto tab = r.h.find_text("Explorer");
  ASSERT_TRUE(tab.has_value());
  EXPECT_GT(tab->rect.min.x, 36);
  // Expanded again, the flyout is gone with its request.
  r.click({9, 7});
  EXPECT_FALSE(r.column().iconic);
  EXPECT_FALSE(open_iconic_flyout(r.h.ctx(), kDock));
}

TEST(DockIconColumn, MalformedColumnsThroughTheRenderEntry) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::function<void(Column&)> spoil;
  };
  const std::vector<Case> cases = {
      {"nan width", [](Column& c) { c.width = kNaN; }},
      {"huge width", [](Column& c) { c.width = 1e30f; }},
      {"infinite iconic width", [&](Column& c) { c.iconic_width = inf; }},
      {"huge iconic width", [](Column& c) { c.iconic_width = 2e6f; }},
      {"active out of range", [](Column& c) { c.groups[0].active = 99; }},
      {"nan group height", [](Column& c) { c.groups[1].height = kNaN; }},
      {"negative flyout width", [](Column& c) { c.groups[0].flyout_width = -5.0f; }},
      {"empty group", [](Column& c) { c.groups.insert(c.groups.begin(), Group{}); }},
  };
  for (Side side : {Side::Start, Side::End})
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      Column c = column_of({{P::Explorer, P::Library}, {P::Console}}, 260);
      k.spoil(c);
      EntryRig r(c, side);
      // Half of a 36-point strip in from the outer edge: 18, or 1000 - 18 = 982.
      const float x = side == Side::Start ? 18.0f : 982.0f;
      // Clicks the same place twice, where a sound column would open and close its flyout, and
      // then the bar's button. No values are checked afterwards: the layout may be refused, and
      // the test is that all frames complete.
      r.click({x, 29});
      r.click({x, 29});
      r.click({side == Side::Start ? 9.0f : 991.0f, 7});
      r.frame();
    }
}

}  // namespace docking_iconic_test
}  // namespace vrell
