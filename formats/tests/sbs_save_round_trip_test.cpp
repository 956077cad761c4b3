// Saving what was read: a package text read back and written again gives the
// same bytes, placeholders included, and what the SBS elements have no
// place for (node labels, disabled flags, presets) comes back too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formats/archive/package_files.hpp"
#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_writer.hpp"

namespace olv {
namespace sbs_save_round_trip_test {

// Checks that a package read from text and saved again loses nothing silently: later saves have to
// equal the first, and what a save would leave out has to be named in a warning. The tests build
// small XML strings, often from lambdas that set a fragment into a fixed frame, then read, write
// and read again, comparing documents, wires, names or bytes between the rounds. The file-set
// tests go through collect_package_files instead, with save_loose, read_loose and contents as
// helpers. Uids tie the XML elements together, so a node, its outputs, bridgings and connections
// must keep matching numbers when a fragment is changed.
std::string write(const PackageDocument& doc) {
  auto text = write_sbs_package(doc);
  EXPECT_TRUE(text) << (text ? "" : text.error().message);
  return text ? *text : std::string();
}

// Gives the document alone and drops the warnings; tests that check warnings call read_sbs_package
// themselves. The resource loader is left empty.
PackageDocument read(std::string_view text) {
  auto r = read_sbs_package(text, "p.sbs", {});
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? std::move(r->document) : PackageDocument();
}

std::string text_of(const Node& n, const std::string& key) {
  const auto it = n.params.find(key);
  return it != n.params.end() && it->second.as_text() ? *it->second.as_text() : "<none>";
}

// The paths keep document order, so comparing two lists checks the order of the graphs along with
// their folders and names.
std::vector<std::string> graph_paths(const PackageDocument& doc) {
  std::vector<std::string> out;
  for (const Graph& g : doc.graphs) out.push_back(g.path());
  return out;
}

TEST(SbsSaveRoundTrip, PlaceholdersAreWrittenBackAsTheyWereRead) {
  // comp_node is the one node of the test graph; kind and name are what the reader has to store in
  // the placeholder's sbs_kind and sbs_name parameters.
  struct Case {
    const char* what;
    std::string comp_node;
    const char* kind;
    const char* name;
    const char* kept;  // a text the written file must hold
  };
  // The output uid 20 is also the number that the outputBridging of the Tile instance names, which
  // ties its identifier "out" to this output.
  const std::string outputs =
      "<compOutputs><compOutput><uid v='20'/><comptype v='1'/></compOutput></compOutputs>";
  const Case cases[] = {
      {"no implementation", "<compNode><uid v='10'/><GUILayout><gpos v='50 40 0'/></GUILayout></compNode>", "other",
       "empty node", "<gpos v=\"50 40 0\"/></GUILayout></compNode>"},
      {"an empty implementation", "<compNode><uid v='10'/><compImplementation/></compNode>", "other", "empty node",
       "<gpos v=\"0 0 0\"/></GUILayout></compNode>"},
      {"an implementation of another kind",
       "<compNode><uid v='10'/>" + outputs +
           "<compImplementation><compFuture><setting v='3'/></compFuture></compImplementation></compNode>",
       "other", "compFuture", "<compImplementation><compFuture><setting v='3'/></compFuture></compImplementation>"},
      {"an instance without a package",
       "<compNode><uid v='10'/>" + outputs +
           "<compImplementation><compInstance><path v='pkg:///Far/Tile'/><parameters/><outputBridgings>"
           "<outputBridging><uid v='20'/><identifier v='out'/></outputBridging></outputBridgings></compInstance>"
           "</compImplementation></compNode>",
       "instance", "Tile", "<path v=\"pkg:///Far/Tile\"/>"},
      {"an instance of a graph this package lacks",
       "<compNode><uid v='10'/><compImplementation><compInstance><path v='pkg:///Gone?dependency=1000000001'/>"
       "<parameters/></compInstance></compImplementation></compNode>",
       "instance", "Gone", "<path v=\"pkg:///Gone?dependency=1000000001\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The ?himself entry has uid 1000000001, the number the last case puts after "?dependency=".
    // That path thus points into this same package, which has no graph called Gone.
    const std::string file =
        "<package><identifier v='P'/><dependencies><dependency><filename v='?himself'/><uid v='1000000001'/>"
        "</dependency></dependencies><content><graph><identifier v='G'/><compNodes>" +
        c.comp_node + "</compNodes></graph></content></package>";
    const PackageDocument first = read(file);
    ASSERT_EQ(first.graphs.size(), 1u);
    ASSERT_EQ(first.graphs[0].nodes.size(), 1u);
    // The writer is called directly, so that a failure ends the test before *saved is used below.
    auto saved = write_sbs_package(first);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_NE(saved->find(c.kept), std::string::npos) << *saved;
    // find and rfind agree when there is no second match: the entry read from the file must not be
    // written beside one the writer adds.
    EXPECT_EQ(saved->find("?himself"), saved->rfind("?himself")) << "one entry for the package itself";

    const PackageDocument again = read(*saved);
    ASSERT_EQ(again.graphs[0].nodes.size(), 1u);
    const Node& n = again.graphs[0].nodes[0];
    EXPECT_EQ(n.def, "missing_node");
    EXPECT_EQ(text_of(n, "sbs_kind"), c.kind);
    EXPECT_EQ(text_of(n, "sbs_name"), c.name);
    // The outputs are compared between the two reads and not with a literal, so whatever list a
    // case gave at first, also for a node that declares no outputs, has to stay as it was.
    EXPECT_EQ(n.params.at("outputs"), first.graphs[0].nodes[0].params.at("outputs"));
    EXPECT_EQ(write(again), *saved);
  }
}

TEST(SbsSaveRoundTrip, NodeLabelsDisabledFlagsAndPresetsSurvive) {
  PackageDocument doc("P");
  Graph g("G");
  // Each reference from find_node is used up before the next add_node, so nothing relies on a Node
  // keeping its address while the graph grows. Keep that order when adding nodes here.
  Node& base = *g.find_node(*g.add_node("uniform", {0, 0}));
  base.label = "Base <colour> & \"tint\"";
  base.disabled = true;
  g.find_node(*g.add_node("levels", {100, 0}))->disabled = true;
  Node& out = *g.find_node(*g.add_node("output", {200, 0}));
  out.label = "Final";
  Node& renamed = *g.find_node(*g.add_node("missing_node", {300, 0}));
  renamed.params["sbs_kind"] = Value::of_text("filter");
  renamed.params["sbs_name"] = Value::of_text("Blend");
  renamed.label = "My blend";
  // Here the label equals sbs_name, while the node before has a label of its own. The label Warp
  // must come back on reading even though the saved text does not carry it as a label option.
  Node& plain = *g.find_node(*g.add_node("missing_node", {400, 0}));
  plain.params["sbs_kind"] = Value::of_text("filter");
  plain.params["sbs_name"] = Value::of_text("Warp");
  plain.label = "Warp";
  // The values are of several kinds, a float, a colour and a text with angle brackets, and the
  // second preset's name holds an ampersand, so both names and values have to pass through
  // escaping unchanged.
  g.presets = {GraphPreset{"Soft", {{"roughness", Value::of_float(0.25f)}}},
               GraphPreset{"Hard & bright", {{"roughness", Value::of_float(1.0f)},
                                             {"tint", Value::of_color({1.0f, 0.5f, 0.0f, 1.0f})},
                                             {"label", Value::of_text("<x>")}}}};
  doc.graphs.push_back(g);
  // A function graph is added to show that presets survive on that kind of graph too; its single
  // preset holds an integer.
  Graph f("F");
  f.function = FunctionGraph{};
  f.presets = {GraphPreset{"Only", {{"k", Value::of_int(3)}}}};
  doc.graphs.push_back(f);

  const std::string saved = write(doc);
  const PackageDocument back = read(saved);
  ASSERT_EQ(back.graphs.size(), 2u);
  const Graph& rg = back.graphs[0];
  // The loop below walks both node lists by the same index, so equal sizes are required first. It
  // also relies on nodes coming back in the order they were added.
  ASSERT_EQ(rg.nodes.size(), g.nodes.size());
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    EXPECT_EQ(rg.nodes[i].label, g.nodes[i].label) << i;
    EXPECT_EQ(rg.nodes[i].disabled, g.nodes[i].disabled) << i;
  }
  EXPECT_EQ(rg.presets, g.presets);
  EXPECT_EQ(back.graphs[1].presets, f.presets);
  EXPECT_EQ(write(back), saved);
  // A placeholder's own name is not repeated as its label.
  EXPECT_EQ(saved.find("v=\"Warp\"/></option>"), std::string::npos);

  // A damaged preset is left out with a warning; the rest reads.
  std::string damaged = saved;
  // The preset is kept as text inside an attribute, with its quotes escaped. Swapping the opening
  // brace for a bracket spoils that text but leaves the XML well formed, so the package as a whole
  // can still be read.
  const std::size_t at = damaged.find("{&quot;name&quot;:&quot;Soft");
  ASSERT_NE(at, std::string::npos);
  damaged.replace(at, 1, "[");
  auto r = read_sbs_package(damaged, "p.sbs", {});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->document.graphs[0].presets.size(), 1u);
  EXPECT_EQ(r->document.graphs[0].presets[0].name, "Hard & bright");
  // The number in the message is the preset's place in the file: Soft is preset 0. Just the start
  // of the message is compared, since the rest describes the parse error.
  const auto about_presets = std::ranges::count_if(r->warnings, [](const std::string& w) {
    return w.starts_with("graph `G`: preset 0 could not be read: ");
  });
  EXPECT_EQ(about_presets, 1);
  // The undamaged text may give warnings of its own, so the damage is measured as exactly one more
  // than that number.
  EXPECT_EQ(r->warnings.size(), read_sbs_package(saved, "p.sbs", {})->warnings.size() + 1);
}

// Graphs in folders read back in the package's own order (a folder whose
// graphs stand apart is written once per run), so the first save and reopen
// keep the graph indices and a save of a reopened package gives the same
// bytes.
TEST(SbsSaveRoundTrip, GraphOrderAcrossFoldersIsStable) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> graphs;  // folder, name
    std::vector<std::string> read_order;
  };
  // The folders are deliberately not in alphabetical order, B before A and Z before A, so sorting
  // them anywhere on the way would fail the test. In the second case A/sub follows A/x directly,
  // and the two root graphs stand on both sides of the folders.
  const Case cases[] = {
      {"two sibling folders", {{"B", "one"}, {"A", "two"}}, {"B/one", "A/two"}},
      {"root graphs around nested folders",
       {{"", "r"}, {"A", "x"}, {"A/sub", "y"}, {"B", "z"}, {"", "s"}},
       {"r", "A/x", "A/sub/y", "B/z", "s"}},
      {"a folder's graphs apart", {{"A", "1"}, {"B", "2"}, {"A", "3"}}, {"A/1", "B/2", "A/3"}},
      {"z1, a1, z2, a2", {{"Z", "z1"}, {"A", "a1"}, {"Z", "z2"}, {"A", "a2"}}, {"Z/z1", "A/a1", "Z/z2", "A/a2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageDocument doc("P");
    for (const auto& [folder, name] : c.graphs) {
      Graph g(name);
      g.folder = folder;
      doc.graphs.push_back(std::move(g));
    }
    // Two rounds are needed. The first shows that the order in which the document was built
    // survives a save; the second shows that a reopened package keeps this order and saves to the
    // same bytes.
    const PackageDocument first = read(write(doc));
    EXPECT_EQ(graph_paths(first), c.read_order);
    const std::string saved = write(first);
    const PackageDocument second = read(saved);
    EXPECT_EQ(graph_paths(second), c.read_order);
    EXPECT_EQ(write(second), saved);
  }
}

// One wire reads as "1.output>2.input " with node ids, port names and a space at the end, which
// the expected strings need as well. The connections are not sorted, so their order is part of the
// comparison.
std::string wires_of(const PackageDocument& doc) {
  std::string s;
  for (const Graph& g : doc.graphs)
    for (const Connection& c : g.connections)
      s += std::to_string(c.from) + "." + c.fromPort + ">" + std::to_string(c.to) + "." + c.toPort + " ";
  return s;
}

// A placeholder takes any wire the file gives it, and saving keeps every
// one: a wire that names no input gets one of its own, and the outputs a
// wire leaves by are named as the placeholder's output list keeps them.
TEST(SbsSaveRoundTrip, WiresIntoPlaceholdersSurviveSaving) {
  // An instance whose path leads to no graph of the test package, which makes it a placeholder.
  // The bridgings give names to its output uids, and an empty string leaves the outputs nameless.
  const auto unknown = [](const std::string& bridgings) {
    return "<compImplementation><compInstance><path v='pkg:///Far/Tile'/><parameters/><outputBridgings>" + bridgings +
           "</outputBridgings></compInstance></compImplementation>";
  };
  // An empty identifier still writes the element, with an empty value. This is a different input
  // from having no outputBridging at all, and both are tested.
  const auto bridging = [](int uid, const std::string& identifier) {
    return "<outputBridging><uid v='" + std::to_string(uid) + "'/><identifier v='" + identifier +
           "'/></outputBridging>";
  };
  const std::string uniform = "<compImplementation><compFilter><filter v='uniform'/></compFilter></compImplementation>";
  // A node's output uid is its own uid plus 100: node 10 leaves by 110 and node 11 by 111. With no
  // connections given, the connections element is left out altogether.
  const auto node = [](int uid, const std::string& implementation, const std::string& connections) {
    return "<compNode><uid v='" + std::to_string(uid) + "'/><compOutputs><compOutput><uid v='" +
           std::to_string(uid + 100) + "'/><comptype v='1'/></compOutput></compOutputs>" +
           (connections.empty() ? "" : "<connections>" + connections + "</connections>") + implementation +
           "</compNode>";
  };
  // An empty identifier makes a wire that names no input, and an output of 0 one that names no
  // output. In both cases the element is absent, not empty.
  const auto wire = [](const std::string& identifier, int from, int output) {
    return "<connection>" + (identifier.empty() ? "" : "<identifier v='" + identifier + "'/>") + "<connRef v='" +
           std::to_string(from) + "'/>" + (output ? "<connRefOutput v='" + std::to_string(output) + "'/>" : "") +
           "</connection>";
  };
  struct Case {
    const char* what;
    std::string nodes;
    const char* wires;
  };
  // Nodes are numbered from 1 in file order, so uid 10 is node 1. A nameless output is called
  // "output". The name " a:b " loses its outer spaces and has the colon replaced, giving a_b, and
  // "c,d" gives c_d. Two nameless wires into one node become input and input_2. In the last case
  // input and input_2 belong to named wires, one of them later in the file, so the nameless wire
  // gets input_3.
  const Case cases[] = {
      {"between two placeholders, naming neither input nor output",
       node(10, unknown(""), "") + node(11, unknown(""), wire("", 10, 0)), "1.output>2.input "},
      {"from a placeholder output without a name", node(10, unknown(bridging(110, "")), "") +
                                                       node(11, unknown(""), wire("", 10, 0)),
       "1.output>2.input "},
      {"from placeholder outputs with list separators and spaces",
       node(10, unknown(bridging(110, " a:b ") + bridging(120, "c,d")), "") +
           node(11, unknown(""), wire("x", 10, 110) + wire("y", 10, 120)),
       "1.a_b>2.x 1.c_d>2.y "},
      {"from two uniform nodes into one placeholder, naming no input",
       node(10, uniform, "") + node(11, uniform, "") + node(12, unknown(""), wire("", 10, 110) + wire("", 11, 111)),
       "1.output>3.input 2.output>3.input_2 "},
      {"unnamed beside named inputs",
       node(10, uniform, "") + node(11, uniform, "") + node(12, uniform, "") +
           node(13, unknown(""), wire("input", 10, 110) + wire("", 11, 111) + wire("input_2", 12, 112)),
       "1.output>4.input 2.output>4.input_3 3.output>4.input_2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = "<package><identifier v='P'/><content><graph><identifier v='G'/><compNodes>" + c.nodes +
                             "</compNodes></graph></content></package>";
    const PackageDocument first = read(file);
    ASSERT_EQ(first.graphs.size(), 1u);
    EXPECT_EQ(wires_of(first), c.wires);
    const std::string saved = write(first);
    // The names the reader made up are now written in the file, so this read finds them as
    // ordinary names and must not change them again.
    const PackageDocument second = read(saved);
    EXPECT_EQ(wires_of(second), c.wires) << saved;
    EXPECT_EQ(write(second), saved);
  }
}

// Folders, resources and graphs are listed in that order, whatever their order in the file. The
// Resources folder is left out because the writer adds that group even to a package without one,
// so it can appear after a save though it was not there before.
std::string names_of(const PackageDocument& doc) {
  std::string s = doc.name + " |";
  for (const std::string& f : doc.folders)
    if (f != "Resources") s += " folder " + f;
  for (const Resource& r : doc.resources) s += " resource " + r.path();
  for (const Graph& g : doc.graphs) s += " graph " + g.path();
  return s;
}

// Names with characters XML cannot hold lose them when read (with a
// warning), stay distinct from their neighbours', and save as they read.
TEST(SbsSaveRoundTrip, NamesXmlCannotHoldAreDecidedWhenRead) {
  // The id is pasted into the XML as it stands, so a case can pass a raw byte or a character
  // reference, and both ways of bringing in a character are covered.
  const auto resource = [](const std::string& id) {
    return "<resource><identifier v='" + id + "'/><type v='bitmap'/></resource>";
  };
  const auto graph = [](const std::string& id) { return "<graph><identifier v='" + id + "'/></graph>"; };
  const auto group = [](const std::string& id, const std::string& content) {
    return "<group><identifier v='" + id + "'/><content>" + content + "</content></group>";
  };
  struct Case {
    const char* what;
    std::string package_id, content;
    const char* names;
    bool warned = true;
  };
  // Names are trimmed after the removal, so "tile", control characters and a space leave "tile".
  // Where two names become equal, the changed one gives way: the first graph becomes g_1, although
  // the untouched g comes after it. Three folders that all come down to f become f, f_1 and f_2,
  // and the graph's path follows as f_1/b. The literal with U+FFFE is split before the 2, because
  // a hex escape would take that digit as its own.
  const Case cases[] = {
      {"a package name with a raw control character", "P\x17", "", "P |"},
      {"a resource name with control characters and spaces", "P", resource("tile\x17\x17 \x17"),
       "P | resource tile"},
      {"a folder name with U+FFFF", "P", group("&#xFFFF;ources", resource("r")),
       "P | folder ources resource ources/r"},
      {"a graph name with a raw U+FFFE", "P", graph("g\xEF\xBF\xBE" "2"), "P | graph g2"},
      {"a graph that becomes its neighbour's namesake", "P", graph("g&#x1;") + graph("g"),
       "P | graph g_1 graph g"},
      {"folders that become namesakes", "P", group("f", graph("a")) + group("f\x02", graph("b")) + group("f&#2;", ""),
       "P | folder f folder f_1 folder f_2 graph f/a graph f_1/b"},
      {"a name that keeps its tab", "P", graph("tab&#9;here"), "P | graph tab\there", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file =
        "<package><identifier v='" + c.package_id + "'/><content>" + c.content + "</content></package>";
    auto first = read_sbs_package(file, "p.sbs", {});
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(names_of(first->document), c.names);
    // One warning covers the whole package, however many names changed: the case with two changed
    // folders still counts 1. A tab is allowed in XML, so the last case counts 0.
    EXPECT_EQ(std::ranges::count_if(first->warnings,
                                    [](const std::string& w) {
                                      return w.starts_with("characters a package cannot hold (control characters, "
                                                           "U+FFFE, U+FFFF) were removed from ");
                                    }),
              c.warned ? 1 : 0);
    const std::string saved = write(first->document);
    // The suffixes are part of the saved names, so the second read has nothing left to remove or
    // to tell apart.
    EXPECT_EQ(names_of(read(saved)), c.names) << saved;
  }
}

// A graph without an identifier is named "Graph" and found by that name: an
// instance whose path is empty refers to no graph of the package, before a
// save as after it.
TEST(SbsSaveRoundTrip, InstancesOfAnUnnamedGraphKeepTheirKind) {
  // The braces mark a slot that each case fills with its own path element, or with nothing.
  const std::string instance = "<compNode><uid v='20'/><compOutputs><compOutput><uid v='110'/><comptype v='1'/>"
                               "</compOutput></compOutputs><compImplementation><compInstance>{path}<parameters/>"
                               "</compInstance></compImplementation></compNode>";
  struct Case {
    const char* what;
    const char* path;
    const char* def;
  };
  // The name Graph is nowhere in the file as an identifier; the reader gives it to the graph
  // without one. A path with that name has to find the graph, while a missing or empty path must
  // not be matched to it just because its identifier is missing too.
  const Case cases[] = {
      {"no path", "", "missing_node"},
      {"an empty path", "<path v=''/>", "missing_node"},
      {"the unnamed graph's saved name", "<path v='pkg:///Graph'/>", "graph_instance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string node = instance;
    // 6 is the length of "{path}". The whole slot is replaced, so the first case ends up with no
    // path element at all.
    node.replace(node.find("{path}"), 6, c.path);
    const std::string file = "<package><identifier v='P'/><content><graph/><graph><identifier v='Other'/><compNodes>" +
                             node + "</compNodes></graph></content></package>";
    const PackageDocument first = read(file);
    ASSERT_EQ(first.graphs.size(), 2u);
    EXPECT_EQ(first.graphs[0].name, "Graph");
    ASSERT_EQ(first.graphs[1].nodes.size(), 1u);
    EXPECT_EQ(first.graphs[1].nodes[0].def, c.def);
    // After the save the name Graph stands in the file, and this must not change which instances
    // find a graph and which stay placeholders.
    const PackageDocument second = read(write(first));
    ASSERT_EQ(second.graphs.size(), 2u);
    ASSERT_EQ(second.graphs[1].nodes.size(), 1u);
    EXPECT_EQ(second.graphs[1].nodes[0].def, c.def);
  }
}

// A loose save as a file set, and the package that set reads back as (its
// resources taken from the set).
PackageFiles save_loose(const PackageDocument& doc) {
  // The last argument chooses between an archive and loose files; false is the loose save.
  auto files = collect_package_files(doc, "p.sbs", false);
  EXPECT_TRUE(files) << (files ? "" : files.error().message);
  return files ? std::move(*files) : PackageFiles{};
}

SbsPackageRead read_loose(const PackageFiles& files) {
  const auto main = files.entries.find(files.main_entry);
  // An empty result raises no test failure here. The callers compare the number of graphs or
  // resources before they index into them, and that is where a missing main entry shows.
  if (main == files.entries.end() || !main->second.bytes) return {};
  // A link is looked up among the saved entries by its exact text. An entry that is missing or
  // carries no bytes gives an error with an empty message, as a file that cannot be loaded.
  const SbsResourceLoader beside = [&](std::string_view link) -> std::expected<std::vector<std::uint8_t>, std::string> {
    const auto it = files.entries.find(link);
    if (it == files.entries.end() || !it->second.bytes) return std::unexpected(std::string());
    return *it->second.bytes;
  };
  // Entries hold bytes while the reader takes text, so the vector is viewed as characters without
  // a copy. The view is valid because files outlives the call.
  auto r = read_sbs_package(std::string_view(reinterpret_cast<const char*>(main->second.bytes->data()),
                                             main->second.bytes->size()),
                            "p.sbs", beside);
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? std::move(*r) : SbsPackageRead{};
}

// Copying into a sorted map lets two saves be compared with one ==, names and bytes together. An
// entry without bytes becomes an empty string, so it cannot be told from one that holds zero
// bytes.
std::map<std::string, std::string, std::less<>> contents(const PackageFiles& files) {
  std::map<std::string, std::string, std::less<>> out;
  for (const auto& [name, data] : files.entries)
    out.emplace(name, data.bytes ? std::string(data.bytes->begin(), data.bytes->end()) : std::string());
  return out;
}

// Packages found by fuzzing whose first save differed from the second.
TEST(SbsSaveRoundTrip, ASecondSaveWritesTheBytesOfTheFirst) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::string> entries;  // of the first save, the main text aside
    const char* warning;               // of reading the package
  };
  // The slash of the format "png/x" turns into an underscore in the entry's name, so the entry
  // stays one file in resources and gains no folder level. In the second package node 1000000006
  // takes its own output 1000000007 as the source of its input "destination". The reader drops
  // that wire, but the input has to stay declared.
  const Case cases[] = {
      {"a format holding a slash",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package><identifier v=\"pkg\"/><content><resource><identifier "
       "v=\"tile\"/><uid v=\"1000000013\"/><type v=\"bitmap\"/><format v=\"png/x\"/><filepath v=\"\"/><source>"
       "<binembedded><datalength v=\"89\"/><strdata v=\"AAAAWXic6wzwc+flkuJiYGDg9fRwCQLSzEDMxMEGJOeWpEkBKQVPF8cQDtnk"
       "lB/nP9z/sUak+WOkJ9uxmZn7HPpUJigfZWComMqx6bK2mRhQLYOnq5/LOqeEJgCpvRkN\"/></binembedded></source></resource>"
       "</content></package>",
       {"resources/tile-{hash}.png_x"}, nullptr},
      {"a placeholder wired to itself",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package><identifier v=\"pk\"/><content><graph><identifier "
       "v=\"G\"/><uid v=\"1000000100\"/><graphtype v=\"material\"/><compNodes><compNode><uid v=\"1000000004\"/>"
       "<GUILayout><gpos v=\"50 40 0\"/></GUILayout><compOutputs><compOutput><uid v=\"1000000005\"/><comptype "
       "v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\"uniform\"/></compFilter>"
       "</compImplementation></compNode><compNode><uid v=\"1000000006\"/><GUILayout><gpos v=\"250 40 0\"/>"
       "</GUILayout><connections><connection><identifier v=\"source\"/><connRef v=\"1000000004\"/><connRefOutput "
       "v=\"1000000005\"/></connection><connection><identifier v=\"destination\"/><connRef v=\"1000000006\"/>"
       "<connRefOutput v=\"1000000007\"/></connection></connections><compOutputs><compOutput><uid "
       "v=\"1000000007\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter "
       "v=\"nosuchfilter\"/></compFilter></compImplementation></compNode></compNodes></graph></content></package>",
       {}, "graph `G`: a wire that would make a cycle was dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = read_sbs_package(c.file, "p.sbs", {});
    ASSERT_TRUE(opened) << opened.error().message;
    // A null warning means the case makes no claim about warnings. Where one is given it has to be
    // among them, and others may stand beside it.
    if (c.warning) {
      EXPECT_NE(std::ranges::find(opened->warnings, c.warning), opened->warnings.end());
    }
    const PackageFiles first = save_loose(opened->document);
    std::vector<std::string> entries;
    for (const auto& [name, data] : first.entries)
      if (name != first.main_entry) entries.push_back(name);
    std::vector<std::string> expected = c.entries;
    for (std::string& e : expected)
      if (const auto at = e.find("{hash}"); at != std::string::npos) {
        // The entry's name contains the hash of the data, which is taken from the document just
        // read and not spelled out in the table. The format gives 16 hexadecimal digits with
        // leading zeros, so the buffer needs 17 characters with the closing null. 6 is the length
        // of "{hash}".
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(opened->document.resources.at(0).data.hash));
        e.replace(at, 6, hash);
      }
    EXPECT_EQ(entries, expected);

    const SbsPackageRead again = read_loose(first);
    // Every input a node lists survives the first save, and so does every wire.
    ASSERT_EQ(again.document.graphs.size(), opened->document.graphs.size());
    for (std::size_t g = 0; g < again.document.graphs.size(); ++g) {
      const Graph& back = again.document.graphs[g];
      // This name hides the read helper inside the loop body. Here it is the graph as first
      // opened, and back is the same graph after one save.
      const Graph& read = opened->document.graphs[g];
      EXPECT_EQ(back.connections.size(), read.connections.size());
      ASSERT_EQ(back.nodes.size(), read.nodes.size());
      for (std::size_t n = 0; n < back.nodes.size(); ++n)
        EXPECT_EQ(back.nodes[n].declared_instance_ports().inputs, read.nodes[n].declared_instance_ports().inputs);
    }
    // Main text and resource files are compared together, so a resource entry that changed its
    // name between the saves fails as surely as one that changed its bytes.
    EXPECT_EQ(contents(save_loose(again.document)), contents(first));
  }
}

// A resource that could not be read when the package was opened is saved as
// it was read; the package saved so reads back to the same state and saves
// to the same bytes again.
TEST(SbsSaveRoundTrip, AResourceThatCouldNotBeReadIsSavedAsItWasRead) {
  struct Case {
    const char* what;
    const char* source;  // the resource's <source> and <filepath>
    const char* kept;    // a text every save holds
  };
  // Broken strdata is saved letter for letter. A link that could not be loaded moves from the
  // filepath element into a filename element. A resource with neither data nor link is written as
  // an embedded block of length 0.
  const Case cases[] = {
      {"damaged embedded data",
       "<filepath v=''/><source><binembedded><strdata v='AAAAWXic6wzw'/></binembedded></source>",
       "<strdata v=\"AAAAWXic6wzw\"/>"},
      {"a linked file that is missing", "<filepath v='textures/gone.png'/><source/>",
       "<filename v=\"textures/gone.png\"/>"},
      {"no data", "<filepath v=''/><source/>", "<datalength v=\"0\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = std::string("<package><identifier v='p'/><content><resource><identifier v='tile'/>"
                                         "<type v='bitmap'/><format v='png'/>") +
                             c.source + "</resource></content></package>";
    auto opened = read_sbs_package(file, "p.sbs", {});
    ASSERT_TRUE(opened) << opened.error().message;
    // Each case has one fault and gives exactly one warning on reading. The save below has to
    // report one as well, so the user is told at both points.
    ASSERT_EQ(opened->warnings.size(), 1u);
    // Both forms of saving start from the same opened document. read_loose serves for both,
    // because the archive form too comes back as entries with a main entry.
    for (const bool archive : {false, true}) {
      auto first = collect_package_files(opened->document, "p.sbs", archive);
      ASSERT_TRUE(first) << first.error().message;
      EXPECT_EQ(first->warnings.size(), 1u);
      const std::string text = contents(*first).at(first->main_entry);
      EXPECT_NE(text.find(c.kept), std::string::npos) << text;
      const SbsPackageRead again = read_loose(*first);
      ASSERT_EQ(again.document.resources.size(), 1u);
      const Resource& back = again.document.resources[0];
      // The resource has no usable bytes; what was read is carried in damaged_data or
      // source_reference. Both have to survive the round, since the next save needs them to write
      // the kept text again.
      EXPECT_EQ(back.data.size(), 0u);
      EXPECT_EQ(back.damaged_data, opened->document.resources[0].damaged_data);
      EXPECT_EQ(back.source_reference, opened->document.resources[0].source_reference);
      auto second = collect_package_files(again.document, "p.sbs", archive);
      ASSERT_TRUE(second) << second.error().message;
      // The whole file set is compared, in the same form as the first save, so extra or renamed
      // entries would show as well as a changed main text.
      EXPECT_EQ(contents(*second), contents(*first));
    }
  }
}

// Resources this program does not cook (a font, a mesh) travel with the
// package under the type it gave them, in a loose save and in an archive.
TEST(SbsSaveRoundTrip, AResourceKeepsItsTypeThroughASave) {
  struct Case {
    const char* type;
    const char* format;
    const char* file;
  };
  // The format also makes the identifier, as in ttf_item, so the four resources have different
  // names and none has to be renamed.
  const Case cases[] = {
      {"font", "ttf", "fonts/serif.ttf"},
      {"scene", "obj", "meshes/rock.obj"},
      {"bitmap", "png", "textures/a.png"},
      {"svg", "svg", "drawings/b.svg"},
  };
  std::string content;
  for (const Case& c : cases)
    content += std::string("<resource><identifier v='") + c.format + "_item'/><type v='" + c.type + "'/><format v='" +
               c.format + "'/><filepath v=''/><source><externalcopy><filename v='" + c.file +
               "'/></externalcopy></source></resource>";
  const std::string file = "<package><identifier v='p'/><content>" + content + "</content></package>";
  // Any link loads, and its bytes are the letters of the link itself: "fonts/serif.ttf" gives
  // those 15 bytes. Each resource thus has data of its own that can be checked without files on
  // disk.
  const SbsResourceLoader beside = [](std::string_view link) -> std::expected<std::vector<std::uint8_t>, std::string> {
    return std::vector<std::uint8_t>(link.begin(), link.end());
  };
  auto opened = read_sbs_package(file, "p.sbs", beside);
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_TRUE(opened->warnings.empty());
  for (const bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "archive" : "loose");
    auto saved = collect_package_files(opened->document, "p.sbs", archive);
    ASSERT_TRUE(saved) << saved.error().message;
    const std::string text = contents(*saved).at(saved->main_entry);
    const SbsPackageRead again = read_loose(*saved);
    ASSERT_EQ(again.document.resources.size(), std::size(cases));
    // Resources are matched to the cases by index, so their order in the package is checked along
    // with type and bytes.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].type);
      // Type and format are searched for as one string, so a format standing beside another
      // resource's type would not be accepted.
      EXPECT_NE(text.find(std::string("<type v=\"") + cases[i].type + "\"/><format v=\"" + cases[i].format + "\"/>"),
                std::string::npos)
          << text;
      const Resource& back = again.document.resources[i];
      // After the save the bytes come from the saved entries and no longer from the loader above.
      // They must still spell the original link, even if the entry now has another name.
      EXPECT_EQ(*back.data.bytes, std::vector<std::uint8_t>(cases[i].file, cases[i].file + std::strlen(cases[i].file)));
    }
    auto second = collect_package_files(again.document, "p.sbs", archive);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(contents(*second), contents(*saved));
  }
}

// What the writer would not write back is reported when a package is read,
// at every level where the reader passes elements over: a package read with
// a warning keeps no path, so its file is not saved over unasked.
TEST(SbsSaveRoundTrip, WhatASaveWouldDropIsReported) {
  struct Case {
    const char* what;
    // These strings are given by position and land at different depths of the test package: beside
    // its identifier, in the content before the graph, in the graph, in the graph's attributes, in
    // the exposed input x, in the first node, and in the graph's options. An empty string adds
    // nothing at its place.
    std::string package, content, graph, attribute, input, node, option;
    // The one warning expected from reading the package, or null when there must be none.
    const char* warning;
    std::string filter = {};  // the node's compFilter (a uniform colour when empty)
    std::string inputs = {};  // entries after the exposed input x
    std::string implementation = {};  // the node's implementation (its compFilter when empty)
  };
  // A seed set by a function of one constant node, with the function's canvas.
  const auto seed_parameter = [](std::string node, std::string data, std::string canvas = {}) {
    // The three arguments plant a fragment at three depths of the function: node inside its
    // paramNode, data beside the node's own funcData, and canvas after the node list, directly
    // under dynamicValue.
    return "<parameter><name v='randomseed'/><relativeTo v='0'/><paramValue><dynamicValue>"
           "<rootnode v='1'/><paramNodes><paramNode><uid v='1'/><function v='const_int1'/><type v='16'/>" +
           node + "<funcDatas><funcData><name v='const_int1'/><constantValue><constantValueInt32 v='3'/>"
           "</constantValue></funcData>" + data + "</funcDatas></paramNode></paramNodes>" + canvas +
           "</dynamicValue></paramValue></parameter>";
  };
  // The same as a node's parameter.
  const auto seed_function = [&](std::string node, std::string data, std::string canvas = {}) {
    return "<parameters>" + seed_parameter(std::move(node), std::move(data), std::move(canvas)) + "</parameters>";
  };
  // An FX-map of one pattern node.
  const auto fx_map = [](std::string node, std::string pattern) {
    // node goes into the single pattern node and pattern after the node list. The rest is kept
    // consistent so that it causes no report of its own: rootnode names the node with uid 1, and
    // the node's data names the entry with uid d.
    return "<filter v='fxmaps'/><paramsGraphs><paramsGraph><rootnode v='1'/><paramsGraphDatas><paramsGraphData>"
           "<uid v='d'/><parameters/></paramsGraphData></paramsGraphDatas><paramsGraphNodes><paramsGraphNode>"
           "<uid v='1'/><type v='passthrough'/><data v='d'/>" +
           node + "</paramsGraphNode></paramsGraphNodes>" + pattern + "</paramsGraph></paramsGraphs>";
  };
  // The objects are pasted in unchanged, so a case can put an unknown element into the list
  // itself, an item of an unknown type, or an unknown element inside a known item.
  const auto canvas = [](std::string objects) { return "<GUIObjects>" + objects + "</GUIObjects>"; };
  // A graph output `o` and its root output.
  const auto output = [](std::string element, std::string root) {
    // The uid 5 ties three places together: this output, its rootOutput, and the compOutputBridge
    // of node 11 in the file built below. An output with another uid, such as "spare", is left
    // without a node and reported for that. When two outputs both carry 5, the first is the one
    // reported.
    return "<graphOutputs><graphoutput><identifier v='o'/><uid v='5'/>" + element +
           "</graphoutput></graphOutputs><root><rootOutputs><rootOutput><output v='5'/>" + root +
           "</rootOutput></rootOutputs></root>";
  };
  // Some known elements are silent at one value and reported at another: a frame at depth -100 is
  // silent and one at 0 is reported, usage components RGBA are silent and R is reported, a root
  // output format 0 is silent and 2 is reported. The case "nothing" gathers such silent values and
  // expects no warning. When a new report is added to the reader, its accepted value belongs there
  // too.
  const Case cases[] = {
      {"a package element", "<metadata v='m'/>", "", "", "", "", "", "",
       "package element <metadata> is not supported and would be lost on saving"},
      {"a folder element", "", "<group><identifier v='F'/><icon v='1'/><content/></group>", "", "", "", "", "",
       "folder `F`: element <icon> is not supported and would be lost on saving"},
      {"a resource element", "",
       "<resource><identifier v='R'/><colorspace v='linear'/><source><binembedded><strdata v='AAAAAHicAwAAAAAB'/>"
       "</binembedded></source></resource>",
       "", "", "", "", "", "resource `R`: element <colorspace> is not supported and would be lost on saving"},
      {"a graph element", "", "", "<notes v='n'/>", "", "", "", "",
       "graph `G`: element <notes> is not supported and would be lost on saving"},
      {"a graph attribute", "", "", "", "<icon v='i'/>", "", "", "",
       "graph `G`: attribute <icon> is not supported and would be lost on saving"},
      {"an input element", "", "", "", "", "<visibleIf v='true'/>", "", "",
       "graph `G`: input `x`: <visibleIf> is not supported and would be lost on saving"},
      {"an exposed input's attribute", "", "", "", "", "<attributes><label v='X'/><hint v='h'/></attributes>", "", "",
       "graph `G`: input `x`: attribute <hint> is not supported and would be lost on saving"},
      {"an exposed input's widget option", "", "", "", "",
       "<defaultWidget><name v='slider'/><options><option><name v='label0'/><value v='Low'/></option></options>"
       "</defaultWidget>",
       "", "", "graph `G`: input `x`: widget option `label0` is not supported and would be lost on saving"},
      {"an exposed input listed twice", "", "", "", "", "", "", "",
       "graph `G`: input `x` is listed twice; the second would be lost on saving", "",
       "<paraminput><identifier v='x'/><type v='256'/></paraminput>"},
      {"an image input's label", "", "", "", "", "", "", "",
       "graph `G`: input `img`: <attributes> is not supported and would be lost on saving", "",
       "<paraminput><identifier v='img'/><type v='1'/><attributes><label v='Albedo'/></attributes></paraminput>"},
      {"a node element", "", "", "", "", "", "<GUIName v='Mine'/>", "",
       "graph `G`: node element <GUIName> is not supported and would be lost on saving"},
      {"an option", "", "", "", "", "", "", "<option><name v='user.note'/><value v='v'/></option>",
       "graph `G`: option `user.note` is not supported and would be lost on saving"},
      {"an option without a value", "", "", "", "", "", "", "<option><name v='user.flag'/></option>",
       "graph `G`: option `user.flag` is not supported and would be lost on saving"},
      {"a filter element", "", "", "", "", "", "", "",
       "graph `G`: <compFilter> element <colorspace> is not supported and would be lost on saving",
       "<filter v='uniform'/><colorspace v='srgb'/>"},
      {"an FX-map pattern node's element", "", "", "", "", "", "", "",
       "graph `G`: FX-map <paramsGraphNode> element <GUIName> is not supported and would be lost on saving",
       fx_map("<GUIName v='n'/>", "")},
      {"an FX-map pattern node's layout element", "", "", "", "", "", "", "",
       "graph `G`: FX-map node <GUILayout> element <snap> is not supported and would be lost on saving",
       fx_map("<GUILayout><gpos v='1 2 0'/><snap v='1'/></GUILayout>", "")},
      {"a pattern's pin size", "", "", "", "", "", "", "",
       "graph `G`: canvas pin <GUILayout> element <size> is not supported and would be lost on saving",
       fx_map("", canvas("<GUIObject><type v='PIN'/><GUILayout><gpos v='0 0 0'/><size v='9 9'/></GUILayout>"
                         "</GUIObject>"))},
      {"an FX-map pattern's name", "", "", "", "", "", "", "",
       "graph `G`: FX-map pattern name `P` is not supported and would be lost on saving", fx_map("", "<name v='P'/>")},
      {"a graph output's element", "", "", output("<visibleIf v='1'/>", ""), "", "", "", "",
       "graph `G`: output `o`: <visibleIf> is not supported and would be lost on saving"},
      {"a graph output's attribute", "", "", output("<attributes><label v='L'/><hint v='h'/></attributes>", ""), "",
       "", "", "", "graph `G`: output `o`: attribute <hint> is not supported and would be lost on saving"},
      {"a graph output's group", "", "", output("<group v='Extra'/>", ""), "", "", "", "",
       "graph `G`: output `o`: group `Extra` is not supported and would be lost on saving"},
      {"a graph output's usage components", "", "",
       output("<usages><usage><components v='R'/><name v='roughness'/></usage></usages>", ""), "", "", "", "",
       "graph `G`: output `o`: usage components `R` are not supported and would be lost on saving"},
      {"a graph output's usage of an unknown name", "", "",
       output("<usages><usage><name v='sheenTint'/></usage></usages>", ""), "", "", "", "",
       "graph `G`: output `o`: usage `sheenTint` is not supported and would be lost on saving"},
      {"a graph output's second usage", "", "",
       output("<usages><usage><name v='height'/></usage><usage><name v='mask'/></usage></usages>", ""), "", "", "",
       "", "graph `G`: output `o`: usage `mask` beyond the first is not supported and would be lost on saving"},
      {"a root output's format", "", "", output("", "<format v='2'/>"), "", "", "", "",
       "graph `G`: root output format `2` is not supported and would be lost on saving"},
      {"a root output's user tag", "", "", output("", "<usertag v='t'/>"), "", "", "", "",
       "graph `G`: root output user tag `t` is not supported and would be lost on saving"},
      {"a root element", "", "", "<root><rootOutputs/><extra/></root>", "", "", "", "",
       "graph `G`: root element <extra> is not supported and would be lost on saving"},
      {"an exposed input's usages", "", "", "", "", "<usages><usage><name v='height'/></usage></usages>", "", "",
       "graph `G`: input `x`: <usages> is not supported and would be lost on saving"},
      {"an image input's widget", "", "", "", "", "", "", "",
       "graph `G`: input `img`: widget `slider` is not supported and would be lost on saving", "",
       "<paraminput><identifier v='img'/><type v='1'/><defaultWidget><name v='slider'/><options/></defaultWidget>"
       "</paraminput>"},
      {"an image input's usage components", "", "", "", "", "", "", "",
       "graph `G`: input `img`: usage components `RGB` are not supported and would be lost on saving", "",
       "<paraminput><identifier v='img'/><type v='1'/><usages><usage><components v='RGB'/><name v='normal'/>"
       "</usage></usages></paraminput>"},
      {"a graph type other than the material graphs olvenic writes", "", "", "<graphtype v='pattern'/>", "", "", "",
       "", "graph `G`: graph type `pattern` is not supported and would be lost on saving"},
      {"a node layout's element", "", "", "", "", "", "<GUILayout><gpos v='0 0 0'/><docked v='1'/></GUILayout>", "",
       "graph `G`: node <GUILayout> element <docked> is not supported and would be lost on saving"},
      {"a canvas list's element", "", "", canvas("<note v='n'/>"), "", "", "", "",
       "graph `G`: canvas element <note> is not supported and would be lost on saving"},
      {"a frame's element", "", "", canvas("<GUIObject><type v='COMMENT'/><isFrameVisible v='1'/><frameStyle v='2'/>"
                                           "</GUIObject>"),
       "", "", "", "", "graph `G`: canvas frame element <frameStyle> is not supported and would be lost on saving"},
      {"a comment's title", "", "",
       canvas("<GUIObject><type v='COMMENT'/><isFrameVisible v='0'/><title v='T'/></GUIObject>"), "", "", "", "",
       "graph `G`: canvas comment element <title> is not supported and would be lost on saving"},
      {"a comment's layout element", "", "",
       canvas("<GUIObject><type v='COMMENT'/><GUILayout><gpos v='0 0 0'/><docked v='1'/></GUILayout></GUIObject>"),
       "", "", "", "",
       "graph `G`: canvas comment <GUILayout> element <docked> is not supported and would be lost on saving"},
      {"a function node's layout element", "", "", "", "", "", "", "",
       "graph `G`: function node `const_int1`: <GUILayout> element <snap> is not supported and would be lost on "
       "saving",
       "<filter v='uniform'/>" + seed_function("<GUILayout><gpos v='0 0 0'/><snap v='1'/></GUILayout>", "")},
      {"a function node's element", "", "", "", "", "", "", "",
       "graph `G`: function node `const_int1`: <note> is not supported and would be lost on saving",
       "<filter v='uniform'/>" + seed_function("<note v='why'/>", "")},
      {"a function node's data", "", "", "", "", "", "", "",
       "graph `G`: function node `const_int1`: data `extra` is not supported and would be lost on saving",
       "<filter v='uniform'/>" + seed_function("", "<funcData><name v='extra'/></funcData>")},
      {"a graph output no output node refers to", "", "",
       "<graphOutputs><graphoutput><identifier v='spare'/><uid v='6'/></graphoutput></graphOutputs>", "", "", "", "",
       "graph `G`: output `spare` without an output node is not supported and would be lost on saving"},
      {"an image input no input node refers to", "", "", "", "", "", "", "",
       "graph `G`: input `spare` without an input node is not supported and would be lost on saving", "",
       "<paraminput><identifier v='spare'/><uid v='8'/><type v='2'/></paraminput>"},
      {"a connectable value input no input node refers to", "", "", "", "", "", "", "",
       "graph `G`: input `level` without an input node is not supported and would be lost on saving", "",
       "<paraminput><identifier v='level'/><uid v='9'/><type v='256'/><isConnectable v='1'/></paraminput>"},
      {"a graph output whose uid a later one repeats", "", "",
       "<graphOutputs><graphoutput><identifier v='first'/><uid v='5'/></graphoutput><graphoutput>"
       "<identifier v='second'/><uid v='5'/></graphoutput></graphOutputs>",
       "", "", "", "", "graph `G`: output `first` without an output node is not supported and would be lost on saving"},
      {"an item of an FX-map pattern's canvas", "", "", "", "", "", "", "",
       "graph `G`: canvas item `NOTE` is not supported",
       fx_map("", canvas("<GUIObject><type v='NOTE'/></GUIObject>"))},
      {"an item of a function's own canvas", "",
       "<function><identifier v='F'/><paramValue><dynamicValue><paramNodes/>" +
           canvas("<GUIObject><type v='NOTE'/></GUIObject>") + "</dynamicValue></paramValue></function>",
       "", "", "", "", "", "graph `F`: canvas item `NOTE` is not supported"},
      {"a function's option other than a preset or its size", "",
       "<function><identifier v='F'/><paramValue><dynamicValue><paramNodes/></dynamicValue></paramValue><options>"
       "<option><name v='defaultParentSize'/><value v='9x9'/></option><option><name v='olvenic.previewImage.x'/>"
       "<value v='i'/></option></options></function>",
       "", "", "", "", "", "graph `F`: option `olvenic.previewImage.x` is not supported and would be lost on saving"},
      {"an item without a type on a function's canvas", "", "", "", "", "", "", "",
       "graph `G`: canvas item without a type is not supported",
       "<filter v='uniform'/>" + seed_function("", "", canvas("<GUIObject/>"))},
      {"a node's position depth", "", "", "", "", "", "<GUILayout><gpos v='0 0 5'/></GUILayout>", "",
       "graph `G`: node position depth other than 0 is not supported and would be lost on saving"},
      {"a frame's position depth", "", "",
       canvas("<GUIObject><type v='COMMENT'/><isFrameVisible v='1'/><GUILayout><gpos v='0 0 0'/></GUILayout>"
              "</GUIObject>"),
       "", "", "", "", "graph `G`: canvas frame position depth other than -100 is not supported and would be lost on saving"},
      {"a function's element", "", "", "", "", "", "", "",
       "graph `G`: function <dynamicValue> element <note> is not supported and would be lost on saving",
       "<filter v='uniform'/>" + seed_function("", "", "<note v='n'/>")},
      {"a function node's wire list element", "", "", "", "", "", "", "",
       "graph `G`: function node `const_int1`: connections element <note> is not supported and would be lost on "
       "saving",
       "<filter v='uniform'/>" + seed_function("<connections><note v='n'/></connections>", "")},
      {"a node output's element", "", "", "", "", "", "<compOutputs><compOutput><uid v='20'/><comptype v='1'/>"
       "<label v='L'/></compOutput></compOutputs>", "",
       "graph `G`: node <compOutput> element <label> is not supported and would be lost on saving"},
      {"a node's value input element", "", "", "", "", "", "<inputValues><compInputValue><identifier v='v'/>"
       "<type v='256'/><hint v='h'/></compInputValue></inputValues>", "",
       "graph `G`: node <compInputValue> element <hint> is not supported and would be lost on saving"},
      {"a node parameter's element", "", "", "", "", "", "", "",
       "graph `G`: node <parameter> element <note> is not supported and would be lost on saving",
       "<filter v='uniform'/><parameters><parameter><name v='outputcolor'/><relativeTo v='0'/><paramValue>"
       "<constantValueFloat4 v='1 1 1 1'/></paramValue><note v='n'/></parameter></parameters>"},
      {"a graph's base parameter list element", "", "", "<baseParameters><note v='n'/></baseParameters>", "", "", "",
       "", "graph `G`: <baseParameters> element <note> is not supported and would be lost on saving"},
      {"a node's value inputs past the 64 read", "", "", "", "", "", [] {
         // A lambda called on the spot builds the long list inside the table.
         std::string values = "<inputValues>";
         // i runs from 0 to 64, which makes 65 inputs, v0 to v64: one more than the 64 that are
         // read.
         for (int i = 0; i < 65; ++i)
           values += "<compInputValue><identifier v='v" + std::to_string(i) + "'/><type v='256'/></compInputValue>";
         return values + "</inputValues>";
       }(), "", "graph `G`: node value inputs beyond the first 64 are not supported and would be lost on saving"},
      {"a function node's position depth", "", "", "", "", "", "", "",
       "graph `G`: function node `const_int1`: position depth other than 0 is not supported and would be lost on "
       "saving",
       "<filter v='uniform'/>" + seed_function("<GUILayout><gpos v='0 0 1'/></GUILayout>", "")},
      {"an FX-map node's position past its depth", "", "", "", "", "", "", "",
       "graph `G`: FX-map node position depth other than 0 is not supported and would be lost on saving",
       fx_map("<GUILayout><gpos v='1 2 0 4'/></GUILayout>", "")},
      {"a node parameter's relativeTo", "", "", "", "", "", "", "",
       "graph `G`: node `uniform`: parameter `outputcolor` relativeTo other than 0 is not supported and would be "
       "lost on saving",
       "<filter v='uniform'/><parameters><parameter><name v='outputcolor'/><relativeTo v='1'/><paramValue>"
       "<constantValueFloat4 v='1 1 1 1'/></paramValue></parameter></parameters>"},
      {"an input node's parameter", "", "", "", "", "", "", "",
       "graph `G`: node `input_color`: parameter `entryhint` is not supported and would be lost on saving", "", "",
       "<compInputBridge><entry v='1'/><parameters><parameter><name v='entryhint'/><relativeTo v='0'/><paramValue>"
       "<constantValueInt32 v='1'/></paramValue></parameter></parameters></compInputBridge>"},
      {"a graph's output size", "", "",
       "<baseParameters><parameter><name v='outputsize'/><relativeTo v='0'/><paramValue><constantValueInt2 v='9 9'/>"
       "</paramValue></parameter></baseParameters>",
       "", "", "", "", "graph `G`: base parameter `outputsize` is not supported and would be lost on saving"},
      {"a graph's seed relative to its parent", "", "",
       "<baseParameters><parameter><name v='randomseed'/><relativeTo v='2'/><paramValue><constantValueInt32 v='4'/>"
       "</paramValue></parameter></baseParameters>",
       "", "", "", "",
       "graph `G`: base parameter `randomseed` relativeTo other than 0 is not supported and would be lost on saving"},
      {"a graph's seed function", "", "",
       "<baseParameters>" + seed_parameter("", "") + "</baseParameters>",
       "", "", "", "", "graph `G`: base parameter `randomseed` function is not supported and would be lost on saving"},
      {"nothing", "<!-- a comment --><formatVersion v='1'/><fileUID v='0'/>", "",
       "<graphtype v='material'/>" +
           canvas("<GUIObject><type v='COMMENT'/><GUILayout><gpos v='0 0 -100'/><size v='90 90'/></GUILayout>"
                  "<GUIName v='d'/><uid v='7'/><title v='T'/><frameColor v='1 0 0 0.5'/><isTitleVisible v='1'/>"
                  "<isFrameVisible v='1'/></GUIObject><GUIObject><type v='COMMENT'/><GUILayout><gpos v='0 0 0'/>"
                  "<size v='9 9'/></GUILayout><GUIName v='c'/><isFrameVisible v='0'/></GUIObject><GUIObject>"
                  "<type v='PIN'/><GUILayout><gpos v='0 0 0'/></GUILayout><GUIName v='p'/></GUIObject>") +
           output("<attributes><label v='Out'/></attributes><usages><usage><components v='RGBA'/>"
                  "<name v=' BaseColor'/></usage></usages><group v='Material'/><channels v='2'/>",
                  "<format v='0'/><usertag v=''/>"),
       "<author v='me'/>",
       "<group v='g'/><attributes><label v='X'/></attributes><defaultWidget><name v='slider'/><options><option>"
       "<name v='step'/><value v='0.5'/></option></options></defaultWidget>",
       "<GUILayout><gpos v='0 0 0'/></GUILayout>", "<option><name v='defaultParentSize'/><value v='9x9'/></option>",
       nullptr, "<filter v='uniform'/>" + seed_function("<GUILayout><gpos v='0 0 0'/></GUILayout>", ""),
       "<paraminput><identifier v='img'/><type v='2'/><defaultWidget><name v=''/><options/></defaultWidget>"
       "<usages><usage><components v='RGBA'/><name v='height'/></usage></usages></paraminput>"},
  };
  // The second node is the output node of the graph output of uid 5 that
  // `output` declares; the third the input node of the image inputs, which
  // have no uid.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Three nodes are present in each case: 10 takes the fragment under test, 11 is an output node
    // and 12 an input node. Where a case declares no output with uid 5 or no image input, nodes 11
    // and 12 refer to nothing, and the comparison below requires that this gives no extra warning.
    const std::string file = "<package><identifier v='P'/>" + c.package + "<content>" + c.content +
                             "<graph><identifier v='G'/>" + c.graph + "<attributes>" + c.attribute +
                             "</attributes><paraminputs><paraminput><identifier v='x'/><type v='256'/>" + c.input +
                             "</paraminput>" + c.inputs + "</paraminputs><compNodes><compNode><uid v='10'/>" + c.node +
                             "<compImplementation>" +
                             (c.implementation.empty()
                                  ? "<compFilter>" + (c.filter.empty() ? "<filter v='uniform'/>" : c.filter) +
                                        "</compFilter>"
                                  : c.implementation) +
                             "</compImplementation></compNode><compNode><uid v='11'/><compImplementation>"
                             "<compOutputBridge><output v='5'/></compOutputBridge></compImplementation></compNode>"
                             "<compNode><uid v='12'/><compImplementation><compInputBridge/></compImplementation>"
                             "</compNode></compNodes><options>" +
                             c.option + "</options></graph></content></package>";
    // The variable hides the read helper for the rest of the loop body. The reader is called
    // directly because the warnings are needed along with the document.
    auto read = read_sbs_package(file, "p.sbs", {});
    ASSERT_TRUE(read) << read.error().message;
    // Whole lists are compared, so a fragment must cause its one warning and no second one from an
    // outer level that passes over the same element.
    if (c.warning)
      EXPECT_EQ(read->warnings, std::vector<std::string>{c.warning});
    else
      EXPECT_EQ(read->warnings, std::vector<std::string>{});
    // A package read only to be used (a library package) reads the same
    // and is not told what saving it would lose.
    auto used = read_sbs_package(file, "p.sbs", {}, SbsReadFor::use);
    ASSERT_TRUE(used) << used.error().message;
    EXPECT_EQ(used->warnings, std::vector<std::string>{});
    // The two modes may differ in what they report, not in the document: both have to write the
    // same text.
    EXPECT_EQ(write(used->document), write(read->document));
    // What the writer writes reads back without a warning.
    auto again = read_sbs_package(write(read->document), "p.sbs", {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->warnings, std::vector<std::string>{});
  }
}

// A wire keeps its input, its source node and output only: anything else a
// wire of the file holds is reported.
TEST(SbsSaveRoundTrip, WhatASaveWouldDropOfAWireIsReported) {
  // The argument is pasted between the connections tags, so it can hold more than a connection:
  // one case puts an element inside the connection, another puts one beside it. Node 10 is the
  // source with output uid 20, and node 11 is the output node the wire leads to.
  const auto package = [](std::string wire) {
    return "<package><identifier v='P'/><content><graph><identifier v='G'/><graphOutputs><graphoutput>"
           "<identifier v='o'/><uid v='5'/></graphoutput></graphOutputs><compNodes><compNode><uid v='10'/>"
           "<compOutputs><compOutput><uid v='20'/><comptype v='1'/></compOutput></compOutputs><compImplementation>"
           "<compFilter><filter v='uniform'/></compFilter></compImplementation></compNode><compNode><uid v='11'/>"
           "<connections>" + wire + "</connections><compImplementation><compOutputBridge><output v='5'/>"
           "</compOutputBridge></compImplementation></compNode></compNodes></graph></content></package>";
  };
  // The two reported cases also leave out connRefOutput. The wire still has to connect, and the
  // missing element gives no warning of its own, so the list holds just the one expected text.
  const std::pair<std::string, const char*> cases[] = {
      {"<connection><identifier v='inputNodeOutput'/><connRef v='10'/><connRefOutput v='20'/></connection>", nullptr},
      {"<connection><identifier v='inputNodeOutput'/><connRef v='10'/><curve v='1'/></connection>",
       "graph `G`: node connection element <curve> is not supported and would be lost on saving"},
      {"<connection><identifier v='inputNodeOutput'/><connRef v='10'/></connection><note v='n'/>",
       "graph `G`: node connections element <note> is not supported and would be lost on saving"},
  };
  for (const auto& [wire, warning] : cases) {
    SCOPED_TRACE(wire);
    auto read = read_sbs_package(package(wire), "p.sbs", {});
    ASSERT_TRUE(read) << read.error().message;
    // Both branches are spelled out as vectors because the conditional operator needs a common
    // type, and a null pointer must not reach a std::string.
    EXPECT_EQ(read->warnings, warning ? std::vector<std::string>{warning} : std::vector<std::string>{});
    // The unknown element must not cost the wire itself: one connection remains in each case.
    ASSERT_EQ(read->document.graphs.at(0).connections.size(), 1u);
    auto again = read_sbs_package(write(read->document), "p.sbs", {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->warnings, std::vector<std::string>{});
  }
}

// A curve or gradient keeps its points, and a filter olvenic does not know
// its parameters: what else the filter holds is reported.
TEST(SbsSaveRoundTrip, WhatASaveWouldDropOfAFiltersArraysIsReported) {
  // The arrays follow directly after the filter element, so for a filter the program does not know
  // they count as an ordinary element of compFilter and are reported in that form.
  const auto package = [](std::string filter, std::string arrays) {
    return "<package><identifier v='P'/><content><graph><identifier v='G'/><compNodes><compNode><uid v='10'/>"
           "<compImplementation><compFilter><filter v='" + filter + "'/>" + arrays +
           "</compFilter></compImplementation></compNode></compNodes></graph></content></package>";
  };
  // One array with one cell is enough for these cases, because the reports name the array and the
  // field, not the cell.
  const auto array = [](std::string name, std::string cells) {
    return "<paramsArrays><paramsArray><name v='" + name + "'/><uid v='3'/><paramsArrayCells>" + cells +
           "</paramsArrayCells></paramsArray></paramsArrays>";
  };
  const auto cell = [](std::string fields) {
    return "<paramsArrayCell><parameters>" + fields + "</parameters></paramsArrayCell>";
  };
  // The constant is passed as a whole element because its tag varies. The first case gives one
  // flag as constantValueBool and another as constantValueInt32 and expects both to be accepted.
  const auto field = [](std::string name, std::string constant) {
    return "<parameter><name v='" + name + "'/><paramValue>" + constant + "</paramValue></parameter>";
  };
  const std::string point = field("position", "<constantValueFloat2 v='0.5 0.5'/>");
  struct Case {
    const char* what;
    std::string filter, arrays;
    std::vector<std::string> warnings;
  };
  // The broken flags are silent when true and the locked flag when false; the opposite values are
  // reported. Cases that set one flag leave the others out, and an absent flag gives no warning.
  // An unknown filter gives two warnings, in this order: first its array as a lost element, then
  // the placeholder.
  const Case cases[] = {
      {"a curve as olvenic writes it", "curve",
       array("curveluminance", cell(point + field("isLeftBroken", "<constantValueBool v='1'/>") +
                                    field("isRightBroken", "<constantValueInt32 v='1'/>") +
                                    field("isLocked", "<constantValueBool v='0'/>"))),
       {}},
      {"a curve point's locked tangents", "curve",
       array("curveluminance", cell(point + field("isLocked", "<constantValueBool v='1'/>"))),
       {"graph `G`: parameter array `curveluminance` field `isLocked` other than false is not supported and would "
        "be lost on saving"}},
      {"a curve point's joined tangents", "curve",
       array("curveluminance", cell(point + field("isRightBroken", "<constantValueBool v='0'/>"))),
       {"graph `G`: parameter array `curveluminance` field `isRightBroken` other than true is not supported and "
        "would be lost on saving"}},
      {"a gradient key's other field", "gradient",
       array("gradientrgba", cell(point + field("opacity", "<constantValueFloat1 v='1'/>"))),
       {"graph `G`: parameter array `gradientrgba` field `opacity` is not supported and would be lost on saving"}},
      {"an array of another name", "curve", array("curvergba", cell(point)),
       {"graph `G`: parameter array `curvergba` is not supported and would be lost on saving"}},
      {"an array of a filter olvenic does not know", "futurefilter", array("curveluminance", cell(point)),
       {"graph `G`: <compFilter> element <paramsArrays> is not supported and would be lost on saving",
        "graph `G`: missing node `futurefilter` is not in Olvenic's library yet; kept as a placeholder"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = read_sbs_package(package(c.filter, c.arrays), "p.sbs", {});
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->warnings, c.warnings);
    // Read for use, only the other warnings stay (the placeholder's).
    auto used = read_sbs_package(package(c.filter, c.arrays), "p.sbs", {}, SbsReadFor::use);
    ASSERT_TRUE(used);
    // The list expected in use mode is derived from the full one by dropping the warnings that end
    // in kSbsLossSuffix. For these cases that leaves an empty list, except for futurefilter, where
    // the placeholder warning stays.
    std::vector<std::string> kept;
    for (const std::string& w : c.warnings)
      if (!w.ends_with(kSbsLossSuffix)) kept.push_back(w);
    EXPECT_EQ(used->warnings, kept);
    // The placeholder warning is about the filter and not about what a save loses, so the check
    // for a read without warnings is not made for this case.
    if (c.filter == "futurefilter") continue;
    auto again = read_sbs_package(write(read->document), "p.sbs", {});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->warnings, std::vector<std::string>{});
  }
}

// A function item's size, read from its options, is written back there;
// a function of a new graph's size writes no option.
TEST(SbsSaveRoundTrip, AFunctionKeepsItsSizeThroughASave) {
  // The loop variable is a std::string and not a character pointer, so that it can be joined into
  // the XML and compared with "10x10" by its text.
  for (const std::string size : {"9x11", "10x10"}) {
    SCOPED_TRACE(size);
    // The function has an empty paramNodes list, so it does have a body; a function item without
    // one gives a warning about the missing body.
    const PackageDocument doc =
        read("<package><identifier v='P'/><content><function><identifier v='F'/><paramValue><dynamicValue>"
             "<paramNodes/></dynamicValue></paramValue><options><option><name v='defaultParentSize'/><value v='" +
             size + "'/></option></options></function></content></package>");
    ASSERT_EQ(doc.graphs.size(), 1u);
    const std::string saved = write(doc);
    // One check serves both sizes: the option has to be present for 9x11 and absent for 10x10.
    EXPECT_EQ(saved.find("defaultParentSize") != std::string::npos, size != "10x10") << saved;
    // For 10x10 the saved file has no option, so the size must come back from the reader's default
    // and still equal the one first read.
    EXPECT_EQ(read(saved).graphs.at(0).size, doc.graphs[0].size);
  }
}

// An output's label is its node's label: the writer labels an output by its
// identifier unless its node has a label of its own.
TEST(SbsSaveRoundTrip, AGraphOutputKeepsItsLabelThroughASave) {
  // The uid 5 ties the output to node 10, the graph's one node, whose label the test looks at.
  const auto package = [](std::string attributes) {
    return "<package><identifier v='P'/><content><graph><identifier v='G'/><graphOutputs><graphoutput>"
           "<identifier v='basecolor'/><uid v='5'/>" +
           attributes +
           "</graphoutput></graphOutputs><compNodes><compNode><uid v='10'/><compImplementation><compOutputBridge>"
           "<output v='5'/></compOutputBridge></compImplementation></compNode></compNodes></graph></content>"
           "</package>";
  };
  // A label equal to the identifier says nothing new, so it reads as an empty node label, just as
  // an output without attributes does. "Base Color" differs from "basecolor" and is kept.
  const std::pair<std::string, std::string> cases[] = {
      {"<attributes><label v='Base Color'/></attributes>", "Base Color"},
      {"<attributes><label v='basecolor'/></attributes>", ""},
      {"", ""},
  };
  for (const auto& [attributes, label] : cases) {
    SCOPED_TRACE(attributes);
    const PackageDocument doc = read(package(attributes));
    ASSERT_EQ(doc.graphs.size(), 1u);
    ASSERT_EQ(doc.graphs[0].nodes.size(), 1u);
    EXPECT_EQ(doc.graphs[0].nodes[0].label, label);
    const std::string saved = write(doc);
    // An empty node label is written as the identifier, so the second and third cases save the
    // same label element. Reading that element gives the empty label again, and a further save
    // would not turn it into a label of the node's own.
    const std::string written = "<label v=\"" + (label.empty() ? std::string("basecolor") : label) + "\"/>";
    EXPECT_NE(saved.find(written), std::string::npos) << saved;
    EXPECT_EQ(read(saved).graphs[0].nodes[0].label, label);
  }
}

}  // namespace sbs_save_round_trip_test
}  // namespace olv
