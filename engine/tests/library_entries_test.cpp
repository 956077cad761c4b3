/*
 * Checks which entries build_library_entries makes, in what order, and how LibraryEntryList
 * settles clashing ids. Small category rules defined here replace the real ones and put a visible
 * prefix on their results, so an expected category shows which rule chose it. The tests start with
 * no library at all, then look at the push rule by itself, then add library items, and finally
 * loaded packages, whose entries come last.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/library_entries.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/operations.hpp"

namespace olv {
namespace library_entries_test {

using E = LibraryEntry;
using EK = LibraryEntryKind;
using K = LibrarySummaryItem::Kind;

// Stand-ins for the library category rules: graphs and functions by
// "{package}#{path}", catalogue nodes by "node:{id}".
std::optional<LibraryEntry> item_entry(const LibraryItem& item, const LoadedPackages&) {
  // Kinds without a case return nullopt, which means no entry; the Bitmap item below depends on
  // that.
  switch (item.item.kind) {
    case K::Graph:
      return E::make(item.item.package + "#" + item.item.name, item.item.name, item.category, "",
                     std::nullopt, EK{EK::Instance{item.item.package, item.item.name}});
    case K::FunctionGraph:
      return E::make(item.item.package + "#" + item.item.name, item.item.name, item.category, "",
                     std::nullopt, EK{EK::FunctionInstance{item.item.package, item.item.name}});
    case K::Node:
      return E::make("node:" + item.item.name, item.item.name, item.category, "", std::nullopt, EK{EK::Node{item.item.name}});
    default:
      return std::nullopt;
  }
}
std::optional<std::string> attribute_category(std::string_view attribute) {
  // An empty attribute gives no category, which leaves the choice to the builder: "Plain" below
  // ends up in "Other".
  if (attribute.empty()) return std::nullopt;
  return "Attr/" + std::string(attribute);
}
std::string path_category(std::string_view path) { return "Path/" + std::string(path); }

constexpr LibraryEntryRules kRules{item_entry, attribute_category, path_category};

std::vector<std::string> ids(const std::vector<LibraryEntry>& entries) {
  std::vector<std::string> out;
  for (const LibraryEntry& e : entries) out.push_back(e.id);
  return out;
}

// Points into `entries`, so the vector must outlive the result. It is null when the id is absent,
// and the tests dereference it directly, so a missing id crashes instead of failing neatly.
const LibraryEntry* find(const std::vector<LibraryEntry>& entries, std::string_view id) {
  for (const LibraryEntry& e : entries)
    if (e.id == id) return &e;
  return nullptr;
}

TEST(LibraryEntries, WithoutLibraryOrDependenciesTheFixedSourcesInOrder) {
  const std::vector<LibraryEntry> entries = build_library_entries(SbsLibrary{}, {}, kRules);
  std::vector<std::string> expected = {"item:comment", "item:frame", "item:pin", "node:dot"};
  // Dot is skipped because it already stands among the four graph items, and graph_instance gets
  // no entry of its own. Passthrough is left out of the operations below in the same way.
  for (const NodeDefinition& d : node_catalogue())
    if (d.id != "dot" && d.id != "graph_instance") expected.push_back("node:" + std::string(d.id));
  for (const FunctionOperation& op : function_operations())
    if (op.id != "passthrough") expected.push_back("function:" + std::string(op.id));
  for (const char* p : {"pattern:paramset", "pattern:markov2", "pattern:addnode"}) expected.emplace_back(p);
  EXPECT_EQ(ids(entries), expected);

  const LibraryEntry& dot = *find(entries, "node:dot");
  EXPECT_EQ(dot, E::make("node:dot", "Dot node", "Graph items", "A reroute point for wires.", std::nullopt, EK{EK::Node{"dot"}}));
  // A dot is a catalogue node like blend, yet its canvas is Any where blend's is Material.
  EXPECT_EQ(dot.canvas, LibraryCanvas::Any);
  EXPECT_EQ(find(entries, "item:frame")->canvas, LibraryCanvas::Any);
  EXPECT_EQ(find(entries, "node:output")->category, "Atomic nodes");
  EXPECT_EQ(find(entries, "node:input_value")->category, "Atomic nodes");
  // Compared with the catalogue's own value, so moving blend to another category there doesn't
  // break the test.
  EXPECT_EQ(find(entries, "node:blend")->category, node_definition("blend")->category);
  EXPECT_EQ(find(entries, "node:blend")->canvas, LibraryCanvas::Material);
  const LibraryEntry& add = *find(entries, "function:add");
  EXPECT_EQ(add.category, "Function nodes/Operator");
  EXPECT_EQ(add.label, "Add");
  EXPECT_EQ(add.canvas, LibraryCanvas::Function);
  const LibraryEntry& iterate = entries.back();
  EXPECT_EQ(iterate, E::make("pattern:addnode", "Iterate", "FxMap nodes", "", std::nullopt, EK{EK::Pattern{PatternNodeKind::Addnode}}));
  EXPECT_EQ(iterate.canvas, LibraryCanvas::Pattern);
}

TEST(LibraryEntries, PushRuleDropsAndRenames) {
  LibraryEntryList list;
  // Traces the id rule. The first "a" keeps its id; A2 finds it taken and becomes "a@Cat"; A3
  // finds both taken and is dropped; A4 has another category, so it becomes "a@Other".
  list.push(E::make("a", "A", "Cat", "", std::nullopt, EK{EK::Node{"blend"}}));
  list.push(E::make("a", "A2", "Cat", "", std::nullopt, EK{EK::Node{"blend"}}));
  list.push(E::make("a", "A3", "Cat", "", std::nullopt, EK{EK::Node{"blend"}}));
  list.push(E::make("a", "A4", "Other", "", std::nullopt, EK{EK::Node{"blend"}}));
  // Of the four dot forms pushed from here on, the one filed under "Graph items" stays. The node
  // in Filters, the passthrough operation and the Passthrough pattern node are dropped.
  list.push(E::make("d", "Dot", "Filters", "", std::nullopt, EK{EK::Node{"dot"}}));
  list.push(E::make("d2", "Dot", "Graph items", "", std::nullopt, EK{EK::Node{"dot"}}));
  list.push(E::make("p", "Dot", "Function nodes/Control", "", std::nullopt, EK{EK::Operation{"passthrough"}}));
  list.push(E::make("q", "Dot", "FxMap nodes", "", std::nullopt, EK{EK::Pattern{PatternNodeKind::Passthrough}}));
  EXPECT_EQ(ids(list.entries()), (std::vector<std::string>{"a", "a@Cat", "a@Other", "d2"}));
}

TEST(LibraryEntries, LibraryEntriesComeBeforeTheCataloguesAndHideTheirIds) {
  SbsLibrary library;
  library.entries = {
      {"Filters", {K::Node, "", "blend", {}}},
      {"Filters", {K::Graph, "sbs://filters.sbs", "Blur HQ", {}}},
      {"Filters", {K::Bitmap, "", "x.png", {}}},  // declined by the rules
      {"Filters", {K::Node, "", "dot", {}}},      // a dot outside Graph items
  };
  const std::vector<LibraryEntry> entries = build_library_entries(library, {}, kRules);
  const std::vector<std::string> all = ids(entries);
  // The four graph items come first, so library entries start at index 4. The bitmap and the dot
  // leave no gap, which is why two entries are enough to check.
  EXPECT_EQ(std::vector<std::string>(all.begin() + 4, all.begin() + 6),
            (std::vector<std::string>{"node:blend", "sbs://filters.sbs#Blur HQ"}));
  EXPECT_EQ(std::ranges::count(all, "node:blend"), 1);
  EXPECT_EQ(std::ranges::count(all, "node:dot"), 1);
  // The library's blend was pushed before the catalogue's, so it holds the plain id and its own
  // category wins.
  EXPECT_EQ(find(entries, "node:blend")->category, "Filters");
}

TEST(LibraryEntries, DependencyGraphsAndFunctionsByCategory) {
  auto package = std::make_shared<PackageDocument>("lib");
  // The output node matters: "NoOutput" is added without one and doesn't appear in the expected
  // list.
  auto graph_with_output = [](std::string name, std::string category) {
    Graph g(std::move(name));
    (void)g.add_node("output", {0, 0});
    g.attributes.category = std::move(category);
    return g;
  };
  // The function graphs here have no output node and are listed all the same, so that requirement
  // applies to material graphs.
  auto function = [](std::string name, std::string tags, std::string folder = {}) {
    Graph g(std::move(name));
    g.function = FunctionGraph{};
    g.attributes.tags = std::move(tags);
    g.folder = std::move(folder);
    return g;
  };
  package->graphs.push_back(graph_with_output("Rock", "Texture generators"));
  package->graphs.push_back(graph_with_output("Plain", ""));
  package->graphs.push_back(Graph("NoOutput"));
  package->graphs.push_back(graph_with_output("Listed", ""));
  package->graphs.push_back(function("Ease", "Color;easing"));
  package->graphs.push_back(function("Twice", " maths ,MATHS;Unknown"));
  package->graphs.push_back(function("Bare", "", "Math"));
  Graph attributed = function("Attributed", "misc");
  // Has both a category and a tag, to show that the category wins: the result is "Attr/Values" and
  // "misc" is not used.
  attributed.attributes.category = "Values";
  package->graphs.push_back(std::move(attributed));

  SbsLibrary library;
  // "Listed" is also in the package below. Being in the library already, it must not come up a
  // second time among the dependency entries.
  library.entries = {{"Filters", {K::Graph, "sbs://lib.sbs", "Listed", {}}}};
  LoadedPackages deps;
  deps.emplace("sbs://lib.sbs", package);
  deps.emplace("sbs:lib.sbs", package);
  deps.emplace("lib.sbs", package);

  const std::vector<LibraryEntry> entries = build_library_entries(library, deps, kRules);
  const std::vector<std::string> all = ids(entries);
  // The last pattern entry closes the fixed sources, so what follows it comes from the
  // dependencies.
  const auto tail_start = std::ranges::find(all, "pattern:addnode") + 1;
  EXPECT_EQ(std::vector<std::string>(tail_start, all.end()),
            (std::vector<std::string>{"sbs://lib.sbs#Rock", "sbs://lib.sbs#Plain", "sbs://lib.sbs#Ease",
                                      "sbs://lib.sbs#Ease@Functions/Easings", "sbs://lib.sbs#Twice",
                                      "sbs://lib.sbs#Math/Bare", "sbs://lib.sbs#Attributed"}));
  EXPECT_EQ(find(entries, "sbs://lib.sbs#Rock")->category, "Attr/Texture generators");
  EXPECT_EQ(find(entries, "sbs://lib.sbs#Plain")->category, "Other");
  // Each known tag files the function once: "Color;easing" gives Functions/Color and
  // Functions/Easings, and the second entry needs the "@" suffix because the id is taken.
  EXPECT_EQ(find(entries, "sbs://lib.sbs#Ease")->category, "Functions/Color");
  EXPECT_EQ(find(entries, "sbs://lib.sbs#Ease@Functions/Easings")->category, "Functions/Easings");
  // Tags are split at commas and semicolons, trimmed and matched without case, so " maths " and
  // "MATHS" are the same category and give one entry. "Unknown" adds none.
  EXPECT_EQ(find(entries, "sbs://lib.sbs#Twice")->category, "Functions/Maths");
  // With neither category nor tags, the folder and name form the path "Math/Bare", which goes to
  // the path rule and is also part of the id.
  EXPECT_EQ(find(entries, "sbs://lib.sbs#Math/Bare")->category, "Path/Math/Bare");
  EXPECT_EQ(find(entries, "sbs://lib.sbs#Attributed")->category, "Attr/Values");
  EXPECT_EQ(find(entries, "sbs://lib.sbs#Ease")->kind, (EK{EK::FunctionInstance{"sbs://lib.sbs", "Ease"}}));
  EXPECT_EQ(std::ranges::count(all, "sbs://lib.sbs#Listed"), 1);
}

}  // namespace library_entries_test
}  // namespace olv
