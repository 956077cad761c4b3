/*
 * Pins down the built-in atomic sample: its nodes, wires and nested graphs, the template made from
 * it, and the session that opens and cooks it. The structure tests build the document afresh and
 * address nodes by id, so they depend on the order in which the sample adds its nodes. The last
 * test passes in a failing builder to reach the fallback package.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/atomic_sample.hpp"
#include "engine/graph_templates.hpp"
#include "engine/graph_validation.hpp"

namespace olv {
namespace atomic_sample_test {

const Graph& sample_graph(const PackageDocument& doc) { return doc.graphs.front(); }

TEST(AtomicSample, PackageGraphNodesAndWires) {
  auto doc = build_atomic_sample_graph();
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_EQ(doc->name, "Atomic sample");
  ASSERT_EQ(doc->graphs.size(), 1u);
  EXPECT_TRUE(doc->resources.empty());
  EXPECT_TRUE(doc->folders.empty());
  const Graph& g = sample_graph(*doc);
  EXPECT_EQ(g.name, "Atomic_sample");
  EXPECT_EQ(g.folder, "");
  EXPECT_EQ(g.size, (Int2{8, 8}));
  EXPECT_FALSE(g.function.has_value());

  std::vector<std::string> defs;
  for (const Node& n : g.nodes) defs.push_back(n.def);
  // The order matters beyond this check: eight nodes with a next id of 9 are numbered 1 to 8 in
  // this order, and the find_node calls and wires use those numbers.
  EXPECT_EQ(defs, (std::vector<std::string>{"input_value", "value_processor", "pixel_processor", "fx_map", "blend",
                                            "blur", "output", "output"}));
  EXPECT_EQ(g.nextId, 9u);
  EXPECT_EQ(g.find_node(4)->pos, (Float2{400, 220}));
  EXPECT_EQ(g.find_node(8)->pos, (Float2{400, -200}));

  const std::vector<Connection> wires{{1, "output", 2, "brightness"}, {2, "output", 3, "brightness"},
                                      {4, "output", 5, "foreground"}, {3, "output", 5, "background"},
                                      {5, "output", 6, "input"},      {6, "output", 7, "input"},
                                      {2, "output", 8, "input"}};
  // The lists are compared element by element, so the same wires in another order would fail.
  EXPECT_EQ(g.connections, wires);

  // Two outputs: height and a value output of any usage.
  EXPECT_EQ(*g.find_node(7)->params.at("identifier").as_text(), "height");
  EXPECT_EQ(*g.find_node(7)->params.at("usage").as_enum(), 4u);
  EXPECT_EQ(*g.find_node(8)->params.at("identifier").as_text(), "brightness_value");
  EXPECT_EQ(*g.find_node(8)->params.at("usage").as_enum(), 9u);
  EXPECT_EQ(*g.find_node(1)->params.at("default").as_float(), 0.35f);
  EXPECT_EQ(g.find_node(2)->inputValues.at("brightness").code(), 256u);
  EXPECT_EQ(g.find_node(3)->inputValues.at("brightness").code(), 256u);
  EXPECT_FALSE(*g.find_node(3)->params.at("color_mode").as_bool());
}

TEST(AtomicSample, FunctionAndPatternGraphs) {
  auto doc = build_atomic_sample_graph();
  ASSERT_TRUE(doc);
  const Graph& g = sample_graph(*doc);

  const FunctionGraph& fb = *g.find_node(2)->params.at("function").as_function();
  ASSERT_EQ(fb.nodes.size(), 3u);
  ASSERT_TRUE(fb.output);
  // The function multiplies the `brightness` input by the constant 2. The cooking test relies on
  // this when it expects 0.7.
  const FunctionNode& mul = fb.nodes[2];
  EXPECT_EQ(*fb.output, mul.id);
  EXPECT_EQ(mul.op, "mul");
  ASSERT_EQ(mul.inputs.size(), 2u);
  EXPECT_EQ(mul.inputs[0], fb.nodes[0].id);
  EXPECT_EQ(mul.inputs[1], fb.nodes[1].id);
  EXPECT_EQ(fb.nodes[0].op, "get_float1");
  EXPECT_EQ(*fb.nodes[0].value->as_text(), "brightness");
  EXPECT_EQ(*fb.nodes[1].value->as_float(), 2.0f);

  const PatternGraph& pd = *g.find_node(4)->params.at("pattern").as_pattern_graph();
  EXPECT_TRUE(pd.validate());
  ASSERT_EQ(pd.nodes.size(), 3u);
  EXPECT_EQ(pd.root, 1u);
  EXPECT_EQ(pd.nodes[0].kind, PatternNodeKind::Addnode);
  // Children are pattern node ids counted from 1. Node 3 is a child of both node 1 and node 2, so
  // the pattern is not a plain tree.
  EXPECT_EQ(pd.nodes[0].children, (std::vector<std::optional<std::uint32_t>>{2u, 3u}));
  EXPECT_EQ(pd.nodes[1].kind, PatternNodeKind::Markov2);
  // An empty slot is kept as nullopt, so the child after it stays in the second position.
  EXPECT_EQ(pd.nodes[1].children, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 3u}));
  const FunctionGraph& fo = *pd.nodes[2].parameters.at("frameoffset").as_function();
  EXPECT_EQ(fo.nodes.size(), 5u);
  // Function node ids count from 1 here, so the output id minus one is its index in the list.
  EXPECT_EQ(fo.nodes[*fo.output - 1].op, "cartesian");

  // Every function and pattern graph of the sample would be accepted by the
  // commands that store such graphs.
  for (const Node& n : g.nodes)
    for (const auto& [id, value] : n.params) EXPECT_EQ(validate_value_graphs(value), std::nullopt) << id;
}

TEST(AtomicSample, TemplateTakesTheSampleGraph) {
  auto g = build_template_graph("atomics", "Mine", 9);
  ASSERT_TRUE(g) << g.error().text();
  // Only the name and the size may differ from the sample: the size argument 9 replaces {8, 8}
  // with {9, 9}, and all else must compare equal.
  Graph expected = build_atomic_sample_graph()->graphs[0];
  expected.name = "Mine";
  expected.size = {9, 9};
  EXPECT_EQ(*g, expected);
}

TEST(AtomicSample, SessionCooksEveryNode) {
  Session s = open_sample_session();
  EXPECT_EQ(s.package.document.name, "Atomic sample");
  const GraphEvaluation& cooked = s.cook_active_graph();
  EXPECT_EQ(cooked.nodes.size(), 8u);
  // The streamed message is evaluated only when the expectation fails, so the error is
  // dereferenced only when there is one.
  for (const auto& [id, result] : cooked.nodes) EXPECT_FALSE(result.error) << id << ": " << *result.error;
  // The value processor doubles the input's 0.35; the height output is a
  // 256 x 256 image.
  const auto& doubled = cooked.nodes.at(2).outputs->at(0);
  ASSERT_TRUE(std::holds_alternative<Value>(doubled));
  EXPECT_FLOAT_EQ(*std::get<Value>(doubled).as_float(), 0.7f);
  const auto& height = cooked.nodes.at(7).outputs->at(0);
  ASSERT_TRUE(std::holds_alternative<Image>(height));
  EXPECT_EQ(std::get<Image>(height).width(), 256u);
  EXPECT_EQ(std::get<Image>(height).height(), 256u);
}

TEST(AtomicSample, FailedBuildFallsBackToUntitledPackage) {
  // The builder is a parameter, so a failure can be forced here. The session must still open, with
  // one empty graph, and the log must end with the builder's error text after a fixed prefix.
  Session s = open_sample_session(
      [] { return std::expected<PackageDocument, EngineError>(std::unexpected(EngineError(GraphError::no_node(4)))); });
  EXPECT_TRUE(s.package_open);
  EXPECT_EQ(s.package.document.name, "Untitled package");
  ASSERT_EQ(s.package.document.graphs.size(), 1u);
  EXPECT_EQ(s.package.document.graphs[0].name, "New_graph");
  EXPECT_EQ(s.package.document.graphs[0].size, (Int2{10, 10}));
  EXPECT_TRUE(s.package.document.graphs[0].nodes.empty());
  // Stops the test here if nothing was logged, since back() on an empty log is undefined.
  ASSERT_FALSE(s.log.empty());
  EXPECT_EQ(s.log.back(), "Could not create the atomic sample: no node 4");
}

}  // namespace atomic_sample_test
}  // namespace olv
