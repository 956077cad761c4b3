#include <gtest/gtest.h>

#include <functional>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_services.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_floating_test {
using namespace test;
using P = Panel;

using FloatViewer = AppLikeViewer;

DockRenderCtx make_ctx(FloatViewer& v) {
  DockRenderCtx ctx;
  ctx.viewer = &v;
  ctx.id = 0x77;
  ctx.style = DockStyle::from_visuals(tk::Visuals::dark());
  ctx.dock_rect = {0, 0, 1000, 700};
  ctx.screen_rect = {0, 0, 1000, 700};
  return ctx;
}

TEST(DockFloating, FittingAndValidity) {
  const ScreenRect b{0, 0, 1000, 700};
  EXPECT_EQ(fit_rect_into({2000, 900, 2100, 1000}, b), (ScreenRect{900, 600, 1000, 700}));  // moved in
  EXPECT_EQ(fit_rect_into({-50, 10, 1450, 810}, b), (ScreenRect{0, 0, 1000, 700}));      // shrunk
  EXPECT_EQ(fit_rect_into({10, 10, 10, 10}, b), (ScreenRect{10, 10, 11, 11}));           // size 0 → 1
  const ScreenRect unusable{0, 0, 0, 700};
  EXPECT_EQ(fit_rect_into({2000, 900, 2100, 1000}, unusable), (ScreenRect{2000, 900, 2100, 1000}));

  EXPECT_TRUE(floating_rect_valid({10, 10, 420, 320}));
  EXPECT_FALSE(floating_rect_valid({10, 10, 0, 320}));
  EXPECT_FALSE(floating_rect_valid({10, 10, 420, -1}));
  EXPECT_FALSE(floating_rect_valid({1000001, 10, 420, 320}));
  EXPECT_FALSE(floating_rect_valid({10, 10, 420, std::numeric_limits<float>::infinity()}));
}

TEST(DockFloating, HeaderAndTreeRectangles) {
  FloatViewer v;
  DockRenderCtx ctx = make_ctx(v);
  FloatingTree t = window(tabs({P::Console}), 7, {900, 120, 420, 320});
  EXPECT_EQ(floating_header_height(ctx, t), 18.0f);
  FloatingTree g = window(tabs({P::Graph}));
  EXPECT_EQ(floating_header_height(ctx, g), 14.0f);  // Graph does not move
  ctx.locked = true;
  EXPECT_EQ(floating_header_height(ctx, t), 14.0f);
  ctx.locked = false;
  // Fitted into the bounds, the content below the 18-point strip.
  EXPECT_EQ(floating_tree_rect(ctx, t), (ScreenRect{580, 138, 1000, 440}));
  // Minimized: the strip plus a tab bar.
  t.minimized = true;
  const ScreenRect m = floating_tree_rect(ctx, t);
  EXPECT_EQ(m.min_y - 120, 18.0f);
  EXPECT_EQ(m.height(), ctx.style.tab_bar_height);
  // Below the minimum the size grows.
  FloatingTree small = window(tabs({P::Console}), 7, {10, 10, 20, 5});
  const ScreenRect s = floating_outer_rect(ctx, small);
  EXPECT_GE(s.width(), 120.0f);
  EXPECT_GE(s.height(), 60.0f + 18.0f);

  // A tab torn off at the right end of a wide bar keeps the pointer inside.
  PanelDrag d;
  d.panel = P::Console;
  d.source = {0, 0, 900, 400};
  d.grab = {850, 10};
  const ScreenRect torn = torn_off_window_rect(ctx, d, {600, 300});
  EXPECT_TRUE(contains(torn, {600, 300}));
  EXPECT_EQ(torn.width(), 420.0f);

  // Into an OS window of its own, it opens where the tab is let go, past
  // the main window's edge too, and only the monitor under the pointer
  // holds it in (main window at (160, 60) on a 1920 x 1080 monitor).
  ctx.native_windows_on = true;
  ctx.main_window_rect = ScreenRect{160, 60, 1160, 760};
  ctx.monitors = {Monitor{std::string("screen"), Rect{0, 0, 1920, 1080}, 1.0f}};
  d.grab = {30, 10};
  EXPECT_EQ(torn_off_window_rect(ctx, d, {-40, 300}), (ScreenRect{-70, 290, 350, 610}));
  const ScreenRect right = torn_off_window_rect(ctx, d, {1700, 300});
  EXPECT_EQ(right.max_x, 1760.0f);  // the monitor's right edge in the main window's points
  EXPECT_EQ(right.min_y, 290.0f);
}

TEST(DockFloating, DraggedWindowFollowsThePointerOrStartsInTheBounds) {
  FloatViewer v;
  DockRenderCtx ctx = make_ctx(v);
  // Over a window at (300, 200) on the screen, the pointer 50, 40 inside
  // it, grabbed 20, 10 from the corner; the main window at (100, 50).
  WindowPointer over;
  over.window_pos = Point{300, 200};
  over.pointer_pos = Point{50, 40};
  ctx.main_window_rect = ScreenRect{100, 50, 1100, 750};
  EXPECT_EQ(dragged_window_rect(ctx, over, {400, 300}, {20, 10}), (ScreenRect{230, 180, 630, 480}));
  // Not fitted there: the window may leave the main window.
  EXPECT_EQ(dragged_window_rect(ctx, over, {4000, 300}, {20, 10}).max_x, 4230.0f);
  // Without the window's position: the bounds' corner, fitted into them.
  over.window_pos.reset();
  EXPECT_EQ(dragged_window_rect(ctx, over, {4000, 300}, {20, 10}), (ScreenRect{0, 0, 1000, 300}));
}

TEST(DockFloating, MinimizedTreesAndTreeKey) {
  FloatViewer v;
  tk::testing::Harness h{{1000, 700}};
  DockRenderCtx ctx;
  auto draw = [&](const FloatingTree& t) {
    h.step([&](tk::Context& c) {
      ctx = make_ctx(v);
      ctx.toolkit = &c;
      ctx.tree_key = P::Graph;
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {1000, 700}});
      draw_floating_tree(ctx, ui, t, floating_tree_rect(ctx, t), floating_outer_rect(ctx, t));
    });
  };
  FloatingTree tabs_tree = window(tabs({P::Console, P::History}));
  tabs_tree.minimized = true;
  v.drawn.clear();
  draw(tabs_tree);
  EXPECT_TRUE(v.drawn.empty());
  EXPECT_EQ(ctx.tab_bar_rects.size(), 1u);
  ASSERT_EQ(ctx.drawn_trees.size(), 1u);
  EXPECT_EQ(ctx.tree_key, P::Graph);

  FloatingTree split_tree = window(hsplit(tabs({P::Console}), tabs({P::History})));
  split_tree.minimized = true;
  draw(split_tree);
  EXPECT_TRUE(v.drawn.empty());
  EXPECT_TRUE(ctx.tab_bar_rects.empty());
  EXPECT_TRUE(h.output().shapes.empty());
  ASSERT_EQ(ctx.drawn_trees.size(), 1u);
  EXPECT_EQ(ctx.drawn_trees[0].panels, (std::vector<Panel>{P::Console, P::History}));

  split_tree.minimized = false;
  draw(split_tree);
  EXPECT_EQ(v.drawn, (std::vector<Panel>{P::Console, P::History}));
  EXPECT_EQ(ctx.tree_key, P::Graph);  // restored

  FloatingTree empty = window(tabs({}));
  draw(empty);
  EXPECT_TRUE(ctx.drawn_trees.empty());
}

}  // namespace docking_floating_test
}  // namespace vrell
