/*
 * Drives a context through scripted frames and checks how pointer, wheel and key events turn into
 * clicks, drags, hover and focus, and how layers, popups, zoom and repaint requests behave. A
 * script holds one list of events per frame; the harness feeds it in while a ui callback registers
 * the widgets again each frame and keeps their responses. Expected results rest on frame counts,
 * at 60 frames a second unless a test sets another frame time. State such as focus, layer order
 * and the modal layer lives in the context between frames, so several tests run an idle frame
 * first to set it up.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "vrell-libs/toolkit/core/constants.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace vrell::tk::testing {
namespace interaction_test {

// Spans x 100 to 200 and y 100 to 150; many pointer positions below are chosen against these
// edges.
const Rect kTarget = Rect::from_min_size({100.f, 100.f}, {100.f, 50.f});

// A response with the index of its frame, to compare with frame numbers worked out from the
// script.
struct Log {
  int frame = 0;
  Response r;
};

TEST(ToolkitConstants, ChosenValues) {
  EXPECT_EQ(constants::kClickDistance, 6.0f);
  EXPECT_EQ(constants::kMaxClickDuration, 0.8);
  EXPECT_EQ(constants::kDoubleClickTime, 0.4);
  EXPECT_EQ(constants::kDragDistance, 6.0f);
  EXPECT_EQ(constants::kWheelPointsPerNotch, 50.0f);
  EXPECT_EQ(constants::kTooltipDelay, 0.5);
}

// One scripted run of 100 frames: a click, a drag, a double and a triple
// click, and a key tapped within one frame.
TEST(ToolkitInteraction, ScriptedHundredFrames) {
  Harness h;
  Script s;
  auto idle = [&](int n) {
    for (int i = 0; i < n; ++i) s.push_back({});
  };
  const Vec2 p{150.f, 120.f};
  idle(5);
  // A scripted click takes three frames: move, press, release. With 5 idle frames before it, the
  // release is frame 7.
  const int click_release = static_cast<int>(s.size()) + 2;
  for (auto& f : script::click(p)) s.push_back(f);
  idle(30);
  const int drag_start = static_cast<int>(s.size()) + 2;
  for (auto& f : script::drag(p, p + Vec2{10.f, 0.f}, 1)) s.push_back(f);
  const int drag_stop = static_cast<int>(s.size()) - 1;
  idle(30);
  // The 30 idle frames before this are 0.5 s, longer than the double-click time of 0.4 s, so this
  // click starts a new count. The two that follow leave out the move, which puts the releases two
  // frames apart, well within that time.
  const int dbl_first = static_cast<int>(s.size()) + 2;
  for (auto& f : script::click(p)) s.push_back(f);
  s.push_back(script::press(p));
  s.push_back(script::release(p));
  const int dbl_second = static_cast<int>(s.size()) - 1;
  s.push_back(script::press(p));
  s.push_back(script::release(p));
  const int triple = static_cast<int>(s.size()) - 1;
  idle(5);
  const int key_frame = static_cast<int>(s.size());
  s.push_back({ev::Key{Key::A, Key::A, true, false, {}}, ev::Key{Key::A, Key::A, false, false, {}}});
  while (s.size() < 100) s.push_back({});
  ASSERT_EQ(s.size(), 100u);

  std::vector<Log> logs;
  std::vector<Event> key_events;
  int frame = 0;
  // The counter goes up in the callback after each frame, so the ui callback sees the index of the
  // script entry being run.
  h.run(
      s,
      [&](Context& ctx) {
        const Response r = ctx.interact(kTarget, Id::of("target"), Sense::click_and_drag(), LayerId::background());
        logs.push_back({frame, r});
        if (frame == key_frame) key_events = ctx.input().events();
      },
      [&](const FullOutput&) { ++frame; });

  std::vector<int> clicks, doubles, triples, starts, stops;
  std::vector<Vec2> deltas;
  for (const Log& l : logs) {
    if (l.r.primary_clicked()) clicks.push_back(l.frame);
    if (l.r.double_clicked_by(PointerButton::Primary)) doubles.push_back(l.frame);
    if (l.r.triple_clicked_by(PointerButton::Primary)) triples.push_back(l.frame);
    if (l.r.drag_started) starts.push_back(l.frame);
    if (l.r.drag_stopped) stops.push_back(l.frame);
    if (l.r.dragged) deltas.push_back(l.r.drag_delta);
  }
  // The second and third clicks of the series count as plain clicks too, but the third is not also
  // a double click. The drag's release is no click.
  EXPECT_EQ(clicks, (std::vector<int>{click_release, dbl_first, dbl_second, triple}));
  EXPECT_EQ(doubles, (std::vector<int>{dbl_second}));
  EXPECT_EQ(triples, (std::vector<int>{triple}));
  EXPECT_EQ(starts, (std::vector<int>{drag_start}));
  EXPECT_EQ(stops, (std::vector<int>{drag_stop}));
  // The widget is dragged in two frames: the one where the pointer moves 10 points, which also
  // starts the drag, and another without movement.
  ASSERT_EQ(deltas.size(), 2u);
  EXPECT_EQ(deltas[0], (Vec2{10.f, 0.f}));
  EXPECT_EQ(deltas[1], (Vec2{0.f, 0.f}));

  ASSERT_EQ(key_events.size(), 2u);
  const auto* down = std::get_if<ev::Key>(&key_events[0]);
  const auto* up = std::get_if<ev::Key>(&key_events[1]);
  ASSERT_TRUE(down && up);
  EXPECT_TRUE(down->pressed);
  EXPECT_FALSE(up->pressed);
  EXPECT_EQ(down->key, Key::A);
  EXPECT_EQ(down->physical_key, Key::A);
}

// Press, move by a distance, release: a click only within the click distance.
TEST(ToolkitInteraction, ClickDistanceAndDuration) {
  struct Case {
    float move;
    int hold_frames;
    bool click;
    bool drag;
  };
  // The limit is 6 points: 5.9 still clicks, 6.5 drags. The release comes hold_frames + 1 frames
  // after the press, so a hold of 60 makes 61/60 s, past the 0.8 s limit, and becomes a drag
  // without any movement.
  const Case cases[] = {
      {0.f, 1, true, false},  {5.9f, 1, true, false},   {6.5f, 1, false, true},
      {10.f, 1, false, true}, {0.f, 40, true, false},  // 40 frames ≈ 0.67 s
      {0.f, 60, false, true},                           // 1 s: held too long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "move " << c.move << " hold " << c.hold_frames);
    Harness h;
    const Vec2 p{120.f, 120.f};
    Script s{script::move(p), script::press(p)};
    for (int i = 1; i < c.hold_frames; ++i) s.push_back({});
    s.push_back(script::move(p + Vec2{c.move, 0.f}));
    s.push_back(script::release(p + Vec2{c.move, 0.f}));
    bool clicked = false, dragged = false;
    h.run(s, [&](Context& ctx) {
      const Response r = ctx.interact(kTarget, Id::of("t"), Sense::click_and_drag(), LayerId::background());
      clicked |= r.primary_clicked();
      dragged |= r.drag_started;
    });
    EXPECT_EQ(clicked, c.click);
    EXPECT_EQ(dragged, c.drag);
  }
}

TEST(ToolkitInteraction, DoubleClickNeedsTheSecondClickInTime) {
  Harness h;
  const Vec2 p{150.f, 120.f};
  Script s = script::click(p);
  // 30 frames of 1/60 s: 0.5 s after the first click, beyond the double-click time.
  for (int i = 0; i < 28; ++i) s.push_back({});
  // The 28 idle frames plus this press and the release make up the 30 between the two releases.
  // Both still count as single clicks.
  s.push_back(script::press(p));
  s.push_back(script::release(p));
  int clicks = 0, doubles = 0;
  h.run(s, [&](Context& ctx) {
    const Response r = ctx.interact(kTarget, Id::of("t"), Sense::clicks(), LayerId::background());
    clicks += r.primary_clicked();
    doubles += r.double_clicked_by(PointerButton::Primary);
  });
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(doubles, 0);
}

// On a machine that takes a second a frame, the user's slow presses are
// long presses, while a script's clicks and double clicks keep their
// meaning: scripted frames advance the input's time by one 60th of a second.
TEST(ToolkitInteraction, ScriptedInputKeepsItsTimingOnASlowMachine) {
  for (const bool scripted : {false, true}) {
    SCOPED_TRACE(scripted ? "scripted" : "the user's");
    // One second a frame. By the clock the press lasts 1 s, over the 0.8 s limit, so there is no
    // click. Scripted, it lasts 1/60 s and the two releases are 3/60 s apart, which makes a double
    // click.
    Harness h({800.f, 600.f}, 1.0);
    h.set_scripted(scripted);
    const Vec2 p{150.f, 120.f};
    Script s = script::click(p);
    for (const auto& f : script::click(p)) s.push_back(f);
    int clicks = 0, doubles = 0;
    const auto ui = [&](Context& ctx) {
      const Response r = ctx.interact(kTarget, Id::of("t"), Sense::clicks(), LayerId::background());
      clicks += r.primary_clicked();
      doubles += r.double_clicked_by(PointerButton::Primary);
    };
    h.run(s, ui);
    EXPECT_EQ(clicks, scripted ? 2 : 0);
    EXPECT_EQ(doubles, scripted ? 1 : 0);
    // The clock's time comes back once the script ends: the user's click
    // a second later, on a fast machine now, is a click of its own.
    h.set_scripted(false);
    h.set_frame_time(1.0 / 60.0);
    h.run(script::click(p), ui);
    // Totals carry on from the script: 2 + 1 or 0 + 1. The doubles do not grow, so the new click
    // has not been joined to the scripted pair.
    EXPECT_EQ(clicks, scripted ? 3 : 1);
    EXPECT_EQ(doubles, scripted ? 1 : 0);
  }
}

TEST(ToolkitInteraction, ClicksPerButtonAndTopmostWidget) {
  Harness h;
  const Vec2 p{150.f, 120.f};
  const Rect inner = Rect::from_min_size({140.f, 110.f}, {20.f, 20.f});
  Response outer_r, inner_r;
  std::array<int, 3> outer_clicks{}, inner_clicks{};
  auto ui = [&](Context& ctx) {
    outer_r = ctx.interact(kTarget, Id::of("canvas"), Sense::click_and_drag(), LayerId::background());
    // Lies inside the canvas and is registered after it in the same layer, which puts it on top.
    // At p both contain the pointer; at (105, 105) only the canvas does.
    inner_r = ctx.interact(inner, Id::of("node"), Sense::clicks(), LayerId::background());
    for (std::size_t b = 0; b < 3; ++b) {
      outer_clicks[b] += outer_r.clicked[b];
      inner_clicks[b] += inner_r.clicked[b];
    }
  };
  h.run(script::click(p, PointerButton::Secondary), ui);
  h.run(script::click({105.f, 105.f}, PointerButton::Middle), ui);
  EXPECT_EQ(inner_clicks, (std::array<int, 3>{0, 1, 0}));
  EXPECT_EQ(outer_clicks, (std::array<int, 3>{0, 0, 1}));
  // Hover goes to the widget on top only; both contain the pointer.
  h.run({script::move(p)}, ui);
  EXPECT_TRUE(inner_r.hovered);
  EXPECT_FALSE(outer_r.hovered);
  EXPECT_TRUE(outer_r.contains_pointer);
}

TEST(ToolkitInteraction, PressedWidgetKeepsThePointer) {
  Harness h;
  const Rect other = Rect::from_min_size({300.f, 100.f}, {50.f, 50.f});
  Response a, b;
  auto ui = [&](Context& ctx) {
    a = ctx.interact(kTarget, Id::of("a"), Sense::drags(), LayerId::background());
    b = ctx.interact(other, Id::of("b"), Sense::clicks(), LayerId::background());
  };
  // The press lands on a, which holds the pointer while it moves over b. So b contains the pointer
  // but is not hovered.
  h.run({script::move({150.f, 120.f}), script::press({150.f, 120.f}), script::move({320.f, 120.f})}, ui);
  EXPECT_TRUE(a.dragged);
  EXPECT_TRUE(a.is_pointer_button_down_on);
  EXPECT_FALSE(b.hovered);
  EXPECT_TRUE(b.contains_pointer);
  // Releasing over b ends the drag of a and is no click on b, since the press was not there. The
  // frame after that shows b hovered.
  h.run({script::release({320.f, 120.f})}, ui);
  EXPECT_TRUE(a.drag_stopped);
  EXPECT_FALSE(b.primary_clicked());
  h.run({{}}, ui);
  EXPECT_TRUE(b.hovered);
}

TEST(ToolkitInteraction, ConsumedKeysLeaveTheFrame) {
  Harness h;
  h.key(Key::Escape, true).key(Key::F, true, Modifiers::with_ctrl()).text("x");
  bool escape = false, plain_f = false, ctrl_f = false;
  std::size_t left = 0;
  h.step([&](Context& ctx) {
    escape = ctx.input_mut().consume_key({}, Key::Escape);
    // Modifiers have to match: the request for a plain F must leave Ctrl+F for the next line. If
    // it took the key, ctrl_f would be false.
    plain_f = ctx.input_mut().consume_key({}, Key::F);
    ctrl_f = ctx.input_mut().consume_key(Modifiers::with_ctrl(), Key::F);
    left = ctx.input().events().size();
  });
  EXPECT_TRUE(escape);
  EXPECT_FALSE(plain_f);
  EXPECT_TRUE(ctrl_f);
  EXPECT_EQ(left, 1u);
}

TEST(ToolkitInteraction, WheelInPointsAndLines) {
  Harness h;
  h.push(ev::MouseWheel{{0.f, -120.f}, WheelUnit::Point, TouchPhase::Move, {}});
  h.push(ev::MouseWheel{{1.f, 0.f}, WheelUnit::Line, TouchPhase::Move, {}});
  Vec2 d, after;
  h.step([&](Context& ctx) {
    d = ctx.input_mut().consume_scroll();
    after = ctx.input().scroll_delta();
  });
  // Both events add up in points: one line across is 50, and the -120 given in points is kept as
  // it is. Consuming leaves nothing for a later reader in the same frame.
  EXPECT_EQ(d, (Vec2{50.f, -120.f}));
  EXPECT_EQ(after, (Vec2{}));
}

TEST(ToolkitLayers, ModalBlocksLayersBelow) {
  Harness h;
  const LayerId dialog{Order::Foreground, Id::of("dialog")};
  const Rect dialog_rect = Rect::from_min_size({400.f, 300.f}, {200.f, 100.f});
  const Rect ok = Rect::from_min_size({420.f, 320.f}, {60.f, 24.f});
  bool modal = true;
  int below = 0, inside = 0;
  auto ui = [&](Context& ctx) {
    below += ctx.interact(kTarget, Id::of("below"), Sense::clicks(), LayerId::background()).primary_clicked();
    // The layer is declared modal again in each frame that draws it; once that stops, the modal
    // state lapses.
    if (modal) {
      ctx.set_layer_area(dialog, dialog_rect);
      ctx.set_modal_layer(dialog);
      inside += ctx.interact(ok, Id::of("ok"), Sense::clicks(), dialog).primary_clicked();
    }
  };
  // Runs one frame to declare the dialog, because within a frame the widget below is handled
  // before it.
  h.run_idle(1, ui);
  EXPECT_TRUE(h.ctx().is_modal_open());
  h.run(script::click({150.f, 120.f}), ui);
  EXPECT_EQ(below, 0);
  h.run(script::click({430.f, 330.f}), ui);
  EXPECT_EQ(inside, 1);
  modal = false;
  h.run_idle(2, ui);
  EXPECT_FALSE(h.ctx().is_modal_open());
  h.run(script::click({150.f, 120.f}), ui);
  EXPECT_EQ(below, 1);
}

TEST(ToolkitLayers, TopmostLayerAndMoveToTop) {
  Harness h;
  const LayerId a{Order::Middle, Id::of("a")}, b{Order::Middle, Id::of("b")};
  const LayerId tip{Order::Tooltip, Id::of("tip")};
  const Rect ra = Rect::from_min_size({0.f, 0.f}, {200.f, 200.f});
  const Rect rb = Rect::from_min_size({100.f, 100.f}, {200.f, 200.f});
  int clicks_a = 0, clicks_b = 0;
  auto ui = [&](Context& ctx) {
    clicks_a += ctx.interact(ra, Id::of("wa"), Sense::clicks(), a).primary_clicked();
    clicks_b += ctx.interact(rb, Id::of("wb"), Sense::clicks(), b).primary_clicked();
    // The tooltip's area covers the whole screen, so a lookup that counted tooltips would find it
    // at each point checked below. The other two layers set no area and are found where their
    // widgets are.
    ctx.set_layer_area(tip, Rect::from_min_size({0.f, 0.f}, {800.f, 600.f}));
    ctx.layer_painter(tip).rect_filled(Rect::from_min_size({140.f, 140.f}, {5.f, 5.f}), {}, Color32::white());
  };
  h.run_idle(1, ui);
  const Vec2 overlap{150.f, 150.f};
  EXPECT_EQ(h.ctx().layer_id_at(overlap), b);  // tooltips take no input
  EXPECT_EQ(h.ctx().layer_id_at({50.f, 50.f}), a);
  EXPECT_EQ(h.ctx().layer_id_at({700.f, 500.f}), LayerId::background());
  h.run(script::click(overlap), ui);
  EXPECT_EQ(clicks_b, 1);
  EXPECT_EQ(h.ctx().layer_order(Order::Middle), (std::vector<Id>{a.id, b.id}));
  EXPECT_EQ(h.ctx().layer_order(Order::Tooltip), std::vector<Id>{tip.id});
  // Reorders at once. The ui still draws a before b, and the later checks show that drawing does
  // not undo it.
  h.ctx().move_to_top(a);
  EXPECT_EQ(h.ctx().layer_order(Order::Middle), (std::vector<Id>{b.id, a.id}));
  h.run_idle(1, ui);
  EXPECT_EQ(h.ctx().layer_id_at(overlap), a);
  EXPECT_EQ(h.ctx().layer_order(Order::Middle), (std::vector<Id>{b.id, a.id}));
  h.run(script::click(overlap), ui);
  EXPECT_EQ(clicks_a, 1);
  EXPECT_EQ(clicks_b, 1);
  // Shapes come out in layer order: a (moved to the top of Middle), then the tooltip.
  ASSERT_FALSE(h.output().shapes.empty());
  EXPECT_TRUE(std::holds_alternative<RectShape>(h.output().shapes.back().shape));
}

TEST(ToolkitFocus, RequestsTabEnterAndPressesElsewhere) {
  Harness h;
  const Id ids[3] = {Id::of("f0"), Id::of("f1"), Id::of("f2")};
  std::array<Response, 3> r;
  auto ui = [&](Context& ctx) {
    for (int i = 0; i < 3; ++i)
      r[i] = ctx.interact(Rect::from_min_size({10.f, 10.f + 30.f * i}, {100.f, 24.f}), ids[i], Sense::clicks(),
                          LayerId::background());
  };
  h.run_idle(1, ui);
  h.ctx().request_focus(ids[0]);
  h.run_idle(1, ui);
  EXPECT_TRUE(r[0].has_focus);
  EXPECT_TRUE(r[0].gained_focus);
  h.run_idle(1, ui);
  EXPECT_FALSE(r[0].gained_focus);  // reported once

  // Focus given after the widget was drawn shows in the next frame.
  h.step([&](Context& ctx) {
    ui(ctx);
    ctx.request_focus(ids[1]);
  });
  h.step(ui);
  EXPECT_TRUE(r[1].gained_focus);
  EXPECT_TRUE(r[0].lost_focus);
  // Back to the first widget, so the Tab presses below lead from f0 to f1, back to f0 and round to
  // f2.
  h.ctx().request_focus(ids[0]);

  h.run(script::key(Key::Tab), ui);
  EXPECT_EQ(h.ctx().focused(), ids[1]);
  h.run(script::key(Key::Tab, Modifiers::with_shift()), ui);
  EXPECT_EQ(h.ctx().focused(), ids[0]);
  h.run(script::key(Key::Tab, Modifiers::with_shift()), ui);  // wraps to the last
  EXPECT_EQ(h.ctx().focused(), ids[2]);

  h.key(Key::Enter, true);
  h.step(ui);
  EXPECT_TRUE(r[2].primary_clicked());
  EXPECT_TRUE(r[2].fake_primary_click);

  // The point is outside all three widgets, so the press takes the focus away and gives it to
  // none.
  h.run({script::move({500.f, 500.f}), script::press({500.f, 500.f})}, ui);
  EXPECT_TRUE(r[2].lost_focus);
  EXPECT_TRUE(h.ctx().focused().is_null());
  // Tab with nothing focused is left to the application.
  h.key(Key::Tab, true);
  bool tab_left = false;
  h.step([&](Context& ctx) {
    ui(ctx);
    tab_left = ctx.input().key_pressed(Key::Tab);
  });
  EXPECT_TRUE(tab_left);
}

TEST(ToolkitFocus, FocusOnAWidgetNotDrawnLapses) {
  Harness h;
  h.step({});
  h.ctx().request_focus(Id::of("gone"));
  // No widget with this id is drawn in these frames, so the focus is dropped.
  h.step({});
  h.step({});
  EXPECT_TRUE(h.ctx().focused().is_null());
}

TEST(ToolkitPopups, StackOfMenus) {
  Context ctx;
  const Id menu = Id::of("menu"), sub = Id::of("sub"), sub2 = Id::of("sub2"), other = Id::of("other");
  ctx.open_popup(menu);
  ctx.open_sub_popup(menu, sub);
  EXPECT_TRUE(ctx.is_popup_open(menu) && ctx.is_popup_open(sub));
  ctx.open_sub_popup(menu, sub2);  // a sibling submenu replaces the first
  EXPECT_FALSE(ctx.is_popup_open(sub));
  ctx.close_innermost_popup();
  EXPECT_EQ(ctx.open_popups(), (std::vector<Id>{menu}));
  ctx.open_sub_popup(menu, sub);
  // Closing a parent closes the submenu above it as well.
  ctx.close_popup(menu);
  EXPECT_FALSE(ctx.any_popup_open());
  ctx.open_popup(menu);
  // A popup opened without a parent replaces the whole stack, so menu is gone.
  ctx.open_popup(other);
  EXPECT_EQ(ctx.open_popups(), (std::vector<Id>{other}));
  ctx.toggle_popup(other);
  EXPECT_FALSE(ctx.any_popup_open());
}

TEST(ToolkitZoom, AppliesAtTheNextFrame) {
  Harness h;
  h.step({});
  // The new factor reads back at once, while pixels_per_point keeps the old scale until the next
  // frame begins.
  h.ctx().set_zoom_factor(2.f);
  EXPECT_EQ(h.ctx().pixels_per_point(), 1.f);
  EXPECT_EQ(h.ctx().zoom_factor(), 2.f);
  const FullOutput& out = h.step({});
  EXPECT_EQ(out.pixels_per_point, 2.f);
  // NaN is ignored and the factor stays at 2.
  h.ctx().set_zoom_factor(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(h.ctx().zoom_factor(), 2.f);
}

TEST(ToolkitRepaint, InputAndOtherThreadsAskForFrames) {
  Harness h;
  EXPECT_FALSE(h.step({}).repaint_after.has_value());
  h.move({1.f, 1.f});
  EXPECT_EQ(h.step({}).repaint_after, 0.0);
  const RepaintHandle handle = h.ctx().repaint_handle();
  std::vector<double> woken;
  h.ctx().set_repaint_waker([&](double d) { woken.push_back(d); });
  // Joined before the list is read, so woken needs no lock.
  std::thread([&] {
    handle.request_repaint_after(0.5);
    handle.request_repaint_after(0.25);
  }).join();
  EXPECT_EQ(woken, (std::vector<double>{0.5, 0.25}));
  // The waker hears of both requests as they come, but the frame's output reports only the earlier
  // time, 0.25. The frame after it reports none, as the requests are spent.
  EXPECT_EQ(h.step({}).repaint_after, 0.25);
  EXPECT_FALSE(h.step({}).repaint_after.has_value());
}

}  // namespace interaction_test
}  // namespace vrell::tk::testing
