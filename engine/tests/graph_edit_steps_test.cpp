/*
 * Runs the graph editing steps directly on graph lists and documents, with no session, dispatcher
 * or undo history in between. Small builders make graphs that refer to other graphs by path, in a
 * node's text, an instance record or a function body, and the tests then rename, resize or move
 * things and check which references followed. The folder tests share a fixture document that is
 * rebuilt before each test, so the moves in one cannot affect another. Several checks compare with
 * a copy taken beforehand, to show that a refused step or an earlier snapshot keeps its contents.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/pattern_graph.hpp"
#include "engine/commands/graph_attribute_commands.hpp"
#include "engine/graph_edit_steps.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace graph_edit_steps_test {

using test::args;
// Gives an empty string for success, so comparing with a message also catches a step that was
// wrongly accepted.
std::string error_text(const auto& r) { return r ? std::string() : r.error().text(); }

Graph graph(std::string name, std::string folder = {}) {
  Graph g(std::move(name));
  g.folder = std::move(folder);
  return g;
}

// The path is written to the node's `graph` text in both cases, but an instance record is attached
// only when a package is given. A call without one therefore makes a bare reference that has
// nothing but text.
NodeId instance_of(Graph& g, std::string path, std::string package = {}) {
  const NodeId id = *g.add_node("graph_instance", {0, 0});
  g.find_node(id)->params.insert_or_assign("graph", Value::of_text(path));
  if (!package.empty()) g.find_node(id)->instance = GraphInstance{std::move(package), path, {}, {}, {}, {}};
  return id;
}

// Builds the smallest function that refers to a graph: node 1 is an instance and also the output.
// Its package is left empty, which stands for the package that holds the function.
FunctionGraph calling(std::string path) {
  FunctionGraph f;
  FunctionNode n;
  n.id = 1;
  n.op = "instance";
  n.instance = GraphInstance{{}, std::move(path), {}, {}, {}, {}};
  f.nodes.push_back(std::move(n));
  f.output = 1;
  return f;
}

std::string graph_text(const Graph& g, NodeId id) { return *g.find_node(id)->params.at("graph").as_text(); }

TEST(GraphEditSteps, SizeStoresExponentsAndRepliesPixels) {
  CowVector<Graph> graphs{graph("a")};
  // The arguments are powers of two: 10 and 9 are stored as they are, while the reply gives 2^10 =
  // 1024 and 2^9 = 512 pixels.
  EXPECT_EQ(*apply_graph_size(graphs, 0, 10, 9), args(R"({"height": 512, "width": 1024})"));
  EXPECT_EQ(std::as_const(graphs)[0].size, (Int2{10, 9}));
  // The list holds one graph, so index 1 is the first one out of range.
  EXPECT_EQ(error_text(apply_graph_size(graphs, 1, 10, 9)), "no graph 1");
}

TEST(GraphEditSteps, RenameRepointsWholePathsOfTheSamePackage) {
  CowVector<Graph> graphs{graph("A"), graph("A", "Folder"), graph("A_copy"), graph("user")};
  Graph& user = graphs[3];
  const NodeId by_text = instance_of(user, "A");
  const NodeId other_folder = instance_of(user, "Folder/A");
  const NodeId near_name = instance_of(user, "A_copy");
  // Same path text as the graph being renamed, but the record places it in another package. Both
  // its text and its record must stay at "A".
  const NodeId other_package = instance_of(user, "A", "lib.sbs");
  const NodeId with_record = instance_of(user, "A");
  // Text and record now both name "A", so the rename has to update the two together or the node
  // would disagree with itself.
  user.find_node(with_record)->instance = GraphInstance{{}, "A", {}, {}, {}, {}};
  user.function = calling("A");
  user.find_node(by_text)->functions.insert_or_assign("x", calling("A"));
  PatternGraph pattern = PatternGraph::single(PatternNodeKind::Paramset);
  // The deepest place a reference can sit in this test: a function inside a parameter of a pattern
  // node, which is itself stored as a parameter value of a graph node.
  pattern.nodes[0].parameters.insert_or_assign("size", Value::of_function(calling("A")));
  user.find_node(near_name)->params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  // Taken after the setup is finished, so `before` shares the state that the rename starts from.
  // The last check reads it again to prove that the rename did not write through to the copy.
  const CowVector<Graph> before = graphs;

  // The map pairs old whole paths with new ones. "Folder/A" ends in the old name and "A_copy"
  // begins with it, but neither equals "A", so neither is touched.
  EXPECT_EQ(*rename_graph_in_document(graphs, 0, "Z", {{"A", "Z"}}), args(R"({"name": "Z"})"));
  const Graph& g = std::as_const(graphs)[3];
  EXPECT_EQ(std::as_const(graphs)[0].name, "Z");
  EXPECT_EQ(graph_text(g, by_text), "Z");
  EXPECT_EQ(graph_text(g, other_folder), "Folder/A");
  EXPECT_EQ(graph_text(g, near_name), "A_copy");
  EXPECT_EQ(graph_text(g, other_package), "A");
  EXPECT_EQ(g.find_node(other_package)->instance->graph, "A");
  EXPECT_EQ(g.find_node(with_record)->instance->graph, "Z");
  EXPECT_EQ(graph_text(g, with_record), "Z");
  EXPECT_EQ(g.function->nodes[0].instance->graph, "Z");
  EXPECT_EQ(g.find_node(by_text)->functions.at("x").nodes[0].instance->graph, "Z");
  EXPECT_EQ(g.find_node(near_name)->params.at("pattern").as_pattern_graph()->nodes[0].parameters.at("size")
                .as_function()->nodes[0].instance->graph,
            "Z");
  // The snapshot taken before is untouched.
  EXPECT_EQ(graph_text(std::as_const(before)[3], by_text), "A");
}

TEST(GraphEditSteps, AttributesMustBeText) {
  CowVector<Graph> graphs{graph("a")};
  graphs[0].attributes.group = "kept";
  // An unknown key is skipped whatever its type, so the number under `other` does no harm.
  // Attributes that are not mentioned, such as `group`, keep their value.
  EXPECT_TRUE(apply_graph_attributes(0, args(R"({"author": "me", "userData": "", "other": 1})"), graphs));
  EXPECT_EQ(std::as_const(graphs)[0].attributes.author, "me");
  EXPECT_EQ(std::as_const(graphs)[0].attributes.group, "kept");
  EXPECT_EQ(error_text(apply_graph_attributes(0, args(R"({"label": "L", "tags": ["x"], "userData": "u"})"), graphs)),
            "`graph.attributes`: `tags` must be text");
  // Keys are taken in their fixed order: label was set before tags failed.
  EXPECT_EQ(std::as_const(graphs)[0].attributes.label, "L");
  // `userData` comes after `tags` in that order, so "u" was never applied. The step stops at the
  // first fault and does not take back what it has already set.
  EXPECT_EQ(std::as_const(graphs)[0].attributes.userData, "");
}

// One document with nested graph folders, an explicit empty folder, folder descriptions and a
// resource folder. Graph 2 holds two references to the same graph G: node 1 by full path and node
// 2 by bare name.
struct Folders : ::testing::Test {
  PackageDocument doc{"p"};
  void SetUp() override {
    doc.graphs.push_back(graph("G", "A/B"));
    doc.graphs.push_back(graph("H", "A"));
    Graph user = graph("user");
    instance_of(user, "A/B/G");
    instance_of(user, "G");
    doc.graphs.push_back(std::move(user));
    doc.folders = {"A/B/Empty"};
    doc.folder_descriptions = {{"A/B", "bee"}, {"A", "top"}};
    Resource r;
    r.name = "tex";
    r.folder = "Resources/Wood";
    doc.resources.push_back(std::move(r));
  }
};

TEST_F(Folders, DescriptionsWithoutAMove) {
  // A destination equal to the source is not a move, so it does not run into the rule that the
  // destination must not exist yet. Only the description changes.
  EXPECT_EQ(*apply_folder_attributes(doc, "A/B", std::string_view("A/B"), std::string_view("new")),
            args(R"({"folder": "A/B"})"));
  EXPECT_EQ(doc.folder_descriptions.at("A/B"), "new");
  EXPECT_EQ(std::as_const(doc.graphs)[0].folder, "A/B");
  // An empty description removes the entry rather than storing an empty text, whereas an absent
  // one, as in the call for "A" below, leaves the entry alone.
  EXPECT_TRUE(apply_folder_attributes(doc, "A/B", std::nullopt, std::string_view("")));
  EXPECT_FALSE(doc.folder_descriptions.contains("A/B"));
  EXPECT_TRUE(apply_folder_attributes(doc, "A", std::nullopt, std::nullopt));
  EXPECT_EQ(doc.folder_descriptions.at("A"), "top");
}

TEST_F(Folders, AMoveCarriesContentsDescriptionsAndReferences) {
  EXPECT_EQ(*apply_folder_attributes(doc, "A/B", std::string_view("A/C"), std::nullopt), args(R"({"folder": "A/C"})"));
  const Graph& user = std::as_const(doc.graphs)[2];
  EXPECT_EQ(std::as_const(doc.graphs)[0].folder, "A/C");
  // H sits in the parent folder "A". Only the moved folder and what lies below it change their
  // path.
  EXPECT_EQ(std::as_const(doc.graphs)[1].folder, "A");
  EXPECT_EQ(graph_text(user, 1), "A/C/G");
  EXPECT_EQ(graph_text(user, 2), "A/C/G");  // the unique bare name follows too
  // The description moved to the new key with its text, and nothing is left under "A/B". The
  // parent's entry is unchanged.
  EXPECT_EQ(doc.folder_descriptions, (std::map<std::string, std::string, std::less<>>{{"A", "top"}, {"A/C", "bee"}}));
  // "A/B/Empty" has no contents and exists only as an entry in the folder list, so that list must
  // be rewritten as well as the graphs.
  EXPECT_TRUE(doc.folder_paths().contains("A/C/Empty"));
  EXPECT_FALSE(doc.folder_paths().contains("A/B"));

  // By now the folder is "A/C". The first target lies inside it, the second already exists as its
  // parent, and the third would take graphs into the resource tree.
  const std::pair<const char*, const char*> refused[] = {
      {"A/C/Deeper", "`folder`: the destination already exists or is inside the source folder"},
      {"A", "`folder`: the destination already exists or is inside the source folder"},
      {"Resources/X", "`folder`: Asset folders must stay within Resources, and graph folders outside it"},
  };
  for (const auto& [to, message] : refused) {
    const PackageDocument kept = doc;
    EXPECT_EQ(error_text(apply_folder_attributes(doc, "A/C", std::string_view(to), std::nullopt)), message) << to;
    EXPECT_EQ(doc, kept);
  }
  // The same boundary from the other side: a resource folder may not leave Resources, though the
  // next call may rename it within that tree.
  EXPECT_EQ(error_text(apply_folder_attributes(doc, "Resources/Wood", std::string_view("Wood"), std::nullopt)),
            "`folder`: Asset folders must stay within Resources, and graph folders outside it");
  EXPECT_TRUE(apply_folder_attributes(doc, "Resources/Wood", std::string_view("Resources/Oak"), std::nullopt));
  EXPECT_EQ(doc.resources[0].folder, "Resources/Oak");
}

TEST_F(Folders, NamesAndPrefixes) {
  // The prefix is cut off and the rest, "/c", is appended to the replacement. When path and prefix
  // are equal nothing is left over, so the result is the replacement itself.
  EXPECT_EQ(replace_path_prefix("A/B/c", "A/B", "X"), "X/c");
  EXPECT_EQ(replace_path_prefix("A/B", "A/B", "X/Y"), "X/Y");
  struct Case {
    const char* folder;
    const char* name;
    bool free;
  };
  // Graphs, folders and resources in one folder share a single set of names. "G" is taken in
  // "A/B", where the graph sits, but free in "A". "Resources" is reserved at the root in either
  // spelling shown, while "A" may hold a folder of that name.
  const Case cases[] = {
      {"", "Resources", false}, {"", "rESOURCES", false}, {"A", "Resources", true}, {"A", "B", false},
      {"A/B", "G", false},      {"A", "G", true},         {"A/B", "Empty", false}, {"Resources/Wood", "tex", false},
      {"Resources", "tex", true}, {"", "user", false},    {"", "A", false},
  };
  for (const Case& c : cases) EXPECT_EQ(name_is_free(doc, c.folder, c.name), c.free) << c.folder << " " << c.name;
}

TEST(PastedResources, TakenNamesGetACounterAndIdenticalOnesAreSkipped) {
  PackageDocument doc("p");
  Resource wood;
  wood.name = "wood";
  wood.data = ResourceData(std::vector<std::uint8_t>{1, 2});
  doc.resources.push_back(wood);
  Resource other = wood;
  other.data = ResourceData(std::vector<std::uint8_t>{3});
  // Same name and same data as the resource already there, so nothing is added and the result is
  // false.
  EXPECT_FALSE(add_pasted_resource(doc, wood));
  EXPECT_TRUE(add_pasted_resource(doc, other));
  // Pasted twice, the differing resource is added twice. It still asks for the name "wood", which
  // is held by other data, so the second copy moves on to "wood_2" even though "wood_1" has equal
  // bytes.
  EXPECT_TRUE(add_pasted_resource(doc, other));
  ASSERT_EQ(doc.resources.size(), 3u);
  EXPECT_EQ(doc.resources[1].name, "wood_1");
  EXPECT_EQ(doc.resources[2].name, "wood_2");
  EXPECT_EQ(doc.resources[2].data, other.data);
}

}  // namespace graph_edit_steps_test
}  // namespace olv
