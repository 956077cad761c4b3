#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/package.hpp"
#include "engine/graph_references.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv {
namespace graph_references_test {

Graph graph_in(std::string folder, std::string name) {
  Graph g(std::move(name));
  g.folder = std::move(folder);
  return g;
}

// A graph that refers to `path` in every way a graph can: an instance node,
// a "graph_instance" node with a "graph" text, a function-body
// instance, and an instance inside a function held by an FX-map pattern.
Graph user_of(std::string package, std::string path) {
  Graph g("user");
  const NodeId inst = test::add(g, "graph_instance");
  g.find_node(inst)->instance = GraphInstance{package, path, {}, {}, {}, {}};
  const NodeId bare = test::add(g, "graph_instance", {{"graph", Value::of_text(path)}});
  // Only a node of another package holds a record beside its text.
  if (!package.empty()) g.find_node(bare)->instance = GraphInstance{package, path, {}, {}, {}, {}};
  g.function = test::chain(1);
  test::add(*g.function, 2, "instance").instance = GraphInstance{package, path, {}, {}, {}, {}};
  FunctionGraph held = test::chain(1);
  test::add(held, 2, "instance").instance = GraphInstance{package, path, {}, {}, {}, {}};
  PatternGraph pattern;
  PatternNode pn;
  pn.id = 1;
  pn.parameters["size"] = Value::of_function(held);
  pattern.nodes.push_back(pn);
  test::add(g, "fx_map", {{"pattern", Value::of_pattern_graph(pattern)}});
  return g;
}

// Every path the user graph refers to, in the order of user_of.
std::vector<std::string> references(const Graph& g) {
  const FunctionGraph& held =
      *g.nodes[2].params.at("pattern").as_pattern_graph()->nodes[0].parameters.at("size").as_function();
  return {g.nodes[0].instance->graph, *g.nodes[1].params.at("graph").as_text(), g.function->nodes[1].instance->graph,
          held.nodes[1].instance->graph};
}

TEST(GraphRenames, AliasesAddBareNamesThatResolvedToTheMovedGraph) {
  PackageDocument doc("p");
  doc.graphs.push_back(graph_in("Materials", "Brick"));
  doc.graphs.push_back(graph_in("", "Top"));
  const GraphRenames renames{{"Materials/Brick", "Materials/Brick_old"}, {"Top", "X/Top"}};
  EXPECT_EQ(graph_rename_aliases(doc, renames),
            (GraphRenames{{"Brick", "Materials/Brick_old"}, {"Top", "X/Top"}}));
  EXPECT_EQ(extend_graph_renames(doc, renames),
            (GraphRenames{{"Brick", "Materials/Brick_old"}, {"Materials/Brick", "Materials/Brick_old"}, {"Top", "X/Top"}}));
  EXPECT_TRUE(graph_rename_aliases(doc, {}).empty());

  // A second Brick elsewhere makes the bare name ambiguous: no alias.
  doc.graphs.push_back(graph_in("Other", "Brick"));
  EXPECT_EQ(graph_rename_aliases(doc, renames), (GraphRenames{{"Top", "X/Top"}}));
  // At the root, the bare name is the root graph's path, not this one's.
  doc.graphs[2].folder.clear();
  EXPECT_EQ(graph_rename_aliases(doc, renames), (GraphRenames{{"Top", "X/Top"}}));
}

TEST(GraphRenames, RewriteFollowsEveryReferenceOfThePackageOnly) {
  CowVector<Graph> graphs;
  graphs.push_back(user_of("", "A"));
  graphs.push_back(user_of("", "A_copy"));
  graphs.push_back(user_of("", "Folder/A"));
  graphs.push_back(user_of("other.sbs", "A"));
  const CowVector<Graph> before = graphs;
  rewrite_graph_references(graphs, {{"A", "New/A"}});
  const std::vector<std::string> moved(4, "New/A");
  EXPECT_EQ(references(std::as_const(graphs)[0]), moved);
  EXPECT_EQ(references(std::as_const(graphs)[1]), std::vector<std::string>(4, "A_copy"));
  EXPECT_EQ(references(std::as_const(graphs)[2]), std::vector<std::string>(4, "Folder/A"));
  // Another package's references, the bare node's text included, stay.
  EXPECT_EQ(references(std::as_const(graphs)[3]), std::vector<std::string>(4, "A"));
  // Graphs that did not change are still shared with the earlier list.
  EXPECT_FALSE(graphs.shares(0, before, 0));
  for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(graphs.shares(i, before, i)) << i;
}

TEST(GraphRenames, OnlyTextGraphParametersAreRewritten) {
  Graph g("g");
  test::add(g, "graph_instance", {{"graph", Value::of_int(7)}});
  test::add(g, "bitmap", {{"graph", Value::of_text("A")}});
  CowVector<Graph> graphs;
  graphs.push_back(g);
  const CowVector<Graph> before = graphs;
  rewrite_graph_references(graphs, {{"A", "B"}, {"7", "B"}});
  EXPECT_EQ(std::as_const(graphs)[0], g);
  EXPECT_TRUE(graphs.shares(0, before, 0));
}

}  // namespace graph_references_test
}  // namespace olv
