// The node-graph canvas in a real window: the atomic sample drawn in the
// Graph panel, compared with its golden inside the rectangle the canvas
// reports as "graphView", and the canvas records ui.inspect returns.
#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace graph_canvas_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH


PixelRect pixel_rect(const Json& r) {
  const olv::JsonArray& a = *r.if_array();
  auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(a[i].as_f64().value_or(0.0) + 0.5); };
  return {at(0), at(1), at(2), at(3)};
}

TEST(OlvenicGraphCanvas, AtomicSampleDrawnAndInspected) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", json_object({{"id", Json("file.newAtomicSample")}, {"params", olv::JsonObject()}}));
  // The pointer rests outside the canvas.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(1590.0), Json(5.0)})}})});
  app->settle();
  Json report = app->inspect_settled();
  app->settle();
  report = app->inspect();

  const Json* view = report.get("graphView");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->is_array());
  const PixelRect rect = pixel_rect(*view);
  EXPECT_GT(rect.width, 400u);
  EXPECT_GT(rect.height, 200u);
  const Json* nodes = report.get("nodes");
  const Json* ports = report.get("ports");
  ASSERT_TRUE(nodes != nullptr && nodes->is_array());
  ASSERT_TRUE(ports != nullptr && ports->is_array());
  EXPECT_GE(nodes->if_array()->size(), 8u);
  bool output_port = false;
  for (const Json& p : *ports->if_array())
    if (const Json* o = p.get("output"); o != nullptr && o->as_bool() == true) output_port = true;
  EXPECT_TRUE(output_port);

  const Capture shot = keep(app->screenshot(), "sample");
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  options.region = rect;
  options.tolerance = 8;
  options.allowed_off = 0.004;
  EXPECT_TRUE(goldens.match("graph_canvas_atomic_sample", shot, options).matched);
}

#endif

}  // namespace graph_canvas_test
