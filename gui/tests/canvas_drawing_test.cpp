/*
 * Checks the canvas drawing helpers: grid, annotations, node boxes and labels. Most tests paint
 * one frame into an 800 by 600 panel and then search the returned paint records by kind, colour
 * and geometry. The displacement, colour and radius helpers are called directly, without a frame.
 * Annotation drawing also fills lists of hit rectangles, which are checked beside the records.
 * Screen positions follow from the transform: origin plus (graph position minus pan) times zoom.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/canvas/canvas_drawing.hpp"
#include "gui/graph/view_framing.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace canvas_drawing_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

// Steps the harness once and returns that frame's records by value, so a test can keep them while
// it paints another frame.
std::vector<tk::PaintRecord> paint(Harness& h, const std::function<void(tk::Ui&)>& body) {
  h.step([&](tk::Context& ctx) {
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("canvas-panel"), {{0, 0}, {800, 600}});
    body(ui);
  });
  return h.records();
}

std::size_t lines_of(const std::vector<tk::PaintRecord>& records, tk::Color32 colour, bool vertical) {
  return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [&](const tk::PaintRecord& r) {
    // Direction is read from the bounding rectangle: narrower than high is vertical, anything else
    // counts as horizontal.
    return r.kind == tk::PaintKind::Line && r.stroke.color == colour && (r.rect.width() < r.rect.height()) == vertical;
  }));
}

TEST(CanvasGrid, MinorLinesOnlyWhenEightPointsApart) {
  const tk::Color32 minor = tk::Color32::premultiplied(10, 10, 10, 10);
  const tk::Color32 major = tk::Color32::premultiplied(22, 22, 22, 22);
  const tk::Rect rect{{0, 0}, {800, 600}};
  Harness h;
  auto records = paint(h, [&](tk::Ui& ui) { draw_canvas_grid(ui.painter(), {{0, 0}, {0, 0}, 0.25f}, rect); });
  // The lines lie at x = 0, 8, ... 792, which makes 100. Every eighth of them is also a major
  // position, so the minor lines are drawn there too.
  EXPECT_EQ(lines_of(records, minor, true), 100u);  // 8 points apart over 800
  EXPECT_EQ(lines_of(records, minor, false), 75u);
  // 800 / 64 = 12.5, so x = 0, 64, ... 768 gives 13 lines.
  EXPECT_EQ(lines_of(records, major, true), 13u);  // 64 points apart
  records = paint(h, [&](tk::Ui& ui) { draw_canvas_grid(ui.painter(), {{0, 0}, {0, 0}, 0.24f}, rect); });
  // At zoom 0.24 the spacing is 8 × 0.24 / 0.25 = 7.68 points, just under the limit, so the minor
  // lines vanish as a group while the major ones stay.
  EXPECT_EQ(lines_of(records, minor, true), 0u);
  EXPECT_GT(lines_of(records, major, true), 0u);
  // The first line lies at or just before the edge, also for a negative pan.
  records = paint(h, [&](tk::Ui& ui) { draw_canvas_grid(ui.painter(), {{0, 0}, {-40, 0}, 1.f}, rect); });
  float first = 1e9f;
  for (const auto& r : records)
    if (r.kind == tk::PaintKind::Line && r.stroke.color == minor && r.rect.width() < r.rect.height())
      first = std::min(first, r.rect.center().x);
  // At zoom 1 the minor lines are 32 points apart and a pan of -40 puts graph x = 0 at screen 40.
  // Going back in steps gives 8, then -24, the first position not right of the edge.
  EXPECT_EQ(first, -24.f);
}

TEST(CanvasAnnotations, DragOffsetsSnapAndResizeLimits) {
  Frame f;
  f.id = 1;
  f.rect = {5, 0, 100, 50};
  Comment c;
  c.id = 2;
  c.pos = {5, 0};
  Pin p;
  p.id = 3;
  p.pos = {5, 0};
  drag::FrameDrag move;
  move.id = 1;
  // The frame carries what it lists here: comment 2 and pin 3 take the same offset as the frame
  // itself.
  move.contents.comment_ids = {2};
  move.contents.pin_ids = {3};
  move.offset = {20, 0};
  const CanvasDrag d = move;
  // The offset is snapped, not the position: 20 becomes 32 and 5 + 32 = 37. An item off the grid
  // so keeps its distance from it, and a frame and its contents move by the same amount.
  EXPECT_EQ(displaced_frame_rect(f, &d, true)[0], 37.f);
  EXPECT_EQ(displaced_frame_rect(f, &d, false)[0], 25.f);
  EXPECT_EQ(displaced_comment_pos(c, &d, true)[0], 37.f);
  EXPECT_EQ(displaced_pin_pos(p, &d, true)[0], 37.f);
  move.resize = true;
  move.offset = {-95, -1000};
  const CanvasDrag r = move;
  // Resizing keeps the corner and adds the offset to the size: 100 - 95 and 50 - 1000 both fall
  // under the minimum and end at 10.
  EXPECT_EQ(displaced_frame_rect(f, &r, true), (Float4{5, 0, 10, 10}));
  // The contents are still listed, but a resize must not move them.
  EXPECT_EQ(displaced_comment_pos(c, &r, true)[0], 5.f);
  const CanvasDrag pin = drag::PinDrag{3, {3, 4}};
  EXPECT_EQ(displaced_pin_pos(p, &pin, false), (Float2{8, 4}));
  // A pin drag displaces just the pin with its id; the comment returns its stored position.
  EXPECT_EQ(displaced_comment_pos(c, &pin, false), c.pos);

  EXPECT_EQ(linear_to_srgb_byte(0.f), 0);
  EXPECT_EQ(linear_to_srgb_byte(1.f), 255);
  // The sRGB curve gives about 0.7354 for linear 0.5, and 0.7354 × 255 = 187.5 rounds to 188.
  // Input above 1 is clamped, as the next check shows.
  EXPECT_EQ(linear_to_srgb_byte(0.5f), 188);
  EXPECT_EQ(linear_to_srgb_byte(2.f), 255);
}

TEST(CanvasAnnotations, FramesCommentsAndPinsGiveTheirHitRects) {
  std::vector<Frame> frames(2);
  frames[0].id = 1;
  // The small frame comes first in the list although it must be drawn last, so the expected order
  // can come only from sorting by size.
  frames[0].rect = {0, 0, 50, 50};
  frames[0].title = "small";
  frames[1].id = 2;
  frames[1].rect = {0, 0, 200, 200};
  frames[1].title_visible = false;
  std::vector<Comment> comments(1);
  comments[0].id = 3;
  comments[0].pos = {300, 300};
  std::vector<Pin> pins(1);
  pins[0].id = 4;
  pins[0].name = "P";
  pins[0].pos = {400, 100};
  AnnotationDrawState s;
  s.canvas_rect = {{0, 0}, {800, 600}};
  s.accent = tk::Color32::rgb(1, 2, 3);
  s.selected = AnnotationRef{AnnotationRef::Kind::Frame, 1};
  // The drawing calls fill these lists, in drawing order for the frames.
  std::vector<FrameHitArea> frame_hits;
  std::vector<AnnotationHitTarget> comment_hits, pin_hits;
  Harness h;
  const CanvasTransform t{{10, 10}, {0, 0}, 1.f};
  const auto records = paint(h, [&](tk::Ui& ui) {
    draw_canvas_frames(s, ui, frames, t, frame_hits);
    draw_canvas_comments(s, ui, comments, t, comment_hits);
    draw_canvas_pins(s, ui, pins, t, pin_hits);
  });
  // Larger frames first, so smaller ones are drawn over them.
  ASSERT_EQ(frame_hits.size(), 2u);
  EXPECT_EQ(frame_hits[0].id, 2u);
  EXPECT_FALSE(frame_hits[0].title.is_positive());  // hidden title: empty rectangle
  EXPECT_TRUE(frame_hits[1].title.is_positive());
  // The corner is at 10 + 50 = 60 on screen, and the handle is the 12-point square that ends
  // there.
  EXPECT_EQ(frame_hits[1].handle, (tk::Rect{{48, 48}, {60, 60}}));
  const bool selected_stroke = std::any_of(records.begin(), records.end(), [&](const tk::PaintRecord& r) {
    return r.kind == tk::PaintKind::Rect && r.stroke.width == 2.f && r.stroke.color == s.accent;
  });
  EXPECT_TRUE(selected_stroke);
  // An empty comment still has a 24 × 16 hit rectangle.
  ASSERT_EQ(comment_hits.size(), 1u);
  EXPECT_EQ(comment_hits[0].rect.min, (tk::Vec2{310, 310}));
  EXPECT_GE(comment_hits[0].rect.width(), 24.f);
  EXPECT_GE(comment_hits[0].rect.height(), 16.f);
  // The pin's rectangle holds its point's neighbourhood, grown by 3.
  ASSERT_EQ(pin_hits.size(), 1u);
  // The pin's point is at (410, 110) on screen, so this probe lies 2 points above it.
  EXPECT_TRUE(pin_hits[0].rect.contains({410, 108}));
}

TEST(CanvasNodeBox, LongTitlesEndInAnEllipsis) {
  Harness h;
  const auto records = paint(h, [&](tk::Ui& ui) {
    draw_node_box(ui.painter(), {{0, 0}, {100, 132}}, "A very long title that cannot fit the node box at all",
                  tk::Color32::rgb(92, 98, 110), 1.f);
  });
  const auto text = std::find_if(records.begin(), records.end(),
                                 [](const tk::PaintRecord& r) { return r.kind == tk::PaintKind::Text; });
  ASSERT_NE(text, records.end());
  // The bytes are the UTF-8 form of the single ellipsis character, not three full stops.
  EXPECT_TRUE(text->text.ends_with("\xE2\x80\xA6")) << text->text;
  // The box is 100 points wide, so the shortened title must also keep clear of its right edge.
  EXPECT_LE(text->rect.max.x, 96.5f);
  EXPECT_EQ(node_corner_radius(1.f), 5.f);
}

TEST(CanvasLabels, PointerNearRectAndPlates) {
  const tk::Rect r{{100, 100}, {200, 150}};
  // The right edge is at 200: 7 points away still counts as near and 9 does not, so the margin
  // lies between them. 150 is inside the rectangle.
  for (const auto& [x, want] : {std::pair{207.f, true}, std::pair{209.f, false}, std::pair{150.f, true}}) {
    Harness h;
    h.move({x, 120});
    bool near = false;
    for (int frame = 0; frame < 2; ++frame)  // the layers under the pointer are known from the second frame on
      paint(h, [&](tk::Ui& ui) {
        ui.interact(ui.max_rect(), ui.make_id("area"), tk::Sense::hover());
        // Overwritten in each frame, so the answer that is compared comes from the second one.
        near = pointer_near_rect(ui, r);
      });
    EXPECT_EQ(near, want) << x;
  }
  Harness h;
  const auto records = paint(h, [&](tk::Ui& ui) {
    draw_canvas_label(ui.painter(), tk::Align2::right_center(), "Label", tk::Color32::white(), 300, 200, 1.f);
  });
  const auto text = std::find_if(records.begin(), records.end(),
                                 [](const tk::PaintRecord& r) { return r.kind == tk::PaintKind::Text; });
  const auto plate = std::find_if(records.begin(), records.end(),
                                  [](const tk::PaintRecord& r) { return r.kind == tk::PaintKind::Rect; });
  ASSERT_NE(text, records.end());
  ASSERT_NE(plate, records.end());
  EXPECT_FLOAT_EQ(plate->rect.max.x, 302.f);  // the text ends at the anchor, 2 points of plate after it
  EXPECT_EQ(plate->fill, tk::Color32::black_alpha(160));
  EXPECT_NEAR((plate->rect.min.y + plate->rect.max.y) / 2, 200.f, 0.01f);
  // A light theme's dark text gets a light plate, never a black one.
  EXPECT_EQ(canvas_label_plate(tk::Color32::rgb(0x1b, 0x1f, 0x27)), tk::Color32::white_alpha(200));
  // Light text keeps the black plate, the same one the white label above was given, so the plate
  // follows the brightness of the text.
  EXPECT_EQ(canvas_label_plate(tk::Color32::rgb(0xe6, 0xe9, 0xee)), tk::Color32::black_alpha(160));
}

}  // namespace canvas_drawing_test
}  // namespace olv::gui
