/*
 * Simulates the pointer on floating windows and on the iconic flyout, and checks which docking
 * operations the drawing code returns. The window rig collects the operations of all frames
 * without applying them, so each gesture starts from the same rectangle until a test edits the
 * layout. Gestures are spread over several frames because the toolkit and the dock follow a press,
 * a drag and a release from one frame to the next.
 */
#include <gtest/gtest.h>

#include <functional>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_float_windows_test {
using namespace test;
using P = Panel;

using WinViewer = AppLikeViewer;

constexpr std::uint64_t kDock = 0x6161;

struct WinRig {
  WinViewer viewer;
  tk::testing::Harness h{{1600, 900}};
  Layout layout;
  DockStyle style = DockStyle::from_visuals(tk::Visuals::dark());
  DockRenderOptions options;
  std::vector<DockOp> ops;

  explicit WinRig(Panel p = P::Console) {
    options.id = kDock;
    layout = root_only(tabs({P::Explorer}));
    layout.floating.push_back(window(tabs({p}), 7, {900, 120, 420, 320}));
  }
  void frame() {
    h.step([&](tk::Context& c) {
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {1600, 900}});
      auto r = dock_render(options, ui, layout, style, viewer);
      ops.insert(ops.end(), r.ops.begin(), r.ops.end());
    });
  }
  // Rests on the start point for a frame before pressing, moves in three equal steps and releases
  // at the end. Drawing a frame between the steps lets the drag start and then follow the pointer.
  void drag(tk::Vec2 from, tk::Vec2 to) {
    h.move(from);
    frame();
    h.press(from);
    frame();
    for (int i = 1; i <= 3; ++i) {
      h.move({from.x + (to.x - from.x) * i / 3, from.y + (to.y - from.y) * i / 3});
      frame();
    }
    h.release(to);
    frame();
  }
  void click(tk::Vec2 at, int times = 1) {
    h.move(at);
    frame();
    for (int i = 0; i < times; ++i) {
      h.press(at).release(at);
      frame();
    }
  }
  // The last such operation wins, since a drag may return one in several of its frames.
  std::optional<Rect> last_rect() const {
    std::optional<Rect> r;
    for (const DockOp& op : ops)
      if (op.kind == DockOpKind::SetFloatingRect) r = op.rect;
    return r;
  }
  std::size_t count(DockOpKind k) const {
    return static_cast<std::size_t>(std::count_if(ops.begin(), ops.end(), [&](const DockOp& o) { return o.kind == k; }));
  }
};

TEST(DockFloatWindows, StripDragGripResizeMinimizeAndClose) {
  WinRig rig;
  rig.frame();
  const auto strip = rig.h.ctx().widget_rect(tk::Id::from_raw(kDock).with("move-group").with(7));
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->min.y, 120.0f);
  EXPECT_EQ(strip->max.y, 138.0f);  // an 18-point title strip

  rig.drag({1000, 129}, {1100, 179});
  ASSERT_TRUE(rig.last_rect());
  // The move is (100, 50), so the corner goes from (900, 120) to (1000, 170) and the size stays.
  EXPECT_EQ(*rig.last_rect(), (Rect{1000, 170, 420, 320}));

  rig.ops.clear();
  rig.drag({1316, 436}, {1376, 476});  // the bottom-right grip
  ASSERT_TRUE(rig.last_rect());
  // The corner is back at (900, 120) because the move above was not applied. The grip was dragged
  // by (60, 40): 420 + 60 = 480 and 320 + 40 = 360.
  EXPECT_EQ(*rig.last_rect(), (Rect{900, 120, 480, 360}));

  rig.ops.clear();
  rig.click({1000, 129}, 2);
  ASSERT_EQ(rig.count(DockOpKind::SetMinimized), 1u);
  auto it = std::find_if(rig.ops.begin(), rig.ops.end(), [](const DockOp& o) { return o.kind == DockOpKind::SetMinimized; });
  EXPECT_TRUE(it->flag);
  EXPECT_EQ(it->panel, P::Console);

  // A minimized window's title restores it on a double click.
  rig.layout.floating[0].minimized = true;
  // Without the wait the next clicks could count on from the pair above.
  for (int i = 0; i < 60; ++i) rig.frame();  // past the double-click time
  rig.ops.clear();
  rig.click({1000, 129}, 2);
  it = std::find_if(rig.ops.begin(), rig.ops.end(), [](const DockOp& o) { return o.kind == DockOpKind::SetMinimized; });
  ASSERT_NE(it, rig.ops.end());
  EXPECT_FALSE(it->flag);

  rig.layout.floating[0].minimized = false;
  rig.ops.clear();
  rig.click({1310, 129});  // the close cross, 10 points in from the right end
  EXPECT_EQ(rig.count(DockOpKind::CloseWindow), 1u);
}

TEST(DockFloatWindows, LockedAndGraphWindowsStayPut) {
  for (bool graph : {false, true}) {
    WinRig rig(graph ? P::Graph : P::Console);
    // The first round locks the dock with an ordinary panel; the second leaves it unlocked and
    // relies on Graph being immovable.
    rig.options.locked = !graph;
    rig.frame();
    rig.drag({1000, 129}, {1100, 179});
    rig.drag({1316, 436}, {1376, 476});
    rig.click({1310, 129});
    EXPECT_EQ(rig.count(DockOpKind::SetFloatingRect), 0u) << graph;
    EXPECT_EQ(rig.count(DockOpKind::CloseWindow), 0u) << graph;
  }
}

TEST(DockFloatWindows, DraggedWindowIsTranslucent) {
  WinRig rig;
  rig.style.window_fill = Color32{200, 200, 200, 255};
  rig.frame();
  // Finds the window's background by its left and right edges, 900 and 1320, and by the light fill
  // the test sets above; darker shapes of the same width are passed over. Gives -1 when no such
  // shape was drawn.
  auto fill_alpha = [&]() -> int {
    for (const auto& s : rig.h.output().shapes)
      if (const auto* r = std::get_if<tk::RectShape>(&s.shape); r != nullptr && r->rect.min.x == 900 &&
                                                                 r->rect.max.x == 1320 && r->fill.r >= 150)
        return r->fill.a;
    return -1;
  };
  EXPECT_EQ(fill_alpha(), 255);
  rig.h.move({1000, 129});
  rig.frame();
  rig.h.press({1000, 129});
  rig.frame();
  rig.h.move({1030, 140});
  rig.frame();
  rig.h.move({1060, 150});
  rig.frame();
  EXPECT_EQ(fill_alpha(), 191);  // 255 x 0.75
}

TEST(DockFloatWindows, FlyoutSizes) {
  WinViewer v;
  tk::testing::Harness h{{1000, 700}};
  DockRenderCtx ctx;
  ctx.viewer = &v;
  ctx.id = kDock;
  ctx.style = DockStyle::from_visuals(tk::Visuals::dark());
  ctx.style.tab_bar_height = 24;
  ctx.screen_rect = {0, 0, 1000, 700};
  IconicFlyoutRequest req;
  req.panels = {P::Console};
  req.column = {0, 0, 40, 700};
  req.anchor = {0, 100, 40, 130};
  req.column_width = 300;
  v.floating_size = std::nullopt;
  EXPECT_EQ(flyout_height(ctx, req, P::Console), 320.0f);
  ctx.content_heights[P::Console] = {true, 50};
  // 50 points of content and the 24-point bar make only 74, so the height stays at the 120
  // minimum.
  EXPECT_EQ(flyout_height(ctx, req, P::Console), 120.0f);
  ctx.content_heights.clear();

  // A resize in width only asks for the flyout width alone.
  req.flyout_width = 300;
  req.height = 400;
  const ScreenRect r = flyout_rect_of(ctx, req);
  EXPECT_EQ(r, (ScreenRect{40, 100, 340, 500}));  // beside the strip
  req.side = Side::End;
  // On the End side the right edge meets the column's left edge at 0, so the flyout starts at
  // -300; it is not pushed back onto the screen here.
  EXPECT_EQ(flyout_rect_of(ctx, req), (ScreenRect{-300, 100, 0, 500}));
  req.side = Side::Start;
  std::vector<DockOp> ops;
  auto frame = [&] {
    h.step([&](tk::Context& c) {
      ctx.toolkit = &c;
      // Cleared before drawing, or the operations of earlier frames would be appended again.
      ctx.ops.clear();
      ctx.flyout_request = req;
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {1000, 700}});
      draw_iconic_flyout(ctx, ui);
      ops.insert(ops.end(), ctx.ops.begin(), ctx.ops.end());
    });
  };
  frame();
  ASSERT_TRUE(ctx.flyout_rect);
  const tk::Vec2 edge{338, 300};  // the right edge strip
  h.move(edge);
  frame();
  h.press(edge);
  frame();
  for (int i = 1; i <= 3; ++i) {
    h.move({edge.x + 20.0f * i, edge.y});
    frame();
  }
  h.release({edge.x + 60, edge.y});
  frame();
  ASSERT_FALSE(ops.empty());
  for (const DockOp& op : ops) EXPECT_EQ(op.kind, DockOpKind::SetGroupFlyoutWidth);
  // The edge was dragged by 60 from a width of 300. The request keeps 300 throughout, so the value
  // is measured from the press and not from the previous frame.
  EXPECT_EQ(ops.back().value, 360.0f);
}

}  // namespace docking_float_windows_test
}  // namespace vrell
