// The node-graph canvas's context menu in a real window: a right click on
// the empty canvas opens it at the pointer, and its "Add Frame" entry puts
// a new frame at the point that was clicked.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace graph_canvas_menu_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// Finds a free spot on a sample graph's canvas, opens the context menu there, clicks an entry
// found through a golden image, and checks the resulting frame in the report. Box and box_of turn
// reported rectangles into something the spot search can test, and count_of compares the number of
// frames before, after and after undo. A number that is missing becomes NaN, so a near or equal
// check on it fails.
double menu_num(const Json& v) { return v.as_f64().value_or(std::nan("")); }

struct Box {
  double x, y, w, h;
  // The margin widens the box on all four sides, edges included: x 100 and w 80 with margin 30
  // accept px from 70 to 210.
  bool holds(double px, double py, double margin) const {
    return px >= x - margin && px <= x + w + margin && py >= y - margin && py <= y + h + margin;
  }
};
Box box_of(const Json& r) {
  const JsonArray& a = *r.if_array();
  return {menu_num(a[0]), menu_num(a[1]), menu_num(a[2]), menu_num(a[3])};
}

Json move_to(double x, double y) {
  return json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(x), Json(y)})}});
}

// A missing list counts as 0, the same as an empty one.
std::size_t count_of(const Json& report, std::string_view key) {
  const Json* list = report.get(key);
  return list != nullptr && list->if_array() != nullptr ? list->if_array()->size() : 0;
}

TEST(OlvenicGraphCanvasMenu, RightClickOpensTheMenuAndAddFramePlacesAFrameThere) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", json_object({{"id", Json("file.newAtomicSample")}, {"params", olv::JsonObject()}}));
  app->settle();
  const Json report = app->inspect_settled();
  const Box view = box_of(*report.get("graphView"));
  const std::size_t frames_before = count_of(report, "frames");

  // The top-left-most empty spot of the canvas, clear of nodes by 30 points.
  std::optional<std::pair<double, double>> spot;
  // Rows are the outer loop, so the highest row wins and then the leftmost point in it; `!spot`
  // stops both loops at the first hit. Columns stay in the left half: x 300 and w 1000 give 340 up
  // to below 800.
  for (double y = view.y + 40.0; y < view.y + view.h - 40.0 && !spot; y += 20.0)
    for (double x = view.x + 40.0; x < view.x + view.w * 0.5 && !spot; x += 20.0) {
      bool clear = true;
      for (const Json& n : *report.get("nodes")->if_array()) clear = clear && !box_of(*n.get("rect")).holds(x, y, 30.0);
      if (clear) spot = std::pair{x, y};
    }
  ASSERT_TRUE(spot);
  Json right = click_at(spot->first, spot->second);
  right.if_object()->insert_or_assign("button", Json("secondary"));
  app->input(JsonArray{move_to(spot->first, spot->second), right});
  app->settle();
  app->settle();
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  // These numbers are fixed while the spot is computed, so a layout change that moves the spot
  // also calls for a new region, point and golden.
  options.region = PixelRect{280, 158, 336, 764};
  options.points["Add Frame"] = Point{346, 239};
  GoldenResult menu = goldens.match("graph_canvas_menu", keep(app->screenshot(), "menu"), options);
  // Asserted, not just expected: the next click relies on the point this match supplies.
  ASSERT_TRUE(menu.matched);
  const std::optional<Point> add_frame = menu.point("Add Frame");
  ASSERT_TRUE(add_frame);

  app->input(JsonArray{move_to(add_frame->x, add_frame->y), click_at(add_frame->x, add_frame->y)});
  app->settle();
  const Json after = app->inspect_settled();
  (void)keep(app->screenshot(), "frame");
  ASSERT_EQ(count_of(after, "frames"), frames_before + 1);
  // The new frame's corner is where the menu was opened.
  const Box frame = box_of(*(*after.get("frames")->if_array()).back().get("rect"));
  EXPECT_NEAR(frame.x, spot->first, 2.0);
  EXPECT_NEAR(frame.y, spot->second, 2.0);

  app->ok("command.run", json_object({{"id", Json("edit.undo")}, {"params", olv::JsonObject()}}));
  app->settle();
  // One undo has to bring back the starting count, so adding the frame must be a single undo step.
  EXPECT_EQ(count_of(app->inspect_settled(), "frames"), frames_before);
}

#endif

}  // namespace graph_canvas_menu_test
