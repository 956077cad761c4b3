/*
 * These tests call the graph command handlers directly with a Session and parsed JSON, then
 * compare the whole reply as text and look at the session state behind it. Many start from
 * new_session(), and run() folds a handler's value or error into one string, so accepted and
 * refused arguments can sit in similar tables. Within a test the calls often share one session, so
 * a row can depend on the rows above it. The later tests move nodes into a new graph and cook
 * before and after to see that the image stays the same. Literal node ids rely on ids being handed
 * out from 1 in the order nodes are added.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/commands/graph_commands.hpp"
#include "engine/session.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace graph_commands_test {

// Graphs: 0 "Main" (X=1 -> A=2 -> B=3 -> C=4 -> Y=5 through "input" /
// "output" ports, node n at (100 n, 10 n)); 1 "Base" in Brick; 2 "Base" in
// Wood; 3 "Noise_3".
PackageDocument document() {
  PackageDocument doc("p");
  Graph main("Main");
  for (int n = 1; n <= 5; ++n) (void)main.add_node("levels", {100.0f * n, 10.0f * n});
  // The loop counter doubles as the node id, so node n feeds node n + 1 and the last pass wires 4
  // to 5.
  for (NodeId n = 1; n < 5; ++n) (void)main.connect(n, "output", n + 1, "input");
  doc.graphs.push_back(std::move(main));
  // Two graphs share the name "Base", so a plain "Base" finds neither of them; they are reached by
  // index or as "Brick/Base" and "Wood/Base". No folder list is filled in here, only the folder of
  // each graph.
  for (const char* folder : {"Brick", "Wood"}) {
    Graph base("Base");
    base.folder = folder;
    doc.graphs.push_back(std::move(base));
  }
  // The name ends in a number so that duplicating it can show the counting: the copy is "Noise_4",
  // not "Noise_3_1".
  doc.graphs.push_back(Graph("Noise_3"));
  return doc;
}

Session new_session() { return Session(document(), std::make_shared<SbsLibrary>()); }

using Handler = std::expected<Json, EngineError> (*)(Session&, const Json&);

// The parse result is dereferenced unchecked, so the arguments must be valid JSON even where their
// types are wrong. Expected replies must also match the key order of the text, for example
// "height" before "width".
std::string run(Session& s, Handler h, std::string_view arguments) {
  auto r = h(s, *parse_json(arguments));
  return r ? json_text(*r) : r.error().text();
}

// The reference points into the document's graph list, so fetch it again after a command that adds
// or removes graphs.
const Graph& graph(const Session& s, std::size_t i) { return std::as_const(s.package.document).graphs[i]; }

TEST(GraphCommands, Open) {
  Session s = new_session();
  // The selection and the 2D view node name nodes of "Main"; they are set here so that the checks
  // below can see them dropped when another graph is opened.
  s.package.selection = {2};
  s.package.view_2d.node = 2;
  // The rows run in order on one session. Once graph 3 is open, a null graph or an argument that
  // is no object keeps it, and the four refused rows leave it active too. 1.0 is refused although
  // it is whole: an index has to be written as an integer.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"graph": "Brick/Base"})", R"({"graph":1,"name":"Base"})"},
      {R"({"graph": 3})", R"({"graph":3,"name":"Noise_3"})"},
      {R"({"graph": null})", R"({"graph":3,"name":"Noise_3"})"},
      {R"([])", R"({"graph":3,"name":"Noise_3"})"},
      {R"({"graph": "Base"})", "`graph`: no graph `Base`"},
      {R"({"graph": 4})", "no graph 4"},
      {R"({"graph": 1.0})", "`graph`: `graph` is an index or a name"},
      {R"({"graph": -1})", "`graph`: `graph` is an index or a name"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(run(s, handle_graph_open, text), want) << text;
  EXPECT_EQ(s.package.active_graph, 3u);
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(s.package.view_2d.node, std::nullopt);
  EXPECT_EQ(s.package.material_assignment.graph, 3u);
  // Opening a graph counts as navigation, not as an edit, so it neither marks the package modified
  // nor adds an undo step.
  EXPECT_FALSE(s.package.modified);
  EXPECT_TRUE(s.package.history.undo.empty());

  // Without any graph there is nothing to open, yet the command still answers, with index 0 and a
  // null name.
  Session empty(PackageDocument("e"), std::make_shared<SbsLibrary>());
  EXPECT_EQ(run(empty, handle_graph_open, "{}"), R"({"graph":0,"name":null})");
}

TEST(GraphCommands, DeleteKeepsFoldersAndTheActiveGraph) {
  Session s = new_session();
  // The state is set up around the removal of index 1, which moves graph 2 to 1 and graph 3 to 2.
  // Everything that stores a graph index has to follow: the active graph goes from 2 to 1, the
  // material assignment from 3 to 2, and the extra cook result stored under 3 moves to 2 while the
  // one under 1 goes away with its graph.
  s.package.active_graph = 2;
  s.package.selection = {1};
  s.package.graph_clipboard = Clip{};
  s.package.material_assignment = MaterialAssignment{3, {}};
  s.cooked_graph = 2;
  s.extra_cook_results[1] = GraphEvaluation{};
  s.extra_cook_results[3] = GraphEvaluation{};
  EXPECT_EQ(run(s, handle_graph_delete, R"({"graph": "Brick/Base"})"), R"({"graphs":3})");
  EXPECT_EQ(graph(s, s.package.active_graph).folder, "Wood") << "the same graph stays active";
  // The folder has lost its only graph and was never listed by the fixture, so the delete itself
  // has to record it or it would vanish.
  EXPECT_NE(std::find(s.package.document.folders.begin(), s.package.document.folders.end(), "Brick"),
            s.package.document.folders.end());
  EXPECT_FALSE(s.package.graph_clipboard);
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(s.package.material_assignment.graph, 2u);
  // Unlike the other indices this one is cleared, not renumbered from 2 to 1.
  EXPECT_EQ(s.cooked_graph, std::nullopt);
  EXPECT_EQ(s.extra_cook_results.size(), 1u);
  EXPECT_TRUE(s.extra_cook_results.contains(2));
  EXPECT_EQ(s.package.history.undo.back().label, "Delete graph");
  EXPECT_TRUE(s.package.modified);

  EXPECT_EQ(run(s, handle_graph_delete, R"({"graph": "Missing"})"), "`graph`: no graph `Missing`");
  // Three graphs are left, and each delete at index 0 pulls the next one down. The first ten
  // characters are exactly the opening of a successful reply, which leaves the changing count out
  // of the comparison.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(run(s, handle_graph_delete, R"({"graph": 0})").substr(0, 10), R"({"graphs":)");
  EXPECT_TRUE(s.package.document.graphs.empty());
  EXPECT_EQ(s.package.active_graph, 0u);
  // One undo takes back only the last of the deletes, so a single graph returns.
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(s.package.document.graphs.size(), 1u);
}

TEST(GraphCommands, Duplicate) {
  Session s = new_session();
  s.package.selection = {3};
  // Without a graph argument the active one is copied, here "Main". Each copy is appended and
  // becomes active, so the later calls name their source; a second "{}" would copy the copy.
  EXPECT_EQ(run(s, handle_graph_duplicate, "{}"), R"({"graph":4})");
  EXPECT_EQ(run(s, handle_graph_duplicate, R"({"graph": "Main"})"), R"({"graph":5})");
  EXPECT_EQ(run(s, handle_graph_duplicate, R"({"graph": 3})"), R"({"graph":6})");
  EXPECT_EQ(run(s, handle_graph_duplicate, R"({"graph": "Wood/Base"})"), R"({"graph":7})");
  EXPECT_EQ(graph(s, 4).name, "Main_1");
  // "Main_1" is taken by the first copy, so the number goes up to the next free one.
  EXPECT_EQ(graph(s, 5).name, "Main_2");
  EXPECT_EQ(graph(s, 6).name, "Noise_4");
  // The copy of "Wood/Base" stays in its folder, and the numbering starts at 1 because the name
  // has no number of its own.
  EXPECT_EQ(graph(s, 7).name, "Base_1");
  EXPECT_EQ(graph(s, 7).folder, "Wood");
  // The nodes compare equal to the source's, so the connections, which refer to nodes by id, hold
  // in the copy without any renumbering.
  EXPECT_EQ(graph(s, 4).nodes, graph(s, 0).nodes);
  EXPECT_EQ(graph(s, 4).connections, graph(s, 0).connections);
  EXPECT_EQ(s.package.active_graph, 7u);
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(s.package.history.undo.size(), 4u);
  EXPECT_EQ(s.package.history.undo.back().label, "Duplicate graph");
}

TEST(GraphCommands, SizeAndFormat) {
  // Sizes are stored as powers of two, with exponents kept within 4 to 13. A width of 1000 rounds
  // down to 512 and is stored as 9; 9000 is cut to 8192, stored as 13; 5 is raised to 16, stored
  // as 4. A missing or negative height takes the width, which is why -3 gives 8192 and not 16. In
  // a `log2` array an absent or non-numeric entry keeps the current exponent, 10 in the fixture,
  // while a `log2` that is no array is passed over in favour of `width`.
  const std::tuple<const char*, const char*, Int2> sizes[] = {
      {R"({"width": 1000})", R"({"height":512,"width":512})", {9, 9}},
      {R"({"width": 300, "height": 9000})", R"({"height":8192,"width":256})", {8, 13}},
      {R"({"width": 100000, "height": -3})", R"({"height":8192,"width":8192})", {13, 13}},
      {R"({"width": 5})", R"({"height":16,"width":16})", {4, 4}},
      {R"({"width": 0.4})", R"({"height":16,"width":16})", {4, 4}},
      {R"({"width": 1e300})", R"({"height":8192,"width":8192})", {13, 13}},
      {R"({"log2": [3, 20]})", R"({"height":8192,"width":16})", {4, 13}},
      {R"({"log2": []})", R"({"height":1024,"width":1024})", {10, 10}},
      {R"({"log2": [11, "x"]})", R"({"height":1024,"width":2048})", {11, 10}},
      {R"({"log2": "x", "width": 64})", R"({"height":64,"width":64})", {6, 6}},
      {R"({"graph": "Noise_3", "width": 64})", R"({"height":64,"width":64})", {6, 6}},
  };
  for (const auto& [text, want, stored] : sizes) {
    // A new session for each row gives every one the same starting size of 1024 x 1024 and lets
    // the undo count be exactly one.
    Session s = new_session();
    EXPECT_EQ(run(s, handle_graph_size, text), want) << text;
    EXPECT_EQ(s.package.history.undo.size(), 1u) << text;
    // The row does not carry its target graph, so it is read off the argument text: graph 3 if
    // "Noise_3" is mentioned, otherwise the active graph 0.
    const Graph& g = std::string_view(text).find("Noise_3") != std::string_view::npos ? graph(s, 3) : graph(s, 0);
    EXPECT_EQ(g.size, stored) << text;
  }
  // A negative height is replaced, but a negative width is refused, since there is nothing else to
  // take the size from. A document number that matches no open package and a document that is no
  // number give different errors.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"width": -1})", "`graph.size`: `width` is required"},
      {R"({"width": "64"})", "`graph.size`: `width` is required"},
      {R"({"height": 64})", "`graph.size`: `width` is required"},
      {R"({"graph": 9, "width": 64})", "no graph 9"},
      {R"({"document": 5, "width": 64})", "`package`: The inspected package is no longer open"},
      {R"({"document": "a", "width": 64})", "`graph`: `document` must be an open document id"},
  };
  Session s = new_session();
  for (const auto& [text, want] : refused) EXPECT_EQ(run(s, handle_graph_size, text), want) << text;

  // The bare bit counts are accepted as text, with "32" meaning the float format; there is no row
  // for "f8", as eight bits are only the integer format.
  const std::pair<const char*, OutputFormat> formats[] = {
      {"u8", OutputFormat::U8}, {"8", OutputFormat::U8},   {"u16", OutputFormat::U16}, {"16", OutputFormat::U16},
      {"f16", OutputFormat::F16}, {"f32", OutputFormat::F32}, {"32", OutputFormat::F32},
  };
  for (const auto& [name, code] : formats) {
    // A successful format change has no result to report, so the reply is the JSON null.
    ASSERT_EQ(run(s, handle_graph_format, std::string(R"({"format": ")") + name + "\"}"), "null") << name;
    EXPECT_EQ(graph(s, 0).format, code) << name;
  }
  // Names are matched exactly: capital letters fail, and the number 16 is refused although the
  // text "16" is accepted.
  for (const char* text : {R"({"format": "F16"})", R"({"format": "inherit"})", R"({"format": 16})", "{}"})
    EXPECT_EQ(run(s, handle_graph_format, text), "`graph.format`: `format` is u8, u16, f16 or f32") << text;
  EXPECT_EQ(s.package.history.undo.back().label, "Output format");
}

TEST(GraphCommands, SizeOfAParkedPackage) {
  Session s = new_session();
  // Adding a package makes the new one active and parks the first, which is then reached as
  // `document` 0.
  ASSERT_TRUE(s.add_package(document(), std::nullopt));
  ASSERT_EQ(run(s, handle_graph_size, R"({"document": 0, "graph": 0, "width": 32})"), R"({"height":32,"width":32})");
  // 32 pixels are 2 to the power of 5. Both packages have the same content, so the active one
  // still being at 10 shows that the resize went to the parked package, along with its undo step
  // and modified mark.
  EXPECT_EQ(s.parked.at(0).document.graphs[0].size, (Int2{5, 5}));
  EXPECT_TRUE(s.parked.at(0).modified);
  EXPECT_EQ(s.parked.at(0).history.undo.back().label, "Graph size");
  EXPECT_EQ(graph(s, 0).size, (Int2{10, 10}));
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST(GraphCommands, SelectAlongWires) {
  Session s = new_session();
  // Each row builds on the selection left by the one before. A plain list replaces the selection
  // and keeps its duplicates, while `add` appends just the ids not yet selected: [3,3] plus 1, 3,
  // 2 gives [3,3,1,2]. A single `id` may be fractional, so 4.4 selects 4, but entries of `ids`
  // that are no non-negative integers are dropped, even 2.0. With no ids at all the selection
  // stays, whereas a list with none usable empties it.
  const std::pair<const char*, const char*> selects[] = {
      {R"({"ids": [3, 3]})", R"({"selection":[3,3]})"},
      {R"({"ids": [1, 3, 2], "add": true})", R"({"selection":[3,3,1,2]})"},
      {R"({"id": 4.4})", R"({"selection":[4]})"},
      {R"({})", R"({"selection":[4]})"},
      {R"({"ids": [2.0, "5", -1]})", R"({"selection":[]})"},
      {R"({"ids": [9]})", "`graph.select`: no node 9"},
  };
  for (const auto& [text, want] : selects) EXPECT_EQ(run(s, handle_graph_select, text), want) << text;
  EXPECT_TRUE(s.package.history.undo.empty());

  // The direction is a C++ argument and not part of the JSON, so this helper calls the function
  // itself instead of going through run().
  auto linked = [&](std::string_view text, bool upstream) {
    auto r = select_linked_nodes(s, *parse_json(text), upstream);
    return r ? json_text(*r) : r.error().text();
  };
  EXPECT_EQ(linked(R"({"ids": [3]})", true), R"({"selected":3})");
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{3, 2, 1}));
  // The starts come first in the order given, then what each walk adds. From 4 the walk finds 5;
  // from 2 it finds 3 and stops at 4, which is already selected.
  EXPECT_EQ(linked(R"({"ids": [4, 2]})", false), R"({"selected":4})");
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{4, 2, 5, 3}));
  // Node 1 has no inputs, so walking upstream selects only the start.
  EXPECT_EQ(linked(R"({"ids": [1]})", true), R"({"selected":1})");
  EXPECT_EQ(linked(R"({"ids": [7]})", false), "`graph.select`: no node 7");
  // The active index is pushed out of range by hand. The error about the graph comes even with no
  // ids to look up, so an empty list does not get round the check.
  s.package.active_graph = 9;
  EXPECT_EQ(linked(R"({"ids": []})", false), "no graph 9");
}

// A branching graph: later starts whose walks meet nodes an earlier walk
// passed through still list what they reach, in walk order.
TEST(GraphCommands, SelectUpstreamThroughSharedNodes) {
  PackageDocument doc("p");
  Graph g("G");
  for (int n = 0; n < 7; ++n) (void)g.add_node("levels", {0, 0});
  // 1 -> 3, 2 -> 3, 3 -> 4, 5 -> 6 (two inputs), 4 -> 6, 6 -> 7
  const std::tuple<NodeId, NodeId, const char*> wires[] = {{1, 3, "a"}, {2, 3, "b"}, {3, 4, "a"},
                                                           {5, 6, "a"}, {4, 6, "b"}, {6, 7, "a"}};
  for (const auto& [from, to, port] : wires) ASSERT_TRUE(g.connect(from, "output", to, port));
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  // Both starts lead the result in the given order, ahead of anything the walks find, so 7 stands
  // before 3.
  ASSERT_TRUE(select_linked_nodes(s, *parse_json(R"({"ids": [4, 7]})"), true));
  // Walk from 4: 3, then 3's inputs 1 and 2. Walk from 7: 6, then 5 (4 was walked).
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{4, 7, 3, 1, 2, 6, 5}));
}

TEST(GraphCommands, Helpers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Snapping goes to the nearest multiple of 32: 47.9 is just under one and a half steps and gives
  // 32, 48.1 is just over and gives 64, and the exact half -16 goes away from zero to -32. Values
  // that are not finite become 0, infinity included, while a finite 2e7 is limited to 10000000.
  EXPECT_EQ(sanitize_node_position(47.9f, -16.0f, true), (Float2{32, -32}));
  EXPECT_EQ(sanitize_node_position(nan, 2e7f, false), (Float2{0, 10000000}));
  EXPECT_EQ(sanitize_node_position(std::numeric_limits<float>::infinity(), 48.1f, true), (Float2{0, 64}));
}

// ---- graph.createFromSelection

Session chain_session(std::vector<NodeId> selection) {
  // The selection is written directly, since graph creation falls back to it when the arguments
  // hold no `ids`.
  Session s = new_session();
  s.package.selection = std::move(selection);
  return s;
}

// Finds a node by its "identifier" parameter, because the created input and output nodes are known
// by that text and not by a fixed id. The result is the first match, or null, and points into the
// given graph.
const Node* with_identifier(const Graph& g, std::string_view identifier) {
  for (const Node& n : g.nodes) {
    auto it = n.params.find("identifier");
    if (it != n.params.end() && it->second == Value::of_text(std::string(identifier))) return &n;
  }
  return nullptr;
}

TEST(GraphFromSelection, ChainBecomesAnInstance) {
  Session s = chain_session({2, 3, 4});
  const PackageDocument before = s.package.document;
  ASSERT_EQ(run(s, handle_graph_create_from_selection, "{}"), R"({"graph":"Sub_graph","instance":6})");
  const Graph& sub = graph(s, 4);
  EXPECT_EQ(sub.name, "Sub_graph");
  EXPECT_EQ(sub.folder, "");
  ASSERT_EQ(sub.nodes.size(), 5u);
  // Moved nodes keep their ids 2, 3 and 4, so the wires between them need no rewriting.
  EXPECT_EQ(sub.nodes[0].id, 2u);
  const Node* in = with_identifier(sub, "input_1");
  const Node* out = with_identifier(sub, "output_1");
  ASSERT_TRUE(in && out);
  EXPECT_EQ(in->def, "input_color");
  EXPECT_EQ(in->id, 6u) << "ids above the source graph's";
  // The input node sits 160 to the left of the node it feeds, at (200, 20).
  EXPECT_EQ(in->pos, (Float2{200 - 160, 20}));
  EXPECT_EQ(out->def, "output");
  EXPECT_EQ(out->params.at("usage"), Value::of_enum(9));
  // The output node goes right of the rightmost moved node: 400 + 96 + 80 = 576, at the height of
  // the topmost one.
  EXPECT_EQ(out->pos, (Float2{400 + 96 + 80, 20}));
  // The wires between moved nodes come first, then the one from the new input node 6, then the one
  // into the new output node 7.
  const std::vector<Connection> inner{{2, "output", 3, "input"}, {3, "output", 4, "input"},
                                      {6, "output", 2, "input"}, {4, "output", 7, "input"}};
  EXPECT_EQ(sub.connections, inner);

  const Graph& main = graph(s, 0);
  ASSERT_EQ(main.nodes.size(), 3u);
  const Node& instance = main.nodes.back();
  EXPECT_EQ(instance.def, "graph_instance");
  EXPECT_EQ(instance.params.at("graph"), Value::of_text("Sub_graph"));
  EXPECT_EQ(instance.pos, (Float2{200, 20}));
  // The two wires cut by the move are tied to the instance: 1 to 2 becomes 1 to its port
  // "input_1", and 4 to 5 now starts at its port "output_1". The port names are the identifiers of
  // the nodes inside.
  const std::vector<Connection> outer{{1, "output", 6, "input_1"}, {6, "output_1", 5, "input"}};
  EXPECT_EQ(main.connections, outer);
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{6}));
  // Adding the graph and replacing the nodes form a single step, so one undo restores the whole
  // document.
  ASSERT_EQ(s.package.history.undo.size(), 1u);
  EXPECT_EQ(s.package.history.undo.back().label, "Create graph from selection");
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(s.package.document, before);

  // The name is taken at the root now; a graph of that name in a folder does not count.
  ASSERT_TRUE(s.redo_active());
  // Node 5 ends the chain and could not be turned into an instance by itself. The wire to the new
  // node 7 gives it the outgoing connection that the command requires, and the instance then takes
  // the next id, 8.
  s.package.selection = {5};
  Graph other("Sub_graph");
  other.folder = "Elsewhere";
  s.package.document.graphs.push_back(other);
  (void)s.package.document.graphs[0].add_node("output", {0, 0});  // 7
  ASSERT_TRUE(s.package.document.graphs[0].connect(5, "output", 7, "input"));
  EXPECT_EQ(run(s, handle_graph_create_from_selection, "{}"), R"({"graph":"Sub_graph_1","instance":8})");
}

TEST(GraphFromSelection, SharedPortsAndFanOut) {
  PackageDocument doc("p");
  Graph g("G");
  for (int n = 0; n < 5; ++n) (void)g.add_node("blend", {0, 0});
  // 1 feeds both inputs of 2; 2 feeds 3 and 4 (outside); 5 is an output node inside.
  ASSERT_TRUE(g.connect(1, "output", 2, "source"));
  ASSERT_TRUE(g.connect(1, "output", 2, "destination"));
  ASSERT_TRUE(g.connect(2, "output", 3, "source"));
  ASSERT_TRUE(g.connect(2, "output", 4, "source"));
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  ASSERT_EQ(run(s, handle_graph_create_from_selection, R"({"ids": [2], "name": "Mix"})"),
            R"({"graph":"Mix","instance":6})");
  // Inputs are made per receiving port, so one source feeding two ports of node 2 yields two input
  // nodes. Outputs are made per sending port, so the two wires leaving node 2 share "output_1" and
  // fan out from the instance.
  const Graph& sub = graph(s, 1);
  EXPECT_TRUE(with_identifier(sub, "input_1") && with_identifier(sub, "input_2"));
  EXPECT_TRUE(with_identifier(sub, "output_1"));
  EXPECT_FALSE(with_identifier(sub, "output_2"));
  // Further input nodes are stacked 120 apart below the first.
  EXPECT_EQ(with_identifier(sub, "input_2")->pos, (Float2{-160, 120}));
  const std::vector<Connection> outer{{1, "output", 6, "input_1"}, {1, "output", 6, "input_2"},
                                      {6, "output_1", 3, "source"}, {6, "output_1", 4, "source"}};
  EXPECT_EQ(graph(s, 0).connections, outer);
}

TEST(GraphFromSelection, NodesReadingGraphInputsCookAsBefore) {
  // G: uniform (colour bound to input "tint") -> levels (its "in_low"
  // set by a function of input "low") -> output; input "unused" is read by none.
  PackageDocument doc("p");
  Graph g = eval_test::small_graph("G", 4);
  const NodeId u = test::add(g, "uniform");
  g.find_node(u)->bindings.emplace("color", "tint");
  const NodeId l = test::add(g, "levels");
  g.find_node(l)->functions.emplace("in_low", FunctionGraph::from_variable("low", TypeCode::Float4));
  const NodeId out = test::add(g, "output");
  eval_test::wire(g, u, "output", l, "input");
  eval_test::wire(g, l, "output", out, "input");
  g.exposed = {{.id = "tint", .default_value = Value::of_color({0.2f, 0.4f, 0.6f, 1.0f})},
               {.id = "low", .default_value = Value::of_float4({0.0f, 0.0f, 0.0f, 0.0f})},
               {.id = "unused", .default_value = Value::of_float(0.0f)}};
  // The value set here differs from the default of zero, so an instance that fell back to the
  // default would not receive what the moved levels node was reading.
  g.inputs.insert_or_assign("low", Value::of_float4({0.1f, 0.1f, 0.1f, 0.0f}));
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  // Cooks the active graph and reads one texel of the output node. That node is not moved and
  // keeps its id, so the same call serves before and after.
  auto shown = [&] { return eval_test::output_image(s.cook_active_graph(), out).texel(0, 0, false); };
  const auto before = shown();

  ASSERT_EQ(run(s, handle_graph_create_from_selection, R"({"ids": [1, 2]})"), R"({"graph":"Sub_graph","instance":4})");
  std::vector<std::string> passed;
  for (const ExposedParameter& e : graph(s, 1).exposed) passed.push_back(e.id);
  // Only the graph inputs that the moved nodes read are exposed again, whether through a binding
  // or inside a function, so "unused" stays behind.
  EXPECT_EQ(passed, (std::vector<std::string>{"tint", "low"}));
  const Node* instance = graph(s, 0).find_node(4);
  ASSERT_NE(instance, nullptr);
  // Each exposed input of the new graph is bound on the instance to the outer input of the same
  // name, which keeps the outer values flowing in.
  EXPECT_EQ(instance->bindings, (std::map<std::string, std::string, std::less<>>{{"low", "low"}, {"tint", "tint"}}));
  EXPECT_EQ(shown(), before);
  // The outer input still drives the moved nodes.
  s.package.document.graphs[0].inputs.insert_or_assign("tint", Value::of_color({0.8f, 0.4f, 0.6f, 1.0f}));
  // The input was changed directly and not through a command, so the session has to be told before
  // the next cook.
  s.document_changed();
  EXPECT_NE(shown(), before);
}

TEST(GraphFromSelection, Refusals) {
  const std::string bad_name =
      "`explorer`: names must be nonempty, at most 256 bytes, and contain no path separators or control characters";
  // Node 5 has nothing after it, so an instance of it would have no output. One unknown id refuses
  // the whole list, and an empty name is an error instead of falling back to the default name.
  const std::pair<const char*, std::string> cases[] = {
      {R"({"ids": [5]})",
       "`graph.createFromSelection`: the selection needs an output node or an outgoing connection before it can "
       "become an instance"},
      {R"({"ids": [3, 9]})", "`graph.createFromSelection`: no node 9"},
      {R"({"name": ""})", bad_name},
      {R"({"name": "a/b"})", bad_name},
  };
  Session s = chain_session({2});
  const PackageDocument before = s.package.document;
  for (const auto& [text, want] : cases) EXPECT_EQ(run(s, handle_graph_create_from_selection, text), want) << text;
  EXPECT_EQ(s.package.document, before);
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{2}));
  EXPECT_TRUE(s.package.history.undo.empty());
  // A number as the name is ignored.
  EXPECT_EQ(run(s, handle_graph_create_from_selection, R"({"name": 5})"), R"({"graph":"Sub_graph","instance":6})");
}

}  // namespace graph_commands_test
}  // namespace olv

namespace olv {
namespace graph_commands_test {

// Every handler of these commands, fed arguments of the wrong JSON types,
// answers with a value or an error; an error leaves the package as it was.
TEST(GraphCommands, WrongTypedArgumentsChangeNothing) {
  const Handler handlers[] = {handle_graph_open,   handle_graph_delete, handle_graph_duplicate,
                              handle_graph_size,   handle_graph_format, handle_graph_select,
                              handle_graph_create_from_selection};
  // Each text parses, so the handlers and not the parser have to cope with it. Besides wrong types
  // there are numbers far outside any index range and a name holding a zero character.
  const char* arguments[] = {
      "null", "[]", "7", R"("x")",
      R"({"graph": [], "document": {}, "ids": "x", "id": "y", "width": {}, "height": [], "log2": 3, "format": [], "name": 7, "add": 1})",
      R"({"graph": {"a": 1}, "ids": [null, -1, 1.5, {}], "width": "64", "format": null, "name": ""})",
      R"({"graph": -3, "document": -1, "id": -4, "width": null, "log2": [null, -1], "format": "u 8"})",
      R"({"graph": 1e300, "id": 1e300, "width": -1e300, "name": "a\u0000b"})",
  };
  for (Handler h : handlers) {
    for (const char* text : arguments) {
      // Some of these calls succeed and edit the document, so each pairing of handler and argument
      // gets its own session. Only errors are held to changing nothing; a success is accepted with
      // whatever reply it gives.
      Session s = new_session();
      s.package.selection = {2};
      const PackageDocument before = s.package.document;
      auto r = h(s, *parse_json(text));
      if (!r) {
        EXPECT_EQ(s.package.document, before) << text << ": " << r.error().text();
        EXPECT_TRUE(s.package.history.undo.empty()) << text;
      }
    }
  }
}

}  // namespace graph_commands_test
}  // namespace olv

namespace olv {
namespace graph_commands_test {

// Copies out the pixels of the node's first output, so the result can be compared after a later
// cook. A node that is missing, failed or has no outputs records a test failure and gives an empty
// vector; a first output that is not an image gives an empty vector without one.
std::vector<float> cooked_output(Session& s, NodeId output) {
  const GraphEvaluation& e = s.cook_active_graph();
  auto it = e.nodes.find(output);
  if (it == e.nodes.end() || it->second.error || !it->second.outputs) {
    ADD_FAILURE() << "node " << output << " did not cook"
                  << (it != e.nodes.end() && it->second.error ? ": " + *it->second.error : std::string());
    return {};
  }
  const Image* image = std::get_if<Image>(&it->second.outputs->front());
  if (image == nullptr) return {};
  return std::vector<float>(image->pixels().begin(), image->pixels().end());
}

// The instance put in place of the moved nodes cooks what they cooked.
TEST(GraphFromSelection, InstanceCooksTheSame) {
  PackageDocument doc("p");
  Graph g("G");
  g.size = {5, 5};
  (void)g.add_node("uniform", {0, 0});
  (void)g.add_node("levels", {100, 0});
  (void)g.add_node("output", {200, 0});
  g.find_node(1)->params.insert_or_assign("color", Value::of_color({0.2f, 0.4f, 0.6f, 1.0f}));
  g.find_node(2)->params.insert_or_assign("out_high", Value::of_float4({0.5f, 0.5f, 0.5f, 1.0f}));
  ASSERT_TRUE(g.connect(1, "output", 2, "input"));
  ASSERT_TRUE(g.connect(2, "output", 3, "input"));
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  const std::vector<float> before = cooked_output(s, 3);
  // Two empty results would compare equal, so this has to hold for the final comparison to mean
  // anything.
  ASSERT_FALSE(before.empty());
  // Only the levels node moves. Output node 3 stays in the outer graph under its id and is now fed
  // by instance 4.
  ASSERT_EQ(run(s, handle_graph_create_from_selection, R"({"ids": [2]})"), R"({"graph":"Sub_graph","instance":4})");
  EXPECT_EQ(cooked_output(s, 3), before);
}

}  // namespace graph_commands_test
}  // namespace olv
