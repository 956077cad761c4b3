// The function editor in a real window: a new function graph opens it;
// nodes are added through the search popup (Space over the canvas, a typed
// name, Enter), a wire is dragged from one node's output onto another's
// input, the Add node's context menu is compared with its golden, and undo
// takes the wire away again. The Properties panel then edits a selected
// node's value: a drag over many frames is one undo step.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace function_editor_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

double fnum(const Json& v) { return v.as_f64().value_or(std::nan("")); }
std::string ftext(const Json* v) { return v != nullptr && v->if_string() != nullptr ? std::string(*v->if_string()) : ""; }

struct FBox {
  double x, y, w, h;
};
FBox fbox_of(const Json& r) {
  const JsonArray& a = *r.if_array();
  return {fnum(a[0]), fnum(a[1]), fnum(a[2]), fnum(a[3])};
}

Json fpoint(double x, double y) { return Json(JsonArray{Json(x), Json(y)}); }
Json fmove(double x, double y) { return json_object({{"type", Json("move")}, {"pos", fpoint(x, y)}}); }

Json run_params(std::string_view id, Json params) {
  return json_object({{"id", Json(std::string(id))}, {"params", std::move(params)}});
}

// The edited function's nodes from session.inspect.
const JsonArray* function_nodes(const Json& session) {
  const Json* graph = session.get("graph");
  const Json* function = graph != nullptr ? graph->get("function") : nullptr;
  const Json* nodes = function != nullptr ? function->get("nodes") : nullptr;
  return nodes != nullptr ? nodes->if_array() : nullptr;
}

std::optional<std::uint64_t> node_with_op(const Json& session, std::string_view op) {
  if (const JsonArray* nodes = function_nodes(session))
    for (const Json& n : *nodes)
      if (ftext(n.get("op")) == op) return n.get("id")->as_u64();
  return std::nullopt;
}

// Input 0 of node `id`: the node it is fed from, if any.
std::optional<std::uint64_t> first_input(const Json& session, std::uint64_t id) {
  if (const JsonArray* nodes = function_nodes(session))
    for (const Json& n : *nodes)
      if (n.get("id")->as_u64() == id) {
        const Json* inputs = n.get("inputs");
        if (inputs == nullptr || inputs->if_array() == nullptr || inputs->if_array()->empty()) return std::nullopt;
        return (*inputs->if_array())[0].as_u64();
      }
  return std::nullopt;
}

void add_by_search(App& app, double x, double y, std::string_view query) {
  // A click on the empty canvas first takes the keyboard focus from any
  // field (the explorer names a new graph in place).
  app.input(JsonArray{fmove(x, y), click_at(x, y), key_event("Escape")});
  app.settle();
  app.input(JsonArray{key_event("Space")});
  app.settle();
  app.input(JsonArray{json_object({{"type", Json("text")}, {"text", Json(std::string(query))}})});
  app.settle();
  (void)keep(app.screenshot(), "search_" + std::string(query));
  app.input(JsonArray{key_event("Enter")});
  app.settle();
}

TEST(OlvenicFunctionEditor, SearchAddsNodesAWireConnectsThemAndUndoRemovesIt) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", run_params("file.new", json_object({{"kind", Json("function")}, {"name", Json("F")}})));
  app->settle();
  const Json opened = app->inspect_settled();
  const Json* subgraph = opened.get("subgraph");
  ASSERT_NE(subgraph, nullptr);
  ASSERT_EQ(ftext(subgraph->get("kind")), "function") << json_text(opened);
  const FBox view = fbox_of(*opened.get("graphView"));

  add_by_search(*app, view.x + 120.0, view.y + 150.0, "float");
  add_by_search(*app, view.x + 360.0, view.y + 150.0, "add");
  const Json added = app->ok("session.inspect");
  const std::optional<std::uint64_t> flt = node_with_op(added, "const_float1");
  const std::optional<std::uint64_t> add = node_with_op(added, "add");
  ASSERT_TRUE(flt) << json_text(*added.get("graph"));
  ASSERT_TRUE(add) << json_text(*added.get("graph"));
  EXPECT_EQ(first_input(added, *add), std::nullopt);

  // Drag from the Float's output onto the Add's first input.
  const Json drawn = app->inspect_settled();
  std::optional<std::pair<double, double>> from, to;
  for (const Json& p : *drawn.get("ports")->if_array()) {
    const JsonArray& pos = *p.get("pos")->if_array();
    if (p.get("node")->as_u64() == flt && p.get("output")->as_bool() == true) from = std::pair{fnum(pos[0]), fnum(pos[1])};
    if (p.get("node")->as_u64() == add && p.get("output")->as_bool() == false && ftext(p.get("port")) == "0")
      to = std::pair{fnum(pos[0]), fnum(pos[1])};
  }
  ASSERT_TRUE(from && to) << json_text(*drawn.get("ports"));
  app->input(JsonArray{json_object({{"type", Json("drag")},
                                    {"from", fpoint(from->first, from->second)},
                                    {"to", fpoint(to->first, to->second)},
                                    {"steps", Json(8u)}})});
  app->settle();
  app->settle();
  EXPECT_EQ(first_input(app->ok("session.inspect"), *add), flt);

  // The Add node's context menu, opened inside the node beside its first
  // input.
  const double mx = to->first + 40.0, my = to->second;
  Json right = click_at(mx, my);
  right.if_object()->insert_or_assign("button", Json("secondary"));
  app->input(JsonArray{fmove(mx, my), right});
  app->settle();
  app->settle();
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  options.region = PixelRect{static_cast<std::uint32_t>(mx), static_cast<std::uint32_t>(my), 320, 460};
  EXPECT_TRUE(goldens.match("function_node_menu", keep(app->screenshot(), "node_menu"), options).matched);
  app->input(JsonArray{key_event("Escape")});
  app->settle();

  app->ok("command.run", run_params("edit.undo", olv::JsonObject()));
  app->settle();
  const Json undone = app->ok("session.inspect");
  EXPECT_EQ(first_input(undone, *add), std::nullopt);
  EXPECT_TRUE(node_with_op(undone, "add"));
}

// The value of node `id` of the edited function, when it is a float.
std::optional<double> float_value(const Json& session, std::uint64_t id) {
  if (const JsonArray* nodes = function_nodes(session))
    for (const Json& n : *nodes)
      if (n.get("id")->as_u64() == id)
        if (const Json* value = n.get("value"); value != nullptr && value->get("v") != nullptr)
          return value->get("v")->as_f64();
  return std::nullopt;
}

// The Properties panel's row `label` as ui.inspect reports it.
std::optional<FBox> fproperty_row(const Json& inspect, std::string_view label) {
  const Json* rows = inspect.get("propertyRows");
  if (rows == nullptr || rows->if_array() == nullptr) return std::nullopt;
  for (const Json& row : *rows->if_array())
    if (ftext(row.get("label")) == label && row.get("rect") != nullptr) return fbox_of(*row.get("rect"));
  return std::nullopt;
}

TEST(OlvenicFunctionEditor, ThePropertiesPanelEditsTheSelectedNodeInOneUndoStep) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  app->ok("command.run", run_params("file.new", json_object({{"kind", Json("function")}, {"name", Json("F")}})));
  app->settle();
  const FBox view = fbox_of(*app->inspect_settled().get("graphView"));
  add_by_search(*app, view.x + 120.0, view.y + 150.0, "float");
  const std::optional<std::uint64_t> flt = node_with_op(app->ok("session.inspect"), "const_float1");
  ASSERT_TRUE(flt);
  const std::optional<double> before = float_value(app->ok("session.inspect"), *flt);
  ASSERT_TRUE(before);

  // The new node is selected: the panel shows its heading and value field.
  const Json shown = app->inspect_settled();
  const std::optional<FBox> row = fproperty_row(shown, "Value");
  ASSERT_TRUE(row) << json_text(shown);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  GoldenOptions options;
  options.region = PixelRect{static_cast<std::uint32_t>(row->x), static_cast<std::uint32_t>(row->y - 40.0), 240,
                             static_cast<std::uint32_t>(row->h + 50.0)};
  EXPECT_TRUE(goldens.match("function_node_properties", keep(app->screenshot(), "properties"), options).matched);

  // A drag along the value field over 12 frames.
  const double y = row->y + row->h / 2.0;
  app->input(JsonArray{json_object({{"type", Json("drag")},
                                    {"from", fpoint(row->x + 10.0, y)},
                                    {"to", fpoint(row->x + 70.0, y)},
                                    {"steps", Json(10u)}})});
  app->settle();
  const std::optional<double> dragged = float_value(app->ok("session.inspect"), *flt);
  ASSERT_TRUE(dragged);
  EXPECT_GT(*dragged, *before);
  app->ok("command.run", run_params("edit.undo", olv::JsonObject()));
  app->settle();
  EXPECT_EQ(float_value(app->ok("session.inspect"), *flt), before) << "the drag was one undo step";
}

#endif

}  // namespace function_editor_test
