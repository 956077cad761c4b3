// The 3D view in a real window: a material graph's outputs on the preview
// mesh after a menu action, its picture against a golden. (The camera
// gestures are in views_scenario_test.cpp.)
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace view3d_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

Json point(double x, double y) { return Json(JsonArray{Json(x), Json(y)}); }

// The render time once the 3D view has shown a picture, polled for at most
// kPatience.
std::optional<double> rendered_ms(App& app) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    app.settle();
    const Json report = app.inspect();
    if (const Json* ms = report.get("render3dMs"); ms != nullptr && ms->is_number() && ms->as_f64().value_or(0) > 0)
      return ms->as_f64();
  }
  return std::nullopt;
}

TEST(OlvenicView3d, MaterialOnTheMeshAfterAMenuAction) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", json_object({{"id", Json("file.new")},
                                      {"params", json_object({{"templateId", Json("pbr")}, {"size", Json(256u)}})}}));
  // A menu action: Tools > Preview size > 256 px.
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.preview.256"})"));
  const Json report = app->inspect_settled();
  ASSERT_NE(report.get("cooking"), nullptr);
  EXPECT_EQ(*report.get("cooking"), Json(false));
  ASSERT_TRUE(rendered_ms(*app).has_value());

  // The final picture follows the last change after a short pause:
  // captures are taken until one has stayed the same for a second.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", point(1590.0, 5.0)}})});
  app->settle();
  Capture shot = app->screenshot();
  auto changed_at = std::chrono::steady_clock::now();
  const auto give_up = changed_at + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() - changed_at < std::chrono::seconds(1) &&
         std::chrono::steady_clock::now() < give_up) {
    app->settle();
    Capture next = app->screenshot();
    if (next.rgba != shot.rgba) changed_at = std::chrono::steady_clock::now();
    shot = std::move(next);
  }
  keep(shot, "material");
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  // The view without its render time, which varies.
  options.region = PixelRect{250, 580, 520, 310};
  options.tolerance = 8;
  options.allowed_off = 0.004;
  EXPECT_TRUE(goldens.match("view3d_material", shot, options).matched);

  // The new graph left the package modified: a quit would ask about it,
  // so the program is left to the client, which ends it.
}

#endif

}  // namespace view3d_test
