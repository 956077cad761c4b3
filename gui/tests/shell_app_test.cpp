/*
 * Drives the application shell frame by frame through a headless harness and checks what it leaves
 * behind: session state, window flags, painted records and the viewport commands sent to the
 * frame. Most tests build an `AppFixture`, change preferences or push input, run frames, then look
 * at the result. Changes made between frames take effect when the next frame runs, which is why
 * `idle` calls separate a change from its check. Sent commands pile up in the test frame until
 * cleared, so expected counts cover the fixture's whole life so far.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/sbs_library.hpp"
#include "gui/control/control_methods.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/app_frame.hpp"
#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/testing/test_frame.hpp"

namespace olv::gui {
namespace shell_app_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;

// Starts from an empty string, so the result is exactly what the append function adds.
std::string main_window_title(bool package_open, std::string_view package_name, bool modified) {
  std::string title;
  append_main_window_title(title, package_open, package_name, modified);
  return title;
}

// The package name "p" shows up again in the window titles expected below.
Session one_graph_session() {
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("a"));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// One app in a 1600 by 960 window, which the pointer coordinates and toast positions in the tests
// rely on.
struct AppFixture {
  tk::testing::Harness h{{1600.f, 960.f}};
  tk::testing::TestFrame frame;
  OlvenicApp app{one_graph_session(), UiState{}};
  // Each inner list of events is one frame. All its events are queued before the frame runs, and
  // `app_update` comes before `app_ui` within it.
  void frames(const tk::testing::Script& s) {
    for (const auto& events : s) {
      for (const tk::Event& e : events) h.push(e);
      tk::testing::run_frame(h, frame, [&](tk::Context& ctx, tk::Frame& f) {
        app_update(app, ctx, f);
        app_ui(app, ctx, f);
      });
    }
  }
  // Builds a script of n empty event lists, so n frames run without input.
  void idle(int n = 1) { frames(tk::testing::Script(static_cast<std::size_t>(n))); }
  // Dispatches inside a harness step of its own, without `app_update` or `app_ui`; a test that
  // needs the shell to react must run a frame afterwards. The params must be valid JSON, since the
  // parse result is dereferenced unchecked.
  Json call(std::string_view method, std::string_view params = "{}") {
    Json reply;
    h.step([&](tk::Context& ctx) { reply = control_dispatch(app, ctx, frame, method, *parse_json(params)); });
    return reply;
  }
  std::size_t undo_steps() const { return app.session.package.history.undo.size(); }
};

TEST(AppShellFrame, MenuListAndInvokeFollowTheGate) {
  AppFixture f;
  f.idle(2);
  const Json list = f.call("ui.menu.list");
  const Json* rows = list.get("result");
  ASSERT_TRUE(rows && rows->is_array()) << json_text(list);
  EXPECT_EQ(rows->if_array()->size(), 58u);
  EXPECT_EQ(json_text((*rows->if_array())[0]),
            R"({"enabled":true,"id":"ui.newGraph","implemented":true,"label":"Graph...","menu":"File","shortcut":"Ctrl+N","submenu":"New"})");

  // Ctrl+N opens the New graph window, which then holds every menu item.
  f.frames(script::key(tk::Key::N, tk::Modifiers::with_ctrl()));
  EXPECT_TRUE(f.app.ui_state.windows.new_graph);
  EXPECT_EQ(json_text(f.call("ui.menu.invoke", R"({"id":"file.save"})")),
            json_text(control_error_reply("menu item `file.save` cannot run while a dialog is open")));
  // Closing the window releases the gate; otherwise the next call would get the dialog error and
  // not the one for an unimplemented id.
  f.app.ui_state.windows.new_graph = false;
  EXPECT_EQ(json_text(f.call("ui.menu.invoke", R"({"id":"u."})")),
            json_text(control_error_reply("menu item `u.` is not implemented")));

  EXPECT_EQ(f.call("ui.menu.invoke", R"({"id":"ui.quit"})").get("error"), nullptr);
  f.idle();
  EXPECT_EQ(f.frame.sent_of<tk::vc::Close>().size(), 1u);
}

TEST(AppShellFrame, PreferencesReachTheSession) {
  struct Case {
    std::uint32_t preview;
    std::optional<std::uint32_t> session;
  };
  // The session's size is held to 64..8192 and zero becomes no size at all, while the preference
  // stays as set. A new fixture per case keeps one size from leaking into the next.
  for (const Case& c : {Case{10, 64}, Case{10000, 8192}, Case{0, std::nullopt}, Case{1024, 1024}}) {
    AppFixture f;
    f.app.ui_state.prefs.preview_size = c.preview;
    f.idle();
    EXPECT_EQ(f.app.session.preview_size, c.session) << c.preview;
    EXPECT_EQ(f.app.ui_state.prefs.preview_size, c.preview) << "the preference keeps what was set";
  }
  AppFixture f;
  // The two limits behave differently: the undo limit is clamped to 1..10000 and written back to
  // the preference, but the pan limit is raised to 5 in the session alone.
  f.app.ui_state.prefs.history.undo_limit = 0;
  f.app.ui_state.prefs.camera.pan_limit = -3.f;
  f.idle();
  EXPECT_EQ(f.app.ui_state.prefs.history.undo_limit, 1u);
  EXPECT_EQ(f.app.session.undo_limit(), 1u);
  EXPECT_EQ(f.app.session.pan_limit, 5.f);
  EXPECT_EQ(f.app.ui_state.prefs.camera.pan_limit, -3.f);
  f.app.ui_state.prefs.history.undo_limit = 20000;
  f.idle();
  EXPECT_EQ(f.app.ui_state.prefs.history.undo_limit, 10000u);
  EXPECT_EQ(f.app.session.undo_limit(), 10000u);
}

// The scale is clamped to 0.5..3, so 0.2 gives 0.5 and 5 gives 3. While a pointer button is down
// the old factor stays, and the pending one is applied after the release.
TEST(AppShellFrame, InterfaceScaleWaitsForTheButton) {
  AppFixture f;
  f.app.ui_state.prefs.ui_scale = 0.2f;
  f.idle(2);
  EXPECT_FLOAT_EQ(f.h.ctx().zoom_factor(), 0.5f);
  f.frames({script::move({800, 500}), script::press({800, 500})});
  f.app.ui_state.prefs.ui_scale = 5.0f;
  f.idle(2);
  EXPECT_FLOAT_EQ(f.h.ctx().zoom_factor(), 0.5f) << "a button is held";
  f.frames({script::release({800, 500})});
  f.idle(2);
  EXPECT_FLOAT_EQ(f.h.ctx().zoom_factor(), 3.0f);
}

TEST(AppShellFrame, APointerGestureIsOneUndoStep) {
  AppFixture f;
  f.idle();
  int seed = 0;
  const auto edit = [&] {
    // A new seed each time makes every edit a real change, so the step count reflects grouping and
    // not skipped edits. ASSERT leaves just this lambda, not the test.
    ++seed;
    ASSERT_TRUE(f.app.session.dispatch_command(
        "graph.seed", *parse_json("{\"seed\": " + std::to_string(seed) + ", \"merge\": true}")));
  };
  // A 20-frame drag sends an edit each frame.
  f.frames({script::move({800, 500}), script::press({800, 500})});
  for (int i = 0; i < 20; ++i) {
    edit();
    f.frames({script::move({800.f + float(i), 500})});
  }
  f.frames({script::release({820, 500})});
  EXPECT_EQ(f.undo_steps(), 1u);
  // Two clicks, two steps; press and release in one frame close the group too.
  for (int i = 0; i < 2; ++i) {
    edit();
    f.frames({{tk::ev::PointerButton{{10, 900}, tk::PointerButton::Primary, true, {}},
               tk::ev::PointerButton{{10, 900}, tk::PointerButton::Primary, false, {}}}});
  }
  // One step from the drag plus one for each of the two clicks.
  EXPECT_EQ(f.undo_steps(), 3u);
}

TEST(AppShellFrame, TheWindowTitleNamesThePackageAndMarksUnsavedChanges) {
  EXPECT_EQ(main_window_title(false, "p", true), "Olvenic");
  EXPECT_EQ(main_window_title(true, "", false), "Olvenic");
  EXPECT_EQ(main_window_title(true, "wood", false), "wood - Olvenic");
  EXPECT_EQ(main_window_title(true, "wood", true), "*wood - Olvenic");
  // A long name shows its beginning, cut between characters.
  EXPECT_EQ(main_window_title(true, std::string(256, 'w'), false), std::string(256, 'w') + " - Olvenic");
  // Names are cut at 256 bytes, and the ellipsis is added only when something was dropped; the
  // 256-byte name above stays whole.
  EXPECT_EQ(main_window_title(true, std::string(17'000'000, 'w'), true), "*" + std::string(256, 'w') + "\u2026 - Olvenic");
  std::string arabic = "w", cut = "w";
  for (int k = 0; k < 150; ++k) arabic += "\xd8\xb9";
  // Each pair of bytes is one UTF-8 character. One "w" and 127 pairs make 255 bytes; another pair
  // would end at 257, so the cut falls one byte short of the limit.
  for (int k = 0; k < 127; ++k) cut += "\xd8\xb9";
  EXPECT_EQ(main_window_title(true, arabic, false), cut + "\u2026 - Olvenic");

  AppFixture f;
  f.idle(2);
  const auto titles = [&] {
    std::vector<std::string> out;
    for (const tk::vc::Title& t : f.frame.sent_of<tk::vc::Title>()) out.push_back(t.title);
    return out;
  };
  EXPECT_EQ(titles(), std::vector<std::string>{"p - Olvenic"});  // sent once, not every frame
  ASSERT_TRUE(f.app.session.dispatch_command("graph.seed", *parse_json(R"({"seed": 3})")));
  f.idle();
  EXPECT_EQ(titles(), (std::vector<std::string>{"p - Olvenic", "*p - Olvenic"}));
}

// The Properties tab names the selected node as its header on the canvas
// does: a graph instance by its graph, not as "graph_instance".
TEST(AppShellFrame, ThePropertiesTabNamesAGraphInstanceByItsGraph) {
  AppFixture f;
  Graph& g = f.app.session.package.document.graphs[0];
  const NodeId id = *g.add_node("graph_instance", {0.f, 0.f});
  // The instance data must exist before its fields are set. The label differs from the graph path
  // so that the tab shows which of the two was used.
  g.find_node(id)->instance.emplace();
  g.find_node(id)->instance->graph = "noises/perlin";
  g.find_node(id)->instance->cached_label = "Perlin noise";
  f.app.session.package.selection = {id};
  f.idle(2);
  const tk::AccessNode* tab = f.h.access().find_by_label("Perlin noise - Properties");
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->role, tk::AccessRole::Tab);
}

TEST(AppShellFrame, ResizeGripsOnlyWithTheOwnTitleBar) {
  const auto drag_corner = [](AppFixture& f) {
    // Starts two points inside the bottom right corner of the window.
    f.frames(script::drag({1598, 958}, {1560, 930}, 4));
    return f.frame.sent_of<tk::vc::BeginResize>();
  };
  AppFixture system;
  system.idle();
  EXPECT_TRUE(drag_corner(system).empty());
  AppFixture own;
  own.app.window_buttons = vrell::ButtonLayout{};
  own.idle();
  const auto sent = drag_corner(own);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].direction, tk::ResizeDirection::SouthEast);
  // Without this the corner's command would still be in the list and the count below would be two.
  own.frame.clear_sent();
  own.frames(script::drag({800, 2}, {800, 40}, 4));
  ASSERT_EQ(own.frame.sent_of<tk::vc::BeginResize>().size(), 1u);
  EXPECT_EQ(own.frame.sent_of<tk::vc::BeginResize>()[0].direction, tk::ResizeDirection::North);
  AppFixture maximised;
  maximised.app.window_buttons = vrell::ButtonLayout{};
  // Set before the first frame; a maximised window gets no grips even with its own title bar.
  maximised.frame.info_mut().maximized = true;
  maximised.idle();
  EXPECT_TRUE(drag_corner(maximised).empty());
}

TEST(AppShellFrame, ToastsAreStackedAtTheBottomRight) {
  AppFixture f;
  f.idle();
  push_toast(f.app.messages, f.app.session, "Saved /tmp/a.olvx", false);
  push_toast(f.app.messages, f.app.session,
             "Could not open /tmp/b.sbs: a failure long enough to wrap over more than one line of the toast", true);
  f.idle();
  const ThemeColors colors = theme_colors(f.h.ctx());
  std::vector<tk::PaintRecord> boxes;
  for (const tk::PaintRecord& r : f.h.records())
    if (r.kind == tk::PaintKind::Rect && r.stroke.width == 1.f &&
        (r.stroke.color == colors.colors[slot::accent] || r.stroke.color == colors.colors[slot::error]) &&
        r.rect.width() == 380.f)
      boxes.push_back(r);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].stroke.color, colors.colors[slot::accent]);
  EXPECT_EQ(boxes[1].stroke.color, colors.colors[slot::error]);
  // The newest toast sits lowest, 16 from the right edge and 36 from the bottom, with its maximum
  // at (1584, 924). Older ones stack above it with a gap of 4.
  EXPECT_EQ(boxes[1].rect.max, (tk::Vec2{1600.f - 16.f, 960.f - 36.f}));
  EXPECT_EQ(boxes[1].rect.min.y - boxes[0].rect.max.y, 4.f);
  EXPECT_GT(boxes[1].rect.height(), boxes[0].rect.height()) << "the long text wraps";
  // With toasts showing, the frame must ask for a repaint within a quarter second, even without
  // input.
  ASSERT_TRUE(f.h.output().repaint_after);
  EXPECT_LE(*f.h.output().repaint_after, 0.25);
  EXPECT_EQ(f.app.messages.status, f.app.messages.toasts.back().text);
}

TEST(AppShellFrame, HomeOpensAtStartWithItsPreference) {
  UiState state;
  state.prefs.show_home = true;
  // The flag starts opposite to the preference, so only `shell_start` can have set it. The second
  // call shows that it also closes the window when the preference is off.
  state.windows.home = false;
  OlvenicApp app(one_graph_session(), state);
  shell_start(app);
  EXPECT_TRUE(app.ui_state.windows.home);
  app.ui_state.prefs.show_home = false;
  shell_start(app);
  EXPECT_FALSE(app.ui_state.windows.home);
}

}  // namespace shell_app_test
}  // namespace olv::gui
