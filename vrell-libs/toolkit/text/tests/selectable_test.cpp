#include "vrell-libs/toolkit/text/selectable.hpp"

#include <gtest/gtest.h>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/text/font_text.hpp"

namespace vrell::tk::text {
namespace selectable_test {

using testing::Harness;

struct LabelFixture {
  Harness h;
  std::shared_ptr<FontText> fonts = std::make_shared<FontText>();
  const Vec2 pos{20.f, 30.f};
  const std::string text = "Base Color";
  LabelFixture() { h.ctx().set_text_backend(fonts); }

  void ui(Context& ctx) {
    auto g = ctx.layout({text, {12.f}, Color32::white()});
    selectable_label(ctx, LayerId::background(), Id::of("label"), pos, g, Color32::rgb(40, 80, 160));
  }
  // x of the left edge of the glyph at `byte`, in screen points.
  float edge(std::uint32_t byte) {
    auto g = h.ctx().layout({text, {12.f}, Color32::white()});
    for (const Glyph& gl : g->glyphs)
      if (gl.byte_offset == byte) return pos.x + gl.rect.left();
    return pos.x + g->size.x;
  }
};

TEST(SelectableLabel, DragSelectsAndCopyTakesTheSelectedText) {
  LabelFixture f;
  auto ui = [&](Context& c) { f.ui(c); };
  f.h.run_idle(1, ui);
  const float y = f.pos.y + 6.f;
  // Drag from the left of "B" to the left of " Color" (the space's byte).
  f.h.run(testing::script::drag({f.edge(0) + 0.5f, y}, {f.edge(5) - 1.5f, y}, 4), ui);
  ASSERT_TRUE(has_label_text_selection(f.h.ctx()));
  const auto sel = label_selection(f.h.ctx());
  EXPECT_EQ(f.text.substr(sel->begin(), sel->end() - sel->begin()), "Base ");
  // The selection is painted behind the text.
  EXPECT_FALSE(f.h.output().shapes.empty());

  f.h.push(ev::Copy{});
  const FullOutput& out = f.h.step([&](Context& c) {
    f.ui(c);
    // The copy event was the label's: no one else sees it.
    for (const Event& e : c.input().events()) EXPECT_FALSE(std::holds_alternative<ev::Copy>(e));
  });
  EXPECT_EQ(out.platform.copied_text, "Base ");

  // A press elsewhere ends the selection; a copy then is left to others.
  f.h.run(testing::script::click({400.f, 400.f}), ui);
  EXPECT_FALSE(has_label_text_selection(f.h.ctx()));
  f.h.push(ev::Copy{});
  bool seen = false;
  const FullOutput& out2 = f.h.step([&](Context& c) {
    f.ui(c);
    for (const Event& e : c.input().events()) seen |= std::holds_alternative<ev::Copy>(e);
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(out2.platform.copied_text, "");
}

TEST(SelectableLabel, SelectionOfALabelNoLongerDrawnLapses) {
  LabelFixture f;
  auto ui = [&](Context& c) { f.ui(c); };
  f.h.run_idle(1, ui);
  const float y = f.pos.y + 6.f;
  f.h.run(testing::script::drag({f.edge(0) + 0.5f, y}, {f.edge(4) + 0.5f, y}, 3), ui);
  ASSERT_TRUE(has_label_text_selection(f.h.ctx()));
  f.h.run_idle(3, [](Context&) {});
  EXPECT_FALSE(has_label_text_selection(f.h.ctx()));
}

TEST(SelectableLabel, ByteAtPicksTheNearestCharacterBoundaryPerRow) {
  FontText t;
  t.begin_frame(1.f);
  auto g = t.layout({"ab\ncd", {12.f}});
  ASSERT_EQ(g->rows.size(), 2u);
  const float row2 = g->rows[1].rect.center().y;
  EXPECT_EQ(byte_at(*g, {-5.f, 1.f}), 0u);
  EXPECT_EQ(byte_at(*g, {g->glyphs[1].rect.left() + 0.2f, 1.f}), 1u);
  EXPECT_EQ(byte_at(*g, {500.f, 1.f}), 2u);  // end of the first row: its newline
  EXPECT_EQ(byte_at(*g, {-5.f, row2}), 3u);
  EXPECT_EQ(byte_at(*g, {500.f, row2}), 5u);
}

}  // namespace selectable_test
}  // namespace vrell::tk::text
