// The dock in a real window (1600 x 960, dock area (0, 54)-(1600, 938)): the
// default workspace as drawn, the Graph/views divider dragged through
// "ui.input", and the tabs of a two-tab group clicked and opened for their
// context menu.
#include <cstdlib>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace dock_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// The node at `path` of the root tree in the "state"."dock" view.
const Json* dock_node(const Json& dock, std::initializer_list<int> path) {
  const Json* layout = dock.get("layout");
  const Json* node = layout != nullptr ? layout->get("root") : nullptr;
  for (int step : path) {
    const Json* split = node != nullptr ? node->get("Split") : nullptr;
    node = split != nullptr ? split->get(step == 0 ? "first" : "second") : nullptr;
  }
  return node;
}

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

std::optional<double> ratio_at(const Json& dock, std::initializer_list<int> path) {
  const Json* node = dock_node(dock, path);
  const Json* split = node != nullptr ? node->get("Split") : nullptr;
  const Json* size = split != nullptr ? split->get("size") : nullptr;
  const Json* ratio = size != nullptr ? size->get("Ratio") : nullptr;
  if (ratio == nullptr) return std::nullopt;
  return ratio->as_f64();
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

TEST(OlvenicDock, TabBarsDividerDragAndTabClicks) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  // The pointer rests away from the dock in the first capture.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(1590.0), Json(5.0)})}})});
  app->settle();
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  Capture start = keep(app->screenshot(), "default");
  ASSERT_EQ(start.width, 1600u);
  GoldenOptions options;
  options.region = PixelRect{0, 54, 1600, 884};
  options.tolerance = 6;
  options.allowed_off = 0.002;
  EXPECT_TRUE(goldens.match("dock_default_workspace", start, options).matched);

  // The Graph/views divider (y ≈ 513) dragged down by 50 points.
  Json dock = dock_state(*app);
  auto before = ratio_at(dock, {1, 0});
  ASSERT_TRUE(before);
  EXPECT_NEAR(*before, 0.52, 1e-6);
  app->input(JsonArray{json_object({{"type", Json("drag")},
                                    {"from", Json(JsonArray{Json(700.0), Json(513.5)})},
                                    {"to", Json(JsonArray{Json(700.0), Json(563.5)})},
                                    {"steps", Json(10u)}})});
  app->settle();
  dock = dock_state(*app);
  auto after = ratio_at(dock, {1, 0});
  ASSERT_TRUE(after);
  EXPECT_NEAR(*after, 0.577, 0.008);
  EXPECT_NEAR(ratio_at(dock, {1}).value_or(0), 0.8, 1e-6);
  keep(app->screenshot(), "dragged");

  // Two tabs where the views were: View2d, View3d, the second active.
  // "ui.set" merges its patch into the state, so a split node cannot turn
  // into a tab group: the views' split keeps its place and takes the group
  // as its first child, with Console (no longer hidden) beside it.
  app->ok("ui.set", parse_or_null(R"({"dock":{"hidden":[],"layout":{"root":{"Split":{"second":)"
                                  R"({"Split":{"first":{"Split":{"second":{"Split":{)"
                                  R"("first":{"Tabs":{"panels":["View2d","View3d"],"active":1}},)"
                                  R"("second":{"Tabs":{"panels":["Console"],"active":0}}}}}}}}}}}}})"));
  app->settle();
  dock = dock_state(*app);
  const Json* tabs = dock_node(dock, {1, 0, 1, 0});
  ASSERT_NE(tabs, nullptr);
  ASSERT_NE(tabs->get("Tabs"), nullptr) << olv::json_text(dock);
  EXPECT_EQ(*tabs->get("Tabs")->get("active"), Json(1));

  // The group's bar starts below the divider; its first tab at its left end.
  const double bar_top = 54 + (884 - 6) * *after + 6;
  const double tab_x = 245.1 + 20, tab_y = bar_top + 15;
  app->input(JsonArray{click_at(tab_x, tab_y)});
  app->settle();
  dock = dock_state(*app);
  tabs = dock_node(dock, {1, 0, 1, 0});
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(*tabs->get("Tabs")->get("active"), Json(0));
  Capture closed = keep(app->screenshot(), "activated");

  // A secondary click opens the tab's menu; Escape closes it.
  app->input(JsonArray{json_object({{"type", Json("click")},
                                    {"pos", Json(JsonArray{Json(tab_x), Json(tab_y)})},
                                    {"button", Json("secondary")}})});
  app->settle();
  Capture open = keep(app->screenshot(), "menu");
  const PixelRect below{static_cast<std::uint32_t>(tab_x), static_cast<std::uint32_t>(tab_y + 4), 280, 120};
  EXPECT_GT(changed_pixels(closed, open, below), 2000u);
  app->input(JsonArray{key_event("Escape")});
  app->settle();
  Capture escaped = keep(app->screenshot(), "escaped");
  EXPECT_LT(changed_pixels(closed, escaped, below), 50u);
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
#endif

}  // namespace dock_test
