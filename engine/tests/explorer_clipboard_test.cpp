/*
 * Checks copying graphs, folders and whole packages to the Explorer clipboard and pasting them
 * into the same or another package of the session. The clipboard sits on the session, so a test
 * copies while the source package is active, activates the target and then pastes. A paste has to
 * find free names, bring or share resources, and redirect graph references that would otherwise
 * point at the wrong package. The tests compare exact graph and resource paths, since later
 * references are resolved by them, and check that refusals change nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/commands/explorer_clipboard_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv {
namespace explorer_clipboard_test {

using Handler = std::expected<Json, EngineError> (*)(Session&, const Json&);

using test::args;

// Goes straight to the handler, past the availability check of execute_command, and folds result
// and error into one text. A successful copy therefore reads "null".
std::string run(Handler h, Session& s, std::string_view text) {
  auto r = h(s, args(text));
  return r ? json_text(*r) : r.error().text();
}
std::string copy(Session& s, std::string_view text) { return run(handle_explorer_copy, s, text); }
std::string paste(Session& s, std::string_view text) { return run(handle_explorer_paste, s, text); }

Graph graph_in(std::string folder, std::string name) {
  Graph g(std::move(name));
  g.folder = std::move(folder);
  return g;
}

Resource resource(std::string name, std::vector<std::uint8_t> bytes, std::string folder = "Resources") {
  Resource r;
  r.name = std::move(name);
  r.folder = std::move(folder);
  // Uses r.name rather than the parameter, which has already been moved from.
  r.file_name = r.name + ".png";
  r.data = ResourceData(std::move(bytes));
  return r;
}

// 0 Materials/Wood/Oak: shows resource "bark", instances its sibling Pine
//   by path and the graph Left (left behind) by record and by bare text;
// 1 Materials/Wood/Old/Pine; 2 Lib/Wood: shows "bark"; 3 Left.
PackageDocument source() {
  PackageDocument doc("src");
  Graph oak = graph_in("Materials/Wood", "Oak");
  test::add(oak, "bitmap", {{"resource", Value::of_text("bark")}});
  // An empty package field means the graph is in the same package; the second field is its path.
  oak.find_node(test::add(oak, "graph_instance"))->instance = GraphInstance{"", "Materials/Wood/Old/Pine", {}, {}, {}, {}};
  oak.find_node(test::add(oak, "graph_instance"))->instance = GraphInstance{"", "Left", {}, {}, {}, {}};
  // Only the parameter is set here. The instance record for this node is derived later, which the
  // tests check on the pasted graph.
  test::add(oak, "graph_instance", {{"graph", Value::of_text("Left")}});
  doc.graphs.push_back(std::move(oak));
  doc.graphs.push_back(graph_in("Materials/Wood/Old", "Pine"));
  Graph wood = graph_in("Lib", "Wood");
  test::add(wood, "bitmap", {{"resource", Value::of_text("bark")}});
  doc.graphs.push_back(std::move(wood));
  doc.graphs.push_back(graph_in("", "Left"));
  doc.resources.push_back(resource("bark", {1, 2, 3}));
  // No graph refers to this one, so it tells a copy of the whole package from a copy that brings
  // only used resources.
  doc.resources.push_back(resource("unused", {4}));
  doc.folder_descriptions = {{"Materials/Wood", "wood"}, {"Materials", "all"}};
  return doc;
}

PackageDocument target() {
  PackageDocument doc("dst");
  // Lib holds no graph and exists only through this entry. Without it, pasting into "Lib" would
  // name a folder that does not exist.
  doc.folders = {"Lib"};
  doc.graphs.push_back(graph_in("", "Main"));
  return doc;
}

std::vector<std::string> graph_paths(const Session& s) {
  std::vector<std::string> out;
  for (const Graph& g : s.package.document.graphs) out.push_back(g.path());
  return out;
}

std::vector<std::string> resource_names(const Session& s) {
  std::vector<std::string> out;
  for (const Resource& r : s.package.document.resources) out.push_back(r.path());
  return out;
}

// Refers into the live document, so the tests fetch it again after a paste instead of keeping an
// old reference.
const Graph& graph(const Session& s, std::size_t i) { return std::as_const(s.package.document).graphs[i]; }

TEST(ExplorerPaste, AGraphPastedTwiceGetsFreeNamesAndSharesResources) {
  Session s(source(), std::make_shared<SbsLibrary>());
  // The handler and the command layer each refuse an empty clipboard, with different wording; both
  // texts are checked.
  EXPECT_EQ(paste(s, "{}"), "`explorer.paste`: the Explorer clipboard is empty");
  auto unavailable = s.execute_command("explorer.paste", args("{}"));
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().text(), "`explorer.paste` is not available: the Explorer clipboard is empty");
  ASSERT_TRUE(s.execute_command("explorer.copy", args(R"({"graph": 2})")));
  EXPECT_EQ(s.explorer_clipboard->graph, 2u);
  // Set so that the empty selection expected below proves the paste cleared it.
  s.package.selection = {1};
  // The source has graphs 0 to 3, so the first paste lands at index 4. Lib/Wood is taken, giving
  // Wood_1 and then Wood_2, while the root has no graph named Wood and the name stays.
  EXPECT_EQ(paste(s, R"({"folder": "Lib"})"), R"({"graph":4,"graphs":1})");
  EXPECT_EQ(paste(s, R"({"folder": "Lib"})"), R"({"graph":5,"graphs":1})");
  EXPECT_EQ(paste(s, R"({"folder": 7})"), R"({"graph":6,"graphs":1})");  // not text: the root
  EXPECT_EQ(graph_paths(s), (std::vector<std::string>{"Materials/Wood/Oak", "Materials/Wood/Old/Pine", "Lib/Wood",
                                                      "Left", "Lib/Wood_1", "Lib/Wood_2", "Wood"}));
  // The package already holds the same bark, so three pastes add no copy of it.
  EXPECT_EQ(resource_names(s), (std::vector<std::string>{"Resources/bark", "Resources/unused"}));
  // The graph pasted last becomes both the active graph and the assigned material.
  EXPECT_EQ(s.package.active_graph, 6u);
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(s.package.material_assignment.graph, std::optional<std::uint64_t>(6));
  // Each paste is one step, so a single undo goes from seven graphs to six.
  EXPECT_EQ(undo_labels(s.package.history.undo), std::vector<std::string>(3, "Paste Explorer item"));
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(s.package.document.graphs.size(), 6u);
}

TEST(ExplorerPaste, AFolderIntoAnotherPackageBringsItsSubtree) {
  Session s(target(), std::make_shared<SbsLibrary>());                       // 0
  // Adding a package also makes it active, which is why the copy below reads from the source
  // without activating it.
  ASSERT_TRUE(s.add_package(source(), std::string("/p/src.sbs")));          // 1
  ASSERT_EQ(copy(s, R"({"folder": "Materials/Wood"})"), "null");
  ASSERT_TRUE(s.activate_package(0));
  // Only the last part of the copied path is kept under the destination: Materials/Wood/Old/Pine
  // becomes Lib/Wood/Old/Pine. The two graphs follow Main at indices 1 and 2.
  EXPECT_EQ(paste(s, R"({"folder": "Lib"})"), R"({"graph":1,"graphs":2})");
  EXPECT_EQ(graph_paths(s), (std::vector<std::string>{"Main", "Lib/Wood/Oak", "Lib/Wood/Old/Pine"}));
  const auto folders = s.package.document.folder_paths();
  EXPECT_TRUE(folders.contains("Lib/Wood/Old"));
  // The description of Materials stays behind because that folder lies above the copied one.
  EXPECT_EQ(s.package.document.folder_descriptions,
            (std::map<std::string, std::string, std::less<>>{{"Lib/Wood", "wood"}}));
  // Only the resource the graphs use comes along.
  EXPECT_EQ(resource_names(s), std::vector<std::string>{"Resources/bark"});

  // Nodes keep their order: 0 is the bitmap, 1 instances Pine, 2 names Left by record and 3 names
  // Left by text.
  const Graph& oak = graph(s, 1);
  EXPECT_EQ(oak.nodes[1].instance->package, "");
  EXPECT_EQ(oak.nodes[1].instance->graph, "Lib/Wood/Old/Pine");  // the pasted sibling
  EXPECT_EQ(oak.nodes[2].instance->package, "/p/src.sbs");       // left behind: the source's file
  EXPECT_EQ(oak.nodes[2].instance->graph, "Left");
  ASSERT_TRUE(oak.nodes[3].instance);
  EXPECT_EQ(oak.nodes[3].instance->package, "/p/src.sbs");
  EXPECT_EQ(*oak.nodes[3].params.at("graph").as_text(), "Left");

  // Again: the folder takes a free name and the graphs follow it; the
  // resource the target now holds is not pasted twice.
  EXPECT_EQ(paste(s, R"({"folder": "Lib"})"), R"({"graph":3,"graphs":2})");
  EXPECT_EQ(graph(s, 3).path(), "Lib/Wood_1/Oak");
  EXPECT_EQ(graph(s, 4).path(), "Lib/Wood_1/Old/Pine");
  EXPECT_EQ(graph(s, 3).nodes[1].instance->graph, "Lib/Wood_1/Old/Pine");
  EXPECT_EQ(resource_names(s), std::vector<std::string>{"Resources/bark"});
}

TEST(ExplorerPaste, ReferencesLeftBehindNeedASavedSource) {
  Session s(source(), std::make_shared<SbsLibrary>());  // never saved
  // Copies Oak alone, so both Pine and Left are left behind.
  ASSERT_EQ(copy(s, R"({"graph": 0})"), "null");
  // Within the package the reference to Left stays as it is.
  EXPECT_EQ(paste(s, "{}"), R"({"graph":4,"graphs":1})");
  EXPECT_EQ(graph(s, 4).nodes[2].instance->package, "");
  EXPECT_EQ(graph(s, 4).nodes[2].instance->graph, "Left");
  EXPECT_EQ(*graph(s, 4).nodes[3].params.at("graph").as_text(), "Left");
  ASSERT_TRUE(graph(s, 4).nodes[3].instance);  // derived by the instance refresh
  EXPECT_EQ(graph(s, 4).nodes[3].instance->package, "");

  ASSERT_TRUE(s.add_package(target(), std::nullopt));
  const PackageDocument before = s.package.document;
  // An unsaved source has no file path to write into the references, so the paste into another
  // package is refused as a whole.
  EXPECT_EQ(paste(s, "{}"), "`explorer.paste`: save the source package or copy the referenced graphs together");
  EXPECT_EQ(s.package.document, before);
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST(ExplorerPaste, ResourcesWithTakenNamesAreRenamed) {
  PackageDocument dst = target();
  // Same name as the source's resource but different bytes, so the two cannot be shared. The
  // pasted one becomes bark_1 and the bitmap parameter has to follow.
  dst.resources.push_back(resource("bark", {9, 9}));
  Session s(std::move(dst), std::make_shared<SbsLibrary>());
  ASSERT_TRUE(s.add_package(source(), std::string("/p/src.sbs")));
  ASSERT_EQ(copy(s, R"({"graph": 2})"), "null");
  ASSERT_TRUE(s.activate_package(0));
  EXPECT_EQ(paste(s, R"({"folder": "Lib"})"), R"({"graph":1,"graphs":1})");
  EXPECT_EQ(resource_names(s), (std::vector<std::string>{"Resources/bark", "Resources/bark_1"}));
  EXPECT_EQ(*graph(s, 1).nodes[0].params.at("resource").as_text(), "bark_1");
  EXPECT_EQ(graph(s, 1).path(), "Lib/Wood");
  // Takes the pasted graph out again, so the next paste also starts at index 1.
  ASSERT_TRUE(s.undo_active());

  // The whole package brings every resource, asset folders keeping their
  // paths; the empty folder only those the graphs use.
  ASSERT_TRUE(s.activate_package(1));
  ASSERT_EQ(copy(s, "{}"), "null");
  ASSERT_TRUE(s.activate_package(0));
  EXPECT_EQ(paste(s, "{}"), R"({"graph":1,"graphs":4})");
  EXPECT_EQ(resource_names(s), (std::vector<std::string>{"Resources/bark", "Resources/bark_1", "Resources/unused"}));
  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.activate_package(1));
  // An empty folder text covers the same four graphs as no folder at all, but it is treated as a
  // folder copy, so "unused" stays behind.
  ASSERT_EQ(copy(s, R"({"folder": ""})"), "null");
  ASSERT_TRUE(s.activate_package(0));
  EXPECT_EQ(paste(s, "{}"), R"({"graph":1,"graphs":4})");
  EXPECT_EQ(resource_names(s), (std::vector<std::string>{"Resources/bark", "Resources/bark_1"}));
  EXPECT_EQ(graph(s, 1).path(), "Materials/Wood/Oak");
}

TEST(ExplorerPaste, PackagesHoldAtMost4096Graphs) {
  PackageDocument big("big");
  // 4094 graphs plus the two copied ones reach the limit of 4096 exactly; a second paste would
  // need 4098.
  for (int i = 0; i < 4094; ++i) big.graphs.push_back(Graph("g" + std::to_string(i)));
  Session s(std::move(big), std::make_shared<SbsLibrary>());
  ASSERT_TRUE(s.add_package(source(), std::string("/p/src.sbs")));
  ASSERT_EQ(copy(s, R"({"folder": "Materials"})"), "null");  // two graphs
  ASSERT_TRUE(s.activate_package(0));
  EXPECT_EQ(paste(s, "{}"), R"({"graph":4094,"graphs":2})");  // exactly 4096
  const PackageDocument before = s.package.document;
  EXPECT_EQ(paste(s, "{}"), "`explorer.paste`: a package supports at most 4096 graphs and 16384 folders");
  // The limit has to be tested before anything is added, or part of the paste would remain.
  EXPECT_EQ(s.package.document, before);
}

TEST(ExplorerCopy, RefusalsKeepTheClipboard) {
  Session s(source(), std::make_shared<SbsLibrary>());
  // Fills the clipboard first, so a refused copy that cleared or replaced it would be noticed.
  ASSERT_EQ(copy(s, R"({"graph": 3})"), "null");
  const auto held = s.explorer_clipboard;
  // Makes the folder exist, so its refusal comes from the reserved name and not from a missing
  // folder.
  s.package.document.folders.push_back("Resources/Tex");
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"graph": -1})", "`explorer.copy`: graph must be an index"},
      {R"({"graph": 1.5})", "`explorer.copy`: graph must be an index"},
      {R"({"graph": "0"})", "`explorer.copy`: graph must be an index"},
      {R"({"graph": 0, "folder": "Lib"})", "`explorer.copy`: select one graph or folder"},
      {R"({"graph": 9})", "no graph 9"},
      {R"({"folder": "Resources/Tex"})", "`explorer`: Resources is reserved for assets"},
      {R"({"folder": "Nope"})", "`explorer`: no folder `Nope`"},
  };
  for (const auto& c : cases) EXPECT_EQ(copy(s, c.args), c.error) << c.args;
  EXPECT_EQ(s.explorer_clipboard, held);
  // The clipboard still holds graph 3, so these refusals concern the destination. It follows the
  // same folder rules as a copy.
  EXPECT_EQ(paste(s, R"({"folder": "Resources"})"), "`explorer`: Resources is reserved for assets");
  EXPECT_EQ(paste(s, R"({"folder": "Nope"})"), "`explorer`: no folder `Nope`");
  EXPECT_TRUE(s.package.history.undo.empty());
  // A copy is no edit; a value that is no object copies the whole package.
  EXPECT_EQ(run(handle_explorer_copy, s, "[1]"), "null");
  // A copy of the whole package leaves the folder unset, which is distinct from a folder given as
  // empty text.
  EXPECT_FALSE(s.explorer_clipboard->folder);
  EXPECT_FALSE(s.package.modified);
}

}  // namespace explorer_clipboard_test
}  // namespace olv
