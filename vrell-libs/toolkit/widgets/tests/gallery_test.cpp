// Scripted frames over the gallery: what a user does with the mouse and
// keyboard, checked through the values, responses and accessibility tree.
#include <gtest/gtest.h>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/tests/gallery/gallery.hpp"

namespace vrell::tk {
namespace gallery_test {

using testing::Harness;
namespace script = testing::script;

const AccessNode* node(const AccessTree& t, AccessRole role, std::string_view label) {
  for (const AccessNode& n : t.nodes)
    if (n.role == role && n.label == label) return &n;
  return nullptr;
}

struct Gallery {
  Harness h{{800.f, 700.f}};
  GalleryState s;
  testing::UiFn ui = [this](Context& ctx) {
    Ui root = central_ui(ctx);
    show_gallery(root, s);
  };
  Gallery() { h.run_idle(3, ui); }
  Vec2 centre_of(AccessRole role, std::string_view label) {
    const AccessNode* n = node(h.access(), role, label);
    EXPECT_NE(n, nullptr) << label;
    return n ? n->rect.center() : Vec2{};
  }
  void run(const testing::Script& s) { h.run(s, ui); }
  void step() { h.step(ui); }
};

TEST(Gallery, DragValueTypedCommittedCancelledAndDragged) {
  Gallery g;
  const Vec2 at = g.centre_of(AccessRole::SpinButton, "Amount");

  // A click turns it into a field; "12.5" and Enter set 12.5.
  g.run(script::click(at));
  g.step();
  EXPECT_EQ(g.h.access().focus, g.h.ctx().focused());
  g.h.text("12.5");
  g.step();
  g.h.key(Key::Enter, true);
  g.step();
  EXPECT_EQ(g.s.amount, 12.5);
  EXPECT_FALSE(g.h.ctx().has_focus(g.h.ctx().focused()) && !g.h.ctx().focused().is_null());
  g.step();
  EXPECT_EQ(node(g.h.access(), AccessRole::SpinButton, "Amount")->value, "12.5");

  // Typed values are clamped to the range.
  g.run(script::click(at));
  g.step();
  g.h.text("250");
  g.h.key(Key::Enter, true);
  g.step();
  EXPECT_EQ(g.s.amount, 100.0);

  // Escape restores the value from before the edit, even after keystrokes
  // applied a new one.
  g.s.amount = 12.5;
  g.step();
  g.run(script::click(at));
  g.step();
  g.h.text("40");
  g.step();
  EXPECT_EQ(g.s.amount, 40.0);
  g.h.key(Key::Escape, true);
  g.step();
  EXPECT_EQ(g.s.amount, 12.5);
  // Text that is not a number changes nothing.
  g.run(script::click(at));
  g.step();
  g.h.text("abc");
  g.h.key(Key::Enter, true);
  g.step();
  EXPECT_EQ(g.s.amount, 12.5);

  // A drag of 20 points at speed 0.1 adds 2.
  g.step();
  g.run(script::drag(at, at + Vec2{20.f, 0.f}, 2));
  EXPECT_DOUBLE_EQ(g.s.amount, 14.5);
  g.run(script::drag(at, at - Vec2{300.f, 0.f}, 3));
  EXPECT_EQ(g.s.amount, 0.0);
}

TEST(Gallery, MixedCheckBoxBecomesCheckedOnAClick) {
  Gallery g;
  const AccessNode* n = node(g.h.access(), AccessRole::CheckBox, "All channels");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->toggled, Toggled::Mixed);
  const Vec2 at = n->rect.center();
  bool changed = false;
  g.h.run(script::click(at), g.ui, [&](const FullOutput&) { changed |= g.s.channels_response.changed; });
  EXPECT_EQ(g.s.channels, Toggled::True);
  EXPECT_TRUE(changed);
  EXPECT_EQ(node(g.h.access(), AccessRole::CheckBox, "All channels")->toggled, Toggled::True);
  g.run(script::click(at));
  EXPECT_EQ(g.s.channels, Toggled::False);
}

TEST(Gallery, ComboPicksTheThirdEntryWithTheKeyboard) {
  Gallery g;
  const Vec2 at = g.centre_of(AccessRole::ComboBox, "Format");
  EXPECT_EQ(node(g.h.access(), AccessRole::ComboBox, "Format")->value, "PNG");
  int changes = 0;
  auto count = [&](const FullOutput&) { changes += g.s.format_response.changed; };
  g.h.run(script::click(at), g.ui, count);
  g.step();
  const AccessNode* combo = node(g.h.access(), AccessRole::ComboBox, "Format");
  EXPECT_EQ(combo->expanded, true);
  // The rows are list items named by their text, children of the combo.
  const AccessNode* tiff = node(g.h.access(), AccessRole::ListItem, "TIFF");
  ASSERT_NE(tiff, nullptr);
  // (through the list's scroll area)
  const AccessNode* list = g.h.access().find(tiff->parent);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role, AccessRole::ScrollView);
  EXPECT_EQ(list->label, "Format") << "the list is named as its box";
  EXPECT_EQ(list->parent, combo->id);
  EXPECT_GE(tiff->rect.width(), kComboMinWidth);
  for (Key k : {Key::ArrowDown, Key::ArrowDown, Key::Enter}) {
    g.h.key(k, true);
    g.h.step(g.ui);
    count(g.h.output());
    g.h.key(k, false);
    g.h.step(g.ui);
    count(g.h.output());
  }
  g.h.run({{}, {}}, g.ui, count);
  EXPECT_EQ(g.s.format, 2);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(g.h.ctx().any_popup_open());
  EXPECT_EQ(node(g.h.access(), AccessRole::ComboBox, "Format")->value, "TIFF");
  EXPECT_EQ(node(g.h.access(), AccessRole::ComboBox, "Format")->expanded, false);

  // A click on a row picks it; a click elsewhere closes without a change.
  g.run(script::click(at));
  g.step();
  g.run(script::click(g.centre_of(AccessRole::ListItem, "JPEG")));
  EXPECT_EQ(g.s.format, 1);
  EXPECT_FALSE(g.h.ctx().any_popup_open());
  g.run(script::click(at));
  g.run(script::click({790.f, 690.f}));
  EXPECT_FALSE(g.h.ctx().any_popup_open());
  EXPECT_EQ(g.s.format, 1);
}

TEST(Gallery, LogSticksToTheBottomUntilScrolledUp) {
  Gallery g;
  const Vec2 add = g.centre_of(AccessRole::Button, "Add row");
  auto area = [&] {
    for (const AccessNode& n : g.h.access().nodes)
      if (n.role == AccessRole::ScrollView) return n;
    return AccessNode{};
  };
  for (int i = 0; i < 12; ++i) g.run(script::click(add));
  g.h.run_idle(2, g.ui);
  AccessNode a = area();
  ASSERT_GT(*a.max_value, 0.0);
  EXPECT_EQ(a.numeric_value, a.max_value);
  // The newest row is inside the visible area.
  const AccessNode* last = nullptr;
  for (const AccessNode& n : g.h.access().nodes)
    if (n.role == AccessRole::Label && n.value == g.s.log.back()) last = &n;
  ASSERT_NE(last, nullptr);
  EXPECT_LE(last->rect.max.y, a.rect.max.y + 0.5f);

  // The wheel up stops the sticking; rows added later leave it in place.
  g.h.move(a.rect.center()).push(ev::MouseWheel{{0.f, 30.f}});
  g.step();
  const double scrolled = *area().numeric_value;
  EXPECT_LT(scrolled, *a.max_value);
  for (int i = 0; i < 3; ++i) g.run(script::click(add));
  g.h.run_idle(2, g.ui);
  EXPECT_EQ(*area().numeric_value, scrolled);
  EXPECT_GT(*area().max_value, *a.max_value);
  // Scrolling back to the end sticks again.
  g.h.move(a.rect.center()).push(ev::MouseWheel{{0.f, -1000.f}});
  g.step();
  g.run(script::click(add));
  g.h.run_idle(2, g.ui);
  EXPECT_EQ(area().numeric_value, area().max_value);
}

}  // namespace gallery_test
}  // namespace vrell::tk
