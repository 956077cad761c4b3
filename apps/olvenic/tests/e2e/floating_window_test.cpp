// A floating dock window inside the main window: Console shown from the
// Windows menu, its title strip dragged, its grip dragged, its strip
// double-clicked and its close cross clicked, each checked in the dock state.
#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace floating_window_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// Drives one floating window through a chain of pointer input and checks it in the app's inspect
// report, with screenshots kept alongside. After each step the test settles, takes a fresh dock
// from dock_of and narrows it with first_floating and rect_of. The steps build on one another:
// later coordinates assume the rectangle the earlier ones left, so changing one drag shifts the
// points after it. dock_of returns a copy because the report it reads is a local, and a default
// Json when there is no dock.
Json dock_of(App& app) {
  Json report = app.inspect();
  const Json* state = report.get("state");
  const Json* dock = state != nullptr ? state->get("dock") : nullptr;
  return dock != nullptr ? *dock : Json();
}

// The first floating tree of the dock state.
const Json* first_floating(const Json& dock) {
  const Json* layout = dock.get("layout");
  const Json* floating = layout != nullptr ? layout->get("floating") : nullptr;
  const JsonArray* list = floating != nullptr ? floating->if_array() : nullptr;
  if (list == nullptr || list->empty()) return nullptr;
  const Json& t = (*list)[0];
  // An entry may be wrapped under "V1" or "Tree"; otherwise the entry is the tree itself. The
  // pointer refers into `dock`, which must outlive it.
  if (const Json* v = t.get("V1")) return v;
  if (const Json* v = t.get("Tree")) return v;
  return &t;
}

// A null tree or a missing rect gives an empty vector, so a comparison with four numbers fails
// with a message instead of dereferencing null.
std::vector<double> rect_of(const Json* tree) {
  std::vector<double> out;
  const Json* r = tree != nullptr ? tree->get("rect") : nullptr;
  if (r == nullptr || r->if_array() == nullptr) return out;
  for (const Json& v : *r->if_array()) out.push_back(v.as_f64().value_or(-1));
  return out;
}

Json drag(double x0, double y0, double x1, double y1) {
  return json_object({{"type", Json("drag")},
                      {"from", Json(JsonArray{Json(x0), Json(y0)})},
                      {"to", Json(JsonArray{Json(x1), Json(y1)})},
                      {"steps", Json(10u)}});
}

TEST(OlvenicFloatingWindow, ConsoleMovesResizesMinimizesAndCloses) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.view.console"})"));
  app->settle();
  Json dock = dock_of(*app);
  EXPECT_EQ(rect_of(first_floating(dock)), (std::vector<double>{900, 120, 420, 320})) << olv::json_text(dock);
  keep(app->screenshot(), "console_shown");

  // The press is 9 points below the window's top edge at 120, on the strip. Moving by (100, 50)
  // takes the origin from (900, 120) to (1000, 170).
  app->input(JsonArray{drag(1000, 129, 1100, 179)});
  app->settle();
  dock = dock_of(*app);
  EXPECT_EQ(rect_of(first_floating(dock)), (std::vector<double>{1000, 170, 420, 320}));

  // The bottom-right grip.
  app->input(JsonArray{drag(1416, 486, 1476, 526)});
  app->settle();
  dock = dock_of(*app);
  // The grip was pressed 4 points inside the corner at (1420, 490); moving it by (60, 40) turns
  // 420 by 320 into 480 by 360 and leaves the origin alone.
  EXPECT_EQ(rect_of(first_floating(dock)), (std::vector<double>{1000, 170, 480, 360}));
  keep(app->screenshot(), "console_resized");

  app->input(JsonArray{json_object({{"type", Json("doubleClick")}, {"pos", Json(JsonArray{Json(1100.0), Json(179.0)})}})});
  app->settle();
  dock = dock_of(*app);
  const Json* tree = first_floating(dock);
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(tree->get("minimized"), nullptr) << olv::json_text(dock);
  EXPECT_EQ(*tree->get("minimized"), Json(true));
  keep(app->screenshot(), "console_minimized");

  // The close cross, 10 points in from the strip's right end.
  app->input(JsonArray{click_at(1470, 179)});
  app->settle();
  dock = dock_of(*app);
  // The click at x 1470 is 1000 + 480 - 10, so it counts on the minimized strip keeping the
  // resized width.
  EXPECT_EQ(first_floating(dock), nullptr) << olv::json_text(dock);
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
#endif

}  // namespace floating_window_test
