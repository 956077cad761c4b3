// A new user's first steps on a machine without desktop helpers (no
// file-chooser portal, no zenity, no window manager), with the real
// keyboard and mouse through xdotool: Ctrl+S and Ctrl+O take a typed path,
// a path on the command line is opened (or started, or said why not) and
// kept in Recent packages, a long message is cut before the statistics, and
// a library instance of a saved package opens its library package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace first_use_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

using Area = ScreenBox;

// The widgets `ui.inspect` reports for these labels (or "role:..." names).
JsonArray widgets(App& app, std::initializer_list<std::string_view> labels) {
  JsonArray wanted;
  for (std::string_view l : labels) wanted.push_back(Json(std::string(l)));
  const Json report = app.ok("ui.inspect", json_object({{"widgets", Json(std::move(wanted))}}));
  const Json* list = report.get("widgets");
  return list != nullptr && list->if_array() != nullptr ? *list->if_array() : JsonArray{};
}

// The first label whose text holds `part`, with its rectangle.
std::optional<std::pair<std::string, Area>> label_with(App& app, std::string_view part) {
  for (const Json& w : widgets(app, {"role:label"}))
    if (const std::string v = string_or_empty(w.get("value")); v.find(part) != std::string::npos)
      if (auto r = box_of(w.get("rect"))) return std::pair{v, *r};
  return std::nullopt;
}

// The path window's field: its text, none while the window is closed.
std::optional<std::string> path_field(App& app) {
  for (const Json& w : widgets(app, {"Path"}))
    if (string_or_empty(w.get("role")) == "text input") return string_or_empty(w.get("value"));
  return std::nullopt;
}

std::string package_path(App& app) {
  const Json report = app.ok("session.inspect");
  const Json* package = report.get("package");
  return package != nullptr ? string_or_empty(package->get("path")) : std::string();
}

bool has_toast(App& app, std::string_view part) {
  const Json report = app.inspect();
  if (const Json* toasts = report.get("toasts"); toasts != nullptr && toasts->if_array() != nullptr)
    for (const Json& t : *toasts->if_array())
      if (string_or_empty(t.get("text")).find(part) != std::string::npos) return true;
  return false;
}

// Replaces the focused field's text by `text` and presses Enter, as typed.
void type_path(const std::string& text) {
  xdotool("key --delay 60 ctrl+a");
  xdotool("type --delay 20 '" + text + "'");
  xdotool("key --delay 60 Return");
}

TEST(OlvenicFirstUse, CtrlSAndCtrlOTakeATypedPathWhereNoDialogCanBeShown) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // The program's PATH holds no zenity and it has no session bus.
  auto app = launch();
  ASSERT_NE(app, nullptr);
  const std::optional<Area> win = main_window(app->pid());
  ASSERT_TRUE(win);
  const std::optional<Area> view = box_of(app->inspect_settled().get("graphView"));
  ASSERT_TRUE(view);
  // Without a window manager the keyboard goes where the pointer is.
  at(*win, view->cx(), view->cy(), "click 1");
  app->settle();

  // Ctrl+S on the untitled package: the window asks where, in the home folder.
  xdotool("key ctrl+s");
  std::optional<std::string> field;
  ASSERT_TRUE(settle_until(*app, [&] { return (field = path_field(*app)).has_value(); })) << "no path window";
  EXPECT_TRUE(field->starts_with(app->home().string() + "/")) << *field;
  EXPECT_TRUE(field->ends_with(".sbs")) << *field;
  EXPECT_TRUE(label_with(*app, "install the package zenity").has_value());
  keep(app->screenshot(), "save_package_as");
  const std::string saved = (app->tmpdir() / "typed.sbs").string();
  type_path(saved);
  EXPECT_TRUE(settle_until(*app, [&] { return package_path(*app) == saved; })) << package_path(*app);
  EXPECT_TRUE(std::filesystem::is_regular_file(saved));
  EXPECT_FALSE(path_field(*app).has_value());

  // Ctrl+O: a missing file is said in the window, which stays for another try.
  const std::string other = (app->tmpdir() / "other.sbs").string();
  app->ok("command.run", json_object({{"id", Json("file.saveCopyAs")}, {"params", json_object({{"path", Json(other)}})}}));
  xdotool("key ctrl+o");
  ASSERT_TRUE(settle_until(*app, [&] { return path_field(*app).has_value(); })) << "no path window";
  EXPECT_EQ(*path_field(*app), app->tmpdir().string() + "/");
  const std::string missing = (app->tmpdir() / "missing.sbs").string();
  type_path(missing);
  std::optional<std::pair<std::string, Area>> refused;
  EXPECT_TRUE(settle_until(*app, [&] { return (refused = label_with(*app, "There is no file")).has_value(); }));
  if (refused) {
    EXPECT_EQ(refused->first, "There is no file " + missing);
  }
  keep(app->screenshot(), "open_package_refused");
  // A name alone starts in the package's folder.
  type_path("other.sbs");
  EXPECT_TRUE(settle_until(*app, [&] { return package_path(*app) == other; })) << package_path(*app);
  EXPECT_TRUE(has_toast(*app, "Opened " + other));
}

// The File menu's Recent packages list, opened with the mouse: its entries.
std::vector<std::string> recent_packages(App& app, const Area& win) {
  std::vector<std::string> out;
  const JsonArray file = widgets(app, {"File"});
  if (file.empty()) return out;
  const std::optional<Area> menu = box_of(file[0].get("rect"));
  at(win, menu->cx(), menu->cy(), "click 1");
  app.settle();
  const JsonArray entry = widgets(app, {"Recent packages"});
  if (entry.empty()) return out;
  const std::optional<Area> row = box_of(entry[0].get("rect"));
  at(win, row->cx(), row->cy());
  app.settle();
  app.settle();
  for (const Json& w : widgets(app, {"/*"})) out.push_back(string_or_empty(w.get("label")));
  xdotool("key Escape");
  app.settle();
  return out;
}

TEST(OlvenicFirstUse, APathOnTheCommandLineIsOpenedStartedOrSaidAndKeptInRecentPackages) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TempDir dir("first-use-path");
  // A package file that does not exist yet, in a folder that does, given
  // relative to the program's working folder.
  AppOptions options;
  options.args = {"fresh.sbs", "--control", "0"};
  const std::string fresh = (std::filesystem::canonical(dir.path()) / "fresh.sbs").string();
  {
    // The program starts in the folder the path is relative to.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    auto app = launch(options);
    std::filesystem::current_path(was);
    ASSERT_NE(app, nullptr);
    // Said in the status line (and a toast, whose three seconds a loaded
    // machine can spend before the first request is answered).
    EXPECT_TRUE(label_with(*app, fresh + " does not exist yet: the new package is saved there"));
    EXPECT_EQ(package_path(*app), fresh);
    EXPECT_TRUE(std::filesystem::is_regular_file(fresh));
    const std::optional<Area> win = main_window(app->pid());
    ASSERT_TRUE(win);
    const std::vector<std::string> recent = recent_packages(*app, *win);
    EXPECT_NE(std::find(recent.begin(), recent.end(), fresh), recent.end()) << "not in Recent packages";
    EXPECT_EQ(app->terminate(), exited_with(0));
  }
  // A path that cannot be opened: stderr, a toast, the console, and the
  // status bar, where the long line is cut before the statistics.
  const std::string nowhere = (dir.path() / "no-such-folder" / (std::string(160, 'n') + ".sbs")).string();
  options.args = {nowhere, "--control", "0"};
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  EXPECT_NE(app->process().err().find("olvenic: could not open " + nowhere), std::string::npos);
  EXPECT_TRUE(has_toast(*app, "Could not open " + nowhere));
  EXPECT_NE(olv::json_text(app->ok("session.inspect")).find("Could not open "), std::string::npos);
  const auto status = label_with(*app, "Could not open ");
  const auto stats = label_with(*app, "Engine: CPU");
  ASSERT_TRUE(status && stats);
  EXPECT_GT(status->second.w, 200.0);
  EXPECT_LT(status->second.x + status->second.w, stats->second.x) << "the message runs under the statistics";
  EXPECT_NEAR(status->second.cy(), stats->second.cy(), 1.0);
  Capture shot = app->screenshot();
  keep(shot.crop(PixelRect{0, shot.height - 40, shot.width, 40}), "status_bar_cut");
}

TEST(OlvenicFirstUse, ALibraryInstanceInASavedPackageOpensItsLibraryPackage) {
  SKIP_WITHOUT_WINDOW();
  if (!have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TempDir dir("first-use-library");
  std::filesystem::create_directories(dir.path() / "out");
  const std::string wall = (std::filesystem::canonical(dir.path()) / "out" / "wall.sbs").string();
  const auto run = [](std::string_view id, Json params) {
    return json_object({{"id", Json(std::string(id))}, {"params", std::move(params)}});
  };
  std::uint64_t instance = 0;
  {
    auto app = launch();
    ASSERT_NE(app, nullptr);
    app->ok("command.run", run("file.new", json_object({{"name", Json("Wall")}})));
    const Json added = app->ok("command.run", run("library.add", json_object({{"entry", Json("sbs://materials/brick_wall.sbs#brick_wall")},
                                                                              {"at", point_json(0.0, 0.0)}})));
    const Json* result = added.get("result");
    const Json* id = result != nullptr ? result->get("id") : nullptr;
    instance = id != nullptr ? id->as_u64().value_or(0) : 0;
    ASSERT_NE(instance, 0u) << olv::json_text(added);
    app->ok("command.run", run("file.save", json_object({{"path", Json(wall)}})));
    EXPECT_EQ(app->terminate(), exited_with(0));
  }
  AppOptions options;
  options.args = {wall, "--control", "0"};
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(package_path(*app), wall);
  // The graph the instance is in.
  const Json reopened = app->ok("session.inspect");
  for (const Json& g : *reopened.get("graphs")->if_array())
    if (string_or_empty(g.get("name")) == "Wall") app->ok("command.run", run("graph.open", json_object({{"graph", *g.get("index")}})));
  app->settle();
  const std::optional<Area> win = main_window(app->pid());
  ASSERT_TRUE(win);
  // Opened from the command line, it is first in Recent packages.
  const std::vector<std::string> recent = recent_packages(*app, *win);
  EXPECT_FALSE(recent.empty() || recent.front() != wall) << "not first in Recent packages";
  const auto node_rect = [&]() -> std::optional<Area> {
    const Json report = app->inspect_settled();
    if (const Json* nodes = report.get("nodes"); nodes != nullptr && nodes->if_array() != nullptr)
      for (const Json& n : *nodes->if_array())
        if (n.get("id") != nullptr && n.get("id")->as_u64() == instance) return box_of(n.get("rect"));
    return std::nullopt;
  };
  const auto library_opened = [&] {
    return settle_until(*app, [&] { return package_path(*app) == "sbs://materials/brick_wall.sbs"; });
  };
  const auto back_to_the_wall = [&] {
    app->ok("ui.menu.invoke", json_object({{"id", Json("ui.graph.parent")}}));
    return settle_until(*app, [&] { return package_path(*app) == wall; });
  };

  // The node's menu: Open reference.
  std::optional<Area> node = node_rect();
  ASSERT_TRUE(node);
  at(*win, node->cx(), node->cy(), "click 3");
  ASSERT_TRUE(settle_until(*app, [&] { return !widgets(*app, {"Open reference"}).empty(); })) << "no node menu";
  const std::optional<Area> item = box_of(widgets(*app, {"Open reference"})[0].get("rect"));
  at(*win, item->cx(), item->cy(), "click 1");
  EXPECT_TRUE(library_opened()) << package_path(*app);
  EXPECT_FALSE(has_toast(*app, "file.open"));
  ASSERT_TRUE(back_to_the_wall());
  // The library package goes, so that Open graph opens it from its address again.
  const Json opened = app->ok("session.inspect");
  if (const Json* packages = opened.get("documents"); packages != nullptr && packages->if_array() != nullptr)
    for (const Json& p : *packages->if_array())
      if (string_or_empty(p.get("path")) == "sbs://materials/brick_wall.sbs")
        app->ok("command.run", run("package.close", json_object({{"document", *p.get("id")}})));
  app->settle();

  // The Properties panel's Open graph, with the node selected.
  node = node_rect();
  ASSERT_TRUE(node);
  at(*win, node->cx(), node->cy(), "click 1");
  std::optional<Area> button;
  ASSERT_TRUE(settle_until(*app, [&] {
    for (const Json& w : widgets(*app, {"role:button"}))
      if (string_or_empty(w.get("label")).ends_with("Open graph")) button = box_of(w.get("rect"));
    return button.has_value();
  })) << "no Open graph button";
  at(*win, button->cx(), button->cy(), "click 1");
  EXPECT_TRUE(library_opened()) << package_path(*app);
  EXPECT_FALSE(has_toast(*app, "file.open"));
  keep(app->screenshot(), "library_graph_opened");
}

#endif

}  // namespace first_use_test
