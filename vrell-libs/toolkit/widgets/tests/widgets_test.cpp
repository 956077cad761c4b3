#include <gtest/gtest.h>

#include "vrell-libs/toolkit/core/constants.hpp"
#include "vrell-libs/toolkit/paint/recording.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/tests/combo_texts.hpp"

namespace vrell::tk {
namespace widgets_test {

using testing::Harness;
namespace script = testing::script;

// Runs `add` in a top-down region over the screen each frame.
testing::UiFn in_ui(std::function<void(Ui&)> add) {
  return [add = std::move(add)](Context& ctx) {
    Ui ui = central_ui(ctx);
    add(ui);
  };
}

// A 20-point square that clicks and shows `tip` when the pointer rests on it.
Response hover_button(Ui& ui, std::string_view tip) {
  Response r = ui.allocate_response_with_id({20.f, 20.f}, ui.make_id(tip), Sense::clicks());
  ui.ctx().describe_widget(r, AccessRole::Button, tip);
  on_hover_text(ui, r, tip);
  return r;
}

const AccessNode* by_role(const AccessTree& t, AccessRole role) {
  for (const AccessNode& n : t.nodes)
    if (n.role == role) return &n;
  return nullptr;
}

TEST(NumberText, FormatAndParse) {
  EXPECT_EQ(format_number(12.345, 2), "12.35");
  EXPECT_EQ(format_number(-0.001, 1), "0.0");
  EXPECT_EQ(format_number(0.1, std::nullopt), "0.1");
  EXPECT_EQ(format_number(3.0, 0), "3");
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  for (const Case& c : {Case{" 12 ", 12.0}, Case{"+1.5e2", 150.0}, Case{"-0.25", -0.25}, Case{"abc", std::nullopt},
                        Case{"1.5x", std::nullopt}, Case{"", std::nullopt}, Case{"inf", std::nullopt},
                        Case{"nan", std::nullopt}, Case{"1e400", std::nullopt}})
    EXPECT_EQ(parse_number(c.text), c.want) << c.text;
}

struct Field {
  Harness h;
  std::string text;
  TextEditOutput out;
  bool multiline = false;
  bool focus = false;
  testing::UiFn ui = in_ui([this](Ui& ui) {
    TextEdit e = multiline ? TextEdit::multi(text, 4) : TextEdit::singleline(text);
    e.hint = "Search nodes";
    e.role = multiline ? AccessRole::MultilineTextInput : AccessRole::SearchInput;
    e.id = Id::of("field");
    e.request_focus = focus;
    out = e.show(ui);
    focus = false;
  });
  void step() { h.step(ui); }
  void key(Key k, Modifiers m = {}) {
    h.key(k, true, m);
    step();
  }
};

TEST(TextField, HintFocusRequestAndPerKeystrokeChange) {
  Field f;
  f.step();
  EXPECT_TRUE(f.h.find_text("Search nodes").has_value());
  const AccessNode* n = by_role(f.h.access(), AccessRole::SearchInput);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->label, "Search nodes");
  f.focus = true;
  f.step();
  EXPECT_TRUE(f.h.ctx().has_focus(Id::of("field")));
  // Each keystroke changes the text and reports it.
  f.h.text("a");
  f.step();
  EXPECT_EQ(f.text, "a");
  EXPECT_TRUE(f.out.response.changed);
  f.step();
  EXPECT_FALSE(f.out.response.changed);
  f.h.push(ev::ImeCommit{"\xc3\xa9t\xc3\xa9"});
  f.step();
  EXPECT_EQ(f.text, "a\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(by_role(f.h.access(), AccessRole::SearchInput)->value, f.text);
  f.key(Key::Backspace);
  EXPECT_EQ(f.text, "a\xc3\xa9t");  // one code point, not one byte
  f.key(Key::Home);
  f.key(Key::Delete);
  EXPECT_EQ(f.text, "\xc3\xa9t");
  // Enter gives up the focus and reports the commit.
  f.key(Key::Enter);
  EXPECT_TRUE(f.out.submitted);
  EXPECT_TRUE(f.out.response.lost_focus);
  EXPECT_FALSE(f.h.ctx().has_focus(Id::of("field")));
  // Typing without the focus does nothing; Escape gives it up and keeps
  // what was typed.
  f.h.text("zz");
  f.step();
  EXPECT_EQ(f.text, "\xc3\xa9t");
  f.focus = true;
  f.step();
  f.h.text("!");
  f.h.key(Key::Escape, true);
  f.step();
  EXPECT_TRUE(f.out.cancelled);
  EXPECT_EQ(f.text, "\xc3\xa9t!");
  EXPECT_FALSE(f.h.ctx().has_focus(Id::of("field")));
}

TEST(TextField, ClipboardEventsAndTheirChords) {
  Field f;
  f.text = "hello world";
  f.focus = true;
  f.step();
  // Select "world" with Shift+Ctrl+Left, copy it by the event.
  f.key(Key::ArrowLeft, {.ctrl = true, .shift = true, .command = true});
  f.h.key(Key::C, true, Modifiers::with_ctrl()).push(ev::Copy{});
  f.step();
  EXPECT_EQ(f.h.output().platform.copied_text, "world");
  EXPECT_EQ(f.text, "hello world");
  // Shift+Delete arrives as a key and a cut: it cuts once and deletes
  // nothing more.
  f.h.key(Key::Delete, true, Modifiers::with_shift()).push(ev::Cut{});
  f.step();
  EXPECT_EQ(f.text, "hello ");
  EXPECT_EQ(f.h.output().platform.copied_text, "world");
  // Shift+Insert with its paste event inserts once; line breaks of pasted
  // text become spaces in a single-line field.
  f.h.key(Key::Insert, true, Modifiers::with_shift()).push(ev::Paste{"big\nworld"});
  f.step();
  EXPECT_EQ(f.text, "hello big world");
  // Ctrl+A then typing replaces everything.
  f.key(Key::A, Modifiers::with_ctrl());
  f.h.text("x");
  f.step();
  EXPECT_EQ(f.text, "x");
}

TEST(TextField, MultiLineTakesEnterAndMovesBetweenLines) {
  Field f;
  f.multiline = true;
  f.text = "abc\nd";
  f.focus = true;
  f.step();
  const AccessNode* n = by_role(f.h.access(), AccessRole::MultilineTextInput);
  ASSERT_NE(n, nullptr);
  // Four rows of body text.
  EXPECT_GE(n->rect.height(), 4.f * f.h.ctx().fonts().row_height(Style{}.font(TextStyle::body())));
  f.key(Key::Enter);
  EXPECT_EQ(f.text, "abc\nd\n");
  EXPECT_FALSE(f.out.submitted);
  EXPECT_TRUE(f.h.ctx().has_focus(Id::of("field")));
  f.key(Key::ArrowUp);
  f.key(Key::ArrowUp);
  f.key(Key::End);
  f.h.text("!");
  f.step();
  EXPECT_EQ(f.text, "abc!\nd\n");
}

TEST(TextField, ClickPlacesTheCursorAndTakesTheFocus) {
  Field f;
  f.text = "abcdef";
  f.step();
  const Rect r = by_role(f.h.access(), AccessRole::SearchInput)->rect;
  const float adv = FixedAdvanceText::advance(Style{}.font(TextStyle::body()));
  // Between "abc" and "def".
  f.h.run(script::click({r.min.x + 4.f + 3.f * adv + 1.f, r.center().y}), f.ui);
  EXPECT_TRUE(f.h.ctx().has_focus(Id::of("field")));
  f.h.text("-");
  f.step();
  EXPECT_EQ(f.text, "abc-def");
  // A click elsewhere takes the focus away.
  f.h.run(script::click({700.f, 500.f}), f.ui);
  EXPECT_FALSE(f.h.ctx().has_focus(Id::of("field")));
  // Press and release within one frame (as a window system may deliver
  // them) place the cursor too: after "ab".
  f.h.move({r.min.x + 4.f + 2.f * adv + 1.f, r.center().y});
  f.h.press({r.min.x + 4.f + 2.f * adv + 1.f, r.center().y}).release({r.min.x + 4.f + 2.f * adv + 1.f, r.center().y});
  f.step();
  f.h.text("+");
  f.step();
  EXPECT_EQ(f.text, "ab+c-def");
}

// In a region narrower than the style's track and its text, the track
// gives up room so that the value and label stay inside; in a wide one it
// keeps the style's width, and a width of its own is kept as given.
TEST(Slider, TheTrackNarrowsSoThatTheTextFitsTheRegion) {
  struct Case {
    float region;
    float width;
    bool track_at_style_width;
  };
  for (const Case c : {Case{400.f, 0.f, true}, Case{130.f, 0.f, false}, Case{130.f, 120.f, true}}) {
    SCOPED_TRACE(c.region);
    Harness h;
    float v = 1.f;
    Rect used;
    Rect region;
    auto ui = in_ui([&](Ui& ui) {
      region = Rect::from_min_size(ui.available_rect().min, {c.region, 40.f});
      Ui narrow = ui.child_in(region, Layout::top_down());
      Slider s;
      s.value = &v;
      s.min = 0.0;
      s.max = 16.0;
      s.decimals = 3;
      s.text = "X";
      s.width = c.width;
      (void)s.show(narrow);
      used = narrow.min_rect();
    });
    h.step(ui);
    const AccessNode* n = by_role(h.access(), AccessRole::Slider);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->rect.width() == 120.f, c.track_at_style_width);
    if (c.width == 0.f) {
      EXPECT_LE(used.max.x, region.max.x + 0.5f);
    }
    float text_right = 0.f;
    for (const PaintRecord& r : h.records())
      if (r.kind == PaintKind::Text && r.text == "1.000 X") text_right = r.rect.max.x;
    EXPECT_GT(text_right, 0.f);
    if (c.width == 0.f) {
      EXPECT_LE(text_right, region.max.x + 0.5f);
    }
  }
}

// In a column narrower than its text, a check box's text wraps beside the
// box and stays inside; in a wide column it keeps to one line.
TEST(CheckBox, ItsTextWrapsInANarrowColumn) {
  for (const float column : {400.f, 110.f}) {
    SCOPED_TRACE(column);
    Harness h;
    bool on = true;
    Response r;
    Rect region;
    auto ui = in_ui([&](Ui& ui) {
      region = Rect::from_min_size(ui.available_rect().min, {column, 200.f});
      Ui narrow = ui.child_in(region, Layout::top_down());
      r = checkbox(narrow, on, "Link width and height");
    });
    h.step(ui);
    EXPECT_LE(r.rect.max.x, region.max.x + 0.5f);
    const bool wide = column > 300.f;
    EXPECT_EQ(r.rect.height() <= h.ctx().style().spacing.interact_size.y, wide);
    EXPECT_EQ(h.access().find(r.id)->label, "Link width and height");
  }
}

TEST(Slider, PointerKeyboardAndAccessibility) {
  Harness h;
  double v = 0.25;
  Response resp;
  auto ui = in_ui([&](Ui& ui) {
    Slider s;
    s.value = &v;
    s.min = 0.0;
    s.max = 10.0;
    s.step = 0.5;
    s.text = "Roughness";
    resp = s.show(ui);
  });
  h.step(ui);
  const AccessNode* n = by_role(h.access(), AccessRole::Slider);
  ASSERT_NE(n, nullptr);
  const Id sid = n->id;
  EXPECT_EQ(n->label, "Roughness");
  EXPECT_EQ(n->min_value, 0.0);
  EXPECT_EQ(n->max_value, 10.0);
  EXPECT_TRUE(n->supports(AccessAction::SetValue));
  const Rect track = n->rect;
  h.run(script::drag(track.center(), {track.max.x + 50.f, track.center().y}, 2), ui);
  EXPECT_EQ(v, 10.0);
  h.run(script::click({track.min.x, track.center().y}), ui);
  EXPECT_EQ(v, 0.0);
  h.ctx().request_focus(sid);
  h.step(ui);
  h.key(Key::ArrowRight, true);
  h.step(ui);
  EXPECT_EQ(v, 0.5);
  EXPECT_TRUE(resp.changed);
  h.ctx().queue_access_request({sid, AccessAction::SetValue, "", 7.3});
  h.step(ui);
  EXPECT_EQ(v, 7.5);  // snapped to the step
  h.ctx().queue_access_request({sid, AccessAction::SetValue, "", 70.0});
  h.step(ui);
  EXPECT_EQ(v, 10.0);
}

// A slider and a drag value end where the press was let go: when press,
// motion and release come in one slow frame, and when the pointer moves on
// after the release within the release's frame.
TEST(NumberWidgets, GesturesEndWhereThePressWasLetGo) {
  struct Case {
    const char* what;
    bool slider;
    bool one_frame;
    // The press, and the release, in points right of the widget's centre.
    float press_dx, release_dx;
    double want;
  };
  const Case cases[] = {
      {"slider, click in one frame", true, true, 0.f, 0.f, 5.0},
      {"slider, drag in one frame", true, true, -30.f, 0.f, 5.0},
      {"slider, drag over frames", true, false, -30.f, 0.f, 5.0},
      {"drag value, drag in one frame", false, true, 0.f, 40.f, 41.0},
      {"drag value, drag over frames", false, false, 0.f, 40.f, 41.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    double v = 1.0;
    auto ui = in_ui([&](Ui& ui) {
      if (c.slider) {
        Slider s;
        s.value = &v;
        s.max = 10.0;
        s.step = 0.5;
        s.text = "Amount";
        s.show(ui);
      } else {
        DragValue d;
        d.value = &v;
        d.decimals = 0;
        d.label = "Amount";
        d.show(ui);
      }
    });
    h.step(ui);
    const AccessNode* n = h.access().find_by_label("Amount");
    ASSERT_NE(n, nullptr);
    // The slider's track middle is 5; the drag value moves by 1 per point.
    const Vec2 from = n->rect.center() + Vec2{c.press_dx, 0.f};
    const Vec2 to = n->rect.center() + Vec2{c.release_dx, 0.f};
    h.move(from).press(from);
    if (!c.one_frame) {
      h.step(ui);
      h.move((from + to) * 0.5f);
      h.step(ui);
    }
    // The pointer moves on past the widget after the release.
    h.move(to).release(to).move(to + Vec2{300.f, 200.f});
    h.step(ui);
    h.step(ui);
    EXPECT_EQ(v, c.want);
  }
}

TEST(Buttons, AClickAndEnterWhileFocused) {
  Harness h;
  std::vector<Response> rs;
  auto ui = in_ui([&](Ui& ui) {
    rs.clear();
    rs.push_back(button(ui, "Apply"));
  });
  h.step(ui);
  // A click on the text button, and Enter while it has the focus.
  const Vec2 at = rs[0].rect.center();
  int clicks = 0;
  h.run(script::click(at), ui, [&](const FullOutput&) { clicks += rs[0].primary_clicked(); });
  EXPECT_EQ(clicks, 1);
  h.ctx().request_focus(rs[0].id);
  h.step(ui);
  h.key(Key::Enter, true);
  h.step(ui);
  EXPECT_TRUE(rs[0].fake_primary_click);
}

TEST(Buttons, ATextMadeForTheRecordIsShownAfterItsStringIsGone) {
  // A string made for the record moves in; a kept one is shown where it is.
  Harness h;
  Response made, kept;
  const std::string title = "A kept title, longer than a short string";
  auto ui = in_ui([&](Ui& ui) {
    Button b;
    b.text = std::string("Made for the call, ") + "longer than a short string";
    made = b.show(ui);
    Button c;
    c.text = title;
    kept = c.show(ui);
  });
  h.step(ui);
  EXPECT_EQ(h.access().find(made.id)->label, "Made for the call, longer than a short string");
  EXPECT_EQ(h.access().find(kept.id)->label, title);
}

// A focused button shows a ring inside its edge in its text colour, also
// on a fill of its own; without the focus there is none.
TEST(Buttons, TheFocusedButtonShowsARingInItsTextColour) {
  Harness h;
  const Color32 white{255, 255, 255, 255};
  Response r;
  auto ui = in_ui([&](Ui& ui) {
    Button b;
    b.text = "Create";
    b.id = Id::of("create");
    b.fill = Color32{0, 160, 190, 255};
    b.text_color = white;
    r = b.show(ui);
  });
  const auto rings = [&] {
    std::vector<PaintRecord> out;
    for (const PaintRecord& p : h.records())
      if (p.kind == PaintKind::Rect && p.stroke.width > 0.f && p.stroke.color == white) out.push_back(p);
    return out;
  };
  h.step(ui);
  EXPECT_TRUE(rings().empty());
  h.ctx().request_focus(r.id);
  h.step(ui);
  h.step(ui);
  ASSERT_TRUE(r.has_focus);
  const std::vector<PaintRecord> ring = rings();
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_GE(ring[0].stroke.width, 1.5f);
  EXPECT_TRUE(r.rect.contains_rect(ring[0].rect));
  EXPECT_LT(ring[0].rect.width(), r.rect.width());
}

TEST(Widgets, TooltipAfterTheDelayImageSeparatorSpinner) {
  Harness h;
  Response b;
  auto ui = in_ui([&](Ui& ui) {
    b = hover_button(ui, "Fit to view");
    Image img;
    img.texture = TextureId{7};
    img.size = {48.f, 48.f};
    img.uv = Rect{{0.f, 0.f}, {3.f, 3.f}};
    img.tint = Color32::premultiplied(128, 128, 128, 128);
    img.alt = "2D view";
    img.show(ui);
    separator(ui);
    spinner(ui);
  });
  h.step(ui);
  h.move(b.rect.center());
  h.step(ui);
  EXPECT_EQ(by_role(h.access(), AccessRole::Tooltip), nullptr);
  h.run_idle(static_cast<int>(constants::kTooltipDelay / h.frame_time()) + 2, ui);
  const AccessNode* tip = by_role(h.access(), AccessRole::Tooltip);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->label, "Fit to view");
  EXPECT_TRUE(h.find_text("Fit to view").has_value());

  bool image = false;
  for (const PaintRecord& r : h.records())
    if (r.kind == PaintKind::Image) {
      image = true;
      EXPECT_EQ(r.rect.size(), (Vec2{48.f, 48.f}));
      EXPECT_EQ(r.fill, Color32::premultiplied(128, 128, 128, 128));
    }
  EXPECT_TRUE(image);
  EXPECT_EQ(by_role(h.access(), AccessRole::Image)->label, "2D view");
  const AccessNode* spin = by_role(h.access(), AccessRole::ProgressIndicator);
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->rect.size(), (Vec2{kSpinnerSize, kSpinnerSize}));
  EXPECT_EQ(h.output().repaint_after, 0.0);  // a spinner keeps frames coming
}

// A pointer resting where it clicked shows no tooltip until it moves; while
// a menu is open only the menu's own widgets show theirs.
TEST(Widgets, TooltipsWaitForAMoveAfterAClickAndStayInsideOpenMenus) {
  Harness h;
  Response tip_button, menu_header, inside;
  auto ui = in_ui([&](Ui& ui) {
    tip_button = hover_button(ui, "Fit to view");
    menu_header = menu_button(ui, "Inherit", [&](Ui& m) {
      inside = m.allocate_response({120.f, 20.f}, Sense::hover());
      on_hover_text(m, inside, "Inside the menu");
    });
    on_hover_text(ui, menu_header, "How the size is inherited");
  });
  const int rest = static_cast<int>(constants::kTooltipDelay / h.frame_time()) + 2;
  auto tip = [&]() -> std::string {
    const AccessNode* n = by_role(h.access(), AccessRole::Tooltip);
    return n != nullptr ? n->label : std::string();
  };
  h.step(ui);
  const Vec2 at = tip_button.rect.center();
  h.move(at);
  h.run_idle(rest, ui);
  EXPECT_EQ(tip(), "Fit to view");
  // A click without moving: no tooltip however long the pointer rests.
  h.run(script::click(at), ui);
  h.run_idle(rest, ui);
  EXPECT_EQ(tip(), "");
  h.move(at + Vec2{1.f, 0.f});
  h.run_idle(rest, ui);
  EXPECT_EQ(tip(), "Fit to view");

  // The menu's own header shows nothing while its menu is open over it ...
  const Vec2 header = menu_header.rect.center();
  h.move(header);
  h.run(script::click(header), ui);
  h.run_idle(2, ui);
  ASSERT_TRUE(h.ctx().any_popup_open());
  h.move(header + Vec2{1.f, 1.f});
  h.run_idle(rest, ui);
  EXPECT_EQ(tip(), "");
  // ... while a widget inside the menu does.
  h.move(inside.rect.center());
  h.run_idle(rest, ui);
  EXPECT_EQ(tip(), "Inside the menu");
}

TEST(Widgets, SelectableRowsRadioChoicesAndCollapsingHeader) {
  Harness h;
  int choice = 0;
  bool open_seen = false;
  std::vector<Response> rows;
  auto ui = in_ui([&](Ui& ui) {
    rows.clear();
    for (int i = 0; i < 3; ++i) rows.push_back(selectable_value(ui, choice, i, "Row " + std::to_string(i)));
    rows.push_back(radio_value(ui, choice, 2, "Third"));
    CollapsingHeader c;
    c.text = "Advanced";
    open_seen = c.show(ui, [&](Ui& body) { label(body, "Inside"); }).open;
  });
  h.step(ui);
  EXPECT_EQ(h.access().find(rows[0].id)->selected, true);
  EXPECT_EQ(h.access().find(rows[1].id)->selected, false);
  EXPECT_EQ(h.access().find(rows[3].id)->role, AccessRole::RadioButton);
  // Rows of a top-down list span its width.
  EXPECT_EQ(rows[0].rect.width(), h.ctx().screen_rect().width() - 16.f);
  bool changed = false;
  h.run(script::click(rows[1].rect.center()), ui, [&](const FullOutput&) { changed |= rows[1].changed; });
  EXPECT_EQ(choice, 1);
  EXPECT_TRUE(changed);
  // A click on the selected row changes nothing.
  changed = false;
  h.run(script::click(rows[1].rect.center()), ui, [&](const FullOutput&) { changed |= rows[1].changed; });
  EXPECT_FALSE(changed);

  EXPECT_FALSE(open_seen);
  EXPECT_EQ(h.access().find_by_label("Inside"), nullptr);
  const AccessNode* header = h.access().find_by_label("Advanced");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->expanded, false);
  h.run(script::click(header->rect.center()), ui);
  h.step(ui);
  EXPECT_TRUE(open_seen);
  const AccessNode* inside = h.access().find_by_label("Inside");
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->rect.min.x, 8.f + Style{}.spacing.indent);
  EXPECT_EQ(h.access().find_by_label("Advanced")->expanded, true);
}

TEST(ScrollArea, MaxHeightAutoHeightAndWheel) {
  Harness h;
  int n = 3;
  bool auto_h = true;
  ScrollAreaOutput out;
  auto ui = in_ui([&](Ui& ui) {
    ScrollArea a;
    a.id_salt = "list";
    a.max_height = 240.f;
    a.auto_height = auto_h;
    out = a.show(ui, [&](Ui& c) {
      for (int i = 0; i < n; ++i) c.allocate_space({50.f, 20.f});
    });
  });
  h.run_idle(2, ui);
  const float content3 = 3 * 20.f + 2 * 5.f;
  EXPECT_EQ(out.inner_rect.height(), content3);  // as tall as its content
  n = 40;
  h.run_idle(2, ui);
  EXPECT_EQ(out.inner_rect.height(), 240.f);  // up to the maximum
  EXPECT_EQ(out.offset, 0.f);
  // The wheel scrolls (positive y moves the content down) within bounds.
  h.move(out.inner_rect.center()).push(ev::MouseWheel{{0.f, -100.f}});
  h.step(ui);
  EXPECT_EQ(out.offset, 100.f);
  h.move(out.inner_rect.center()).push(ev::MouseWheel{{0.f, -10000.f}});
  h.step(ui);
  EXPECT_EQ(out.offset, out.content_size.y - 240.f);
  // Without auto height, a short content still gets the maximum height.
  auto_h = false;
  n = 2;
  h.run_idle(2, ui);
  EXPECT_EQ(out.inner_rect.height(), 240.f);
  EXPECT_EQ(out.offset, 0.f);
}

// A list of text alone is read with the keyboard: Tab reaches the bar (a
// slider named "Scroll bar"), whose keys scroll within the content.
TEST(ScrollArea, TheBarTakesTheKeyboardAndItsKeysScroll) {
  Harness h;
  ScrollAreaOutput out;
  auto ui = in_ui([&](Ui& ui) {
    button(ui, "Before");
    ScrollArea a;
    a.id_salt = "list";
    a.max_height = 200.f;
    out = a.show(ui, [&](Ui& c) {
      for (int i = 0; i < 40; ++i) c.allocate_space({50.f, 20.f});
    });
  });
  h.run_idle(2, ui);
  h.ctx().request_focus(h.access().find_by_label("Before")->id);
  h.run(script::key(Key::Tab), ui);
  const AccessNode* bar = h.access().find(h.ctx().focused());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->role, AccessRole::Slider);
  EXPECT_EQ(bar->label, kScrollBarName);
  const float max_off = out.content_size.y - 200.f;
  struct Step {
    Key key;
    float offset;
  };
  for (const Step& st : {Step{Key::ArrowDown, kKeyScrollLine}, Step{Key::PageDown, 200.f},
                         Step{Key::ArrowUp, 200.f - kKeyScrollLine}, Step{Key::End, max_off},
                         Step{Key::ArrowDown, max_off}, Step{Key::Home, 0.f}, Step{Key::ArrowUp, 0.f}}) {
    h.run(script::key(st.key), ui);
    h.step(ui);
    EXPECT_EQ(out.offset, st.offset) << key_name(st.key);
  }
}

// Tab and Shift+Tab through the buttons of a list taller than its view:
// each one the keyboard comes to is scrolled into view, so the focus never
// sits out of sight; the wheel still moves the list away from it.
TEST(ScrollArea, TheKeyboardComingToAWidgetInsideScrollsItIntoView) {
  Harness h;
  ScrollAreaOutput out;
  auto ui = in_ui([&](Ui& ui) {
    ScrollArea a;
    a.id_salt = "list";
    a.max_height = 100.f;
    out = a.show(ui, [&](Ui& c) {
      for (int i = 0; i < 12; ++i) button(c, "Row " + std::to_string(i));
    });
  });
  h.run_idle(2, ui);
  h.ctx().request_focus(h.access().find_by_label("Row 0")->id);
  h.run_idle(2, ui);
  const auto focused_in_view = [&] {
    const AccessNode* n = h.access().find(h.ctx().focused());
    return n != nullptr && out.inner_rect.expand(0.5f).contains_rect(n->rect);
  };
  for (int i = 1; i < 12; ++i) {
    h.run(script::key(Key::Tab), ui);
    h.run_idle(1, ui);
    ASSERT_EQ(h.access().find(h.ctx().focused())->label, "Row " + std::to_string(i));
    EXPECT_TRUE(focused_in_view()) << "Row " << i << " out of sight";
  }
  EXPECT_GT(out.offset, 0.f);
  for (int i = 10; i >= 0; --i) {
    h.run(script::key(Key::Tab, Modifiers::with_shift()), ui);
    h.run_idle(1, ui);
    EXPECT_TRUE(focused_in_view()) << "Row " << i << " out of sight";
  }
  EXPECT_EQ(out.offset, 0.f);
  h.move(out.inner_rect.center()).push(ev::MouseWheel{{0.f, -100.f}});
  h.step(ui);
  h.run_idle(2, ui);
  EXPECT_GT(out.offset, 0.f) << "the list snapped back to the focused row";
}

// The scroll bar dragged with press, motion and release in one slow frame
// scrolls as far as the same drag over several frames.
TEST(ScrollArea, ABarDragWithinOneFrameScrollsAsFarAsASlowOne) {
  float offsets[2] = {};
  for (const bool one_frame : {false, true}) {
    Harness h;
    ScrollAreaOutput out;
    auto ui = in_ui([&](Ui& ui) {
      ScrollArea a;
      a.id_salt = "list";
      a.max_height = 240.f;
      out = a.show(ui, [&](Ui& c) {
        for (int i = 0; i < 40; ++i) c.allocate_space({50.f, 20.f});
      });
    });
    h.run_idle(2, ui);
    const Vec2 from{out.response.rect.max.x - 2.f, out.response.rect.min.y + 10.f}, to = from + Vec2{0.f, 30.f};
    if (one_frame) {
      h.move(from).press(from).move(from + Vec2{0.f, 15.f}).move(to).release(to);
      h.step(ui);
    } else {
      h.run(script::drag(from, to, 4), ui);
    }
    h.step(ui);
    offsets[one_frame] = out.offset;
  }
  EXPECT_GT(offsets[0], 0.f);
  EXPECT_EQ(offsets[1], offsets[0]);
}

// With the keyboard on a widget, Enter clicks a push button and a row of a
// list; a tab button, a check box, a radio-like choice, a closed list and
// a dialog's one-line field leave it
// in the input for the dialog's default button (what the caller takes
// after its contents), while Space still acts on them. An open list takes
// Enter as its choice and closes.
TEST(Widgets, EnterClicksAPushButtonAndIsLeftForTheDefaultButtonByTheRest) {
  Harness h;
  int apply = 0, tab = 0, row = 0;
  bool opt = false;
  int kind = 0, choice = 0;
  std::string path = "out";
  TextEditOutput field;
  bool enter_left = false;
  auto ui = in_ui([&](Ui& ui) {
    apply += button(ui, "Apply").primary_clicked();
    Button t;
    t.text = "Tab";
    t.takes_enter = false;
    tab += t.show(ui).primary_clicked();
    checkbox(ui, opt, "Opt");
    radio_value(ui, choice, 1, "Choice");
    row += selectable_label(ui, false, "Row").primary_clicked();
    ComboBox c;
    c.label = "Kind";
    show_index(c, ui, kind, {"A", "B", "C"});
    TextEdit e = TextEdit::singleline(path);
    e.label = "Path";
    e.id = Id::of("path");
    e.enter_to_default = true;
    field = e.show(ui);
    enter_left = ui.ctx().input_mut().consume_key({}, Key::Enter);
  });
  h.step(ui);
  const auto press = [&](std::string_view on, Key k, Modifiers m = {}) {
    h.ctx().request_focus(h.access().find_by_label(on)->id);
    h.step(ui);
    h.key(k, true, m);
    h.step(ui);
    h.key(k, false, m);
    h.step(ui);
  };
  const auto expanded = [&] { return h.access().find_by_label("Kind")->expanded == true; };

  press("Apply", Key::Enter);
  EXPECT_EQ(apply, 1);
  EXPECT_FALSE(enter_left);
  press("Row", Key::Enter);
  EXPECT_EQ(row, 1);
  EXPECT_FALSE(enter_left);
  for (const char* widget : {"Tab", "Opt", "Choice", "Kind", "Path"}) {
    SCOPED_TRACE(widget);
    h.ctx().request_focus(h.access().find_by_label(widget)->id);
    h.step(ui);
    h.key(Key::Enter, true);
    h.step(ui);
    EXPECT_TRUE(enter_left);
    EXPECT_TRUE(h.ctx().has_focus(h.access().find_by_label(widget)->id)) << "the widget kept the keyboard";
    if (std::string_view(widget) == "Path") {
      EXPECT_TRUE(field.submitted);
    }
    h.key(Key::Enter, false);
    h.step(ui);
  }
  EXPECT_EQ(tab, 0);
  EXPECT_FALSE(opt);
  EXPECT_EQ(choice, 0);
  EXPECT_FALSE(expanded());
  EXPECT_EQ(apply, 1);

  press("Tab", Key::Space);
  EXPECT_EQ(tab, 1);
  press("Opt", Key::Space);
  EXPECT_TRUE(opt);
  press("Choice", Key::Space);
  EXPECT_EQ(choice, 1);
  press("Kind", Key::Space);
  EXPECT_TRUE(expanded());
  // Enter in the open list picks the highlighted row and closes the list.
  h.key(Key::End, true);
  h.step(ui);
  h.key(Key::Enter, true);
  h.step(ui);
  EXPECT_FALSE(enter_left);
  h.step(ui);
  EXPECT_EQ(kind, 2);
  EXPECT_FALSE(expanded());
  press("Kind", Key::ArrowDown, Modifiers::with_alt());
  EXPECT_TRUE(expanded());
  // A plain Down on the closed box opens nothing.
  h.key(Key::Escape, true);
  h.step(ui);
  h.step(ui);
  EXPECT_FALSE(expanded());
  press("Kind", Key::ArrowDown);
  EXPECT_FALSE(expanded());
}

}  // namespace widgets_test
}  // namespace vrell::tk

namespace vrell::tk {
namespace widgets_test {

TEST(Widgets, DisabledRegionsTakeNoInput) {
  Harness h;
  bool on = false;
  double v = 1.0;
  std::string text = "fixed";
  auto ui = in_ui([&](Ui& ui) {
    ui.set_enabled(false);
    checkbox(ui, on, "Locked");
    DragValue d;
    d.value = &v;
    d.label = "Size";
    d.show(ui);
    TextEdit e = TextEdit::singleline(text);
    e.label = "Name";
    e.show(ui);
  });
  h.step(ui);
  const AccessTree& t = h.access();
  const Vec2 box = t.find_by_label("Locked")->rect.center();
  const Vec2 drag = t.find_by_label("Size")->rect.center();
  const Vec2 field = t.find_by_label("Name")->rect.center();
  EXPECT_FALSE(t.find_by_label("Locked")->enabled);
  h.run(script::click(box), ui);
  h.run(script::drag(drag, drag + Vec2{40.f, 0.f}, 2), ui);
  h.run(script::click(field), ui);
  h.text("x");
  h.step(ui);
  EXPECT_FALSE(on);
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(text, "fixed");
}

TEST(Widgets, KeyboardFocusAndAccessibilityEditValues) {
  Harness h;
  double v = 3.0;
  std::string text = "old";
  bool first = false;
  auto ui = in_ui([&](Ui& ui) {
    checkbox(ui, first, "First");
    DragValue d;
    d.value = &v;
    d.label = "Size";
    d.min = 0.0;
    d.max = 10.0;
    d.decimals = 2;
    d.id = Id::of("size");
    d.show(ui);
    TextEdit e = TextEdit::singleline(text);
    e.label = "Name";
    e.id = Id::of("name");
    e.show(ui);
  });
  h.step(ui);
  // Tab from the check box reaches the drag value, which becomes a field
  // with its text selected: typing replaces it.
  h.ctx().request_focus(h.access().find_by_label("First")->id);
  h.step(ui);
  h.key(Key::Tab, true);
  h.step(ui);
  h.step(ui);
  h.text("7");
  h.step(ui);
  EXPECT_EQ(v, 7.0);
  h.key(Key::Enter, true);
  h.step(ui);
  // Stepping and setting through the bridge, within the range.
  h.ctx().queue_access_request({Id::of("size"), AccessAction::Increment, "", std::nullopt});
  h.step(ui);
  EXPECT_DOUBLE_EQ(v, 7.01);
  h.ctx().queue_access_request({Id::of("size"), AccessAction::SetValue, "", 99.0});
  h.step(ui);
  EXPECT_EQ(v, 10.0);
  h.ctx().queue_access_request({Id::of("name"), AccessAction::SetValue, "new\nname", std::nullopt});
  h.step(ui);
  EXPECT_EQ(text, "new name");
  EXPECT_EQ(h.access().find(Id::of("name"))->value, "new name");
}

TEST(TextField, MultiLineScrollsToKeepTheCursorInView) {
  Harness h;
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "\n";
  text += "last";
  auto ui = in_ui([&](Ui& ui) {
    TextEdit e = TextEdit::multi(text, 4);
    e.id = Id::of("notes");
    e.request_focus = true;
    e.show(ui);
  });
  h.step(ui);
  h.step(ui);
  const Rect field = h.access().find(Id::of("notes"))->rect;
  // The cursor (at the end) is drawn inside the field: the row "last".
  auto last = h.find_text("last");
  ASSERT_TRUE(last.has_value());
  EXPECT_GE(last->rect.min.y, field.min.y);
  EXPECT_LE(last->rect.max.y, field.max.y);
  // Earlier rows scrolled away.
  const auto first = h.find_text("line 0");
  EXPECT_TRUE(!first || first->rect.max.y <= field.min.y);
  bool cursor_inside = false;
  for (const PaintRecord& r : h.records())
    if (r.kind == PaintKind::Line && r.rect.min.y >= field.min.y && r.rect.max.y <= field.max.y + 0.5f)
      cursor_inside = true;
  EXPECT_TRUE(cursor_inside);
}

}  // namespace widgets_test
}  // namespace vrell::tk

namespace vrell::tk {
namespace widgets_test {

// A selectable row in a list narrower than its text. The eliding form ends
// the text in "…" inside the row and, hovered past the tooltip delay, shows
// the whole text; a text that fits is drawn whole with no hover text. The
// plain form still grows to its text (menus size themselves by it). The
// accessible label is the whole text in every case.
TEST(SelectableLabel, TheElidingFormEndsInAnEllipsisInsideTheListAndTheHoverShowsItAll) {
  struct Case {
    std::string text;
    bool eliding;
    bool cut;
  };
  const std::string long_text = "Ambient occlusion | ambient_occlusion";
  for (const Case& c : {Case{long_text, true, true}, Case{"Height | h", true, false}, Case{long_text, false, false}}) {
    SCOPED_TRACE(c.text + (c.eliding ? " (eliding)" : ""));
    Harness h{{400.f, 200.f}};
    const Rect list = Rect::from_min_size({10.f, 10.f}, {120.f, 100.f});
    Response row;
    const testing::UiFn ui = [&](Context& ctx) {
      Ui root(ctx, LayerId::background(), Id::of("list"), list);
      row = c.eliding ? selectable_label_elided(root, false, c.text) : selectable_label(root, false, c.text);
    };
    h.move({30.f, 20.f});
    for (int i = 0; i < 60; ++i) h.step(ui);  // well past the tooltip delay
    std::optional<PaintRecord> drawn;
    for (const PaintRecord& r : h.records())
      if (r.kind == PaintKind::Text && r.text.starts_with(c.text.substr(0, 6)) && r.rect.min.y < list.max.y) {
        drawn = r;
        break;
      }
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->text.ends_with("\u2026"), c.cut) << drawn->text;
    if (c.eliding) {
      EXPECT_LE(row.rect.max.x, list.max.x + 0.01f);
      EXPECT_LE(drawn->rect.max.x, row.rect.max.x + 0.01f);
    } else {
      EXPECT_GT(row.rect.max.x, list.max.x);
    }
    const AccessNode* tip = by_role(h.access(), AccessRole::Tooltip);
    EXPECT_EQ(tip != nullptr, c.cut);
    if (tip) {
      EXPECT_EQ(tip->label, c.text);
    }
    ASSERT_NE(h.access().find_by_label(c.text), nullptr);
    EXPECT_EQ(h.access().find_by_label(c.text)->role, AccessRole::ListItem);
  }
}

TEST(ComboBox, ALongTextEndsBeforeTheArrow) {
  Harness h{{800.f, 600.f}};
  Response combo;
  auto ui = in_ui([&](Ui& ui) {
    ComboBox c;
    c.id = Id::of("combo");
    c.width = 90.f;
    c.selected_text = "A template with a rather long name";
    combo = c.show(ui, [](Ui&) {});
  });
  h.step(ui);
  const Style st;
  const float arrow_left = combo.rect.max.x - st.spacing.button_padding.x - st.spacing.icon_width * 0.5f;
  bool found = false;
  for (const PaintRecord& r : h.records()) {
    if (r.kind != PaintKind::Text || !r.text.starts_with("A ")) continue;
    found = true;
    EXPECT_LE(r.rect.max.x, arrow_left) << r.text;
    EXPECT_TRUE(r.text.ends_with("\u2026")) << r.text;
  }
  EXPECT_TRUE(found);
}

TEST(ComboBox, LongListsScrollWithinFourHundredPoints) {
  Harness h{{800.f, 900.f}};
  int picked = 0;
  std::vector<std::string> items;
  for (int i = 0; i < 60; ++i) items.push_back("Item " + std::to_string(i));
  Response combo;
  auto ui = in_ui([&](Ui& ui) {
    ComboBox c;
    c.label = "Size";
    c.width = 40.f;  // narrower than the popup's minimum
    combo = show_index(c, ui, picked, items);
  });
  h.step(ui);
  h.run(script::click(combo.rect.center()), ui);
  h.run_idle(2, ui);
  const AccessNode* list = nullptr;
  for (const AccessNode& n : h.access().nodes)
    if (n.role == AccessRole::ScrollView) list = &n;
  ASSERT_NE(list, nullptr);
  EXPECT_LE(list->rect.height() + 2.f * Style{}.spacing.menu_margin.top, kComboPopupMaxHeight);
  EXPECT_GE(list->rect.width(), kComboMinWidth - 2.f * Style{}.spacing.menu_margin.left - 0.5f);
  const Rect view = list->rect;
  // End highlights the last row and scrolls it into view; Enter picks it.
  h.key(Key::End, true);
  h.step(ui);
  h.run_idle(2, ui);
  const AccessNode* last = h.access().find_by_label("Item 59");
  ASSERT_NE(last, nullptr);
  EXPECT_GE(last->rect.min.y, view.min.y - 0.5f);
  EXPECT_LE(last->rect.max.y, view.max.y + 0.5f);
  h.key(Key::Enter, true);
  h.step(ui);
  EXPECT_EQ(picked, 59);
  // Escape closes an open list without a change.
  h.run(script::click(combo.rect.center()), ui);
  EXPECT_TRUE(h.ctx().any_popup_open());
  h.key(Key::ArrowUp, true);
  h.key(Key::Escape, true);
  h.step(ui);
  EXPECT_FALSE(h.ctx().any_popup_open());
  EXPECT_EQ(picked, 59);
}

TEST(Widgets, LabelsWrapAtTheAvailableWidthInColumnsNotInRows) {
  Harness h;
  Response col, row;
  const std::string text = "a label long enough to need three rows of text";
  auto ui = [&](Context& ctx) {
    Ui narrow(ctx, LayerId::background(), Id::of("n"), Rect::from_min_size({0.f, 0.f}, {130.f, 400.f}));
    col = label(narrow, text);
    narrow.horizontal([&](Ui& r) { row = label(r, text); });
  };
  h.step(ui);
  const float row_h = h.ctx().fonts().row_height(Style{}.font(TextStyle::body()));
  EXPECT_LE(col.rect.width(), 130.f);
  EXPECT_GE(col.rect.height(), 3.f * row_h);
  EXPECT_EQ(row.rect.height(), row_h);
  EXPECT_EQ(h.access().find(col.id)->value, text);
  EXPECT_EQ(h.access().find(col.id)->role, AccessRole::Label);
}

// The accessibility tree marks the keyboard focus: the text field a click
// focused, then the button Tab moved on to, and no other node.
TEST(Widgets, TheFocusedWidgetAloneCarriesTheFocusedState) {
  Harness h;
  std::string text = "abc";
  auto ui = in_ui([&](Ui& ui) {
    TextEdit e = TextEdit::singleline(text);
    e.label = "Name";
    e.id = Id::of("name");
    e.show(ui);
    button(ui, "Apply");
    button(ui, "Cancel");
  });
  const auto focused_labels = [&] {
    std::vector<std::string> out;
    for (const AccessNode& n : h.access().nodes)
      if (n.focused) out.push_back(n.label);
    return out;
  };
  h.step(ui);
  EXPECT_TRUE(focused_labels().empty());
  h.run(script::click(h.access().find_by_label("Name")->rect.center()), ui);
  ASSERT_TRUE(h.ctx().has_focus(Id::of("name")));
  EXPECT_EQ(focused_labels(), std::vector<std::string>{"Name"});
  h.run(script::key(Key::Tab), ui);
  h.step(ui);
  const AccessNode* apply = h.access().find_by_label("Apply");
  ASSERT_TRUE(apply != nullptr);
  ASSERT_TRUE(h.ctx().has_focus(apply->id));
  EXPECT_EQ(h.access().focus, apply->id);
  EXPECT_EQ(focused_labels(), std::vector<std::string>{"Apply"});
}

}  // namespace widgets_test
}  // namespace vrell::tk
