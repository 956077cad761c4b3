// The levels editor in the Properties panel of a real window (inside its
// own X server, started by CTest through tools/xvfb-run.sh): a Levels node
// fed by the atomic sample's Blur shows its histogram, curve and handles,
// and dragging the "Level in low" handle sets in_low, below in_high.
#include <gtest/gtest.h>

#include <string>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace levels_properties_e2e_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// The Properties panel at the right of the default workspace, below its tab.
constexpr PixelRect kProperties{1332, 82, 268, 540};

const Json* member(const Json& object, std::string_view key) {
  const auto* o = object.if_object();
  return o != nullptr ? o->find(key) : nullptr;
}

// The node of the active graph's report with this id.
const Json* node_report(const Json& inspect, std::uint64_t id) {
  const Json* graph = member(inspect, "graph");
  const Json* nodes = graph != nullptr ? member(*graph, "nodes") : nullptr;
  if (nodes == nullptr || nodes->if_array() == nullptr) return nullptr;
  for (const Json& n : *nodes->if_array())
    if (const Json* nid = member(n, "id"); nid != nullptr && nid->as_u64() == id) return &n;
  return nullptr;
}

std::optional<double> levels_param(App& app, std::uint64_t id, std::string_view name) {
  const Json inspect = app.ok("session.inspect");
  const Json* node = node_report(inspect, id);
  const Json* params = node != nullptr ? member(*node, "params") : nullptr;
  const Json* value = params != nullptr ? member(*params, name) : nullptr;
  if (value == nullptr) return std::nullopt;
  // A level is a float4 ({"t": "float4", "v": [r, g, b, a]}): its first component.
  if (const Json* v = member(*value, "v")) value = v;
  if (const auto* a = value->if_array(); a != nullptr && !a->empty()) return (*a)[0].as_f64();
  return value->as_f64();
}

// Frames until the session has no cook due and none runs (each settle
// delivers at least one frame).
void wait_for_cook(App& app) {
  for (int i = 0; i < 400; ++i) {
    app.settle();
    const Json session = app.ok("session.inspect");
    const Json* due = member(session, "dirty");
    if (due == nullptr || due->as_bool() != false) continue;
    const Json ui = app.inspect();
    const Json* cooking = member(ui, "cooking");
    if (cooking != nullptr && cooking->as_bool() == false) return;
  }
  ADD_FAILURE() << "the cook did not finish";
}

TEST(OlvenicProperties, LevelsEditorShowsTheBlurHistogramAndDragsInLow) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", parse_or_null(R"({"id":"file.newAtomicSample"})"));
  const Json inspect = app->ok("session.inspect");
  const std::string text = olv::json_text(inspect);
  // The sample's Blur: the node whose "def" is "blur".
  std::uint64_t blur = 0;
  if (const Json* graph = member(inspect, "graph"))
    if (const Json* nodes = member(*graph, "nodes"); nodes != nullptr && nodes->if_array() != nullptr)
      for (const Json& n : *nodes->if_array())
        if (const Json* def = member(n, "def"); def != nullptr && def->if_string() != nullptr && def->if_string()->view() == "blur")
          blur = member(n, "id")->as_u64().value_or(0);
  ASSERT_NE(blur, 0u) << text;
  const Json added = app->ok("command.run", parse_or_null(R"({"id":"graph.node.add","params":{"def":"levels","pos":[1000,0]}})"));
  const std::uint64_t levels = member(added, "id") != nullptr ? member(added, "id")->as_u64().value_or(0) : 0;
  ASSERT_NE(levels, 0u);
  app->ok("command.run", json_object({{"id", Json("graph.connect")},
                                      {"params", json_object({{"from", Json(blur)},
                                                              {"fromPort", Json("output")},
                                                              {"to", Json(levels)},
                                                              {"toPort", Json("input")}})}}));
  app->ok("command.run", json_object({{"id", Json("graph.select")},
                                      {"params", json_object({{"ids", Json(JsonArray{Json(levels)})}})}}));
  wait_for_cook(*app);
  // "Base parameters" closed, so that the levels editor is in view; the
  // pointer then rests away from the panel.
  app->input(JsonArray{click_at(1390.0, 161.0),
                       json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(700.0), Json(5.0)})}})});
  app->settle();

  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  options.region = kProperties;
  options.tolerance = 6;
  options.allowed_off = 0.003;
  // The "Level in low" handle under the histogram's left end.
  options.points["Level in low"] = Point{1343.5, 336};
  Capture shot = keep(app->screenshot(), "levels");
  ASSERT_EQ(shot.width, 1600u);
  const GoldenResult matched = goldens.match("properties_levels", shot, options);
  EXPECT_TRUE(matched.matched);
  const std::optional<Point> handle = matched.point("Level in low");
  ASSERT_TRUE(handle);

  ASSERT_EQ(levels_param(*app, levels, "in_low").value_or(0.0), 0.0);
  app->input(JsonArray{json_object({{"type", Json("drag")},
                                    {"from", Json(JsonArray{Json(handle->x), Json(handle->y)})},
                                    {"to", Json(JsonArray{Json(handle->x + 80.0), Json(handle->y)})},
                                    {"steps", Json(12u)}})});
  app->settle();
  const std::optional<double> in_low = levels_param(*app, levels, "in_low");
  ASSERT_TRUE(in_low);
  EXPECT_GT(*in_low, 0.1);
  EXPECT_LT(*in_low, levels_param(*app, levels, "in_high").value_or(1.0));
  keep(app->screenshot(), "dragged");
  // Saved, so that quitting asks nothing.
  app->ok("command.run", json_object({{"id", Json("file.saveAs")},
                                      {"params", json_object({{"path", Json((app->tmpdir() / "levels.sbs").string())}})}}));
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}

#endif

}  // namespace levels_properties_e2e_test
