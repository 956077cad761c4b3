// The Library panel in a real window: a search typed through the GUI state
// lists the matching entries (compared with a golden of the panel), and the
// "Blur" entry found there, activated with a double click, adds a blur node
// to the graph.
#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace library_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

int blur_nodes(App& app) {
  const std::string report = olv::json_text(app.ok("session.inspect"));
  int n = 0;
  for (std::size_t at = report.find(R"("def":"blur")"); at != std::string::npos;
       at = report.find(R"("def":"blur")", at + 1))
    ++n;
  return n;
}

TEST(OlvenicLibrary, ASearchListsBlurAndADoubleClickAddsIt) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);

  // The pointer away from the panel, so that no tile shows its hover look.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(900.0), Json(500.0)})}})});
  app->ok("ui.set", parse_or_null(R"({"librarySearch":"blur"})"));
  app->settle();
  // The panel's rectangle (the left column below the Explorer) and, kept
  // beside its golden, the point of the "Blur" tile in it.
  GoldenOptions options;
  options.region = PixelRect{0, 376, 244, 556};
  options.points["Blur"] = Point{188, 470};
  // The tiles show plates until their pictures have arrived from the
  // library's worker (a library graph's is cooked once its tile asks for
  // it): the panel is captured again, frame after frame, until it shows
  // them (kPatience at most).
  GoldenResult listed;
  const auto until = Clock::now() + kPatience;
  for (bool first = true; !listed.matched && Clock::now() < until; first = false) {
    if (!first) {
      app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(900.0), Json(500.0)})}})});
      app->settle();
    }
    Capture shot = keep(app->screenshot(), "search_blur");
    ASSERT_EQ(shot.width, 1600u);
    listed = goldens.match("library_search_blur", shot, options);
  }
  ASSERT_TRUE(listed.matched);
  std::optional<Point> blur = listed.point("Blur");
  ASSERT_TRUE(blur);

  const int before = blur_nodes(*app);
  app->input(JsonArray{json_object({{"type", Json("doubleClick")}, {"pos", Json(JsonArray{Json(blur->x), Json(blur->y)})}})});
  app->settle();
  EXPECT_EQ(blur_nodes(*app), before + 1);
  // Undone, the package is unchanged again and the program ends without
  // asking about unsaved changes.
  app->ok("command.run", parse_or_null(R"({"id":"edit.undo"})"));
  app->settle();
  EXPECT_EQ(blur_nodes(*app), before);
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
#endif

}  // namespace library_test
