// The main toolbar and the status bar in a real window (inside its own X
// server, started by CTest through tools/xvfb-run.sh): Undo and Redo follow
// the history, a click on Undo undoes, and a refused menu action shows its
// message in the status bar.
#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace bars_e2e_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// The toolbar's buttons, from New graph to Export outputs, under the menu bar.
constexpr PixelRect kToolbarButtons{0, 24, 240, 30};
// The left part of the status bar, without the statistics at its right
// (their thread count depends on the machine).
constexpr PixelRect kStatusLeft{0, 938, 700, 22};
// The centre of the Undo button, in points.
constexpr Point kUndo{114, 39};

std::unique_ptr<App> launch_plain() {
  auto app = launch();
  if (app == nullptr) return nullptr;
  // Only the main window: no start window over it, the pointer away from the bars.
  app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(800.0), Json(500.0)})}})});
  app->settle();
  return app;
}

bool has_blur_node(App& app) {
  return olv::json_text(app.ok("session.inspect")).find(R"("def":"blur")") != std::string::npos;
}

TEST(OlvenicWindow, ToolbarUndoFollowsTheHistoryAndUndoes) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch_plain();
  ASSERT_NE(app, nullptr);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  options.region = kToolbarButtons;

  Capture faded = keep(app->screenshot(), "nothing_to_undo");
  ASSERT_EQ(faded.width, 1600u);
  EXPECT_TRUE(goldens.match("toolbar_nothing_to_undo", faded, options).matched);

  app->ok("command.run", parse_or_null(R"({"id":"graph.node.add","params":{"def":"blur"}})"));
  app->settle();
  ASSERT_TRUE(has_blur_node(*app));
  Capture enabled = keep(app->screenshot(), "undo_enabled");
  EXPECT_TRUE(goldens.match("toolbar_undo_enabled", enabled, options).matched);
  // Undo changed its look; Redo kept its.
  const PixelRect undo{102, 27, 24, 24};
  EXPECT_NE(faded.crop(undo).rgba, enabled.crop(undo).rgba);

  app->input(JsonArray{click_at(kUndo.x, kUndo.y)});
  app->settle();
  EXPECT_FALSE(has_blur_node(*app));
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}

TEST(OlvenicWindow, AnUnknownActionIsReportedInTheStatusBar) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch_plain();
  ASSERT_NE(app, nullptr);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  options.region = kStatusLeft;
  Capture before = keep(app->screenshot(), "empty_status");
  (void)app->call("ui.menu.invoke", parse_or_null(R"({"id":"ui.preview.abc"})"));
  app->settle();
  Capture after = keep(app->screenshot(), "unknown_command");
  EXPECT_NE(before.crop(kStatusLeft).rgba, after.crop(kStatusLeft).rgba);
  EXPECT_TRUE(goldens.match("status_unknown_command", after, options).matched);
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}

#endif

}  // namespace bars_e2e_test
