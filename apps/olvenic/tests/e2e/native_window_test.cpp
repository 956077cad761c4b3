// A floating panel in an OS window of its own: Console shown from the
// Windows menu opens a second X11 window, whose title strip moves it and
// whose close cross hides the panel again. The window system is asked
// through xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace native_window_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// The X11 windows of the program named exactly `name`.
std::vector<std::string> windows_named(pid_t pid, const std::string& name) {
  std::istringstream in(shell_output("xdotool search --all --pid " + std::to_string(pid) + " --name '^" + name +
                                     "$' 2>/dev/null"));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};
std::optional<Geometry> geometry_of(const std::string& window) {
  const std::string text = shell_output("xdotool getwindowgeometry --shell " + window);
  Geometry g;
  int found = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int v = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = v, ++found;
    if (key == "Y") g.y = v, ++found;
    if (key == "WIDTH") g.w = v, ++found;
    if (key == "HEIGHT") g.h = v, ++found;
  }
  if (found != 4) return std::nullopt;
  return g;
}

// The Console's own X11 window, waited for (empty, or more than one, when it
// does not come).
std::vector<std::string> console_window(App& app) {
  std::vector<std::string> console;
  for (int i = 0; i < 200 && console.empty(); ++i) {
    app.settle();
    console = windows_named(app.pid(), "Console");
  }
  return console;
}

// The main window: the program's wide window other than `other`.
std::optional<Geometry> main_window_besides(pid_t pid, const std::string& other) {
  std::optional<Geometry> main_geo;
  std::istringstream in(shell_output("xdotool search --all --pid " + std::to_string(pid) + " 2>/dev/null"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line != other)
      if (auto g = geometry_of(line); g && g->w > 800) main_geo = g;
  return main_geo;
}

// The stored window rectangle of the first floating tree: [x, y, w, h].
std::vector<double> native_of(App& app) {
  std::vector<double> out;
  Json report = app.inspect();
  const Json* state = report.get("state");
  const Json* dock = state != nullptr ? state->get("dock") : nullptr;
  const Json* layout = dock != nullptr ? dock->get("layout") : nullptr;
  const Json* floating = layout != nullptr ? layout->get("floating") : nullptr;
  const JsonArray* list = floating != nullptr ? floating->if_array() : nullptr;
  if (list == nullptr || list->empty()) return out;
  const Json* t = &(*list)[0];
  if (const Json* v = t->get("V1")) t = v;
  const Json* r = t->get("native");
  if (r == nullptr || r->if_array() == nullptr) return out;
  for (const Json& v : *r->if_array()) out.push_back(v.as_f64().value_or(-1));
  return out;
}

// How many pixels of the region differ between two captures by more than
// a small tolerance in any channel.
std::size_t changed_pixels(const Capture& a, const Capture& b, int x0, int y0, int x1, int y1) {
  std::size_t n = 0;
  if (a.width != b.width || a.height != b.height) return SIZE_MAX;
  for (int y = y0; y < y1 && y < static_cast<int>(a.height); ++y)
    for (int x = x0; x < x1 && x < static_cast<int>(a.width); ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (static_cast<std::size_t>(y) * a.width + static_cast<std::size_t>(x)) * 4 + c;
        if (std::abs(int(a.rgba[i]) - int(b.rgba[i])) > 8) {
          ++n;
          break;
        }
      }
  return n;
}

TEST(OlvenicNativeWindow, ConsoleOpensMovesAndClosesItsOwnWindow) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppOptions options;
  options.env["OLVENIC_NATIVE_WINDOWS"] = "1";
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  const Capture before = app->screenshot();
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.view.console"})"));
  app->settle();
  const std::vector<std::string> console = console_window(*app);
  ASSERT_EQ(console.size(), 1u) << "no X11 window named Console";
  // The main window: the program's other window.
  const std::optional<Geometry> main_geo = main_window_besides(app->pid(), console[0]);
  ASSERT_TRUE(main_geo);
  std::optional<Geometry> geo;
  for (int i = 0; i < 100; ++i) {
    app->settle();
    geo = geometry_of(console[0]);
    if (geo && geo->x == main_geo->x + 900 && geo->y == main_geo->y + 120) break;
  }
  ASSERT_TRUE(geo);
  EXPECT_EQ(geo->w, 420);
  EXPECT_EQ(geo->h, 320);
  EXPECT_EQ(geo->x - main_geo->x, 900);
  EXPECT_EQ(geo->y - main_geo->y, 120);
  const Capture shown = keep(app->screenshot(), "main_with_console_outside");
  // No in-area window where the panel would otherwise be drawn.
  EXPECT_LT(changed_pixels(before, shown, 900, 120, 1320, 440), 200u);
  {
    const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
    GoldenOptions g;
    g.region = PixelRect{0, 54, 1600, 884};  // the dock area
    g.tolerance = 6;
    g.allowed_off = 0.002;
    EXPECT_TRUE(goldens.match("native_console_outside", shown, g).matched);
  }
  const std::vector<double> start = native_of(*app);
  ASSERT_EQ(start.size(), 4u);

  // Drag the title strip by (200, 100).
  const int sx = geo->x + 100, sy = geo->y + 9;
  shell_output("xdotool mousemove " + std::to_string(sx) + " " + std::to_string(sy));
  app->settle();
  shell_output("xdotool mousedown 1");
  app->settle();
  const Geometry from = *geo;
  for (int i = 1; i <= 10; ++i) {
    shell_output("xdotool mousemove " + std::to_string(sx + 20 * i) + " " + std::to_string(sy + 10 * i));
    // The window follows before the next step, as under a hand.
    for (int k = 0; k < 50; ++k) {
      app->settle();
      const auto g = geometry_of(console[0]);
      if (g && g->x == from.x + 20 * i && g->y == from.y + 10 * i) break;
    }
  }
  shell_output("xdotool mouseup 1");
  std::vector<double> moved;
  for (int i = 0; i < 100; ++i) {
    app->settle();
    moved = native_of(*app);
    if (moved.size() == 4 && std::fabs(moved[0] - start[0] - 200) <= 1 && std::fabs(moved[1] - start[1] - 100) <= 1)
      break;
  }
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_NEAR(moved[0] - start[0], 200, 1);
  EXPECT_NEAR(moved[1] - start[1], 100, 1);
  geo = geometry_of(console[0]);
  ASSERT_TRUE(geo);

  // The close cross: 16 points left of the right edge, 9 below the top.
  shell_output("xdotool mousemove " + std::to_string(geo->x + geo->w - 16) + " " + std::to_string(geo->y + 9));
  app->settle();
  shell_output("xdotool click 1");
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    app->settle();
    gone = windows_named(app->pid(), "Console").empty();
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(native_of(*app).empty());
  keep(app->screenshot(), "console_closed");
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
// The longest horizontal run of one saturated colour (a drop outline is a
// straight accent-coloured line as wide as the window it shows; nothing
// else of the window is that long and that colourful).
std::size_t longest_coloured_run(const Capture& shot) {
  std::size_t best = 0;
  for (std::uint32_t y = 0; y < shot.height; ++y) {
    std::size_t run = 0;
    for (std::uint32_t x = 0; x < shot.width; ++x) {
      const std::uint8_t* p = &shot.rgba[(std::size_t{y} * shot.width + x) * 4];
      const std::uint8_t* q = x > 0 ? p - 4 : p;
      const bool coloured = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 60;
      run = coloured && (run == 0 || (p[0] == q[0] && p[1] == q[1] && p[2] == q[2])) ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

std::size_t floating_trees(App& app) {
  const Json report = app.inspect();
  const Json* state = report.get("state");
  const Json* dock = state != nullptr ? state->get("dock") : nullptr;
  const Json* layout = dock != nullptr ? dock->get("layout") : nullptr;
  const Json* floating = layout != nullptr ? layout->get("floating") : nullptr;
  const JsonArray* list = floating != nullptr ? floating->if_array() : nullptr;
  return list != nullptr ? list->size() : 0;
}

// Without a window manager, with Console already in a window of its own:
// the 2D view's tab dragged by the pointer out past the main window's left
// edge and let go there opens its window where it was let go (not inside
// the main window's edge), the drag ends with the release (no drop outline
// stays), and the next click elsewhere docks nothing.
TEST(OlvenicNativeWindow, ATabTornOffBeyondTheMainWindowOpensWhereItWasLetGo) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  AppOptions options;
  options.env["OLVENIC_NATIVE_WINDOWS"] = "1";
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.view.console"})"));
  const std::vector<std::string> console = console_window(*app);
  ASSERT_EQ(console.size(), 1u) << "no X11 window named Console";
  const std::optional<Geometry> main_geo = main_window_besides(app->pid(), console[0]);
  ASSERT_TRUE(main_geo);
  // The main window lies centred on the 1920 x 1080 screen, with room on its left.
  ASSERT_GE(main_geo->x, 120);
  const std::size_t line_before = longest_coloured_run(app->screenshot());
  ASSERT_EQ(floating_trees(*app), 1u);

  // The 2D view's tab (800, 531 in the window), dragged to 40 points left
  // of the main window and let go.
  const int x0 = main_geo->x + 800, y0 = main_geo->y + 531;
  const int x1 = main_geo->x - 40, y1 = main_geo->y + 300;
  xdotool("mousemove " + std::to_string(x0) + " " + std::to_string(y0));
  app->settle();
  xdotool("mousedown 1");
  app->settle();
  for (int i = 1; i <= 12; ++i) {
    xdotool("mousemove " + std::to_string(x0 + (x1 - x0) * i / 12) + " " + std::to_string(y0 + (y1 - y0) * i / 12));
    app->settle();
  }
  xdotool("mouseup 1");
  std::vector<std::string> torn;
  for (int i = 0; i < 200 && torn.empty(); ++i) {
    app->settle();
    torn = windows_named(app->pid(), "2D View");
  }
  ASSERT_EQ(torn.size(), 1u) << "no X11 window named 2D View";
  std::optional<Geometry> geo;
  for (int i = 0; i < 100; ++i) {
    app->settle();
    geo = geometry_of(torn[0]);
    if (geo && geo->x <= x1 && x1 < geo->x + geo->w && geo->y <= y1 && y1 < geo->y + 40) break;
  }
  ASSERT_TRUE(geo);
  // The pointer that let go holds the new window's tab strip.
  EXPECT_LE(geo->x, x1);
  EXPECT_LT(x1, geo->x + geo->w);
  EXPECT_LE(geo->y, y1);
  EXPECT_LT(y1, geo->y + 40);
  EXPECT_LT(geo->x, main_geo->x);
  EXPECT_EQ(floating_trees(*app), 2u);
  const Capture after = keep(app->screenshot(), "torn_off");
  EXPECT_LE(longest_coloured_run(after), std::max<std::size_t>(line_before, 250)) << "a drop outline stays";

  // A click elsewhere in the main window docks nothing.
  xdotool("mousemove " + std::to_string(main_geo->x + 400) + " " + std::to_string(main_geo->y + 700));
  app->settle();
  xdotool("click 1");
  app->settle();
  app->settle();
  EXPECT_EQ(floating_trees(*app), 2u);
  EXPECT_EQ(windows_named(app->pid(), "2D View").size(), 1u);
  keep(app->screenshot(), "clicked_after");
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
#endif

}  // namespace native_window_test
