/*
 * Checks the node-graph containers for functions and patterns: how ids are chosen, which constants
 * and getters they build, and what makes a pattern graph valid. Most tests build a small graph
 * through add_node, or fill its nodes vector directly to reach states that add_node would not
 * produce, then compare ids, fields or exact error texts. The two graph kinds pick ids
 * differently: a function graph continues after its highest id, while a pattern graph fills the
 * lowest gap. Each test owns its graphs, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/function_graph.hpp"
#include "core/pattern_graph.hpp"

namespace olv {
namespace graph_model_test {

// Sets the id by hand, without the numbering in add_node, so that tests can build gaps, an id of 0
// or the largest id.
FunctionNode fnode(std::uint32_t id, std::string op = {}) {
  FunctionNode n;
  n.id = id;
  n.op = std::move(op);
  return n;
}

// Stores the children as given, whatever the kind expects, which lets the validation cases hold a
// wrong number of slots.
PatternNode pnode(std::uint32_t id, PatternNodeKind kind, std::vector<std::optional<std::uint32_t>> children) {
  PatternNode n;
  n.id = id;
  n.kind = kind;
  n.children = std::move(children);
  return n;
}

TEST(FunctionGraph, NodeIdsAndPositions) {
  FunctionGraph g;
  EXPECT_EQ(g.next_node_id(), 1u);
  const std::uint32_t a = g.add_node("const_float1", {}, Value::of_float(1));
  const std::uint32_t ins[] = {a, a};
  const std::uint32_t b = g.add_node("add", ins, std::nullopt);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  // The second node lands 140 to the right on x, and its two inputs may both name the same source
  // node.
  EXPECT_EQ(g.nodes[1].pos, (Float2{140, 0}));
  EXPECT_EQ(g.nodes[1].inputs, (std::vector<std::optional<std::uint32_t>>{1u, 1u}));
  EXPECT_FALSE(g.output);  // adding never sets the output

  FunctionGraph gaps;
  for (std::uint32_t id : {1u, 2u, 7u}) gaps.nodes.push_back(fnode(id));
  // The highest id plus one, so the gap from 3 to 6 stays unused.
  EXPECT_EQ(gaps.next_node_id(), 8u);
  const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
  FunctionGraph top;
  for (std::uint32_t id : {1u, max}) top.nodes.push_back(fnode(id));
  // One more than the largest id would wrap to 0, so the search falls back to the lowest free id:
  // 1 is taken, which gives 2.
  EXPECT_EQ(top.next_node_id(), 2u);
  // The ids are now 0 and the maximum. The answer is 1, so 0 is not handed out even when the
  // fallback runs.
  top.nodes[0].id = 0;
  EXPECT_EQ(top.next_node_id(), 1u);
}

TEST(FunctionGraph, ConstantsAndGetters) {
  // One input value, the operation expected to hold it, and the value expected in the node, which
  // may differ in kind from the input.
  struct Case {
    Value in;
    const char* op;
    Value stored;
  };
  // Colors turn into float4 and enums into int. An enum of 4000000000 does not fit a signed 32-bit
  // int and is clamped to 2147483647 instead of wrapping negative. A curve keeps its own kind
  // under const_float1.
  const Case cases[] = {
      {Value::of_color({0.1f, 0.2f, 0.3f, 0.4f}), "const_float4", Value::of_float4({0.1f, 0.2f, 0.3f, 0.4f})},
      {Value::of_enum(5), "const_int1", Value::of_int(5)},
      {Value::of_enum(4000000000u), "const_int1", Value::of_int(2147483647)},
      {Value::of_float3({1, 2, 3}), "const_float3", Value::of_float3({1, 2, 3})},
      {Value::of_int4({1, 2, 3, 4}), "const_int4", Value::of_int4({1, 2, 3, 4})},
      {Value::of_bool(true), "const_bool", Value::of_bool(true)},
      {Value::of_text("t"), "const_string", Value::of_text("t")},
      {Value::of_curve(Curve::default_identity()), "const_float1", Value::of_curve(Curve::default_identity())},
  };
  for (const Case& c : cases) {
    const FunctionGraph g = FunctionGraph::from_constant(c.in);
    ASSERT_EQ(g.nodes.size(), 1u);
    EXPECT_EQ(g.output, 1u);
    EXPECT_EQ(g.nodes[0].op, c.op) << c.in.kind_name();
    EXPECT_EQ(g.nodes[0].value, c.stored) << c.in.kind_name();
  }
  const FunctionGraph v = FunctionGraph::from_variable("$pos", TypeCode::Float3);
  EXPECT_EQ(v.nodes[0].op, "get_float3");
  EXPECT_EQ(v.nodes[0].value, Value::of_text("$pos"));
  // The type is carried by the operation name; type_code stays 0.
  EXPECT_EQ(v.nodes[0].type_code, 0u);
  EXPECT_EQ(v.output, 1u);
  EXPECT_EQ(getter_operation(TypeCode::Integer3), "get_integer3");
  EXPECT_EQ(getter_operation(TypeCode::Boolean), "get_bool");
}

TEST(FunctionGraph, RuntimeSourceComparedByContent) {
  FunctionNode a = fnode(1, "instance");
  FunctionNode b = a;
  // Two separate allocations with equal graphs, so comparing the shared pointers themselves would
  // wrongly report a difference. The same state can also hold an error string, which differs from
  // any graph.
  a.resolved_source.state = std::make_shared<const FunctionGraph>(FunctionGraph::from_constant(Value::of_int(1)));
  b.resolved_source.state = std::make_shared<const FunctionGraph>(FunctionGraph::from_constant(Value::of_int(1)));
  EXPECT_EQ(a, b);
  b.resolved_source.state = std::string("unresolved Function Graph `x`");
  EXPECT_NE(a, b);
}

TEST(PatternGraph, AddNodeIds) {
  PatternGraph g;
  EXPECT_EQ(g.add_node(PatternNodeKind::Paramset), 1u);
  // The first node added to an empty graph becomes the root, and later additions leave the root
  // alone.
  EXPECT_EQ(g.root, 1u);
  EXPECT_EQ(g.nodes[0].position, (Float2{0, 0}));
  EXPECT_EQ(g.nodes[0].children.size(), 4u);
  EXPECT_EQ(g.add_node(PatternNodeKind::Markov2), 2u);
  EXPECT_EQ(g.nodes[1].position, (Float2{160, 0}));
  EXPECT_EQ(g.root, 1u);
  // The ids become 1 and 4, so the next two nodes fill the gap with 2 and 3.
  g.nodes[1].id = 4;
  EXPECT_EQ(g.add_node(PatternNodeKind::Passthrough), 2u);
  EXPECT_EQ(g.add_node(PatternNodeKind::Passthrough), 3u);
  // Erasing the node with id 1 frees that id, and the next node takes it although 2, 3 and 4 are
  // in use.
  g.nodes.erase(g.nodes.begin());
  EXPECT_EQ(g.add_node(PatternNodeKind::Addnode), 1u);
  EXPECT_EQ(g.nodes.back().children.size(), 2u);

  const PatternGraph s = PatternGraph::single(PatternNodeKind::Passthrough);
  EXPECT_EQ(s.root, 1u);
  EXPECT_EQ(s.nodes.size(), 1u);
  EXPECT_EQ(s.nodes[0].children.size(), 1u);
}

TEST(PatternGraph, NodeLimit) {
  PatternGraph g;
  for (std::size_t i = 0; i < kPatternNodeLimit; ++i) ASSERT_TRUE(g.add_node(PatternNodeKind::Passthrough));
  EXPECT_EQ(g.nodes.back().id, 4096u);
  EXPECT_TRUE(g.validate());
  // A copy taken at the limit shows that the refused call changes nothing, neither nodes nor root.
  const PatternGraph before = g;
  EXPECT_EQ(g.add_node(PatternNodeKind::Passthrough).error(), "pattern graph exceeds the 4096-node limit");
  EXPECT_EQ(g, before);
  // Pushing straight into the vector skips the check in add_node, so validate has to count for
  // itself. The node has the one slot its kind needs, which leaves the count as the reason for
  // failure.
  g.nodes.push_back(pnode(5000, PatternNodeKind::Passthrough, {std::nullopt}));
  EXPECT_EQ(g.validate().error(), "pattern graph exceeds the 4096-node limit");
}

TEST(PatternGraph, InsertNodeTakesAFreshIdAndKeepsTheRest) {
  PatternGraph g = PatternGraph::single(PatternNodeKind::Paramset);
  // Its id collides with the existing root, and child 7 does not exist. Insertion changes the id
  // to 2 and keeps the child link, parameters and position as they are.
  PatternNode pasted = pnode(1, PatternNodeKind::Markov2, {7u, std::nullopt});
  pasted.parameters.insert_or_assign("scale", Value::of_float(2.0f));
  pasted.position = {5, 6};
  EXPECT_EQ(g.insert_node(pasted), 2u);
  PatternNode want = pasted;
  want.id = 2;
  EXPECT_EQ(g.nodes.back(), want);
  EXPECT_EQ(g.root, 1u);

  PatternGraph empty;
  EXPECT_EQ(empty.insert_node(pasted), 1u);
  EXPECT_EQ(empty.root, 1u);  // as add_node sets it

  PatternGraph full;
  for (std::size_t i = 0; i < kPatternNodeLimit; ++i) full.add_node(PatternNodeKind::Passthrough);
  EXPECT_EQ(full.insert_node(pasted).error(), "pattern graph exceeds the 4096-node limit");
  EXPECT_EQ(full.nodes.size(), kPatternNodeLimit);
}

TEST(PatternGraph, Validation) {
  auto dot = [](std::uint32_t id, std::optional<std::uint32_t> child) {
    return pnode(id, PatternNodeKind::Passthrough, {child});
  };
  // In the graph initializers below, the second member is the node list and the third the root id.
  struct Case {
    const char* name;
    PatternGraph g;
    const char* error;  // null: valid
  };
  std::vector<Case> cases;
  cases.push_back({"chain", {{}, {dot(1, 2), dot(2, 3), dot(3, std::nullopt)}, 1}, nullptr});
  cases.push_back({"no root", {{}, {dot(1, std::nullopt)}, std::nullopt}, nullptr});
  // Both the root 7 and the child 9 are missing. The root is reported, which fixes the order of
  // the checks.
  cases.push_back({"missing root before nodes", {{}, {dot(1, 9)}, 7}, "missing pattern root"});
  cases.push_back({"missing child", {{}, {dot(1, 9)}, 1}, "missing pattern node 9"});
  cases.push_back({"self cycle", {{}, {dot(1, 1)}, 1}, "pattern cycle at node 1"});
  // The walk goes 1, 2, 3 and back to 2, so the message names the node that is entered again, not
  // the root.
  cases.push_back({"long cycle", {{}, {dot(1, 2), dot(2, 3), dot(3, 2)}, 1}, "pattern cycle at node 2"});
  // Three empty slots where two are required. The message uses the label of the kind, not its
  // name.
  PatternGraph sw{{}, {pnode(1, PatternNodeKind::Markov2, {{}, {}, {}})}, 1};
  cases.push_back({"slot count", sw, "Switch requires 2 child slots"});
  // Node 2 cannot be reached from root 1, yet its missing slots still make the graph invalid.
  PatternGraph unreached{{}, {dot(1, std::nullopt), pnode(2, PatternNodeKind::Paramset, {})}, 1};
  cases.push_back({"unreachable node still checked", unreached, "Quadrant requires 4 child slots"});
  // Diamond: a child reached along two paths is fine.
  PatternGraph diamond{{}, {pnode(1, PatternNodeKind::Markov2, {2, 3}), dot(2, 4), dot(3, 4),
                            dot(4, std::nullopt)}, 1};
  cases.push_back({"diamond", diamond, nullptr});
  // Later duplicate id wins.
  cases.push_back({"duplicate id", {{}, {dot(1, 9), dot(1, std::nullopt)}, 1}, nullptr});
  for (const Case& c : cases) {
    const auto r = c.g.validate();
    // error() may be read only when the result failed, so both branches test for a value before
    // the text is used.
    if (c.error)
      EXPECT_EQ(r.has_value() ? std::string("ok") : r.error(), c.error) << c.name;
    else
      EXPECT_TRUE(r.has_value()) << c.name << ": " << r.error();
  }

  // A deep chain is walked without recursion.
  PatternGraph deep;
  // Uses exactly 4096 nodes, the most that pass the count check; the last one has an empty slot
  // and ends the chain.
  for (std::uint32_t i = 1; i <= 4096; ++i) deep.nodes.push_back(dot(i, i < 4096 ? std::optional(i + 1) : std::nullopt));
  deep.root = 1;
  EXPECT_TRUE(deep.validate());
}

TEST(PatternGraph, KindTable) {
  EXPECT_EQ(pattern_kind_name(PatternNodeKind::Addnode), "addnode");
  EXPECT_EQ(pattern_kind_label(PatternNodeKind::Addnode), "Iterate");
  EXPECT_EQ(pattern_kind_from_name("passthrough"), PatternNodeKind::Passthrough);
  // The lookup is case-sensitive and expects the lower-case name.
  EXPECT_FALSE(pattern_kind_from_name("Paramset"));
  // Child slots per kind: Quadrant 4, Switch 2, Iterate 2, Dot 1.
  const std::pair<PatternKind, std::size_t> slots[] = {
      {PatternKind::Paramset, 4}, {PatternKind::Markov2, 2}, {PatternKind::Addnode, 2}, {PatternKind::Passthrough, 1}};
  for (const auto& [kind, n] : slots) EXPECT_EQ(pattern_kind_slots(kind), n) << pattern_kind_name(kind);
}

}  // namespace graph_model_test
}  // namespace olv
