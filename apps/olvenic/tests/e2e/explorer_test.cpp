// The Explorer in a real window: the start package's tree as drawn, the
// package row's context menu, and "New" > "Folder", which creates
// "Untitled_Folder_1" in the package and shows it in the tree.
#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace explorer_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

Json pointer_move(int x, int y) {
  return json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(double(x)), Json(double(y))})}});
}

Json right_click_at(int x, int y) {
  Json click = click_at(x, y);
  click.if_object()->insert_or_assign("button", Json("secondary"));
  return click;
}

TEST(OlvenicExplorer, ThePackageMenuCreatesAFolder) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);

  // The Explorer panel of the default workspace, with the package row's
  // point kept beside the golden.
  GoldenOptions tree_options;
  tree_options.region = PixelRect{0, 54, 240, 330};
  tree_options.points["package"] = Point{90, 129};
  app->input(JsonArray{pointer_move(600, 500)});
  app->settle();
  GoldenResult tree = goldens.match("explorer_tree", keep(app->screenshot(), "tree"), tree_options);
  ASSERT_TRUE(tree.matched);
  const std::optional<Point> package = tree.point("package");
  ASSERT_TRUE(package);

  app->input(JsonArray{right_click_at(package->x, package->y)});
  app->settle();
  GoldenOptions menu_options;
  menu_options.region = PixelRect{0, 54, 420, 620};
  menu_options.points["New"] = Point{130, 145};
  menu_options.points["Folder"] = Point{366, 206};
  GoldenResult menu = goldens.match("explorer_package_menu", keep(app->screenshot(), "menu"), menu_options);
  ASSERT_TRUE(menu.matched);
  const std::optional<Point> add = menu.point("New");
  const std::optional<Point> folder = menu.point("Folder");
  ASSERT_TRUE(add && folder);

  app->input(JsonArray{pointer_move(add->x, add->y)});
  app->settle();
  (void)keep(app->screenshot(), "new");
  app->input(JsonArray{pointer_move(folder->x - 60, add->y), pointer_move(folder->x, folder->y), click_at(folder->x, folder->y)});
  app->settle();
  (void)keep(app->screenshot(), "created");
  const std::string report = olv::json_text(app->ok("session.inspect"));
  EXPECT_NE(report.find(R"("folders":["Resources","Untitled_Folder_1"])"), std::string::npos) << report.substr(0, 600);
  // Undone, so that the program ends without asking about unsaved changes.
  app->ok("command.run", parse_or_null(R"({"id":"edit.undo","params":{}})"));
  app->settle();
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
#endif

}  // namespace explorer_test
