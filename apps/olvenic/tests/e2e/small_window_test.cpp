// The smallest window the program is used in (960 x 640 points), whose
// Graph panel is 190 points tall: with the atomic sample zoomed out to 0.17
// (as a template graph of six rows is framed there), a click in the middle
// of one of its nodes selects the node, as it does full size, instead of
// starting a wire from a port and opening the node search.
#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace small_window_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

TEST(OlvenicSmallWindow, AClickInTheMiddleOfAZoomedOutNodeSelectsIt) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("ui.resize", parse_or_null(R"({"width":960,"height":640})"));
  app->settle();
  app->ok("command.run", json_object({{"id", Json("file.newAtomicSample")}, {"params", olv::JsonObject()}}));
  app->input(JsonArray{move_to_event(955.0, 5.0)});
  app->settle();
  Json report = app->inspect_settled();
  const std::optional<ScreenBox> view = box_of(report.get("graphView"));
  ASSERT_TRUE(view.has_value());
  // Zoomed out about the view's middle to 0.17, as a template graph of six
  // rows is framed here: a node 17 points wide.
  const Json& camera = *report.get("state")->get("graphCamera");
  const double z0 = number_or_nan(*camera.get("zoom"));
  const JsonArray& pan = *camera.get("pan")->if_array();
  const double cx = number_or_nan(pan[0]) + view->w / 2 / z0, cy = number_or_nan(pan[1]) + view->h / 2 / z0;
  constexpr double z = 0.17;
  app->ok("ui.set", json_object({{"graphCamera", json_object({{"pan", point_json(cx - view->w / 2 / z, cy - view->h / 2 / z)},
                                                              {"zoom", Json(z)}})}}));
  app->settle();
  app->settle();
  report = app->inspect();
  const Json* nodes = report.get("nodes");
  ASSERT_TRUE(nodes != nullptr && nodes->if_array() != nullptr && !nodes->if_array()->empty());
  // The first node the canvas shows whole.
  std::optional<ScreenBox> node;
  std::uint64_t id = 0;
  for (const Json& n : *nodes->if_array()) {
    const std::optional<ScreenBox> r = box_of(n.get("rect"));
    if (!r || r->x < view->x || r->y < view->y || r->x + r->w > view->x + view->w || r->y + r->h > view->y + view->h)
      continue;
    node = r;
    id = n.get("id")->as_u64().value_or(0);
    break;
  }
  ASSERT_TRUE(node.has_value()) << json_text(report).substr(0, 400);
  EXPECT_NEAR(node->w, 17.0, 0.5);

  app->input(JsonArray{move_to_event(node->cx(), node->cy()), click_at(node->cx(), node->cy())});
  app->settle();
  const Json after = app->inspect();
  keep(app->screenshot(), "clicked");
  EXPECT_EQ(json_text(*after.get("selection")), "[" + std::to_string(id) + "]");
  const Json* popups = after.get("popups");
  ASSERT_NE(popups, nullptr);
  EXPECT_EQ(json_text(*popups), "[]");  // no node search
}

#endif

}  // namespace small_window_test
