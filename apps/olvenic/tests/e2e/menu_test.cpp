// The program's menus and shortcuts in a real window (inside its own X
// server, started by CTest through tools/xvfb-run.sh): the menu table as the
// control server lists it, a shortcut that opens a dialog and the gate that
// dialog puts on the menu items, the File menu as drawn, and Exit.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace menu_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

bool new_graph_window_open(App& app) {
  Json report = app.inspect();
  const Json* state = report.get("state");
  const Json* windows = state ? state->get("windows") : nullptr;
  const Json* open = windows ? windows->get("newGraph") : nullptr;
  if (open == nullptr || !open->is_bool()) {
    ADD_FAILURE() << "no state.windows.newGraph in " << olv::json_text(report).substr(0, 300);
    return false;
  }
  return *open == Json(true);
}

// Whether the report says a native file dialog is open or waiting.
bool file_dialog_open(App& app) {
  const Json report = app.inspect();
  const Json* open = report.get("fileDialog");
  if (open == nullptr || !open->is_bool()) {
    ADD_FAILURE() << "no fileDialog in " << olv::json_text(report).substr(0, 300);
    return false;
  }
  return *open == Json(true);
}

// Settles until the file dialog is open (or closed), kPatience at most.
bool wait_file_dialog(App& app, bool open) {
  for (const auto until = Clock::now() + kPatience; Clock::now() < until; app.settle())
    if (file_dialog_open(app) == open) return true;
  ADD_FAILURE() << "the file dialog did not " << (open ? "open" : "close");
  return false;
}

TEST(OlvenicMenus, TheTableIsListedADialogGatesTheMenuAndExitEndsTheProgram) {
  SKIP_WITHOUT_WINDOW();
  // Save on the untitled package asks where to save it: the stand-in file
  // dialog stays open until the test answers it.
  TempDir answers("menu-dialog");
  const std::filesystem::path fifo = answers.path() / "answer";
  ASSERT_TRUE(make_answer_fifo(fifo));
  AppOptions options;
  options.helpers["zenity"] = answering_helper_script(fifo);
  auto app = launch(options);
  ASSERT_NE(app, nullptr);

  // The 66 rows of the table less its 8 separators.
  Json list = app->ok("ui.menu.list");
  const JsonArray* items = list.if_array();
  ASSERT_NE(items, nullptr) << olv::json_text(list).substr(0, 300);
  EXPECT_EQ(items->size(), 58u);
  ASSERT_FALSE(items->empty());
  EXPECT_EQ((*items)[0], parse_or_null(R"({"enabled":true,"id":"ui.newGraph","implemented":true,)"
                                       R"("label":"Graph...","menu":"File","shortcut":"Ctrl+N","submenu":"New"})"));

  // Ctrl+N opens the new-graph dialog, which holds back Save.
  EXPECT_FALSE(new_graph_window_open(*app));
  app->input(JsonArray{key_event("N", {"ctrl"})});
  app->settle();
  EXPECT_TRUE(new_graph_window_open(*app));
  const std::string refused = "menu item `file.save` cannot run while a dialog is open";
  EXPECT_EQ(app->fails("ui.menu.invoke", parse_or_null(R"({"id":"file.save"})")), refused);

  // Closed again, Save is no longer held back by it; on the untitled
  // package it opens the Save As dialog.
  app->ok("ui.set", parse_or_null(R"({"windows":{"newGraph":false}})"));
  app->settle();
  EXPECT_FALSE(new_graph_window_open(*app));
  EXPECT_FALSE(file_dialog_open(*app));
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"file.save"})"));
  ASSERT_TRUE(wait_file_dialog(*app, true));

  // While the file dialog is open, Exit waits like every other menu item;
  // cancelled, the dialog lets it through.
  EXPECT_EQ(app->fails("ui.menu.invoke", parse_or_null(R"({"id":"ui.quit"})")),
            "menu item `ui.quit` cannot run while a file dialog is open");
  ASSERT_TRUE(answer_helper(fifo, ""));
  ASSERT_TRUE(wait_file_dialog(*app, false));
  EXPECT_EQ(app->ok("ping"), Json("pong"));

  // Exit ends the program, with status 0. It is asked for on a connection
  // of its own: the program may end before its reply is written, and then
  // there is none to read.
  auto quit = ControlConnection::open(app->port(), app->token());
  ASSERT_TRUE(quit) << quit.error();
  ASSERT_TRUE(quit->send_line(R"({"id":7,"method":"ui.menu.invoke","params":{"id":"ui.quit"}})"));
  auto answer = quit->read_line(Clock::now() + kPatience);
  if (answer) {
    EXPECT_EQ(*answer, R"({"id":7,"ok":true,"result":null})");
  }
  EXPECT_EQ(app->wait_exit(), exited_with(0)) << app->process().err();
}

TEST(OlvenicMenus, AClickOnFileOpensItsMenuAndEscapeClosesIt) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  // The report names no widget rectangles, so the point of "File" in the
  // menu bar is kept beside the golden of the closed bar, and served back
  // only once the bar is drawn as it was when the point was taken.
  GoldenOptions closed_options;
  closed_options.region = PixelRect{0, 0, 480, 640};
  closed_options.points["File"] = Point{20, 12};
  // The pointer rests on "File" in every capture: its hover look is part
  // of the closed bar before the click and after Escape.
  app->input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(20.0), Json(12.0)})}})});
  app->settle();
  Capture before = keep(app->screenshot(), "closed");
  ASSERT_EQ(before.width, 1600u);
  GoldenResult closed = goldens.match("file_menu_closed", before, closed_options);
  ASSERT_TRUE(closed.matched);
  std::optional<Point> file = closed.point("File");
  ASSERT_TRUE(file);

  app->input(JsonArray{click_at(file->x, file->y)});
  app->settle();
  GoldenOptions open_options;
  open_options.region = closed_options.region;
  Capture open = keep(app->screenshot(), "open");
  EXPECT_TRUE(goldens.match("file_menu_open", open, open_options).matched);

  app->input(JsonArray{key_event("Escape")});
  app->settle();
  Capture after = keep(app->screenshot(), "escaped");
  // Back to the closed bar; the point is not rewritten by this match.
  GoldenOptions again = closed_options;
  EXPECT_TRUE(goldens.match("file_menu_closed", after, again).matched);
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
// Real clicks of the pointer (xdotool on the test's X server), as a user
// makes them: a click on "File" opens its menu, which stays open frame
// after frame and lies inside the window, and a click on an item runs it
// and closes the menu.
TEST(OlvenicMenus, ARealClickOnFileKeepsItsMenuOpenAndAClickOnAnItemRunsIt) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("ui.resize", parse_or_null(R"({"width":960,"height":640})"));
  app->settle();
  const std::optional<ScreenBox> win = main_window(app->pid());
  ASSERT_TRUE(win);
  const std::optional<ScreenBox> file = menu_entry(*app, "File");
  ASSERT_TRUE(file);

  ASSERT_TRUE(click_menu_title(*app, *win, "File")) << "the click opened no menu";
  for (int i = 0; i < 5; ++i) app->settle();
  const std::vector<ScreenBox> menus = open_menus(*app);
  ASSERT_EQ(menus.size(), 1u) << "the menu closed by itself after the click";
  keep(app->screenshot(), "file_menu");
  const ScreenBox& menu = menus[0];
  EXPECT_NEAR(menu.x, file->x, 1.0) << "the open menu is not File's";
  EXPECT_GE(menu.y, file->y + file->h - 1.0) << "the menu covers its title";
  EXPECT_GE(menu.x, 0.0);
  EXPECT_LE(menu.x + menu.w, win->w);
  EXPECT_LE(menu.y + menu.h, win->h) << "the menu runs past the window's bottom";

  const std::optional<ScreenBox> item = menu_entry(*app, "Export outputs...");
  ASSERT_TRUE(item);
  EXPECT_GE(item->y, menu.y);
  EXPECT_LE(item->y + item->h, menu.y + menu.h);
  at(*win, item->cx(), item->cy(), "click 1");
  EXPECT_TRUE(settle_until(*app, [&] {
    const Json report = app->inspect();
    return *report.get("state")->get("windows")->get("export") == Json(true);
  })) << "the item's click did nothing";
  EXPECT_TRUE(open_menus(*app).empty()) << "the menu stayed open after its item ran";
  keep(app->screenshot(), "export");
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
#endif

}  // namespace menu_test
