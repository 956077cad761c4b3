// The library folder beside the running program: the built-in functions
// are all listed (no "Missing function library" warning), a noise of the
// folder is added to a graph from the library and found by the canvas's
// node search (Tab, "perlin", Enter), and once wired to an output the 2D
// view shows it. A damaged package dropped into the folder gives its one
// warning, shown in the console, and leaves the other entries usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace library_folder_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

Json run(std::string_view id, Json params) { return json_object({{"id", Json(std::string(id))}, {"params", std::move(params)}}); }

// Zero stands both for an empty category and for a reply without an entry list.
std::size_t tree_entries(App& app, std::string_view category) {
  const Json tree = app.ok("command.run", run("library.tree", json_object({{"category", Json(std::string(category))}})));
  const Json* entries = tree.get("entries");
  return entries != nullptr && entries->if_array() != nullptr ? entries->if_array()->size() : 0;
}

// The log is returned as JSON text, so that callers can search it for a message without knowing
// how its entries are built.
std::string session_log(App& app) {
  const Json report = app.ok("session.inspect");
  const Json* log = report.get("log");
  return log != nullptr ? olv::json_text(*log) : std::string();
}

// The id of the node whose instance names `graph`, from session.inspect.
std::optional<std::uint64_t> node_naming(App& app, std::string_view graph) {
  // The name is searched for in the whole JSON text of each node, and the first hit wins. It must
  // therefore be a name that no earlier node contains in any of its fields.
  const Json report = app.ok("session.inspect");
  const Json* g = report.get("graph");
  const Json* nodes = g != nullptr ? g->get("nodes") : nullptr;
  if (nodes == nullptr || nodes->if_array() == nullptr) return std::nullopt;
  for (const Json& n : *nodes->if_array())
    if (olv::json_text(n).find(graph) != std::string::npos) return n.get("id")->as_u64();
  return std::nullopt;
}

// The id may stand in the reply itself or under "result". Zero means that neither place gave one,
// and the tests treat it as a failure.
std::uint64_t id_in(const Json& reply) {
  const Json* result = reply.get("result") != nullptr ? reply.get("result") : &reply;
  const Json* id = result->get("id");
  return id != nullptr ? id->as_u64().value_or(0) : 0;
}

// The spread of the grey values over the middle of a capture.
int spread(const Capture& shot) {
  // From 8 pixels up, the middle half is never empty: at 8 it covers 2 to 5. The loops then always
  // replace the starting values of `lo` and `hi`, which would otherwise give -255.
  if (shot.width < 8 || shot.height < 8) return 0;
  int lo = 255, hi = 0;
  for (std::uint32_t y = shot.height / 4; y < shot.height * 3 / 4; ++y)
    for (std::uint32_t x = shot.width / 4; x < shot.width * 3 / 4; ++x) {
      // The second byte of each RGBA pixel, green, stands for the grey value. In a shot 100 wide,
      // the pixel at x = 30, y = 25 is read from byte (2500 + 30) * 4 + 1 = 10121.
      const int v = shot.rgba[(std::size_t{y} * shot.width + x) * 4 + 1];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  return hi - lo;
}

TEST(OlvenicLibraryFolder, TheFunctionsAreListedAndANoiseIsAddedFromTheLibrary) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(session_log(*app).find("Missing function library"), std::string::npos) << session_log(*app);
  // This count is exact, so a function added to or removed from the library changes it here and in
  // the damaged package test. The noises only have a lower bound and may grow.
  EXPECT_EQ(tree_entries(*app, "Functions"), 171u);
  EXPECT_GE(tree_entries(*app, "Texture generators/Noises"), 12u);

  app->ok("command.run", run("file.new", json_object({{"name", Json("Noise")}})));
  app->settle();
  // An entry is named by its package path, then "#" and the graph inside that package.
  const Json added = app->ok("command.run", run("library.add", json_object({{"entry", Json("sbs://noises/cells.sbs#cells")},
                                                                            {"at", point_json(0.0, 0.0)}})));
  EXPECT_NE(id_in(added), 0u) << olv::json_text(added);
  EXPECT_TRUE(node_naming(*app, "cells").has_value());

  // The Noises category with its pictures, for a look: the pictures come
  // from the library's worker a moment after the panel first asks.
  app->ok("ui.set", parse_or_null(R"({"libraryCategory":"Texture generators/Noises","librarySearch":""})"));
  // Nothing here tests whether the pictures have come, so a fixed number of frames is given to
  // them. The screenshots are kept without being compared.
  for (int i = 0; i < 40; ++i) app->settle();
  keep(app->screenshot(), "noises_category");
  app->ok("ui.set", parse_or_null(R"({"librarySearch":"noise"})"));
  app->settle();
  keep(app->screenshot(), "search_noise");
  app->ok("command.run", run("edit.undo", Json(olv::JsonObject())));
  app->settle();
}

TEST(OlvenicLibraryFolder, TabPerlinEnterAddsThePerlinNoiseAndTheTwoDViewShowsIt) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", run("file.new", json_object({{"name", Json("Perlin")}})));
  app->settle();
  const Json opened = app->inspect_settled();
  const JsonArray& view = *opened.get("graphView")->if_array();
  const double x = number_or_nan(view[0]) + 140.0, y = number_or_nan(view[1]) + 160.0;

  // The click puts the pointer and the keyboard on the canvas before Tab is sent, as Tab is meant
  // for the canvas's node search here.
  app->input(JsonArray{move_to_event(x, y), click_at(x, y), key_event("Escape")});
  app->settle();
  app->input(JsonArray{key_event("Tab")});
  app->settle();
  app->input(JsonArray{json_object({{"type", Json("text")}, {"text", Json("perlin")}})});
  app->settle();
  keep(app->screenshot(), "search_perlin");
  app->input(JsonArray{key_event("Enter")});
  app->settle();
  // The typed text was only "perlin", while the node has to name the full graph. The search minds
  // upper and lower case, so the graph name "Perlin" could not match.
  const std::optional<std::uint64_t> perlin = node_naming(*app, "perlin_noise");
  ASSERT_TRUE(perlin.has_value()) << olv::json_text(app->ok("session.inspect"));

  const Json out = app->ok("command.run", run("graph.node.add", json_object({{"def", Json("output")},
                                                                              {"at", point_json(400.0, 0.0)}})));
  const std::uint64_t output = id_in(out);
  ASSERT_NE(output, 0u) << olv::json_text(out);
  // The output has to exist before it can be wired, and its id comes from the reply above. No
  // ports are named, so the command settles which ones are joined.
  app->ok("command.run", run("graph.connect", json_object({{"from", Json(*perlin)}, {"to", Json(output)}})));
  app->ok("command.run", run("graph.select", json_object({{"ids", Json(JsonArray{Json(output)})}})));
  app->settle();

  // The 2D view shows the noise once it has cooked.
  Capture shown;
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    app->settle();
    const auto reply = app->call("view.screenshot", json_object({{"view", Json("2d")}}));
    // A failed reply is no test failure yet: the loop settles another frame and asks again until
    // the time is up.
    if (!reply.ok) continue;
    auto shot = decode_screenshot(reply.result);
    // A flat picture has a spread of 0 and is passed over. Greys from 90 to 140 give 50 and the
    // wait goes on, while 80 to 150 give 70 and end it.
    if (shot && spread(*shot) > 60) {
      shown = std::move(*shot);
      break;
    }
  }
  // Both pictures are kept before the check, so they are there to look at when it fails.
  keep(shown, "view_2d");
  keep(app->screenshot(), "graph");
  EXPECT_GT(spread(shown), 60) << "the 2D view does not show the noise";
}

TEST(OlvenicLibraryFolder, ADamagedPackageGivesOneWarningAndLeavesTheRestUsable) {
  SKIP_WITHOUT_WINDOW();
  // Declared before `app`, the folder is destroyed after it and so exists for as long as the
  // program runs.
  TempDir folder("library-folder");
  const std::filesystem::path beside = std::filesystem::path(OLVENIC_PATH).parent_path() / "assets" / "sbs";
  // The damaged file goes into a copy, which leaves the folder beside the program as it is for the
  // other tests. The copy is recursive because packages also lie in subfolders such as "noises".
  std::filesystem::copy(beside, folder.path(), std::filesystem::copy_options::recursive);
  // The elements are left unclosed, so this is not well-formed XML. The unnamed stream closes at
  // the end of the statement, and the file is complete before the launch.
  std::ofstream(folder.path() / "broken.sbs") << "<?xml version=\"1.0\"?><package><content><graph>";
  AppOptions options;
  options.env["OLVENIC_SBS_DIR"] = folder.path().string();
  auto app = launch(options);
  ASSERT_NE(app, nullptr);

  const std::string log = session_log(*app);
  std::size_t warnings = 0;
  // Each search resumes one character after the last hit, so every mention is counted once: hits
  // at 10 and 90 give 2, which would fail the check for a single warning.
  for (std::size_t at = log.find("Library package sbs://broken.sbs"); at != std::string::npos;
       at = log.find("Library package sbs://broken.sbs", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << log;
  // The same counts as with the undamaged folder show that the broken package took no other
  // entries with it.
  EXPECT_EQ(tree_entries(*app, "Functions"), 171u);
  EXPECT_GE(tree_entries(*app, "Texture generators/Noises"), 12u);
  app->ok("command.run", run("file.new", json_object({{"name", Json("Still")}})));
  const Json added = app->ok("command.run", run("library.add", json_object({{"entry", Json("sbs://noises/perlin_noise.sbs#perlin_noise")},
                                                                            {"at", point_json(0.0, 0.0)}})));
  EXPECT_NE(id_in(added), 0u);
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.view.console"})"));
  for (int i = 0; i < 5; ++i) app->settle();
  keep(app->screenshot(), "console");
  // A last reply shows that the program still answers after the warning, the added noise and the
  // opened console.
  EXPECT_EQ(app->ok("ping"), Json("pong"));
}
#endif

}  // namespace library_folder_test
