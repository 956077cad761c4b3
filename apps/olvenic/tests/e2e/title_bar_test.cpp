// The application's own title bar in a real window (inside its own X
// server): with OLVENIC_TITLEBAR=app and a desktop whose button layout puts
// Minimize, Maximize and Close at the right, the top bar shows the menus at
// the left and the three buttons at the right edge; Close with an unsaved
// change opens the unsaved-changes prompt instead of closing the window.

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace title_bar_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// A folder holding a `gsettings` that answers with `layout`, to put first on
// PATH: the program reads the desktop's button layout through it.
// The desktop's settings program, answering the button layout asked for.
std::string fake_gsettings(std::string_view layout) {
  return "#!/bin/sh\necho \"'" + std::string(layout) + "'\"\n";
}

const Json* windows_state(const Json& report, std::string_view field) {
  const Json* state = report.get("state");
  const Json* windows = state ? state->get("windows") : nullptr;
  return windows ? windows->get(field) : nullptr;
}

TEST(OlvenicWindow, OwnTitleBarShowsItsButtonsAndCloseAsksAboutUnsavedWork) {
  SKIP_WITHOUT_WINDOW();
  AppOptions options;
  options.helpers["gsettings"] = fake_gsettings("appmenu:minimize,maximize,close");
  options.env["OLVENIC_TITLEBAR"] = "app";
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  app->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
  // The pointer away from the bar, so nothing in it is hovered.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(800.0), Json(500.0)})}})});
  app->settle();

  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions bar;
  bar.region = PixelRect{0, 0, 1600, 40};
  // Close ends 6 points in from the right edge; its 18-point square.
  bar.points["Close"] = Point{1600.0 - 6.0 - 9.0, 12.0};
  Capture shot = keep(app->screenshot(), "bar");
  ASSERT_EQ(shot.width, 1600u);
  GoldenResult matched = goldens.match("own_title_bar", shot, bar);
  ASSERT_TRUE(matched.matched);
  std::optional<Point> close = matched.point("Close");
  ASSERT_TRUE(close);

  // An unsaved change, then Close: the prompt, and the window stays.
  app->ok("command.run", parse_or_null(R"({"id":"graph.node.add","params":{"def":"uniform"}})"));
  app->settle();
  const Json first = app->inspect();
  const Json* before = windows_state(first, "unsaved");
  EXPECT_TRUE(before == nullptr || before->is_null());
  app->input(JsonArray{click_at(close->x, close->y)});
  app->settle();
  const Json report = app->inspect();
  const Json* unsaved = windows_state(report, "unsaved");
  ASSERT_NE(unsaved, nullptr) << olv::json_text(report).substr(0, 400);
  EXPECT_FALSE(unsaved->is_null()) << olv::json_text(*unsaved);
  EXPECT_EQ(app->ok("ping"), Json("pong"));
  keep(app->screenshot(), "prompt");
  // The prompt holds the program open; dropping the app ends it.
}

#endif

}  // namespace title_bar_test
