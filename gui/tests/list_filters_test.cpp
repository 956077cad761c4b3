/*
 * Tests the library filter, bindable inputs, instance ports, output choices and stacked window
 * titles with GoogleTest. Small builders make the entries, parameters, nodes and document that the
 * tests pass to the functions under test, and helpers turn some results into plain vectors. Lists
 * are compared whole, so order counts as much as content. The interface language is state that
 * outlives a call, so the test that changes it also sets it back to English.
 */
#include "gui/widgets/list_filters.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/i18n/i18n.hpp"
#include "vrell-libs/ui/docking/tree.hpp"

namespace olv::gui {
namespace list_filters_test {

LibraryEntry entry(std::string id, std::string label, std::string category, LibraryCanvas canvas,
                   std::optional<std::string> note = std::nullopt) {
  LibraryEntry e;
  e.id = std::move(id);
  e.label = std::move(label);
  e.category = std::move(category);
  e.note = std::move(note);
  e.canvas = canvas;
  return e;
}

// Expected id lists follow the order of this vector, so moving an entry means reordering them too.
// The category "FiltersX" differs from "Filters" by one trailing letter to catch matching by bare
// prefix, and the entry with a note is the one that counts as missing.
std::vector<LibraryEntry> library() {
  LibraryEntry perlin = entry("perlin", "Perlin Noise", "Noises", LibraryCanvas::Material);
  // Two keywords split by a comma, one with a capital: "smooth" must match the second whole, while
  // "smoo" must match nothing.
  perlin.keywords = "gradient noise, Smooth";
  return {
      entry("blur_hq", "Blur HQ", "Filters/Blurs", LibraryCanvas::Material),
      perlin,
      entry("abs", "Absolute", "Math", LibraryCanvas::Function),
      entry("frame", "Frame", "Graph items", LibraryCanvas::Any),
      entry("old", "Old Warp", "Filters", LibraryCanvas::Material, "Not in Olvenic yet"),
      entry("filtersx", "Sharpen", "FiltersX", LibraryCanvas::Material),
      entry("eclat", "\xC3\x89" "clat", "Noises", LibraryCanvas::Pattern),  // "Éclat"
  };
}

std::vector<std::string> visible_ids(const std::vector<LibraryEntry>& entries, const LibraryFilter& filter) {
  std::vector<std::string> labels(entries.size()), lowered_ids(entries.size()), keywords(entries.size());
  // The three vectors run parallel to entries: index k holds the lowered texts of entry k, so they
  // must have the same length and order.
  for (std::size_t k = 0; k < entries.size(); ++k) lower_library_entry(entries[k], labels[k], lowered_ids[k], keywords[k]);
  std::vector<std::string> ids;
  for (const LibraryEntry& e : library_entries_visible(entries, {labels, lowered_ids, keywords}, filter))
    ids.push_back(e.id);
  return ids;
}

TEST(LibraryEntriesVisible, SearchThenCategoryAfterTheSwitches) {
  const std::vector<LibraryEntry> entries = library();
  // Only "perlin" can match: "ABS" differs in case from the id "abs", and "gone" is not in the
  // library.
  const std::vector<std::string> favourites = {"perlin", "ABS", "gone"};
  using Ids = std::vector<std::string>;
  // An empty filter keeps every entry, so each case names only the fields it changes. The "noise"
  // case also shows that category text is not searched: "eclat" sits in "Noises", yet only
  // "perlin" is expected. "frame" has canvas Any and stays in both the function and the material
  // graph.
  const struct {
    const char* what;
    LibraryFilter filter;
    Ids ids;
  } cases[] = {
      {"everything", {}, {"blur_hq", "perlin", "abs", "frame", "old", "filtersx", "eclat"}},
      // The search covers the whole library: another case, another category.
      {"search in another case", {.query = "blur", .category = "Noises"}, {"blur_hq"}},
      {"search by id only", {.query = "_hq"}, {"blur_hq"}},
      {"search by a whole keyword", {.query = "smooth"}, {"perlin"}},
      {"not by a part of one", {.query = "smoo"}, {}},
      {"search lower-cases beyond ASCII", {.query = "\xC3\xA9" "cl"}, {"eclat"}},
      {"search ignores favourites", {.query = "noise", .category = "@favorites"}, {"perlin"}},
      {"category keeps sub-categories", {.category = "Filters"}, {"blur_hq", "old"}},
      {"sub-category", {.category = "Filters/Blurs"}, {"blur_hq"}},
      {"category is not a prefix of a name", {.category = "FiltersX"}, {"filtersx"}},
      {"category partial name", {.category = "Filt"}, {}},
      {"favourites byte for byte", {.category = "@favorites", .favorites = favourites}, {"perlin"}},
      {"missing hidden", {.show_missing = false, .category = "Filters"}, {"blur_hq"}},
      {"missing hidden before search", {.show_missing = false, .query = "old"}, {}},
      {"other kinds hidden in a function graph",
       {.show_other = false, .canvas = LibraryCanvas::Function},
       {"abs", "frame"}},
      {"other kinds hidden in a material graph",
       {.show_other = false, .query = "r", .canvas = LibraryCanvas::Material},
       {"blur_hq", "perlin", "frame", "old", "filtersx"}},
  };
  for (const auto& c : cases) EXPECT_EQ(visible_ids(entries, c.filter), c.ids) << c.what;
}

TEST(LibraryEntriesVisible, SearchesTheTranslatedLabel) {
  std::vector<LibraryEntry> entries = {entry("graph_instance", "Graph instance", "Graph items", LibraryCanvas::Any)};
  const LibraryFilter arabic{.query = "\xD9\x86\xD8\xB3\xD8\xAE\xD8\xA9"};  // a word of its translation
  set_interface_language("ar");
  // Results are collected before the language is reset. Each visible_ids call lowers the entries
  // afresh, so no text prepared under one language is reused under the other.
  const std::vector<std::string> in_arabic = visible_ids(entries, arabic);
  // The space matters: the id has an underscore there, so "graph inst" could match only the
  // English label.
  const std::vector<std::string> english_in_arabic = visible_ids(entries, {.query = "graph inst"});
  set_interface_language("en");
  EXPECT_EQ(in_arabic, std::vector<std::string>{"graph_instance"});
  EXPECT_TRUE(english_in_arabic.empty());
  EXPECT_TRUE(visible_ids(entries, arabic).empty());
}

ExposedParameter exposed(std::string id, Value value) {
  ExposedParameter p;
  // The label is built before id is moved from on the next line.
  p.label = id + " label";
  p.id = std::move(id);
  p.default_value = std::move(value);
  return p;
}

TEST(BindableInputs, KindsShareATypeCodeOrHaveNone) {
  const std::vector<ExposedParameter> inputs = {
      exposed("f4", Value::of_float4({0, 0, 0, 1})), exposed("i", Value::of_int(1)),
      exposed("c", Value::of_color({1, 0, 0, 1})),   exposed("e", Value::of_enum(2)),
      exposed("crv", Value::of_curve({})),           exposed("grad", Value::of_gradient({})),
      exposed("txt", Value::of_text("t")),           exposed("b", Value::of_bool(true)),
      exposed("f", Value::of_float(0.5f)),
  };
  using Ids = std::vector<std::string>;
  // Results keep the order of inputs, so "f4" comes before "c" even when Color is wanted. Int and
  // Enum accept each other, but Bool and Float stay apart; Float2 has no matching input and gives
  // an empty list.
  const struct {
    ValueKind wanted;
    Ids ids;
  } cases[] = {
      {ValueKind::Color, {"f4", "c"}},  {ValueKind::Float4, {"f4", "c"}}, {ValueKind::Enum, {"i", "e"}},
      {ValueKind::Curve, {"crv", "grad"}}, {ValueKind::Function, {"crv", "grad"}}, {ValueKind::Text, {"txt"}},
      {ValueKind::Bool, {"b"}},         {ValueKind::Float, {"f"}},         {ValueKind::Float2, {}},
  };
  for (const auto& c : cases) {
    Ids ids;
    for (const BindableInput& b : bindable_inputs(inputs, c.wanted)) {
      EXPECT_EQ(b.label, b.id + " label");
      ids.push_back(b.id);
    }
    EXPECT_EQ(ids, c.ids) << kind_name(c.wanted);
  }
}

Node make_node(NodeId id, std::string def, std::optional<std::string> identifier = std::nullopt) {
  Node n;
  n.id = id;
  n.def = std::move(def);
  // Without an identifier the parameter is absent rather than empty, which lets the tests cover
  // the fallback names, such as "input" for node 4 and "output" for node 6.
  if (identifier) n.params.insert_or_assign("identifier", Value::of_text(*identifier));
  return n;
}

// "main" holds an output node, an instance of "sub" with two recorded
// outputs and a node of a package; "sub" has inputs and outputs of every kind.
PackageDocument instance_document() {
  PackageDocument doc("p");
  Graph sub("sub");
  // "blur" and "inputs_note" must not become ports; the latter begins with "input" to catch a
  // loose prefix test.
  sub.nodes = {make_node(1, "input_color", "base"), make_node(2, "blur"), make_node(3, "output", "out"),
               make_node(4, "input_grayscale"), make_node(5, "input_value", "amount"), make_node(6, "output"),
               make_node(7, "inputs_note")};
  Graph main("main");
  Node out = make_node(10, "output", "basecolor");
  // The label wins over the identifier: this node is offered as "Albedo", not "basecolor".
  out.label = "Albedo";
  Node inst = make_node(11, "graph_instance");
  inst.instance = GraphInstance{};
  inst.instance->graph = "sub";
  // These codes differ from the expected result on purpose: "sub" is found in the document, so the
  // ports come from its nodes and both outputs are kInstancePortOther.
  inst.instance->outputs = {{"out", kColorImagePortCode}, {"output", kGrayImagePortCode}};
  Node stored = make_node(12, "graph_instance");
  stored.instance = GraphInstance{};
  stored.instance->package = "sbs://lib.sbs";
  stored.instance->graph = "noise";
  // With a package set, the recorded ports are used. The code 256 is neither the colour nor the
  // gray one, so "v" is expected as kInstancePortStored.
  stored.instance->inputs = {{"in", kColorImagePortCode}, {"mask", kGrayImagePortCode}, {"v", 256}};
  stored.instance->outputs = {{"o", kGrayImagePortCode}};
  Node lost = make_node(13, "graph_instance");
  lost.instance = GraphInstance{};
  // No graph has this name and no ports are recorded, so the instance has none.
  lost.instance->graph = "nowhere";
  // Tests pick these nodes by position, for example nodes[2] for node 11, so new ones belong at
  // the end.
  main.nodes = {make_node(9, "output"), out, inst, stored, lost};
  // "sub" must stay at index 0 and "main" at index 1, as the tests index doc.graphs directly.
  doc.graphs.push_back(std::move(sub));
  doc.graphs.push_back(std::move(main));
  return doc;
}

TEST(InstancePorts, FromTheInstancedGraphOrTheRecordedPorts) {
  const PackageDocument doc = instance_document();
  const Graph& main = doc.graphs[1];
  using P = std::vector<InstancePort>;
  EXPECT_EQ(instance_ports(doc, main.nodes[2]),
            (InstancePorts{P{{"base", "base", kInstancePortColor},
                             {"input", "input", kInstancePortGray},
                             {"amount", "amount", kInstancePortOther}},
                           P{{"out", "out", kInstancePortOther}, {"output", "output", kInstancePortOther}}}));
  EXPECT_EQ(instance_ports(doc, main.nodes[3]),
            (InstancePorts{P{{"in", "in", kInstancePortColor},
                             {"mask", "mask", kInstancePortGray},
                             {"v", "v", kInstancePortStored}},
                           P{{"o", "o", kInstancePortGray}}}));
  EXPECT_EQ(instance_ports(doc, main.nodes[4]), InstancePorts{});
  // A plain output node carries no instance and gives no ports.
  EXPECT_EQ(instance_ports(doc, main.nodes[0]), InstancePorts{});
}

std::vector<OutputChoice> choices(const PackageDocument& doc, const Graph& g, std::optional<NodeId> node) {
  std::vector<OutputChoice> out;
  for (const OutputChoice& c : output_choices(doc, g, node)) out.push_back(c);
  return out;
}

TEST(OutputChoices, AnOutputNodeGivesOneChoiceOtherNodesOnePerPort) {
  const PackageDocument doc = instance_document();
  const Graph& main = doc.graphs[1];
  using C = std::vector<OutputChoice>;
  // With no node given, only output nodes are offered, so instances 11 and 12 are left out. Node 9
  // has neither label nor identifier and falls back to "Output".
  EXPECT_EQ(choices(doc, main, std::nullopt), (C{{9, 0, "Output"}, {10, 0, "Albedo"}}));
  EXPECT_EQ(choices(doc, main, 10), (C{{10, 0, "Albedo"}}));
  // The second number is the position of the output port, and the text joins the graph name with
  // the port name.
  EXPECT_EQ(choices(doc, main, 11), (C{{11, 0, "sub / out"}, {11, 1, "sub / output"}}));
  // An id that is not in the graph gives an empty list.
  EXPECT_EQ(choices(doc, main, 99), C{});
  // An output node inside "sub", whatever the ports of the other nodes.
  EXPECT_EQ(choices(doc, doc.graphs[0], std::nullopt), (C{{3, 0, "Out"}, {6, 0, "Output"}}));
}

TEST(StackedWindowTitle, FirstNonBlankTitleOfTheActivePanels) {
  using vrell::Panel;
  using vrell::TabsNode;
  const auto title_of = [](Panel p) -> std::string {
    switch (p) {
      case Panel::Console: return " Console\t";
      case Panel::History: return "History";
      // A space and a no-break space, so trimming has to cover more than ASCII blanks.
      case Panel::Library: return " \xC2\xA0";  // blank
      // Reached by Panel::Graph, which is first but not active in its stack; taking the first
      // panel there would give "other" instead of "History".
      default: return "other";
    }
  };
  // Each stack is its panels and the active index. Index 7 in a stack of two falls back to the
  // first panel; index 3 in the Library stack does the same, finds a blank title and leaves no
  // result.
  const struct {
    const char* what;
    std::vector<TabsNode> stacks;
    std::optional<std::string> title;
  } cases[] = {
      {"active panel, trimmed", {{{Panel::History, Panel::Console}, 1}}, "Console"},
      {"stale index uses the first panel", {{{Panel::History, Panel::Console}, 7}}, "History"},
      {"empty and blank stacks skipped",
       {{{}, 0}, {{Panel::Library}, 0}, {{Panel::Graph, Panel::History}, 1}},
       "History"},
      {"no title", {{{}, 0}, {{Panel::Library}, 3}}, std::nullopt},
      {"no stacks", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stacked_window_title(c.stacks, title_of), c.title) << c.what;
}

}  // namespace list_filters_test
}  // namespace olv::gui
