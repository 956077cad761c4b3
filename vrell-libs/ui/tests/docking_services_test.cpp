#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_services.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"

namespace vrell {
namespace docking_services_test {
using P = Panel;
using namespace test;

class LimitsViewer : public TabViewer {
 public:
  void tab_content(tk::Ui&, Panel) override {}
  std::string_view tab_title(Panel p) override { return panel_name(p); }
  PanelRules tab_rules(Panel) override { return {}; }
  SizeLimits tab_size_limits(Panel p) override {
    if (p == P::Graph) return {240, 160, 1000000, 1000000};
    return {120, 60, 1000000, 1000000};
  }
};

// The dock's id set against a plain set: ids that collide in the table
// (multiples of a large power of two), 0, repeats, growth past several
// sizes, and a clear that empties it for the next frame's ids.
TEST(DockServices, IdSetAgreesWithAPlainSet) {
  IdSet set;
  std::set<std::uint64_t> plain;
  auto check = [&](std::uint64_t id) {
    EXPECT_EQ(set.insert(id), plain.insert(id).second) << id;
    EXPECT_TRUE(set.contains(id)) << id;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    check(0);
    check(0);
    for (std::uint64_t k = 1; k <= 700; ++k) {
      check(k << 47);  // all in one slot of a small table
      check(k * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(round));
      if (k % 3 == 0) check(k << 47);
    }
    EXPECT_EQ(set.size(), plain.size());
    EXPECT_FALSE(set.contains(701ull << 47));
    EXPECT_FALSE(set.contains(12345));
    set.clear();
    plain.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains(0));
    EXPECT_FALSE(set.contains(1ull << 47));
  }
}

TEST(DockServices, HitTestOrdersFrontWindowsMainThenBehind) {
  const std::vector<std::pair<std::uint64_t, ScreenRect>> wins = {{7, {100, 100, 200, 200}}, {9, {0, 0, 50, 50}}};
  const ScreenRect main{200, 0, 1000, 800};
  // The edge x = 200 is shared by the front window and the main window.
  auto h = hit_test_windows(wins, 1, main, std::nullopt, {200, 150});
  ASSERT_TRUE(h);
  EXPECT_FALSE(h->main);
  EXPECT_EQ(h->window, 7u);
  EXPECT_EQ(h->pos, (Point{100, 50}));
  // Skipping the front window leaves the main window.
  h = hit_test_windows(wins, 1, main, 7, {200, 150});
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->main);
  EXPECT_EQ(h->pos, (Point{0, 150}));
  // A window behind the main window counts only outside it.
  const ScreenRect main2{0, 0, 40, 40};
  h = hit_test_windows(wins, 1, main2, std::nullopt, {30, 30});
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->main);
  h = hit_test_windows(wins, 1, main2, std::nullopt, {45, 45});
  ASSERT_TRUE(h);
  EXPECT_EQ(h->window, 9u);
  EXPECT_FALSE(hit_test_windows(wins, 1, main2, std::nullopt, {500, 500}));
  EXPECT_FALSE(hit_test_windows(wins, 1, main2, std::nullopt, {std::numeric_limits<float>::quiet_NaN(), 1}));
}

TEST(DockServices, LocatePointer) {
  DockRenderCtx ctx;
  ctx.native_window_rects = {{7, {100, 100, 200, 200}}};
  ctx.windows_in_front = 1;
  // No pointer position at all: no pointer, not "no window".
  EXPECT_EQ(locate_pointer_window(ctx, {}).kind, PointerWindow::kNoPointer);
  EXPECT_EQ(locate_pointer_window(ctx, {Point{1, 1}, std::nullopt, 0, {}}).kind, PointerWindow::kNoPointer);
  // Without a main window rectangle the viewport decides.
  EXPECT_EQ(locate_pointer_window(ctx, {std::nullopt, Point{5, 5}, 0, {}}).kind, 0u);
  EXPECT_EQ(locate_pointer_window(ctx, {std::nullopt, Point{5, 5}, 42, {}}).kind, 2u);
  ctx.viewports[42].rect = {0, 0, 10, 10};
  auto w = locate_pointer_window(ctx, {std::nullopt, Point{5, 5}, 42, {}});
  EXPECT_EQ(w.kind, 1u);
  EXPECT_EQ(w.window, 42u);
  EXPECT_EQ(locate_pointer_window(ctx, {std::nullopt, Point{15, 5}, 42, {}}).kind, 2u);
  ViewportRecord current;
  current.rect = {0, 0, 20, 20};
  const std::pair<std::uint64_t, const ViewportRecord*> cur{42, &current};
  EXPECT_EQ(locate_pointer_window(ctx, {std::nullopt, Point{15, 5}, 42, {}}, &cur).kind, 1u);
  // With the main window on the screen, the screen point is hit-tested.
  ctx.main_window_rect = ScreenRect{0, 0, 1000, 800};
  w = locate_pointer_window(ctx, {Point{90, 100}, Point{10, 50}, 0, {}});
  EXPECT_EQ(w.kind, 1u);
  EXPECT_EQ(w.window, 7u);
  EXPECT_EQ(w.pos, (Point{0, 50}));
  w = locate_pointer_window(ctx, {Point{0, 0}, Point{300, 50}, 0, {}});
  EXPECT_EQ(w.kind, 0u);
  EXPECT_EQ(w.pos, (Point{300, 50}));
  w = locate_pointer_window(ctx, {Point{2000, 0}, Point{1, 2}, 0, {}});
  EXPECT_EQ(w.kind, 2u);
  EXPECT_EQ(w.pos, (Point{2001, 2}));
}

TEST(DockServices, FocusLostEdgeAndSnapshot) {
  tk::testing::Harness h;
  const tk::Id id = tk::Id::of("edge");
  std::vector<bool> seen;
  const bool focus[] = {true, true, false, false, true, false};
  for (bool f : focus)
    h.step([&](tk::Context& c) {
      const bool a = focus_lost_edge(c, id, f);
      EXPECT_EQ(focus_lost_edge(c, id, !f), a);  // the same answer within a frame
      seen.push_back(a);
    });
  EXPECT_EQ(seen, (std::vector<bool>{false, false, true, false, false, true}));

  // The window's own focus: lost in exactly one frame, with Escape seen.
  std::vector<bool> kept;
  h.step([&](tk::Context& c) { kept.push_back(dock_input_snapshot(c).focus_kept); });
  h.push(tk::ev::WindowFocused{false});
  h.key(tk::Key::Escape, true);
  bool escape = false;
  h.step([&](tk::Context& c) {
    auto s = dock_input_snapshot(c);
    kept.push_back(s.focus_kept);
    escape = s.escape_pressed;
  });
  h.step([&](tk::Context& c) { kept.push_back(dock_input_snapshot(c).focus_kept); });
  EXPECT_EQ(kept, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(escape);
}

TEST(DockServices, OutlinePainter) {
  tk::testing::Harness h;
  for (bool fill : {true, false}) {
    h.step([&](tk::Context& c) {
      tk::Painter p(c, tk::LayerId::background(), tk::Rect{{0, 0}, {800, 600}});
      paint_outline_rect(p, {10, 10, 50, 50}, Color32{255, 255, 255, 255}, fill);
    });
    ASSERT_EQ(h.output().shapes.size(), 1u);
    const auto* r = std::get_if<tk::RectShape>(&h.output().shapes[0].shape);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->stroke.width, 2.0f);
    EXPECT_EQ(r->fill, fill ? (Color32{38, 38, 38, 38}) : Color32{});
  }
}

TEST(DockServices, DrawnPathsAndLeafPanels) {
  DockRenderCtx ctx;
  // No maps: identity, the empty path included.
  EXPECT_EQ(layout_node_path(ctx, {}), NodePath{});
  EXPECT_EQ(layout_node_path(ctx, NodePath{1, 0}), (NodePath{1, 0}));
  ctx.root_path_map[NodePath{1}] = NodePath{0, 1};
  EXPECT_EQ(layout_node_path(ctx, NodePath{1}), (NodePath{0, 1}));
  // A floating tree's map misses: identity though the root map holds it.
  ctx.tree_key = P::Console;
  EXPECT_EQ(layout_node_path(ctx, NodePath{1}), (NodePath{1}));
  ctx.floating_path_maps[P::Console][NodePath{0}] = NodePath{1, 1};
  EXPECT_EQ(layout_node_path(ctx, NodePath{1}), (NodePath{1}));
  EXPECT_EQ(layout_node_path(ctx, NodePath{0}), (NodePath{1, 1}));

  // Leaves in tree order, each named by its first panel, with its minimum.
  LimitsViewer viewer;
  ctx.viewer = &viewer;
  ctx.style = DockStyle::from_visuals(tk::Visuals::dark());
  const DockNode tree = hsplit(tabs({P::Console, P::Graph}, 1), tabs({P::History}));
  const auto leaves = panel_rects_of_tree(tree, {0, 0, 800, 600}, ctx);
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].first, P::Console);
  EXPECT_EQ(leaves[0].min_w, node_size_limits(tabs({P::Console, P::Graph}), ctx.style, viewer).min_w);
  EXPECT_EQ(leaves[1].first, P::History);
  EXPECT_LE(leaves[0].rect.max_x, leaves[1].rect.min_x);
}

}  // namespace docking_services_test
}  // namespace vrell
