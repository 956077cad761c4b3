// The pointer as a user's mouse, touchpad or tablet drives it: real X input
// through xdotool on the scenario's own X server. A quick right click
// (press and release at once) opens the context menu of the canvas, of a
// node, of an Explorer row and of a tab; a press that comes with a jump of
// the pointer lands where it was made, and a drag as quick as one call
// carries a library entry onto the canvas; a tab dragged out of the window
// with the mouse tears off into a floating window.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace pointer_input_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

using Box = ScreenBox;

// The first widget labelled `label` (ui.inspect's "widgets").
std::optional<Box> widget(App& app, const std::string& label, const std::string& role = {}) {
  const Json report = app.ok("ui.inspect", json_object({{"widgets", Json(JsonArray{Json(label)})}}));
  const Json* list = report.get("widgets");
  if (list == nullptr || list->if_array() == nullptr) return std::nullopt;
  for (const Json& w : *list->if_array())
    if (role.empty() || string_or_empty(w.get("role")) == role) return box_of(w.get("rect"));
  return std::nullopt;
}

struct Scene {
  std::unique_ptr<App> app;
  Box win;
  Json report;
  Box view;
};

// The program with the atomic sample graph, its window found on the screen.
std::optional<Scene> scene(const AppOptions& options = {}) {
  Scene s;
  s.app = launch(options);
  if (s.app == nullptr) return std::nullopt;
  s.app->ok("command.run", json_object({{"id", Json("file.newAtomicSample")}, {"params", olv::JsonObject()}}));
  s.app->settle();
  s.report = s.app->inspect_settled();
  const std::optional<Box> w = main_window(s.app->pid());
  const std::optional<Box> v = box_of(s.report.get("graphView"));
  if (!w || !v) {
    ADD_FAILURE() << "no main window or graph view";
    return std::nullopt;
  }
  s.win = *w;
  s.view = *v;
  return s;
}

// An empty spot of the canvas, 40 points clear of every node.
std::optional<std::pair<double, double>> empty_spot(const Scene& s) {
  for (double y = s.view.y + 40.0; y < s.view.y + s.view.h - 40.0; y += 20.0)
    for (double x = s.view.x + 40.0; x < s.view.x + s.view.w - 40.0; x += 20.0) {
      bool clear = true;
      for (const Json& n : *s.report.get("nodes")->if_array()) {
        const Box b = *box_of(n.get("rect"));
        clear = clear && !(x >= b.x - 40 && x <= b.x + b.w + 40 && y >= b.y - 40 && y <= b.y + b.h + 40);
      }
      if (clear) return std::pair{x, y};
    }
  return std::nullopt;
}

// A quick right click opens every context menu; a click on the canvas and
// the Menu key right after it open the canvas's menu at the pointer, inside
// the window.
TEST(OlvenicPointer, AQuickRightClickOpensEveryContextMenu) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::optional<Scene> s = scene();
  ASSERT_TRUE(s);
  App& app = *s->app;
  const std::optional<std::pair<double, double>> spot = empty_spot(*s);
  ASSERT_TRUE(spot);
  const JsonArray& nodes = *s->report.get("nodes")->if_array();
  ASSERT_FALSE(nodes.empty());
  const Box node = *box_of(nodes[0].get("rect"));
  const std::optional<Box> row = widget(app, "Atomic_sample", "tree item");
  const std::optional<Box> tab = widget(app, "Library", "tab");
  ASSERT_TRUE(row) << "no Explorer row of the sample package";
  ASSERT_TRUE(tab) << "no Library tab";
  struct Target {
    const char* name;
    double x, y;
  };
  const std::vector<Target> targets = {{"the empty canvas", spot->first, spot->second},
                                       {"a node", node.cx(), node.cy()},
                                       {"an Explorer row", row->cx(), row->cy()},
                                       {"a tab", tab->cx(), tab->cy()}};
  for (const Target& t : targets) {
    SCOPED_TRACE(t.name);
    // Press and release in one go: both reach the program in one frame.
    at(s->win, t.x, t.y, "click 3");
    EXPECT_TRUE(settle_until(app, [&] { return open_menus(app).size() == 1; })) << "no context menu";
    (void)keep(app.screenshot(), std::string("menu on ") + t.name);
    xdotool("key Escape");
    EXPECT_TRUE(settle_until(app, [&] { return open_menus(app).empty(); })) << "Escape left the menu open";
  }
  at(s->win, spot->first, spot->second, "click 1 key Menu");
  ASSERT_TRUE(settle_until(app, [&] { return open_menus(app).size() == 1; })) << "the Menu key opened no menu";
  const ScreenBox menu = open_menus(app).front();
  EXPECT_NEAR(menu.x, spot->first, 1.0);
  EXPECT_TRUE(menu.x >= 0 && menu.y >= 0 && menu.x + menu.w <= s->win.w && menu.y + menu.h <= s->win.h)
      << menu.x << "," << menu.y << " " << menu.w << "x" << menu.h;
  (void)keep(app.screenshot(), "canvas menu by the Menu key");
  xdotool("key Escape");
  EXPECT_TRUE(settle_until(app, [&] { return open_menus(app).empty(); }));
}

TEST(OlvenicPointer, APressThatComesWithAJumpLandsWhereItWasMade) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::optional<Scene> s = scene();
  ASSERT_TRUE(s);
  App& app = *s->app;
  const std::optional<std::pair<double, double>> spot = empty_spot(*s);
  ASSERT_TRUE(spot);
  // Clicks on empty canvas first: nothing selected.
  at(s->win, spot->first, spot->second, "click 1");
  ASSERT_TRUE(settle_until(app, [&] {
    const Json report = app.inspect();
    return report.get("selection")->if_array()->empty();
  }));
  // The pointer jumps onto a node and presses there in the same call.
  const JsonArray& nodes = *s->report.get("nodes")->if_array();
  const Json& target = nodes[nodes.size() / 2];
  const Box node = *box_of(target.get("rect"));
  at(s->win, node.cx(), node.cy(), "click 1");
  EXPECT_TRUE(settle_until(app, [&] {
    const Json report = app.inspect();
    const JsonArray& sel = *report.get("selection")->if_array();
    return sel.size() == 1 && sel[0].as_u64() == target.get("id")->as_u64();
  })) << "the press missed the node it jumped onto";

  // A middle drag that starts with a jump pans by the drag alone.
  const auto camera = [&] {
    const Json report = app.inspect();
    return *report.get("state")->get("graphCamera");
  };
  const Json before = camera();
  at(s->win, spot->first + 200, spot->second + 80);
  app.settle();
  at(s->win, spot->first, spot->second, "mousedown 2");
  app.settle();
  at(s->win, spot->first + 100, spot->second, "mouseup 2");
  ASSERT_TRUE(settle_until(app, [&] { return !(camera() == before); }));
  app.settle();
  const Json after = camera();
  const double zoom = number_or_nan(*after.get("zoom"));
  const JsonArray& p0 = *before.get("pan")->if_array();
  const JsonArray& p1 = *after.get("pan")->if_array();
  EXPECT_NEAR((number_or_nan(p0[0]) - number_or_nan(p1[0])) * zoom, 100.0, 1.0);
  EXPECT_NEAR((number_or_nan(p0[1]) - number_or_nan(p1[1])) * zoom, 0.0, 1.0);

  // A drag as quick as one call (the press, the moves and the release at
  // once) carries a library entry onto the canvas.
  app.ok("ui.set", json_object({{"librarySearch", Json("blur")}}));
  app.settle();
  const std::optional<Box> tile = widget(app, "Blur", "button");
  ASSERT_TRUE(tile);
  const auto nodes_now = [&] { return app.inspect().get("nodes")->if_array()->size(); };
  const std::size_t count = nodes_now();
  const auto screen = [&](double x, double y) {
    return std::to_string(static_cast<int>(std::lround(s->win.x + x))) + " " +
           std::to_string(static_cast<int>(std::lround(s->win.y + y)));
  };
  at(s->win, tile->cx(), tile->cy(),
     "mousedown 1 mousemove " + screen((tile->cx() + spot->first) / 2, (tile->cy() + spot->second) / 2) +
         " mousemove " + screen(spot->first, spot->second) + " mouseup 1");
  EXPECT_TRUE(settle_until(app, [&] { return nodes_now() == count + 1; })) << "the quick drag added no node";
}

TEST(OlvenicPointer, ATabDraggedOutOfTheWindowWithTheMouseTearsOff) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // Panels torn off go into windows of their own.
  AppOptions options;
  options.env["OLVENIC_NATIVE_WINDOWS"] = "1";
  std::optional<Scene> s = scene(options);
  ASSERT_TRUE(s);
  App& app = *s->app;
  const std::optional<Box> tab = widget(app, "Library", "tab");
  ASSERT_TRUE(tab);
  const auto floating = [&] {
    const Json report = app.inspect();
    const Json* layout = report.get("state")->get("dock")->get("layout");
    const JsonArray* list = layout != nullptr && layout->get("floating") ? layout->get("floating")->if_array() : nullptr;
    return list != nullptr ? list->size() : 0u;
  };
  ASSERT_EQ(floating(), 0u);
  // Pressed on the tab, dragged in steps past the window's left edge
  // (the window starts at the screen's left, so the drag ends at x -60
  // in window points: outside it), released there.
  at(s->win, tab->cx(), tab->cy(), "mousedown 1");
  app.settle();
  for (int i = 1; i <= 6; ++i) {
    at(s->win, tab->cx() + 20.0 * i, tab->cy() + 30.0 * i);
    app.settle();
  }
  // Below the window's bottom edge (the screen is taller than the window).
  at(s->win, tab->cx() + 140.0, s->win.h + 60.0);
  app.settle();
  app.settle();
  (void)keep(app.screenshot(), "dragging");
  xdotool("mouseup 1");
  EXPECT_TRUE(settle_until(app, [&] { return floating() == 1u; })) << "the tab was not torn off";
  (void)keep(app.screenshot(), "torn_off");
}

// Without a window manager a panel's own window takes the keyboard focus
// when it opens; a click on the main window's canvas still selects the
// node under it (and gives the main window the focus back).
TEST(OlvenicPointer, AfterAPanelOpensItsOwnWindowTheCanvasTakesClicks) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppOptions options;
  options.env["OLVENIC_NATIVE_WINDOWS"] = "1";
  std::optional<Scene> s = scene(options);
  ASSERT_TRUE(s);
  App& app = *s->app;
  app.ok("ui.menu.invoke", json_object({{"id", Json("ui.view.console")}}));
  ASSERT_TRUE(settle_until(app, [&] {
    return !shell_output("xdotool search --all --pid " + std::to_string(app.pid()) + " --name '^Console$' 2>/dev/null")
                .empty();
  })) << "the Console did not open a window of its own";
  const std::string console =
      shell_output("xdotool search --all --pid " + std::to_string(app.pid()) + " --name '^Console$' 2>/dev/null");
  xdotool("windowfocus --sync " + console.substr(0, console.find('\n')));
  app.settle();
  const JsonArray& nodes = *s->report.get("nodes")->if_array();
  const Json& target = nodes[nodes.size() / 2];
  const Box node = *box_of(target.get("rect"));
  at(s->win, node.cx(), node.cy(), "click 1");
  EXPECT_TRUE(settle_until(app, [&] {
    const Json report = app.inspect();
    const JsonArray& sel = *report.get("selection")->if_array();
    return sel.size() == 1 && sel[0].as_u64() == target.get("id")->as_u64();
  })) << "the canvas ignored the click";
}

// Real keys on a value field: Enter commits the typed value and hands the
// keyboard back, so Ctrl+Z undoes the change in the document and
// Ctrl+Shift+Z (as Ctrl+Y) redoes it.
TEST(OlvenicPointer, EnterCommitsAFieldAndUndoAndRedoGoToTheDocument) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  std::optional<Scene> s = scene();
  ASSERT_TRUE(s);
  App& app = *s->app;
  // The sample's Blur (node 6).
  std::optional<Box> blur;
  for (const Json& n : *s->report.get("nodes")->if_array())
    if (n.get("id")->as_u64() == 6) blur = box_of(n.get("rect"));
  ASSERT_TRUE(blur) << "no Blur node on the canvas";
  at(s->win, blur->cx(), blur->cy(), "click 1");
  app.settle();
  // The Random seed row: its text field and its slider, which shows the
  // document's value.
  const auto seed = [&](const std::string& role) {
    const Json report = app.ok("ui.inspect", json_object({{"widgets", Json(JsonArray{Json("Random seed")})}}));
    for (const Json& w : *report.get("widgets")->if_array())
      if (string_or_empty(w.get("role")) == role) return std::pair{string_or_empty(w.get("value")), box_of(w.get("rect"))};
    return std::pair{std::string(), std::optional<Box>()};
  };
  ASSERT_TRUE(settle_until(app, [&] { return seed("text input").second.has_value(); })) << "no Random seed field";
  const std::string before = seed("slider").first;
  const Box field = *seed("text input").second;
  at(s->win, field.cx(), field.cy(), "click 1");
  app.settle();
  xdotool("key ctrl+a type 7");
  app.settle();
  xdotool("key Return");
  ASSERT_TRUE(settle_until(app, [&] { return seed("slider").first == "7"; })) << "Enter did not commit 7";
  xdotool("key ctrl+z");
  EXPECT_TRUE(settle_until(app, [&] { return seed("slider").first == before; })) << "Ctrl+Z did not undo in the document";
  xdotool("key ctrl+shift+z");
  EXPECT_TRUE(settle_until(app, [&] { return seed("slider").first == "7"; })) << "Ctrl+Shift+Z did not redo";
  xdotool("key ctrl+z");
  ASSERT_TRUE(settle_until(app, [&] { return seed("slider").first == before; }));
  xdotool("key ctrl+y");
  EXPECT_TRUE(settle_until(app, [&] { return seed("slider").first == "7"; })) << "Ctrl+Y did not redo";
}

#endif

}  // namespace pointer_input_test
