/*
 * Drives the dock's drawing functions inside a headless toolkit harness and checks what they
 * paint, record and queue. Input events are pushed first, a frame is then drawn, and the test
 * reads the paint records, the accessibility tree and the lists gathered in the frame's
 * DockRenderCtx. The shared rig rebuilds that context in each frame, so a gesture that spans
 * frames depends on state kept elsewhere, such as in the harness's toolkit context. Operations
 * queued by the rig's drawing are collected but not applied to its layout; the fuzz test at the
 * end does apply them, so its layouts change as it runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_render_test {
using namespace test;
using P = Panel;
namespace script = tk::testing::script;

using Viewer = AppLikeViewer;

// Fixes the sizes that the expected numbers below are worked out from, so they do not hang on the
// theme's defaults: bars 30 high, splitters 6 wide. The accent is a colour of its own so that
// outlines can be counted by it. Changing a value here shifts many expected rectangles.
DockStyle app_style() {
  DockStyle s = DockStyle::from_visuals(tk::Visuals::dark());
  s.tab_bar_height = 30;
  s.splitter_width = 6;
  s.min_panel_size = 60;
  s.accent_color = {200, 100, 0, 255};
  return s;
}

// A harness that draws into an 800 x 600 dock with a fresh context per frame
// (as the render entry builds one), keeping the last frame's context.
struct Rig {
  // The default viewer lives as long as the rig, so what it notes in `drawn` adds up over frames
  // until a test clears it.
  Viewer viewer;
  // Not owned: the viewer pointed to must stay alive for as long as frames are drawn.
  TabViewer* other_viewer = nullptr;  // drawn with instead of `viewer` when set
  tk::testing::Harness h{{800, 600}};
  DockRenderCtx ctx;
  Layout layout;
  DockStyle style = app_style();
  bool locked = false;

  // Runs one harness step: input pushed since the last step is handled, then `draw` runs with a
  // new context. Tests may read `ctx` afterwards, but it describes that one frame, and references
  // into it do not survive the next call.
  void frame(const std::function<void(DockRenderCtx&, tk::Ui&)>& draw) {
    h.step([&](tk::Context& c) {
      // Assigning a default context empties the regions, operations and sizes of the previous
      // frame. Without it, counts such as `regions.size()` would grow from frame to frame.
      ctx = DockRenderCtx{};
      ctx.toolkit = &c;
      ctx.id = 0x1234;
      // The context gets the address of the viewer and, below, of the rig's own layout. A test may
      // therefore change either between frames and the next frame sees it, while the style is
      // copied and edits to `ctx.style` last for one frame.
      ctx.viewer = other_viewer != nullptr ? other_viewer : &viewer;
      ctx.style = style;
      ctx.locked = locked;
      ctx.layout_view = &layout;
      ctx.dock_rect = {0, 0, 800, 600};
      ctx.screen_rect = {0, 0, 800, 600};
      // Looks up where each panel of the layout sits and stores it by panel. A test that leaves
      // `layout` empty gets an empty map, which is enough when it draws a tab bar directly.
      for (Panel p : layout.panels())
        if (auto a = layout.find_panel(p)) ctx.panel_places.emplace(p, *a);
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {800, 600}});
      draw(ctx, ui);
    });
  }
  // Plays a script with one frame per batch of events, so a press and a release in different
  // batches fall in different frames. An empty batch still draws a frame, which gives menus time
  // to open and settle.
  void run(const tk::testing::Script& s, const std::function<void(DockRenderCtx&, tk::Ui&)>& draw,
           std::vector<DockOp>* ops = nullptr) {
    for (const auto& events : s) {
      for (const tk::Event& e : events) h.push(e);
      frame(draw);
      // Must be copied after each frame, since the next one starts with an empty list. The
      // caller's vector is appended to, not replaced, so tests that reuse it clear it first.
      if (ops != nullptr) ops->insert(ops->end(), ctx.ops.begin(), ctx.ops.end());
    }
  }
  std::vector<tk::PaintRecord> records() const { return h.records(); }
};

// Reduces operations to their kinds, in queue order, so a test can compare a whole sequence at
// once, including that nothing extra was queued.
std::vector<DockOpKind> kinds(const std::vector<DockOp>& ops) {
  std::vector<DockOpKind> out;
  for (const DockOp& o : ops) out.push_back(o.kind);
  return out;
}

// ---------------------------------------------------------------------------

TEST(DockStyleTest, DefaultsFromVisualsAndValidity) {
  // The derived colours are the source grey times 0.6, alpha included: 140 gives 84, 27 gives 16.2
  // and so 16, and 255 gives 153.
  tk::Visuals v = tk::Visuals::dark();
  v.widgets.noninteractive.fg_stroke.color = tk::Color32::gray(140);
  v.weak_text_factor = 0.6f;
  v.panel_fill = tk::Color32::gray(27);
  const DockStyle s = DockStyle::from_visuals(v);
  EXPECT_EQ(s.weak_text_color, (Color32{84, 84, 84, 153}));
  EXPECT_EQ(s.dim_fill, (Color32{16, 16, 16, 153}));
  EXPECT_EQ(s.text_color, tk::Color32::gray(140));
  EXPECT_EQ(s.font.size, 12.0f);
  EXPECT_EQ(s.move_tab_group_label, "Move tab group");
  EXPECT_TRUE(s.is_valid());
  EXPECT_FALSE(s.column_gap);
  // An explicit weak text colour wins over the factor, which is still 0.6 here.
  v.weak_text_color = tk::Color32::gray(9);
  EXPECT_EQ(DockStyle::from_visuals(v).weak_text_color, tk::Color32::gray(9));

  // Each entry spoils one aspect of a valid style. They cover a fraction that is too large, a
  // minimum above its maximum, zero, too large a size, a negative width and NaN, which also has to
  // be caught in the optional `column_gap`.
  const std::vector<std::function<void(DockStyle&)>> breaks = {
      [](DockStyle& d) { d.edge_zone_fraction = 0.6f; },
      [](DockStyle& d) { d.iconic_width_min = 300; d.iconic_width_max = 240; },
      [](DockStyle& d) { d.tab_bar_height = 0; },
      [](DockStyle& d) { d.icon_size = 4097; },
      [](DockStyle& d) { d.splitter_width = NAN; },
      [](DockStyle& d) { d.column_gap = NAN; },
      [](DockStyle& d) { d.window_stroke.width = -1; },
      [](DockStyle& d) { d.font.size = 0; },
  };
  for (const auto& b : breaks) {
    // Starts again from the valid style, so a failure points at one broken setting and not at
    // those before it.
    DockStyle d = s;
    b(d);
    EXPECT_FALSE(d.is_valid());
  }
  // An invalid style draws nothing and reports GeometryInvalid (code 5).
  Viewer viewer;
  tk::testing::Harness h;
  DockStyle bad = s;
  bad.tab_bar_height = 0;
  Layout l = root_only(hsplit(tabs({P::Explorer}), tabs({P::Library})));
  h.step([&](tk::Context& c) {
    tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {800, 600}});
    const DockRenderResult r = dock_render(DockRenderOptions{}, ui, l, bad, viewer);
    // ASSERT leaves just this lambda, but that is enough to keep the next line from reading an
    // empty error.
    ASSERT_TRUE(r.error);
    EXPECT_EQ(code(*r.error), 5);
  });
  // The layout itself is sound and has two panels, so the empty paint list and the untouched
  // viewer come from the style being refused.
  EXPECT_TRUE(h.records().empty());
  EXPECT_TRUE(viewer.drawn.empty());
}

TEST(DockLabels, PlaceholderRemovalAndColumnHandle) {
  // Removing the placeholder also takes the brackets, quotes and punctuation that would be left
  // dangling, and joins the rest with one space: "Move {name}, now" becomes "Move now". Text
  // without a placeholder is still trimmed of outer spaces and dashes, and a lone placeholder
  // leaves an empty string.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Move {name}", "Move"},        {"Close ({name})", "Close"},          {"{name}: settings", "settings"},
      {"Move {name}, now", "Move now"}, {"Move «{name}» here", "Move here"}, {"{name}", ""},
      {"  Plain text - ", "Plain text"}, {"「{name}」を移動", "を移動"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(remove_name_placeholder(in), out) << in;

  Rig rig;
  // The second group has two panels and the third none. The expected label names Explorer and
  // Library, so a group contributes one title, and an empty group adds neither a name nor a stray
  // comma.
  const std::vector<Group> groups = {Group{{P::Explorer}, 0, false, {}, {}}, Group{{P::Library, P::Console}, 0, false, {}, {}},
                                     Group{{}, 0, false, {}, {}}};
  rig.style.move_column_label = "Move {name}";
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) {
    EXPECT_EQ(column_handle_info(ui, ctx, groups).label, "Move Explorer, Library");
    // Changes the frame's copy of the style, so the rig's own label is untouched. A label without
    // the placeholder is used as it stands.
    ctx.style.move_column_label = "Stay";
    EXPECT_EQ(column_handle_info(ui, ctx, groups).label, "Stay");
    // Blank and empty titles both count as no name. The placeholder is then removed, and if
    // nothing is left of the label a built-in text takes over: "Move {name}" gives "Move", while
    // "{name}" alone gives "Move tab group" or, for a column, "Move panel column".
    rig.viewer.titles = {{P::Explorer, "  "}, {P::Library, ""}};
    ctx.style.move_column_label = "{name}";
    EXPECT_EQ(column_handle_info(ui, ctx, groups).label, "Move panel column");
    EXPECT_EQ(substitute_name("Move {name}", rig.viewer, P::Explorer), "Move");
    EXPECT_EQ(substitute_name("{name}", rig.viewer, P::Explorer), "Move tab group");
    EXPECT_EQ(substitute_name("Move {name}", rig.viewer, P::Graph), "Move Graph");
  });
}

TEST(DockTabBar, FittingTabs) {
  const std::vector<float> three{100, 100, 100};
  // Three tabs of 100 want 300 but have 240, so they shrink evenly to 80. That is above the
  // minimum of 54, so none has to be hidden.
  TabFit f = fit_tabs(three, 3, 0, 240, 54, 22);
  ASSERT_EQ(f.visible.size(), 3u);
  for (const auto& [i, w] : f.visible) EXPECT_NEAR(w, 80, 1e-3) << i;
  EXPECT_TRUE(f.hidden.empty());
  // Desired widths that fit are kept.
  f = fit_tabs(three, 3, 0, 400, 54, 22);
  EXPECT_EQ(f.visible[1].second, 100);
  // Overflow: the active tab always shows, a later narrow tab still fits.
  const std::vector<float> mixed{100, 100, 100, 20, 100};
  // The overflow button takes 22 of the 120, leaving 98. The active tab 4 needs at least 54, which
  // leaves 44: too little for tabs 0 to 2 at 54 each, enough for tab 3 at 20.
  f = fit_tabs(mixed, 5, 4, 120, 54, 22);
  EXPECT_EQ(f.overflow_width, 22);
  std::vector<std::uint64_t> shown;
  for (const auto& v : f.visible) shown.push_back(v.first);
  // Indices come in bar order, not in the order in which tabs were given room: the active tab 4 is
  // placed for certain yet listed last.
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{3, 4}));
  EXPECT_EQ(f.hidden, (std::vector<std::uint64_t>{0, 1, 2}));
  float sum = f.overflow_width;
  for (const auto& v : f.visible) sum += v.second;
  EXPECT_LE(sum, 120);
  // In an area of 10 the overflow button itself is cut from 22 to 10, so the strip does not reach
  // past its area.
  EXPECT_EQ(fit_tabs(mixed, 5, 1, 10, 54, 22).overflow_width, 10);
  // One tab wider than the area gets the area; NaN widths count as 0.
  EXPECT_EQ(fit_tabs(std::vector<float>{500}, 1, 0, 240, 54, 22).visible[0].second, 240);
  EXPECT_EQ(fit_tabs(std::vector<float>{NAN, 10}, 2, 0, 240, 54, 22).visible[0].second, 0);
  // A trailing element fits as one more tab.
  f = fit_tab_strip(three, 3, 0, 400, 50, 54);
  EXPECT_EQ(f.trailing_width, 50);
  EXPECT_EQ(f.visible.size(), 3u);
}

TEST(DockTabBar, BarsTargetsAndWheel) {
  Rig rig;
  // The position passed after the panel list is the active index, so 0 is the valid choice for a
  // single panel and 1, used further down, is already past the end.
  const std::vector<Panel> graph{P::Graph};
  // The graph alone has no bar: its body fills the group, its target has no header.
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) { draw_tab_bar(ctx, ui, graph, 0, false, {0, 0, 400, 300}, {}); });
  ASSERT_EQ(rig.ctx.regions.size(), 1u);
  EXPECT_FALSE(rig.ctx.regions[0].tab_bar);
  // A group without a bar still lists its tab, but with the empty rectangle, so code that walks
  // `tabs` finds an entry for the panel and no place to hit.
  EXPECT_EQ(rig.ctx.regions[0].tabs[0].rect, empty_screen_rect());
  EXPECT_FALSE(rig.ctx.regions[0].accepts_tabs);
  EXPECT_EQ(rig.viewer.drawn, graph);
  // An active index out of range draws and records nothing.
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) { draw_tab_bar(ctx, ui, graph, 1, false, {0, 0, 400, 300}, {}); });
  EXPECT_TRUE(rig.ctx.regions.empty());

  // Right to left: the first tab touches the right edge.
  const std::vector<Panel> two{P::Explorer, P::Library};
  rig.style.right_to_left = true;
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) { draw_tab_bar(ctx, ui, two, 0, false, {0, 0, 400, 300}, {}); });
  ASSERT_EQ(rig.ctx.regions.size(), 1u);
  EXPECT_EQ(rig.ctx.regions[0].tabs[0].rect.max_x, 400);
  // The second tab lies to the left of the first. The 0.01 allows for rounding where their edges
  // meet.
  EXPECT_LT(rig.ctx.regions[0].tabs[1].rect.max_x, rig.ctx.regions[0].tabs[0].rect.min_x + 0.01f);
  EXPECT_EQ(rig.ctx.regions[0].tab_bar, (ScreenRect{0, 0, 400, 30}));
  // One size is noted for each panel of the group, including Library, whose body is not drawn.
  EXPECT_EQ(rig.ctx.group_sizes.size(), 2u);
  rig.style.right_to_left = false;

  // Wheel: 40 points switch one tab, 30 leave a residual of 0.75.
  rig.style.wheel_switches_tabs = true;
  const std::vector<Panel> three{P::Explorer, P::Library, P::Console};
  // The active index stays 2 in each of these frames because queued operations are not applied. A
  // step up from Console therefore names Library each time.
  auto draw = [&](DockRenderCtx& ctx, tk::Ui& ui) { draw_tab_bar(ctx, ui, three, 2, false, {0, 0, 400, 300}, {}); };
  // The pointer has to rest on the bar, which spans 0 to 400 by 0 to 30, before the wheel can act
  // on it.
  rig.h.move({350, 10});
  rig.frame(draw);
  rig.h.push(tk::ev::MouseWheel{{0, 40}});
  rig.frame(draw);
  EXPECT_EQ(rig.ctx.ops, (std::vector<DockOp>{DockOp::simple(DockOpKind::ActivatePanel, P::Library)}));
  rig.h.push(tk::ev::MouseWheel{{0, 30}});
  rig.frame(draw);
  EXPECT_TRUE(rig.ctx.ops.empty());
  // Completes the step begun above: the kept 0.75 plus 10 / 40 = 0.25 makes 1. The remainder
  // outlives the rebuilt context, so it cannot be stored there.
  rig.h.push(tk::ev::MouseWheel{{0, 10}});
  rig.frame(draw);
  EXPECT_EQ(rig.ctx.ops.size(), 1u);
  // With Ctrl held nothing switches.
  tk::ev::MouseWheel ctrl{{0, 400}};
  ctrl.modifiers = tk::Modifiers::with_ctrl();
  rig.h.push(ctrl);
  rig.frame(draw);
  EXPECT_TRUE(rig.ctx.ops.empty());
}

// A viewer with its own header and trailing areas, and groups it collapses.
class AreasViewer : public AppLikeViewer {
 public:
  // Both widths are read through the overrides below, so a test changes the bar between frames by
  // assigning them. Zero means no area.
  float header = 0, trailing = 0;
  bool collapse = false;
  // Collects the rectangle handed to each area's drawing call. The lists grow by one per frame in
  // which the area is drawn, so a test clears them before it counts again.
  std::vector<tk::Rect> header_areas, trailing_areas;
  bool group_collapsed(std::span<const Panel>) override { return collapse; }
  float header_width(std::span<const Panel>, Panel, bool) override { return header; }
  void header_ui(tk::Ui& ui, std::span<const Panel>, Panel, bool) override { header_areas.push_back(ui.max_rect()); }
  float trailing_width(std::span<const Panel>, Panel, bool) override { return trailing; }
  void trailing_ui(tk::Ui& ui, std::span<const Panel>, Panel, bool) override {
    trailing_areas.push_back(ui.max_rect());
  }
};

TEST(DockTabBar, ViewerHeaderTrailingAndCollapsedGroups) {
  // The library's defaults: no collapse, no areas.
  {
    // Goes through the plain viewer, which shows the values a viewer has when it overrides none of
    // these methods.
    AppLikeViewer plain;
    const std::vector<Panel> one{P::Explorer};
    EXPECT_FALSE(plain.group_collapsed(one));
    EXPECT_EQ(plain.header_width(one, P::Explorer, false), 0.0f);
    EXPECT_EQ(plain.trailing_width(one, P::Explorer, true), 0.0f);
  }
  Rig rig;
  AreasViewer viewer;
  rig.other_viewer = &viewer;
  const std::vector<Panel> two{P::Explorer, P::Library};
  auto draw = [&](DockRenderCtx& ctx, tk::Ui& ui) { draw_tab_bar(ctx, ui, two, 0, false, {0, 0, 400, 300}, {}); };

  // The header sits at the bar's far end, the trailing element right after
  // the tabs; the drag bar lies between them.
  viewer.header = 50;
  viewer.trailing = 30;
  rig.frame(draw);
  ASSERT_EQ(viewer.header_areas.size(), 1u);
  EXPECT_EQ(viewer.header_areas[0], (tk::Rect{{350, 0}, {400, 30}}));
  ASSERT_EQ(viewer.trailing_areas.size(), 1u);
  // A copy, not a reference: the frames drawn in the loop below replace the context it comes from.
  // `at` makes a missing region or tab throw instead of reading out of bounds.
  const ScreenRect last_tab = rig.ctx.regions.at(0).tabs.at(1).rect;
  EXPECT_EQ(viewer.trailing_areas[0], (tk::Rect{{last_tab.max_x, 0}, {last_tab.max_x + 30, 30}}));
  // One body for a group of two: the active panel's. Library has a tab but is not asked to draw.
  EXPECT_EQ(viewer.drawn, (std::vector<Panel>{P::Explorer}));
  EXPECT_EQ(rig.ctx.group_sizes.size(), 2u);

  // A press in either area makes the active panel the activated one.
  for (const tk::Vec2 at : {tk::Vec2{380, 15}, tk::Vec2{last_tab.max_x + 15, 15}}) {
    // The pointer moves in a frame of its own, so the area is known to be under it when the press
    // arrives. The release at the end lets the second point start with a new press.
    rig.h.move(at);
    rig.frame(draw);
    rig.h.press(at);
    rig.frame(draw);
    EXPECT_EQ(rig.ctx.activated_panel, P::Explorer) << at.x;
    rig.h.release(at);
    rig.frame(draw);
  }

  // Right to left: the header moves to the bar's start. A width that is not
  // finite makes no area; one wider than the bar is cut to it.
  viewer.header_areas.clear();
  viewer.trailing_areas.clear();
  rig.style.right_to_left = true;
  rig.frame(draw);
  ASSERT_EQ(viewer.header_areas.size(), 1u);
  EXPECT_EQ(viewer.header_areas[0], (tk::Rect{{0, 0}, {50, 30}}));
  rig.style.right_to_left = false;
  viewer.header = NAN;
  viewer.trailing = INFINITY;
  viewer.header_areas.clear();
  viewer.trailing_areas.clear();
  rig.frame(draw);
  EXPECT_TRUE(viewer.header_areas.empty());
  EXPECT_TRUE(viewer.trailing_areas.empty());
  // Finite but wider than the bar of 400, so it is cut and not dropped as NaN and infinity were.
  viewer.header = 1000;
  rig.frame(draw);
  ASSERT_EQ(viewer.header_areas.size(), 1u);
  EXPECT_EQ(viewer.header_areas[0], (tk::Rect{{0, 0}, {400, 30}}));
  viewer.header = 0;

  // A group the viewer collapses keeps its bar but draws no body and
  // records no floating sizes.
  viewer.collapse = true;
  // The body was drawn in the earlier frames, so the list must be emptied for its absence to mean
  // anything.
  viewer.drawn.clear();
  rig.frame(draw);
  EXPECT_TRUE(viewer.drawn.empty());
  EXPECT_TRUE(rig.ctx.group_sizes.empty());
  EXPECT_TRUE(rig.ctx.floating_sizes.empty());
  ASSERT_EQ(rig.ctx.regions.size(), 1u);
  EXPECT_EQ(rig.ctx.regions[0].tab_bar, (ScreenRect{0, 0, 400, 30}));
}

// Checks the button layout of a strip 200 wide and 18 high. Buttons are squares of the strip's
// height, set 1 point in from its end.
TEST(DockTabs, TitleStripGeometry) {
  Rig rig;
  TabStripResult out;
  TabStripRequest req;
  req.id = tk::Id::of("strip");
  req.hover_text = "Move panel window";
  req.close_label = "Close panel window";
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) {
    out = draw_tab(req, ui, {100, 50, 300, 68}, TabVisuals::of(ctx.style));
  });
  // From the right end at 300: 1 point of inset gives 299, and 18 of width gives 281.
  EXPECT_EQ(out.close_rect.min_x, 281);
  EXPECT_EQ(out.close_rect.max_x, 299);
  EXPECT_EQ(out.close_icon.width(), 9);
  EXPECT_EQ(out.close_icon.height(), 9);
  EXPECT_FALSE(out.menu);
  // Both buttons: the menu sits left of the close button with a 2-point gap.
  req.menu_label = "Menu";
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) {
    out = draw_tab(req, ui, {100, 50, 300, 68}, TabVisuals::of(ctx.style));
  });
  ASSERT_TRUE(out.menu);
  // The close button starts at 281, less the gap of 2 gives 279. The menu button is 18 wide, so
  // the strip's own clickable part ends at 261 and does not lie under either button.
  EXPECT_EQ(out.menu->rect.max.x, 279);
  EXPECT_EQ(out.strip.rect.max.x, 261);
  // Right to left: the close button moves to the left end.
  rig.style.right_to_left = true;
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) {
    out = draw_tab(req, ui, {100, 50, 300, 68}, TabVisuals::of(ctx.style));
  });
  EXPECT_EQ(out.close_rect.min_x, 101);
}

// Follows clicks on the same tab in a collapsed column group and in the main tree, then checks
// when the focus outline shows.
TEST(DockTabs, ClicksOnCollapsedAndMainTreeTabs) {
  Rig rig;
  rig.layout = root_only(hsplit(tabs({P::Graph}), tabs({P::Explorer, P::Library})));
  const std::vector<Panel> two{P::Explorer, P::Library};
  // A collapsed dock-column group: a click activates and expands; the double
  // click that follows does not collapse it again.
  auto column = [&](DockRenderCtx& ctx, tk::Ui& ui) {
    // The fifth argument marks the group as collapsed and the host names a column. Both are fixed,
    // so the group is still drawn collapsed after the expand operation has been queued.
    draw_tab_bar(ctx, ui, two, 0, true, {0, 0, 400, 300}, TabGroupHost{1, {}});
  };
  rig.frame(column);
  const ScreenRect second = rig.ctx.regions.at(0).tabs.at(1).rect;
  const tk::Vec2 at{(second.min_x + second.max_x) / 2, 15};
  std::vector<DockOp> ops;
  rig.run(script::click(at), column, &ops);
  ASSERT_EQ(kinds(ops), (std::vector<DockOpKind>{DockOpKind::ActivatePanel, DockOpKind::SetMinimized}));
  // The flag is the state to set, so false expands the group.
  EXPECT_FALSE(ops[1].flag);
  EXPECT_EQ(rig.ctx.activated_panel, P::Library);
  ops.clear();
  // Clicks the same point at once, so the toolkit can count it as the second half of a double
  // click.
  rig.run(script::click(at), column, &ops);
  for (const DockOp& o : ops) EXPECT_FALSE(o.kind == DockOpKind::SetMinimized && o.flag);
  EXPECT_FALSE(ops.empty());
  // The main tree has no collapse state: a double click only activates.
  auto main = [&](DockRenderCtx& ctx, tk::Ui& ui) { draw_tab_bar(ctx, ui, two, 0, false, {0, 0, 400, 300}, {}); };
  ops.clear();
  // Lets a second pass so that the next click starts a new count. Otherwise it could join the two
  // clicks above, and the pair below would not be a plain double click.
  rig.h.clock().advance(1.0);
  rig.run(script::click(at), main, &ops);
  rig.run(script::click(at), main, &ops);
  EXPECT_EQ(kinds(ops), (std::vector<DockOpKind>{DockOpKind::ActivatePanel, DockOpKind::ActivatePanel}));
  // After the click the focus outline is gone; an arrow key brings it back.
  auto accent_outlines = [&] {
    int n = 0;
    for (const tk::PaintRecord& r : rig.records())
      if (r.kind == tk::PaintKind::Rect && r.stroke.width == 1 && r.stroke.color == rig.style.accent_color) ++n;
    return n;
  };
  const tk::Id tab_id = dock_widget_id(rig.ctx, "tab", P::Library);
  // Focus set from code right after pointer use: the tab holds it, but no outline is drawn until a
  // key is pressed.
  rig.h.ctx().request_focus(tab_id);
  rig.frame(main);
  rig.frame(main);
  EXPECT_EQ(accent_outlines(), 0);
  rig.h.key(tk::Key::ArrowRight, true);
  rig.frame(main);
  rig.frame(main);
  EXPECT_EQ(accent_outlines(), 1);
}

// Checks where a newly floated window is put and which entries a tab's menu offers for different
// hosts and lock states.
TEST(DockMenus, FloatingRectsAndEntries) {
  const ScreenRect bounds{0, 0, 1280, 800};
  // The window starts 24 points in from the source's top left corner: 100 + 24 and 50 + 24. The
  // source and the bounds are given by corners, the result by position and size.
  EXPECT_EQ(new_floating_rect({100, 50, 500, 400}, {420, 320}, bounds), (Rect{124, 74, 420, 320}));
  // The offset start (1024, 624) would run off the screen, so it is pulled back to 1280 - 420 =
  // 860 and 800 - 320 = 480.
  EXPECT_EQ(new_floating_rect({1000, 600, 1100, 700}, {420, 320}, bounds), (Rect{860, 480, 420, 320}));
  // Larger than the bounds in both directions: the size is cut to them first, which leaves 0, 0 as
  // the position.
  EXPECT_EQ(new_floating_rect({100, 100, 200, 200}, {2000, 1000}, bounds), (Rect{0, 0, 1280, 800}));
  // With a NaN in the bounds there is nothing to fit into, so the offset position and the full
  // size are kept.
  EXPECT_EQ(new_floating_rect({100, 100, 200, 200}, {2000, 1000}, {0, 0, NAN, 800}), (Rect{124, 124, 2000, 1000}));

  // Entries a tab menu shows, by their accessible labels.
  Rig rig;
  rig.layout = root_only(hsplit(tabs({P::Graph}), hsplit(tabs({P::Explorer, P::Console}), tabs({P::Library}))));
  // Draws the menu's contents straight into the dock's Ui, without opening a popup, and reads the
  // labels from the accessibility tree. Submenus have the role Menu, so both roles are gathered.
  auto labels = [&](const std::function<void(DockRenderCtx&, tk::Ui&)>& menu) {
    rig.frame(menu);
    std::vector<std::string> out;
    for (const tk::AccessNode& n : rig.h.access().nodes)
      if (n.role == tk::AccessRole::MenuItem || n.role == tk::AccessRole::Menu) out.push_back(n.label);
    return out;
  };
  const std::vector<Panel> group{P::Explorer, P::Console};
  auto tab_menu = [&](Panel p, bool in_group, std::uint32_t host) {
    // The parameters are captured by value because the returned function outlives this call. The
    // group list belongs to the test and can be captured by reference.
    return [&, p, in_group, host](DockRenderCtx& ctx, tk::Ui& ui) {
      // The record keeps a pointer to this object, so it has to live until the menu call returns.
      // Passing null stands for a tab without a group, which drops the group entries.
      TabGroupContext g{group, P::Explorer, {0, 0, 300, 300}, {host, {}}, false};
      tab_context_menu(ctx, TabMenuRecord{p, ctx.panel_rules(p), {0, 0, 300, 300}, in_group ? &g : nullptr}, ui);
    };
  };
  auto has = [](const std::vector<std::string>& v, std::string_view s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  std::vector<std::string> l = labels(tab_menu(P::Explorer, true, 0));
  EXPECT_TRUE(has(l, "Float Panel"));
  EXPECT_TRUE(has(l, "Close Panel"));
  EXPECT_TRUE(has(l, "Close Tab Group"));
  EXPECT_TRUE(has(l, "Float Tab Group"));
  // Host 0 is the main tree, which has no collapsed state and so no Minimize entry. The column
  // host 1 below does offer it.
  EXPECT_FALSE(has(l, "Minimize"));
  // Locked: a column group keeps only Minimize/Expand and Collapse to Icons.
  rig.locked = true;
  l = labels(tab_menu(P::Explorer, true, 1));
  // Compares the whole list, so an entry that would move, float or close something while locked
  // fails the test.
  EXPECT_EQ(l, (std::vector<std::string>{"Minimize", "Collapse to Icons"}));
  rig.locked = false;
  // The graph's tab shows none of the panel entries and is never a target.
  l = labels(tab_menu(P::Graph, false, 0));
  EXPECT_TRUE(l.empty());
  l = labels(tab_menu(P::Library, false, 0));
  EXPECT_TRUE(has(l, "Move Panel to Group"));
  // The move submenu body queues one move; the overflow body skips stale indices.
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) {
    // Index 5 is past the group's two panels and is skipped, while index 1 gives the Console row.
    // Explorer, at index 0, is not in the list of hidden tabs and so gets no row.
    tab_overflow_menu_body(ctx, ui, group, 2, std::vector<std::uint64_t>{5, 1});
  });
  EXPECT_NE(rig.h.access().find_by_label("Console"), nullptr);
  EXPECT_EQ(rig.h.access().find_by_label("Explorer"), nullptr);
}

TEST(DockMenus, MoveToGroupRowsQueueOneTabMovePerClick) {
  Rig rig;
  rig.layout = root_only(hsplit(tabs({P::Graph}), hsplit(tabs({P::Explorer, P::Console}), tabs({P::Library}))));
  const std::vector<Panel> targets{P::Explorer, P::Console};
  auto rows = [&](DockRenderCtx& ctx, tk::Ui& ui) { move_panel_to_group_rows(ctx, ui, P::Library, targets); };
  // A first frame is needed to find out where the rows are; the click is then aimed at the centre
  // of the one for Console.
  rig.frame(rows);
  const tk::AccessNode* console = rig.h.access().find_by_label("Console");
  ASSERT_NE(console, nullptr);
  std::vector<DockOp> ops;
  rig.run(tk::testing::script::click(console->rect.center()), rows, &ops);
  // The script runs over several frames and the rows are drawn in each, so exactly one operation
  // means the click is not reported twice.
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, DockOpKind::MovePanel);
  EXPECT_EQ(ops[0].panel, P::Library);
  EXPECT_EQ(ops[0].anchor, P::Console);
  EXPECT_EQ(ops[0].placement.kind, Placement::Kind::Tab);
  EXPECT_FALSE(ops[0].placement.before);  // last in the target's group
}

// Choosing a group in either move submenu closes the whole menu chain, not
// only the submenu.
TEST(DockMenus, ChoosingAMoveTargetClosesEveryMenu) {
  namespace script = tk::testing::script;
  const struct Case {
    const char* submenu;
    const char* row;
    DockOpKind kind;
  } cases[] = {{"Move Panel to Group", "Console", DockOpKind::MovePanel},
               {"Move Group To", "Explorer", DockOpKind::MoveGroup}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.submenu);
    // A new rig for each case, so no popup, focus or click count carries over from the previous
    // one.
    Rig rig;
    rig.layout = root_only(hsplit(tabs({P::Graph}), hsplit(tabs({P::Explorer, P::Console}), tabs({P::Library}))));
    const std::vector<Panel> own{P::Library};
    auto draw = [&](DockRenderCtx& ctx, tk::Ui& ui) {
      // Stands in for a tab: a clickable area of 200 by 30 that carries the context menu. The
      // secondary click at (100, 15) lands in its middle.
      const tk::Response tab = ui.allocate_response({200, 30}, tk::Sense::clicks());
      tk::context_menu(ui, tab, [&](tk::Ui& m) {
        TabGroupContext g{own, P::Library, {0, 0, 300, 300}, {0, {}}, false};
        tab_context_menu(ctx, TabMenuRecord{P::Library, ctx.panel_rules(P::Library), {0, 0, 300, 300}, &g}, m);
      });
    };
    auto centre = [&](const char* label) {
      const tk::AccessNode* n = rig.h.access().find_by_label(label);
      // A missing label is reported with its name, and the origin is returned so that the helper
      // does not read through null.
      EXPECT_NE(n, nullptr) << label;
      return n != nullptr ? n->rect.center() : tk::Vec2{};
    };
    rig.frame(draw);
    rig.run(script::click({100, 15}, tk::PointerButton::Secondary), draw);
    // Two frames without input let the menu open and take its final place before its entries are
    // located. The same wait follows for the submenu.
    rig.run({{}, {}}, draw);
    rig.run({script::move(centre(c.submenu))}, draw);
    rig.run({{}, {}}, draw);
    // Both the menu and its submenu must be open here. With just one open, the closing check at
    // the end would prove nothing about the chain.
    ASSERT_EQ(rig.h.ctx().open_popups().size(), 2u);
    std::vector<DockOp> ops;
    rig.run(script::click(centre(c.row)), draw, &ops);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, c.kind);
    EXPECT_FALSE(rig.h.ctx().any_popup_open());
  }
}

TEST(DockSplitterTest, DeltasFromPointerKeysAndActions) {
  Rig rig;
  // The divider is 6 wide and its deltas are reported, not applied: `spec.rect` stays put unless
  // the test moves it.
  SplitterSpec spec;
  spec.rect = {100, 0, 106, 300};
  spec.label = "Resize panels";
  spec.id = tk::Id::of("divider");
  spec.hover_color = spec.drag_color = spec.focus_color = {1, 2, 3, 255};
  spec.margin = 3;
  spec.step = 8;
  SplitterOutput out;
  auto draw = [&](DockRenderCtx&, tk::Ui& ui) { out = dock_splitter(ui, spec); };
  // Rejected specs report nothing and paint nothing.
  const std::vector<std::function<void(SplitterSpec&)>> bad = {
      [](SplitterSpec& s) { s.rect.min_x = NAN; }, [](SplitterSpec& s) { s.margin = 4097; },
      [](SplitterSpec& s) { s.step = 0; }, [](SplitterSpec& s) { s.rect.max_x = s.rect.min_x; }};
  for (const auto& b : bad) {
    // Each case changes the shared spec that `draw` refers to, so it is saved here and put back at
    // the end of the pass.
    const SplitterSpec keep = spec;
    b(spec);
    // The pointer is placed on the divider, where a valid spec could show its hover colour. The
    // empty paint list is then due to the rejection.
    rig.h.move({103, 100});
    rig.frame(draw);
    EXPECT_EQ(out.delta, 0);
    EXPECT_TRUE(rig.records().empty());
    spec = keep;
  }
  // A drag of 5 points to the right.
  float total = 0;
  // The pointer goes from x 103 to 115. Each frame reports just its own share of that travel, so
  // the deltas have to be summed.
  for (const auto& ev : script::drag({103, 100}, {115, 100}, 4)) {
    for (const tk::Event& e : ev) rig.h.push(e);
    rig.frame(draw);
    total += out.delta;
  }
  EXPECT_NEAR(total, 12, 6.01);
  EXPECT_GT(total, 0);
  // ArrowUp on a focused vertical divider: minus one step.
  spec.axis = SplitAxis::Vertical;
  spec.rect = {0, 100, 300, 106};
  // Keys go to the focused widget, so focus is requested and a frame drawn before the arrow is
  // pressed.
  rig.h.ctx().request_focus(spec.id);
  rig.frame(draw);
  rig.h.key(tk::Key::ArrowUp, true);
  rig.frame(draw);
  EXPECT_EQ(out.delta, -8);
  // SetValue beyond the maximum gives max - value; reversed increments negate.
  spec.value = SplitterValue{50, 0, 80};
  // The request is held to the maximum of 80, and the delta is measured from the current value: 80
  // - 50 = 30.
  rig.h.push(tk::ev::AccessRequest{spec.id, tk::AccessAction::SetValue, "500", 500.0});
  rig.frame(draw);
  EXPECT_EQ(out.delta, 30);
  // An increment would be +8, one step. Reversed it becomes -8, since raising the value then means
  // moving the divider the other way.
  spec.reversed = true;
  rig.h.push(tk::ev::AccessRequest{spec.id, tk::AccessAction::Increment, {}, {}});
  rig.frame(draw);
  EXPECT_EQ(out.delta, -8);
  const tk::AccessNode* node = rig.h.access().find(spec.id);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, tk::AccessRole::Splitter);
  // A split along the vertical axis stacks its children, so the bar between them runs
  // horizontally.
  EXPECT_EQ(node->orientation, tk::Orientation::Horizontal);
  EXPECT_EQ(node->max_value, 80);
}

// A divider pressed, moved and let go with the release in the frame of the
// motion (or all of it in one frame, while frames come slowly) moves as far
// as the pointer did while held, not by nothing.
TEST(DockSplitter, ADragEndingInTheFrameOfItsMotionMovesTheDivider) {
  for (const bool press_apart : {false, true}) {
    SCOPED_TRACE(press_apart ? "press in a frame of its own" : "all in one frame");
    Rig rig;
    SplitterSpec spec;
    spec.rect = {100, 0, 106, 300};
    spec.label = "Resize panels";
    spec.id = tk::Id::of("divider");
    spec.margin = 3;
    SplitterOutput out;
    auto draw = [&](DockRenderCtx&, tk::Ui& ui) { out = dock_splitter(ui, spec); };
    rig.h.move({103, 100});
    rig.frame(draw);
    float total = 0;
    // No frame is drawn here unless `press_apart` is set, so in the first case the press reaches
    // the divider together with the motion and the release.
    rig.h.press({103, 100});
    if (press_apart) {
      rig.frame(draw);
      total += out.delta;
    }
    // The travel while held is 131 - 103 = 28. The last move to 200 comes after the release in the
    // same frame and must not count.
    rig.h.move({115, 100}).move({131, 100}).release({131, 100}).move({200, 100});
    rig.frame(draw);
    total += out.delta;
    // One more frame shows that the travel is not reported again and that the later motion is not
    // made up for.
    rig.frame(draw);
    total += out.delta;
    EXPECT_EQ(total, 28);
  }
}

TEST(DockSplitter, AccessibilityRequestsAppliedOneByOne) {
  SplitterSpec spec;
  spec.step = 8;
  spec.value = SplitterValue{50, 0, 80};
  // `kept` is the expected return value: true leaves the request for others, false means it was
  // used up. The two floats are the expected pointer and accessibility deltas after the call.
  struct Case {
    tk::ev::AccessRequest request;
    bool kept;
    float pointer, access;
  };
  const tk::Id id = tk::Id::of("divider");
  const Case cases[] = {
      {{id, tk::AccessAction::Increment, {}, {}}, false, 3, 10},
      {{id, tk::AccessAction::Decrement, {}, {}}, false, 3, -6},
      {{id, tk::AccessAction::SetValue, "-5", -5.0}, false, 0, -50},
      {{id, tk::AccessAction::SetValue, "nan", NAN}, false, 3, 2},
      {{id, tk::AccessAction::Click, {}, {}}, true, 3, 2},
  };
  for (const Case& c : cases) {
    // Both start away from zero, so adding can be told from replacing. Increment gives 2 + 8 = 10
    // and leaves the pointer's 3. SetValue to -5 is held to the minimum 0 and replaces both: 0 for
    // the pointer and 0 - 50 = -50. NaN is used up without effect.
    float pointer = 3, access = 2;
    EXPECT_EQ(apply_splitter_action(c.request, spec, pointer, access), c.kept) << c.request.value;
    EXPECT_EQ(pointer, c.pointer);
    EXPECT_EQ(access, c.access);
  }
  // Without a value, SetValue is used up and changes nothing.
  spec.value.reset();
  float pointer = 3, access = 2;
  EXPECT_FALSE(apply_splitter_action({id, tk::AccessAction::SetValue, "10", 10.0}, spec, pointer, access));
  EXPECT_EQ(access, 2);
}

TEST(DockStacks, HeightsAndWeights) {
  Rig rig;
  // Builds a stack of expanded entries without weights. `n` may be at most 4, the length of the
  // panel list it indexes.
  auto entries = [](std::size_t n) {
    StackNode s;
    const Panel ps[] = {P::Explorer, P::Library, P::Console, P::History};
    for (std::size_t i = 0; i < n; ++i) s.entries.push_back({ps[i], true, std::nullopt});
    return s;
  };
  auto body_total = [&](const StackNode& s) {
    rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) { draw_stack(ctx, ui, s, {0, 0, 300, 100}); });
    float sum = 0;
    // A region covers header and body, so taking the bar's height off leaves what the body got.
    for (const DropRegion& r : rig.ctx.regions) sum += r.rect.height() - r.tab_bar->height();
    return sum;
  };
  // Three headers of 30 take 90 of the 100, and the bodies share the remaining 10.
  EXPECT_NEAR(body_total(entries(3)), 10, 1e-3);
  EXPECT_NEAR(body_total(entries(4)), 0, 1e-3);
  // Reads the frame of four entries just drawn. Their headers would need 120, so they shrink to
  // 100 / 4 = 25 and the bodies get nothing.
  EXPECT_EQ(rig.ctx.regions[0].tab_bar->height(), 25);
  StackNode w{{{P::Explorer, true, 40.0f}, {P::Library, true, 120.0f}}};
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) { draw_stack(ctx, ui, w, {0, 0, 300, 460}); });
  // Two headers leave 460 - 60 = 400 for the bodies. Weights 40 and 120 split that into 100 and
  // 300; they are shares, not heights.
  const float b0 = rig.ctx.regions[0].rect.height() - 30, b1 = rig.ctx.regions[1].rect.height() - 30;
  EXPECT_NEAR(b1 / b0, 3.0f, 1e-4);
  // Moving a boundary down takes from the rows below, nearest first.
  const std::vector<StackRow> rows{{100, 60, 1000}, {70, 60, 1000}, {100, 60, 1000}};
  // A row is its height, minimum and maximum. Upwards the first row can lose 100 - 60 = 40.
  // Downwards the rows below can give 10 and 40, so 50 together.
  EXPECT_EQ(stack_drag_limits(rows, 0), (std::pair<float, float>{-40, 50}));
  // The first row grows by 30. The next one gives its 10 and stops at 60, and the third gives the
  // other 20. The total stays 270.
  EXPECT_EQ(stack_heights(rows, 0, 30), (std::vector<float>{130, 60, 80}));
  EXPECT_EQ(stack_heights(rows, 0, NAN), (std::vector<float>{100, 70, 100}));
}

TEST(DockSplits, LayoutAndDividerDrags) {
  // The gap is taken off before the ratio is applied: (400 - 4) * 0.25 = 99 for the first child,
  // and 396 - 99 = 297 for the second.
  auto r = split_child_extent({0, 0, 400, 100}, SplitAxis::Horizontal, SplitSize::ratio(0.25f), 4, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, (ScreenRect{0, 0, 99, 100}));
  EXPECT_EQ(r->gap, (ScreenRect{99, 0, 103, 100}));
  EXPECT_EQ(r->second.width(), 297);
  // The second child asks for 500 of the 300 available, so the first is held at 0 instead of going
  // negative.
  EXPECT_EQ(split_child_extent({0, 0, 304, 10}, SplitAxis::Horizontal, {SplitKind::FixedSecond, 500}, 4, 0)->first_extent,
            0);
  EXPECT_FALSE(split_child_extent({0, 0, NAN, 10}, SplitAxis::Horizontal, SplitSize::ratio(0.5f), 4, 0));

  // Left [Explorer | Library] in the first child of an outer split whose
  // second child is Console: the inner divider moves right by 30 when
  // Library can give only 10 and Console 25.
  Rig rig;
  rig.style.splitter_width = 4;
  const float inner_w = 130 + 4 + 130;  // Explorer 130 (min 120), Library 130
  DockNode inner = DockNode::split(SplitAxis::Horizontal, {SplitKind::FixedFirst, 130}, tabs({P::Explorer}),
                                   tabs({P::Library}));
  DockNode root = DockNode::split(SplitAxis::Horizontal, {SplitKind::FixedFirst, inner_w}, std::move(inner),
                                  tabs({P::Console}));
  // Console is given 145, which is 25 above its minimum of 120; the 4 is the outer divider.
  const ScreenRect area{0, 0, inner_w + 4 + 145, 300};
  std::vector<DockOp> ops;
  rig.frame([&](DockRenderCtx& ctx, tk::Ui&) { ops = divider_drag_ops(ctx, root, area, {0}, 30); });
  // Library gives its 10 and the inner split has to grow by the other 20, so the outer divider
  // moves as well. Explorer becomes 160, and 160 + 4 + 120 = 284 matches `inner_w + 20`. Changing
  // the inner size alone would push Library below its minimum.
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].path, (NodePath{0}));
  EXPECT_EQ(ops[0].size, (SplitSize{SplitKind::FixedFirst, 160}));
  EXPECT_EQ(ops[1].path, (NodePath{}));
  EXPECT_EQ(ops[1].size, (SplitSize{SplitKind::FixedFirst, inner_w + 20}));
  // Limits: the divider moves right at most Library's 10 plus Console's 25.
  rig.frame([&](DockRenderCtx& ctx, tk::Ui&) {
    // To the left, Explorer can shrink from 130 to 120, hence -10.
    EXPECT_EQ(divider_drag_limits(ctx, root, area, {0}), (std::pair<float, float>{-10, 35}));
  });

  // A vertical divider in the left child of a horizontal split: one junction.
  rig.style = app_style();
  rig.layout = root_only(hsplit(vsplit(tabs({P::Explorer}), tabs({P::Library})), tabs({P::Console})));
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) {
    // The walk starts at the root, so the path is empty and the node and its rectangle are passed
    // a second time as the tree they belong to.
    NodePath path;
    draw_dock_node(ctx, ui, *rig.layout.root, {0, 0, 800, 600}, path, *rig.layout.root, {0, 0, 800, 600});
  });
  EXPECT_EQ(rig.ctx.splitter_registry.size(), 2u);
  int junctions = 0;
  tk::Rect junction;
  // The junction has no known id here, so it is found by its size of 18 by 18. Both dividers are
  // longer than that.
  for (const tk::AccessNode& n : rig.h.access().nodes)
    if (n.rect.width() == 18 && n.rect.height() == 18) {
      ++junctions;
      junction = n.rect;
    }
  EXPECT_EQ(junctions, 1);
  EXPECT_EQ(rig.ctx.regions.size(), 3u);
  // Dragging the junction diagonally moves both dividers.
  std::vector<DockOp> moved;
  rig.run(script::drag(junction.center(), junction.center() + tk::Vec2{30, 30}, 3),
          [&](DockRenderCtx& ctx, tk::Ui& ui) {
            NodePath path;
            draw_dock_node(ctx, ui, *rig.layout.root, {0, 0, 800, 600}, path, *rig.layout.root, {0, 0, 800, 600});
          },
          &moved);
  bool outer_moved = false, inner_moved = false;
  for (const DockOp& o : moved) {
    // The empty path is the outer split and {0} the inner one. Growth is looked for in any frame,
    // because frames without pointer motion need not report a size.
    outer_moved = outer_moved || (o.kind == DockOpKind::SetSplitSize && o.path.empty() && o.size.value > 0.5f);
    inner_moved = inner_moved || (o.kind == DockOpKind::SetSplitSize && o.path == NodePath{0} && o.size.value > 0.5f);
  }
  EXPECT_TRUE(outer_moved);
  EXPECT_TRUE(inner_moved);
}

TEST(DockNodeWalk, DividerDragQueuesSplitSizes) {
  Rig rig;
  rig.layout = root_only(vsplit(tabs({P::Graph}), tabs({P::View3d, P::View2d}), 0.52f));
  auto draw = [&](DockRenderCtx& ctx, tk::Ui& ui) {
    NodePath path;
    draw_dock_node(ctx, ui, *rig.layout.root, {0, 0, 800, 600}, path, *rig.layout.root, {0, 0, 800, 600});
  };
  rig.frame(draw);
  ASSERT_EQ(rig.ctx.splitter_registry.size(), 1u);
  // The divider's place is taken from what the frame recorded, so the press hits it whatever the
  // bar and gap sizes are.
  const float y = (rig.ctx.splitter_registry[0].gap.min_y + rig.ctx.splitter_registry[0].gap.max_y) / 2;
  std::vector<DockOp> ops;
  rig.run(script::drag({400, y}, {400, y + 40}, 4), draw, &ops);
  ASSERT_FALSE(ops.empty());
  for (const DockOp& o : ops) EXPECT_EQ(o.kind, DockOpKind::SetSplitSize);
  // Dragging down by 40 enlarges the upper child, so its share must end above the starting 0.52.
  EXPECT_GT(ops.back().size.value, 0.52f);
  // Nodes with unusable rectangles draw nothing.
  rig.frame([&](DockRenderCtx& ctx, tk::Ui& ui) {
    NodePath path;
    // A height of 0 and a width over a million are both refused, so no drop region is left that a
    // drag could hit.
    draw_dock_node(ctx, ui, *rig.layout.root, {0, 0, 800, 0}, path, *rig.layout.root, {0, 0, 800, 0});
    draw_dock_node(ctx, ui, *rig.layout.root, {0, 0, 1000001, 10}, path, *rig.layout.root, {0, 0, 1000001, 10});
  });
  EXPECT_TRUE(rig.ctx.regions.empty());
}

TEST(DockFloatingSizes, PanelGroupAndDragRects) {
  Rig rig;
  rig.layout = root_only(vsplit(tabs({P::Graph}), tabs({P::Explorer, P::Library})));
  rig.layout.floating.push_back(window(tabs({P::Console}), 3, {10, 10, 300, 200}));
  rig.layout.floating.push_back(window(tabs({P::History}), 4, {50, 50, 300, 200}));
  // Console's window is minimized, so the visible trees at the end number two: the main tree and
  // the History window.
  rig.layout.floating[0].minimized = true;
  rig.frame([&](DockRenderCtx& ctx, tk::Ui&) {
    // What a floating window needs besides its content: the 30 of the tab bar and 18 more.
    const float chrome = 30 + 18;
    EXPECT_EQ(floating_panel_size(ctx, P::Explorer, 100, 100), (std::array<float, 2>{420, 320}));
    // A measured content height replaces the preferred 320: 48 + 150 = 198. With 50 the sum is 98,
    // which is raised to the minimum of 120.
    ctx.content_heights[P::Explorer] = {true, 150};
    EXPECT_EQ(floating_panel_size(ctx, P::Explorer, 100, 100), (std::array<float, 2>{420, chrome + 150}));
    ctx.content_heights[P::Explorer] = {true, 50};
    EXPECT_EQ(floating_panel_size(ctx, P::Explorer, 100, 100), (std::array<float, 2>{420, 120}));
    const std::vector<Panel> group{P::Explorer, P::Library};
    // This list matches a group in the layout, so the given width is kept and the height follows
    // Explorer's measured content.
    EXPECT_EQ(group_floating_size(ctx, group, 500, 500), (std::array<float, 2>{500, 120}));
    // A different panel list gets the preferred height; a floating group keeps its size.
    EXPECT_EQ(group_floating_size(ctx, std::vector<Panel>{P::Explorer}, 500, 500), (std::array<float, 2>{500, 320}));
    EXPECT_EQ(group_floating_size(ctx, std::vector<Panel>{P::History}, 300, 200), (std::array<float, 2>{300, 200}));

    // A dropped window keeps its grab point under the pointer, on screen.
    DragSource src;
    src.kind = 0;
    src.source_rect = {100, 100, 400, 300};
    src.grab_point = {150, 110};
    // The source was grabbed 50 right of and 10 below its corner, so at (300, 300) the corner goes
    // to (250, 290) and the 300 by 200 size is kept. At (790, 590) that would leave the screen, so
    // it is held to (500, 400).
    EXPECT_EQ(floating_drag_rect(ctx, src, 300, 300), (ScreenRect{250, 290, 550, 490}));
    EXPECT_EQ(floating_drag_rect(ctx, src, 790, 590), (ScreenRect{500, 400, 800, 600}));
    src.grab_point = {-50, 110};  // pulled onto the nearest edge
    EXPECT_EQ(floating_drag_rect(ctx, src, 300, 300).min_x, 300);
    ctx.screen_rect = {0, 0, NAN, 600};
    // A screen with a NaN edge does not limit the window. The grab offset is still pulled to 0, so
    // it spans 790 to 790 + 300 = 1090.
    EXPECT_EQ(floating_drag_rect(ctx, src, 790, 590).max_x, 1090);

    const auto trees = visible_tree_rects(ctx, rig.layout);
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_EQ(trees[1].second, (ScreenRect{50, 50, 350, 250}));
  });
}

// Random layouts, styles and pointer scripts (NaN and infinities included)
// draw without a crash.
TEST(DockRenderFuzz, MalformedInputDrawsSafely) {
  // A fixed seed makes a failure repeatable with the same standard library. The results of
  // `shuffle` and the distributions may differ between libraries.
  std::mt19937 rng(7);
  const float specials[] = {NAN, INFINITY, -INFINITY, 0.0f, -5.0f, 1e9f, 0.5f, 2.0f};
  // Replaces one value in four by a special one, so most input stays plausible enough to get past
  // the first checks.
  auto pick = [&](float normal) {
    return std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? specials[rng() % 8] : normal;
  };
  std::vector<Panel> pool{P::Explorer, P::Library, P::View3d, P::View2d, P::Properties, P::Console, P::History};
  std::function<DockNode(std::vector<Panel>&, int)> make = [&](std::vector<Panel>& left, int depth) -> DockNode {
    // Kinds are 0 for a split, 1 for tabs and 2 for a stack. Deep nodes, or fewer than two panels
    // left, force a leaf, which is what ends the recursion.
    const int kind = depth > 3 || left.size() < 2 ? 1 + static_cast<int>(rng() % 2) : static_cast<int>(rng() % 3);
    if (kind == 0) {
      // Both children take panels from the same list, so they are built in separate statements. As
      // arguments of one call their order would be unspecified. The first may use up the list,
      // which leaves the second an empty leaf.
      DockNode a = make(left, depth + 1);
      DockNode b = make(left, depth + 1);
      return DockNode::split(rng() % 2 ? SplitAxis::Horizontal : SplitAxis::Vertical,
                             {static_cast<SplitKind>(rng() % 3), pick(0.4f)}, std::move(a), std::move(b));
    }
    std::vector<Panel> ps;
    const std::size_t n = std::min<std::size_t>(left.size(), 1 + rng() % 3);
    for (std::size_t i = 0; i < n; ++i) {
      ps.push_back(left.back());
      left.pop_back();
    }
    // The active index goes up to 3 while a group has at most three panels, so it can be out of
    // range.
    if (kind == 1) return DockNode::tabs(ps, rng() % 4);
    StackNode s;
    for (Panel p : ps) s.entries.push_back({p, rng() % 2 == 0, rng() % 2 ? std::optional<float>(pick(50)) : std::nullopt});
    return DockNode(s);
  };
  for (int round = 0; round < 40; ++round) {
    Viewer viewer;
    tk::testing::Harness h({640, 480});
    std::shuffle(pool.begin(), pool.end(), rng);
    std::vector<Panel> left = pool;
    Layout l;
    l.root = make(left, 0);
    DockStyle style = app_style();
    // One style in four is damaged (and draws nothing); the others draw.
    if (round % 4 == 0) {
      style.tab_bar_height = pick(30);
      style.splitter_width = pick(6);
      style.min_panel_size = pick(60);
      style.min_tab_width = pick(54);
    }
    if (round % 4 == 1) style.min_drag_room = 0;
    style.right_to_left = rng() % 2;
    style.wheel_switches_tabs = rng() % 2;
    // Buttons are pressed and released at random, so a press may be followed by another or never
    // released, and drags are left open when the round ends.
    for (int f = 0; f < 12; ++f) {
      const tk::Vec2 p{pick(static_cast<float>(rng() % 640)), pick(static_cast<float>(rng() % 480))};
      switch (rng() % 5) {
        case 0: h.move(p); break;
        case 1: h.press(p); break;
        case 2: h.release(p); break;
        case 3: h.push(tk::ev::MouseWheel{{pick(3), pick(40)}}); break;
        default: h.press(p, tk::PointerButton::Secondary); break;
      }
      h.step([&](tk::Context& c) {
        tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {640, 480}});
        DockRenderOptions o;
        o.id = 99;
        const DockRenderResult r = dock_render(o, ui, l, style, viewer);
        for (const DockOp& op : r.ops) {
          // Each operation is tried on a copy that replaces the layout on success, so a refused
          // one cannot leave it half changed. Later frames then draw what earlier ones produced.
          Layout copy = l;
          if (try_apply_op(copy, op)) l = std::move(copy);
        }
      });
    }
  }
  // There is nothing to compare: getting here without a crash is the result.
  SUCCEED();
}

}  // namespace docking_render_test
}  // namespace vrell
