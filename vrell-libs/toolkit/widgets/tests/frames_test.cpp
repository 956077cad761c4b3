// Frames, anchored areas, striped grids, links, strong text and
// labels with their parts apart.
#include <gtest/gtest.h>

#include <string>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/frames.hpp"

namespace vrell::tk {
namespace frames_test {

using testing::Harness;

// A card: the window's fill, stroke and rounding, and its large shadow.
BoxFrame card_frame(const Style& style) {
  BoxFrame f;
  f.inner_margin = style.spacing.window_margin;
  f.rounding = style.visuals.window_corner_radius;
  f.fill = style.visuals.window_fill;
  f.stroke = style.visuals.window_stroke;
  f.shadow = style.visuals.window_shadow;
  return f;
}

// Moves each side outwards by its own margin: with left 4 and top 6, a corner at (20, 20) goes to
// (16, 14).
Rect grow(Rect r, Margin m) { return {{r.min.x - m.left, r.min.y - m.top}, {r.max.x + m.right, r.max.y + m.bottom}}; }

TEST(BoxFrame, TheBackgroundFitsItsContentInTheSameFrameUnderIt) {
  Harness h;
  BoxFrame::Output out;
  BoxFrame f = card_frame(h.ctx().style());
  // Four different margins, so that swapped sides would show up in the frame's rectangle.
  f.inner_margin = {4.f, 6.f, 8.f, 10.f};
  f.outer_margin = Margin::same(3.f);
  // A single step: the background has to fit content that was first laid out in this very frame.
  h.step([&](Context& ctx) {
    Ui ui = central_ui(ctx);
    out = f.show(ui, [](Ui& u) {
      label(u, "first line");
      label(u, "a longer second line");
    });
    label(ui, "after");
  });
  const auto recs = h.records();
  const auto first = h.find_text("first line");
  const auto second = h.find_text("a longer second line");
  ASSERT_TRUE(first && second);
  const Rect content = first->rect.union_with(second->rect);
  EXPECT_EQ(out.content_rect, content);
  // The frame's rectangle takes in the inner margin but not the outer one, which only keeps
  // neighbours away.
  EXPECT_EQ(out.frame_rect, grow(content, f.inner_margin));
  // Painted first: the shadow, then fill and stroke, then the texts.
  std::size_t shadow = recs.size(), fill = recs.size(), text = recs.size();
  // Finds the first shadow, the frame's own rectangle and the first text in paint order. An index
  // still equal to recs.size() means not found.
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].kind == PaintKind::Shadow && shadow == recs.size()) shadow = i;
    if (recs[i].kind == PaintKind::Rect && recs[i].rect == out.frame_rect) fill = i;
    if (recs[i].kind == PaintKind::Text && text == recs.size()) text = i;
  }
  // These two also catch a missing record: a shadow or fill that was not found has the index
  // recs.size(), which is below nothing. They must come before recs[fill] is read.
  ASSERT_LT(shadow, fill);
  ASSERT_LT(fill, text);
  EXPECT_EQ(recs[fill].fill, f.fill);
  EXPECT_EQ(recs[fill].stroke, f.stroke);
  // The next widget starts below the outer margin.
  EXPECT_GE(h.find_text("after")->rect.min.y, out.frame_rect.max.y + 3.f);
}

// One area is anchored by its bottom right corner and one by its centre, both on an 800 x 600
// screen.
TEST(Areas, AnchoredToACornerWithAnOffset) {
  Harness h({800.f, 600.f});
  AreaOutput toast, card;
  const auto ui = [&](Context& ctx) {
    Area t;
    t.id = Id::of("toast");
    t.anchor = {Align::Max, Align::Max};
    t.offset = {-16.f, -36.f};
    t.frame = BoxFrame::popup(ctx.style());
    toast = t.show(ctx, [](Ui& u) { label(u, "Saved"); });
    Area c;
    c.id = Id::of("card");
    c.anchor = Align2::center_center();
    c.width = 400.f;
    c.frame = card_frame(ctx.style());
    card = c.show(ctx, [](Ui& u) { label(u, "A new version is available"); });
  };
  // Both outputs are overwritten by each step, so the checks below see the second frame.
  h.step(ui);
  h.step(ui);
  // The offset is added to the anchored corner, and negative values move the area inwards: its
  // bottom right lands at (784, 564).
  EXPECT_EQ(toast.rect.max, (Vec2{800.f - 16.f, 600.f - 36.f}));
  const auto saved = h.find_text("Saved");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(toast.rect.contains(saved->rect.center()));
  EXPECT_FLOAT_EQ(card.rect.width(), 400.f);
  EXPECT_FLOAT_EQ(card.rect.center().x, 400.f);
  EXPECT_FLOAT_EQ(card.rect.center().y, 300.f);
  // The area takes the pointer from what lies below it.
  EXPECT_EQ(h.ctx().layer_id_at(toast.rect.center()), (LayerId{Order::Foreground, Id::of("toast")}));
}

TEST(Areas, AConstrainedAreaNearAnEdgeMovesInsideTheScreen) {
  Harness h({400.f, 300.f});
  AreaOutput out;
  // Where it opens, whether it is kept inside, and its left edge then; it
  // lies above the bottom edge exactly when it is kept inside and would
  // cross it.
  struct Case {
    Vec2 at;
    bool constrain;
    float x;
  };
  // At x 350 a width of 120 would reach 470 on a screen 400 wide, so the constrained area moves
  // left to 280 and the free one stays at 350. The third case already fits across and keeps its
  // 10.
  for (const Case& c : {Case{{350.f, 280.f}, true, 400.f - 120.f}, Case{{350.f, 280.f}, false, 350.f},
                        Case{{10.f, 20.f}, true, 10.f}}) {
    const auto ui = [&](Context& ctx) {
      Area a;
      a.id = Id::of("popup");
      a.offset = c.at;
      a.width = 120.f;
      a.constrain = c.constrain;
      out = a.show(ctx, [](Ui& u) {
        for (int k = 0; k < 12; ++k) label(u, "row " + std::to_string(k));
      });
    };
    h.step(ui);
    h.step(ui);
    const float height = out.rect.height();
    // Guards the test itself: only an area taller than 20 points crosses the bottom edge when it
    // opens at y 280.
    ASSERT_GT(height, 100.f);
    EXPECT_EQ(out.rect.min.x, c.x) << c.at.x << " " << c.constrain;
    // With a height of 200, for example, the constrained area at 280 would end at 480 and moves up
    // to 100, the free one stays at 280, and the one at 20 ends at 220 and stays.
    const float want_y = c.constrain && c.at.y + height > 300.f ? 300.f - height : c.at.y;
    EXPECT_EQ(out.rect.min.y, want_y);
    // The content is drawn where the area is.
    const auto row = h.find_text("row 0");
    ASSERT_TRUE(row);
    EXPECT_TRUE(out.rect.contains(row->rect.center()));
  }
}

TEST(Grids, StripedRowsPaintEverySecondRowUnderItsCells) {
  Harness h;
  const auto ui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    Grid("table").striped(true).show(root, [](Ui& g) {
      for (int r = 0; r < 4; ++r) {
        label(g, "name " + std::to_string(r));
        label(g, "value");
        g.end_row();
      }
    });
  };
  h.step(ui);
  h.step(ui);
  const auto recs = h.records();
  const Color32 stripe = h.ctx().style().visuals.faint_bg_color;
  std::vector<Rect> stripes;
  // Stripes are told apart by their fill alone, so anything else painted as a rectangle in this
  // colour would upset the count.
  for (const PaintRecord& r : recs)
    if (r.kind == PaintKind::Rect && r.fill == stripe) stripes.push_back(r.rect);
  ASSERT_EQ(stripes.size(), 2u);
  // Rows count from 0, so the second and fourth are striped. Dividing by 2 turns row 1 into stripe
  // 0 and row 3 into stripe 1.
  for (int row : {1, 3}) {
    const auto cell = h.find_text("name " + std::to_string(row));
    ASSERT_TRUE(cell);
    const Rect& s = stripes[static_cast<std::size_t>(row / 2)];
    EXPECT_TRUE(s.contains(cell->rect.center()));
    // Row 0 must lie under neither stripe.
    EXPECT_TRUE(s.contains(h.find_text("name 0")->rect.center()) == false);
  }
}

TEST(TextWidgets, HyperlinkAsksTheShellToOpenItsAddress) {
  Harness h;
  Response link;
  const auto ui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    link = hyperlink(root, "Release notes", "https://example.org/notes");
  };
  h.step(ui);
  EXPECT_TRUE(h.output().platform.open_urls.empty());
  // Taken from the first frame's layout, since the pointer needs a place before it can move there.
  const Vec2 p = link.rect.center();
  h.move(p).step(ui);
  EXPECT_EQ(h.output().platform.cursor, CursorIcon::PointingHand);
  // Move, press and release get a frame each; the address is expected once, after the release.
  h.press(p).step(ui);
  h.release(p).step(ui);
  ASSERT_EQ(h.output().platform.open_urls.size(), 1u);
  EXPECT_EQ(h.output().platform.open_urls[0].url, "https://example.org/notes");
  // The node's value carries the address, not the visible text.
  EXPECT_EQ(h.access().find(link.id)->value, "https://example.org/notes");
}

TEST(TextWidgets, StrongTextUsesTheBoldFamily) {
  Harness h;
  h.step([&](Context& ctx) {
    Ui root = central_ui(ctx);
    strong(root, "Heads up");
    label(root, "plain");
  });
  FontFamily strong_family{}, plain_family{};
  for (const ClippedShape& s : h.output().shapes)
    if (auto* t = std::get_if<TextShape>(&s.shape)) {
      // The family is read from the layout job of the painted text, so this checks what was drawn
      // and not what was asked for.
      if (t->galley->job.text == "Heads up") strong_family = t->galley->job.font.family;
      if (t->galley->job.text == "plain") plain_family = t->galley->job.font.family;
    }
  EXPECT_EQ(strong_family, FontFamily::Strong);
  EXPECT_EQ(plain_family, FontFamily::Proportional);
}

TEST(TextWidgets, SelectableLabelWithItsOwnNameAndId) {
  Harness h;
  Response r;
  const auto ui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    Label l;
    l.text = "Version 2.4.1 (build 77)";
    l.accessible_name = "Version";
    l.id = Id::of("version");
    l.selectable = true;
    r = l.show(root);
  };
  h.step(ui);
  EXPECT_EQ(r.id, Id::of("version"));
  const AccessNode* n = h.access().find(r.id);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, AccessRole::Label);
  // The accessible name takes the place of the text in the tree, while the copy further down still
  // gives the full text.
  EXPECT_EQ(n->value, "Version");
  // Dragging over the whole label and copying gives its text.
  const Vec2 from{r.rect.min.x + 0.5f, r.rect.center().y}, to{r.rect.max.x + 5.f, r.rect.center().y};
  // The drag starts half a point inside the left edge and ends 5 points past the right one, so
  // that the first and last characters are both covered.
  h.move(from).step(ui);
  h.press(from).step(ui);
  h.move(r.rect.center()).step(ui);
  h.move(to).step(ui);
  h.release(to).step(ui);
  // Copy is sent after the release, so the selection has to outlast the drag.
  h.push(ev::Copy{});
  h.step(ui);
  EXPECT_EQ(h.output().platform.copied_text, "Version 2.4.1 (build 77)");
}

}  // namespace frames_test
}  // namespace vrell::tk
