/*
 * Tests inserting a dot into a wire, deleting wires and swapping two wires on the three canvases:
 * ordinary node graphs, function graphs and the pattern graph inside an FX-map node. Each test
 * builds its own `session`, runs a handler on JSON arguments and inspects the resulting graph,
 * reply text and undo label. Refusals go through `refusal` or `refusal_of`, which also compare the
 * document and the number of undo steps with those before the call. Where a test goes on after a
 * good edit, it often undoes it first, so that the following cases meet the original wiring.
 */
#include "engine/commands/wire_edit_commands.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace wire_edits_test {

using Slots = std::vector<std::optional<std::uint32_t>>;

// Graph 0: 1 uniform (0, 0), 2 uniform (64, 0), 3 blend (100, 50),
// 4 blur (200, 0), 5 blur (300, 0), 6 input_value, 7 blur, 8 fx_map.
// Wires 1→3.foreground, 2→3.background, 1→3.mask, 3→4, 4→5, 6→7.
// FX-map 8: 1 paramset [2, 3, -, -], 2 passthrough [3], 3 passthrough [-].
// Graph 1, a function graph: 1, 2 const_float1, 3 add(1, 2), 4 neg(3), output 4.
Session session() {
  // The ids used by the tests come from the order of insertion, starting at 1. Adding a node
  // anywhere but at the end shifts the ids that the wires, the argument texts and the expected
  // messages rely on.
  PackageDocument doc("p");
  Graph g("g");
  // Only the first entry spells out the tuple type; the others take theirs from it.
  for (auto [def, x, y] : {std::tuple{"uniform", 0.f, 0.f}, {"uniform", 64.f, 0.f}, {"blend", 100.f, 50.f},
                           {"blur", 200.f, 0.f}, {"blur", 300.f, 0.f}, {"input_value", 0.f, 200.f},
                           {"blur", 100.f, 200.f}, {"fx_map", 0.f, 400.f}})
    (void)g.add_node(def, {x, y});
  (void)g.connect(1, "output", 3, "foreground");
  (void)g.connect(2, "output", 3, "background");
  (void)g.connect(1, "output", 3, "mask");
  (void)g.connect(3, "output", 4, "input");
  (void)g.connect(4, "output", 5, "input");
  (void)g.connect(6, "output", 7, "input");
  PatternGraph pattern;
  // A paramset has four child slots and a passthrough one. Empty slots are kept as nullopt, so a
  // child's place in the list is its port number.
  pattern.nodes = {PatternNode{1, PatternNodeKind::Paramset, {2u, 3u, std::nullopt, std::nullopt}, {}, {}},
                   PatternNode{2, PatternNodeKind::Passthrough, {3u}, {}, {}},
                   PatternNode{3, PatternNodeKind::Passthrough, {std::nullopt}, {}, {}}};
  pattern.root = 1;
  // Node 8 is the `fx_map` added last. Its pattern graph is stored as a parameter value of that
  // node and is not a graph of the document.
  g.find_node(8)->params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  doc.graphs.push_back(std::move(g));

  Graph fn("fn");
  FunctionGraph body;
  body.add_node("const_float1", {}, Value::of_float(1));
  body.add_node("const_float1", {}, Value::of_float(2));
  // The inputs name nodes by id, so `add` reads the two constants and `neg` then reads `add`,
  // which is node 3.
  const std::uint32_t ab[] = {1, 2};
  body.add_node("add", ab, std::nullopt);
  const std::uint32_t a[] = {3};
  body.add_node("neg", a, std::nullopt);
  body.output = 4;
  // Having a function body is what sets graph 1 apart from graph 0, whose nodes are in the graph
  // itself.
  fn.function = std::move(body);
  doc.graphs.push_back(std::move(fn));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

using test::args;
// Gives the reply as JSON text or the error message, so that a failed call shows its reason in the
// comparison.
std::string text(const std::expected<Json, EngineError>& r) { return r ? json_text(*r) : r.error().text(); }
const Graph& graph(const Session& s, std::size_t i = 0) { return std::as_const(s.package.document).graphs[i]; }
// Valid only while node 8 exists and holds a pattern graph, since neither pointer is checked.
const PatternGraph& pattern(const Session& s) { return *graph(s).find_node(8)->params.at("pattern").as_pattern_graph(); }

// Calls a handler that is expected to fail and returns its message. The document and the undo
// count are recorded first, so an edit that is half done, or an undo step left behind by a
// failure, is caught as well.
std::string refusal_of(Session& s, std::expected<Json, EngineError> (*handler)(Session&, const Json&), const Json& a) {
  const PackageDocument before = s.package.document;
  const std::size_t steps = s.package.history.undo.size();
  auto r = handler(s, a);
  EXPECT_FALSE(r);
  EXPECT_EQ(s.package.document, before);
  EXPECT_EQ(s.package.history.undo.size(), steps);
  // If the call succeeds after all, "ok" is returned instead of reading an error that is not
  // there, and the caller's comparison fails on it too.
  return r ? std::string("ok") : r.error().text();
}
std::string refusal(Session& s, std::expected<Json, EngineError> (*handler)(Session&, const Json&), std::string_view a) {
  return refusal_of(s, handler, args(a));
}

// A wire list of n copies of `entry`.
Json wires_of(std::size_t n, std::string_view entry, std::string_view canvas = "") {
  // The list is built as text and parsed once, which lets the tests reach the limit of 4096
  // entries without writing them out.
  std::string t = "{";
  t += canvas;
  t += "\"wires\": [";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) t += ',';
    t += entry;
  }
  return args(t + "]}");
}

TEST(InsertDot, SplitsTheWireInOneUndoStep) {
  Session s = session();
  // Something other than the dot is selected beforehand, so that the undo below has a selection to
  // bring back.
  s.package.selection = {4};
  const Graph before = graph(s);
  EXPECT_EQ(text(handle_graph_wire_insert_dot(s, args(R"({"to": 3, "toPort": "foreground", "at": [47, -16], "snapToGrid": true})"))),
            R"({"id":9})");
  const Node* dot = graph(s).find_node(9);
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->def, "dot");
  // Snapping fits a step of 32: 47 goes to 32, and -16, halfway between 0 and -32, goes to -32.
  EXPECT_EQ(dot->pos, (Float2{32, -32}));
  // One wire has become two: node 1 feeds the dot, and the dot feeds the port that node 1 fed
  // before. Node 1's other wire, into `mask`, is not part of the request.
  EXPECT_EQ(*graph(s).connection_to(3, "foreground"), (Connection{9, "output", 3, "foreground"}));
  EXPECT_EQ(*graph(s).connection_to(9, "input"), (Connection{1, "output", 9, "input"}));
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{9}));
  EXPECT_EQ(s.package.history.undo.back().label, "Insert reroute dot");
  ASSERT_TRUE(s.undo_active());
  // One undo removes the dot, both new wires and the new selection together.
  EXPECT_EQ(graph(s), before);
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{4}));

  // Without a usable `at` the dot sits halfway; `to` may be a whole float.
  for (const char* a : {R"({"to": 4.0, "toPort": "input"})", R"({"to": 4, "toPort": "input", "at": [10]})",
                        R"({"to": 4, "toPort": "input", "at": ["1", 2]})", R"({"to": 4, "toPort": "input", "at": [1e39, 2]})"}) {
    auto r = handle_graph_wire_insert_dot(s, args(a));
    ASSERT_TRUE(r) << a;
    // The wire runs from node 3 at (100, 50) to node 4 at (200, 0), so its middle is (150, 25). An
    // `at` that is too short, holds a text or does not fit a float is treated as if it were left
    // out.
    EXPECT_EQ(graph(s).find_node(*r->get("id")->as_u64())->pos, (Float2{150, 25})) << a;
    // Without this undo the next row would split the wire from the dot instead of the one from
    // node 3, and the middle would be elsewhere.
    ASSERT_TRUE(s.undo_active());
  }
  for (auto [a, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {R"({"toPort": "input"})", "`graph.wire.insertDot`: `to` is required"},
           {R"({"to": -4, "toPort": "input"})", "`graph.wire.insertDot`: `to` is required"},
           {R"({"to": 4, "toPort": 0})", "`graph.wire.insertDot`: `toPort` is required"},
           {R"({"to": 3, "toPort": "nope"})", "`graph.wire.insertDot`: no wire feeds `nope` of node 3"},
       })
    EXPECT_EQ(refusal(s, handle_graph_wire_insert_dot, a), want) << a;
}

TEST(WireDelete, NodeCanvasListsAreCheckedBeforeAnythingChanges) {
  Session s = session();
  const Graph before = graph(s);
  EXPECT_EQ(text(handle_graph_wire_delete(s, args(R"({"wires": [{"to": 3, "toPort": "foreground"}, {"to": 5, "toPort": "input"}]})"))),
            R"({"deleted":2})");
  EXPECT_EQ(graph(s).connection_to(3, "foreground"), nullptr);
  EXPECT_EQ(graph(s).connection_to(5, "input"), nullptr);
  // The session starts with six wires, and exactly the two listed are gone.
  EXPECT_EQ(graph(s).connections.size(), 4u);
  EXPECT_EQ(s.package.history.undo.back().label, "Delete links");
  ASSERT_TRUE(s.undo_active());
  // A single undo brings both wires back, so the list is one step however many wires it names.
  EXPECT_EQ(graph(s), before);

  // The count is checked before any entry is read.
  EXPECT_EQ(refusal_of(s, handle_graph_wire_delete, wires_of(4097, "null")), "`graph.wire.delete`: at most 4096 wires");
  // 4096 entries pass the count, so the error now comes from the first entry, which is null and
  // has no `to`.
  EXPECT_EQ(refusal_of(s, handle_graph_wire_delete, wires_of(4096, "null")), "`graph.wire.delete`: each wire needs `to`");
  // Unlike the dot command, which accepts 4.0 as a node id, deletion refuses 3.0. A wire listed
  // twice is an error too, rather than being counted once.
  for (auto [a, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {R"({})", "`graph.wire.delete`: `wires` is a list of {to, toPort}"},
           {R"({"wires": []})", "`graph.wire.delete`: no wire given"},
           {R"({"wires": [{"to": 3.0, "toPort": "mask"}]})", "`graph.wire.delete`: each wire needs `to`"},
           {R"({"wires": [{"to": 3}]})", "`graph.wire.delete`: each wire needs `toPort`"},
           {R"({"wires": [{"to": 7, "toPort": "nope"}]})", "`graph.wire.delete`: no wire feeds `nope` of node 7"},
           {R"({"wires": [{"to": 3, "toPort": "mask"}, {"to": 3, "toPort": "mask"}]})",
            "`graph.wire.delete`: the wire into `mask` of node 3 is listed twice"},
       })
    EXPECT_EQ(refusal(s, handle_graph_wire_delete, a), want) << a;
}

TEST(WireSwap, NodeCanvasChecksPinsTypesAndCycles) {
  Session s = session();
  EXPECT_EQ(text(handle_graph_wire_swap(s, args(R"({"wires": [{"to": 3, "toPort": "foreground"}, {"to": 3, "toPort": "background"}]})"))),
            R"({"swapped":2})");
  // A swap exchanges the sources and leaves the target ports where they are: `foreground` was fed
  // by node 1 and `background` by node 2.
  EXPECT_EQ(graph(s).connection_to(3, "foreground")->from, 2u);
  EXPECT_EQ(graph(s).connection_to(3, "background")->from, 1u);
  EXPECT_EQ(s.package.history.undo.back().label, "Swap links");
  // Puts the sources back, since the rows below are worded for the original wiring.
  ASSERT_TRUE(s.undo_active());

  // Naming the same wire twice gets the message about a shared output pin, because a wire
  // naturally starts where it starts. The type check speaks with the name of `graph.connect`, not
  // of the swap.
  for (auto [a, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {R"({"wires": 3})", "`graph.wire.swap`: wires must be a list of {to, toPort}"},
           {R"({"wires": [{"to": 3, "toPort": "mask"}]})", "`graph.wire.swap`: select exactly two links to swap"},
           {R"({"wires": [{"to": 3, "toPort": "foreground"}, {"to": 3, "toPort": "mask"}]})",
            "`graph.wire.swap`: the selected links start at the same output pin"},
           {R"({"wires": [{"to": 3, "toPort": "mask"}, {"to": 3, "toPort": "mask"}]})",
            "`graph.wire.swap`: the selected links start at the same output pin"},
           {R"({"wires": [{"to": 3.0, "toPort": "mask"}, {"to": 4, "toPort": "input"}]})", "`graph.wire.swap`: invalid node id"},
           {R"({"wires": [{"to": 3, "toPort": null}, {"to": 4, "toPort": "input"}]})", "`graph.wire.swap`: missing port"},
           {R"({"wires": [{"to": 3, "toPort": "x"}, {"to": 4, "toPort": "input"}]})", "`graph.wire.swap`: no link at port x of node 3"},
           // A value source into an image input of a blur.
           {R"({"wires": [{"to": 4, "toPort": "input"}, {"to": 7, "toPort": "input"}]})", "`graph.connect`: input `input` requires an image"},
           // 4 feeds 5 and is fed by 3: 4's source into 3 closes a loop.
           {R"({"wires": [{"to": 3, "toPort": "foreground"}, {"to": 5, "toPort": "input"}]})",
            "`graph.wire.swap`: swapping would feed node 3 into itself (a cycle)"},
           // The same pair the other way round fails at the second wire, into 3.
           {R"({"wires": [{"to": 5, "toPort": "input"}, {"to": 3, "toPort": "foreground"}]})",
            "`graph.wire.swap`: swapping would feed node 3 into itself (a cycle)"},
       })
    EXPECT_EQ(refusal(s, handle_graph_wire_swap, a), want) << a;
  // The check on its own agrees with the command: a pair with different sources can be swapped,
  // while two wires from node 1 cannot.
  EXPECT_TRUE(can_swap_wires(s, args(R"({"wires": [{"to": 3, "toPort": "foreground"}, {"to": 3, "toPort": "background"}]})")));
  EXPECT_FALSE(can_swap_wires(s, args(R"({"wires": [{"to": 3, "toPort": "foreground"}, {"to": 3, "toPort": "mask"}]})")));
}

TEST(WireEdits, FunctionCanvasLinks) {
  Session s = session();
  // A piece of JSON that names the canvas, placed right after the opening brace; it ends in a
  // comma because `wires` follows.
  const char* fn = R"("function": {"kind": "graph"}, "graph": 1, )";
  // The graph named in the canvas arguments has to be the active one. The pattern test below shows
  // the refusal when it is not.
  s.package.active_graph = 1;
  const Graph before = graph(s, 1);
  // The active graph is a function graph: no canvas argument needed.
  EXPECT_EQ(text(handle_graph_wire_delete(s, args(R"({"wires": [{"to": 3, "toPort": "+1"}]})"))), R"({"deleted":1})");
  // Ports count from 0 and may carry a plus sign, so "+1" is the second input of `add`. The slot
  // is emptied but stays in the list, which keeps the place of the other input.
  EXPECT_EQ(graph(s, 1).function->nodes[2].inputs, (Slots{1u, std::nullopt}));
  EXPECT_EQ(s.package.history.undo.back().label, "Delete links");
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(graph(s, 1), before);

  EXPECT_EQ(text(handle_graph_wire_swap(
                s, args(std::string("{") + fn + R"("wires": [{"to": 3, "toPort": "0"}, {"to": 3, "toPort": "1"}]})"))),
            R"({"swapped":2})");
  // This swap is not undone, so for the rest of the test node 3 reads node 2 first and node 1
  // second.
  EXPECT_EQ(graph(s, 1).function->nodes[2].inputs, (Slots{2u, 1u}));
  EXPECT_EQ(s.package.history.undo.back().label, "Swap links");

  // The whole port text has to be a number: a trailing space, a minus, a lone plus, an empty text
  // and a number too large are all refused alike. Port 5 is a proper number with nothing behind it
  // and gets another message. Duplicates are found after parsing, so "1" and "+1" are the same
  // link. The id 4294967296 is one more than 32 bits can hold.
  for (auto [a, want] : std::initializer_list<std::pair<std::string, const char*>>{
           {R"({"wires": [{"to": 3, "toPort": "2 "}]})", "`graph.wire.delete`: invalid link port"},
           {R"({"wires": [{"to": 3, "toPort": "-1"}]})", "`graph.wire.delete`: invalid link port"},
           {R"({"wires": [{"to": 3, "toPort": "+"}]})", "`graph.wire.delete`: invalid link port"},
           {R"({"wires": [{"to": 3, "toPort": ""}]})", "`graph.wire.delete`: invalid link port"},
           {R"({"wires": [{"to": 3, "toPort": "99999999999999999999999"}]})", "`graph.wire.delete`: invalid link port"},
           {R"({"wires": [{"to": 4294967296, "toPort": "0"}]})", "`graph.wire.delete`: invalid node id"},
           {R"({"wires": [{"to": -1, "toPort": "0"}]})", "`graph.wire.delete`: invalid node id"},
           {R"({"wires": [{"to": 3.5, "toPort": "0"}]})", "`graph.wire.delete`: invalid node id"},
           {R"({"wires": [{"to": 3}]})", "`graph.wire.delete`: missing port"},
           {R"({"wires": []})", "`graph.wire.delete`: select between 1 and 4096 links"},
           {R"({"wires": [{"to": 3, "toPort": "5"}]})", "`graph.wire.delete`: no link at port 5 of node 3"},
           {R"({"wires": [{"to": 3, "toPort": "1"}, {"to": 3, "toPort": "+1"}]})", "`graph.wire.delete`: a link is listed twice"},
           {R"({"wires": {}})", "`graph.wire.delete`: wires must be a list of {to, toPort}"},
           {R"({"function": {"kind": "graph"}, "pattern": 8, "wires": []})", "`graph selection`: specify function or pattern, not both"},
       })
    EXPECT_EQ(refusal(s, handle_graph_wire_delete, a), want) << a;
  // The limit is the same as on the node canvas, but the message says links instead of wires.
  EXPECT_EQ(refusal_of(s, handle_graph_wire_delete, wires_of(4097, "null")), "`graph.wire.delete`: at most 4096 links");
  EXPECT_EQ(refusal_of(s, handle_graph_wire_delete, wires_of(4096, "null")), "`graph.wire.delete`: invalid node id");

  // A swap whose result fails the check leaves the package alone: node 3
  // would read its own result.
  EXPECT_EQ(refusal(s, handle_graph_wire_swap, R"({"wires": [{"to": 3, "toPort": "0"}, {"to": 4, "toPort": "0"}]})"),
            "`graph.wire.swap`: function cycle at node 3");
}

TEST(WireEdits, SwapOfOneSourceOnASubCanvasKeepsBothInputs) {
  Session s = session();
  s.package.active_graph = 1;
  // Both inputs of `add` now read node 1, so exchanging them changes nothing. The node canvas
  // refuses such a pair, but here it still counts as a swap of two.
  s.package.document.graphs[1].function->nodes[2].inputs = {1u, 1u};
  const Graph before = graph(s, 1);
  auto r = apply_wire_edits(s, "graph.wire.swap", args(R"({"wires": [{"to": 3, "toPort": "0"}, {"to": 3, "toPort": "1"}]})"), true);
  // There are two layers to check: the outer one tells whether a sub-canvas took the call, and the
  // inner one whether the edit worked.
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(json_text(**r), R"({"swapped":2})");
  EXPECT_EQ(graph(s, 1), before);
  // On an ordinary graph without canvas arguments the node canvas body runs.
  s.package.active_graph = 0;
  // The empty list would be an error if it were looked at. Getting no result at all shows that the
  // call was left to the node canvas before its wires were judged.
  EXPECT_FALSE(apply_wire_edits(s, "graph.wire.delete", args(R"({"wires": []})"), false));
}

TEST(WireEdits, PatternCanvasSlotsByName) {
  Session s = session();
  EXPECT_EQ(text(handle_graph_wire_delete(s, args(R"({"pattern": 8, "wires": [{"to": 2, "toPort": "output"}]})"))),
            R"({"deleted":1})");
  // On this canvas `to` names the node that holds the child slot. Deleting at node 2 therefore
  // empties its own slot, which pointed to node 3.
  EXPECT_EQ(pattern(s).nodes[1].children, (Slots{std::nullopt}));
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(text(handle_graph_wire_swap(s, args(R"({"pattern": 8, "wires": [{"to": 1, "toPort": "output0"}, {"to": 1, "toPort": "output1"}]})"))),
            R"({"swapped":2})");
  // Children 2 and 3 trade places, and the two empty slots stay at the end.
  EXPECT_EQ(pattern(s).nodes[0].children, (Slots{3u, 2u, std::nullopt, std::nullopt}));
  ASSERT_TRUE(s.undo_active());
  // Slot `output0` of node 1 holds 2 and the slot of node 2 holds 3. After a swap node 2 would
  // have itself as its child.
  EXPECT_EQ(refusal(s, handle_graph_wire_swap, R"({"pattern": 8, "wires": [{"to": 1, "toPort": "output0"}, {"to": 2, "toPort": "output"}]})"),
            "`graph.wire.swap`: pattern cycle at node 2");
  // Slot names depend on the kind of node: a passthrough has just `output`, while a paramset has
  // numbered ones and refuses the bare name. An unknown node has no valid names at all, so it gets
  // the same message. `output3` of node 1 is a real slot but empty, hence the different wording.
  // Graph 1 is refused because graph 0 is the active one.
  for (auto [a, want] : std::initializer_list<std::pair<const char*, const char*>>{
           {R"({"pattern": 8, "wires": [{"to": 1, "toPort": "output"}]})", "`graph.wire.delete`: invalid link port"},
           {R"({"pattern": 8, "wires": [{"to": 2, "toPort": "output0"}]})", "`graph.wire.delete`: invalid link port"},
           {R"({"pattern": 8, "wires": [{"to": 2, "toPort": "Output"}]})", "`graph.wire.delete`: invalid link port"},
           {R"({"pattern": 8, "wires": [{"to": 9, "toPort": "output"}]})", "`graph.wire.delete`: invalid link port"},
           {R"({"pattern": 8, "wires": [{"to": 1, "toPort": "output3"}]})", "`graph.wire.delete`: no link at port 3 of node 1"},
           {R"({"pattern": 4, "wires": [{"to": 1, "toPort": "output3"}]})", "`graph selection`: the node is not an FX-Map"},
           {R"({"pattern": 8, "graph": 1, "wires": []})", "`graph selection`: the owning graph is no longer active"},
       })
    EXPECT_EQ(refusal(s, handle_graph_wire_delete, a), want) << a;
  // A swap reports an empty slot by the name it was given, `output2`, where deletion reports the
  // number.
  EXPECT_EQ(refusal(s, handle_graph_wire_swap, R"({"pattern": 8, "wires": [{"to": 1, "toPort": "output2"}, {"to": 2, "toPort": "output"}]})"),
            "`graph.wire.swap`: no link at port output2 of node 1");
}

}  // namespace wire_edits_test
}  // namespace olv
