#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/body_drag.hpp"
#include "vrell-libs/ui/docking/render/native_input.hpp"

namespace vrell {
namespace docking_native_input_test {

constexpr tk::ViewportId kMain = tk::ViewportId::root();
constexpr tk::ViewportId kPanelWin{77};
constexpr tk::ViewportId kThirdWin{88};
constexpr std::uint64_t kDock = 4242;

tk::Modifiers cmd(bool shift = false, bool alt = false) {
  tk::Modifiers m = tk::Modifiers::with_ctrl();
  m.shift = shift;
  m.alt = alt;
  return m;
}
tk::Event key(tk::Key k, tk::Modifiers m, bool pressed = true) { return tk::ev::Key{k, k, pressed, false, m}; }

// A short text per event, to compare event lists.
std::string describe(const tk::Event& e) {
  if (const auto* k = std::get_if<tk::ev::Key>(&e))
    return std::string(k->pressed ? "down " : "up ") + std::string(tk::key_name(k->key));
  if (const auto* m = std::get_if<tk::ev::PointerMoved>(&e))
    return "move " + std::to_string(int(m->pos.x)) + "," + std::to_string(int(m->pos.y));
  if (const auto* b = std::get_if<tk::ev::PointerButton>(&e))
    return std::string(b->pressed ? "press " : "release ") + std::to_string(int(b->pos.x)) + "," +
           std::to_string(int(b->pos.y));
  if (std::holds_alternative<tk::ev::PointerGone>(e)) return "gone";
  if (std::holds_alternative<tk::ev::Copy>(e)) return "copy";
  if (std::holds_alternative<tk::ev::Cut>(e)) return "cut";
  if (const auto* p = std::get_if<tk::ev::Paste>(&e)) return "paste " + p->text;
  if (const auto* t = std::get_if<tk::ev::Text>(&e)) return "text " + t->text;
  return "other";
}
std::vector<std::string> describe(const std::vector<tk::Event>& events) {
  std::vector<std::string> out;
  for (const tk::Event& e : events) out.push_back(describe(e));
  return out;
}

tk::ViewportInfo info(tk::ViewportId id, bool focused, tk::Vec2 inner_min = {0, 0}) {
  tk::ViewportInfo i;
  i.id = id;
  i.focused = focused;
  i.inner_rect = tk::Rect::from_min_size(inner_min, {400, 300});
  i.outer_rect = tk::Rect::from_min_size({inner_min.x, inner_min.y - 20}, {400, 320});
  return i;
}

struct HookRig {
  tk::Context ctx;
  std::vector<tk::ViewportInfo> infos{info(kMain, false), info(kPanelWin, true, {1000, 100})};
  std::vector<tk::ViewportId> pastes;
  NativeHookEnv env() {
    return {infos, [this](tk::ViewportId v) { pastes.push_back(v); }};
  }
  // One input pass of a window with `events`; the events it ends up with.
  std::vector<std::string> pass(tk::ViewportId v, std::vector<tk::Event> events = {}) {
    tk::RawInput raw;
    raw.events = std::move(events);
    native_input_hook(ctx, v, raw, env());
    return describe(raw.events);
  }
  template <class F>
  void with_state(F f) {
    NativeDockInputRef ref = native_dock_input_state(ctx);
    std::lock_guard lock(ref->mutex);
    f(ref->state);
  }
  void focus_text_field(tk::ViewportId v) {
    with_state([&](NativeDockInputState& s) { s.text_focus.insert(v.value); });
  }
};

TEST(NativeInputHook, QueuesArePurgedTwoMainPassesAfterTheirLastWrite) {
  HookRig rig;
  rig.pass(kMain);  // counter 1
  rig.with_state([](NativeDockInputState& s) {
    ASSERT_EQ(s.frame_counter, 1u);
    queue_forwarded_event(s.forwarded, 1, kDock, kPanelWin.value, tk::ev::PointerGone{});
    s.deferred[kPanelWin.value] = {1, {tk::ev::PointerGone{}}};
    s.redirected[kPanelWin.value] = {1, {tk::ev::Copy{}}};
  });
  rig.pass(kMain);  // counter 2: stamp 1 + 1 is not below 2, kept
  rig.with_state([](NativeDockInputState& s) {
    EXPECT_EQ(s.forwarded.size() + s.deferred.size() + s.redirected.size(), 3u);
  });
  rig.pass(kMain);  // counter 3: dropped with their events
  rig.with_state([](NativeDockInputState& s) {
    EXPECT_EQ(s.frame_counter, 3u);
    EXPECT_TRUE(s.forwarded.empty());
    EXPECT_TRUE(s.deferred.empty());
    EXPECT_TRUE(s.redirected.empty());
  });
  EXPECT_TRUE(rig.pass(kPanelWin).empty());
  // Taken in time, the window gets them: deferred, forwarded, redirected, then its own.
  rig.with_state([](NativeDockInputState& s) {
    queue_forwarded_event(s.forwarded, 3, kDock, kPanelWin.value, tk::ev::PointerMoved{{1, 2}});
    s.deferred[kPanelWin.value] = {3, {tk::ev::PointerGone{}}};
    s.redirected[kPanelWin.value] = {3, {tk::ev::Cut{}}};
  });
  rig.pass(kMain);
  EXPECT_EQ(rig.pass(kPanelWin, {tk::ev::Text{"a"}}), (std::vector<std::string>{"gone", "move 1,2", "cut", "text a"}));
}

TEST(NativeInputHook, RedirectionNeedsATextFieldLastFrameAndOsFocusNow) {
  struct Case {
    bool text_field;
    bool os_focus;
    bool redirected;
  };
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    HookRig rig;
    rig.infos[1].focused = c.os_focus;
    if (c.text_field) rig.focus_text_field(kPanelWin);
    const auto main = rig.pass(kMain, {key(tk::Key::Z, cmd()), tk::ev::Text{"z"}});
    const auto panel = rig.pass(kPanelWin);
    if (c.redirected) {
      EXPECT_EQ(main, (std::vector<std::string>{"text z"}));
      EXPECT_EQ(panel, (std::vector<std::string>{"down Z"}));
    } else {
      EXPECT_EQ(main, (std::vector<std::string>{"down Z", "text z"})) << c.text_field << c.os_focus;
      EXPECT_TRUE(panel.empty());
    }
  }
  // Without the shell's information the hook goes by each window's focus
  // at its own last pass, and a focused main window rules the others out.
  for (const bool main_focused : {false, true}) {
    HookRig rig;
    tk::RawInput raw;
    raw.focused = true;
    native_input_hook(rig.ctx, kPanelWin, raw);
    rig.focus_text_field(kPanelWin);
    raw.focused = main_focused;
    raw.events = {key(tk::Key::Z, cmd())};
    native_input_hook(rig.ctx, kMain, raw);
    EXPECT_EQ(raw.events.empty(), !main_focused);
  }
  // The text field mark lasts one frame: it must be made again each frame.
  HookRig rig;
  rig.focus_text_field(kPanelWin);
  rig.pass(kMain);
  EXPECT_EQ(rig.pass(kMain, {key(tk::Key::Z, cmd())}).size(), 1u);
}

TEST(NativeInputHook, WhichShortcutsAreRedirected) {
  struct Case {
    const char* what;
    tk::Event event;
    bool moved;
  };
  const std::vector<Case> cases = {
      {"Cmd+Shift+Z", key(tk::Key::Z, cmd(true)), true},
      {"Cmd+Shift+ArrowLeft", key(tk::Key::ArrowLeft, cmd(true)), true},
      {"Cmd+Z release", key(tk::Key::Z, cmd(), false), true},
      {"Cmd+A", key(tk::Key::A, cmd()), true},
      {"Cmd+Backspace", key(tk::Key::Backspace, cmd()), true},
      {"Cmd+Shift+C", key(tk::Key::C, cmd(true)), false},
      {"Cmd+Shift+Delete", key(tk::Key::Delete, cmd(true)), false},
      {"Cmd+Alt+Z", key(tk::Key::Z, cmd(false, true)), false},
      {"Z alone", key(tk::Key::Z, {}), false},
      {"Cmd+S", key(tk::Key::S, cmd()), false},
      {"copy event", tk::ev::Copy{}, true},
      {"paste event", tk::ev::Paste{"x"}, true},
      {"text", tk::ev::Text{"x"}, false},
      {"pointer", tk::ev::PointerMoved{{1, 1}}, false},
  };
  for (const Case& c : cases) {
    HookRig rig;
    rig.focus_text_field(kPanelWin);
    EXPECT_EQ(rig.pass(kMain, {c.event}).empty(), c.moved) << c.what;
  }
}

TEST(NativeInputHook, RedirectedCommandKeysBecomeCopyCutAndPasteRequests) {
  HookRig rig;
  rig.focus_text_field(kPanelWin);
  // As the shell delivers them: each press followed by the event made of it.
  rig.pass(kMain, {key(tk::Key::V, cmd()), tk::ev::Paste{"clip"}, key(tk::Key::V, cmd(), false),
                   key(tk::Key::C, cmd()), tk::ev::Copy{}, key(tk::Key::X, cmd()), tk::ev::Cut{},
                   key(tk::Key::Z, cmd())});
  EXPECT_EQ(rig.pass(kPanelWin), (std::vector<std::string>{"up V", "copy", "cut", "down Z"}));
  EXPECT_EQ(rig.pastes, (std::vector<tk::ViewportId>{kPanelWin}));
  // Without a way to request a paste the shell's paste event stays.
  HookRig plain;
  plain.focus_text_field(kPanelWin);
  tk::RawInput raw;
  raw.events = {key(tk::Key::V, cmd()), tk::ev::Paste{"clip"}};
  NativeHookEnv env{plain.infos, {}};
  native_input_hook(plain.ctx, kMain, raw, env);
  EXPECT_TRUE(raw.events.empty());
  native_input_hook(plain.ctx, kPanelWin, raw, env);
  EXPECT_EQ(describe(raw.events), (std::vector<std::string>{"paste clip"}));
}

TEST(NativeInputHook, RunsTheWindowsInputCallback) {
  HookRig rig;
  int calls = 0;
  set_input_callback(rig.ctx, tk::Id::of("k"), [&](tk::Context&, tk::RawInput& raw) {
    ++calls;
    raw.events.push_back(tk::ev::Text{"cb"});
  });
  {
    // The panel window runs the callback of key "k".
    const auto plugin = native_input_plugin(rig.ctx);
    std::lock_guard lock(plugin->mutex);
    plugin->windows[kPanelWin.value] = tk::Id::of("k").value();
  }
  EXPECT_EQ(rig.pass(kPanelWin), (std::vector<std::string>{"text cb"}));
  EXPECT_TRUE(rig.pass(kMain).empty());
  set_input_callback(rig.ctx, tk::Id::of("k"), std::nullopt);
  EXPECT_TRUE(rig.pass(kPanelWin).empty());
  EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------------------
// Body drags

// A body drag from the main window (desktop 0,0 .. 800,600) with a panel
// window behind it at 1000,100 and a third one in front at 0,0 .. 100,100.
struct BodyRig : HookRig {
  BodyRig() {
    NativeBodyDrag d;
    d.window_rects = {{3, {0, 0, 100, 100}}, {5, {1000, 100, 1400, 400}}};
    d.window_viewports = {{3, kThirdWin.value}, {5, kPanelWin.value}};
    d.front_count = 1;
    d.main_rect = ScreenRect{0, 0, 800, 600};
    d.dock_id = kDock;
    d.source_viewport = kMain.value;
    d.dragged_id = 99;
    with_state([&](NativeDockInputState& s) { s.body_drags.insert_or_assign(kDock, d); });
  }
  NativeBodyDrag drag() {
    NativeBodyDrag d;
    with_state([&](NativeDockInputState& s) { d = s.body_drags.at(kDock); });
    return d;
  }
};

TEST(NativeBodyDrag, MovesFollowThePointerFromWindowToWindow) {
  BodyRig rig;
  // Over the panel window: moves arrive there in its coordinates; the source gets pointer gone.
  EXPECT_EQ(rig.pass(kMain, {tk::ev::PointerMoved{{1100, 200}}}), (std::vector<std::string>{"gone"}));
  EXPECT_EQ(rig.drag().target, kPanelWin.value);
  EXPECT_EQ(rig.pass(kPanelWin), (std::vector<std::string>{"move 100,100"}));
  // On to the window in front of the main window: the panel window hears pointer gone first.
  EXPECT_EQ(rig.pass(kMain, {tk::ev::PointerMoved{{50, 50}}}), (std::vector<std::string>{"gone"}));
  EXPECT_EQ(rig.pass(kPanelWin), (std::vector<std::string>{"gone"}));
  EXPECT_EQ(rig.pass(kThirdWin), (std::vector<std::string>{"move 50,50"}));
  // Back over the main window: kept by the source, the third window hears pointer gone.
  EXPECT_EQ(rig.pass(kMain, {tk::ev::PointerMoved{{300, 300}}, tk::ev::Text{"t"}}),
            (std::vector<std::string>{"move 300,300", "text t"}));
  EXPECT_EQ(rig.pass(kThirdWin), (std::vector<std::string>{"gone"}));
  // Without the shell's information the rectangles noted from the frame serve.
  {
    tk::RawInput raw;
    raw.events = {tk::ev::PointerMoved{{1100, 200}}};
    native_input_hook(rig.ctx, kMain, raw);
    EXPECT_EQ(describe(raw.events), (std::vector<std::string>{"move 1100,200"}));
    note_native_viewport_info(rig.ctx, rig.infos[0]);
    native_input_hook(rig.ctx, kMain, raw);
    EXPECT_EQ(describe(raw.events), (std::vector<std::string>{"gone"}));
    rig.pass(kPanelWin);
    rig.pass(kMain, {tk::ev::PointerMoved{{300, 300}}});
  }
  // A source window whose position is unknown forwards nothing.
  rig.infos[0].inner_rect.reset();
  EXPECT_EQ(rig.pass(kMain, {tk::ev::PointerMoved{{1100, 200}}}), (std::vector<std::string>{"move 1100,200"}));
}

TEST(NativeBodyDrag, ReleaseOverAnotherWindowEndsThereAndReachesTheSourceAPassLater) {
  BodyRig rig;
  const tk::Event release = tk::ev::PointerButton{{1200, 300}, tk::PointerButton::Primary, false, {}};
  EXPECT_EQ(rig.pass(kMain, {tk::ev::PointerMoved{{1100, 200}}, release, tk::ev::PointerMoved{{1300, 300}},
                             tk::ev::Text{"t"}}),
            (std::vector<std::string>{"gone", "gone", "text t"}));
  EXPECT_TRUE(rig.drag().ended);
  EXPECT_FALSE(rig.drag().target);
  EXPECT_EQ(rig.pass(kPanelWin), (std::vector<std::string>{"move 100,100", "move 200,200", "release 200,200"}));
  // The next main pass: its own release and pointer gone, then the held-back move, then new events.
  EXPECT_EQ(rig.pass(kMain, {tk::ev::Text{"n"}}),
            (std::vector<std::string>{"release 1200,300", "gone", "move 1300,300", "text n"}));
  // An ended drag forwards nothing more.
  EXPECT_EQ(rig.pass(kMain, {tk::ev::PointerMoved{{1100, 200}}}), (std::vector<std::string>{"move 1100,200"}));
}

TEST(NativeBodyDrag, ReleaseOverNoOtherWindowStaysWithTheSource) {
  for (const tk::Vec2 at : {tk::Vec2{300, 300}, tk::Vec2{5000, 5000}}) {
    BodyRig rig;
    const tk::Event release = tk::ev::PointerButton{at, tk::PointerButton::Primary, false, {}};
    EXPECT_EQ(rig.pass(kMain, {release}).size(), 1u);
    EXPECT_TRUE(rig.drag().ended);
  }
}

// Frames of the main window with a draggable body widget at 100..200.
struct StartRig {
  tk::testing::Harness h{{800, 600}};
  DockRenderCtx ctx;
  const tk::Id widget = tk::Id::of("body-widget");
  StartRig() { ctx.id = kDock; }
  std::function<void(tk::Context&)> before_update;
  void frame() {
    h.step([&](tk::Context& c) {
      tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("root"), {{0, 0}, {800, 600}});
      ui.interact({{100, 100}, {200, 200}}, widget, tk::Sense::drags());
      if (c.input().pointer().press_origin()) {
        c.set_drag_payload(1);
        c.data().insert(tk::Id::from_raw(kDock).with("body-press").with(c.viewport().value),
                        Point{c.input().pointer().press_origin()->x, c.input().pointer().press_origin()->y});
      }
      if (before_update) before_update(c);
      update_native_body_drag(ctx, c, 0, 0);
    });
  }
  void start_drag() {
    h.move({150, 150});
    frame();
    h.press({150, 150});
    frame();
    h.move({180, 180});
    frame();
  }
  bool recorded() {
    NativeDockInputRef ref = native_dock_input_state(h.ctx());
    std::lock_guard lock(ref->mutex);
    return ref->state.body_drags.contains(kDock);
  }
};

TEST(NativeBodyDrag, StartsOnlyForDragsOfPanelContent) {
  {
    StartRig rig;
    rig.ctx.native_window_rects = {{5, {1000, 100, 1400, 400}}};
    rig.start_drag();
    ASSERT_TRUE(rig.recorded());
    NativeDockInputRef ref = native_dock_input_state(rig.h.ctx());
    EXPECT_EQ(ref->state.body_drags.at(kDock).dragged_id, rig.widget.value());
    EXPECT_EQ(ref->state.body_drags.at(kDock).window_rects.size(), 1u);
    // Released: the widget is no longer dragged and the record goes.
    rig.h.release({180, 180});
    rig.frame();
    rig.frame();
    EXPECT_FALSE(rig.recorded());
  }
  // A drag begun on one of the dock's own widgets (a tab) never becomes a body drag.
  {
    StartRig rig;
    rig.before_update = [&](tk::Context& c) {
      c.data().get_or_insert_with<DockWidgetIds>(dock_widget_ids_key(kDock), [] { return DockWidgetIds{}; })
          .add(rig.widget.value());
    };
    rig.start_drag();
    EXPECT_FALSE(rig.recorded());
  }
  // Nor while a tab drag of the dock is recorded.
  {
    StartRig rig;
    rig.before_update = [](tk::Context& c) { c.data().insert(panel_drag_key(kDock), PanelDrag{}); };
    rig.start_drag();
    EXPECT_FALSE(rig.recorded());
  }
}

TEST(NativeBodyDrag, EscapeFocusLossOrBlockingWithdrawQueuedEvents) {
  for (int cause = 0; cause < 3; ++cause) {
    StartRig rig;
    // A live drag from the panel window that has queued a move for the third window.
    NativeDockInputRef ref = native_dock_input_state(rig.h.ctx());
    {
      std::lock_guard lock(ref->mutex);
      NativeBodyDrag d;
      d.dock_id = kDock;
      d.source_viewport = kPanelWin.value;
      d.dragged_id = 99;
      d.target = kThirdWin.value;
      ref->state.body_drags.insert_or_assign(kDock, d);
      queue_forwarded_event(ref->state.forwarded, 0, kDock, kThirdWin.value, tk::ev::PointerMoved{{5, 5}});
      queue_forwarded_event(ref->state.forwarded, 0, 1, kThirdWin.value, tk::ev::Text{"other dock"});
    }
    if (cause == 0) rig.h.key(tk::Key::Escape, true);
    rig.ctx.app_focus_lost = cause == 1;
    rig.ctx.actions_blocked = cause == 2;
    rig.frame();
    std::lock_guard lock(ref->mutex);
    ASSERT_TRUE(ref->state.body_drags.contains(kDock)) << cause;
    EXPECT_TRUE(ref->state.body_drags.at(kDock).ended);
    EXPECT_EQ(describe([&] {
                std::vector<tk::Event> evs;
                for (const SourcedEvent& e : ref->state.forwarded.at(kThirdWin.value).events) evs.push_back(e.event);
                return evs;
              }()),
              (std::vector<std::string>{"text other dock", "gone"}))
        << cause;
  }
}

}  // namespace docking_native_input_test
}  // namespace vrell
