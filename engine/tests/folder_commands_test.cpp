/*
 * Drives the folder and explorer commands with JSON text against small packages built in memory,
 * and compares the exact reply or error text. Each test keeps one session through its steps, so
 * later expectations depend on the names, indices and undo steps left by earlier ones. Refusals
 * are checked against a copy of the document taken beforehand, successes through graph paths,
 * instance references and undo labels. Most tests start from tree(), whose graph order the numeric
 * indices in the commands rely on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/commands/folder_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv {
namespace folder_commands_test {

using Handler = std::expected<Json, EngineError> (*)(Session&, const Json&);

using test::args;

// Folds success and failure into one string, so a single comparison covers both and a mismatch
// shows what came back. A command with nothing to report gives "null".
std::string run(Handler h, Session& s, std::string_view text) {
  auto r = h(s, args(text));
  return r ? json_text(*r) : r.error().text();
}

// The folder is a slash-separated path without the graph's name; an empty one puts the graph at
// the root.
Graph graph_in(std::string folder, std::string name) {
  Graph g(std::move(name));
  g.folder = std::move(folder);
  return g;
}

Resource resource_in(std::string folder, std::string name) {
  Resource r;
  r.name = std::move(name);
  r.folder = std::move(folder);
  return r;
}

// Folders need not be listed in the document to appear here: tree() leaves `folders` empty, yet AB
// shows up in the removal test.
std::vector<std::string> folder_list(const Session& s) {
  const auto set = s.package.document.folder_paths();
  return {set.begin(), set.end()};
}

// Keeps the document's order, so a position in this list is also the index that commands and
// active_graph use.
std::vector<std::string> graph_paths(const Session& s) {
  std::vector<std::string> out;
  for (const Graph& g : s.package.document.graphs) out.push_back(g.path());
  return out;
}

std::size_t undo_count(const Session& s) { return s.package.history.undo.size(); }

TEST(FolderCreate, ChoosesFreeNamesAndGuardsTheAssetRoot) {
  Session s(PackageDocument("p"), std::make_shared<SbsLibrary>());
  EXPECT_EQ(run(handle_folder_create, s, "{}"), R"({"folder":"Untitled_Folder"})");
  // A name that is not a string counts as missing and gives the default name. A taken default gets
  // the first free number, so the second and third folders end in _1 and _2.
  EXPECT_EQ(run(handle_folder_create, s, R"({"name": 3})"), R"({"folder":"Untitled_Folder_1"})");
  EXPECT_EQ(run(handle_folder_create, s, R"({"parent": null})"), R"({"folder":"Untitled_Folder_2"})");
  // Blanks around the name are trimmed before it is used.
  EXPECT_EQ(run(handle_folder_create, s, R"({"name": " Leaves ", "parent": "Untitled_Folder"})"),
            R"({"folder":"Untitled_Folder/Leaves"})");
  EXPECT_EQ(undo_labels(s.package.history.undo), std::vector<std::string>(4, "New folder"));

  // The document is compared once after the loop, so a change made by any of the refused cases
  // would show.
  const PackageDocument before = s.package.document;
  // The reserved name matches in any case at the root, as "resources" shows. A trailing slash in
  // the parent is an invalid name, not an alternative spelling of an existing folder.
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"name": "resources"})", "`explorer`: The root Resources folder is reserved"},
      {R"({"name": "a/b"})",
       "`explorer`: names must be nonempty, at most 256 bytes, and contain no path separators or control characters"},
      {R"({"parent": "Missing"})", "`explorer`: no folder `Missing`"},
      {R"({"parent": "Untitled_Folder/"})",
       "`explorer`: names must be nonempty, at most 256 bytes, and contain no path separators or control characters"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(handle_folder_create, s, c.args), c.error) << c.args;
  EXPECT_EQ(s.package.document, before);
  // Inside Resources the name is an ordinary one.
  EXPECT_EQ(run(handle_folder_create, s, R"({"name": "resources", "parent": "Resources"})"),
            R"({"folder":"Resources/resources"})");

  // The loop lists f0 to f16382, which is 16383 folders, and one more is already refused at a
  // limit of 16384. The root Resources folder is not in this list, although the step above could
  // use it as a parent without creating it.
  PackageDocument full("full");
  for (int i = 0; i < 16383; ++i) full.folders.push_back("f" + std::to_string(i));
  Session big(std::move(full), std::make_shared<SbsLibrary>());
  EXPECT_EQ(run(handle_folder_create, big, R"({"parent": "f1"})"),
            "`folder.create`: A package supports at most 16384 folders");
}

// Folders A, A/B, AB with graphs A/G, A/B/H, AB/K, root R (instancing A/B/H
// by path and by its bare name) and resources under Resources/A.
PackageDocument tree() {
  // Commands address these graphs by index: 0 is A/G, 1 is A/B/H, 2 is AB/K and 3 is R. AB begins
  // with the letters of A without being inside it, so code that compares bare prefixes instead of
  // whole path parts would fail the tests.
  PackageDocument doc("p");
  doc.graphs.push_back(graph_in("A", "G"));
  doc.graphs.push_back(graph_in("A/B", "H"));
  doc.graphs.push_back(graph_in("AB", "K"));
  Graph r("R");
  // The first node refers to H by full path in its instance data; the second has only the bare
  // name in its `graph` parameter. Both forms must follow H when it moves.
  r.find_node(test::add(r, "graph_instance"))->instance = GraphInstance{"", "A/B/H", {}, {}, {}, {}};
  test::add(r, "graph_instance", {{"graph", Value::of_text("H")}});
  doc.graphs.push_back(std::move(r));
  doc.resources.push_back(resource_in("Resources/A", "img"));
  doc.resources.push_back(resource_in("Resources", "top"));
  doc.folder_descriptions = {{"A", "a"}, {"A/B", "b"}, {"AB", "ab"}};
  return doc;
}

// Relies on R being the last graph and on the order in which tree() adds its two nodes. It does
// not fit a document with a graph appended after R.
std::vector<std::string> references_of_r(const Session& s) {
  const Graph& r = std::as_const(s.package.document).graphs.back();
  return {r.nodes[0].instance->graph, *r.nodes[1].params.at("graph").as_text()};
}

TEST(FolderRename, MovesTheSubtreeAndRepointsInstances) {
  Session s(tree(), std::make_shared<SbsLibrary>());
  EXPECT_EQ(run(handle_folder_rename, s, R"({"folder": "A/B", "name": "C"})"), R"({"folder":"A/C"})");
  EXPECT_EQ(graph_paths(s), (std::vector<std::string>{"A/G", "A/C/H", "AB/K", "R"}));
  // The bare name H is rewritten to the full path as well, so both references end up the same.
  EXPECT_EQ(references_of_r(s), (std::vector<std::string>{"A/C/H", "A/C/H"}));
  // Descriptions are keyed by folder path, so the entry has to move to the new key.
  EXPECT_EQ(s.package.document.folder_descriptions.at("A/C"), "b");
  EXPECT_FALSE(s.package.document.folder_descriptions.contains("A/B"));
  EXPECT_EQ(undo_labels(s.package.history.undo), std::vector<std::string>{"Move or rename folder"});

  // To the same name: unchanged, still a step.
  const PackageDocument before = s.package.document;
  EXPECT_EQ(run(handle_folder_rename, s, R"({"folder": "A/C", "name": "C"})"), R"({"folder":"A/C"})");
  EXPECT_EQ(s.package.document, before);
  EXPECT_EQ(undo_count(s), 2u);

  // Looking up an existing folder respects case, so RESOURCES is simply not found, while the exact
  // name is reserved. The last case clashes with a graph, not a folder: A/G already uses that
  // name.
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"folder": "A/C"})", "`folder.rename`: name is required"},
      {R"({"folder": "A/C", "name": 5})", "`folder.rename`: name is required"},
      {R"({"name": "X"})", "`folder`: folder is required"},
      {R"({"folder": "", "name": "X"})", "`folder`: folder is required"},
      {R"({"folder": "Resources", "name": "X"})", "`explorer`: The root Resources folder is reserved"},
      {R"({"folder": "RESOURCES", "name": "X"})", "`explorer`: no folder `RESOURCES`"},
      {R"({"folder": "A/C", "name": "G"})", "`folder`: the destination already exists or is inside the source folder"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(handle_folder_rename, s, c.args), c.error) << c.args;
  EXPECT_EQ(s.package.document, before);
  EXPECT_EQ(undo_count(s), 2u);
}

TEST(ExplorerMove, FoldersGraphsAndResources) {
  Session s(tree(), std::make_shared<SbsLibrary>());
  const PackageDocument before = s.package.document;
  // The numbers -1, 1.5 and 2.0 do not count as graph indices. The command then treats the request
  // as a folder move, which is why the error asks for a folder.
  const struct {
    std::string_view args, error;
  } refused[] = {
      {R"({"folder": "A", "parent": "A/B"})", "`folder`: the destination already exists or is inside the source folder"},
      {R"({"folder": "A", "parent": "Resources"})",
       "`folder`: Asset folders must stay within Resources, and graph folders outside it"},
      {R"({"graph": 0, "parent": "Resources"})", "`explorer`: Resources is reserved for assets"},
      {R"({"graph": 9})", "no graph 9"},
      {R"({"graph": 1, "parent": "AB"})", "`explorer.move`: the destination already contains an item with this name"},
      {R"({"graph": -1})", "`folder`: folder is required"},
      {R"({"graph": 1.5})", "`folder`: folder is required"},
      {R"({"graph": 2.0})", "`folder`: folder is required"},
      {R"({"resource": "img", "parent": "A"})", "`explorer`: Assets belong in Resources or one of its subfolders"},
      {R"({"resource": "nope", "parent": "Resources"})", "`explorer.move`: Resource not found"},
  };
  // Written straight into the document, without a transaction, so the undo history stays empty for
  // the checks below. The snapshot is put back after the loop.
  s.package.document.graphs[2].name = "H";  // AB/H clashes with a move of A/B/H
  for (const auto& c : refused) EXPECT_EQ(run(handle_explorer_move, s, c.args), c.error) << c.args;
  s.package.document = before;
  EXPECT_TRUE(s.package.history.undo.empty());

  // A resource whose name is a folder of the target.
  s.package.document.resources.push_back(resource_in("Resources", "A"));
  // The resource A shares its name with the folder Resources/A, which exists because img lives
  // there. Moving it to where it already is succeeds before the name clash matters.
  EXPECT_EQ(run(handle_explorer_move, s, R"({"resource": "A", "parent": "Resources"})"), R"({"resource":"A"})");
  EXPECT_TRUE(s.package.history.undo.empty());  // already there
  // Once the resource sits inside Resources/A, moving it up would give Resources two items called
  // A, so the same request is now refused.
  s.package.document.resources.back().folder = "Resources/A";
  EXPECT_EQ(run(handle_explorer_move, s, R"({"resource": "A", "parent": "Resources"})"),
            "`explorer.move`: The destination already contains a folder with this name");
  s.package.document = before;

  // A graph that is already in the target folder records no step, unlike renaming a folder to its
  // own name.
  EXPECT_EQ(run(handle_explorer_move, s, R"({"graph": 0, "parent": "A"})"), R"({"graph":0})");
  EXPECT_TRUE(s.package.history.undo.empty());
  // Moving H to the root keeps its old folder and re-points R's references.
  EXPECT_EQ(run(handle_explorer_move, s, R"({"graph": 1})"), R"({"graph":1})");
  // The graph keeps its index; only its path changes, from A/B/H to H.
  EXPECT_EQ(graph_paths(s), (std::vector<std::string>{"A/G", "H", "AB/K", "R"}));
  EXPECT_EQ(references_of_r(s), (std::vector<std::string>{"H", "H"}));
  EXPECT_TRUE(s.package.document.folder_paths().contains("A/B"));
  EXPECT_EQ(run(handle_explorer_move, s, R"({"resource": "img", "parent": "Resources"})"), R"({"resource":"img"})");
  EXPECT_EQ(s.package.document.resources[0].folder, "Resources");
  // A/B holds no graph any more, but it can still be moved as a folder.
  EXPECT_EQ(run(handle_explorer_move, s, R"({"folder": "A/B", "parent": "AB"})"), R"({"folder":"AB/B"})");
  // The two moves that changed nothing left no label here.
  EXPECT_EQ(undo_labels(s.package.history.undo),
            (std::vector<std::string>{"Move graph", "Move resource", "Move or rename folder"}));
}

TEST(FolderRemove, DeletesTheSubtreeInOneUndoableStep) {
  PackageDocument doc = tree();
  // Z comes after R, so that clamping an index that is too large would pick the wrong graph: the
  // old index 3 would become 2, which is Z, while R is at 1.
  doc.graphs.push_back(graph_in("", "Z"));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  s.package.active_graph = 3;  // R, after two removed graphs
  s.package.selection = {1};
  // Another stored graph index, which has to shift together with active_graph. Removing A drops
  // graphs 0 and 1, so 3 becomes 1 in both.
  s.package.material_assignment.graph = 3;
  const PackageDocument before = s.package.document;
  EXPECT_EQ(run(handle_folder_remove, s, R"({"folder": "A"})"), "null");
  EXPECT_EQ(graph_paths(s), (std::vector<std::string>{"AB/K", "R", "Z"}));
  EXPECT_EQ(s.package.active_graph, 1u);  // still R
  EXPECT_EQ(s.package.material_assignment.graph, std::optional<std::uint64_t>(1));
  // The selection is cleared even though the active graph is still R.
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(folder_list(s), (std::vector<std::string>{"AB", "Resources", "Resources/A"}));
  EXPECT_EQ(s.package.document.folder_descriptions, (std::map<std::string, std::string, std::less<>>{{"AB", "ab"}}));
  EXPECT_EQ(s.package.document.resources.size(), 2u);  // Resources/A is another folder
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(s.package.document, before);
  // Undo brings back the active index along with the document, so 3 means R again.
  EXPECT_EQ(s.package.active_graph, 3u);

  // Removing the active graph itself: the index keeps its number.
  s.package.active_graph = 1;  // A/B/H
  EXPECT_EQ(run(handle_folder_remove, s, R"({"folder": "A/B"})"), "null");
  EXPECT_EQ(graph_paths(s), (std::vector<std::string>{"A/G", "AB/K", "R", "Z"}));
  // Index 1 now means AB/K, the graph that moved into the removed one's place.
  EXPECT_EQ(s.package.active_graph, 1u);
  // An asset folder takes its resources with it.
  EXPECT_EQ(run(handle_folder_remove, s, R"({"folder": "Resources/A"})"), "null");
  // img was in Resources/A and is gone; top, directly in Resources, stays.
  EXPECT_EQ(s.package.document.resources.size(), 1u);
  EXPECT_EQ(run(handle_folder_remove, s, R"({"folder": "Resources"})"),
            "`explorer`: The root Resources folder is reserved");
  EXPECT_EQ(run(handle_folder_remove, s, R"({"folder": 1})"), "`folder`: folder is required");
}

}  // namespace folder_commands_test
}  // namespace olv
