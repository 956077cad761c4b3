#include <gtest/gtest.h>

#include <limits>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"

namespace vrell {
namespace docking_resize_test {

struct ResizeRig {
  tk::testing::Harness h{{1000, 700}};
  ResizeFrame frame;
  ScreenRect window{100, 100, 500, 400};
  ScreenRect bounds{0, 0, 1000, 700};
  ResizeHandlesResult result;
  ResizeRig() {
    frame.min_size = {120, 60};
    frame.max_size = {1000000, 1000000};
    frame.label = "Resize panel window";
    frame.base_id = tk::Id::of("win");
    frame.has_drag_bar = true;
  }
  void step() {
    h.step([&](tk::Context& c) {
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("root"), {{0, 0}, {1000, 700}});
      result = show_resize_handles(ui, frame, window, bounds, Color32{255, 0, 0, 255});
    });
  }
  // Drags the bottom-right grip by (dx, dy); the last change, if any.
  std::optional<ScreenRect> drag_grip(float dx, float dy, bool escape_midway = false) {
    const tk::Vec2 at{window.max_x - 4, window.max_y - 4};
    std::optional<ScreenRect> last;
    h.move(at);
    step();
    h.press(at);
    step();
    for (int i = 1; i <= 3; ++i) {
      h.move({at.x + dx * i / 3, at.y + dy * i / 3});
      if (escape_midway && i == 3) h.key(tk::Key::Escape, true);
      step();
      if (result.changed) last = result.rect;
    }
    h.release({at.x + dx, at.y + dy});
    step();
    return last;
  }
};

TEST(DockResize, HandlesInTableOrder) {
  ResizeRig rig;
  rig.step();
  ASSERT_EQ(rig.result.responses.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(rig.result.responses[i].id, rig.frame.base_id.with(kResizeHandleNames[i])) << kResizeHandleNames[i];
  EXPECT_STREQ(kResizeHandleNames[0], "resize");
  EXPECT_STREQ(kResizeHandleNames[7], "resize-top-right");
  rig.frame.top_edge = false;
  rig.step();
  ASSERT_EQ(rig.result.responses.size(), 5u);
  for (const tk::Response& r : rig.result.responses)
    for (std::size_t i = 5; i < 8; ++i) EXPECT_NE(r.id, rig.frame.base_id.with(kResizeHandleNames[i]));
}

TEST(DockResize, GripDragWithinLimits) {
  ResizeRig rig;
  auto r = rig.drag_grip(60, 40);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (ScreenRect{100, 100, 560, 440}));
  // With a drag bar the window cannot get smaller than 40 x 38.
  ResizeRig small;
  small.frame.min_size = {1, 1};
  r = small.drag_grip(-600, -600);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (ScreenRect{100, 100, 140, 138}));
  // Escape drops the drag without a change in that frame.
  ResizeRig esc;
  r = esc.drag_grip(60, 30, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (ScreenRect{100, 100, 540, 420}));  // only the first two steps
}

// With slow frames the grip's press, motion and release can come in one
// frame, or the release with the last motion and the pointer moving on: the
// window still ends the size the pointer left it at.
TEST(DockResize, AGripDragEndingWithinAFrameResizesToTheRelease) {
  for (const bool press_apart : {false, true}) {
    SCOPED_TRACE(press_apart ? "press in a frame of its own" : "all in one frame");
    ResizeRig rig;
    const tk::Vec2 at{rig.window.max_x - 4, rig.window.max_y - 4};
    rig.h.move(at);
    rig.step();
    std::optional<ScreenRect> last;
    rig.h.press(at);
    if (press_apart) {
      rig.step();
      if (rig.result.changed) last = rig.result.rect;
    }
    rig.h.move({at.x + 30, at.y + 20}).move({at.x + 60, at.y + 40}).release({at.x + 60, at.y + 40}).move({900, 650});
    rig.step();
    if (rig.result.changed) last = rig.result.rect;
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, (ScreenRect{100, 100, 560, 440}));
  }
}

TEST(DockResize, ResizedRectArithmetic) {
  const ScreenRect b{0, 0, 1000, 700};
  const ResizeStart left{{100, 100, 500, 400}, {0, 0}, {-1, 0}};
  const ResizeLimits lim{{120, 60}, {1000000, 1000000}};
  // The left edge dragged past the right edge stops at right - min width.
  EXPECT_EQ(resized_rect(left, b, lim, {900, 200}), (ScreenRect{380, 100, 500, 400}));
  // Beyond the bounds: the bounds' left side, or right - max width.
  EXPECT_EQ(resized_rect(left, b, lim, {-50, 200}), (ScreenRect{0, 100, 500, 400}));
  EXPECT_EQ(resized_rect(left, b, {{120, 60}, {300, 1000}}, {-50, 200}), (ScreenRect{200, 100, 500, 400}));
  // An infinite maximum, a window out of the bounds, a pointer not finite: none.
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(resized_rect(left, b, {{120, 60}, {inf, inf}}, {50, 200}));
  EXPECT_FALSE(resized_rect({{-10, 100, 500, 400}, {0, 0}, {-1, 0}}, b, lim, {50, 200}));
  EXPECT_FALSE(resized_rect(left, b, lim, {std::nanf(""), 200}));
  EXPECT_TRUE(rect_contains_rect(b, b));
}

TEST(DockResize, ArrowKeysNudgeAFocusedHandle) {
  ResizeRig rig;
  rig.step();
  rig.h.ctx().request_focus(rig.frame.base_id.with("resize"));
  rig.step();
  rig.h.key(tk::Key::ArrowRight, true);
  rig.h.key(tk::Key::ArrowDown, true);
  rig.step();
  ASSERT_TRUE(rig.result.changed);
  EXPECT_EQ(rig.result.rect, (ScreenRect{100, 100, 508, 408}));
}

TEST(DockResize, MarkedRect) {
  tk::testing::Harness h;
  h.step([&](tk::Context& c) {
    paint_marked_rect(tk::Painter(c, tk::LayerId::background()), {10, 10, 50, 50}, Color32{255, 100, 0, 255});
  });
  ASSERT_EQ(h.output().shapes.size(), 2u);
  const auto* fill = std::get_if<tk::RectShape>(&h.output().shapes[0].shape);
  const auto* line = std::get_if<tk::RectShape>(&h.output().shapes[1].shape);
  ASSERT_TRUE(fill && line);
  EXPECT_EQ(fill->fill, (Color32{20, 8, 0, 20}));
  EXPECT_EQ(line->stroke, (tk::Stroke{2.0f, Color32{255, 100, 0, 255}}));
}

}  // namespace docking_resize_test
}  // namespace vrell
