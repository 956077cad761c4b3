// The 3D view in a real window: a material graph's outputs on the preview
// mesh, its picture against a golden, a menu action that assigns them, and
// the camera gestures over the view.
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

double view_number(App& app, std::string_view key) {
  const Json state = app.ok("command.run", json_object({{"id", Json("view.3d")}, {"params", olv::JsonObject()}}));
  const Json* v = state.get(key);
  if (v == nullptr) ADD_FAILURE() << "no " << key << " in " << olv::json_text(state).substr(0, 300);
  return v ? v->as_f64().value_or(std::nan("")) : std::nan("");
}

// The render time once the 3D view has shown a picture, polled for 10 s.
std::optional<double> rendered_ms(App& app) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    app.settle();
    const Json report = app.inspect();
    if (const Json* ms = report.get("render3dMs"); ms != nullptr && ms->is_number() && ms->as_f64().value_or(0) > 0)
      return ms->as_f64();
  }
  return std::nullopt;
}

TEST(OlvenicView3d, MaterialOnTheMeshMenuActionAndCameraGestures) {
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

  // A drag of 100 points across the view orbits by -40 degrees.
  app->input(JsonArray{json_object({{"type", Json("drag")}, {"from", point(400.0, 740.0)}, {"to", point(500.0, 740.0)},
                                    {"steps", Json(8u)}})});
  app->settle();
  EXPECT_NEAR(view_number(*app, "yaw"), 355.0, 0.01);
  // A double click puts the camera back.
  app->input(JsonArray{json_object({{"type", Json("doubleClick")}, {"pos", point(450.0, 740.0)}})});
  app->settle();
  EXPECT_NEAR(view_number(*app, "yaw"), 35.0, 1e-6);
  // The new graph left the package modified: a quit would ask about it,
  // so the program is left to the client, which ends it.
}

#endif

}  // namespace view3d_test
