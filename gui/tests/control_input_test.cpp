#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "gui/control/input.hpp"

namespace olv::gui {
namespace control_input_test {

namespace tk = vrell::tk;

Json parse(std::string_view text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v) << text;
  return v ? std::move(*v) : Json();
}

std::expected<std::vector<InputFrame>, std::string> run(std::string_view events_json) {
  const Json v = parse(events_json);
  const JsonArray* a = v.if_array();
  if (a == nullptr) return std::unexpected(std::string("test: not an array"));
  return parse_input_events(std::span<const Json>(a->begin(), a->size()));
}

std::string repeat_events(std::string_view event, std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) s += ',';
    s += event;
  }
  return s + "]";
}

TEST(ControlInput, FrameCountsPerEventType) {
  struct Case {
    const char* events;
    std::size_t frames;
  };
  const Case cases[] = {
      {"[]", 0},
      {R"([{"type": "move", "pos": [1, 2]}])", 1},
      {R"([{"type": "down", "pos": [1, 2]}, {"type": "up", "pos": [1, 2]}])", 2},
      {R"([{"type": "click", "pos": [100, 200]}])", 3},
      {R"([{"type": "doubleClick", "pos": [100, 200]}])", 5},
      {R"([{"type": "drag", "from": [0, 0], "to": [80, 40]}])", 11},
      {R"([{"type": "drag", "from": [0, 0], "to": [80, 40], "steps": 0}])", 4},
      {R"([{"type": "drag", "from": [0, 0], "to": [80, 40], "steps": 500}])", 123},
      {R"([{"type": "drag", "from": [0, 0], "to": [80, 40], "steps": 120}])", 123},
      {R"([{"type": "drag", "from": [0, 0], "to": [80, 40], "steps": 2}])", 5},
      {R"([{"type": "drag", "from": [0, 0], "to": [80, 40], "steps": -3}])", 11},
      {R"([{"type": "drag", "from": [0, 0], "to": [80, 40], "steps": 2.0}])", 11},
      {R"([{"type": "drag", "from": [0, 0], "to": [80, 40], "steps": "4"}])", 11},
      {R"([{"type": "scroll", "pos": [10, 10]}])", 1},
      {R"([{"type": "key", "key": "Enter"}])", 2},
      {R"([{"type": "text", "text": ""}])", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events);
    auto r = run(c.events);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->size(), c.frames);
    for (const InputFrame& f : *r) {
      EXPECT_GE(f.events.size(), 1u);
      EXPECT_LE(f.events.size(), 2u);
    }
  }
}

TEST(ControlInput, ClickAndDragEvents) {
  auto click = run(R"([{"type": "click", "pos": [1.5, -2], "button": "Right", "modifiers": ["Ctrl", 5, "nope"]}])");
  ASSERT_TRUE(click);
  ASSERT_EQ(click->size(), 3u);
  const auto* move = std::get_if<tk::ev::PointerMoved>(&(*click)[0].events.at(0));
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->pos, (tk::Vec2{1.5f, -2.0f}));
  const auto* press = std::get_if<tk::ev::PointerButton>(&(*click)[1].events.at(0));
  const auto* release = std::get_if<tk::ev::PointerButton>(&(*click)[2].events.at(0));
  ASSERT_TRUE(press && release);
  // Button names are case-sensitive; modifier names are not.
  EXPECT_EQ(press->button, tk::PointerButton::Primary);
  EXPECT_TRUE(press->pressed);
  EXPECT_FALSE(release->pressed);
  EXPECT_EQ(press->modifiers, (tk::Modifiers{.ctrl = true, .command = true}));
  EXPECT_EQ(release->modifiers, press->modifiers);

  struct ButtonCase {
    const char* name;
    tk::PointerButton button;
  };
  for (const ButtonCase& b : {ButtonCase{"right", tk::PointerButton::Secondary},
                              ButtonCase{"secondary", tk::PointerButton::Secondary},
                              ButtonCase{"middle", tk::PointerButton::Middle},
                              ButtonCase{"Middle", tk::PointerButton::Primary},
                              ButtonCase{"primary", tk::PointerButton::Primary}}) {
    auto r = run(std::string(R"([{"type": "down", "pos": [0, 0], "button": ")") + b.name + "\"}]");
    ASSERT_TRUE(r);
    ASSERT_EQ((*r)[0].events.size(), 2u);
    EXPECT_EQ(std::get<tk::ev::PointerButton>((*r)[0].events[1]).button, b.button) << b.name;
  }

  auto drag = run(R"([{"type": "drag", "from": [10, 20], "to": [13, 27.5], "steps": 3, "button": "middle",
                       "modifiers": ["SHIFT", "option", "meta"]}])");
  ASSERT_TRUE(drag);
  ASSERT_EQ(drag->size(), 6u);
  const auto pos_of = [&](std::size_t i) { return std::get<tk::ev::PointerMoved>((*drag)[i].events.at(0)).pos; };
  EXPECT_EQ(pos_of(0), (tk::Vec2{10, 20}));
  EXPECT_EQ(pos_of(2), (tk::Vec2{10.0f + 3.0f * (1.0f / 3.0f), 20.0f + 7.5f * (1.0f / 3.0f)}));
  EXPECT_EQ(pos_of(4), (tk::Vec2{13, 27.5f}));
  const auto& down = std::get<tk::ev::PointerButton>((*drag)[1].events.at(0));
  const auto& up = std::get<tk::ev::PointerButton>((*drag)[5].events.at(0));
  EXPECT_EQ(down.pos, (tk::Vec2{10, 20}));
  EXPECT_EQ(up.pos, (tk::Vec2{13, 27.5f}));
  EXPECT_EQ(down.button, tk::PointerButton::Middle);
  EXPECT_EQ(up.modifiers, (tk::Modifiers{.alt = true, .shift = true, .command = true}));
}

TEST(ControlInput, ScrollKeyAndText) {
  struct ScrollCase {
    const char* event;
    tk::Vec2 delta;
  };
  for (const ScrollCase& c : {ScrollCase{R"({"type": "scroll", "pos": [10, 10]})", {0, -120}},
                              ScrollCase{R"({"type": "scroll", "pos": [10, 10], "delta": [0]})", {0, -120}},
                              ScrollCase{R"({"type": "scroll", "pos": [10, 10], "delta": "x"})", {0, -120}},
                              ScrollCase{R"({"type": "scroll", "pos": [10, 10], "delta": [1e39, 0]})", {0, -120}},
                              ScrollCase{R"({"type": "scroll", "pos": [10, 10], "delta": [3, 4, "x"]})", {3, 4}}}) {
    SCOPED_TRACE(c.event);
    auto r = run(std::string("[") + c.event + "]");
    ASSERT_TRUE(r);
    ASSERT_EQ((*r)[0].events.size(), 2u);
    EXPECT_EQ(std::get<tk::ev::PointerMoved>((*r)[0].events[0]).pos, (tk::Vec2{10, 10}));
    const auto& wheel = std::get<tk::ev::MouseWheel>((*r)[0].events[1]);
    EXPECT_EQ(wheel.delta, c.delta);
    EXPECT_EQ(wheel.unit, tk::WheelUnit::Point);
    EXPECT_EQ(wheel.phase, tk::TouchPhase::Move);
  }

  for (const char* name : {"Enter", "Escape", "Tab", "Space", "Backspace", "Delete", "Home", "End", "PageUp",
                           "PageDown", "ArrowUp", "F1", "F35", "A", "7", "KeyA", "Digit0", "NumpadAdd", "-", "["}) {
    auto r = run(std::string(R"([{"type": "key", "key": ")") + name + R"(", "modifiers": ["alt"]}])");
    ASSERT_TRUE(r) << name << ": " << r.error();
    const auto& press = std::get<tk::ev::Key>((*r)[0].events.at(0));
    const auto& release = std::get<tk::ev::Key>((*r)[1].events.at(0));
    EXPECT_TRUE(press.pressed);
    EXPECT_FALSE(release.pressed);
    EXPECT_FALSE(press.repeat || release.repeat);
    EXPECT_EQ(press.physical_key, press.key);
    EXPECT_EQ(release.key, press.key);
    EXPECT_EQ(press.modifiers, tk::Modifiers::with_alt());
  }

  auto text = run(R"([{"type": "text", "text": "héllo\n"}])");
  ASSERT_TRUE(text);
  EXPECT_EQ(std::get<tk::ev::Text>((*text)[0].events.at(0)).text, "héllo\n");
}

TEST(ControlInput, FailuresQueueNothing) {
  struct Case {
    std::string events;
    const char* error;
  };
  const Case cases[] = {
      {R"([{"type": "move", "pos": [1, 2]}, {"type": "click", "pos": [3, 4]}, {"type": "click", "pos": [1, "a"]}])",
       "event 2 (click): `pos` [x, y] is required"},
      {R"([5])", "event 0: `type` is required"},
      {R"([{"type": 5}])", "event 0: `type` is required"},
      {R"([{"pos": [1, 2]}])", "event 0: `type` is required"},
      {R"([{"type": "text", "text": "a"}, {"type": "Click", "pos": [1, 2]}])", "event 1: unknown type `Click`"},
      {R"([{"type": "move"}])", "event 0 (move): `pos` [x, y] is required"},
      {R"([{"type": "down", "pos": [1]}])", "event 0 (down): `pos` [x, y] is required"},
      {R"([{"type": "up", "pos": {"x": 1, "y": 2}}])", "event 0 (up): `pos` [x, y] is required"},
      {R"([{"type": "doubleClick", "pos": [1, 1e39]}])", "event 0 (doubleClick): `pos` [x, y] is required"},
      {R"([{"type": "scroll", "pos": [null, 1]}])", "event 0 (scroll): `pos` [x, y] is required"},
      {R"([{"type": "drag", "to": [1, 2]}])", "event 0 (drag): `from` [x, y] is required"},
      {R"([{"type": "drag", "from": [1, 2], "to": [true, 2]}])", "event 0 (drag): `to` [x, y] is required"},
      {R"([{"type": "key"}])", "event 0 (key): `key` is required"},
      {R"([{"type": "key", "key": 13}])", "event 0 (key): `key` is required"},
      {R"([{"type": "key", "key": "NotAKey"}])", "event 0: unknown key `NotAKey`"},
      {R"([{"type": "key", "key": ""}])", "event 0: unknown key ``"},
      {R"([{"type": "text", "text": null}])", "event 0 (text): `text` is required"},
      {repeat_events(R"({"type": "click", "pos": [1, 2]})", 3334), "too many input events"},
      {repeat_events(R"({"type": "text", "text": "x"})", 10001), "too many input events"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto r = run(c.events);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  auto most = run(repeat_events(R"({"type": "click", "pos": [1, 2]})", 3333));
  ASSERT_TRUE(most);
  EXPECT_EQ(most->size(), 9999u);
  auto exactly = run(repeat_events(R"({"type": "text", "text": "x"})", 10000));
  ASSERT_TRUE(exactly);
  EXPECT_EQ(exactly->size(), 10000u);
}

TEST(ControlInput, QueueFeedsOneFramePerGuiFrame) {
  SyntheticInput queue;
  auto first = run(R"([{"type": "click", "pos": [1, 2]}])");
  auto second = run(R"([{"type": "scroll", "pos": [5, 5]}])");
  ASSERT_TRUE(first && second);
  queue.append(std::move(*first));
  queue.append(std::move(*second));
  EXPECT_EQ(queue.size(), 4u);
  std::vector<tk::Event> frame_events{tk::ev::WindowFocused{true}};
  ASSERT_TRUE(queue.feed_next(frame_events));
  ASSERT_EQ(frame_events.size(), 2u);  // appended after the frame's own events
  EXPECT_TRUE(std::holds_alternative<tk::ev::PointerMoved>(frame_events[1]));
  std::vector<std::size_t> sizes;
  for (std::vector<tk::Event> events; queue.feed_next(events); events.clear()) sizes.push_back(events.size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 1, 2}));
  EXPECT_TRUE(queue.empty());
  std::vector<tk::Event> none;
  EXPECT_FALSE(queue.feed_next(none));
  EXPECT_TRUE(none.empty());
}

TEST(ControlInput, UiInputQueuesAllOrNothing) {
  SyntheticInput queue;
  for (const char* params : {"{}", R"({"events": {}})", R"({"events": "click"})", "[]", "null"}) {
    auto r = run_ui_input(queue, parse(params));
    ASSERT_FALSE(r) << params;
    EXPECT_EQ(r.error(), "`events` (an array) is required");
  }
  auto empty = run_ui_input(queue, parse(R"({"events": []})"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(json_text(*empty), "{\"frames\":0}");
  auto click = run_ui_input(queue, parse(R"({"events": [{"type": "click", "pos": [100, 200]}]})"));
  ASSERT_TRUE(click);
  EXPECT_EQ(json_text(*click), "{\"frames\":3}");
  auto bad = run_ui_input(queue, parse(R"({"events": [{"type": "move", "pos": [1, 2]}, {"type": "click", "pos": [1, 2]},
                                                      {"type": "click", "pos": [1, "a"]}]})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "event 2 (click): `pos` [x, y] is required");
  EXPECT_EQ(queue.size(), 3u);  // only the click before
}

}  // namespace control_input_test
}  // namespace olv::gui
