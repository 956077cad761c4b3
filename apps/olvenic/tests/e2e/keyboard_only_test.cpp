// The program with real keys alone, in the smallest window: F10 opens the
// File menu, Escape closes it and leaves the keyboard on its title, Tab
// and Down open the Edit menu beside it, and a shortcut acts again once
// the menus are closed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace keyboard_only_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

TEST(OlvenicKeyboardOnly, F10OpensTheMenusAndTabWalksTheirTitles) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("ui.resize", parse_or_null(R"({"width":960,"height":640})"));
  app->settle();
  const std::optional<ScreenBox> win = main_window(app->pid());
  ASSERT_TRUE(win);
  const std::optional<ScreenBox> file = menu_entry(*app, "File"), edit = menu_entry(*app, "Edit");
  ASSERT_TRUE(file && edit);
  // Without a window manager the keyboard goes where the pointer is: it
  // rests on the status bar, and nothing is clicked.
  at(*win, 480, 632);
  app->settle();

  xdotool("key F10");
  ASSERT_TRUE(settle_until(*app, [&] { return open_menus(*app).size() == 1; })) << "F10 opened no menu";
  keep(app->screenshot(), "file_menu");
  EXPECT_NEAR(open_menus(*app)[0].x, file->x, 1.0) << "the open menu is not File's";

  xdotool("key Escape");
  ASSERT_TRUE(settle_until(*app, [&] { return open_menus(*app).empty(); })) << "Escape left the menu open";
  xdotool("key Tab");
  app->settle();
  xdotool("key Down");
  ASSERT_TRUE(settle_until(*app, [&] { return open_menus(*app).size() == 1; })) << "Tab and Down opened no menu";
  EXPECT_NEAR(open_menus(*app)[0].x, edit->x, 1.0) << "the open menu is not Edit's";
  keep(app->screenshot(), "edit_menu");

  xdotool("key Escape");
  ASSERT_TRUE(settle_until(*app, [&] { return open_menus(*app).empty(); }));
  // A shortcut acts with the keyboard on a menu title.
  xdotool("key ctrl+n");
  EXPECT_TRUE(settle_until(*app, [&] {
    const Json report = app->inspect();
    return *report.get("state")->get("windows")->get("newGraph") == Json(true);
  })) << "Ctrl+N did not open New graph";
  xdotool("key Escape");
  EXPECT_TRUE(settle_until(*app, [&] {
    const Json report = app->inspect();
    return *report.get("state")->get("windows")->get("newGraph") == Json(false);
  }));
}

#endif

}  // namespace keyboard_only_test
