/*
 * Draws the shared buttons, rows and labels in a Harness and checks what they paint, what they
 * report to accessibility and how they react to pointer and keyboard. Most tests step a closure
 * once per frame, then read the shapes, paint records and access nodes of the last frame. Focus
 * and pointer targets come from those nodes, so a widget must be drawn once before it can be
 * focused or clicked. RowFixture carries a value row's state across frames for the typing and
 * dragging tests, while two helper functions behind such a row are tested directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "gui/library/library_entry_widget.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/explorer_row.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace shared_widgets_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

// Colours are read from the context's theme instead of being written as constants, so the tests
// check which slot a widget uses and survive a change of palette.
tk::Color32 theme(tk::Context& ctx, std::size_t s) { return theme_colors(ctx).colors[s]; }

// The text shapes painted in the last frame.
std::vector<const tk::TextShape*> texts(const Harness& h) {
  // The pointers lead into the harness's output for the last frame. Take a new list after each
  // step instead of keeping an old one.
  std::vector<const tk::TextShape*> out;
  for (const tk::ClippedShape& s : h.output().shapes)
    if (const auto* t = std::get_if<tk::TextShape>(&s.shape)) out.push_back(t);
  return out;
}

std::vector<tk::PaintRecord> filled_rects(const Harness& h) {
  // Rectangles with a transparent fill are left out, so an outline without a fill, such as a focus
  // ring, does not count here.
  std::vector<tk::PaintRecord> out;
  for (const tk::PaintRecord& r : h.records())
    if (r.kind == tk::PaintKind::Rect && !r.fill.is_transparent()) out.push_back(r);
  return out;
}

TEST(IconButton, StatesAndColours) {
  Harness h;
  bool selected = true;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    gui::icon_button(root, "\xEE\x82\x8A", "Frame all", 22.f, selected);
  };
  // Parks the pointer far from the button, since hovering would change the fill and the glyph
  // colour.
  h.move({700.f, 500.f});
  h.step(ui);
  auto rects = filled_rects(h);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].fill, theme(h.ctx(), slot::selection_fill));
  EXPECT_FLOAT_EQ(rects[0].rect.width(), 22.f);
  EXPECT_EQ(rects[0].radius, tk::CornerRadius::same(6.f));
  auto t = texts(h);
  ASSERT_EQ(t.size(), 1u);
  // The glyph is 0.62 of the button's side: 22 * 0.62 = 13.64.
  EXPECT_FLOAT_EQ(t[0]->galley->job.font.size, 22.f * 0.62f);
  EXPECT_NEAR(t[0]->galley->job.font.size, 13.64f, 1e-5f);
  // A shape's override colour wins over the one in its text job; a transparent override means that
  // none is set.
  const tk::Color32 glyph = t[0]->override_color.is_transparent() ? t[0]->galley->job.color : t[0]->override_color;
  EXPECT_EQ(glyph, theme(h.ctx(), slot::text_strong));
  const tk::AccessNode* n = h.access().find_by_label("Frame all");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, tk::AccessRole::Button);
  EXPECT_EQ(n->selected, std::optional<bool>(true));

  selected = false;
  h.step(ui);
  EXPECT_TRUE(filled_rects(h).empty());
  t = texts(h);
  ASSERT_EQ(t.size(), 1u);
  const tk::Color32 idle = t[0]->override_color.is_transparent() ? t[0]->galley->job.color : t[0]->override_color;
  EXPECT_EQ(idle, theme(h.ctx(), slot::text));
  // Looked up again because the step has produced a new set of access nodes.
  n = h.access().find_by_label("Frame all");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->selected, std::optional<bool>(false));  // always present

  // Hovered: hover fill, strong glyph.
  const tk::Rect r = h.ctx().widget_rect(n->id).value();
  h.move(r.center());
  h.step(ui);
  h.step(ui);
  // The button is no longer selected at this point, so the fill found here can only come from
  // hovering.
  rects = filled_rects(h);
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects[0].fill, theme(h.ctx(), slot::hover_fill));
}

// A size that is not finite, not positive or above 4096 paints nothing, not even a tooltip. The
// access node remains, disabled but with its selected state, so the button does not vanish from
// the tree.
TEST(IconButton, InvalidSizesAreInert) {
  for (float size : {4096.5f, 0.f, -3.f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(size);
    Harness h;
    const auto ui = [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      gui::icon_button(root, "x", "Close", size, true);
    };
    // The pointer rests near the top left corner, where the button would be, so that a tooltip
    // would have its chance to appear.
    h.move({4.f, 4.f});
    for (int i = 0; i < 120; ++i) h.step(ui);  // well past the tooltip delay
    EXPECT_TRUE(h.records().empty());
    const tk::AccessNode* n = h.access().find_by_label("Close");
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->enabled);
    EXPECT_EQ(n->selected, std::optional<bool>(true));
  }
  Harness h;
  h.step([](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    // 4096 itself is still valid: the limit is inclusive, and 4096.5 above is already rejected.
    gui::icon_button(root, "x", "Big", 4096.f, false);
  });
  EXPECT_EQ(texts(h).size(), 1u);
}

TEST(IconButton, FocusRing) {
  // The ring lies 2 points inside the button on each side: size 18 gives a ring 14 wide, while
  // size 4 leaves 0 and so no ring is painted.
  for (float size : {18.f, 4.f}) {
    SCOPED_TRACE(size);
    Harness h;
    const auto ui = [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      gui::icon_button(root, "x", "Ring", size, false);
    };
    // The first frame only serves to obtain the widget's id, which the focus request needs.
    h.step(ui);
    const tk::AccessNode* n = h.access().find_by_label("Ring");
    ASSERT_NE(n, nullptr);
    h.ctx().request_focus(n->id);
    h.move({700.f, 500.f});
    h.step(ui);
    h.step(ui);
    bool ring = false;
    for (const tk::PaintRecord& r : h.records()) {
      if (r.kind != tk::PaintKind::Rect || r.stroke.is_empty()) continue;
      ring = true;
      EXPECT_FLOAT_EQ(r.stroke.width, 1.f);
      EXPECT_EQ(r.stroke.color, theme(h.ctx(), slot::accent));
      EXPECT_FLOAT_EQ(r.rect.width(), size - 4.f);
    }
    EXPECT_EQ(ring, size > 4.f);
  }
}

// Rows that paint themselves show the keyboard focus as the toolkit's
// widgets do: a ring around the row while it has the focus, and none
// without it, selected or not.
TEST(FocusRing, RowsThatPaintThemselvesShowTheKeyboardOnThem) {
  const std::vector<LibraryEntry> entries = {LibraryEntry::make("node:blur", "Blur", "Filters/Blurs", "", std::nullopt,
                                                                LibraryEntryKind{LibraryEntryKind::Node{"blur"}})};
  // Indices into the entries, naming the ones to draw; here just the first.
  const std::uint32_t first[] = {0};
  struct Case {
    std::string_view name;
    std::function<void(tk::Ui&, bool selected)> draw;
  };
  const Case cases[] = {
      {"list row", [](tk::Ui& ui, bool selected) { tk::selectable_label(ui, selected, "Row"); }},
      {"explorer row", [](tk::Ui& ui, bool selected) { explorer_row(ui, "Row", "", selected, std::nullopt); }},
      {"library entry",
       [&](tk::Ui& ui, bool selected) {
         // The row context stores a pointer to this optional, so it has to live until the drawing
         // call returns.
         std::optional<std::string> chosen;
         if (selected) chosen = "node:blur";
         LibraryRowContext row{.list = true, .selected = &chosen, .label_text = tk::Color32::white()};
         draw_library_entries(entries, first, row, ui);
       }},
  };
  for (const Case& c : cases) {
    for (const bool selected : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (selected ? ", selected" : ""));
      Harness h;
      const auto ui = [&](tk::Context& ctx) {
        tk::Ui root(ctx, tk::LayerId::background(), tk::Id::of("rows"), tk::Rect::from_min_size({10.f, 10.f}, {200.f, 300.f}));
        c.draw(root, selected);
      };
      h.move({700.f, 500.f});
      h.step(ui);
      ASSERT_FALSE(h.access().nodes.empty());
      // A copy, not a reference: the steps below replace the access nodes, while the id and
      // rectangle are still needed. The last node is taken as the row.
      const tk::AccessNode row = h.access().nodes.back();
      // Counts outlines that lie within the row and are at most 4 points smaller than it in width
      // and height. Strokes around smaller parts, such as an icon, are thus ignored.
      const auto rings = [&] {
        int n = 0;
        for (const tk::PaintRecord& r : h.records())
          if (r.kind == tk::PaintKind::Rect && !r.stroke.is_empty() && row.rect.contains_rect(r.rect) &&
              r.rect.width() >= row.rect.width() - 4.f && r.rect.height() >= row.rect.height() - 4.f)
            ++n;
        return n;
      };
      // Taken as a baseline because a row may have an outline without the focus. The test asks for
      // more outlines than before, not for an exact number.
      const int unfocused = rings();
      h.ctx().request_focus(row.id);
      h.step(ui);
      h.step(ui);
      // Without this check, a row that refused or lost the focus would look like a row with a
      // missing ring.
      ASSERT_TRUE(h.ctx().has_focus(row.id));
      EXPECT_GT(rings(), unfocused) << "no ring with the keyboard on it";
    }
  }
}

TEST(ChipToggle, SizeAndLook) {
  Harness h;
  tk::Response resp;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    resp = chip_toggle(root, "R", true);
  };
  h.step(ui);
  // The chip's width depends on the font, so the text is measured with the 11 point font and the
  // 14 points of padding are added.
  const float text_w = h.ctx().fonts().text_width("R", tk::FontId{11.f, tk::FontFamily::Proportional});
  EXPECT_FLOAT_EQ(resp.rect.width(), text_w + 14.f);
  EXPECT_FLOAT_EQ(resp.rect.height(), 20.f);
  auto rects = filled_rects(h);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].fill, theme(h.ctx(), slot::selection_fill));
  auto t = texts(h);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->override_color, theme(h.ctx(), slot::text_strong));
  const tk::AccessNode* n = h.access().find_by_label("R");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, tk::AccessRole::Button);
  // Although the chip is on, its node carries no selected state; icon_button differs in reporting
  // true or false in both cases.
  EXPECT_FALSE(n->selected.has_value());
}

TEST(AccentButton, WhiteOnAccentStrong) {
  Harness h;
  h.step([&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    // The function returns a styled button that is not drawn yet, which lets its fields be checked
    // first. It appears only through show().
    const tk::Button b = accent_button(root, "Create");
    EXPECT_EQ(b.text, "Create");
    EXPECT_EQ(b.fill, std::optional<tk::Color32>(theme(ctx, slot::accent_strong)));
    EXPECT_EQ(b.text_color, std::optional<tk::Color32>(tk::Color32{255, 255, 255, 255}));
    b.show(root);
  });
  EXPECT_TRUE(h.find_text("Create").has_value());
}

TEST(AccessibleLabel, LaterDescriptionReplacesAndLabelIsValue) {
  Harness h;
  h.step([](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    const tk::Response r = gui::icon_button(root, "x", "Fermer", 20.f, true);
    // Must come after the button, whose own description it replaces as a whole. The selected state
    // set by icon_button is gone too, not merged into the new node.
    set_accessible_label(ctx, r, AccessRole::Button, "Close");
    const tk::Response l = root.allocate_response({40.f, 10.f}, tk::Sense::hover());
    // With the Label role the text is stored as the node's value as well as its label.
    set_accessible_label(ctx, l, AccessRole::Label, "Hand drawn");
  });
  EXPECT_EQ(h.access().find_by_label("Fermer"), nullptr);
  const tk::AccessNode* n = h.access().find_by_label("Close");
  ASSERT_NE(n, nullptr);
  EXPECT_FALSE(n->selected.has_value());
  const tk::AccessNode* l = h.access().find_by_label("Hand drawn");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->role, tk::AccessRole::Label);
  EXPECT_EQ(l->value, "Hand drawn");
}

TEST(DragValueRow, Pieces) {
  // Picks the number with the fewest decimals inside the range. 30 fits in 29.95..30.1, and a
  // range that spans zero gives 0. 0.25..0.45 holds no whole number, so one decimal is used: 0.3.
  // If both ends are equal, that number is returned as it is.
  EXPECT_EQ(simplest_in_range(29.95, 30.1), 30.0);
  EXPECT_EQ(simplest_in_range(-0.2, 0.1), 0.0);
  EXPECT_EQ(simplest_in_range(0.25, 0.45), 0.3);
  EXPECT_EQ(simplest_in_range(1.5, 1.5), 1.5);
  EXPECT_EQ(simplest_in_range(-17.3, -16.2), -17.0);
  // Spaces around the number, a plus sign and an exponent are accepted. The whole text must be a
  // number, so "1x" fails, and infinity and NaN are refused although they are common spellings of
  // float values.
  const struct {
    const char* text;
    std::optional<float> want;
  } parses[] = {{" 12 ", 12.f}, {"-1.5e1", -15.f}, {"+2", 2.f}, {"abc", std::nullopt}, {"inf", std::nullopt},
                {"NaN", std::nullopt}, {"", std::nullopt}, {"1x", std::nullopt}, {"--1", std::nullopt}};
  for (const auto& p : parses) EXPECT_EQ(parse_typed_value(p.text), p.want) << p.text;
}

// A row in a 400-point-wide region, its value and the last response.
struct RowFixture {
  Harness h;
  float value;
  float min, max;
  std::optional<ExposedParameter> param;
  tk::Response last;
  bool ever_changed = false;

  RowFixture(float v, float lo, float hi, std::optional<ExposedParameter> p = std::nullopt)
      : value(v), min(lo), max(hi), param(std::move(p)) {}
  void frame() {
    h.step([&](tk::Context& ctx) {
      tk::Ui root(ctx, tk::LayerId::background(), tk::Id::of("root"), tk::Rect{{0.f, 0.f}, {400.f, 300.f}});
      // A null parameter is a case of its own: the row then has no step and clamps typed values to
      // the range.
      last = drag_value_row(root, "Level", value, 2, min, max, param ? &*param : nullptr);
      // A response only speaks for its own frame. Clicking and typing take several frames, so
      // changes are collected here until a test resets the flag.
      ever_changed = ever_changed || last.changed;
      // A second region well below the row, so that there is something other than the row to click
      // when leaving the field.
      tk::Ui below(ctx, tk::LayerId::background(), tk::Id::of("other"), tk::Rect{{0.f, 200.f}, {400.f, 300.f}});
      tk::button(below, "Elsewhere");
    });
  }
  // The row's slider carries the same label, so the role decides which node is the field. Needs a
  // frame to have run; if no field is found, the test fails and an empty rectangle is returned.
  tk::Rect field() const {
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.role == tk::AccessRole::TextInput && n.label == "Level") return n.rect;
    ADD_FAILURE() << "no value field";
    return {};
  }
  void click(tk::Vec2 pos) {
    for (const auto& f : tk::testing::script::click(pos)) {
      for (const tk::Event& e : f) h.push(e);
      frame();
    }
  }
  // Clicks into the value field and selects its text, so typing replaces it.
  void focus_field() {
    click(field().center());
    // Both ctrl and command are set, so select-all is recognised whichever of the two the field
    // looks at.
    tk::Modifiers m;
    m.ctrl = true;
    m.command = true;
    h.key(tk::Key::A, true, m);
    frame();
    h.key(tk::Key::A, false, m);
    frame();
  }
  void type(const std::string& text, bool with_escape = false) {
    h.text(text);
    // The key press joins the text in the same frame, which is the case the Escape test needs; the
    // release gets a frame of its own.
    if (with_escape) h.key(tk::Key::Escape, true);
    frame();
    if (with_escape) {
      h.key(tk::Key::Escape, false);
      frame();
    }
  }
  // Types into the focused field, then leaves it by clicking elsewhere.
  void type_and_leave(const std::string& text) {
    // The order matters: the first frame creates the field that focus_field looks up, and the flag
    // is reset after focusing so that it covers only the typing and the leaving click.
    frame();
    focus_field();
    ever_changed = false;
    type(text);
    click({200.f, 290.f});
  }
};

// Sets only what these tests vary; the other members keep their defaults.
ExposedParameter param_with(std::optional<float> step, bool clamp) {
  ExposedParameter p;
  p.step = step;
  p.clamp = clamp;
  return p;
}

TEST(DragValueRow, TheFieldIsWideEnoughForItsText) {
  for (const float v : {0.5f, 24.f, 12345.67f}) {
    RowFixture f(v, 0.f, 100000.f);
    f.frame();
    const tk::Rect field = f.field();
    const std::string shown = tk::format_number(static_cast<double>(v), 2);
    // Measured from the formatted text, since the field has to grow with it: 12345.67 needs more
    // room than the minimum of 44 points may give.
    const float text_w = f.h.ctx().fonts().text_width(shown, tk::FontId{12.f, tk::FontFamily::Proportional});
    EXPECT_GE(field.width(), 44.f) << shown;
    EXPECT_GE(field.width(), text_w + 8.f) << shown;  // the field's margins around the text
  }
}

// Counts step by whole numbers: their whole values show no decimals.
TEST(DragValueRow, WholeStepsShowWholeValuesWithoutDecimals) {
  // Decimals disappear only if both step and value are whole. 6.5 with step 1 shows "6.50", and 3
  // with step 1.5 shows "3.00", as does a row without a step for its own whole value.
  const struct Case {
    std::optional<float> step;
    float value;
    const char* shown;
  } cases[] = {{1.f, 6.f, "6"}, {2.f, -4.f, "-4"}, {1.f, 6.5f, "6.50"}, {0.5f, 6.f, "6.00"},
               {std::nullopt, 6.f, "6.00"}, {1.5f, 3.f, "3.00"}};
  for (const Case& c : cases) {
    RowFixture f(c.value, -10.f, 10.f, param_with(c.step, true));
    f.frame();
    std::string field_text, track_value;
    for (const tk::AccessNode& n : f.h.access().nodes) {
      // The typed field and the slider are separate nodes with one label; both must show the same
      // text.
      if (n.label != "Level") continue;
      if (n.role == tk::AccessRole::TextInput) field_text = n.value;
      if (n.role == tk::AccessRole::Slider) track_value = n.value;
    }
    EXPECT_EQ(field_text, c.shown) << c.value;
    EXPECT_EQ(track_value, c.shown) << c.value;
  }
}

// Typed text is parsed, snapped to the step and clamped. With step 0.25, 0.3 lies nearest to 0.25;
// a step of 0 or none leaves it alone. Bounds of 2 and 1 act as 1..2, so 5 becomes 2 and -5
// becomes 1. A NaN minimum counts as 0. Text that is no finite number keeps the old value.
TEST(DragValueRow, TypedValues) {
  const struct Case {
    const char* name;
    float start, min, max;
    std::optional<ExposedParameter> param;
    const char* typed;
    float want;
  } cases[] = {
      {"step 0.25 snaps", 0.f, 0.f, 1.f, param_with(0.25f, true), "0.3", 0.25f},
      {"step 0 keeps", 0.f, 0.f, 1.f, param_with(0.f, true), "0.3", 0.3f},
      {"no step keeps", 0.f, 0.f, 1.f, param_with(std::nullopt, true), "0.3", 0.3f},
      {"clamp off keeps 150", 0.f, 0.f, 100.f, param_with(std::nullopt, false), "150", 150.f},
      {"clamp on", 0.f, 0.f, 100.f, param_with(std::nullopt, true), "150", 100.f},
      {"no parameter clamps", 0.f, 0.f, 100.f, std::nullopt, "150", 100.f},
      {"reversed range", 1.5f, 2.f, 1.f, std::nullopt, "5", 2.f},
      {"reversed range low", 1.5f, 2.f, 1.f, std::nullopt, "-5", 1.f},
      {"NaN min is 0", 5.f, std::numeric_limits<float>::quiet_NaN(), 10.f, std::nullopt, "-4", 0.f},
      {"spaces", 0.f, 0.f, 100.f, std::nullopt, " 12 ", 12.f},
      {"abc", 7.f, 0.f, 100.f, std::nullopt, "abc", 7.f},
      {"inf", 7.f, 0.f, 100.f, std::nullopt, "inf", 7.f},
      {"NaN", 7.f, 0.f, 100.f, std::nullopt, "NaN", 7.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowFixture f(c.start, c.min, c.max, c.param);
    f.type_and_leave(c.typed);
    EXPECT_EQ(f.value, c.want);
    // A change is reported exactly when the value ends up different, so rejected text must not
    // raise the flag.
    EXPECT_EQ(f.ever_changed, c.want != c.start);
  }
}

TEST(DragValueRow, TypingAppliesPerKeyAndEscapeFrameAppliesNothing) {
  RowFixture f(0.f, 0.f, 100.f);
  f.frame();
  f.focus_field();
  // The field's text is selected, so "1" replaces "0.00" and the next key appends to it, giving
  // 12. The value follows each key without waiting for the field to be left.
  f.type("1");
  EXPECT_EQ(f.value, 1.f);
  EXPECT_TRUE(f.last.changed);
  f.type("2");
  EXPECT_EQ(f.value, 12.f);
  // A frame without input must not report the earlier change again.
  f.frame();
  EXPECT_FALSE(f.last.changed);
  f.type("3", /*with_escape=*/true);  // "123" typed in the Escape frame
  EXPECT_EQ(f.value, 12.f);
  f.frame();
  // After Escape the field drops the typed "123" and shows the stored value again, with its two
  // decimals.
  EXPECT_TRUE(f.h.find_text("12.00").has_value());
}

TEST(DragValueRow, DragLandsOnSimpleValues) {
  RowFixture f(0.f, 0.f, 60.f);
  f.frame();
  // The row's response covers the slider track. The handle's centre stays 5 points away from both
  // ends, so values are spread over the width minus 10.
  const tk::Rect track = f.last.rect;
  // The unrounded value under the pointer would be 30.0417.
  const float x = track.min.x + 5.f + static_cast<float>(30.0417 / 60.0) * (track.width() - 10.f);
  f.click({x, track.center().y});
  EXPECT_EQ(f.value, 30.f);
  EXPECT_TRUE(f.ever_changed);

  // Clamp off and a typed 150 in a 0..100 row: the handle rests at the
  // right end, a drag stores at most 100.
  RowFixture g(0.f, 0.f, 100.f, param_with(std::nullopt, false));
  g.type_and_leave("150");
  // The drag below proves nothing unless the value really starts above the range.
  ASSERT_EQ(g.value, 150.f);
  g.frame();
  for (const tk::PaintRecord& r : g.h.records())
    if (r.kind == tk::PaintKind::Circle) {
      EXPECT_NEAR(r.rect.center().x, g.last.rect.max.x - 5.f, 1e-3f);
    }
  // Copied before the loop, as each frame overwrites the last response. The drag starts 20 points
  // inside the track and ends 50 beyond it: turning the clamp off frees typed values only.
  const tk::Rect t = g.last.rect;
  for (const auto& fr : tk::testing::script::drag({t.max.x - 20.f, t.center().y}, {t.max.x + 50.f, t.center().y}, 4)) {
    for (const tk::Event& e : fr) g.h.push(e);
    g.frame();
  }
  EXPECT_EQ(g.value, 100.f);

  // Reversed bounds: a drag to the far left gives the low bound 1.
  RowFixture r(1.5f, 2.f, 1.f);
  r.frame();
  // One point from the left edge is still before the handle's leftmost centre at 5, so the
  // position counts as the start of the range.
  r.click({r.last.rect.min.x + 1.f, r.last.rect.center().y});
  EXPECT_EQ(r.value, 1.f);
}

// A value row narrower than its label and field (an input parameter in a
// 960-point window): the label ends in "…" before the value field instead of
// running under it, and hovering it shows the whole label. A label that fits
// is drawn whole with no hover text.
TEST(DragValueRow, ALabelTooLongForTheRowEndsInAnEllipsisBeforeTheField) {
  struct Case {
    float width;
    bool cut;
  };
  const std::string name = "Colour lightness";
  // The same label in two widths: 110 points cannot hold label and field together, 300 can.
  for (const Case& c : {Case{110.f, true}, Case{300.f, false}}) {
    SCOPED_TRACE(c.width);
    Harness h({400.f, 200.f});
    float value = 0.5f;
    const auto ui = [&](tk::Context& ctx) {
      tk::Ui root(ctx, tk::LayerId::background(), tk::Id::of("x"), tk::Rect::from_min_size({10.f, 10.f}, {c.width, 100.f}));
      drag_value_row(root, name, value, 3, 0.f, 1.f, nullptr);
    };
    // Rests on the label, just inside the region that begins at (10, 10), so that a hover text can
    // appear.
    h.move({16.f, 20.f});
    for (int i = 0; i < 60; ++i) h.step(ui);  // well past the tooltip delay
    const tk::TextShape* label = nullptr;  // the row's, painted before any hover text
    for (const tk::TextShape* t : texts(h))
      if (t->galley->job.text.starts_with("Colour") && !label) label = t;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->galley->elided, c.cut);
    const tk::AccessNode* field = nullptr;
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.role == tk::AccessRole::TextInput && n.label == name) field = &n;
    ASSERT_NE(field, nullptr);
    // Checked for both widths: the label's right edge may touch the field but never pass under it.
    EXPECT_LE(label->pos.x + label->galley->size.x, field->rect.min.x);
    const tk::AccessNode* tip = nullptr;
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.role == tk::AccessRole::Tooltip) tip = &n;
    // The tooltip exists only for a cut label, where it adds something; it then holds the full
    // name without the ellipsis.
    EXPECT_EQ(tip != nullptr, c.cut);
    if (tip) {
      EXPECT_EQ(tip->label, name);
    }
  }
}

// An Explorer row narrower than its label (a 960-point window gives the
// Explorer about 140 points): the label ends in "…" inside the row, before
// the badge when there is one, and hovering the row shows the whole name.
// A label that fits is drawn whole and the row has no hover text.
TEST(ExplorerRow, ALabelWiderThanTheRowEndsInAnEllipsisAndTheHoverShowsItAll) {
  struct Case {
    std::string name;
    bool warned;
    bool cut;
  };
  const std::string long_name = "Untitled package with a long name";
  for (const Case& c : {Case{long_name, false, true}, Case{long_name, true, true}, Case{"g", false, false}}) {
    SCOPED_TRACE(c.name + (c.warned ? " (warned)" : ""));
    Harness h({400.f, 200.f});
    tk::Rect row;
    const auto ui = [&](tk::Context& ctx) {
      // 140 points is the narrow width in question. The long name exceeds it, while "g" fits
      // easily.
      tk::Ui root(ctx, tk::LayerId::background(), tk::Id::of("x"), tk::Rect::from_min_size({10.f, 10.f}, {140.f, 100.f}));
      row = explorer_row(root, c.name, "\xEE\x8E\x90", false,
                         c.warned ? std::optional<std::string_view>("odd") : std::nullopt).rect;
    };
    h.move({30.f, 21.f});
    for (int i = 0; i < 120; ++i) h.step(ui);  // well past the tooltip delay
    // The row paints icon, two spaces and name as one text. Searching for that beginning skips the
    // hover text, which has no icon.
    const tk::TextShape* label = nullptr;
    for (const tk::TextShape* t : texts(h))
      if (t->galley->job.text.starts_with("\xEE\x8E\x90  ")) label = t;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->galley->elided, c.cut);
    // The text must end 4 points before the row's edge, and a badge takes another 24. For a row
    // ending at x = 150 the limit is 146, or 122 with the badge.
    const float end = row.max.x - (c.warned ? 24.f : 0.f) - 4.f;
    EXPECT_LE(label->pos.x + label->galley->size.x, end + 0.01f);
    EXPECT_EQ(h.find_text(c.name).has_value(), c.cut);  // the hover text: the name alone
    // The accessible name is the full name without the icon even when the painted label is cut,
    // and the role shows that the node found is the row, not its tooltip.
    EXPECT_EQ(h.access().find_by_label(c.name)->role, tk::AccessRole::TreeItem);
  }
}

}  // namespace shared_widgets_test
}  // namespace olv::gui
