/*
 * Runs the dock's native windows against a fake window system and checks both what the windows are
 * told and what the dock reports. A test changes the rig's layout, input or window state and calls
 * frame(), which draws the dock through a FakeFrame; that opens nested viewports in the harness
 * and logs commands per window. The results are then read from the rig. The fake never carries a
 * command out, so a window moves, resizes or gains the focus only when a test says so. Most checks
 * need settle() first, which opens the window and gives it a place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/ui/docking/render/dock_overlays.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/ui/docking/render/native_input.hpp"
#include "vrell-libs/ui/docking/render/native_window.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"
#include "vrell-libs/ui/tests/docking_viewer.hpp"

namespace vrell {
namespace docking_native_test {
using namespace test;
using P = Panel;
using tk::ViewportId;

// The frames pass this id to the dock, and the tests build their data keys from it. A lookup with
// another id would miss the stored drags and window records.
constexpr std::uint64_t kDock = 0x7a7a;

// One OS window as the fake window system keeps it.
struct FakeWindow {
  // What the window system tells the dock about this window. Only the tests change it, apart from
  // the id, so it also shows a window that is slow to obey or never does.
  tk::ViewportInfo info;
  tk::ViewportBuilder builder;
  // Commands in the order they were sent, kept over frames until a test clears them. Tests that
  // count commands clear the log just before the step they watch.
  std::vector<tk::ViewportCommand> sent;
  // Rises by one each time the dock shows this window as an OS window.
  int shown = 0;
  std::vector<tk::DroppedFile> drops;  // dropped on it in the next frame
  bool escape_left = false;  // an Escape press was still in its input after its content ran
  std::vector<tk::Event> events_left;  // its input's events after its content ran
};

// The application side of the dock. Panels in normal_level answer true to native_window_flag,
// which gives their windows the normal level; the windows of other panels stay always on top.
class NativeViewer : public AppLikeViewer {
 public:
  std::set<Panel> normal_level;
  bool native_window_flag(Panel p) override { return normal_level.contains(p); }
  // Console's content: a text field that asks for the focus.
  bool text_field = false;
  std::string text;
  void tab_content(tk::Ui& ui, Panel p) override {
    AppLikeViewer::tab_content(ui, p);
    // The field asks for the focus in each frame it is drawn, so a test gets a focused editor
    // without clicking. The (void) drops the result, as the tests read `text` instead.
    if (text_field && p == Panel::Console)
      (void)tk::TextEdit{.text = &text, .request_focus = true, .id = tk::Id::of("console-field")}.show(ui);
  }
};

// A window system: the main window and the OS windows the dock opens,
// each drawn through the harness as a nested viewport.
class FakeFrame final : public tk::Frame {
 public:
  // Holds references to the rig's window map and monitor list, so the rig must outlive it. Parent
  // and child frames work on the same map, and a command sent from inside a window lands in the
  // log the test reads.
  FakeFrame(tk::testing::Harness& h, std::map<ViewportId, FakeWindow>& windows, ViewportId id, bool native,
            const std::vector<tk::MonitorInfo>& monitors)
      : h_(h), windows_(windows), id_(id), native_(native), monitors_(monitors) {}
  ViewportId viewport() const override { return id_; }
  const tk::ViewportInfo& info() const override { return windows_[id_].info; }
  const std::vector<tk::DroppedFile>& dropped_files() const override { return windows_[id_].drops; }
  std::vector<tk::Screenshot> take_screenshots() override { return {}; }
  void send(tk::ViewportCommand c) override { send_to(id_, std::move(c)); }
  // Indexing the map makes an entry for an unknown id, so a command to a window that was not shown
  // is still logged rather than lost.
  void send_to(ViewportId v, tk::ViewportCommand c) override { windows_[v].sent.push_back(std::move(c)); }
  bool show_viewport_immediate(ViewportId id, const tk::ViewportBuilder& b, const tk::ViewportUiFn& ui) override {
    // False tells the dock that no OS window was made. Returning here leaves the map untouched, so
    // an embedded window gets no FakeWindow.
    if (!native_) return false;
    // The reference stays valid while the content runs, even if that adds windows, because
    // std::map does not move its elements.
    FakeWindow& w = windows_[id];
    w.info.id = id;
    w.builder = b;
    ++w.shown;
    // The size the window system reported wins over the size asked for. Before a test has placed
    // the window there is no report, so the builder's size is used, or 420 x 320 when it has none.
    const tk::Vec2 size = w.info.inner_rect ? w.info.inner_rect->size() : b.inner_size.value_or(tk::Vec2{420, 320});
    h_.show_viewport(id, size, [&](tk::Context& c) {
      FakeFrame child(h_, windows_, id, native_, monitors_);
      ui(c, child);
      // Both lines must come after ui(): they show what the content left in the input, which is
      // how a test sees that a key or event was consumed.
      w.escape_left = c.input().key_pressed(tk::Key::Escape);
      w.events_left = c.input().events();
    });
    return true;
  }
  std::vector<tk::MonitorInfo> monitors() const override { return monitors_; }
  tk::DisplayServer display_server() const override { return tk::DisplayServer::X11; }
  tk::SettingsStore* storage() override { return nullptr; }

 private:
  tk::testing::Harness& h_;
  std::map<ViewportId, FakeWindow>& windows_;
  ViewportId id_;
  bool native_;
  const std::vector<tk::MonitorInfo>& monitors_;
};

tk::Rect desk(float x, float y, float w, float h) { return tk::Rect::from_min_size({x, y}, {w, h}); }

// A main window of 1600 x 900 at the desktop origin, with Explorer in the dock and Console in a
// floating tree 7 at (900, 120). As the main window starts at 0,0, its points equal desktop
// points; a point in Console's window is its desktop point minus (900, 120).
struct NativeRig {
  NativeViewer viewer;
  tk::testing::Harness h{{1600, 900}};
  Layout layout;
  DockStyle style = DockStyle::from_visuals(tk::Visuals::dark());
  std::map<ViewportId, FakeWindow> windows;
  // What the window system itself lists, as opposed to `monitors`, which the application hands to
  // the dock. The two are separate so that a test can make them disagree.
  std::vector<tk::MonitorInfo> monitor_infos;
  std::vector<Monitor> monitors{Monitor{"A", {0, 0, 1920, 1080}, 1.0f}};
  bool native = true;
  bool blocked = false;
  bool locked = false;
  std::uint8_t mode = 1;
  // Adds up over frames until settle() or a test clears it, so a count covers everything since
  // then. The fields below hold the last frame only.
  std::vector<DockOp> ops;
  // The context of the last frame, without its borrowed pointers.
  std::vector<NativeWindowReport> reports;
  std::optional<std::pair<WindowDrag, NativeDragReport>> drop;
  std::vector<tk::Event> forwarded;
  std::vector<std::size_t> in_area;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  std::vector<std::pair<std::uint64_t, ScreenRect>> rects;
  std::size_t in_front = 0;
  bool drop_handled = false;
  std::vector<NativeFileDrop> file_drops;
  std::optional<ScreenRect> main_rect;
  bool windows_on = false;
  // In this mode frame() fills only `ops` and `forwarded`; the other results keep their old values
  // and say nothing about the frame. `raise`, in turn, has an effect only in this mode.
  bool through_entry = false;  // run the dock's render entry instead of the driver alone
  std::optional<Panel> raise;  // the panel whose window the application asks to the front

  NativeRig() {
    layout = root_only(tabs({P::Explorer}));
    FloatingTree t = window(tabs({P::Console}), 7, {900, 120, 420, 320});
    t.native = Rect{900, 120, 420, 320};
    layout.floating.push_back(t);
    FakeWindow& main = windows[ViewportId::root()];
    main.info.inner_rect = main.info.outer_rect = desk(0, 0, 1600, 900);
    main.info.focused = true;
  }
  // Runs one harness step and copies the results out. The host and the context live only inside
  // the step, so nothing the tests read afterwards may point into them.
  void frame() {
    h.step([&](tk::Context& c) {
      FakeFrame host(h, windows, ViewportId::root(), native, monitor_infos);
      if (through_entry) {
        DockRenderOptions options;
        options.id = kDock;
        options.frame = &host;
        options.mode = mode;
        options.monitors = monitors;
        options.lock = blocked;
        options.locked = locked;
        options.focus = raise;
        tk::Ui ui(c, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {1600, 900}});
        const DockRenderResult r = dock_render(options, ui, layout, style, viewer);
        ops.insert(ops.end(), r.ops.begin(), r.ops.end());
        forwarded = r.forwarded_events;
        return;
      }
      DockRenderCtx ctx;
      ctx.toolkit = &c;
      ctx.id = kDock;
      ctx.viewer = &viewer;
      ctx.style = style;
      ctx.layout_view = &layout;
      ctx.dock_rect = {0, 0, 1600, 900};
      ctx.screen_rect = {0, 0, 1600, 900};
      // A blocked dock counts as locked too, but a locked one is not blocked: `locked` alone
      // leaves actions_blocked false.
      ctx.locked = locked || blocked;
      ctx.actions_blocked = blocked;
      ctx.frame = &host;
      ctx.native_mode = mode;
      ctx.monitors = monitors;
      // The driver alone is given the panel places ready made, so they are looked up here for each
      // panel the layout holds, afresh in each frame.
      for (Panel p : layout.panels())
        if (auto a = layout.find_panel(p)) ctx.panel_places.emplace(p, *a);
      in_area = show_native_viewports(ctx, c);
      ops.insert(ops.end(), ctx.ops.begin(), ctx.ops.end());
      reports = ctx.native_reports;
      drop = ctx.native_drop;
      forwarded = ctx.forwarded_events;
      pairs = ctx.native_window_viewports;
      rects = ctx.native_window_rects;
      in_front = ctx.windows_in_front;
      drop_handled = ctx.drop_handled;
      file_drops = ctx.native_file_drops;
      main_rect = ctx.main_window_rect;
      windows_on = ctx.native_windows_on;
    });
  }
  // The i-th OS window in the order of the map, which is by viewport id and not by place in the
  // layout. With several windows a test has to find out which is which, by title or through
  // `pairs`.
  ViewportId vp(std::size_t i = 0) const {
    std::size_t n = 0;
    for (const auto& [id, w] : windows)
      if (id != ViewportId::root() && n++ == i) return id;
    // An index past the last OS window gives the main window, so win() and sent() then read its
    // record. This also happens when no OS window has been made.
    return ViewportId::root();
  }
  FakeWindow& win(std::size_t i = 0) { return windows[vp(i)]; }
  // The OS window lies where its content asked, behind a frame of `offset`.
  void place(Rect inner, tk::Vec2 offset = {0, 0}, std::size_t i = 0) {
    win(i).info.inner_rect = desk(inner.x, inner.y, inner.w, inner.h);
    // The frame is thick only at the left and top. For (900, 120, 420, 320) and an offset of (4,
    // 22) the outer rectangle is (896, 98, 424, 342), so the right and bottom edges of both agree.
    win(i).info.outer_rect = desk(inner.x - offset.x, inner.y - offset.y, inner.w + offset.x, inner.h + offset.y);
  }
  void to_window(tk::Event e, std::size_t i = 0) { h.push_to(vp(i), std::move(e)); }
  // Picks the commands of one type out of the window's log, oldest first. The copies stay usable
  // after the log is cleared.
  template <class T>
  std::vector<T> sent(std::size_t i = 0) {
    std::vector<T> out;
    for (const tk::ViewportCommand& c : win(i).sent)
      if (const T* t = std::get_if<T>(&c)) out.push_back(*t);
    return out;
  }
  std::size_t count(DockOpKind k) const {
    return static_cast<std::size_t>(std::count_if(ops.begin(), ops.end(), [&](const DockOp& o) { return o.kind == k; }));
  }
  // A title-strip drag in the window's own points, one move a frame.
  void press_strip(tk::Vec2 at) {
    to_window(tk::ev::PointerMoved{at});
    frame();
    to_window(tk::ev::PointerButton{at, tk::PointerButton::Primary, true, {}});
    frame();
  }
  void move_in_window(tk::Vec2 at) {
    to_window(tk::ev::PointerMoved{at});
    frame();
  }
  // A shown window, settled where the layout wants it.
  void settle(tk::Vec2 offset = {0, 0}) {
    // The first frame makes the window exist; without it place() would find no OS window and move
    // the main one. The second lets the dock see the reported place, and what both frames sent or
    // wrote is then thrown away.
    frame();
    place({900, 120, 420, 320}, offset);
    frame();
    win().sent.clear();
    ops.clear();
  }
  void release_in_window(tk::Vec2 at) {
    to_window(tk::ev::PointerButton{at, tk::PointerButton::Primary, false, {}});
    frame();
  }
};


// ---------------------------------------------------------------------------
// Window moves

TEST(DockNativeMove, StripDragMovesTheWindowAndItsEndWritesOneDrop) {
  NativeRig rig;
  rig.settle({4, 22});
  rig.press_strip({100, 9});
  // The window stays at (900, 120) because the fake ignores the position commands, so window
  // points keep their meaning during the drag. From (100, 9) to (300, 109) is (200, 100), which
  // makes the target (1100, 220).
  rig.move_in_window({200, 50});
  rig.move_in_window({300, 109});
  // The target follows the pointer; the outer position is the inner one
  // minus the frame.
  const auto pos = rig.sent<tk::vc::OuterPosition>();
  ASSERT_FALSE(pos.empty());
  EXPECT_EQ(pos.back().pos, (tk::Vec2{1100 - 4, 220 - 22}));
  EXPECT_FALSE(rig.drop);
  EXPECT_EQ(rig.count(DockOpKind::SetNativeRect), 0u);  // nothing while the move lasts
  // Clearing here leaves only what the release itself sends, so the check for no snap is not met
  // by commands of the move.
  rig.win().sent.clear();
  rig.release_in_window({300, 109});
  ASSERT_TRUE(rig.drop);
  EXPECT_EQ(rig.drop->first.target, (Point{1100, 220}));
  EXPECT_EQ(rig.drop->first.start, (Point{900, 120}));
  EXPECT_EQ(rig.drop->first.origin, 0);
  EXPECT_FALSE(rig.drop->second.from_tab_drag);
  EXPECT_EQ(rig.drop->second.target_tree, std::optional<std::uint64_t>{7});
  EXPECT_TRUE(rig.sent<tk::vc::OuterPosition>().empty());  // a legal place: no snap
  rig.frame();
  EXPECT_FALSE(rig.drop);  // exactly one drop
}

TEST(DockNativeMove, ReleaseOffEveryMonitorSnapsBackOnce) {
  NativeRig rig;
  rig.settle();
  rig.press_strip({100, 9});
  // From (100, 9) this is (1100, -2009), so the target is (2000, -1889), off the monitor
  // altogether. Fitting a 420 wide window into 1920 gives x 1500, and y rises to 0.
  rig.move_in_window({1200, -2000});
  rig.win().sent.clear();
  rig.release_in_window({1200, -2000});
  ASSERT_TRUE(rig.drop);
  const auto pos = rig.sent<tk::vc::OuterPosition>();
  ASSERT_EQ(pos.size(), 1u);
  EXPECT_EQ(pos[0].pos, (tk::Vec2{1500, 0}));  // fitted into the monitor
  EXPECT_EQ(rig.drop->first.target, (Point{2000, -1889}));  // the record keeps the unlimited target
}

TEST(DockNativeMove, EscapePutsTheWindowBackAndConsumesTheKey) {
  NativeRig rig;
  rig.settle({4, 22});
  rig.press_strip({100, 9});
  rig.move_in_window({300, 109});
  rig.win().sent.clear();
  rig.to_window(tk::ev::Key{tk::Key::Escape, tk::Key::Escape, true, false, {}});
  rig.frame();
  const auto pos = rig.sent<tk::vc::OuterPosition>();
  ASSERT_FALSE(pos.empty());
  // The place before the drag, again as an outer position: the content started at (900, 120) and
  // the frame takes (4, 22) off.
  EXPECT_EQ(pos.back().pos, (tk::Vec2{900 - 4, 120 - 22}));
  // The dock has to take the key out of the window's input; otherwise the content could act on the
  // Escape that ended the move.
  EXPECT_FALSE(rig.win().escape_left);
  EXPECT_FALSE(rig.drop);
  EXPECT_EQ(rig.h.ctx().data().get<WindowDrag>(window_drag_key(kDock)), nullptr);
}

TEST(DockNativeMove, FocusLossDropsTheMoveWithoutADrop) {
  NativeRig rig;
  rig.settle();
  rig.press_strip({100, 9});
  rig.move_in_window({200, 50});
  ASSERT_NE(rig.h.ctx().data().get<WindowDrag>(window_drag_key(kDock)), nullptr);
  // The loss is told in both ways the rig has: an event to the main window and the focus flag of
  // the OS window. The pointer moves on in the same frame, so a move that outlived the loss would
  // still be stored.
  rig.h.push(tk::ev::WindowFocused{false});
  rig.win().info.focused = false;
  rig.move_in_window({220, 60});
  EXPECT_EQ(rig.h.ctx().data().get<WindowDrag>(window_drag_key(kDock)), nullptr);
  EXPECT_FALSE(rig.drop);
}

TEST(DockNativeMove, WithoutWindowRectanglesTheSystemMovesIt) {
  NativeRig rig;
  rig.frame();  // the window system has not told where the window is
  rig.press_strip({100, 9});
  rig.move_in_window({200, 50});
  // Without an inner rectangle no target can be worked out, so the dock hands the drag to the
  // window system. It does this once, although the pointer goes on, and keeps no WindowDrag of its
  // own.
  EXPECT_EQ(rig.sent<tk::vc::StartDrag>().size(), 1u);
  EXPECT_EQ(rig.h.ctx().data().get<WindowDrag>(window_drag_key(kDock)), nullptr);
}

TEST(DockNativeMove, WindowDroppedOnTheDockJoinsItWhenTheStyleSaysSo) {
  for (const bool docks : {false, true}) {
    NativeRig rig;
    // The entry is needed here because the test looks at the main dock's marking and at the
    // finished operations, which the driver alone does not give.
    rig.through_entry = true;
    rig.style.dock_on_release = docks;
    rig.settle();
    rig.press_strip({100, 9});
    rig.move_in_window({-200, 200});
    rig.move_in_window({-500, 330});  // the pointer over the middle of the main dock
    // While it moves there, a window that would dock shows where: the group
    // it would join, marked whole.
    const auto records = rig.h.records();
    const bool marked = std::any_of(records.begin(), records.end(), [&](const tk::PaintRecord& p) {
      return p.stroke.color == rig.style.accent_color && p.stroke.width == 2.0f && p.rect.min.x < 10 &&
             p.rect.max.x > 1590;
    });
    EXPECT_EQ(marked, docks) << docks;
    rig.release_in_window({-500, 330});
    EXPECT_EQ(rig.count(DockOpKind::MoveWindow), docks ? 1u : 0u) << docks;
    EXPECT_EQ(rig.count(DockOpKind::SetNativeRect), 1u) << docks;  // the window's new place, after the move
  }
}

TEST(DockNativeMove, WindowMovedOverAnotherWindowPreviewsAndDocksThere) {
  // The driver alone shows that the other window took the drop preview; the whole entry shows the
  // operation that comes of it. Each way of running fills results the other lacks.
  for (const bool entry : {false, true}) {
    NativeRig rig;
    rig.through_entry = entry;
    rig.style.dock_on_release = true;
    FloatingTree other = window(tabs({P::Library}), 8, {100, 500, 420, 320});
    other.native = Rect{100, 500, 420, 320};
    rig.layout.floating.push_back(other);
    rig.frame();
    ASSERT_EQ(rig.windows.size(), 3u);
    // The windows are ordered by viewport id, so the title tells which one is Console. With two OS
    // windows the other index is 1 minus this one.
    const std::size_t console = rig.win(0).builder.title == "Console" ? 0 : 1;
    rig.place({900, 120, 420, 320}, {}, console);
    rig.place({100, 500, 420, 320}, {}, 1 - console);
    rig.frame();
    // The pointer goes from Console's strip to the middle of Library's
    // window, (310, 660) on the desktop.
    const auto in_console = [&](tk::Event e) {
      rig.to_window(std::move(e), console);
      rig.frame();
    };
    in_console(tk::ev::PointerMoved{{100, 9}});
    in_console(tk::ev::PointerButton{{100, 9}, tk::PointerButton::Primary, true, {}});
    in_console(tk::ev::PointerMoved{{-300, 300}});
    // Points stay relative to Console's window even far outside it: 900 - 590 = 310 and 120 + 540
    // = 660, the centre of Library's 420 x 320 window at (100, 500).
    in_console(tk::ev::PointerMoved{{-590, 540}});
    if (!entry) {
      EXPECT_TRUE(rig.drop_handled);  // Library's window shows where Console would go
    }
    in_console(tk::ev::PointerButton{{-590, 540}, tk::PointerButton::Primary, false, {}});
    if (entry) {
      ASSERT_EQ(rig.count(DockOpKind::MoveWindow), 1u);
      const auto op = std::find_if(rig.ops.begin(), rig.ops.end(),
                                   [](const DockOp& o) { return o.kind == DockOpKind::MoveWindow; });
      // The operation names panels and not trees: Console stands for the window that moved, and
      // Library for the group it joins.
      EXPECT_EQ(op->panel, P::Console);
      EXPECT_EQ(op->destination.anchor, P::Library);
    }
  }
}

// ---------------------------------------------------------------------------
// Window content

TEST(DockNativeContent, CloseButtonPlaceAndClick) {
  // For a width of 420 the button is 18 points square and ends 7 short of the right edge: 420 - 7
  // = 413 and 413 - 18 = 395. The cross is 9 points square with a margin of 4.5 on each side,
  // centred on (404, 9).
  EXPECT_EQ(native_close_button_rect(420, 0), (ScreenRect{395, 0, 413, 18}));
  EXPECT_EQ(native_close_icon_rect(420, 0), (ScreenRect{399.5f, 4.5f, 408.5f, 13.5f}));
  NativeRig rig;
  rig.settle();
  // Left of the button: the strip, no close.
  rig.to_window(tk::ev::PointerMoved{{393, 9}});
  rig.frame();
  rig.to_window(tk::ev::PointerButton{{393, 9}, tk::PointerButton::Primary, true, {}});
  rig.to_window(tk::ev::PointerButton{{393, 9}, tk::PointerButton::Primary, false, {}});
  rig.frame();
  EXPECT_EQ(rig.count(DockOpKind::CloseWindow), 0u);
  // 16 points left of the right edge, 9 below the top: the cross.
  rig.to_window(tk::ev::PointerMoved{{404, 9}});
  rig.frame();
  rig.to_window(tk::ev::PointerButton{{404, 9}, tk::PointerButton::Primary, true, {}});
  rig.to_window(tk::ev::PointerButton{{404, 9}, tk::PointerButton::Primary, false, {}});
  rig.frame();
  ASSERT_EQ(rig.count(DockOpKind::CloseWindow), 1u);
  EXPECT_EQ(std::find_if(rig.ops.begin(), rig.ops.end(), [](const DockOp& o) {
              return o.kind == DockOpKind::CloseWindow;
            })->panel,
            P::Console);
  EXPECT_TRUE(rig.sent<tk::vc::BeginResize>().empty());  // the button is cut out of the edges
  // Right of the button the north-east corner still resizes.
  rig.press_strip({418, 2});
  rig.move_in_window({430, -10});
  rig.release_in_window({430, -10});
  const auto resize = rig.sent<tk::vc::BeginResize>();
  ASSERT_EQ(resize.size(), 1u);
  EXPECT_EQ(resize[0].direction, tk::ResizeDirection::NorthEast);
  ASSERT_EQ(rig.reports.size(), 1u);
  EXPECT_EQ(rig.reports[0].tree, 7u);
  EXPECT_EQ(rig.reports[0].content, (ScreenRect{0, 0, 420, 320}));
}

TEST(DockNativeContent, BlockedWindowIsInertDimAndForwardsOnlyKeyReleases) {
  NativeRig rig;
  rig.settle();
  rig.blocked = true;
  rig.to_window(tk::ev::PointerMoved{{404, 9}});
  rig.frame();
  // A full click on the cross, which closes the window when it is not blocked. The press of B in
  // the same frame must not reach the application either.
  rig.to_window(tk::ev::PointerButton{{404, 9}, tk::PointerButton::Primary, true, {}});
  rig.to_window(tk::ev::PointerButton{{404, 9}, tk::PointerButton::Primary, false, {}});
  rig.to_window(tk::ev::Key{tk::Key::B, tk::Key::B, true, false, {}});
  rig.frame();
  EXPECT_EQ(rig.count(DockOpKind::CloseWindow), 0u);
  EXPECT_TRUE(rig.forwarded.empty());
  // A goes down and B comes up in one frame. Only the release is handed on, so the application can
  // still learn that a key it saw pressed before the block is up again.
  rig.to_window(tk::ev::Key{tk::Key::A, tk::Key::A, true, false, {}});
  rig.to_window(tk::ev::Key{tk::Key::B, tk::Key::B, false, false, {}});
  rig.frame();
  ASSERT_EQ(rig.forwarded.size(), 1u);
  const auto* k = std::get_if<tk::ev::Key>(&rig.forwarded[0]);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->key, tk::Key::B);
  EXPECT_FALSE(k->pressed);
  ASSERT_EQ(rig.reports.size(), 1u);
  EXPECT_TRUE(rig.reports[0].targets.empty());
  EXPECT_TRUE(rig.reports[0].drawn_trees.empty());
  bool dimmed = false;
  // Looks in the window's own output and not in the main one. The dim rectangle has to cover the
  // whole 420 x 320 content, not just a part of it.
  for (const tk::PaintRecord& r : tk::record_shapes(rig.h.viewport_output(rig.vp()).shapes))
    if (r.kind == tk::PaintKind::Rect && r.fill == rig.style.dim_fill &&
        r.rect == desk(0, 0, 420, 320))
      dimmed = true;
  EXPECT_TRUE(dimmed);
}

TEST(DockNativeContent, BlockedWindowKeepsItsFocusChangesAndInputMethodResets) {
  NativeRig rig;
  rig.settle();
  rig.blocked = true;
  // Six events of different kinds in one frame. Three must survive in their order: the gain of
  // focus, the input method reset and the loss of focus. The pointer and text events vanish, and
  // the key release leaves the window's input for the forwarded list.
  rig.to_window(tk::ev::WindowFocused{true});
  rig.to_window(tk::ev::PointerMoved{{200, 100}});
  rig.to_window(tk::ev::Text{"a"});
  rig.to_window(tk::ev::ImeResetCompleted{});
  rig.to_window(tk::ev::Key{tk::Key::B, tk::Key::B, false, false, {}});
  rig.to_window(tk::ev::WindowFocused{false});
  rig.frame();
  const std::vector<tk::Event>& left = rig.win().events_left;
  ASSERT_EQ(left.size(), 3u);
  const auto* gained = std::get_if<tk::ev::WindowFocused>(&left[0]);
  const auto* lost = std::get_if<tk::ev::WindowFocused>(&left[2]);
  ASSERT_TRUE(gained != nullptr && lost != nullptr);
  EXPECT_TRUE(gained->focused);
  EXPECT_TRUE(std::holds_alternative<tk::ev::ImeResetCompleted>(left[1]));
  EXPECT_FALSE(lost->focused);
  // The key release still goes to the application.
  ASSERT_EQ(rig.forwarded.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<tk::ev::Key>(rig.forwarded[0]));
}

TEST(DockNativeContent, UnfocusedWindowForwardsItsKeys) {
  for (const bool entry : {false, true}) {
    NativeRig rig;
    rig.through_entry = entry;  // the render entry hands them on in its result
    rig.settle();
    // The window has no focused text field, so both the key press and the text it produced belong
    // to the application. Two forwarded events mean that neither was dropped nor doubled.
    rig.to_window(tk::ev::Key{tk::Key::A, tk::Key::A, true, false, {}});
    rig.to_window(tk::ev::Text{"a"});
    rig.frame();
    EXPECT_EQ(rig.forwarded.size(), 2u) << entry;
  }
}

TEST(DockNativeContent, FocusedTextFieldKeepsItsKeysAndMarksTheWindow) {
  NativeRig rig;
  rig.viewer.text_field = true;
  rig.settle();
  rig.frame();  // the field has taken the focus
  const NativeDockInputRef input = native_dock_input_state(rig.h.ctx());
  {
    // The input state is shared and guarded by its mutex. The braces end the lock before the next
    // frames run and before the same mutex is taken again at the end of the test.
    std::lock_guard lock(input->mutex);
    EXPECT_TRUE(input->state.text_focus.contains(rig.vp().value));
  }
  rig.to_window(tk::ev::Key{tk::Key::A, tk::Key::A, true, false, {}});
  rig.to_window(tk::ev::Text{"a"});
  rig.frame();
  EXPECT_TRUE(rig.forwarded.empty());
  EXPECT_EQ(rig.viewer.text, "a");
  // Blocked: the window no longer counts as editing (the set is renewed
  // by the main window's input pass).
  rig.blocked = true;
  tk::RawInput main_pass;
  // This empties the set of editing windows for a new pass, and the frame after it lets each
  // window enter itself again. Run the other way round, the check would not show whether a blocked
  // window enters itself.
  native_input_hook(rig.h.ctx(), ViewportId::root(), main_pass);
  rig.frame();
  std::lock_guard lock(input->mutex);
  EXPECT_FALSE(input->state.text_focus.contains(rig.vp().value));
}

TEST(DockNativeContent, DroppedFilesGoToThePanelUnderThePointerOrTheTitlePanel) {
  NativeRig rig;
  rig.settle();
  // No pointer was ever sent into this window, so the target falls back to the panel in the title.
  // Both files arrive in one frame and make a single drop that lists them in order.
  rig.win().drops = {{"/tmp/a.png"}, {"/tmp/b.png"}};
  rig.frame();
  ASSERT_EQ(rig.file_drops.size(), 1u);
  EXPECT_EQ(rig.file_drops[0].dropped, (std::vector<std::string>{"/tmp/a.png", "/tmp/b.png"}));
  EXPECT_EQ(rig.file_drops[0].target, P::Console);
  EXPECT_EQ(rig.file_drops[0].tree, 7u);
  EXPECT_EQ(rig.file_drops[0].viewport, rig.vp().value);
  // The fake hands out the same list in each frame until it is emptied, so without this line the
  // files would count as dropped again.
  rig.win().drops.clear();
  rig.frame();
  EXPECT_TRUE(rig.file_drops.empty());
}

TEST(DockNativeContent, EmbeddedWindowReportsNothingButStillCloses) {
  NativeRig rig;
  rig.native = false;
  rig.frame();
  EXPECT_TRUE(rig.reports.empty());
  EXPECT_TRUE(rig.in_area.empty());  // the tree is still handled as a native one
  // Drawn at its desktop place in the main window (the host's origin is 0,0).
  rig.h.move({900 + 404, 120 + 9});
  rig.frame();
  rig.h.press({900 + 404, 120 + 9}).release({900 + 404, 120 + 9});
  rig.frame();
  EXPECT_EQ(rig.count(DockOpKind::CloseWindow), 1u);
  // There is no OS window here, so sent() reads the main window's log: an embedded window must not
  // start a system resize of the main window either.
  EXPECT_TRUE(rig.sent<tk::vc::BeginResize>().empty());
}

// ---------------------------------------------------------------------------
// One native window

TEST(DockNativeWindow, UndoMovesTheWindowInOneFrameAndFeedsNoOldRectangle) {
  NativeRig rig;
  rig.settle();
  // Changes the layout behind the window's back, as an undo does. The OS window still reports its
  // old place, and the layout has to win over it.
  rig.layout.floating[0].native = Rect{300, 200, 500, 400};
  rig.frame();
  const auto& sent = rig.win().sent;
  // Exactly one size and one position, with the size first. Both go out in a single frame, so the
  // move needs no second round.
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_TRUE(std::holds_alternative<tk::vc::InnerSize>(sent[0]));
  ASSERT_TRUE(std::holds_alternative<tk::vc::OuterPosition>(sent[1]));
  EXPECT_EQ(std::get<tk::vc::InnerSize>(sent[0]).size, (tk::Vec2{500, 400}));
  EXPECT_EQ(std::get<tk::vc::OuterPosition>(sent[1]).pos, (tk::Vec2{300, 200}));
  // The OS window is slow to follow: the layout is not fed its old place.
  for (int i = 0; i < 20; ++i) rig.frame();  // 1/3 s
  for (const DockOp& op : rig.ops)
    if (op.kind == DockOpKind::SetNativeRect) {
      // Writing the reported rectangle back now would overwrite the restored place and so cancel
      // the undo.
      EXPECT_NE(op.native, (Rect{900, 120, 420, 320}));
    }
}

TEST(DockNativeWindow, FramePlacedWhereContentWasAskedIsCorrectedOnce) {
  NativeRig rig;
  rig.settle({4, 22});
  rig.layout.floating[0].native = Rect{300, 200, 420, 320};
  rig.frame();
  ASSERT_EQ(rig.sent<tk::vc::OuterPosition>().size(), 1u);
  // The content is wanted at (300, 200), so the frame's corner goes (4, 22) up and left of it, to
  // (296, 178).
  EXPECT_EQ(rig.sent<tk::vc::OuterPosition>()[0].pos, (tk::Vec2{296, 178}));
  // The window manager put the outer frame at the asked content position.
  rig.place({304, 222, 420, 320}, {4, 22});
  // The content was found at (304, 222), off by the frame's thickness, so the position is sent
  // once more. The fake stays where it is through three frames, and a correction repeated in each
  // would raise the count above 2.
  rig.frame();
  rig.frame();
  rig.frame();
  const auto pos = rig.sent<tk::vc::OuterPosition>();
  ASSERT_EQ(pos.size(), 2u);
  EXPECT_EQ(pos[1].pos, (tk::Vec2{296, 178}));
}

TEST(DockNativeWindow, MinimizedTabRootGetsTheCollapsedHeightAndRestores) {
  NativeRig rig;
  rig.settle();
  // A height of 30 for the tab bar makes the collapsed window 30 + 18 = 48 points high. Minimum
  // and maximum then share that height, which pins it, while the width stays free from 160 up.
  rig.style.tab_bar_height = 30;
  rig.layout.floating[0].minimized = true;
  rig.frame();
  auto mins = rig.sent<tk::vc::MinInnerSize>();
  auto maxs = rig.sent<tk::vc::MaxInnerSize>();
  ASSERT_EQ(mins.size(), 1u);
  ASSERT_EQ(maxs.size(), 1u);
  EXPECT_EQ(mins[0].size, (tk::Vec2{160, 48}));
  EXPECT_EQ(maxs[0].size, (tk::Vec2{1000000, 48}));
  EXPECT_EQ(rig.sent<tk::vc::InnerSize>().back().size, (tk::Vec2{420, 48}));
  // The next checks expect one minimum size again, so the commands of the collapse have to go
  // first.
  rig.win().sent.clear();
  rig.layout.floating[0].minimized = false;
  rig.frame();
  mins = rig.sent<tk::vc::MinInnerSize>();
  maxs = rig.sent<tk::vc::MaxInnerSize>();
  ASSERT_EQ(mins.size(), 1u);
  // Back to the usual least size of 160 x 100. The infinite maximum lifts the limit on the height;
  // with the old one the window could not grow past 48.
  EXPECT_EQ(mins[0].size, (tk::Vec2{160, 100}));
  EXPECT_TRUE(std::isinf(maxs[0].size.x) && std::isinf(maxs[0].size.y));
}

TEST(DockNativeWindow, OsCloseIsRefusedWhileBlocked) {
  NativeRig rig;
  rig.settle();
  rig.blocked = true;
  // The fake never takes the request back, so it is still there in the frame after the block ends.
  // The same request that was refused then closes the window.
  rig.win().info.close_requested = true;
  rig.frame();
  EXPECT_EQ(rig.sent<tk::vc::CancelClose>().size(), 1u);
  EXPECT_EQ(rig.count(DockOpKind::CloseWindow), 0u);
  rig.blocked = false;
  rig.win().sent.clear();
  rig.frame();
  EXPECT_TRUE(rig.sent<tk::vc::CancelClose>().empty());
  EXPECT_EQ(rig.count(DockOpKind::CloseWindow), 1u);
}

TEST(DockNativeWindow, UnlistedMonitorOfKnownSizeForgetsTheMonitor) {
  NativeRig rig;
  rig.settle();
  rig.layout.floating[0].monitor = Monitor{"A", {0, 0, 1920, 1080}, 1.0f};
  // The application's list is now empty, while the window system reports the window on B. The
  // layout still remembers A, so the operation has to clear the monitor and record B's size, 2560
  // x 1440, in its place.
  rig.monitors.clear();
  rig.monitor_infos = {tk::MonitorInfo{"B", desk(0, 0, 2560, 1440), desk(0, 0, 2560, 1440), 1.0f}};
  rig.win().info.monitor = "B";
  rig.ops.clear();
  rig.frame();
  const auto it = std::find_if(rig.ops.begin(), rig.ops.end(), [](const DockOp& o) { return o.kind == DockOpKind::SetMonitor; });
  ASSERT_NE(it, rig.ops.end());
  EXPECT_FALSE(it->monitor);
  EXPECT_EQ(it->monitor_size, (std::array<float, 2>{2560, 1440}));
}

TEST(DockNativeWindow, SettledWindowSendsNothing) {
  NativeRig rig;
  rig.settle({4, 22});
  // The layout already holds the monitor and the rectangle the window has, so there is nothing to
  // write. Any command or operation in the two frames would come from a dock that repeats itself
  // without a change.
  rig.layout.floating[0].monitor = rig.monitors[0];
  rig.layout.floating[0].rect = {900, 120, 420, 320};
  rig.frame();
  rig.frame();
  EXPECT_TRUE(rig.win().sent.empty());
  EXPECT_TRUE(rig.ops.empty());
}

// ---------------------------------------------------------------------------
// The driver

TEST(DockNativeDriver, WaylandWaitsForTheMainWindowPosition) {
  NativeRig rig;
  rig.windows[ViewportId::root()].info.outer_rect.reset();
  // Index 0 is asked before the position is known, 1 while it is known and 2 after it was lost
  // again.
  bool answers[3] = {};
  const auto ask = [&](int i) {
    rig.h.step([&](tk::Context& c) {
      FakeFrame host(rig.h, rig.windows, ViewportId::root(), true, rig.monitor_infos);
      // Each question gets a new context, so the knowledge that the position was once there has to
      // be kept outside it, or the third answer would be true again.
      DockRenderCtx ctx;
      ctx.id = kDock;
      ctx.frame = &host;
      answers[i] = native_windows_unavailable(ctx, c, DisplayServer::Wayland);
    });
  };
  ask(0);
  rig.windows[ViewportId::root()].info.outer_rect = desk(0, 0, 1600, 900);
  ask(1);
  rig.windows[ViewportId::root()].info.outer_rect.reset();
  ask(2);
  EXPECT_TRUE(answers[0]);
  EXPECT_FALSE(answers[1]);
  EXPECT_FALSE(answers[2]);  // once known, on for the run
}

TEST(DockNativeDriver, LevelFollowsActivityAndReturnRaisesOneWindowPerFrame) {
  NativeRig rig;
  rig.layout.floating.push_back(window(tabs({P::Library}), 8, {100, 100, 420, 320}));
  rig.layout.floating.push_back(window(tabs({P::Properties}), 9, {200, 200, 420, 320}));
  // Library and Properties, trees 8 and 9, get the normal level. Console in tree 7 is left out and
  // stays on top while the application is active.
  rig.viewer.normal_level = {P::Library, P::Properties};
  rig.frame();
  EXPECT_EQ(rig.windows[ViewportId{rig.pairs[0].second}].builder.level, tk::WindowLevel::AlwaysOnTop);
  // Away: the main window and every native window lose the focus.
  rig.h.set_frame_time(0.1);
  const auto away = [&] {
    rig.h.push(tk::ev::WindowFocused{false});
    rig.frame();
  };
  away();  // 1/60 s away
  away();  // 0.1 more
  away();  // 0.2 more
  EXPECT_EQ(rig.windows[ViewportId{rig.pairs[0].second}].builder.level, tk::WindowLevel::AlwaysOnTop);
  // About 0.2 s away still leaves the window on top and about 0.3 s does not, so a short change of
  // focus, such as between the application's own windows, does not make the level flicker.
  away();  // 0.3 more
  EXPECT_EQ(rig.windows[ViewportId{rig.pairs[0].second}].builder.level, tk::WindowLevel::Normal);
  for (auto& [id, w] : rig.windows) w.sent.clear();
  // A raise shows as two Level commands to one window within a frame. Reading it clears the logs
  // of all windows, so each call covers only the frames since the last one.
  const auto raised = [&] {
    std::vector<std::uint64_t> trees;
    for (const auto& [tree, viewport] : rig.pairs) {
      const auto& sent = rig.windows[ViewportId{viewport}].sent;
      if (std::count_if(sent.begin(), sent.end(), [](const auto& c) { return std::holds_alternative<tk::vc::Level>(c); }) == 2)
        trees.push_back(tree);
    }
    for (auto& [id, w] : rig.windows) w.sent.clear();
    return trees;
  };
  // Has to be asked before raised(), which clears the main window's log along with the others.
  const auto main_raised = [&] {
    const auto& sent = rig.windows[ViewportId::root()].sent;
    return std::count_if(sent.begin(), sent.end(), [](const auto& c) { return std::holds_alternative<tk::vc::Level>(c); }) == 2;
  };
  // Back to front: the windows opened after the main window lie in front of
  // it, and the main window, focused again, came to the front.
  rig.frame();
  EXPECT_EQ(raised(), (std::vector<std::uint64_t>{8}));
  rig.frame();
  EXPECT_EQ(raised(), (std::vector<std::uint64_t>{9}));
  rig.frame();
  EXPECT_TRUE(main_raised());
  EXPECT_TRUE(raised().empty());
  rig.frame();
  EXPECT_FALSE(main_raised());
  EXPECT_TRUE(raised().empty());
}

TEST(DockNativeDriver, StackingDecidesWhichWindowsLieInFrontOfTheMainWindow) {
  NativeRig rig;
  rig.viewer.normal_level = {P::Console};
  rig.settle();
  // Opened after the main window got the focus: in front of it.
  rig.frame();
  ASSERT_EQ(rig.rects.size(), 1u);
  // The count takes in the windows that lie over the main window and can hide it from the pointer;
  // here that is Console's window, although its level is normal.
  EXPECT_EQ(rig.in_front, 1u);
  // A press in the main window raises it over the normal-level window.
  rig.h.push(tk::ev::PointerButton{{10, 10}, tk::PointerButton::Primary, true, {}});
  rig.frame();
  rig.h.push(tk::ev::PointerButton{{10, 10}, tk::PointerButton::Primary, false, {}});
  rig.frame();
  EXPECT_EQ(rig.in_front, 0u);
  // The window reports the focus: in front again.
  rig.win().info.focused = true;
  rig.frame();
  rig.frame();
  EXPECT_EQ(rig.in_front, 1u);
  // An always-on-top window is in front whatever the order.
  rig.viewer.normal_level.clear();
  rig.win().info.focused = false;
  rig.h.push(tk::ev::PointerButton{{10, 10}, tk::PointerButton::Primary, true, {}});
  rig.frame();
  // The press is the same one that put the main window in front before. Now Console is no longer
  // in normal_level, so its level outweighs the order.
  EXPECT_EQ(rig.in_front, 1u);
  ASSERT_TRUE(rig.main_rect);
  EXPECT_EQ(*rig.main_rect, (ScreenRect{0, 0, 1600, 900}));
}

TEST(DockNativeDriver, EscapeInANativeWindowCancelsAMainAreaDragOnce) {
  NativeRig rig;
  rig.settle();
  auto& data = rig.h.ctx().data();
  // A tab of the main area is being dragged, its button held.
  rig.h.push(tk::ev::PointerMoved{{100, 100}});
  rig.h.push(tk::ev::PointerButton{{100, 100}, tk::PointerButton::Primary, true, {}});
  // Here frame() runs the driver without the main dock area, so no real tab drag could begin
  // there; its state is stored by hand. The button pressed just before has to stay down, as a drag
  // without it would end anyway.
  data.insert(panel_drag_key(kDock), PanelDrag{{0, 0, 100, 20}, {100, 100}, {100, 100}, P::Explorer, false});
  rig.frame();
  rig.to_window(tk::ev::Key{tk::Key::Escape, tk::Key::Escape, true, false, {}});
  rig.frame();
  EXPECT_FALSE(rig.win().escape_left);  // the window took the key
  // The window cannot end a drag of the main area itself. It leaves this flag, and the drag is
  // gone after the next frame.
  EXPECT_NE(data.get<bool>(dock_cancel_flag_key(kDock)), nullptr);
  rig.frame();
  EXPECT_EQ(data.get<PanelDrag>(panel_drag_key(kDock)), nullptr);  // the drag ended
  rig.h.push(tk::ev::PointerButton{{100, 100}, tk::PointerButton::Primary, false, {}});
  rig.frame();
  // The flag goes once the button is up. If it stayed, it would cancel the window move that
  // follows.
  EXPECT_EQ(data.get<bool>(dock_cancel_flag_key(kDock)), nullptr);
  // A later window move is not cancelled by it.
  rig.press_strip({100, 9});
  rig.move_in_window({200, 50});
  EXPECT_NE(data.get<WindowDrag>(window_drag_key(kDock)), nullptr);
  EXPECT_FALSE(rig.sent<tk::vc::OuterPosition>().empty());
}

TEST(DockNativeDriver, FocusGoesToARequestedWindowAndBackToTheMainWindowWhenBlocked) {
  NativeRig rig;
  // Only the render entry is given `raise`, so the request would be lost with the driver alone.
  rig.through_entry = true;
  rig.settle();
  // Counts the focus commands to one window and then clears its log, so asking twice does not
  // count a command twice.
  const auto focus_sent = [&](ViewportId v) {
    const auto& sent = rig.windows[v].sent;
    const auto n = std::count_if(sent.begin(), sent.end(), [](const auto& c) { return std::holds_alternative<tk::vc::Focus>(c); });
    rig.windows[v].sent.clear();
    return n;
  };
  // The application shows Console: its window comes to the front.
  rig.raise = P::Console;
  rig.frame();
  rig.raise.reset();
  EXPECT_EQ(focus_sent(rig.vp()), 1);
  // Blocked while the window has the keyboard: the main window takes it
  // back once, 0.2 s after the block began.
  rig.win().info.focused = true;
  rig.frame();
  // Steps of 0.08 s put the first three blocked frames below 0.2 s and the fourth at 0.24 s, where
  // the focus command is due. The frame after that shows that it is not sent again.
  rig.h.set_frame_time(0.08);
  rig.blocked = true;
  for (int i = 0; i < 3; ++i) rig.frame();  // 0, 0.08 and 0.16 s into the block
  EXPECT_EQ(focus_sent(ViewportId::root()), 0);
  rig.frame();
  EXPECT_EQ(focus_sent(ViewportId::root()), 1);
  rig.frame();
  EXPECT_EQ(focus_sent(ViewportId::root()), 0);
  // While blocked a requested window stays where it is.
  rig.raise = P::Console;
  rig.frame();
  EXPECT_EQ(focus_sent(rig.vp()), 0);
}

TEST(DockNativeDriver, SplitIdsAndCleanUp) {
  NativeRig rig;
  rig.layout.floating.push_back(window(tabs({P::Library}), 7, {100, 100, 420, 320}));  // the same tree id
  rig.layout.floating.push_back(window(tabs({P::Graph}), 9, {200, 200, 420, 320}));    // not floatable
  rig.frame();
  EXPECT_TRUE(rig.windows_on);
  // Only Console and Library get an OS window. They share tree id 7, so the viewport ids have to
  // differ in some other way, or both trees would draw into one window. Graph, at index 2, stays
  // in the dock area.
  ASSERT_EQ(rig.pairs.size(), 2u);
  EXPECT_NE(rig.pairs[0].second, rig.pairs[1].second);
  EXPECT_EQ(rig.in_area, (std::vector<std::size_t>{2}));
  EXPECT_EQ(rig.rects.size(), 2u);
  // Off: every tree is drawn in the area.
  rig.mode = 0;
  rig.frame();
  EXPECT_EQ(rig.in_area, (std::vector<std::size_t>{0, 1, 2}));
  rig.mode = 1;
  rig.frame();
  // A removed tree leaves the routing list at once, its record a frame later.
  const ViewportId gone{rig.pairs[1].second};
  const tk::Id record = native_window_record_key(kDock, gone);
  EXPECT_NE(rig.h.ctx().data().get<NativeWindowRecord>(record), nullptr);
  // Index 1 is Library, the second of the two trees with id 7. Console's tree has the same id and
  // must keep its window, which leaves one rectangle in the list.
  rig.layout.floating.erase(rig.layout.floating.begin() + 1);
  rig.frame();
  EXPECT_EQ(rig.rects.size(), 1u);
  EXPECT_EQ(rig.h.ctx().data().get<NativeWindowRecord>(record), nullptr);
}

}  // namespace docking_native_test
}  // namespace vrell
