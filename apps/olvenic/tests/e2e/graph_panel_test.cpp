// The Graph panel in a real window: its toolbar row, node palette row and
// the canvas below them compared with a golden of the panel's top part;
// then the library's "Blur" entry dragged onto the canvas adds a blur node
// where it was let go (the ui.inspect node records and the session's
// reply), and one undo takes it away again.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace graph_panel_e2e_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

double num(const Json& v) { return v.as_f64().value_or(std::nan("")); }

Json point(double x, double y) { return Json(JsonArray{Json(x), Json(y)}); }

Json move_to(double x, double y) { return json_object({{"type", Json("move")}, {"pos", point(x, y)}}); }

std::string text(const Json* v) {
  const olv::JsonString* s = v != nullptr ? v->if_string() : nullptr;
  return s != nullptr ? std::string(s->view()) : std::string();
}

// The ids of the graph's blur nodes.
std::vector<std::uint64_t> blur_ids(App& app) {
  std::vector<std::uint64_t> out;
  const Json session = app.ok("session.inspect");
  for (const Json& n : *session.get("graph")->get("nodes")->if_array())
    if (text(n.get("def")) == "blur") out.push_back(n.get("id")->as_u64().value_or(0));
  return out;
}

TEST(OlvenicGraphPanel, ToolbarRowsMatchTheGoldenAndALibraryDropAddsTheNodeThere) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);

  // The pointer away from every panel, the library listing "blur".
  app->input(JsonArray{move_to(900.0, 5.0)});
  app->ok("ui.set", parse_or_null(R"({"librarySearch":"blur"})"));
  app->settle();
  const Json report = app->inspect_settled();
  const JsonArray& view = *report.get("graphView")->if_array();
  const double vx = num(view[0]), vy = num(view[1]), vw = num(view[2]), vh = num(view[3]);
  ASSERT_GT(vw, 400.0);
  ASSERT_GT(vh, 200.0);

  // The panel's top: both toolbar rows (above the canvas) and the canvas's
  // first 120 points.
  GoldenOptions panel;
  const auto top = static_cast<std::uint32_t>(std::max(vy - 70.0, 0.0));
  panel.region = PixelRect{static_cast<std::uint32_t>(vx), top, static_cast<std::uint32_t>(vw),
                           static_cast<std::uint32_t>(vy + 120.0) - top};
  panel.tolerance = 8;
  panel.allowed_off = 0.004;
  const Capture shot = keep(app->screenshot(), "graph_panel");
  EXPECT_TRUE(goldens.match("graph_panel_toolbars", shot, panel).matched);

  // The "Blur" tile, found as the library scenario finds it.
  GoldenOptions listing;
  listing.region = PixelRect{0, 376, 244, 556};
  listing.points["Blur"] = Point{188, 470};
  GoldenResult listed;
  const auto until = Clock::now() + kPatience;
  for (bool first = true; !listed.matched && Clock::now() < until; first = false) {
    if (!first) {
      app->input(JsonArray{move_to(900.0, 5.0)});
      app->settle();
    }
    listed = goldens.match("library_search_blur", app->screenshot(), listing);
  }
  ASSERT_TRUE(listed.matched);
  const std::optional<Point> blur = listed.point("Blur");
  ASSERT_TRUE(blur);

  const std::vector<std::uint64_t> before = blur_ids(*app);
  const double dx = vx + vw * 0.5, dy = vy + vh * 0.5;
  app->input(JsonArray{json_object({{"type", Json("drag")},
                                    {"from", point(blur->x, blur->y)},
                                    {"to", point(dx, dy)},
                                    {"steps", Json(12u)}})});
  app->settle();
  app->settle();
  const std::vector<std::uint64_t> after = blur_ids(*app);
  ASSERT_EQ(after.size(), before.size() + 1) << "the drop added no blur node";
  const std::uint64_t added = after.back();

  // Its box on the canvas: the item's corner went up and left of the drop
  // point, so the point lies inside the node (give or take the grid).
  const Json drawn = app->inspect_settled();
  bool holds = false;
  for (const Json& n : *drawn.get("nodes")->if_array()) {
    if (n.get("id")->as_u64() != added) continue;
    const JsonArray& r = *n.get("rect")->if_array();
    holds = dx >= num(r[0]) - 16.0 && dx <= num(r[0]) + num(r[2]) + 16.0 && dy >= num(r[1]) - 16.0 &&
            dy <= num(r[1]) + num(r[3]) + 16.0;
    EXPECT_LT(num(r[0]), dx);
    EXPECT_LT(num(r[1]), dy);
  }
  EXPECT_TRUE(holds) << "the blur node is not where it was dropped";
  keep(app->screenshot(), "dropped");

  app->ok("command.run", parse_or_null(R"({"id":"edit.undo"})"));
  app->settle();
  EXPECT_EQ(blur_ids(*app), before);
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}

#endif

}  // namespace graph_panel_e2e_test
