/*
 * Drives two catalogue filters, one for library nodes and one for commands, through whole
 * catalogues and checks the entries against the definitions they come from. Both filters are
 * pulled: a helper keeps an iterator, calls until nothing comes back, and collects ids or a Json
 * array. The command filter also takes a session, since an entry's enabled flag depends on state
 * such as the canvas clipboard, so those tests change the session and list again. The remaining
 * tests cover picking nodes by rectangle, picking graphs by index or folder, and the new paths
 * when a folder moves.
 */
#include "engine/listing_filters.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "core/text.hpp"
#include "engine/session.hpp"

namespace olv {
namespace listing_filters_test {

std::vector<std::string> listed_ids(std::optional<std::string_view> filter, std::optional<std::string_view> category) {
  std::vector<std::string> ids;
  auto it = node_catalogue().begin();
  // The filter must advance `it` itself, past skipped entries as well as the one it returns;
  // nothing else here moves it, so otherwise the loop would not end.
  while (auto entry = library_entry_filter(it, node_catalogue().end(), filter, category))
    ids.push_back(*entry->get("id")->if_string());
  return ids;
}

TEST(LibraryEntryFilter, MatchesIdAsStoredOrLabelLowerCased) {
  EXPECT_EQ(listed_ids(std::nullopt, std::nullopt).size(), node_catalogue().size());
  EXPECT_EQ(listed_ids("", "").size(), node_catalogue().size());
  // "blur" occurs in ids and labels alike; the upper-case filter finds nothing
  // because only the labels are lower-cased.
  const auto blur = listed_ids("blur", std::nullopt);
  // Needed because an empty result would also satisfy a filter that matches nothing at all; the
  // upper-case check below means something only if the lower-case text does match.
  ASSERT_FALSE(blur.empty());
  EXPECT_TRUE(listed_ids("Blur", std::nullopt).empty());
  // The category is lower-cased before the search.
  const auto items = listed_ids(std::nullopt, "graph i");
  // Without this the loop below would pass on an empty list without checking anything.
  ASSERT_FALSE(items.empty());
  for (const std::string& id : items) EXPECT_EQ(node_definition(id)->category, "Graph items") << id;
  // Filter and category must both match: "blur" alone finds entries, but not together with a
  // category that matches none.
  EXPECT_TRUE(listed_ids("blur", "no such category").empty());
}

TEST(LibraryEntryFilter, EntryDescribesPortsAndParameters) {
  auto it = node_catalogue().begin();
  auto entry = library_entry_filter(it, node_catalogue().end(), "blur", std::nullopt);
  ASSERT_TRUE(entry);
  // The expected values are read from the node's own definition, so the test checks how an entry
  // is built and survives edits to the catalogue's texts.
  const NodeDefinition& d = *node_definition(*entry->get("id")->if_string());
  EXPECT_EQ(*entry->get("label")->if_string(), d.label);
  const JsonArray& inputs = *entry->get("inputs")->if_array();
  ASSERT_EQ(inputs.size(), d.inputs.size());
  EXPECT_EQ(*inputs[0].get("kind")->if_string(), port_kind_name(d.inputs[0].kind));
  const JsonArray& params = *entry->get("params")->if_array();
  // Equal sizes plus a non-empty list make the reads of element 0 from both sides below valid.
  ASSERT_EQ(params.size(), d.parameters.size());
  ASSERT_FALSE(params.empty());
  EXPECT_EQ(*params[0].get("default"), d.parameters[0].default_value.to_json_value());
  EXPECT_EQ(params[0].get("max")->as_f64(), static_cast<double>(d.parameters[0].max));
  EXPECT_TRUE(params[0].get("options")->is_array());
  // Keys come out sorted.
  std::vector<std::string> keys;
  for (const auto& [k, v] : *entry->if_object()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"category", "description", "id", "inputs", "label", "outputs", "params"}));
}

// Gathers the entries into one Json array so that the result can be compared directly with what
// list_commands returns.
Json listed_commands(const Session& s, std::optional<std::string_view> filter) {
  JsonArray out;
  auto it = command_catalogue().begin();
  while (auto entry = command_entry_filter(it, command_catalogue().end(), filter, s)) out.push_back(std::move(*entry));
  return Json(std::move(out));
}

// Returns a pointer into `list`, so the list must outlive its use; a temporary list lasts until
// the end of the full expression. Null means that the id is not listed, and callers that
// dereference at once rely on the id being present.
const Json* entry_of(const Json& list, std::string_view id) {
  for (const Json& e : *list.if_array())
    if (*e.get("id")->if_string() == id) return &e;
  return nullptr;
}

// The function variant carries a function made from a constant, which is what turns the graph into
// a function graph; the other variant is an ordinary empty graph.
Session session_with(bool function_graph) {
  PackageDocument doc("p");
  Graph g("g");
  if (function_graph) g.function = FunctionGraph::from_constant(Value::of_float(1));
  doc.graphs.push_back(std::move(g));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

TEST(CommandEntryFilter, MatchesIdOrTitleAndCompletesTheHelp) {
  const Session s = session_with(false);
  EXPECT_EQ(listed_commands(s, std::nullopt).if_array()->size(), command_catalogue().size());
  EXPECT_EQ(listed_commands(s, "").if_array()->size(), command_catalogue().size());
  EXPECT_TRUE(listed_commands(s, "no such command").if_array()->empty());
  const Json undo = listed_commands(s, "undo");
  ASSERT_NE(entry_of(undo, "edit.undo"), nullptr);
  for (const Json& e : *undo.if_array()) {
    // Matching ignores the case of the stored text, so both fields are lowered here before the
    // search; an entry may qualify by either one.
    const std::string id = ascii_lower(*e.get("id")->if_string());
    const std::string label = ascii_lower(*e.get("label")->if_string());
    EXPECT_TRUE(id.find("undo") != std::string::npos || label.find("undo") != std::string::npos) << id;
  }
  const Json all = listed_commands(s, std::nullopt);
  const auto help = [&](std::string_view id) {
    return std::string(*entry_of(all, id)->get("params")->if_string());
  };
  const auto spec_help = [](std::string_view id) { return std::string(find_command(id)->params); };
  // The filter appends the owner-target hint to the catalogue's own help for this command, while
  // graph.pin.add below keeps its help unchanged.
  EXPECT_EQ(help("graph.frame.add"), spec_help("graph.frame.add") + "; optional function: FunctionGraphTarget or pattern: owner node id");
  EXPECT_EQ(help("graph.pin.add"), spec_help("graph.pin.add"));
  EXPECT_TRUE(help("edit.copy").ends_with("embedded targets use explicit ids; copy returns clip"));
  // Nothing selected on an ordinary graph: the copy is not available.
  EXPECT_EQ(*entry_of(all, "edit.copy")->get("enabled"), Json(false));
  EXPECT_EQ(*entry_of(all, "edit.selectAll")->get("enabled"), Json(true));
  // The same listing as the command.
  for (std::string_view f : {"", "node", "graph.wire", "undo"})
    EXPECT_EQ(listed_commands(s, f), list_commands(s, f)) << f;
}

// Availability is computed anew for each listing, so replacing the clipboard between two calls is
// enough to flip edit.paste. Select-all is enabled from the start, while copy is not, since
// nothing is selected.
TEST(CommandEntryFilter, SelectionCommandsOnAFunctionGraphFollowItsCanvas) {
  Session s = session_with(true);
  const Json all = listed_commands(s, std::nullopt);
  EXPECT_EQ(*entry_of(all, "edit.selectAll")->get("enabled"), Json(true));
  EXPECT_EQ(*entry_of(all, "edit.paste")->get("enabled"), Json(false));
  EXPECT_EQ(*entry_of(all, "edit.copy")->get("enabled"), Json(false));
  s.package.canvas_clipboard = EmbeddedClipboard{EmbeddedClipboard::Function{"", {FunctionNode{}}}};
  EXPECT_EQ(*entry_of(listed_commands(s, "edit.paste"), "edit.paste")->get("enabled"), Json(true));
  // A pattern clipboard does not paste into a function.
  s.package.canvas_clipboard = EmbeddedClipboard{EmbeddedClipboard::Pattern{"", {PatternNode{}}}};
  EXPECT_EQ(*entry_of(listed_commands(s, "edit.paste"), "edit.paste")->get("enabled"), Json(false));
}

// Nodes get ids 1 to 5 in the order added. (10, 5) lies on the right edge and (5, 20) on the
// bottom edge, so both count; x = 10.5 and x = -0.5 fall just outside, which leaves 1, 2 and 5.
TEST(SelectionRules, NodesInRectIncludeTheEdges) {
  FunctionGraph g;
  for (Float2 p : {Float2{0, 0}, Float2{10, 5}, Float2{10.5f, 5}, Float2{-0.5f, 2}, Float2{5, 20}}) {
    g.add_node("const_float1", {}, Value::of_float(0.0f));
    g.nodes.back().pos = p;
  }
  EXPECT_EQ(nodes_in_rect(g, 0, 0, 10, 20), (std::vector<std::uint32_t>{1, 2, 5}));
  EXPECT_TRUE(nodes_in_rect(g, 100, 100, 1, 1).empty());
}

CowVector<Graph> graphs_in(std::initializer_list<std::pair<const char*, const char*>> folders_and_names) {
  CowVector<Graph> out;
  for (auto [folder, name] : folders_and_names) {
    Graph g(name);
    g.folder = folder;
    out.push_back(g);
  }
  return out;
}

TEST(SelectionRules, ClipboardGraphsBySingleIndexOrFolder) {
  const auto graphs = graphs_in({{"A", "a"}, {"AB", "ab"}, {"A/B", "ab2"}, {"", "root"}});
  auto names = [](const std::vector<Graph>& gs) {
    std::vector<std::string> out;
    for (const Graph& g : gs) out.push_back(g.name);
    return out;
  };
  // The index wins over the folder: index 2 is "ab2" in "A/B", although folder "AB" holds "ab".
  EXPECT_EQ(names(clipboard_graphs(graphs, 2, "AB")), (std::vector<std::string>{"ab2"}));
  // A folder covers its subfolders but matches whole path segments, so "A" takes "A/B" and leaves
  // "AB" out.
  EXPECT_EQ(names(clipboard_graphs(graphs, std::nullopt, "A")), (std::vector<std::string>{"a", "ab2"}));
  EXPECT_EQ(names(clipboard_graphs(graphs, std::nullopt, "")).size(), 4u);
  EXPECT_EQ(names(clipboard_graphs(graphs, std::nullopt, std::nullopt)).size(), 4u);
  // An index past the end gives an empty result instead of an error.
  EXPECT_TRUE(clipboard_graphs(graphs, 9, std::nullopt).empty());
}

TEST(SelectionRules, MovedGraphPathsKeepTheRestOfTheFolder) {
  const auto graphs = graphs_in({{"A/B/C", "g1"}, {"A/B", "g2"}, {"AB", "g3"}, {"A/BC", "g4"}});
  using Moves = std::vector<std::pair<std::string, std::string>>;
  // Each pair is the old and the new path, folder and name joined by a slash. Only the matched
  // prefix is replaced: "A/B/C" becomes "X/C". "A/BC" stays put because "A/B" must end at a
  // segment boundary.
  EXPECT_EQ(moved_graph_paths(graphs, "A/B", "X"), (Moves{{"A/B/C/g1", "X/C/g1"}, {"A/B/g2", "X/g2"}}));
  EXPECT_EQ(moved_graph_paths(graphs, "A", "Z"),
            (Moves{{"A/B/C/g1", "Z/B/C/g1"}, {"A/B/g2", "Z/B/g2"}, {"A/BC/g4", "Z/BC/g4"}}));
  EXPECT_TRUE(moved_graph_paths(graphs, "Q", "Z").empty());
}

}  // namespace listing_filters_test
}  // namespace olv
