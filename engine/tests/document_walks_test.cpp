/*
 * Checks the walks over a document's resources and function graphs, and the tests for whether a
 * path exists. Walks call a visitor once per hit, in a fixed order and without removing repeats,
 * so the tests collect what the visitor sees and compare whole lists. Path checks join folder and
 * name and compare the result as a whole, for graphs and resources alike.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/document_walks.hpp"

namespace olv {
namespace document_walks_test {

// Takes any value, so a test can also build a `resource` parameter that holds no text.
Node node_with_resource(Value v) {
  Node n;
  n.def = "bitmap";
  n.params.emplace("resource", std::move(v));
  return n;
}

TEST(DocumentWalks, ResourceReferencesListNamesThenNodesWithRepeats) {
  // The set sorts its names, so `a.png` comes first whatever order they are written in here.
  const std::set<std::string, std::less<>> names{"b.png", "a.png"};
  std::vector<Node> nodes{node_with_resource(Value::of_text("a.png")), node_with_resource(Value::of_float(3.0f)),
                          Node{}, node_with_resource(Value::of_text("c.png")),
                          node_with_resource(Value::of_text("c.png"))};
  std::vector<std::string> seen;
  resource_references(names, nodes, [&](std::string name) { seen.push_back(std::move(name)); });
  // The two names come first, then the nodes in order. The node holding a float and the node
  // without a `resource` parameter add nothing, while `a.png` and `c.png` repeat.
  EXPECT_EQ(seen, (std::vector<std::string>{"a.png", "b.png", "a.png", "c.png", "c.png"}));

  // A visitor that answers false stops the walk.
  seen.clear();
  // Here the visitor returns a value and the walk obeys it: the third call returns false, so two
  // of the five hits are not visited. The visitor above returns nothing and sees them all.
  resource_references(names, nodes, [&](std::string name) {
    seen.push_back(std::move(name));
    return seen.size() < 3;
  });
  EXPECT_EQ(seen.size(), 3u);
}

TEST(DocumentWalks, PatternFunctionGraphsInNodeThenParameterOrder) {
  // The output number serves as a label that shows which function graph was visited. It must be
  // set, because the visitors below dereference it.
  auto function_of = [](std::uint32_t output) {
    FunctionGraph g;
    g.output = output;
    return g;
  };
  PatternGraph pattern;
  PatternNode first;
  first.parameters.emplace("z", Value::of_function(function_of(1)));
  first.parameters.emplace("a", Value::of_function(function_of(2)));
  first.parameters.emplace("m", Value::of_float(1.0f));
  PatternNode plain;
  plain.parameters.emplace("x", Value::of_float(1.0f));
  PatternNode last;
  last.parameters.emplace("k", Value::of_function(function_of(3)));
  pattern.nodes = {first, plain, last};

  std::vector<std::uint32_t> outputs;
  pattern_function_graphs(&pattern, [&](const FunctionGraph& g) { outputs.push_back(*g.output); });
  // Within the first node, `a` (2) comes before `z` (1) although it was added later, and the float
  // `m` is skipped. Node order outranks parameter names, so `k` (3) of the last node ends the
  // list.
  EXPECT_EQ(outputs, (std::vector<std::uint32_t>{2, 1, 3}));

  outputs.clear();
  // A null pattern counts as one without function graphs, so callers need not test the pointer
  // first.
  pattern_function_graphs(nullptr, [&](const FunctionGraph& g) { outputs.push_back(*g.output); });
  PatternGraph without;
  without.nodes = {plain};
  pattern_function_graphs(&without, [&](const FunctionGraph& g) { outputs.push_back(*g.output); });
  EXPECT_TRUE(outputs.empty());
}

TEST(DocumentWalks, PathChecksCompareWholePaths) {
  CowVector<Graph> graphs;
  graphs.push_back(Graph("a"));
  // The path is now `f/a`. The bare name, the folder alone, the parts without a slash and a
  // trailing slash must all miss.
  graphs[0].folder = "f";
  EXPECT_TRUE(graphs_contain_path(graphs, "f/a"));
  EXPECT_FALSE(graphs_contain_path(graphs, "a"));
  EXPECT_FALSE(graphs_contain_path(graphs, "f/"));
  EXPECT_FALSE(graphs_contain_path(graphs, "fa"));
  EXPECT_FALSE(graphs_contain_path(graphs, "f/a/"));
  graphs.push_back(Graph("a"));
  // The second graph has the same name but no folder, so `a` on its own now matches.
  EXPECT_TRUE(graphs_contain_path(graphs, "a"));

  PackageDocument doc;
  doc.graphs.push_back(Graph("Wood"));
  doc.graphs.back().folder = "Materials/Floors";
  EXPECT_TRUE(graphs_contain_path(doc.graphs, "Materials/Floors/Wood"));
  // A folder further up the path does not match; every part has to be given.
  EXPECT_FALSE(graphs_contain_path(doc.graphs, "Materials/Wood"));

  std::vector<Resource> resources(2);
  resources[0].name = "img.png";
  resources[0].folder = "Resources";
  resources[1].name = "root.png";
  EXPECT_TRUE(resources_contain_path(resources, "Resources/img.png"));
  EXPECT_FALSE(resources_contain_path(resources, "img.png"));
  EXPECT_TRUE(resources_contain_path(resources, "root.png"));
  // A resource without a folder has its plain name as path, with no leading slash.
  EXPECT_FALSE(resources_contain_path(resources, "/root.png"));
}

}  // namespace document_walks_test
}  // namespace olv
