/*
 * Checks the small docking helpers first as plain functions and then through drawn frames. The
 * first tests compare trees, drag distances, labels, rules and window order without running a
 * toolkit frame. The later ones send pointer input through a harness and look at what a frame
 * leaves behind: the panel drag kept in the toolkit's data store, and the order in which floating
 * windows were drawn.
 */
#include <gtest/gtest.h>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_helpers.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_helpers_test {
using namespace test;
using P = Panel;

// The view returned by tab_title points into title, so it is valid only until title is next
// assigned.
class TitleViewer : public TabViewer {
 public:
  std::string title = "  Graph  ";
  void tab_content(tk::Ui&, Panel) override {}
  std::string_view tab_title(Panel) override { return title; }
  PanelRules tab_rules(Panel) override { return {}; }
  SizeLimits tab_size_limits(Panel) override { return {}; }
};

TEST(DockHelpers, CanonicalTrees) {
  const DockNode a = tabs({P::Explorer}), b = tabs({P::Library}), c = tabs({P::Console});
  // Ratios and nesting direction drop out: (a b) c and a (b c) on the same axis become equal
  // trees.
  EXPECT_EQ(canonical_dock_tree(hsplit(hsplit(a, b, 0.3f), c, 0.8f)), canonical_dock_tree(hsplit(a, hsplit(b, c))));
  // A split of another axis inside keeps its place.
  const DockNode mixed = canonical_dock_tree(hsplit(a, vsplit(b, c), 0.2f));
  ASSERT_NE(mixed.as_split(), nullptr);
  ASSERT_NE(mixed.as_split()->second->as_split(), nullptr);
  EXPECT_EQ(mixed.as_split()->second->as_split()->axis, SplitAxis::Vertical);
  EXPECT_NE(mixed, canonical_dock_tree(hsplit(a, hsplit(b, c))));
}

TEST(DockHelpers, TabDragStartDistance) {
  const std::optional<PendingTabPress> press = PendingTabPress{P::Console, {10, 10}};
  // The limit itself counts: 1.9 points are too short, 2.0 start a drag, and without a recorded
  // press no distance does.
  EXPECT_FALSE(tab_drag_start(press, {11.9f, 10}));
  EXPECT_TRUE(tab_drag_start(press, {12.0f, 10}));
  EXPECT_FALSE(tab_drag_start(std::nullopt, {100, 100}));
}

TEST(DockHelpers, LabelsRulesOrderAndStates) {
  TitleViewer v;
  EXPECT_EQ(drag_bar_label("Move {name}", v, P::Graph), "Move Graph");
  EXPECT_EQ(drag_bar_label("Move tabs", v, P::Graph), "Move tabs");
  // A blank title would leave the label without a name, so a fixed text is used; above, the spaces
  // round the title were trimmed.
  v.title = "   ";
  EXPECT_EQ(drag_bar_label("{name}", v, P::Graph), "Move tab group");

  EXPECT_EQ(panel_rules_for(true, P::Graph), (PanelRules{false, false, false, false, true}));
  EXPECT_EQ(panel_rules_for(true, P::Console), (PanelRules{false, false, false, true, true}));
  EXPECT_EQ(panel_rules_for(false, P::Console), PanelRules{});

  const FloatingTree x = window(tabs({P::Console})), y = window(tabs({P::History})), none = window(tabs({}));
  // Listed from back to front: History comes first and so is drawn before Console.
  const std::vector<tk::Id> order{floating_area_id(5, P::History), floating_area_id(5, P::Console)};
  EXPECT_TRUE(floating_order(y, x, order, 5));
  EXPECT_FALSE(floating_order(x, y, order, 5));
  EXPECT_TRUE(floating_order(x, none, order, 5));  // never shown: at the end
  // Equal windows must compare false, as a sort requires of its comparison.
  EXPECT_FALSE(floating_order(none, none, order, 5));
  EXPECT_FALSE(floating_order(y, x, order, 6));  // another dock's windows are unknown

  std::map<Panel, int> states{{P::Console, 7}};
  // Only History lacks a state and gets one; the 7 of Console must survive.
  ensure_panel_states(states, tabs({P::Console, P::History}), [](Panel) { return 1; });
  EXPECT_EQ(states, (std::map<Panel, int>{{P::Console, 7}, {P::History, 1}}));
}

constexpr std::uint64_t kDock = 0x4242;

// A tab bar of Explorer and Library drawn by the render entry.
struct TabRig {
  AppLikeViewer viewer;
  tk::testing::Harness h{{800, 600}};
  Layout layout = root_only(tabs({P::Explorer, P::Library}));
  DockStyle style = DockStyle::from_visuals(tk::Visuals::dark());
  DockRenderOptions options;
  TabRig() { options.id = kDock; }
  void frame() {
    h.step([&](tk::Context& c) {
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {800, 600}});
      dock_render(options, ui, layout, style, viewer);
    });
  }
  // Tells whether a drag record is stored for this dock, which is separate from the toolkit's own
  // dragged id.
  bool panel_drag() { return h.ctx().data().get<PanelDrag>(panel_drag_key(kDock)) != nullptr; }
};

TEST(DockHelpers, ATabDragStartsAtTwoPointsNotAtTheToolkitsThreshold) {
  for (const float travel : {1.9f, 2.0f}) {
    TabRig r;
    r.frame();
    const auto tab = r.h.find_text("Explorer");
    ASSERT_TRUE(tab);
    const tk::Vec2 at = tab->rect.center();
    r.h.move(at);
    r.frame();
    r.h.press(at);
    r.frame();
    EXPECT_FALSE(r.panel_drag());
    r.h.move({at.x + travel, at.y});
    r.frame();
    EXPECT_EQ(r.panel_drag(), travel >= 2.0f) << travel;
    EXPECT_TRUE(r.h.ctx().dragged_id().is_null());  // still below the toolkit's own threshold
    if (travel >= 2.0f) {
      EXPECT_EQ(r.h.ctx().data().get<PanelDrag>(panel_drag_key(kDock))->panel, P::Explorer);
      EXPECT_EQ(r.h.ctx().data().get<PanelDrag>(panel_drag_key(kDock))->press, (Point{at.x, at.y}));
    }
    r.h.release({at.x + travel, at.y});
    r.frame();
    EXPECT_FALSE(r.panel_drag());  // a released drag leaves no record
  }
}

TEST(DockHelpers, FloatingWindowsDrawInTheToolkitsLayerOrder) {
  AppLikeViewer viewer;
  tk::testing::Harness h{{1600, 900}};
  Layout layout = root_only(tabs({P::Explorer}));
  layout.floating.push_back(window(tabs({P::Console}), 7, {100, 100, 420, 320}));
  // The two windows overlap from (300, 200) to (520, 420). The point (400, 300) lies in both, and
  // (150, 150) only in the first.
  layout.floating.push_back(window(tabs({P::History}), 8, {300, 200, 420, 320}));
  DockRenderCtx ctx;
  auto frame = [&] {
    h.step([&](tk::Context& c) {
      // A new context per frame empties window_opacity, so it lists the windows of the latest
      // frame alone, in drawing order.
      ctx = DockRenderCtx{};
      ctx.toolkit = &c;
      ctx.viewer = &viewer;
      ctx.style = DockStyle::from_visuals(tk::Visuals::dark());
      ctx.id = kDock;
      ctx.layout_view = &layout;
      ctx.screen_rect = {0, 0, 1600, 900};
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {1600, 900}});
      draw_floating_windows(ctx, ui);
    });
  };
  auto drawn = [&] {
    std::vector<Panel> out;
    for (const auto& [p, opacity] : ctx.window_opacity) out.push_back(p);
    return out;
  };
  frame();
  EXPECT_EQ(drawn(), (std::vector<Panel>{P::Console, P::History}));  // unknown yet: the layout's order
  // A window's layer id is made from the dock id and its panel, which lets the test name the
  // layers without asking the drawing code.
  const tk::LayerId console{tk::Order::Middle, floating_area_id(kDock, P::Console)};
  const tk::LayerId history{tk::Order::Middle, floating_area_id(kDock, P::History)};
  EXPECT_EQ(h.ctx().layer_id_at({400, 300}), history);
  // A press on the window below brings it to the front; from the next frame
  // it is drawn last and takes the pointer where the two overlap.
  h.move({150, 150});
  frame();
  h.press({150, 150});
  frame();
  h.release({150, 150});
  frame();
  EXPECT_EQ(drawn(), (std::vector<Panel>{P::History, P::Console}));
  EXPECT_EQ(h.ctx().layer_id_at({400, 300}), console);
  // Raising a panel's window puts it back on top.
  h.ctx().move_to_top(history);
  // The new order shows only once a frame is drawn, as the list is filled by the drawing.
  frame();
  EXPECT_EQ(drawn(), (std::vector<Panel>{P::Console, P::History}));
}

}  // namespace docking_helpers_test
}  // namespace vrell
