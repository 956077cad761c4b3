/*
 * Checks which input and output ports a node shows, with their order, labels and kinds. Ports may
 * come from the node's definition, its value inputs, the wires reaching it, an instanced graph or
 * a recorded interface, and the tests take these sources in turn. Two smaller tests cover the
 * identifiers and labels used for ports. The last one checks PortTable, which must give the same
 * answer as node_ports while sharing one entry between nodes whose ports are alike.
 */
#include <gtest/gtest.h>

#include "eval/ports.hpp"

namespace olv {
namespace ports_test {

// Separators collapse into one space and vanish at the ends; a space is also put between a letter
// and a digit and between lower and upper case. `baseColor` therefore splits at `eC`, while `ABC`
// has no lower-to-upper step and stays whole.
TEST(InputLabel, FromIdentifiers) {
  // Some literals are split in two because a hex escape swallows all hex digits after it: a letter
  // `a` directly behind one would become part of the escape.
  const std::pair<const char*, const char*> cases[] = {
      {"roughness_map-2", "Roughness Map 2"},
      {"_Base__color_", "Base Color"},
      {"user0", "User 0"},
      {"baseColor", "Base Color"},
      {"layer2", "Layer 2"},
      {"", ""},
      {"--", ""},
      {"ABC", "ABC"},
      {"x  ", "X"},
      {"\xC3\x9F" "a", "SSa"},            // full mapping: sharp s gives two letters
      {"\xC3\xA9t\xC3\xA9_\xC3\xA9" "t\xC3\xA9", "\xC3\x89t\xC3\xA9 \xC3\x89t\xC3\xA9"},
      {"a\xC3\x89", "A \xC3\x89"},         // lower then upper, beyond ASCII
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(input_label_from_identifier(in), want) << in;
}

// The fallback depends on the definition, `output` for an output node and `input` for an input
// node. An identifier that is not text, such as the integer 3, counts as absent.
TEST(NodeIdentifier, FallsBackByDefinition) {
  Node n;
  n.def = "output";
  EXPECT_EQ(node_identifier(n), "output");
  n.params["identifier"] = Value::of_text("");
  EXPECT_EQ(node_identifier(n), "output");
  n.def = "input_color";
  EXPECT_EQ(node_identifier(n), "input");
  n.params["identifier"] = Value::of_int(3);
  EXPECT_EQ(node_identifier(n), "input");
  n.params["identifier"] = Value::of_text("albedo");
  EXPECT_EQ(node_identifier(n), "albedo");
}

// Keeps the port order, so comparing the lists checks order as well as names.
std::vector<std::string> ids(const std::vector<NodePort>& ports) {
  std::vector<std::string> out;
  for (const NodePort& p : ports) out.push_back(p.id);
  return out;
}

// A node with numbered inputs shows one free port after the highest wired number, so there is
// always a next one to connect until the numbers end at 255.
TEST(NodePorts, NumberedImageInputs) {
  PackageDocument doc;
  Graph g("g");
  Node fx;
  fx.id = 1;
  fx.def = "fx_map";
  g.nodes.push_back(fx);
  NodePorts p = node_ports(doc, g, g.nodes[0]);
  EXPECT_EQ(ids(p.inputs), (std::vector<std::string>{"background", "pattern0"}));
  ASSERT_EQ(p.outputs.size(), 1u);

  // Replaces all wires of the graph and returns the ports after the two that are there without
  // wires, `background` and `pattern0`.
  const auto wired = [&](std::vector<std::string> ports) {
    g.connections.clear();
    // Node 9 is not in the graph; the ports follow from the wire's target and port name alone.
    for (const std::string& port : ports) g.connections.push_back({9, "output", 1, port});
    // The 40 belongs to a port of node 9. Counting it here would stretch the list to `pattern41`
    // and break the checks below.
    g.connections.push_back({1, "output", 9, "pattern40"});  // a wire out of the node
    NodePorts q = node_ports(doc, g, g.nodes[0]);
    const std::vector<std::string> all = ids(q.inputs);
    return std::vector<std::string>(all.begin() + 2, all.end());
  };
  EXPECT_EQ(wired({"pattern0"}), (std::vector<std::string>{"pattern1"}));
  // The highest number decides, not the count of wires: with 7 wired the list runs from `pattern1`
  // to `pattern8`, gaps included.
  EXPECT_EQ(wired({"pattern7", "pattern2"}).size(), 8u);
  EXPECT_EQ(wired({"pattern7"}).back(), "pattern8");
  // A leading plus is accepted, so this reads as 3 and gives `pattern1` to `pattern4`.
  EXPECT_EQ(wired({"pattern+3"}).size(), 4u);
  // A minus sign, trailing letters, a missing number and a number above 255 are each ignored, and
  // no port is added.
  EXPECT_TRUE(wired({"pattern-3", "pattern3a", "pattern", "pattern300"}).empty());
  // At the last number there is no free port to add: `pattern1` to `pattern255` makes 255, not
  // 256.
  EXPECT_EQ(wired({"pattern255"}).size(), 255u);
  EXPECT_EQ(wired({"pattern254"}).back(), "pattern255");

  g.connections = {{9, "output", 1, "pattern0"}};
  p = node_ports(doc, g, g.nodes[0]);
  EXPECT_EQ(p.inputs.back().label, "Input image 1");
  EXPECT_EQ(p.inputs.back().kind, kNodePortAny);

  // The indexed form agrees.
  const GraphIndex index = g.nodes_by_id();
  EXPECT_EQ(node_ports(doc, g.nodes[0], index.wires_in(1)), p);
}

// Value ports precede image ports and are sorted by name, so `a_count` comes first although it was
// added second. Their labels add the type in brackets.
TEST(NodePorts, ValueInputsComeFirst) {
  PackageDocument doc;
  Graph g("g");
  Node vp;
  vp.id = 4;
  vp.def = "value_processor";
  vp.inputValues.emplace("scale", TypeCode::Float);
  vp.inputValues.emplace("a_count", TypeCode::Integer2);
  g.nodes.push_back(vp);
  g.connections.push_back({1, "output", 4, "input2"});
  const NodePorts p = node_ports(doc, g, g.nodes[0]);
  ASSERT_GE(p.inputs.size(), 3u);
  EXPECT_EQ(p.inputs[0], (NodePort{"a_count", "A Count (Integer2)", kNodePortValue}));
  EXPECT_EQ(p.inputs[1], (NodePort{"scale", "Scale (Float)", kNodePortValue}));
  // The wire on `input2` opens `input3` as the free port.
  EXPECT_EQ(p.inputs.back().id, "input3");

  Node unknown;
  unknown.def = "no_such_node";
  EXPECT_EQ(node_ports(doc, g, unknown), NodePorts{});
}

// An instance takes its ports from the input and output nodes of the graph it names, in node
// order; `blend` adds none. If that graph is missing, the interface recorded in the instance is
// used, and without a record there are no ports.
TEST(NodePorts, InstancesAndPlaceholders) {
  PackageDocument doc;
  Graph lib("lib");
  lib.folder = "f";
  const auto add = [&](std::string def, std::string identifier) {
    Node n;
    n.def = std::move(def);
    if (!identifier.empty()) n.params["identifier"] = Value::of_text(identifier);
    lib.nodes.push_back(n);
  };
  add("input_color", "albedo");
  add("blend", "");
  add("output", "");
  add("input_grayscale", "");
  add("input_value", "amount");
  // The document stores a copy, so nodes added to `lib` after this would not be seen.
  doc.graphs.push_back(lib);

  Graph g("g");
  Node inst;
  inst.def = "graph_instance";
  // A graph inside a folder is named by folder and name joined with a slash.
  inst.params["graph"] = Value::of_text("f/lib");
  NodePorts p = node_ports(doc, g, inst);
  EXPECT_EQ(p.inputs, (std::vector<NodePort>{{"albedo", "albedo", kNodePortColor},
                                             {"input", "input", kNodePortGray},
                                             {"amount", "amount", kNodePortAny}}));
  EXPECT_EQ(p.outputs, (std::vector<NodePort>{{"output", "output", kNodePortAny}}));

  inst.params["graph"] = Value::of_text("missing");
  EXPECT_EQ(node_ports(doc, g, inst), NodePorts{});

  GraphInstance record;
  record.graph = "missing";
  // The numbers are type codes: 1 gives a colour port, 2 a gray one and 256 a value port.
  record.inputs = {{"c", 1}, {"g", 2}, {"v", 256}};
  record.outputs = {{"o", 2}};
  inst.instance = record;
  p = node_ports(doc, g, inst);
  EXPECT_EQ(p.inputs, (std::vector<NodePort>{{"c", "c", kNodePortColor},
                                             {"g", "g", kNodePortGray},
                                             {"v", "v", kNodePortValue}}));
  EXPECT_EQ(p.outputs, (std::vector<NodePort>{{"o", "o", kNodePortGray}}));

  Node missing;
  missing.def = "missing_node";
  missing.params["inputs"] = Value::of_text("a,b");
  // A declared output without a type becomes colour, while an untyped input accepts any kind.
  missing.params["outputs"] = Value::of_text("x:gray,y");
  p = node_ports(doc, g, missing);
  EXPECT_EQ(p.inputs, (std::vector<NodePort>{{"a", "a", kNodePortAny}, {"b", "b", kNodePortAny}}));
  EXPECT_EQ(p.outputs, (std::vector<NodePort>{{"x", "x", kNodePortGray}, {"y", "y", kNodePortColor}}));
}

TEST(PortTable, AgreesWithEachNodesPortsAndSharesOnlyAlikePorts) {
  PackageDocument doc;
  Graph lib("lib");
  Node in;
  in.id = 1;
  in.def = "input_color";
  lib.nodes.push_back(in);
  Node out;
  out.id = 2;
  out.def = "output";
  lib.nodes.push_back(out);
  doc.graphs.push_back(lib);
  Graph other = lib;
  other.name = "other";
  // Without its output node, `other` has the same inputs as `lib` but no outputs, which sets nodes
  // 9 and 10 apart.
  other.nodes.pop_back();
  doc.graphs.push_back(other);

  // Pairs of nodes of one kind: alike (1, 2), (3, 4); different (5, 6) by
  // numbered wires, (7, 8) by value inputs, (9, 10) by instanced graph,
  // (11, 12) by recorded interface, (13, 14) by declared ports.
  Graph g("g");
  // The returned reference points into g.nodes and is valid only until the next node is added, so
  // each call uses it at once.
  const auto node = [&](NodeId id, std::string def) -> Node& {
    Node n;
    n.id = id;
    n.def = std::move(def);
    g.nodes.push_back(std::move(n));
    return g.nodes.back();
  };
  node(1, "blend");
  node(2, "blend");
  node(3, "graph_instance").params["graph"] = Value::of_text("lib");
  node(4, "graph_instance").params["graph"] = Value::of_text("lib");
  node(5, "pixel_processor");
  node(6, "pixel_processor");
  g.connections.push_back({1, "output", 6, "input3"});
  node(7, "blur");
  node(8, "blur").inputValues.emplace("scale", TypeCode::Float);
  node(9, "graph_instance").params["graph"] = Value::of_text("lib");
  node(10, "graph_instance").params["graph"] = Value::of_text("other");
  GraphInstance record;
  record.graph = "lib";
  record.outputs = {{"o", 2}};
  node(11, "graph_instance").instance = record;
  record.outputs = {{"p", 1}};
  node(12, "graph_instance").instance = record;
  node(13, "missing_node").params["inputs"] = Value::of_text("a");
  node(14, "missing_node").params["inputs"] = Value::of_text("b");

  const GraphIndex index = g.nodes_by_id();
  PortTable table(doc);
  for (const Node& n : g.nodes) {
    EXPECT_EQ(table.add(n, index.wires_in(n.id)), node_ports(doc, g, n)) << n.id;
  }
  // Looks the nodes up again once all are added, so an entry damaged or replaced by a later add
  // would be noticed.
  for (const Node& n : g.nodes) EXPECT_EQ(*table.find(n.id), node_ports(doc, g, n)) << n.id;
  // Compares addresses, not contents: alike nodes must share one entry.
  EXPECT_EQ(table.find(1), table.find(2));
  EXPECT_EQ(table.find(3), table.find(4));
  // Compares contents, since two separate entries with equal ports would pass an address check.
  // The odd ids 5 to 13 are each paired with the next one.
  for (NodeId a = 5; a < 15; a += 2) EXPECT_NE(*table.find(a), *table.find(a + 1)) << a;
  EXPECT_EQ(table.find(99), nullptr);
}

}  // namespace ports_test
}  // namespace olv
