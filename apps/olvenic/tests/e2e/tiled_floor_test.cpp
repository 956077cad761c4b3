// A tiled floor built in the window as a user builds it: on a new material,
// Tab over the canvas and a search adds the library's bricks, a Perlin noise,
// a blend and a normal node; wired up (the noise blended over the bricks'
// height, the normal made from that height, the bricks' random grey as the
// colour), the 2D view shows the normal map and the 3D view the floor. The
// Library panel lists the patterns with their pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace tiled_floor_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

Json run(std::string_view id, Json params) {
  return json_object({{"id", Json(std::string(id))}, {"params", std::move(params)}});
}

// The graph's nodes, from session.inspect.
JsonArray graph_nodes(App& app) {
  const Json report = app.ok("session.inspect");
  const Json* g = report.get("graph");
  const Json* nodes = g != nullptr ? g->get("nodes") : nullptr;
  return nodes != nullptr && nodes->if_array() != nullptr ? *nodes->if_array() : JsonArray{};
}

// The id of the last node whose description holds `text` (a definition
// "\"def\":\"blend\"", a library graph's name, an output's identifier).
std::optional<std::uint64_t> node_with(App& app, std::string_view text) {
  std::optional<std::uint64_t> found;
  for (const Json& n : graph_nodes(app))
    if (olv::json_text(n).find(text) != std::string::npos) found = n.get("id")->as_u64();
  return found;
}

// The spread of the green values over the middle of a capture.
int spread(const Capture& shot) {
  if (shot.width < 8 || shot.height < 8) return 0;
  int lo = 255, hi = 0;
  for (std::uint32_t y = shot.height / 4; y < shot.height * 3 / 4; ++y)
    for (std::uint32_t x = shot.width / 4; x < shot.width * 3 / 4; ++x) {
      const int v = shot.rgba[(std::size_t{y} * shot.width + x) * 4 + 1];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  return hi - lo;
}

// Mean absolute difference of two captures of one size, over every channel.
double difference(const Capture& a, const Capture& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return sum / double(a.rgba.size());
}

// The capture of a view once `good` holds for it (polled for kPatience).
template <class Good>
Capture view_once(App& app, std::string_view view, Good good) {
  Capture last;
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    app.settle();
    const auto reply = app.call("view.screenshot", json_object({{"view", Json(std::string(view))}}));
    if (!reply.ok) continue;
    auto shot = decode_screenshot(reply.result);
    if (!shot) continue;
    last = std::move(*shot);
    if (good(last)) break;
  }
  return last;
}

TEST(OlvenicTiledFloor, BricksANoiseABlendAndANormalMakeAFloorSeenInBothViews) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", run("file.new", json_object({{"templateId", Json("pbr")}, {"size", Json(512u)}})));
  const Json opened = app->inspect_settled();
  const Capture flat = view_once(*app, "3d", [](const Capture& c) { return c.width != 0; });

  // The Patterns category of the Library panel, for a look at its pictures
  // (made by the library's worker a moment after the panel first asks).
  const Json tree = app->ok("command.run", run("library.tree", json_object({{"category", Json("Texture generators/Patterns")}})));
  const Json* entries = tree.get("entries");
  ASSERT_TRUE(entries != nullptr && entries->if_array() != nullptr);
  EXPECT_GE(entries->if_array()->size(), 14u);
  app->ok("ui.set", parse_or_null(R"({"libraryCategory":"Texture generators/Patterns","librarySearch":""})"));
  for (int i = 0; i < 20; ++i) app->settle();
  keep(app->screenshot(), "patterns_category");

  // Tab over an empty part of the canvas, the search text, Enter: each node
  // lands where the pointer is, in a row below the template's outputs.
  const JsonArray& view = *opened.get("graphView")->if_array();
  const double left = number_or_nan(view[0]), top = number_or_nan(view[1]);
  const double bottom = top + number_or_nan(view[3]);
  auto add_by_search = [&](std::string_view text, double x) {
    const double y = bottom - 70.0;
    app->input(JsonArray{move_to_event(x, y), click_at(x, y), key_event("Escape")});
    app->settle();
    app->input(JsonArray{key_event("Tab")});
    app->settle();
    app->input(JsonArray{json_object({{"type", Json("text")}, {"text", Json(std::string(text))}})});
    app->settle();
    app->input(JsonArray{key_event("Enter")});
    app->settle();
  };
  add_by_search("bricks", left + 60.0);
  const std::optional<std::uint64_t> bricks = node_with(*app, "patterns/bricks.sbs");
  ASSERT_TRUE(bricks.has_value()) << olv::json_text(app->ok("session.inspect"));
  add_by_search("perlin", left + 200.0);
  const std::optional<std::uint64_t> noise = node_with(*app, "perlin_noise");
  ASSERT_TRUE(noise.has_value());
  add_by_search("blend", left + 340.0);
  const std::optional<std::uint64_t> blend = node_with(*app, R"("def":"blend")");
  ASSERT_TRUE(blend.has_value());
  add_by_search("normal", left + 480.0);
  keep(app->screenshot(), "searched");
  const std::optional<std::uint64_t> normal = node_with(*app, R"("def":"normal")");
  ASSERT_TRUE(normal.has_value()) << olv::json_text(app->ok("session.inspect"));

  // The template's outputs, by identifier.
  const std::optional<std::uint64_t> basecolor = node_with(*app, R"("v":"basecolor")");
  const std::optional<std::uint64_t> normal_out = node_with(*app, R"("v":"normal")");
  const std::optional<std::uint64_t> height_out = node_with(*app, R"("v":"height")");
  ASSERT_TRUE(basecolor && normal_out && height_out);

  auto connect = [&](std::uint64_t from, std::string_view from_port, std::uint64_t to, std::string_view to_port) {
    app->ok("command.run", run("graph.connect", json_object({{"from", Json(from)},
                                                             {"fromPort", Json(std::string(from_port))},
                                                             {"to", Json(to)},
                                                             {"toPort", Json(std::string(to_port))}})));
  };
  connect(*bricks, "height", *blend, "background");
  connect(*noise, "output", *blend, "foreground");
  app->ok("command.run", run("graph.node.param", json_object({{"id", Json(*blend)},
                                                               {"param", Json("opacity")},
                                                               {"value", Json(0.3)}})));
  connect(*blend, "output", *normal, "input");
  connect(*blend, "output", *height_out, "input");
  connect(*normal, "output", *normal_out, "input");
  connect(*bricks, "random", *basecolor, "input");
  app->ok("command.run", run("graph.select", json_object({{"ids", Json(JsonArray{Json(*normal)})}})));

  // The 2D view shows the normal map: bricks' bevels tilt it far from flat.
  const Capture shown = view_once(*app, "2d", [](const Capture& c) { return spread(c) > 60; });
  keep(shown, "view_2d");
  EXPECT_GT(spread(shown), 60) << "the 2D view does not show the normal map";

  // The 3D view shows the floor: its picture moves well away from the flat
  // template material and varies across the mesh.
  const Capture floor = view_once(*app, "3d", [&](const Capture& c) {
    return difference(c, flat) > 4.0 && spread(c) > 40;
  });
  keep(floor, "view_3d");
  keep(app->screenshot(), "window");
  EXPECT_GT(difference(floor, flat), 4.0) << "the 3D view does not change with the floor";
  EXPECT_GT(spread(floor), 40) << "the 3D view shows no bricks";
}

#endif

}  // namespace tiled_floor_test
