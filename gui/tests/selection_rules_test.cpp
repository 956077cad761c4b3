#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "gui/widgets/selection.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace selection_rules_test {

namespace tk = vrell::tk;
using Ids = std::vector<std::uint64_t>;
using Keys = std::vector<AnnotationKey>;

const tk::Modifiers kNone{};
const tk::Modifiers kCtrl = tk::Modifiers::with_ctrl();
const tk::Modifiers kShift = tk::Modifiers::with_shift();
const tk::Modifiers kAlt = tk::Modifiers::with_alt();
const tk::Modifiers kCommandOnly{.command = true};

TEST(SelectionRules, ClickRuleOnIds) {
  struct Case {
    Ids before;
    std::uint64_t clicked;
    tk::Modifiers mods;
    Ids after;
  };
  const Case cases[] = {
      {{1, 2, 3}, 2, kNone, {1, 2, 3}},  // a plain click keeps a selection it lands on
      {{1, 2, 3}, 2, kCtrl, {1, 3}},     // ctrl removes, the order stays
      {{1, 2, 3}, 2, kCommandOnly, {1, 3}},
      {{1, 2, 3}, 4, kCtrl, {1, 2, 3, 4}},
      {{1, 2, 3}, 2, kShift, {1, 2, 3}},  // shift never deselects
      {{3, 1}, 2, kShift, {3, 1, 2}},
      {{1, 2, 3}, 4, kNone, {4}},
      {{1, 2, 3}, 4, kAlt, {4}},  // alt alone is no modifier
      {{}, 7, kNone, {7}},
  };
  for (const Case& c : cases) {
    Ids s = c.before;
    update_id_selection(s, c.clicked, c.mods);
    EXPECT_EQ(s, c.after) << c.clicked;
    std::vector<std::uint32_t> narrow(c.before.begin(), c.before.end());
    update_id_selection(narrow, static_cast<std::uint32_t>(c.clicked), c.mods);
    EXPECT_EQ(Ids(narrow.begin(), narrow.end()), c.after);
  }
}

TEST(SelectionRules, ClickRuleOnAnnotations) {
  const AnnotationKey frame{1, "7"}, comment{2, "7"}, pin{3, "x"};
  Keys s = {frame, comment};
  update_keyed_selection(s, pin, kShift);
  EXPECT_EQ(s, (Keys{frame, comment, pin}));
  update_keyed_selection(s, comment, kCtrl);
  EXPECT_EQ(s, (Keys{frame, pin}));
  // Same id text of another kind is another annotation.
  update_keyed_selection(s, AnnotationKey{2, "7"}, kNone);
  EXPECT_EQ(s, (Keys{comment}));
  // Empty canvas: only a click without modifiers clears.
  for (const tk::Modifiers m : {kCtrl, kShift}) {
    update_keyed_selection(s, std::nullopt, m);
    EXPECT_EQ(s, (Keys{comment}));
  }
  update_keyed_selection(s, std::nullopt, kNone);
  EXPECT_TRUE(s.empty());
}

TEST(SelectionRules, Marquee) {
  const std::vector<MarqueeItem<std::uint64_t>> items = {
      {1, {0.f, 0.f, 10.f, 10.f}},
      {2, {20.f, 0.f, 30.f, 10.f}},
      {3, {0.f, 20.f, 10.f, 30.f}},
  };
  struct Case {
    Ids before;
    tk::Modifiers mods;
    tk::Vec2 a, b;
    Ids after;
  };
  const Case cases[] = {
      {{2}, kNone, {40.f, 40.f}, {43.f, 43.f}, {}},         // 3 x 3: cleared, nothing selected
      {{2}, kShift, {40.f, 40.f}, {43.f, 43.f}, {2}},       // ... and kept with shift
      {{}, kNone, {5.f, 5.f}, {8.1f, 5.5f}, {1}},          // 3.1 x 0.5 selects what it touches
      {{}, kNone, {25.f, 25.f}, {10.f, 10.f}, {1, 2, 3}},  // corners in any order; touching edges count
      {{3}, kShift, {-5.f, 5.f}, {35.f, 6.f}, {3, 1, 2}},  // added behind, in item order
      {{2}, kCtrl, {-5.f, -5.f}, {35.f, 35.f}, {2, 1, 3}},  // never removes, never duplicates
      {{2}, kNone, {12.f, 12.f}, {18.f, 18.f}, {}},
  };
  for (const Case& c : cases) {
    Ids s = c.before;
    marquee_select<std::uint64_t>(s, items, c.mods, c.a, c.b);
    EXPECT_EQ(s, c.after) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
  }
  // An id drawn twice is added once, where it is first touched.
  const std::vector<MarqueeItem<std::uint64_t>> twice = {
      {8, {0.f, 0.f, 1.f, 1.f}}, {4, {0.f, 0.f, 1.f, 1.f}}, {8, {2.f, 2.f, 3.f, 3.f}}, {2, {0.f, 0.f, 1.f, 1.f}}};
  Ids s = {2};
  marquee_select<std::uint64_t>(s, twice, kShift, {-5.f, -5.f}, {5.f, 5.f});
  EXPECT_EQ(s, (Ids{2, 8, 4}));
  std::vector<MarqueeItem<std::uint32_t>> narrow = {{9, {0.f, 0.f, 1.f, 1.f}}};
  std::vector<std::uint32_t> n;
  marquee_select<std::uint32_t>(n, narrow, kNone, {-4.f, 0.5f}, {0.f, 0.5f});
  EXPECT_EQ(n, (std::vector<std::uint32_t>{9}));
}

// A canvas over the window with one annotation, a frame, at the top left.
struct Canvas {
  tk::testing::Harness h{{400.f, 300.f}};
  Keys keyed;
  Ids nodes = {5, 6};
  std::optional<bool> over;

  void frame(const std::vector<tk::Event>& events) {
    for (const tk::Event& e : events) h.push(e);
    h.step([&](tk::Context& ctx) {
      const tk::Response canvas =
          ctx.interact(ctx.screen_rect(), tk::Id::of("canvas"), tk::Sense::click_and_drag(), tk::LayerId::background());
      const AnnotationHit hit = [](tk::Vec2 p) -> std::optional<AnnotationKey> {
        if (p.x < 100.f && p.y < 100.f) return AnnotationKey{1, "f"};
        return std::nullopt;
      };
      over = press_annotation(keyed, nodes, canvas, ctx, hit);
    });
  }
  void press(tk::Vec2 p, tk::PointerButton b = tk::PointerButton::Primary, tk::Modifiers m = {}) {
    frame({tk::ev::PointerMoved{p}});
    frame({tk::ev::PointerButton{p, b, true, m}});
  }
  void release(tk::Vec2 p, tk::PointerButton b = tk::PointerButton::Primary) {
    frame({tk::ev::PointerButton{p, b, false, {}}});
  }
};

TEST(SelectionRules, PressOnAnnotation) {
  const AnnotationKey f{1, "f"};
  Canvas plain;
  plain.press({50.f, 50.f});
  EXPECT_EQ(plain.keyed, Keys{f});  // on the press, and the nodes go
  EXPECT_TRUE(plain.nodes.empty());
  EXPECT_TRUE(plain.over.value_or(false));

  Canvas shift;
  shift.keyed = {AnnotationKey{2, "c"}};
  shift.press({50.f, 50.f}, tk::PointerButton::Primary, kShift);
  EXPECT_EQ(shift.keyed, (Keys{AnnotationKey{2, "c"}, f}));
  EXPECT_EQ(shift.nodes, (Ids{5, 6}));

  // A right click on a selected annotation keeps both selections; on an
  // unselected one it selects only that annotation.
  Canvas kept;
  kept.keyed = {AnnotationKey{2, "c"}, f};
  kept.press({50.f, 50.f}, tk::PointerButton::Secondary);
  kept.release({50.f, 50.f}, tk::PointerButton::Secondary);
  EXPECT_EQ(kept.keyed, (Keys{AnnotationKey{2, "c"}, f}));
  EXPECT_EQ(kept.nodes, (Ids{5, 6}));
  Canvas other;
  other.keyed = {AnnotationKey{2, "c"}};
  other.press({50.f, 50.f}, tk::PointerButton::Secondary);
  other.release({50.f, 50.f}, tk::PointerButton::Secondary);
  EXPECT_EQ(other.keyed, Keys{f});
  EXPECT_TRUE(other.nodes.empty());

  Canvas empty;
  empty.press({200.f, 200.f});
  EXPECT_FALSE(empty.over.value_or(true));
  EXPECT_EQ(empty.nodes, (Ids{5, 6}));
}

}  // namespace selection_rules_test
}  // namespace olv::gui
