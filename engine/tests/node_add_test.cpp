/*
 * Calls the node-adding handler directly on fresh sessions and inspects the document, selection
 * and undo history it leaves behind. A successful add creates the node, places it, stores its
 * parameters and optionally wires it to an existing node, all as one undo step with the new node
 * selected. A refusal at any of these stages must leave everything as it was, including when the
 * wire is what fails. The expected ids depend on the fixture, whose eight nodes make 9 the next
 * id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/commands/node_add_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace node_add_test {

using test::args;

// Graph "g": nodes 1-6 uniform, node 7 a uniform at (10, 20), node 8 an
// input_value; graph "f" is a function graph.
PackageDocument document() {
  PackageDocument doc("p");
  Graph g("g");
  for (int i = 0; i < 7; ++i) (void)g.add_node("uniform", {0, 0});
  // Ids count from 1 in the order added, so the seventh uniform is node 7. Its position is
  // distinctive so that a node placed relative to it can be told from one placed at the origin.
  g.find_node(7)->pos = {10, 20};
  (void)g.add_node("input_value", {0, 0});
  doc.graphs.push_back(std::move(g));
  Graph f("f");
  f.function = FunctionGraph::from_constant(Value::of_float(1));
  doc.graphs.push_back(std::move(f));
  return doc;
}

Session new_session() { return Session(document(), std::make_shared<SbsLibrary>()); }

const Graph& graph(const Session& s) { return std::as_const(s.package.document).graphs[0]; }

// Gives an empty string on success, so a case that should be refused but is accepted fails the
// comparison with its message.
std::string error_text(const auto& r) { return r ? std::string() : r.error().text(); }

// A function value whose output is a dot, as the tagged JSON form.
std::string dot_output_function() {
  // The constant feeds the dot, so the function is complete apart from having the dot as its
  // output, which is the single thing the refusal is about.
  FunctionGraph f;
  const std::uint32_t c = f.add_constant_node(Value::of_float(1));
  f.output = f.add_node("passthrough", std::array<std::uint32_t, 1>{c}, std::nullopt);
  return json_text(Value::of_function(std::move(f)).to_json_value());
}

// With a source node and no usable `at`, the new node goes 150 to the right of the source: (10,
// 20) gives (160, 20). A position counts as unusable when it has one component or when a component
// overflows a float, as 1e39 does. A source id that is not an integer, such as 7.0 or "7", is
// ignored, which leaves the node at the origin without a wire. A port that is not text falls back
// to the source's output.
TEST(GraphNodeAdd, PositionsAndWires) {
  struct Case {
    const char* args;
    Float2 pos;
    std::optional<Connection> wire;
  };
  // Snapping rounds to multiples of 32, with halves going away from zero: 100.4 / 32 is about 3.1
  // and gives 96, 50 / 32 is about 1.6 and gives 64, and -16 / 32 is -0.5 and gives -32. It needs
  // a real true; the number 1 does not switch it on. Coordinates are clamped to ten million either
  // way.
  const Case cases[] = {
      {R"({"def": "blur", "at": [100.4, 50], "snapToGrid": true})", {96, 64}, {}},
      {R"({"def": "blur", "at": [100.4, 50], "snapToGrid": 1})", {100.4f, 50}, {}},
      {R"({"def": "blur", "at": [-16, 16.0], "snapToGrid": true})", {-32, 32}, {}},
      {R"({"def": "blur", "at": [1e9, -1e9]})", {10000000, -10000000}, {}},
      {R"({"def": "blur", "connectFrom": {"node": 7}})", {160, 20}, Connection{7, "output", 9, "input"}},
      {R"({"def": "blur", "at": [1, 1e39], "connectFrom": {"node": 7}})", {160, 20},
       Connection{7, "output", 9, "input"}},
      {R"({"def": "blur", "at": [5], "connectFrom": {"node": 7, "port": 3}})", {160, 20},
       Connection{7, "output", 9, "input"}},
      {R"({"def": "blend", "at": [3, 4], "connectFrom": {"node": 7, "port": "output"}})", {3, 4},
       Connection{7, "output", 9, "foreground"}},
      {R"({"def": "blur", "connectFrom": {"node": 7.0}})", {0, 0}, {}},
      {R"({"def": "blur", "connectFrom": {"node": "7"}})", {0, 0}, {}},
      {R"({"def": "blur", "connectFrom": 7})", {0, 0}, {}},
  };
  for (const Case& c : cases) {
    // A new session per case keeps the id at 9 and the list of connections empty beforehand.
    Session s = new_session();
    auto r = handle_graph_node_add(s, args(c.args));
    ASSERT_TRUE(r) << c.args << ": " << r.error().text();
    EXPECT_EQ(*r, args(R"({"id": 9})")) << c.args;
    const Node* n = graph(s).find_node(9);
    ASSERT_NE(n, nullptr) << c.args;
    EXPECT_EQ(n->pos, c.pos) << c.args;
    std::vector<Connection> wires;
    if (c.wire) wires.push_back(*c.wire);
    // Compares the whole list, so an unwanted extra wire fails as well as a missing one.
    EXPECT_EQ(graph(s).connections, wires) << c.args;
    EXPECT_EQ(s.package.selection, std::vector<NodeId>{9}) << c.args;
  }
}

TEST(GraphNodeAdd, OneUndoStepRemovesNodeAndWire) {
  Session s = new_session();
  // Set so that undo can be seen to bring back the old selection, not merely clear the new node
  // from it.
  s.package.selection = {1, 2};
  const PackageDocument before = s.package.document;
  ASSERT_TRUE(handle_graph_node_add(s, args(R"({"def": "blur", "label": "soft", "connectFrom": {"node": 7}})")));
  EXPECT_EQ(graph(s).nodes.back().label, "soft");
  // The node and its wire share one step; with two, the single undo below would leave the node
  // behind.
  ASSERT_EQ(s.package.history.undo.size(), 1u);
  EXPECT_EQ(s.package.history.undo.back().label, "Add node");
  EXPECT_TRUE(s.package.modified);
  EXPECT_EQ(s.undo_active(), "Add node");
  EXPECT_EQ(s.package.document, before);
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{1, 2}));
  // The counter handed out the next id: a second add gets 10.
  ASSERT_TRUE(s.redo_active());
  EXPECT_EQ(*handle_graph_node_add(s, args(R"({"def": "blur", "label": 5})")), args(R"({"id": 10})"));
  // A label that is not text is ignored rather than refused.
  EXPECT_EQ(graph(s).nodes.back().label, "");
}

TEST(GraphNodeAdd, Parameters) {
  Session s = new_session();
  // Returns a reference into the graph's node list, where the new node is last. The next add may
  // move that list, so a result has to be used before calling this again.
  auto added = [&](const char* text) -> const Node& {
    auto r = handle_graph_node_add(s, args(text));
    EXPECT_TRUE(r) << text << ": " << error_text(r);
    return graph(s).nodes.back();
  };
  // A bare number becomes a float; other types need the tagged form with "t" and "v".
  EXPECT_EQ(added(R"({"def": "input_value", "params": {"default": 0.5}})").params.at("default"), Value::of_float(0.5f));
  EXPECT_EQ(added(R"({"def": "input_value", "params": {"default": {"t": "text", "v": "x"}}})").params.at("default"),
            Value::of_text("x"));
  EXPECT_EQ(added(R"({"def": "input_value", "params": {"default": {"t": "int3", "v": [1, 2, 3]}}})")
                .params.at("default"),
            Value::of_int3({1, 2, 3}));
  // Enumerations are kept as given, even past their options.
  EXPECT_EQ(added(R"({"def": "blend", "params": {"mode": 99, "opacity": 0.25}})").params,
            (ValueMap{{"mode", Value::of_enum(99)}, {"opacity", Value::of_float(0.25f)}}));
  // An FX-map starts with its own copy of the default pattern; a value
  // processor with a float value input.
  const Node& fx = added(R"({"def": "fx_map"})");
  // Fails here instead of dereferencing a null pointer in the next line.
  ASSERT_NE(fx.params.at("pattern").as_pattern_graph(), nullptr);
  EXPECT_EQ(fx.params.at("pattern").as_pattern_graph()->nodes.size(), 1u);
  const Node& vp = added(R"({"def": "value_processor"})");
  EXPECT_EQ(vp.inputValues.at("value1").code(), 256u);
  EXPECT_TRUE(vp.params.empty());
}

TEST(GraphNodeAdd, RefusalsChangeNothing) {
  const std::string dot = dot_output_function();
  // Messages that start with graph.connect come from the wiring stage, after the node was made:
  // one even names node 9, the id the new node had received. The mode -1 is refused, although 99
  // is stored by the test above, so an enumeration is checked for sign but not against its
  // options. Null arguments behave like an empty object.
  const std::pair<std::string, std::string> cases[] = {
      {R"({})", "`graph.node.add`: `def` is required (see library.list)"},
      {R"(null)", "`graph.node.add`: `def` is required (see library.list)"},
      {R"({"def": 3})", "`graph.node.add`: `def` is required (see library.list)"},
      {R"({"def": "Blur"})", "`graph.node.add`: unknown node `Blur`"},
      {R"({"def": "blur", "params": {"bogus": 1}})", "`graph.node.add`: `blur` has no parameter `bogus`"},
      {R"({"def": "blur", "params": {"intensity": "x"}})", "`graph.node.add`: `intensity` takes a float"},
      {R"({"def": "blend", "params": {"mode": -1}})", "`graph.node.add`: `mode` takes a enum"},
      {R"({"def": "input_value", "params": {"default": [1, 2]}})",
       "`graph.node.add`: default must be a scalar or vector value"},
      {R"({"def": "input_value", "params": {"default": {"t": "curve", "v": {"points": []}}}})",
       "`graph.node.add`: default must be a scalar or vector value"},
      {R"({"def": "graph_instance"})", "`graph.node.add`: unknown node `graph_instance`"},
      {R"({"def": "pixel_processor", "params": {"function": )" + dot + "}}",
       "`graph.node.add`: Dot nodes cannot be function outputs"},
      {R"({"def": "blur", "connectFrom": {"node": 7, "port": "nope"}})",
       "`graph.connect`: no output `nope` on node 7 (its outputs: output)"},
      {R"({"def": "blur", "connectFrom": {"node": 99}})",
       "`graph.connect`: no node 99 to connect from in graph `g` (session.inspect lists its nodes)"},
      // A value source has no image input to go to.
      {R"({"def": "blur", "connectFrom": {"node": 8}})",
       "`graph.connect`: no input of node 9 takes output `output` of node 8 (its inputs: input); name one with `toPort`"},
  };
  for (const auto& [text, message] : cases) {
    Session s = new_session();
    const PackageDocument before = s.package.document;
    EXPECT_EQ(error_text(handle_graph_node_add(s, args(text))), message) << text;
    // Together with the next two checks this shows that a late failure takes back the node, the
    // undo step and the selection.
    EXPECT_EQ(s.package.document, before) << text;
    EXPECT_TRUE(s.package.history.undo.empty()) << text;
    EXPECT_TRUE(s.package.selection.empty()) << text;
  }
  Session s = new_session();
  // Graph 1 is the function graph, and index 2 lies past the end; the latter error comes without
  // the command name.
  s.package.active_graph = 1;
  EXPECT_EQ(error_text(handle_graph_node_add(s, args(R"({"def": "blur"})"))),
            "`graph.node.add`: use function operations in a Function Graph");
  s.package.active_graph = 2;
  EXPECT_EQ(error_text(handle_graph_node_add(s, args(R"({"def": "blur"})"))), "no graph 2");
}

}  // namespace node_add_test
}  // namespace olv
