// Widget ids from the id stack, and extra viewports sharing the context.
#include <gtest/gtest.h>

#include <algorithm>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/windows.hpp"
#include "vrell-libs/toolkit/widgets/tests/combo_texts.hpp"

namespace vrell::tk {
namespace ids_viewports_test {

using testing::Harness;

testing::UiFn in_ui(std::function<void(Ui&)> add) {
  return [add = std::move(add)](Context& ctx) {
    Ui ui = central_ui(ctx);
    add(ui);
  };
}

// A button (and a field) shown from the middle of a drag on a slider
// below it: the drag goes on, because the slider's id does not count the
// widgets before it.
TEST(StableIds, AConditionalWidgetBeforeASliderKeepsItsDrag) {
  Harness h;
  float amount = 0.f;
  bool extra = false;
  Response slider_r;
  const auto ui = in_ui([&](Ui& ui) {
    if (extra) {
      button(ui, "Reset");
      label(ui, "Conditional note");
    }
    slider_r = slider(ui, amount, 0.0, 1.0, "Amount");
  });
  h.step(ui);
  const Rect track = *h.ctx().widget_rect(slider_r.id);
  const Vec2 start{track.min.x + 10.f, track.center().y};
  h.move(start).step(ui);
  h.press(start).step(ui);
  h.move(start + Vec2{20.f, 0.f}).step(ui);
  ASSERT_TRUE(slider_r.dragged);
  const Id id_before = slider_r.id;
  extra = true;
  h.move(start + Vec2{60.f, 0.f}).step(ui);
  EXPECT_EQ(slider_r.id, id_before);
  EXPECT_TRUE(slider_r.dragged);
  EXPECT_TRUE(slider_r.changed);
  const float mid = amount;
  h.move(start + Vec2{90.f, 0.f}).step(ui);
  EXPECT_TRUE(slider_r.dragged);
  EXPECT_GT(amount, mid);
  h.release(start + Vec2{90.f, 0.f}).step(ui);
  EXPECT_TRUE(slider_r.drag_stopped);
}

TEST(StableIds, ScopesKeepRepeatedLabelsApart) {
  Harness h;
  std::vector<Id> ids;
  const auto ui = in_ui([&](Ui& ui) {
    ids.clear();
    for (std::uint64_t row = 0; row < 2; ++row) {
      IdScope scope(ui, row);
      ids.push_back(button(ui, "Remove").id);
    }
    // The same label twice in one scope: told apart, first one unchanged.
    ids.push_back(button(ui, "Remove").id);
    ids.push_back(button(ui, "Remove").id);
    ui.with_id("row-0", [&](Ui& u) { ids.push_back(button(u, "Remove").id); });
  });
  h.step(ui);
  const std::vector<Id> first = ids;
  ASSERT_EQ(first.size(), 5u);
  for (std::size_t i = 0; i < first.size(); ++i)
    for (std::size_t j = i + 1; j < first.size(); ++j) EXPECT_NE(first[i], first[j]) << i << " " << j;
  h.step(ui);
  EXPECT_EQ(ids, first);
}

// Scopes nested deeper than the few kept in place come back out in order:
// at every depth on the way out a widget has the id it had on the way in,
// and a pop too many leaves the region's own scope.
TEST(StableIds, DeepScopesComeBackOutInOrder) {
  Harness h;
  h.step(in_ui([&](Ui& ui) {
    const Id region = ui.make_id("probe");
    std::vector<Id> in;
    for (std::uint64_t depth = 0; depth < 9; ++depth) {
      in.push_back(ui.make_id("probe"));
      ui.push_id(depth);
    }
    for (std::size_t depth = in.size(); depth-- > 0;) {
      ui.pop_id();
      EXPECT_EQ(ui.make_id("probe"), in[depth]) << depth;
    }
    ui.pop_id();
    EXPECT_EQ(ui.make_id("probe"), region);
    EXPECT_EQ(in.front(), region);
    ui.with_id("a", [&](Ui& u) { u.with_id("b", [&](Ui& v) { EXPECT_NE(v.make_id("probe"), region); }); });
    EXPECT_EQ(ui.make_id("probe"), region);
  }));
}

// Many repeats of one key (more than the id table starts with) stay
// distinct, and come out the same in the next frame.
TEST(StableIds, RepeatsAreCountedPerFrame) {
  Harness h;
  std::vector<Id> ids;
  const auto ui = [&](Context& ctx) {
    ids.clear();
    for (int i = 0; i < 600; ++i) ids.push_back(ctx.unique_id(Id::of("row")));
  };
  h.step(ui);
  const std::vector<Id> first = ids;
  std::vector<Id> sorted = ids;
  std::ranges::sort(sorted);
  EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end());
  EXPECT_EQ(first[0], Id::of("row"));
  h.step(ui);
  EXPECT_EQ(ids, first);
}

// Open combo box and header stay so when their labels are translated.
TEST(StableIds, ComboAndHeaderKeepTheirStateAcrossALanguageSwitch) {
  Harness h;
  bool arabic = false;
  int choice = 0;
  Response combo;
  CollapsingOutput header;
  const auto ui = in_ui([&](Ui& ui) {
    ComboBox c;
    c.id_salt = "language";
    c.label = arabic ? "اللغة" : "Language";
    c.accessible_name = "Language";
    c.label_first = true;
    combo = show_index(c, ui, choice, {"English", "العربية"});
    CollapsingHeader hd;
    hd.id_salt = "advanced";
    hd.text = arabic ? "متقدم" : "Advanced";
    header = hd.show(ui, [](Ui& b) { label(b, "body"); });
  });
  h.step(ui);
  const Vec2 box = combo.rect.center();
  h.move(box).press(box).release(box).step(ui);
  h.step(ui);
  const Id popup = combo.id.with("popup");
  ASSERT_TRUE(h.ctx().is_popup_open(popup));
  // The label is drawn first, left of the box; the name stays English.
  const auto label_rec = h.find_text("Language");
  ASSERT_TRUE(label_rec.has_value());
  EXPECT_LT(label_rec->rect.max.x, combo.rect.min.x);
  arabic = true;
  h.step(ui);
  h.step(ui);
  EXPECT_TRUE(h.ctx().is_popup_open(popup));
  const AccessNode* n = h.access().find(combo.id);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->label, "Language");
  EXPECT_EQ(n->expanded, true);

  // The header, opened in Arabic, is still open in English.
  h.ctx().close_all_popups();
  h.step(ui);
  const Vec2 hp = header.header.rect.center();
  h.move(hp).press(hp).release(hp).step(ui);
  h.step(ui);
  ASSERT_TRUE(header.open);
  arabic = false;
  h.step(ui);
  EXPECT_TRUE(header.open);
}

TEST(StableIds, AddEnabledDisablesOneWidget) {
  Harness h;
  Response a, b, c;
  const auto ui = in_ui([&](Ui& ui) {
    a = ui.add_enabled(false, [](Ui& u) { return button(u, "Apply"); });
    Button btn;
    btn.text = "Cancel";
    b = ui.add_enabled(true, btn);
    c = button(ui, "After");
  });
  h.step(ui);
  EXPECT_FALSE(a.enabled);
  EXPECT_TRUE(b.enabled);
  EXPECT_TRUE(c.enabled);
  const Vec2 p = a.rect.center();
  h.move(p).press(p).release(p).step(ui);
  EXPECT_FALSE(a.primary_clicked());
}

TEST(NumberWidgets, EveryNumberTypeIsEditedInPlace) {
  Harness h;
  float f = 0.25f;
  double d = 0.5;
  std::int32_t i = 3;
  std::int64_t l = std::int64_t{1} << 40;
  std::vector<Response> rs;
  const auto ui = in_ui([&](Ui& ui) {
    rs.clear();
    rs.push_back(slider(ui, f, 0.0, 1.0, "f"));
    rs.push_back(slider(ui, d, 0.0, 1.0, "d"));
    rs.push_back(slider(ui, i, 0.0, 10.0, "i"));
    rs.push_back(drag_value(ui, l, 1.0, "l"));
  });
  h.step(ui);
  for (std::size_t k = 0; k < 3; ++k) {
    h.push(ev::AccessRequest{rs[k].id, AccessAction::SetValue, "0.7", std::nullopt});
  }
  h.push(ev::AccessRequest{rs[3].id, AccessAction::Increment, {}, std::nullopt});
  h.step(ui);
  EXPECT_EQ(f, 0.7f);
  EXPECT_EQ(d, 0.7);
  EXPECT_EQ(i, 1);  // 0.7 rounds to the integer 1
  EXPECT_EQ(l, (std::int64_t{1} << 40) + 1);
  for (const Response& r : rs) EXPECT_TRUE(r.changed);
  // Integers clamp to their type.
  std::int32_t small = 0;
  NumberRef ref(&small);
  EXPECT_EQ(ref.set(1e12), 2147483647.0);
  EXPECT_EQ(small, 2147483647);
  EXPECT_EQ(ref.set(-1e12), -2147483648.0);
  EXPECT_EQ(ref.set(std::nan("")), 0.0);
}

TEST(NumberWidgets, WindowTakesItsOpenFlagByReference) {
  Harness h;
  bool open = true;
  std::optional<WindowOutput> out;
  const auto ui = [&](Context& ctx) {
    Window w;
    w.title = "Settings";
    w.id = Id::of("settings");
    out = w.show(ctx, open, [](Ui& u) { label(u, "inside"); });
  };
  h.step(ui);
  ASSERT_TRUE(out.has_value());
  const AccessNode* close = nullptr;
  for (const AccessNode& n : h.access().nodes)
    if (n.label == "Close") close = &n;
  ASSERT_NE(close, nullptr);
  h.push(ev::AccessRequest{close->id, AccessAction::Click, {}, std::nullopt});
  h.step(ui);
  EXPECT_FALSE(open);
  h.step(ui);
  EXPECT_FALSE(out.has_value());
  EXPECT_FALSE(h.find_text("inside").has_value());
}

const ViewportId kTool = ViewportId::of("tool");

struct Payload {
  int node;
};

// A second OS window draws through the same context: memory and drag
// payloads cross, input and paint stay its own.
TEST(Viewports, ShareMemoryAndDragPayloads) {
  Harness h;
  Response source;
  std::optional<Payload> dropped;
  const int* seen_in_tool = nullptr;
  int in_tool_frames = 0;
  const auto tool_ui = in_ui([&](Ui& ui) {
    ++in_tool_frames;
    seen_in_tool = ui.ctx().data().get<int>(Id::of("shared"));
    EXPECT_EQ(ui.ctx().viewport(), kTool);
    label(ui, "In the tool window");
    auto z = drop_zone<Payload>(ui, ui.make_id("zone"), [](Ui& zone) { label(zone, "Drop here"); });
    if (z.dropped) dropped = z.dropped;
  });
  const auto ui = [&](Context& ctx) {
    Ui ui = central_ui(ctx);
    ctx.data().insert(Id::of("shared"), 42);
    source = ui.allocate_response_with_id({80.f, 30.f}, ui.make_id("source"), Sense::drags());
    drag_source(ctx, source, Payload{7});
    h.show_viewport(kTool, {300.f, 200.f}, tool_ui);
    EXPECT_EQ(ctx.viewport(), ViewportId::root());
  };
  h.step(ui);
  ASSERT_NE(seen_in_tool, nullptr);
  EXPECT_EQ(*seen_in_tool, 42);
  // Each window has its own paint list and tree.
  EXPECT_TRUE(h.find_text("In the tool window") == std::nullopt);
  bool tool_text = false;
  for (const ClippedShape& s : h.viewport_output(kTool).shapes)
    if (auto* t = std::get_if<TextShape>(&s.shape); t && t->galley->job.text == "In the tool window") tool_text = true;
  EXPECT_TRUE(tool_text);
  for (const AccessNode& n : h.viewport_output(kTool).access.nodes) EXPECT_NE(n.id, source.id);

  const Vec2 s = source.rect.center();
  h.move(s).step(ui);
  h.press(s).step(ui);
  h.move(s + Vec2{30.f, 0.f}).step(ui);
  h.move(s + Vec2{60.f, 0.f}).step(ui);
  ASSERT_TRUE(source.dragged);
  ASSERT_NE(h.ctx().drag_payload<Payload>(), nullptr);
  // The pointer leaves the main window and is released over the zone of
  // the tool window.
  const Vec2 zone{40.f, 30.f};
  h.push_to(kTool, ev::PointerMoved{zone});
  h.step(ui);
  EXPECT_FALSE(dropped.has_value());
  h.push_to(kTool, ev::PointerButton{zone, PointerButton::Primary, false, {}});
  h.step(ui);
  ASSERT_TRUE(dropped.has_value());
  EXPECT_EQ(dropped->node, 7);
  h.step(ui);
  EXPECT_FALSE(h.ctx().has_drag_payload());
  EXPECT_EQ(in_tool_frames, 8);
}

// A modal in the main window is seen from the tool window (which keeps
// its own input), and a viewport begun twice is not nested in itself.
TEST(Viewports, ModalStateIsSeenFromEveryWindow) {
  Harness h;
  bool modal = true, tool_sees = false, tool_blocked = true;
  const auto ui = [&](Context& ctx) {
    if (modal) Modal{Id::of("confirm")}.show(ctx, [](Ui& u) { label(u, "Sure?"); });
    h.show_viewport(kTool, {200.f, 100.f}, [&](Context& c) {
      tool_sees = c.any_modal_open();
      tool_blocked = c.is_modal_open();
      RawInput none;
      c.begin_viewport(kTool, none, FullOutput{});
      EXPECT_EQ(c.end_viewport().shapes.size(), 0u);
      EXPECT_EQ(c.viewport(), kTool);
    });
  };
  h.step(ui);
  h.step(ui);
  EXPECT_TRUE(tool_sees);
  EXPECT_FALSE(tool_blocked);
  EXPECT_TRUE(h.ctx().any_modal_open());
  modal = false;
  h.step(ui);
  h.step(ui);
  EXPECT_FALSE(tool_sees);
}

// A popup belongs to the window it was opened in: a press in another
// window closes it, and so does its window going away.
TEST(Viewports, APopupBelongsToItsWindow) {
  Harness h;
  bool show_tool = true;
  int choice = 0;
  Response combo;
  const auto tool_ui = in_ui([&](Ui& ui) {
    ComboBox c;
    c.id_salt = "mode";
    c.label = "Mode";
    combo = show_index(c, ui, choice, {"A", "B"});
  });
  const auto ui = [&](Context& ctx) {
    Ui ui = central_ui(ctx);
    label(ui, "main");
    if (show_tool) h.show_viewport(kTool, {300.f, 200.f}, tool_ui);
  };
  h.step(ui);
  const Id popup = combo.id.with("popup");
  const auto open_combo = [&] {
    const Vec2 p = combo.rect.center();
    h.push_to(kTool, ev::PointerMoved{p});
    h.push_to(kTool, ev::PointerButton{p, PointerButton::Primary, true, {}});
    h.push_to(kTool, ev::PointerButton{p, PointerButton::Primary, false, {}});
    h.step(ui);
    h.step(ui);
  };
  open_combo();
  ASSERT_TRUE(h.ctx().is_popup_open(popup));
  // Its list is painted in the tool window.
  bool row_in_tool = false;
  for (const ClippedShape& s : h.viewport_output(kTool).shapes)
    if (auto* t = std::get_if<TextShape>(&s.shape); t && t->galley->job.text == "B") row_in_tool = true;
  EXPECT_TRUE(row_in_tool);
  h.move({500.f, 500.f}).press({500.f, 500.f}).release({500.f, 500.f}).step(ui);
  EXPECT_FALSE(h.ctx().is_popup_open(popup));

  open_combo();
  ASSERT_TRUE(h.ctx().is_popup_open(popup));
  show_tool = false;
  h.step(ui);
  h.step(ui);
  EXPECT_FALSE(h.ctx().is_popup_open(popup));
}

}  // namespace ids_viewports_test
}  // namespace vrell::tk
