// The FX-map editor in a real window: an fx_map node opened with Edit
// graph shows its pattern; a Quadrant and a Switch are added to it, a link
// is dragged from the Quadrant's "Bottom left" slot onto the Switch's input
// and an Alt-click on that slot takes it away again; a right-clicked
// pattern node shows the FX-map menu.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"
#include "core/json.hpp"

namespace fxmap_editor_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// Builds an FX-map pattern through commands, then edits its links with real pointer input and
// checks the outcome in the stored node. Commands go through run, and id_of takes the new ids from
// the replies. port_pos turns a port into a point to press, while pattern_children reads the links
// back from the node's own data, so a wire that is merely drawn does not pass. Port positions
// belong to one report and are read again after the view or the links change.
Json run(std::string_view id, Json params) {
  return json_object({{"id", Json(std::string(id))}, {"params", std::move(params)}});
}

// The position of a port the canvas drew this frame.
std::optional<std::pair<double, double>> port_pos(const Json& report, std::uint64_t node, std::string_view port) {
  // The report must carry a "ports" array: it is dereferenced unchecked. A port that is not in the
  // list gives nullopt, which callers assert on.
  for (const Json& p : *report.get("ports")->if_array())
    if (p.get("node")->as_u64() == node && string_or_empty(p.get("port")) == port) {
      const JsonArray& pos = *p.get("pos")->if_array();
      return std::pair{number_or_nan(pos[0]), number_or_nan(pos[1])};
    }
  return std::nullopt;
}

// The children of pattern node `id` of the FX-map node, as graph.node.info
// reports the node.
std::optional<JsonArray> pattern_children(App& app, std::uint64_t fx, std::uint64_t id) {
  const Json info = app.ok("command.run", run("graph.node.info", json_object({{"id", Json(fx)}})));
  // The reply may hold its payload under "result" or be the payload itself. `result` points into
  // `info`, so `info` has to stay a named local.
  const Json* result = info.get("result") != nullptr ? info.get("result") : &info;
  // The node arrives as JSON inside a text field, hence a second parse; text that does not parse
  // ends in nullopt.
  auto node = olv::parse_json(string_or_empty(result->get("text")));
  if (!node) return std::nullopt;
  const Json* params = node->get("params");
  const Json* pattern = params != nullptr ? params->get("pattern") : nullptr;
  // The pattern can sit one level down, under "v"; step into it when it is there.
  if (pattern != nullptr && pattern->get("v") != nullptr) pattern = pattern->get("v");
  const Json* nodes = pattern != nullptr ? pattern->get("nodes") : nullptr;
  if (nodes == nullptr || nodes->if_array() == nullptr) return std::nullopt;
  for (const Json& n : *nodes->if_array())
    if (n.get("id") != nullptr && n.get("id")->as_u64() == id) {
      const Json* children = n.get("children");
      if (children == nullptr || children->if_array() == nullptr) return std::nullopt;
      // Returned by value, since `children` points into `node`, which dies with this call.
      return *children->if_array();
    }
  return std::nullopt;
}

// Yields 0 when the reply has no usable id, so callers treat 0 as a failed add and assert against
// it.
std::uint64_t id_of(const Json& reply) {
  const Json* result = reply.get("result") != nullptr ? reply.get("result") : &reply;
  const Json* id = result->get("id");
  return id != nullptr ? id->as_u64().value_or(0) : 0;
}

TEST(OlvenicFxMapEditor, EditGraphOpensThePatternWhereALinkIsDraggedAndAltClickedAway) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", run("file.new", json_object({{"name", Json("Fx")}})));
  app->settle();
  const Json added = app->ok("command.run", run("graph.node.add", json_object({{"def", Json("fx_map")},
                                                                              {"at", point_json(0.0, 0.0)}})));
  const std::uint64_t fx = id_of(added);
  ASSERT_NE(fx, 0u) << json_text(added);
  // The menu call below passes the entry's id and no node, so the FX-map node has to be selected
  // first. The check on the subgraph's "node" confirms that the right one opened.
  app->ok("command.run", run("graph.select", json_object({{"ids", Json(JsonArray{Json(fx)})}})));
  app->settle();
  app->ok("ui.menu.invoke", json_object({{"id", Json("graph.node.edit")}}));
  app->settle();
  const Json opened = app->inspect_settled();
  const Json* subgraph = opened.get("subgraph");
  ASSERT_NE(subgraph, nullptr);
  ASSERT_EQ(string_or_empty(subgraph->get("kind")), "pattern") << json_text(opened);
  EXPECT_EQ(subgraph->get("node")->as_u64(), fx);

  // Adds one pattern node to the FX-map node `fx` and returns its id. Each call is sent with
  // "merge" false and "snap" false, at exactly the point given.
  const auto add = [&](std::string_view kind, double x, double y) {
    const Json edit = json_object({{"action", Json("add")},
                                   {"kind", Json(std::string(kind))},
                                   {"at", point_json(x, y)},
                                   {"snap", Json(false)}});
    const Json reply = app->ok("command.run", run("graph.pattern.edit", json_object({{"id", Json(fx)},
                                                                                     {"edit", edit},
                                                                                     {"merge", Json(false)}})));
    return id_of(reply);
  };
  const std::uint64_t quadrant = add("paramset", 400.0, 0.0);
  // Placed 260 below the Quadrant in the same column, so the two nodes do not start at the same
  // point.
  const std::uint64_t sw = add("markov2", 400.0, 260.0);
  ASSERT_NE(quadrant, 0u);
  ASSERT_NE(sw, 0u);
  // Frame everything that is in the pattern now.
  const Json before = app->inspect_settled();
  const auto view = *before.get("graphView")->if_array();
  // graphView is x, y, width, height; a view of 300, 100, 800, 600 gives the centre (700, 400).
  // The pointer goes there before F is pressed, so the key arrives with the pointer over the
  // canvas.
  const double cx = number_or_nan(view[0]) + number_or_nan(view[2]) / 2.0, cy = number_or_nan(view[1]) + number_or_nan(view[3]) / 2.0;
  app->input(JsonArray{move_to_event(cx, cy), key_event("F")});
  app->settle();
  const Json drawn = app->inspect_settled();
  // Taken from the report made after framing, because positions from before it may no longer match
  // the screen. Slot "output2" corresponds to index 2 of the children list checked below.
  const auto from = port_pos(drawn, quadrant, "output2");
  const auto to = port_pos(drawn, sw, "input");
  ASSERT_TRUE(from && to) << json_text(*drawn.get("ports"));

  app->input(JsonArray{drag_event(from->first, from->second, to->first, to->second)});
  app->settle();
  auto children = pattern_children(*app, fx, quadrant);
  ASSERT_TRUE(children);
  // The size is asserted first so that index 2 is in range. An unlinked slot is null, has no
  // number, and so cannot equal `sw`.
  ASSERT_EQ(children->size(), 4u) << json_text(Json(*children));
  EXPECT_EQ((*children)[2].as_u64(), sw) << json_text(Json(*children));
  (void)keep(app->screenshot(), "linked");

  // Alt-click on the slot disconnects it.
  const Json linked = app->inspect_settled();
  const auto slot = port_pos(linked, quadrant, "output2");
  ASSERT_TRUE(slot);
  Json alt = click_at(slot->first, slot->second);
  alt.if_object()->insert_or_assign("modifiers", Json(JsonArray{Json("alt")}));
  app->input(JsonArray{move_to_event(slot->first, slot->second), alt});
  app->settle();
  children = pattern_children(*app, fx, quadrant);
  ASSERT_TRUE(children);
  // Disconnecting leaves the entry in place as null rather than removing it, so the other slots
  // keep their indexes.
  EXPECT_TRUE((*children)[2].is_null()) << json_text(Json(*children));

  // The Quadrant's context menu, opened in its body.
  const Json after = app->inspect_settled();
  const auto q_input = port_pos(after, quadrant, "input");
  ASSERT_TRUE(q_input);
  // 40 points below the input port lands in the node's body instead of on the port, where a click
  // could mean something else.
  const double mx = q_input->first, my = q_input->second + 40.0;
  Json right = click_at(mx, my);
  right.if_object()->insert_or_assign("button", Json("secondary"));
  app->input(JsonArray{move_to_event(mx, my), right});
  app->settle();
  app->settle();
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  // The region starts at the pointer, where the menu opens, and the casts drop fractions: 512.7
  // becomes 512. Its size has to cover the menu recorded in the golden.
  options.region = PixelRect{static_cast<std::uint32_t>(mx), static_cast<std::uint32_t>(my), 330, 622};
  EXPECT_TRUE(goldens.match("fxmap_node_menu", keep(app->screenshot(), "node_menu"), options).matched);
  // The right click made the Quadrant the selection.
  const Json menu_open = app->inspect_settled();
  const Json* selection = menu_open.get("subgraph")->get("selection");
  ASSERT_NE(selection, nullptr) << json_text(*menu_open.get("subgraph"));
  // Comparing the whole text also proves that nothing else is selected: for id 7 it must read
  // exactly "[7]".
  EXPECT_EQ(json_text(*selection), "[" + std::to_string(quadrant) + "]");
  app->input(JsonArray{key_event("Escape")});
  app->settle();
}

#endif

}  // namespace fxmap_editor_test
