// Tab and window drags in the real dock (1600 x 960, dock area (0, 54)-(1600,
// 938)), driven step by step through "ui.input": the 2D view's tab dragged
// onto the lower third of the 3D view (the overlay shows mid-drag, the
// release splits the views one above the other), a 1-point drag, a drop
// over the menu bar, and Escape during a floating window's drag.
#include <cstdlib>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace dock_drags_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

Json dock_state(App& app) {
  Json report = app.inspect();
  const Json* state = report.get("state");
  const Json* dock = state != nullptr ? state->get("dock") : nullptr;
  if (dock == nullptr) {
    ADD_FAILURE() << "no state.dock in " << olv::json_text(report).substr(0, 300);
    return Json();
  }
  return *dock;
}

const Json* layout_of(const Json& dock) { return dock.get("layout"); }

// The node at `path` of the root tree.
const Json* node_at(const Json& dock, std::initializer_list<int> path) {
  const Json* layout = layout_of(dock);
  const Json* node = layout != nullptr ? layout->get("root") : nullptr;
  for (int step : path) {
    const Json* split = node != nullptr ? node->get("Split") : nullptr;
    node = split != nullptr ? split->get(step == 0 ? "first" : "second") : nullptr;
  }
  return node;
}

// The panels of a tab node, in order.
std::vector<std::string> tab_panels(const Json* node) {
  std::vector<std::string> out;
  const Json* tabs = node != nullptr ? node->get("Tabs") : nullptr;
  const Json* panels = tabs != nullptr ? tabs->get("panels") : nullptr;
  if (panels == nullptr || panels->if_array() == nullptr) return out;
  for (const Json& p : *panels->if_array()) out.push_back(p.if_string() != nullptr ? std::string(p.if_string()->view()) : "?");
  return out;
}

std::size_t floating_count(const Json& dock) {
  const Json* layout = layout_of(dock);
  const Json* floating = layout != nullptr ? layout->get("floating") : nullptr;
  const JsonArray* list = floating != nullptr ? floating->if_array() : nullptr;
  return list != nullptr ? list->size() : 0;
}

std::vector<double> first_window_rect(const Json& dock) {
  std::vector<double> out;
  const Json* layout = layout_of(dock);
  const Json* floating = layout != nullptr ? layout->get("floating") : nullptr;
  const JsonArray* list = floating != nullptr ? floating->if_array() : nullptr;
  if (list == nullptr || list->empty()) return out;
  const Json* t = &(*list)[0];
  if (const Json* v = t->get("V1")) t = v;
  if (const Json* v = t->get("Tree")) t = v;
  const Json* r = t->get("rect");
  if (r == nullptr || r->if_array() == nullptr) return out;
  for (const Json& v : *r->if_array()) out.push_back(v.as_f64().value_or(-1));
  return out;
}

Json pointer(std::string_view type, double x, double y) {
  return json_object({{"type", Json(std::string(type))}, {"pos", Json(JsonArray{Json(x), Json(y)})}});
}

// Press at `from`, move there in `steps` moves (the button held).
JsonArray press_and_move(double x0, double y0, double x1, double y1, int steps) {
  JsonArray out{pointer("move", x0, y0), pointer("down", x0, y0)};
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    out.push_back(pointer("move", x0 + (x1 - x0) * t, y0 + (y1 - y0) * t));
  }
  return out;
}

// Pixels of `r` that differ between two captures by more than 16 in a channel.
std::size_t changed_pixels(const Capture& a, const Capture& b, PixelRect r) {
  std::size_t n = 0;
  for (std::uint32_t y = r.y; y < r.y + r.height && y < a.height && y < b.height; ++y)
    for (std::uint32_t x = r.x; x < r.x + r.width && x < a.width && x < b.width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 4;
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 16) {
          ++n;
          break;
        }
    }
  return n;
}

TEST(OlvenicDockDrags, TabOntoTheThreeDViewsLowerThirdSplitsTheViews) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  app->input(JsonArray{pointer("move", 1590, 5)});
  app->settle();
  const Json start = dock_state(*app);
  // The views: View3d | View2d under the graph.
  EXPECT_EQ(tab_panels(node_at(start, {1, 0, 1, 0})), std::vector<std::string>{"View3d"}) << olv::json_text(start);
  EXPECT_EQ(tab_panels(node_at(start, {1, 0, 1, 1})), std::vector<std::string>{"View2d"});
  Capture before = keep(app->screenshot(), "drag_before");

  // A 1-point drag of the tab changes nothing.
  app->input(JsonArray{pointer("move", 800, 531), pointer("down", 800, 531), pointer("move", 801, 531),
                       pointer("up", 801, 531)});
  app->settle();
  const Json clicked = dock_state(*app);
  EXPECT_EQ(*layout_of(clicked), *layout_of(start));

  // Mid-drag over the 3D view's lower third: the overlay shows there.
  app->input(press_and_move(800, 531, 513, 880, 12));
  app->settle();
  Capture mid = keep(app->screenshot(), "drag_hover");
  // The landing area's outline runs along the top of the views' lower third.
  const PixelRect outline_band{250, 715, 520, 40};
  EXPECT_GT(changed_pixels(before, mid, outline_band), 600u);
  app->input(JsonArray{pointer("up", 513, 880)});
  app->input(JsonArray{pointer("move", 1590, 5)});
  app->settle();
  const Json dropped = dock_state(*app);
  // [1,0,1] is now View3d over View2d.
  const Json* views = node_at(dropped, {1, 0, 1});
  ASSERT_NE(views, nullptr);
  const Json* split = views->get("Split");
  ASSERT_NE(split, nullptr) << olv::json_text(dropped);
  EXPECT_EQ(*split->get("axis"), Json("Vertical"));
  EXPECT_EQ(tab_panels(node_at(dropped, {1, 0, 1, 0})), std::vector<std::string>{"View3d"});
  EXPECT_EQ(tab_panels(node_at(dropped, {1, 0, 1, 1})), std::vector<std::string>{"View2d"});
  Capture after = keep(app->screenshot(), "drag_dropped");
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  options.region = PixelRect{0, 54, 1600, 884};
  options.tolerance = 6;
  options.allowed_off = 0.002;
  EXPECT_TRUE(goldens.match("dock_drag_views_stacked", after, options).matched);
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}

TEST(OlvenicDockDrags, DropOverTheMenuBarFloatsAndEscapePutsAWindowBack) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  app->settle();
  ASSERT_EQ(floating_count(dock_state(*app)), 0u);
  // The 2D view's tab let go over the menu bar: it floats.
  app->input(press_and_move(800, 531, 600, 30, 10));
  app->input(JsonArray{pointer("up", 600, 30)});
  app->settle();
  Json dock = dock_state(*app);
  ASSERT_EQ(floating_count(dock), 1u) << olv::json_text(dock);
  keep(app->screenshot(), "floated_over_menu_bar");

  // Console in its own window at (900, 120); Escape during a drag of its
  // title strip puts it back.
  auto relaunched = launch();
  ASSERT_NE(relaunched, nullptr);
  relaunched->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  relaunched->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.view.console"})"));
  relaunched->settle();
  dock = dock_state(*relaunched);
  ASSERT_EQ(first_window_rect(dock), (std::vector<double>{900, 120, 420, 320})) << olv::json_text(dock);
  relaunched->input(press_and_move(1000, 129, 1150, 229, 10));
  relaunched->settle();
  EXPECT_EQ(first_window_rect(dock_state(*relaunched)), (std::vector<double>{1050, 220, 420, 320}));
  relaunched->input(JsonArray{key_event("Escape")});
  relaunched->input(JsonArray{pointer("move", 1160, 239), pointer("up", 1160, 239)});
  relaunched->settle();
  EXPECT_EQ(first_window_rect(dock_state(*relaunched)), (std::vector<double>{900, 120, 420, 320}));
  keep(relaunched->screenshot(), "escaped_window_drag");
  EXPECT_EQ(relaunched->terminate(), exited_with(0)) << relaunched->process().err();
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
#endif

}  // namespace dock_drags_test
