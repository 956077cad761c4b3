/*
 * Checks the main graph: adding, wiring and removing nodes, reading inputs, walking the wires, and
 * the ports and editors derived from stored values. Edits go through the Graph methods, which
 * refuse cycles and unknown nodes, while tests of damaged data write the connections vector
 * directly. The walks do not read the graph itself but a GraphIndex from nodes_by_id, so the index
 * is built after the nodes and wires are in place. Refused edits are checked for both their error
 * and the unchanged state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/graph.hpp"

namespace olv {
namespace graph_test {

// A graph with nodes 1..n and no wires.
Graph graph_with_nodes(int n) {
  Graph g("g");
  // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a function
  // that returns a Graph. A new graph counts from 1, so the ids run from 1 to n.
  for (int i = 0; i < n; ++i) EXPECT_TRUE(g.add_node("blend", {float(i), 0.0f}).has_value());
  return g;
}

TEST(GraphNodes, NewGraphDefaults) {
  const Graph g("Main");
  EXPECT_EQ(g.name, "Main");
  EXPECT_EQ(g.size, (Int2{10, 10}));
  EXPECT_EQ(g.format, OutputFormat::U16);
  EXPECT_EQ(g.tilingMode, Inheritance::RelativeToInput);
  EXPECT_EQ(g.pixelRatioMode, Inheritance::RelativeToInput);
  EXPECT_EQ(g.tiling, (std::array<bool, 2>{true, true}));
  EXPECT_EQ(g.nextId, 1u);
}

TEST(GraphNodes, AddNodeHandsOutIncreasingIdsWithDefaultFields) {
  Graph g("g");
  EXPECT_EQ(g.add_node("uniform", {1.0f, 2.0f}), 1u);
  EXPECT_EQ(g.add_node("blend", {3.0f, 4.0f}), 2u);
  ASSERT_EQ(g.nodes.size(), 2u);
  const Node& n = g.nodes[1];
  EXPECT_EQ(n.def, "blend");
  EXPECT_EQ(n.pos, (Float2{3.0f, 4.0f}));
  EXPECT_FALSE(n.instance);
  EXPECT_EQ(n.base, BaseParameters{});
  EXPECT_FALSE(n.disabled);
  // Removed ids are never handed out again.
  g.remove_nodes({2});
  // The counter stands at 3 after two additions, and removing node 2 does not move it back. A
  // stale reference to 2 can therefore not hit a new node.
  EXPECT_EQ(g.add_node("blend", {}), 3u);
}

TEST(GraphNodes, SaturatedCounterRefusesInsteadOfRepeatingAnId) {
  Graph g("g");
  // Leaves room for one more id. The first call takes max - 1 and moves the counter to max; at max
  // the second call is refused, so the counter cannot wrap round to ids already used.
  g.nextId = std::numeric_limits<NodeId>::max() - 1;
  EXPECT_EQ(g.add_node("a", {}), std::numeric_limits<NodeId>::max() - 1);
  const auto second = g.add_node("b", {});
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().kind, GraphError::Kind::IdsExhausted);
  EXPECT_FALSE(second.error().message().empty());
  EXPECT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(g.nextId, std::numeric_limits<NodeId>::max());
}

TEST(GraphWires, ConnectRefusalsLeaveWiresUnchanged) {
  // A wire to try on the chain 1 -> 2 -> 3 and the exact message that refuses it.
  struct Case {
    const char* what;
    NodeId from, to;
    std::string message;
  };
  // The wire 3 -> 1 would close the chain into a loop, and a node wired to itself counts as a
  // cycle even between different ports. When both ends are missing, the source is named.
  const Case cases[] = {
      {"self, other port", 2, 2, "that connection would make a cycle"},
      {"closes a loop", 3, 1, "that connection would make a cycle"},
      {"missing source", 9, 1, "no node 9"},
      {"missing target", 1, 8, "no node 8"},
      {"both missing", 7, 8, "no node 7"},
  };
  for (const Case& c : cases) {
    // A fresh graph for each case, so one case cannot affect the next.
    Graph g = graph_with_nodes(3);
    ASSERT_TRUE(g.connect(1, "out", 2, "in").has_value());
    ASSERT_TRUE(g.connect(2, "out", 3, "in").has_value());
    const auto before = g.connections;
    const auto r = g.connect(c.from, "o", c.to, "in");
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
    EXPECT_EQ(g.connections, before) << c.what;
  }
  Graph empty("g");
  EXPECT_EQ(empty.connect(1, "o", 2, "i").error().message(), "no node 1");
}

TEST(GraphWires, ConnectReplacesTheWireIntoAnInput) {
  Graph g = graph_with_nodes(3);
  ASSERT_TRUE(g.connect(1, "out", 3, "a").has_value());
  ASSERT_TRUE(g.connect(1, "out", 3, "b").has_value());
  ASSERT_TRUE(g.connect(2, "out", 3, "a").has_value());
  // An input holds one wire. The wire 1 -> 3 "a" is dropped and the new one goes to the end, so
  // the wire into "b" now comes first.
  const std::vector<Connection> want{{1, "out", 3, "b"}, {2, "out", 3, "a"}};
  EXPECT_EQ(g.connections, want);
  EXPECT_EQ(g.connection_to(3, "a")->from, 2u);
  // An input without a wire gives a null pointer, so callers have to test it before reading the
  // source.
  EXPECT_EQ(g.connection_to(3, "c"), nullptr);
  // Outputs feed any number of inputs.
  ASSERT_TRUE(g.connect(1, "out", 2, "a").has_value());
  EXPECT_EQ(g.connections.size(), 3u);
}

TEST(GraphWires, DisconnectAndRemoveNodes) {
  Graph g = graph_with_nodes(3);
  // Two wires into one input exist only in read data.
  g.connections = {{1, "o", 3, "in"}, {2, "o", 3, "in"}, {1, "o", 2, "in"}, {9, "o", 2, "x"}};
  // Both wires into the input go in one call. The result tells whether anything was removed, hence
  // false the second time.
  EXPECT_TRUE(g.disconnect_input(3, "in"));
  EXPECT_FALSE(g.disconnect_input(3, "in"));
  EXPECT_EQ(g.connections.size(), 2u);

  // An id without a node still drops the wires that carry it.
  g.remove_nodes({9});
  EXPECT_EQ(g.nodes.size(), 3u);
  EXPECT_EQ(g.connections, (std::vector<Connection>{{1, "o", 2, "in"}}));
  // The wire 1 -> 2 goes too, although its target stays, because removal drops wires at either
  // end.
  g.remove_nodes({1, 3});
  ASSERT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(g.nodes[0].id, 2u);
  EXPECT_TRUE(g.connections.empty());
}

TEST(GraphWires, InputValuePrefersStoredValueOverDefault) {
  Graph g("g");
  ExposedParameter a;
  a.id = "a";
  a.default_value = Value::of_float(0.5f);
  ExposedParameter b = a;
  b.id = "b";
  g.exposed = {a, b};
  g.inputs["a"] = Value::of_float(2.0f);
  EXPECT_EQ(*g.input_value("a"), Value::of_float(2.0f));
  // "b" has no entry in inputs, so its default of 0.5 is returned. A name that is not exposed
  // gives null.
  EXPECT_EQ(*g.input_value("b"), Value::of_float(0.5f));
  EXPECT_EQ(g.input_value("c"), nullptr);
}

TEST(GraphWalks, TopologicalOrder) {
  // The wires to lay between nodes 1 to n, and the exact order expected.
  struct Case {
    const char* what;
    int nodes;
    std::vector<std::pair<NodeId, NodeId>> wires;
    std::vector<NodeId> order;
  };
  // A node is listed once its sources are. Of several ready nodes the later one comes first: with
  // 1 and 2 ready the order is 2, 1, 3. Nodes on a cycle never become ready, and neither does node
  // 3 behind one, even though its other source 4 is listed.
  const Case cases[] = {
      {"two sources", 3, {{1, 3}, {2, 3}}, {2, 1, 3}},
      {"only a cycle", 2, {{1, 2}, {2, 1}}, {}},
      {"isolated node", 1, {}, {1}},
      {"downstream of a cycle is left out", 4, {{1, 2}, {2, 1}, {2, 3}, {4, 3}}, {4}},
      {"wires from absent nodes do not count", 2, {{7, 2}, {1, 2}}, {1, 2}},
      {"diamond", 4, {{1, 2}, {1, 3}, {2, 4}, {3, 4}}, {1, 3, 2, 4}},
  };
  for (const Case& c : cases) {
    Graph g = graph_with_nodes(c.nodes);
    // Written directly, since connect would refuse the cycles and the absent node 7.
    for (auto [from, to] : c.wires) g.connections.push_back({from, "o", to, "i"});
    EXPECT_EQ(Graph::topological_order(g.nodes_by_id()), c.order) << c.what;
  }
}

TEST(GraphWalks, IndexKeepsFirstOfDuplicateIdsAndIndexesDanglingWires) {
  Graph g = graph_with_nodes(2);
  g.nodes.push_back(g.nodes[0]);
  // A different def tells the copy from the original, so the lookup shows which of the two the
  // index kept.
  g.nodes.back().def = "duplicate";
  g.connections = {{1, "o", 2, "i"}, {5, "o", 6, "i"}};
  const GraphIndex index = g.nodes_by_id();
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(index.node(1)->def, "blend");
  // Nodes 5 and 6 do not exist, yet their wires can be looked up by id.
  EXPECT_EQ(index.wires_in(6).size(), 1u);
  EXPECT_EQ(index.wires_out(5).size(), 1u);
  EXPECT_TRUE(index.wires_in(1).empty());
}

TEST(GraphWalks, ReachableNodesAndUpstreamClosure) {
  Graph g = graph_with_nodes(5);
  // 1 -> 3, 2 -> 3, 3 -> 4, 4 -> 3 (a loop), 5 alone.
  g.connections = {{1, "o", 3, "a"}, {2, "o", 3, "b"}, {3, "o", 4, "i"}, {4, "o", 3, "c"}};
  const GraphIndex index = g.nodes_by_id();
  // The last argument picks the direction: true walks towards the sources, false towards the
  // targets. Nothing feeds node 1, so the first result is empty.
  EXPECT_TRUE(Graph::reachable_nodes(index, 1, true).empty());
  EXPECT_EQ(Graph::reachable_nodes(index, 1, false), (std::vector<NodeId>{3, 4}));
  // The start is left out even where a loop leads back to it.
  EXPECT_EQ(Graph::reachable_nodes(index, 3, true), (std::vector<NodeId>{1, 2, 4}));
  EXPECT_EQ(Graph::reachable_nodes(index, 4, false), (std::vector<NodeId>{3}));
  // A wire from a node the graph does not hold leads nowhere.
  Graph dangling = graph_with_nodes(2);
  dangling.connections = {{9, "o", 1, "a"}, {1, "o", 2, "a"}};
  EXPECT_EQ(Graph::reachable_nodes(dangling.nodes_by_id(), 2, true), (std::vector<NodeId>{1}));
  // Unlike reachable_nodes, the closure includes its starting ids, even 42, which has no node.
  // From 4 it reaches 3, then 1 and 2; the repeated 4 has no effect.
  EXPECT_EQ(Graph::upstream_closure(index, {4, 42, 4}), (std::set<NodeId>{1, 2, 3, 4, 42}));
  EXPECT_EQ(Graph::upstream_closure(index, {5}), (std::set<NodeId>{5}));
}

TEST(GraphWalks, LongChainWalksWithoutRecursion) {
  // Long enough that a walk with one call frame per node could exhaust the stack.
  constexpr int n = 100000;
  Graph g = graph_with_nodes(n);
  g.connections.reserve(n);
  for (NodeId i = 1; i < n; ++i) g.connections.push_back({i, "o", i + 1, "i"});
  const GraphIndex index = g.nodes_by_id();
  const auto order = Graph::topological_order(index);
  ASSERT_EQ(order.size(), std::size_t(n));
  EXPECT_EQ(order.front(), 1u);
  EXPECT_EQ(order.back(), NodeId(n));
  // One fewer than the closure below, because the start node is not counted here.
  EXPECT_EQ(Graph::reachable_nodes(index, n, true).size(), std::size_t(n - 1));
  EXPECT_EQ(Graph::upstream_closure(index, {NodeId(n)}).size(), std::size_t(n));
  // Closing the chain into a loop needs a walk down its whole length.
  EXPECT_TRUE(g.would_create_cycle(1, n));
  EXPECT_EQ(g.connect(n, "o", 1, "i").error().kind, GraphError::Kind::Cycle);
  EXPECT_TRUE(g.connect(1, "o", n, "extra").has_value());
}

TEST(GraphNodes, DeclaredInstancePorts) {
  Node n;
  // Names are split at commas and trimmed, and empty entries are dropped. The suffix ":gray" sets
  // the flag; ":grey" is cut off as well but leaves it false.
  n.params["outputs"] = Value::of_text("basecolor, height:gray, mask:grey ,,");
  // The no-break space and the ideographic space are trimmed like plain ones. Inputs have no flag,
  // so "c:gray" stays whole as a name.
  n.params["inputs"] = Value::of_text(" a ,\u00a0b\u3000,,c:gray");
  DeclaredPorts p = n.declared_instance_ports();
  EXPECT_EQ(p.inputs, (std::vector<std::string>{"a", "b", "c:gray"}));
  const std::vector<std::pair<std::string, bool>> outs{
      {"basecolor", false}, {"height", true}, {"mask", false}};
  EXPECT_EQ(p.outputs, outs);

  std::string many;
  // Seventy names, of which the first 64 are kept, p0 to p63.
  for (int i = 0; i < 70; ++i) many += "p" + std::to_string(i) + ",";
  n.params["inputs"] = Value::of_text(many);
  // The name ends at the first colon, and the rest must be exactly "gray". "gray:gray" and "Gray"
  // do not match, while ":gray" gives an empty name with the flag set.
  n.params["outputs"] = Value::of_text("x:gray:gray,y:Gray,:gray");
  p = n.declared_instance_ports();
  ASSERT_EQ(p.inputs.size(), 64u);
  EXPECT_EQ(p.inputs.back(), "p63");
  const std::vector<std::pair<std::string, bool>> outs2{{"x", false}, {"y", false}, {"", true}};
  EXPECT_EQ(p.outputs, outs2);

  // A value that is not text and a missing parameter both read as no ports.
  n.params["inputs"] = Value::of_float(1.0f);
  n.params.erase("outputs");
  p = n.declared_instance_ports();
  EXPECT_TRUE(p.inputs.empty());
  EXPECT_TRUE(p.outputs.empty());
}

TEST(GraphNodes, EffectiveEditorFollowsTheDefaultsKind) {
  using E = ParameterEditor;
  // The kind of the default value, the editor stored with the parameter if any, and the editor
  // that results.
  struct Case {
    Value def;
    std::optional<E> stored;
    E shown;
  };
  // A stored editor is kept when it suits the kind of the default, as Input does for a color or a
  // float. Otherwise the kind decides: a float stored with Color shows a Slider, and an enum
  // stored with Slider shows a Dropdown.
  const Case cases[] = {
      {Value::of_color({1, 0, 0, 1}), E::Slider, E::Color},
      {Value::of_color({1, 0, 0, 1}), E::Input, E::Input},
      {Value::of_bool(true), std::nullopt, E::Toggle},
      {Value::of_float(0.0f), E::Input, E::Input},
      {Value::of_float(0.0f), E::Color, E::Slider},
      {Value::of_float3({0, 0, 0}), E::Color, E::Color},
      {Value::of_int4({0, 0, 0, 0}), E::Text, E::Slider},
      {Value::of_enum(1), E::Slider, E::Dropdown},
      {Value::of_text("x"), std::nullopt, E::Text},
      {Value::of_curve(Curve{}), E::Slider, E::Input},
  };
  for (const Case& c : cases) {
    ExposedParameter p;
    p.default_value = c.def;
    p.editor = c.stored;
    EXPECT_EQ(p.effective_editor(), c.shown) << c.def.kind_name();
  }
}

}  // namespace graph_test
}  // namespace olv
