#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_overlays.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_overlays_test {
using namespace test;
using P = Panel;

constexpr std::uint64_t kDock = 0x7575;

// History moves and splits but never floats (as the Graph panel would if it
// could be dragged).
struct OverlayViewer : AppLikeViewer {
  PanelRules tab_rules(Panel p) override {
    if (p == P::History) return {true, false, true, true, true};
    return AppLikeViewer::tab_rules(p);
  }
};

DockRenderCtx context(OverlayViewer& v, Layout l, ScreenRect area = {0, 0, 1000, 600}) {
  DockRenderCtx ctx;
  ctx.viewer = &v;
  ctx.style.tab_bar_height = 30;
  ctx.style.splitter_width = 6;
  ctx.layout = std::move(l);
  ctx.dock_rect = area;
  return ctx;
}

TEST(OperationPreview, LandingAreaOfTheMovedPanels) {
  OverlayViewer v;
  // Explorer | Library: Explorer below Library fills the lower half.
  DockRenderCtx ctx = context(v, root_only(hsplit(tabs({P::Explorer}), tabs({P::Library}))));
  const std::array<Panel, 1> explorer{P::Explorer};
  auto r = op_layout_preview(ctx, DockOp::move_panel(P::Explorer, Placement::split(Zone::Bottom), P::Library), explorer);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->min_x, 0);
  EXPECT_EQ(r->max_x, 1000);
  EXPECT_GT(r->min_y, 290);
  EXPECT_LT(r->min_y, 310);
  EXPECT_EQ(r->max_y, 600);
  // Two panels in two nodes: the bounding rectangle of both boxes.
  const std::array<Panel, 2> both{P::Explorer, P::Library};
  r = op_layout_preview(ctx, DockOp::simple(DockOpKind::ActivatePanel, P::Explorer), both);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (ScreenRect{0, 0, 1000, 600}));
  // A refused candidate (locked), a failing one and panels that land nowhere
  // visible have no preview.
  ctx.locked = true;
  EXPECT_FALSE(op_layout_preview(ctx, DockOp::move_panel(P::Explorer, Placement::split(Zone::Bottom), P::Library),
                                 explorer));
  ctx.locked = false;
  EXPECT_FALSE(op_layout_preview(ctx, DockOp::move_panel(P::Explorer, Placement::tab(), P::Explorer), explorer));
  ctx.layout.floating.push_back(window(tabs({P::Console}), 3, {100, 100, 300, 200}));
  ctx.layout.floating.back().minimized = true;
  EXPECT_FALSE(op_layout_preview(ctx, DockOp::move_panel(P::Explorer, Placement::tab(), P::Console), explorer));
}

TEST(OperationPreview, WindowsDrawnThisFrameAndColumns) {
  OverlayViewer v;
  Layout l = root_only(hsplit(tabs({P::Graph}), tabs({P::Explorer, P::Library})));
  l.floating.push_back(window(tabs({P::Console}), 3, {100, 100, 300, 200}));
  DockRenderCtx ctx = context(v, l);
  const std::array<Panel, 1> library{P::Library};
  const DockOp into_window = DockOp::move_panel(P::Library, Placement::tab(), P::Console);
  auto stored = op_layout_preview(ctx, into_window, library);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, floating_tree_rect(ctx, ctx.layout.floating.front()));
  // Drawn elsewhere this frame (being dragged): previewed where it was drawn.
  ctx.drawn_trees.push_back({{P::Console}, {400, 300, 700, 480}, {400, 280, 700, 480}});
  auto drawn = op_layout_preview(ctx, into_window, library);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(*drawn, (ScreenRect{400, 300, 700, 480}));

  // A dock column's group: its rectangle in the column, following the
  // column's scroll offset and clipped to the column.
  Layout cols = root_only(hsplit(tabs({P::Graph}), dock(Side::End, {{{P::Explorer}, {P::Library}}})));
  DockRenderCtx cc = context(v, cols);
  const std::array<Panel, 1> lib{P::Library};
  auto plain = op_layout_preview(cc, DockOp::simple(DockOpKind::ActivatePanel, P::Library), lib);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->max_y, 600);
  EXPECT_GT(plain->min_y, 100);
  cc.column_scroll.emplace_back(P::Explorer, 50.0f);  // no overflow: the offset counts as 0
  EXPECT_EQ(op_layout_preview(cc, DockOp::simple(DockOpKind::ActivatePanel, P::Library), lib), plain);
}

TEST(OverlayColours, HighlightShares) {
  const Color32 c = Color32::premultiplied(200, 100, 50, 255);
  EXPECT_EQ(highlight_share(c, 15), Color32::premultiplied(30, 15, 8, 38));
  EXPECT_EQ(highlight_share(c, 60), Color32::premultiplied(120, 60, 30, 153));
  EXPECT_EQ(highlight_share(c, 100), c);
}

struct HintRig {
  OverlayViewer viewer;
  tk::testing::Harness h{{800, 600}};
  DockRenderCtx ctx = context(viewer, sample_layout());
  HintRig() {
    ctx.id = kDock;
    ctx.screen_rect = {0, 0, 800, 600};
    ctx.style.font = FontId{12.0f, tk::FontFamily::Proportional};
  }
  void hint(float x, float y) {
    h.step([&](tk::Context& c) { draw_undock_hint(ctx, c, x, y); });
  }
  std::vector<tk::PaintRecord> texts() {
    std::vector<tk::PaintRecord> out;
    for (const auto& r : h.records())
      if (!r.text.empty()) out.push_back(r);
    return out;
  }
};

TEST(UndockHint, OnlyWhenSwitchedOnWithTheKeyNamed) {
  HintRig r;
  r.hint(400, 300);
  EXPECT_TRUE(r.h.records().empty());  // off by default
  r.ctx.style.undock_hint = true;
  r.hint(400, 300);
  auto t = r.h.find_text("Hold Ctrl to undock");
  ASSERT_TRUE(t);
  EXPECT_NEAR(t->rect.center().x, 400, 0.5);
  EXPECT_NEAR(t->rect.center().y, 328, 0.5);
  r.ctx.style.undock_hint_label = "{key}+{key}";
  r.hint(400, 300);
  EXPECT_TRUE(r.h.find_text("Ctrl+Ctrl"));
  r.ctx.style.undock_hint_label = "Drag out";
  r.hint(400, 300);
  EXPECT_TRUE(r.h.find_text("Drag out"));
  r.ctx.style.undock_hint_label = "";
  r.hint(400, 300);
  EXPECT_TRUE(r.h.records().empty());
}

TEST(UndockHint, KeptOnTheScreen) {
  HintRig r;
  r.ctx.style.undock_hint = true;
  r.hint(400, 599);  // at the bottom edge: moved up to end at the screen's bottom
  const auto recs = r.h.records();
  auto box = std::find_if(recs.begin(), recs.end(), [](const tk::PaintRecord& p) { return p.text.empty(); });
  ASSERT_NE(box, recs.end());
  EXPECT_NEAR(box->rect.max.y, 600, 1.0);
  // Wider than the screen: narrowed to it and put at its left edge.
  r.ctx.screen_rect = {0, 0, 60, 600};
  r.hint(30, 100);
  const auto narrow = r.h.records();
  auto box2 = std::find_if(narrow.begin(), narrow.end(), [](const tk::PaintRecord& p) { return p.text.empty(); });
  ASSERT_NE(box2, narrow.end());
  EXPECT_NEAR(box2->rect.min.x, 0, 1.0);
  EXPECT_NEAR(box2->rect.max.x, 60, 1.0);
}

// The render entry with a dock area that leaves a strip of screen above it.
struct DragRig {
  OverlayViewer viewer;
  tk::testing::Harness h{{1000, 700}};
  Layout layout = sample_layout();
  DockStyle style = DockStyle::from_visuals(tk::Visuals::dark());
  DockRenderOptions options;
  tk::Rect area{{0, 40}, {1000, 700}};
  DockRenderResult result;

  DragRig() {
    options.id = kDock;
    style.dock_on_release = false;
  }
  void frame() {
    h.step([&](tk::Context& c) {
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), area);
      result = dock_render(options, ui, layout, style, viewer);
    });
  }
  tk::Vec2 tab_centre(Panel p) {
    auto r = h.ctx().widget_rect(tk::Id::from_raw(kDock).with("tab").with(static_cast<std::uint64_t>(p) + 1));
    EXPECT_TRUE(r.has_value()) << panel_name(p);
    return r ? r->center() : tk::Vec2{};
  }
  // Presses the tab, drags it through `via` to `to` and releases there;
  // answers the operations of the release frame.
  std::vector<DockOp> drag_tab(Panel p, tk::Vec2 to) {
    frame();
    const tk::Vec2 at = tab_centre(p);
    h.move(at);
    frame();
    h.press(at);
    frame();
    h.move({(at.x + to.x) * 0.5f + 0.5f, (at.y + to.y) * 0.5f});
    frame();
    h.move(to);
    frame();
    EXPECT_EQ(result.overlay_panel, p);
    h.release(to);
    frame();
    EXPECT_EQ(h.ctx().data().get<PanelDrag>(panel_drag_key(kDock)), nullptr);
    return moves(result.ops);
  }
  // The operations without the activation of a clicked tab.
  static std::vector<DockOp> moves(std::vector<DockOp> ops) {
    std::erase_if(ops, [](const DockOp& op) { return op.kind == DockOpKind::ActivatePanel; });
    return ops;
  }
  Layout applied(const std::vector<DockOp>& ops) {
    Layout l = layout;
    for (const DockOp& op : ops) EXPECT_TRUE(try_apply_op(l, op)) << dock_op_name(op.kind);
    return l;
  }
};

TEST(DockDrags, TabDroppedOnAnotherGroupsLowerPartSplitsIt) {
  DragRig r;
  r.style.edge_zones_off = false;  // the application's zones
  r.frame();
  const auto props = r.h.ctx().widget_rect(tk::Id::from_raw(kDock).with("tab").with(static_cast<std::uint64_t>(P::Properties) + 1));
  ASSERT_TRUE(props);
  // Library onto the lower part of the Properties group.
  const auto ops = r.drag_tab(P::Library, {props->min.x + 120, 680});
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, DockOpKind::MovePanel);
  EXPECT_EQ(ops[0].panel, P::Library);
  EXPECT_EQ(r.result.acted_panel, P::Library);
  const Layout after = r.applied(ops);
  const auto lib = after.find_panel(P::Library), pr = after.find_panel(P::Properties);
  ASSERT_TRUE(lib && pr);
  EXPECT_NE(lib->path, pr->path);  // its own group, beside Properties
  EXPECT_EQ(lib->path.size(), pr->path.size());
}

TEST(DockDrags, ClicksOwnPlacesAndLeavingTheArea) {
  {
    // 1.5 points of travel is a click.
    DragRig r;
    r.frame();
    const tk::Vec2 at = r.tab_centre(P::Library);
    r.h.move(at);
    r.frame();
    r.h.press(at);
    r.frame();
    r.h.move({at.x + 1.5f, at.y});
    r.frame();
    r.h.release({at.x + 1.5f, at.y});
    r.frame();
    EXPECT_TRUE(DragRig::moves(r.result.ops).empty());
  }
  {
    // Back onto its own tab bar: nothing.
    DragRig r;
    r.frame();
    const tk::Vec2 at = r.tab_centre(P::Library);
    EXPECT_TRUE(r.drag_tab(P::Library, {at.x + 6, at.y}).empty());
  }
  {
    // Over the strip above the dock area: it floats there.
    DragRig r;
    const auto ops = r.drag_tab(P::Library, {500, 20});
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, DockOpKind::FloatPanel);
    EXPECT_EQ(ops[0].panel, P::Library);
    EXPECT_EQ(r.applied(ops).floating.size(), 1u);
  }
  {
    // A panel that refuses floating moves but never floats.
    DragRig r;
    r.layout = root_only(hsplit(vsplit(tabs({P::Graph}), tabs({P::Properties})), tabs({P::Explorer, P::History}), 0.7f));
    EXPECT_TRUE(r.drag_tab(P::History, {500, 20}).empty());
  }
}

TEST(DockDrags, EscapePutsADraggedWindowBackAndLockEndsGroupDrags) {
  DragRig r;
  r.layout.floating.push_back(window(tabs({P::Console}), 9, {500, 200, 300, 200}));
  r.frame();
  r.frame();
  // The title strip: just below the window's top edge.
  const tk::Vec2 at{600, 205};
  r.h.move(at);
  r.frame();
  r.h.press(at);
  r.frame();
  r.h.move({620, 225});
  r.frame();
  r.h.move({660, 265});
  r.frame();
  ASSERT_NE(r.h.ctx().data().get<DockDrag>(dock_drag_key(kDock)), nullptr);
  ASSERT_FALSE(r.result.ops.empty());
  EXPECT_EQ(r.result.ops.back().kind, DockOpKind::SetFloatingRect);
  r.h.key(tk::Key::Escape, true);
  r.h.move({661, 266});
  r.frame();
  ASSERT_FALSE(r.result.ops.empty());
  const DockOp& back = r.result.ops.back();
  EXPECT_EQ(back.kind, DockOpKind::SetFloatingRect);
  EXPECT_EQ(back.panel, P::Console);
  EXPECT_EQ(back.rect, (Rect{500, 200, 300, 200}));
  EXPECT_EQ(r.h.ctx().data().get<DockDrag>(dock_drag_key(kDock)), nullptr);
  // Still held: the drag does not start again from the same press.
  for (float x : {700.0f, 720.0f}) {
    r.h.move({x, 300});
    r.frame();
    std::optional<Rect> last;
    for (const DockOp& op : r.result.ops)
      if (op.kind == DockOpKind::SetFloatingRect) last = op.rect;
    if (last) {
      EXPECT_EQ(*last, (Rect{500, 200, 300, 200}));
    }
  }
  r.h.release({720, 300});
  r.frame();
  EXPECT_TRUE(r.result.ops.empty());

  // A group drag in progress ends in the first locked frame.
  DragRig g;
  g.frame();
  DockDrag d;
  d.panels = {P::Explorer, P::Library};
  d.first = P::Explorer;
  d.kind = 1;
  d.source = {700, 40, 1000, 700};
  d.origin = {800, 50};
  g.h.ctx().data().insert(dock_drag_key(kDock), d);
  g.options.locked = true;
  g.h.press({800, 50});
  g.frame();
  EXPECT_EQ(g.h.ctx().data().get<DockDrag>(dock_drag_key(kDock)), nullptr);
  EXPECT_TRUE(g.result.ops.empty());
}

// Presses a group's tab bar beside its tabs at `at`, drags it by way of a
// far point to `to` and releases there; answers the release frame's moves.
std::vector<DockOp> drag_group_bar(DragRig& r, tk::Vec2 at, tk::Vec2 to) {
  r.h.move(at);
  r.frame();
  r.h.press(at);
  r.frame();
  for (tk::Vec2 p : {tk::Vec2{at.x - 40, at.y + 30}, tk::Vec2{300, 300}, to}) {
    r.h.move(p);
    r.frame();
  }
  r.h.release(to);
  r.frame();
  return DragRig::moves(r.result.ops);
}

TEST(DockDrags, AGroupKeepsItsGrabPointAndAShortTravelIsAClick) {
  {
    // Floated over the strip above the dock area: the point of the bar that
    // was pressed stays under the pointer.
    DragRig r;
    r.frame();
    const auto bar = r.h.ctx().widget_rect(
        tk::Id::from_raw(kDock).with("drag-bar").with(static_cast<std::uint64_t>(P::Explorer) + 1));
    ASSERT_TRUE(bar);
    const auto group = r.h.ctx().widget_rect(
        tk::Id::from_raw(kDock).with("tab").with(static_cast<std::uint64_t>(P::Explorer) + 1));
    ASSERT_TRUE(group);
    const tk::Vec2 at{bar->max.x - 20, bar->center().y};
    const auto ops = drag_group_bar(r, at, {600, 20});
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].kind, DockOpKind::MoveGroup);
    ASSERT_EQ(ops[0].destination.kind, DockDestination::Kind::Float);
    ASSERT_TRUE(ops[0].destination.rect);
    EXPECT_NEAR(ops[0].destination.rect->x, 600 - (at.x - group->min.x), 0.01);
    EXPECT_NEAR(ops[0].destination.rect->y, 20 - (at.y - group->min.y), 0.01);
  }
  {
    // A group of a floating window brought back to where it was pressed:
    // nothing, rather than a window of its own.
    DragRig r;
    r.layout.floating.push_back(window(hsplit(tabs({P::Console}), tabs({P::History})), 9, {300, 200, 500, 300}));
    r.frame();
    r.frame();
    const auto bar = r.h.ctx().widget_rect(
        tk::Id::from_raw(kDock).with("drag-bar").with(static_cast<std::uint64_t>(P::Console) + 1));
    ASSERT_TRUE(bar);
    const tk::Vec2 at{bar->max.x - 10, bar->center().y};
    EXPECT_TRUE(drag_group_bar(r, at, {at.x + 1, at.y}).empty());
  }
}

TEST(DropOverlays, DraggedColumnOverFreeSpaceShowsWhereItWouldFloat) {
  OverlayViewer v;
  v.titles[P::Console] = "A console title far too long to fit in what is left of the strip";
  tk::testing::Harness h{{1000, 700}};
  DockRenderCtx ctx = context(v, root_only(dock(Side::End, {{{P::Explorer, P::Library, P::Console}}})));
  ctx.id = kDock;
  ctx.style = DockStyle::from_visuals(tk::Visuals::dark());
  ctx.screen_rect = {0, 0, 1000, 700};
  DragSource src;
  src.kind = 2;
  src.panel = P::Explorer;
  src.carried = {P::Explorer, P::Library, P::Console};
  src.source_rect = {760, 0, 1000, 700};
  src.grab_point = src.start = {800, 10};
  bool drawn = true;
  ScreenRect r;
  h.step([&](tk::Context& c) {
    ctx.toolkit = &c;
    tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {1000, 700}});
    r = floating_drag_rect(ctx, src, 300, 300);
    drawn = draw_source_overlay(ctx, ui, src, false, 300, 300);
  });
  EXPECT_FALSE(drawn);  // no target there
  const Color32 accent = ctx.style.accent_color;
  const auto recs = h.records();
  const bool preview = std::any_of(recs.begin(), recs.end(), [&](const tk::PaintRecord& p) {
    return p.kind == tk::PaintKind::Rect && p.fill == highlight_share(accent, 15) && p.stroke.width == 2.0f;
  });
  EXPECT_TRUE(preview);
  std::vector<tk::PaintRecord> texts;
  for (const auto& p : recs)
    if (p.kind == tk::PaintKind::Text) texts.push_back(p);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NEAR(texts[0].rect.min.x, r.min_x + 12, 0.5);
  EXPECT_NEAR(texts[1].rect.min.x, texts[0].rect.max.x + 24, 0.5);
  EXPECT_NEAR(texts[2].rect.min.x, texts[1].rect.max.x + 24, 0.5);
  EXPECT_LE(texts[2].rect.max.x, r.max_x - 12 + 0.5);  // the last one elided to the room left
}

TEST(DropOverlays, ZonesEverywhereOutlineTheWindowUnderThePointer) {
  DragRig r;
  r.style.fixed_drop_zones = true;
  r.frame();
  const tk::Vec2 at = r.tab_centre(P::Library);
  r.h.move(at);
  r.frame();
  r.h.press(at);
  r.frame();
  r.h.move({200, 500});
  r.frame();
  r.h.move({30, 560});  // the Properties group's left zone
  r.frame();
  const Color32 accent = r.style.accent_color;
  int outlines = 0, filled = 0, marked = 0;
  for (const auto& p : r.h.records()) {
    if (p.stroke.color == highlight_share(accent, 60) && p.stroke.width == 1.0f) ++outlines;
    if (p.fill == highlight_share(accent, 30)) ++filled;
    if (p.fill == highlight_share(accent, 8) || p.fill == highlight_share(accent, 15)) ++marked;
  }
  EXPECT_GE(outlines, 4);
  EXPECT_EQ(filled, 1);
  EXPECT_EQ(marked, 0);
  r.h.release({30, 560});
  r.frame();
  const auto ops = DragRig::moves(r.result.ops);
  ASSERT_EQ(ops.size(), 1u);
  const Layout after = r.applied(ops);
  EXPECT_TRUE(after.find_panel(P::Library));
}

// A viewer that shows drops itself.
struct FeedbackViewer : OverlayViewer {
  std::optional<DropPreviewOverride> drop_preview(const DockStyle&, const DragState&) override {
    return DropPreviewOverride{0, ScreenRect{10, 50, 110, 150}, ScreenRect{20, 60, 30, 70}};
  }
};

TEST(DropOverlays, ViewerFeedbackSuppressesTheDocksOwn) {
  DragRig r;
  FeedbackViewer fv;
  r.frame();
  const tk::Vec2 at = r.tab_centre(P::Library);
  r.h.move(at);
  r.frame();
  r.h.press(at);
  r.frame();
  r.h.move({300, 600});
  r.frame();
  // From here on the viewer answers the drag.
  r.h.move({300, 620});
  r.h.step([&](tk::Context& c) {
    tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), r.area);
    r.result = dock_render(r.options, ui, r.layout, r.style, fv);
  });
  const Color32 accent = r.style.accent_color;
  int own = 0, feedback = 0;
  for (const auto& p : r.h.records()) {
    if (p.fill == highlight_share(accent, 8)) ++own;
    if (p.fill == accent && p.rect == tk::Rect{{20, 60}, {30, 70}}) ++feedback;
  }
  EXPECT_EQ(own, 0);
  EXPECT_EQ(feedback, 1);
  r.h.release({300, 620});
  r.h.step([&](tk::Context& c) {
    tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), r.area);
    r.result = dock_render(r.options, ui, r.layout, r.style, fv);
  });
  EXPECT_TRUE(DragRig::moves(r.result.ops).empty());
  EXPECT_EQ(r.h.ctx().data().get<PanelDrag>(panel_drag_key(kDock)), nullptr);
}

}  // namespace docking_overlays_test
}  // namespace vrell
