/*
 * Builds small function graphs in memory and checks how a node that refers to another graph is
 * resolved, compiled and run. Each test fills a PackageDocument with source graphs and makes a
 * caller graph holding instance nodes. It then refreshes that caller against the document, which
 * records ports and the resolved source on the nodes, before compiling and running it. The
 * compiler works from what the refresh stored, so any change to a source graph or an instance path
 * needs another refresh before the next run. Errors are compared as whole strings, so the wording
 * of messages is part of what is tested.
 */
#include <string>

#include <gtest/gtest.h>

#include "function_test_graphs.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/instances.hpp"
#include "nodes/function/interpreter.hpp"

namespace olv {
namespace function_instance_test {

using namespace test;

ExposedParameter exposed(std::string id, Value def) {
  ExposedParameter p;
  p.id = std::move(id);
  p.default_value = std::move(def);
  return p;
}

Graph function_graph_named(std::string name, FunctionGraph body,
                           std::vector<ExposedParameter> inputs = {}) {
  Graph g(std::move(name));
  g.function = std::move(body);
  g.exposed = std::move(inputs);
  return g;
}

// Returns the node inside `g`, so callers can set its recorded ports or package in place before
// the refresh.
FunctionNode& instance(FunctionGraph& g, std::uint32_t id, std::string path,
                       std::vector<Slot> inputs = {}) {
  FunctionNode& n = add(g, id, "instance", std::move(inputs));
  n.instance = GraphInstance{};
  n.instance->graph = std::move(path);
  return n;
}

void refresh(FunctionGraph& g, const PackageDocument& doc) {
  // The chain starts empty and the budget full on every call, so nesting depth and node count are
  // measured from `g` and nothing carries over from an earlier refresh.
  InstanceChain chain;
  std::uint64_t budget = 4096;
  refresh_function_instances(g, doc, doc.dependencies, chain, budget);
}

std::expected<Value, std::string> run(const FunctionGraph& g) {
  std::uint64_t nodes = 4096;
  auto p = compile_function_graph(g, 0, 0, nodes);
  // The prefix lets a test tell a graph refused by the compiler from one that failed while
  // running.
  if (!p) return std::unexpected("compile: " + p.error());
  ValueMap vars;
  FunctionContext ctx;
  ctx.variables = &vars;
  FunctionMachine machine;
  std::uint64_t budget = function_step_budget;
  return run_function_program(*p, ctx, machine, budget);
}

// Folds the resolution into one string, so a test can compare success, a missing refresh and an
// exact failure message in the same way.
std::string state(const FunctionNode& n) {
  if (n.resolved_source.is_unresolved()) return "unresolved";
  if (const std::string* f = n.resolved_source.failure()) return *f;
  return "resolved";
}

// x + y, with x and y the graph's inputs (defaults 2 and 3).
Graph adder() {
  FunctionGraph body;
  add(body, 1, "get_float1", {}, Value::of_text("x"));
  add(body, 2, "get_float1", {}, Value::of_text("y"));
  add(body, 3, "add", {1, 2});
  body.output = 3;
  Graph g = function_graph_named("adder", std::move(body),
                                 {exposed("x", Value::of_float(2)), exposed("y", Value::of_float(3))});
  // The folder is part of the path: instances reach this graph as `lib/adder`.
  g.folder = "lib";
  return g;
}

TEST(FunctionInstances, RefreshCompileAndRun) {
  PackageDocument doc;
  doc.graphs.push_back(adder());
  doc.graphs[0].inputs["y"] = Value::of_float(30);  // a value set in the graph beats the default

  FunctionGraph g;
  constant(g, 1, 10);
  // Wires pair with the ports recorded when the instance was made.
  instance(g, 7, "lib/adder", {1}).instance->inputs = {{"x", 256}};
  g.output = 7;
  // Only x was recorded on the instance, so the refresh has to add the y port from the source. The
  // new port has no wire, which gives the inputs {1, nullopt}.
  refresh(g, doc);
  const FunctionNode& inst = g.nodes[1];
  ASSERT_EQ(state(inst), "resolved");
  EXPECT_EQ(inst.instance->cached_label, "adder");
  ASSERT_EQ(inst.instance->inputs.size(), 2u);
  EXPECT_EQ(inst.instance->inputs[1].identifier, "y");
  EXPECT_EQ(inst.instance->inputs[1].type_code, 256u);
  EXPECT_EQ(inst.inputs, (std::vector<Slot>{1, std::nullopt}));
  EXPECT_EQ(inst.instance->outputs, (std::vector<GraphPort>{{"output", 256}}));
  EXPECT_EQ(inst.type_code, 256u);
  EXPECT_TRUE(function_graph::collect_issues(g).empty());

  auto r = run(g);
  ASSERT_TRUE(r) << r.error();
  // 10 + 30 = 40; had y fallen back to its default of 3, the sum would be 13.
  EXPECT_EQ(*r->as_float(), 40.f);  // x from the wire, y bound from the graph

  // An integer input into a float port is refused when compiling.
  g.nodes[0] = FunctionNode{};
  // The integer constant is appended under the old id 1, swapped into the blanked first slot, and
  // the blank is then dropped from the end. The instance stays at index 1 and its wire to id 1 now
  // reads an integer.
  iconstant(g, 1, 1);
  std::swap(g.nodes[0], g.nodes.back());
  g.nodes.pop_back();
  EXPECT_EQ(run(g).error(), "compile: lib/adder: input `x` has the wrong type");

  // Without refresh the compiler refuses the node.
  FunctionGraph stale_copy;
  instance(stale_copy, 1, "lib/adder");
  stale_copy.output = 1;
  EXPECT_EQ(run(stale_copy).error(), "compile: unresolved Function Graph `lib/adder`");
}

TEST(FunctionInstances, ErrorsChainOutermostFirst) {
  PackageDocument doc;
  FunctionGraph inner;
  // 2147483647 + 1 does not fit a 32-bit integer, so the add compiles but fails when it runs,
  // inside the instanced graph.
  iconstant(inner, 1, 2147483647);
  iconstant(inner, 2, 1);
  add(inner, 3, "add", {1, 2});
  inner.output = 3;
  doc.graphs.push_back(function_graph_named("inner", inner));
  FunctionGraph middle;
  instance(middle, 5, "inner");
  middle.output = 5;
  doc.graphs.push_back(function_graph_named("middle", middle));

  FunctionGraph g;
  instance(g, 7, "inner");
  g.output = 7;
  refresh(g, doc);
  EXPECT_EQ(run(g).error(), "Function instance (7): Add (3): add: integer overflow or division by zero");
  // Changing the path alone leaves the old source resolved on the node, hence the second refresh.
  // The message then gains one `label (id)` part for each instance passed through, 7 before 5.
  g.nodes[0].instance->graph = "middle";
  refresh(g, doc);
  EXPECT_EQ(run(g).error(),
            "Function instance (7): Function instance (5): Add (3): add: integer overflow or division by zero");
}

TEST(FunctionInstances, InstanceMachinesRunWithCallerVariablesAndReseed) {
  PackageDocument doc;
  FunctionGraph body;  // rand(1) + v, v read from the caller's variables
  constant(body, 1, 1);
  add(body, 2, "rand", {1});
  add(body, 3, "get_float1", {}, Value::of_text("v"));
  add(body, 4, "add", {2, 3});
  body.output = 4;
  doc.graphs.push_back(function_graph_named("noise", body));

  FunctionGraph g;
  constant(g, 1, 5);
  add(g, 2, "set", {1}, Value::of_text("v"));
  instance(g, 3, "noise");
  instance(g, 4, "noise");
  // v is the same in both calls and cancels, leaving the difference of the two draws. It is zero
  // only if the second call does not continue the random sequence of the first.
  add(g, 5, "sub", {3, 4});
  // The sequence runs the set node first, so v exists by the time the instances read it.
  add(g, 6, "sequence", {2, 5});
  g.output = 6;
  refresh(g, doc);
  auto r = run(g);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r->as_float(), 0.f);  // both calls draw the same number
}

TEST(FunctionInstances, CyclesAndNestingLimits) {
  PackageDocument doc;
  FunctionGraph a;
  instance(a, 1, "B");
  a.output = 1;
  FunctionGraph b;
  instance(b, 1, "A");
  b.output = 1;
  doc.graphs.push_back(function_graph_named("A", a));
  doc.graphs.push_back(function_graph_named("B", b));

  // A copy of A's body, refreshed with an empty chain, so A itself is not yet known as an
  // ancestor. The expansion goes from the copy to B, then to A, and is stopped at the second B.
  FunctionGraph body = *doc.graphs[0].function;
  refresh(body, doc);
  const FunctionNode& to_b = body.nodes[0];
  ASSERT_EQ(state(to_b), "resolved");
  const FunctionNode& to_a = to_b.resolved_source.graph()->nodes[0];
  ASSERT_EQ(state(to_a), "resolved");
  EXPECT_EQ(state(to_a.resolved_source.graph()->nodes[0]), "Function Graph dependency cycle");
  // The failure sits two levels down, yet compiling the top graph reports it.
  EXPECT_EQ(run(body).error(), "compile: Function Graph dependency cycle");

  // g0 -> g1 -> ... -> gN, gN a constant.
  auto nested = [](int n) {
    // Makes n + 1 graphs, so g0 has n levels of instances below it: 8 is the deepest nesting
    // accepted and 9 the first refused.
    PackageDocument d;
    for (int k = 0; k < n; ++k) {
      FunctionGraph f;
      instance(f, 1, "g" + std::to_string(k + 1));
      f.output = 1;
      d.graphs.push_back(function_graph_named("g" + std::to_string(k), f));
    }
    FunctionGraph leaf;
    constant(leaf, 1, 4);
    leaf.output = 1;
    d.graphs.push_back(function_graph_named("g" + std::to_string(n), leaf));
    return d;
  };
  for (int n : {8, 9}) {
    PackageDocument d = nested(n);
    FunctionGraph top = *d.graphs[0].function;
    refresh(top, d);
    // Walks down the resolved graphs to the node that refers to gN. With n = 9 the eight instances
    // above it must still resolve, so only the deepest one carries the limit error.
    const FunctionNode* node = &top.nodes[0];
    for (int level = 1; level < n; ++level) {
      ASSERT_EQ(state(*node), "resolved") << n << " " << level;
      node = &node->resolved_source.graph()->nodes[0];
    }
    auto r = run(top);
    if (n == 8) {
      EXPECT_EQ(state(*node), "resolved");
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r->as_float(), 4.f);
    } else {
      EXPECT_EQ(state(*node), "Function instances exceed the 8-level or 4096-node limit");
      EXPECT_EQ(r.error(), "compile: Function instances exceed the 8-level or 4096-node limit");
    }
  }
}

TEST(FunctionInstances, RefreshFollowsSourceChanges) {
  PackageDocument doc;
  doc.graphs.push_back(adder());
  FunctionGraph g;
  constant(g, 1, 1);
  constant(g, 2, 2);
  instance(g, 3, "lib/adder", {1, 2}).instance->inputs = {{"x", 256}, {"y", 256}};
  g.output = 3;
  refresh(g, doc);
  ASSERT_EQ(state(g.nodes[2]), "resolved");

  // Reordered inputs keep their wires.
  std::swap(doc.graphs[0].exposed[0], doc.graphs[0].exposed[1]);
  refresh(g, doc);
  EXPECT_EQ(g.nodes[2].instance->inputs[0].identifier, "y");
  // Wires follow port identifiers, not positions: y was fed by node 2 and x by node 1, so the
  // order y, x gives {2, 1}.
  EXPECT_EQ(g.nodes[2].inputs, (std::vector<Slot>{2, 1}));
  ASSERT_EQ(state(g.nodes[2]), "resolved");

  // A renamed input leaves its wire on an extra port and the node failed...
  doc.graphs[0].exposed[0].id = "why";
  refresh(g, doc);
  const FunctionNode& n = g.nodes[2];
  EXPECT_EQ(state(n), "lib/adder: a connected input no longer exists in the source");
  ASSERT_EQ(n.instance->inputs.size(), 3u);
  EXPECT_EQ(n.instance->inputs[2].identifier, "y");
  EXPECT_EQ(n.instance->inputs[2].type_code, 0u);
  // The renamed port `why` starts without a wire, x keeps node 1, and the wire from node 2 stays
  // on the leftover y port instead of being dropped.
  EXPECT_EQ(n.inputs, (std::vector<Slot>{std::nullopt, 1, 2}));
  // ...unless the same source still feeds an existing port.
  g.nodes[2].inputs = {std::nullopt, 2, 2};
  // Node 2 now feeds both x and the leftover y port, so losing y does not disconnect it from the
  // instance.
  refresh(g, doc);
  EXPECT_EQ(state(g.nodes[2]), "resolved");

  struct Case {
    const char* path;
    std::string package;
    std::string want;
  };
  PackageDocument bad;
  FunctionGraph dot_body;
  constant(dot_body, 1, 1);
  // A passthrough does not count as an output node, so this graph has no result to offer an
  // instance.
  add(dot_body, 2, "passthrough", {1});
  dot_body.output = 2;
  bad.graphs.push_back(function_graph_named("dot", dot_body));
  bad.graphs.push_back(adder());
  bad.graphs.back().exposed[1].id = "x";
  bad.graphs.push_back(Graph("image_graph"));
  // The last case asks for a graph path that `bad` does contain, but from a package that is not
  // among its dependencies, so the lookup must fail on the package and not fall back to the
  // document.
  const Case cases[] = {
      {"dot", "", "dot: no output node defined"},
      {"lib/adder", "", "Function inputs must have unique identifiers and at most 4096 entries"},
      {"image_graph", "", "Only Function Graphs can be used in a function"},
      {"nowhere", "", "Missing Function Graph `nowhere`"},
      {"dot", "other.sbs", "Missing source file for `dot`"},
  };
  for (const Case& c : cases) {
    FunctionGraph f;
    instance(f, 1, c.path).instance->package = c.package;
    f.output = 1;
    refresh(f, bad);
    EXPECT_EQ(state(f.nodes[0]), c.want) << c.path;
    // The same failure must come out as the only issue, with its text unchanged.
    EXPECT_EQ(function_graph::collect_issues(f), std::vector<std::string>{c.want});
  }

  // Nodes that are not instances lose any stale resolution.
  FunctionGraph plain;
  constant(plain, 1, 1).resolved_source.state = std::string("old");
  plain.output = 1;
  refresh(plain, doc);
  EXPECT_EQ(state(plain.nodes[0]), "unresolved");
}

TEST(FunctionInstances, Signature) {
  Graph g = adder();
  // Port types come from the default values: both are floats, hence type code 256.
  auto sig = function_graph::signature(g);
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_EQ(sig->inputs, (std::vector<GraphPort>{{"x", 256}, {"y", 256}}));
  EXPECT_EQ(sig->outputs, (std::vector<GraphPort>{{"output", 256}}));

  FunctionGraph dot;
  constant(dot, 1, 1);
  add(dot, 2, "passthrough", {1});
  dot.output = 2;
  Graph d = function_graph_named("d", dot);
  EXPECT_EQ(function_graph::signature(d).error(),
            "the source graph needs an output before it can be instanced");
  // A declared function type stands in for the type that the passthrough output cannot give, so
  // the signature now succeeds with 512.
  d.functionType = 512;
  EXPECT_EQ(function_graph::signature(d)->outputs, (std::vector<GraphPort>{{"output", 512}}));
  // The declared output type does not excuse the inputs: a curve default is still refused.
  d.exposed.push_back(exposed("c", Value::of_curve({})));
  EXPECT_EQ(function_graph::signature(d).error(), "Function inputs must be scalar or vector values");
  EXPECT_EQ(function_graph::signature(Graph("plain")).error(), "the source must be a Function Graph");
}

TEST(FunctionInstances, PatternNodeKinds) {
  ASSERT_NE(pattern_node_definition(PatternNodeKind::Passthrough), nullptr);
  EXPECT_EQ(pattern_node_definition(PatternNodeKind::Passthrough)->label, "Dot");
  EXPECT_EQ(pattern_node_definition(PatternNodeKind::Paramset)->label, "Quadrant");
  // A value outside the enumeration must give null, so callers can test the pointer.
  EXPECT_EQ(pattern_node_definition(static_cast<PatternNodeKind>(9)), nullptr);
}

}  // namespace function_instance_test
}  // namespace olv
