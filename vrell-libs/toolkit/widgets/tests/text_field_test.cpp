// Text fields: word and line selection, undo, wrapping.
#include <gtest/gtest.h>

#include "vrell-libs/toolkit/core/constants.hpp"
#include "vrell-libs/toolkit/paint/recording.hpp"
#include "vrell-libs/toolkit/paint/text.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {
namespace text_field_test {

using testing::Harness;

struct Field {
  Harness h;
  std::string text;
  bool multiline = false;
  float width = 300.f;
  TextEditOutput out;
  testing::UiFn ui = [this](Context& ctx) {
    Ui ui = central_ui(ctx);
    TextEdit e = multiline ? TextEdit::multi(text, 4) : TextEdit::singleline(text);
    e.id = Id::of("field");
    e.desired_width = width;
    out = e.show(ui);
  };
  void step() { h.step(ui); }
  void key(Key k, Modifiers m = {}) {
    h.key(k, true, m);
    step();
    h.key(k, false, m);
    step();
  }
  // The selected text, read through a copy.
  std::string selection() {
    h.push(ev::Copy{});
    step();
    return h.output().platform.copied_text;
  }
  // The position of byte `i` of the single-row text.
  Vec2 at(std::size_t i) {
    const auto rec = h.find_text(text);
    EXPECT_TRUE(rec.has_value());
    const float adv = rec->rect.width() / static_cast<float>(text.size());
    return {rec->rect.min.x + adv * (static_cast<float>(i) + 0.3f), rec->rect.center().y};
  }
  // `n` clicks in a row, well after any earlier click.
  void clicks(Vec2 p, int n) {
    h.clock().advance(1.0);
    h.move(p).step(ui);
    for (int k = 0; k < n; ++k) {
      h.press(p).step(ui);
      h.release(p).step(ui);
    }
  }
  // The `n`-th press of a run of clicks at `p`, held and dragged to `to`.
  void press_drag(Vec2 p, int n, Vec2 to) {
    clicks(p, n - 1);
    h.press(p).step(ui);
    h.move((p + to) * 0.5f).step(ui);
    h.move(to).step(ui);
    h.release(to).step(ui);
  }
};

TEST(TextFieldSelection, DoubleClickSelectsAWordAndTripleClickTheLine) {
  Field f;
  f.text = "alpha beta_2 gamma";
  f.step();
  f.clicks(f.at(8), 2);
  EXPECT_EQ(f.selection(), "beta_2");
  f.clicks(f.at(8), 3);
  EXPECT_EQ(f.selection(), "alpha beta_2 gamma");
  // On a space: the run of spaces.
  f.text = "one   two";
  f.step();
  f.clicks(f.at(4), 2);
  EXPECT_EQ(f.selection(), "   ");
}

// A drag from the second press of a double click extends by whole words,
// from the third by whole lines, either way from the first unit.
TEST(TextFieldSelection, DragAfterDoubleOrTripleClickGoesByWordsOrLines) {
  Field f;
  f.text = "alpha beta_2 gamma delta";
  f.step();
  struct Case {
    std::size_t from, to;
    const char* selected;
  } cases[] = {
      {8, 15, "beta_2 gamma"},        // forwards: to the end of the word reached
      {8, 1, "alpha beta_2"},         // backwards: the first word stays whole
      {8, 9, "beta_2"},               // within the first word
      {15, 22, "gamma delta"},
  };
  for (const Case& c : cases) {
    f.press_drag(f.at(c.from), 2, f.at(c.to));
    EXPECT_EQ(f.selection(), c.selected) << c.from << " -> " << c.to;
  }
  // A plain drag still goes by characters.
  f.press_drag(f.at(8), 1, f.at(15));
  EXPECT_EQ(f.selection(), "ta_2 ga");

  Field m;
  m.multiline = true;
  m.text = "one two\nthree four\nfive";
  m.step();
  const auto row = [&](std::string_view t, float dx) {
    const auto rec = m.h.find_text(t);
    EXPECT_TRUE(rec.has_value()) << t;
    return rec ? Vec2{rec->rect.min.x + dx, rec->rect.center().y} : Vec2{};
  };
  m.press_drag(row("three four", 20.f), 3, row("five", 4.f));
  EXPECT_EQ(m.selection(), "three four\nfive");
  m.press_drag(row("three four", 20.f), 3, row("one two", 4.f));
  EXPECT_EQ(m.selection(), "one two\nthree four");
}

// A drag whose press, motion and release come in one slow frame selects
// what a slower drag selects, and one released in the frame of its last
// motion ends where it was let go though the pointer moved on.
TEST(TextFieldSelection, ADragWithinOneFrameSelectsToWhereItWasLetGo) {
  for (const bool one_frame : {true, false}) {
    SCOPED_TRACE(one_frame ? "one frame" : "release with the motion");
    Field f;
    f.text = "alpha beta_2 gamma delta";
    f.step();
    const Vec2 from = f.at(8), to = f.at(15);
    f.h.clock().advance(1.0);
    f.h.move(from).press(from);
    if (!one_frame) f.step();
    f.h.move((from + to) * 0.5f).move(to).release(to).move(to + Vec2{200.f, 40.f});
    f.step();
    f.step();
    EXPECT_EQ(f.selection(), "ta_2 ga");
  }
}

TEST(TextFieldSelection, WordsAndLineEndsByKeyboard) {
  Field f;
  f.text = "alpha beta gamma";
  f.step();
  f.clicks(f.at(0), 1);
  const Modifiers ctrl_shift{.ctrl = true, .shift = true};
  f.key(Key::ArrowRight, ctrl_shift);
  EXPECT_EQ(f.selection(), "alpha");
  f.key(Key::ArrowRight, ctrl_shift);
  EXPECT_EQ(f.selection(), "alpha beta");
  f.key(Key::End, Modifiers::with_shift());
  EXPECT_EQ(f.selection(), "alpha beta gamma");
  f.key(Key::End);
  f.key(Key::ArrowLeft, Modifiers{.ctrl = true});
  f.key(Key::Home, Modifiers::with_shift());
  EXPECT_EQ(f.selection(), "alpha beta ");
}

TEST(TextFieldUndo, UndoesWordByWordAndRedoes) {
  Field f;
  f.text = "x";
  f.step();
  f.clicks(f.at(1), 1);
  for (const char* t : {"a", "b", " ", "c", "d"}) {
    f.h.text(t);
    f.step();
  }
  EXPECT_EQ(f.text, "xab cd");
  f.key(Key::Backspace);
  EXPECT_EQ(f.text, "xab c");
  const Modifiers ctrl{.ctrl = true};
  f.key(Key::Z, ctrl);
  EXPECT_EQ(f.text, "xab cd");
  EXPECT_TRUE(f.h.ctx().has_focus(Id::of("field")));
  f.key(Key::Z, ctrl);
  EXPECT_EQ(f.text, "xab ");
  f.key(Key::Z, ctrl);
  EXPECT_EQ(f.text, "x");
  f.key(Key::Z, ctrl);  // nothing older
  EXPECT_EQ(f.text, "x");
  f.key(Key::Z, Modifiers{.ctrl = true, .shift = true});
  EXPECT_EQ(f.text, "xab ");
  f.key(Key::Y, ctrl);
  EXPECT_EQ(f.text, "xab cd");
  // A new edit drops what could be redone.
  f.key(Key::Z, ctrl);
  f.h.text("!");
  f.step();
  f.key(Key::Y, ctrl);
  EXPECT_EQ(f.text, "xab !");
  // A text the caller replaces has no history.
  f.text = "other";
  f.step();
  f.key(Key::Z, ctrl);
  EXPECT_EQ(f.text, "other");
}

TEST(TextFieldWrap, MultiLineFieldsWrapAtTheirWidth) {
  Field f;
  f.multiline = true;
  f.width = 120.f;
  f.text = "the quick brown fox jumps over the lazy dog";
  f.step();
  // Rows are drawn separately, each inside the field.
  const Rect field = f.h.access().find(Id::of("field"))->rect;
  std::vector<std::string> rows;
  for (const ClippedShape& s : f.h.output().shapes)
    if (auto* t = std::get_if<TextShape>(&s.shape)) {
      rows.push_back(t->galley->job.text);
      EXPECT_LE(t->pos.x + t->galley->size.x, field.max.x + 0.5f) << t->galley->job.text;
    }
  ASSERT_GE(rows.size(), 3u);
  std::string joined;
  for (const std::string& r : rows) joined += r;
  EXPECT_EQ(joined, f.text);
  EXPECT_EQ(rows[0].back(), ' ');  // broken after a space
  // Down moves by visual rows; End goes to the end of the row.
  f.h.ctx().request_focus(Id::of("field"));
  f.step();
  f.key(Key::Home, Modifiers{.ctrl = true});
  f.key(Key::ArrowDown);
  f.key(Key::End, Modifiers::with_shift());
  EXPECT_EQ(f.selection(), rows[1]);
  // A word longer than a row breaks inside it.
  f.text = std::string(40, 'w');
  f.step();
  int pieces = 0;
  for (const ClippedShape& s : f.h.output().shapes) pieces += std::holds_alternative<TextShape>(s.shape);
  EXPECT_GE(pieces, 2);
}

// What is laid out of a text too long to be seen whole: each line cut at
// its limit between characters and ended by an ellipsis, the rest kept.
TEST(TextLaidOut, LongLinesAreCutBeforeLayout) {
  const std::string ellipsis = "\u2026";
  const std::string line(kMaxLaidOutLineBytes, 'a');
  const std::string wide = std::string(kMaxLaidOutLineBytes - 4, 'b') + "\u00e9\u00e9\u00e9";  // a cut inside a character
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"short", "short"},
      {line, line},
      {line + "a", std::string(kMaxLaidOutLineBytes - 3, 'a') + ellipsis},
      {"x\n" + line + "a\ny", "x\n" + std::string(kMaxLaidOutLineBytes - 3, 'a') + ellipsis + "\ny"},
      {wide, std::string(kMaxLaidOutLineBytes - 4, 'b') + ellipsis},
  };
  for (const Case& c : cases) {
    std::string scratch;
    const std::string_view shown = text_to_lay_out(c.text, scratch);
    EXPECT_EQ(shown, c.expected) << c.text.substr(0, 20);
    // Once cut, never cut again: the layout caches see one text.
    std::string again;
    EXPECT_EQ(text_to_lay_out(shown, again), shown);
  }
  // Many lines: the whole stops at its limit.
  std::string many;
  for (int k = 0; k < 600; ++k) many += std::string(4000, 'c') + "\n";
  std::string scratch;
  const std::string_view shown = text_to_lay_out(many, scratch);
  EXPECT_LE(shown.size(), kMaxLaidOutBytes);
  EXPECT_TRUE(shown.ends_with(ellipsis));
}

// A one-line field with a text of millions of bytes draws only its cut
// head and takes no more text than its limit.
TEST(TextFieldLimits, HugeTextsAreShownCutAndTypingStopsAtTheLimit) {
  Field f;
  f.text = std::string(4'000'000, 'n');
  f.step();
  bool drawn = false;
  for (const PaintRecord& r : f.h.records())
    if (r.kind == PaintKind::Text) {
      EXPECT_LE(r.text.size(), kMaxLaidOutLineBytes);
      drawn = drawn || r.text.starts_with("nnnn");
    }
  EXPECT_TRUE(drawn);
  EXPECT_LE(f.h.access().find(Id::of("field"))->value.size(), kMaxLaidOutLineBytes);
  EXPECT_EQ(f.text.size(), 4'000'000u);

  Field g;
  g.text = std::string(kMaxSingleLineBytes - 2, 'x');
  g.step();
  const auto head = g.h.find_text(std::string(kMaxLaidOutLineBytes - 3, 'x') + "\u2026");
  ASSERT_TRUE(head.has_value());
  g.clicks({head->rect.min.x + 5.f, head->rect.center().y}, 1);
  g.h.key(Key::End, true).step(g.ui);
  g.h.key(Key::End, false).step(g.ui);
  g.h.push(ev::Paste{"abcdef"});
  g.step();
  EXPECT_EQ(g.text.size(), kMaxSingleLineBytes);
  EXPECT_TRUE(g.text.ends_with("xxab"));
}

}  // namespace text_field_test
}  // namespace vrell::tk
