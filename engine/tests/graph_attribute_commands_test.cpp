/*
 * Calls the handlers for graph attributes, graph renaming and folder attributes directly and
 * compares their result or error as text. Each test starts from the document made by `package`,
 * whose graphs, folders and references are picked so that names clash and renames have something
 * to re-point. Refused calls are checked by comparing the whole document with a copy taken before,
 * and the undo list shows which calls recorded a step. Steps within a test build on each other, so
 * later calls use the names that earlier ones gave.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/commands/folder_commands.hpp"
#include "engine/commands/graph_attribute_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv {
namespace graph_attribute_commands_test {

using Handler = std::expected<Json, EngineError> (*)(Session&, const Json&);

using test::args;

// Takes ready-made arguments for values too long to write as JSON text, such as the 64 KiB
// descriptions; `run` parses its text and ends up here.
std::string run_json(Handler h, Session& s, const Json& a) {
  auto r = h(s, a);
  return r ? json_text(*r) : r.error().text();
}
std::string run(Handler h, Session& s, std::string_view text) { return run_json(h, s, args(text)); }

Graph graph_in(std::string folder, std::string name) {
  Graph g(std::move(name));
  g.folder = std::move(folder);
  return g;
}

// Graphs A/Foo, Other/Bar, Root (instancing A/Foo by path and by bare name);
// folders A, A/B/Old (described), Other; resource Resources/tex.
PackageDocument package() {
  // The tests address graphs by index, so this order is fixed: 0 is Foo, 1 is Bar and 2 is Root.
  PackageDocument doc("p");
  doc.graphs.push_back(graph_in("A", "Foo"));
  doc.graphs.push_back(graph_in("Other", "Bar"));
  Graph root("Root");
  root.find_node(test::add(root, "graph_instance"))->instance = GraphInstance{"", "A/Foo", {}, {}, {}, {}};
  root.find_node(test::add(root, "graph_instance"))->instance = GraphInstance{"", "Foo", {}, {}, {}, {}};
  doc.graphs.push_back(std::move(root));
  // Only the deepest folder is listed. A and A/B count as folders as well, through the paths of
  // what lies in them: the tests rename A and get a name clash with B.
  doc.folders = {"A/B/Old"};
  doc.folder_descriptions = {{"A/B/Old", "old"}};
  Resource r;
  r.name = "tex";
  r.folder = "Resources";
  doc.resources.push_back(std::move(r));
  return doc;
}

const Graph& graph(const Session& s, std::size_t i) { return std::as_const(s.package.document).graphs[i]; }

TEST(GraphAttributes, SetsTextsAndRollsBackAWrongTypedOne) {
  Session s(package(), std::make_shared<SbsLibrary>());
  EXPECT_EQ(run(handle_graph_attributes, s, R"({"graph": 1, "label": "Bar!", "tags": "a, b", "userData": ""})"), "null");
  EXPECT_EQ(graph(s, 1).attributes.label, "Bar!");
  EXPECT_EQ(graph(s, 1).attributes.tags, "a, b");
  EXPECT_EQ(run(handle_graph_attributes, s, R"({"graph": 1, "label": ""})"), "null");
  EXPECT_EQ(graph(s, 1).attributes.label, "");

  const PackageDocument before = s.package.document;
  // The label is valid and only the second value is wrong, so a handler that wrote fields as it
  // went would leave "x" behind. The comparison with `before` would catch that.
  EXPECT_EQ(run(handle_graph_attributes, s, R"({"graph": 1, "label": "x", "tags": ["a"]})"),
            "`graph.attributes`: `tags` must be text");
  EXPECT_EQ(run(handle_graph_attributes, s, R"({"graph": 1, "label": "x", "userData": 5})"),
            "`graph.attributes`: `userData` must be text");
  EXPECT_EQ(run(handle_graph_attributes, s, R"({"graph": "Nope", "label": "x"})"), "`graph`: no graph `Nope`");
  EXPECT_EQ(run(handle_graph_attributes, s, R"({"document": 7, "label": "x"})"),
            "`package`: The inspected package is no longer open");
  EXPECT_EQ(s.package.document, before);
  // Two steps for the two calls that succeeded; the refused ones added none.
  EXPECT_EQ(s.package.history.undo.size(), 2u);
  // An empty call still records a step.
  EXPECT_EQ(run(handle_graph_attributes, s, "{}"), "null");
  EXPECT_EQ(undo_labels(s.package.history.undo), std::vector<std::string>(3, "Graph attributes"));
}

TEST(GraphRename, RenamesAndRepointsWithinThePackage) {
  Session s(package(), std::make_shared<SbsLibrary>());
  // The raw string passes the escape on to the JSON parser, which turns it into a no-break space.
  // Trimming must therefore remove more than ASCII blanks.
  EXPECT_EQ(run(handle_graph_rename, s, R"({"graph": 0, "name": "  Baz \u00a0"})"), R"({"name":"Baz"})");
  EXPECT_EQ(graph(s, 0).path(), "A/Baz");
  EXPECT_EQ(graph(s, 2).nodes[0].instance->graph, "A/Baz");
  // A bare reference is rewritten to the full path, so it comes out the same as the one that held
  // a path before.
  EXPECT_EQ(graph(s, 2).nodes[1].instance->graph, "A/Baz");  // the bare name was unique
  // The clash check must leave out the graph itself, or keeping the name would fail. The call
  // still records a step, one of the three counted at the end.
  EXPECT_EQ(run(handle_graph_rename, s, R"({"graph": 0, "name": "Baz"})"), R"({"name":"Baz"})");  // its own name

  // The copy is taken before Taken is added. That graph is pushed straight into the document,
  // without an undo step, and must be popped again before the comparison.
  const PackageDocument before = s.package.document;
  s.package.document.graphs.push_back(graph_in("A", "Taken"));
  // Names clash only within one folder: Foo now lies in A, so B meets the folder A/B, while Root
  // lies at the top and meets Resources. In the separator case the JSON text holds an escaped
  // backslash, so the name tried is a, backslash, b.
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"graph": 0})", "`graph.rename`: `name` is required"},
      {R"({"graph": 0, "name": " \t "})", "`graph.rename`: `name` is required"},
      {R"({"graph": 0, "name": 3})", "`graph.rename`: `name` is required"},
      {R"({"graph": 0, "name": "Taken"})", "`graph.rename`: a graph is already called `Taken`"},
      {R"({"graph": 0, "name": "B"})", "`graph.rename`: a folder or resource already has that name"},
      {R"({"graph": 2, "name": "Resources"})", "`graph.rename`: a folder or resource already has that name"},
      {R"({"graph": 0, "name": "a\\b"})",
       "`explorer`: names must be nonempty, at most 256 bytes, and contain no path separators or control characters"},
      {R"({"graph": 1.5, "name": "x"})", "`graph`: `graph` must be an index or name"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(handle_graph_rename, s, c.args), c.error) << c.args;
  s.package.document.graphs.pop_back();
  EXPECT_EQ(s.package.document, before);
  // A Bar in another folder does not block.
  EXPECT_EQ(run(handle_graph_rename, s, R"({"graph": 0, "name": "Bar"})"), R"({"name":"Bar"})");
  // Baz, Baz again and Bar make three steps; the refused calls left no trace.
  EXPECT_EQ(undo_labels(s.package.history.undo), std::vector<std::string>(3, "Rename graph"));
}

TEST(GraphRename, WorksOnAParkedPackage) {
  Session s(package(), std::make_shared<SbsLibrary>());
  // Adding a package makes it the active one and parks the first, which stays reachable as
  // document 0.
  ASSERT_TRUE(s.add_package(PackageDocument("other"), std::nullopt));
  EXPECT_EQ(run(handle_graph_rename, s, R"({"document": 0, "graph": "A/Foo", "name": "Qux"})"), R"({"name":"Qux"})");
  EXPECT_EQ(std::as_const(s.parked.at(0).document).graphs[2].nodes[0].instance->graph, "A/Qux");
  EXPECT_EQ(undo_labels(s.parked.at(0).history.undo), std::vector<std::string>{"Rename graph"});
  // The step belongs to the history of the package that changed; the active package's own history
  // stays empty.
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST(FolderAttributes, RenamesTheLastSegmentAndDescribes) {
  Session s(package(), std::make_shared<SbsLibrary>());
  // The identifier replaces the last segment only, so A/B/Old becomes A/B/New. The description has
  // to move to the new key, with no entry left under the old one.
  EXPECT_EQ(run(handle_folder_attributes, s, R"({"folder": "A/B/Old", "identifier": "New", "description": "moved"})"),
            R"({"folder":"A/B/New"})");
  EXPECT_EQ(s.package.document.folder_descriptions,
            (std::map<std::string, std::string, std::less<>>{{"A/B/New", "moved"}}));
  // An empty description removes the entry instead of storing an empty text.
  EXPECT_EQ(run(handle_folder_attributes, s, R"({"folder": "A/B/New", "description": ""})"), R"({"folder":"A/B/New"})");
  EXPECT_TRUE(s.package.document.folder_descriptions.empty());
  // Moving A takes Foo along and re-points Root's references.
  EXPECT_EQ(run(handle_folder_attributes, s, R"({"folder": "A", "identifier": "Z"})"), R"({"folder":"Z"})");
  EXPECT_EQ(graph(s, 2).nodes[0].instance->graph, "Z/Foo");

  // 64 KiB is 65536 bytes: a text of exactly that length is accepted, and the copy below with
  // 65537 is refused.
  JsonObject at_limit;
  at_limit.insert_or_assign("folder", Json("Z"));
  at_limit.insert_or_assign("description", Json(std::string(65536, 'd')));
  EXPECT_EQ(run_json(handle_folder_attributes, s, Json(at_limit)), R"({"folder":"Z"})");
  EXPECT_EQ(s.package.document.folder_descriptions.at("Z").size(), 65536u);

  const PackageDocument before = s.package.document;
  const std::size_t steps = s.package.history.undo.size();
  JsonObject too_long = at_limit;
  too_long.insert_or_assign("description", Json(std::string(65537, 'd')));
  EXPECT_EQ(run_json(handle_folder_attributes, s, Json(too_long)),
            "`folder.attributes`: description must be text of at most 64 KiB");
  // A null description is an error and does not clear the text. Other exists only as the folder of
  // graph Bar, yet it blocks the rename. Document 2.0 fails for its number form, while 5 is well
  // formed but not open.
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"folder": "Z", "description": null})", "`folder.attributes`: description must be text of at most 64 KiB"},
      {R"({"folder": "Z", "identifier": 1})", "`folder.attributes`: identifier must be text"},
      {R"({"folder": "Z", "identifier": "Other"})",
       "`folder`: the destination already exists or is inside the source folder"},
      {R"({"folder": "Z", "identifier": "Resources"})", "`explorer`: The root Resources folder is reserved"},
      {R"({"folder": "Z/B", "identifier": "x", "document": 2.0})", "`folder`: document must be an open document id"},
      {R"({"folder": "Z/B", "document": 5})", "`package`: The inspected package is no longer open"},
      {R"({"folder": 3})", "`folder`: folder is required"},
      {R"({"folder": "Nope"})", "`explorer`: no folder `Nope`"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(handle_folder_attributes, s, c.args), c.error) << c.args;
  EXPECT_EQ(s.package.document, before);
  EXPECT_EQ(s.package.history.undo.size(), steps);
}

TEST(FolderProperties, ReportsWithoutChanging) {
  Session s(package(), std::make_shared<SbsLibrary>());
  // Written straight into the document, so that no undo step arises and the history can be
  // expected empty at the end.
  s.package.document.folders.push_back("Resources/Textures");
  EXPECT_EQ(run(handle_folder_properties, s, R"({"folder": "Resources"})"),
            R"({"description":"","document":0,"folder":"Resources","identifier":"Resources","reserved":true})");
  // Only the top Resources folder is reserved, not the folders below it. A null document stands
  // for the active package, here 0.
  EXPECT_EQ(run(handle_folder_properties, s, R"({"folder": "Resources/Textures", "document": null})"),
            R"({"description":"","document":0,"folder":"Resources/Textures","identifier":"Textures","reserved":false})");
  EXPECT_EQ(run(handle_folder_properties, s, R"({"folder": "A/B/Old", "document": 0})"),
            R"({"description":"old","document":0,"folder":"A/B/Old","identifier":"Old","reserved":false})");
  EXPECT_EQ(run(handle_folder_properties, s, R"({"folder": "Missing"})"), "`explorer`: no folder `Missing`");
  EXPECT_EQ(run(handle_folder_properties, s, R"({"folder": "A", "document": 2.0})"),
            "`folder`: document must be an open document id");
  EXPECT_TRUE(s.package.history.undo.empty());
}

}  // namespace graph_attribute_commands_test
}  // namespace olv
