// The 2D view in a real window: a material-outputs graph is cooked in the
// background, one of its outputs is shown in the 2D view, whose screenshot
// is that output at its own size, then tiled with its histogram (compared
// with a golden of the panel); a large output at full size, cooked and
// shown while the window goes on answering. The alpha channel is checked in
// views_scenario_test.cpp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace view_2d_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

TEST(Olvenic2dView, ShowsACookedOutputTiledWithItsHistogram) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", parse_or_null(R"({"id":"file.new","params":{"name":"mat","templateId":"pbr","size":256}})"));
  // The pointer rests away from the view, so the status line has no readout.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(1590.0), Json(5.0)})}})});
  const Json settled = app->inspect_settled();
  const Json* cooking = settled.get("cooking");
  ASSERT_TRUE(cooking != nullptr && cooking->as_bool() == false);

  const std::optional<std::uint64_t> output = first_output_id(olv::json_text(app->ok("session.inspect")));
  ASSERT_TRUE(output);
  app->ok("command.run", json_object({{"id", Json("view.2d")},
                                      {"params", json_object({{"node", Json(*output)}, {"port", Json(0)}})}}));
  app->settle();
  app->settle();

  const Capture image = keep(view_screenshot(*app, "2d"), "output");
  EXPECT_EQ(image.width, 256u);
  EXPECT_EQ(image.height, 256u);

  // Tiled 3 x 3 with the histogram over it: the texture stays, the view
  // refits to the nine tiles.
  app->ok("command.run", parse_or_null(R"({"id":"view.2d","params":{"tiled":true,"histogram":true}})"));
  app->settle();
  app->settle();
  // The panel below the graph, right of the 3D view.
  const Capture window = keep(app->screenshot(), "window");
  ASSERT_EQ(window.width, 1600u);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  options.region = PixelRect{788, 522, 534, 416};
  options.tolerance = 8;
  options.allowed_off = 0.004;
  EXPECT_TRUE(goldens.match("view_2d_output", window, options).matched);

}

// A large output at full size (a shipped material at 2048 pixels): the window answers while the graph cooks and
// while the view makes the picture, and the view's screenshot is of the
// large image, whole.
TEST(Olvenic2dView, ALargeOutputIsShownWholeAndTheWindowAnswersMeanwhile) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("ui.set", parse_or_null(R"({"windows":{"home":false},"prefs":{"previewSize":0}})"));
  const std::filesystem::path brick =
      std::filesystem::path(OLVENIC_PATH).parent_path() / "assets" / "sbs" / "materials" / "brick_wall.sbs";
  app->ok("command.run", json_object({{"id", Json("file.open")}, {"params", json_object({{"path", Json(brick.string())}})}}));
  app->ok("command.run", parse_or_null(R"({"id":"graph.size","params":{"width":2048}})"));
  // Requests are answered frame after frame during the cook.
  int answered_while_cooking = 0;
  Json report = app->inspect();
  for (int i = 0; i < 10000 && report.get("cooking") != nullptr && report.get("cooking")->as_bool() == true; ++i) {
    EXPECT_EQ(app->ok("ping"), Json("pong"));
    ++answered_while_cooking;
    report = app->inspect();
  }
  EXPECT_GT(answered_while_cooking, 0);
  report = app->inspect_settled();
  ASSERT_EQ(*report.get("cooking"), Json(false));

  const std::optional<std::uint64_t> output = first_output_id(olv::json_text(app->ok("session.inspect")));
  ASSERT_TRUE(output);
  app->ok("command.run", json_object({{"id", Json("view.2d")},
                                      {"params", json_object({{"node", Json(*output)}, {"port", Json(0)}})}}));
  app->settle();
  EXPECT_EQ(app->ok("ping"), Json("pong"));
  const Capture image = view_screenshot(*app, "2d");
  EXPECT_EQ(image.width, 2048u);
  EXPECT_EQ(image.height, 2048u);
  // Not a flat picture: the output's pixels, not a placeholder.
  bool varied = false;
  for (std::size_t i = 4; i < image.rgba.size() && !varied; i += 4 * 997)
    varied = image.rgba[i] != image.rgba[0] || image.rgba[i + 1] != image.rgba[1];
  EXPECT_TRUE(varied);
  // The same picture once the view has drawn it.
  app->settle();
  const Capture again = view_screenshot(*app, "2d");
  EXPECT_TRUE(again.rgba == image.rgba);
}

#endif

}  // namespace view_2d_test
