/*
 * Tests edits to pattern graphs and function graphs at two levels: as operations on a plain graph
 * value, and as transactions on a Session. Edits are parsed from JSON or built as structs, applied
 * to a copy, and checked for the new graph or for the exact error text, with a refused pattern
 * edit leaving its graph unchanged. The Session tests then store an edited copy back into the
 * document, where undo history, labels and the active graph come into play. The selection tests
 * pass in ids and a clipboard and check the graph, selection and clipboard that come back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/canvas.hpp"
#include "engine/canvas_edits.hpp"
#include "engine/session.hpp"

namespace olv {
namespace canvas_edits_test {

using Ids = std::vector<std::uint32_t>;
using Slots = std::vector<std::optional<std::uint32_t>>;

// The parameter map starts empty, so a test that sets a value and resets it can expect an empty
// map again.
PatternNode pnode(std::uint32_t id, PatternNodeKind kind, Slots children, Float2 pos = {0, 0}) {
  return PatternNode{id, kind, std::move(children), {}, pos};
}

// 1 markov2 (children 2, 7), 2 passthrough (child 3), 3 passthrough, 7 passthrough; root 1.
PatternGraph tree() {
  PatternGraph g;
  // Ids and indexes part ways at the end: ids 1 to 3 sit at indexes 0 to 2, but id 7 sits at index
  // 3. The gap at 4 to 6 is what the duplicate test later fills.
  g.nodes = {pnode(1, PatternNodeKind::Markov2, {2, 7}, {100, 100}), pnode(2, PatternNodeKind::Passthrough, {3}, {110, 90}),
             pnode(3, PatternNodeKind::Passthrough, {std::nullopt}), pnode(7, PatternNodeKind::Passthrough, {std::nullopt})};
  g.root = 1;
  return g;
}

// Both results are dereferenced without a check, so the text must be valid JSON and must also
// decode to an edit. Edits that are refused when applied still have to parse here.
PatternEdit edit(std::string_view text) { return *read_json_value<PatternEdit>(*parse_json(text)); }

// Takes the graph by value, so each call works on its own copy. Use it for edits expected to fail:
// one that succeeds and changes the graph returns "ok" but also trips the equality check.
std::string failure(const PatternEdit& e, PatternGraph g) {
  const PatternGraph before = g;
  auto r = apply_pattern_edit(e, g);
  EXPECT_EQ(g, before) << "a refused edit changed the graph";
  return r ? std::string("ok") : r.error();
}

TEST(PatternEdits, ApplyToTheCopy) {
  PatternGraph g = tree();
  // Index 1 is id 2, so the free ids start in the middle of the range. The next add gets 2, the
  // lowest free id, not 8.
  g.nodes.erase(g.nodes.begin() + 1);  // ids 1, 3, 7
  EXPECT_EQ(json_text(*apply_pattern_edit(edit(R"({"action": "add", "kind": "addnode", "at": [1e9, 0]})"), g)),
            R"({"id":2})");
  g.nodes.back().position = {0, 0};
  // Every call appends one more node to the same graph and reads it from the back, so the cases
  // pile up but do not disturb each other.
  auto at = [&](std::string_view text) {
    auto r = apply_pattern_edit(edit(text), g);
    EXPECT_TRUE(r);
    return g.nodes.back().position;
  };
  // Coordinates are clamped to plus or minus 10,000,000 on each axis. This edit uses the array
  // form, while the one above uses the object form with named fields.
  EXPECT_EQ(at(R"(["add", "paramset", [1e9, -1e9]])"), (Float2{10000000, -10000000}));
  PatternGraph nan_graph;
  // Built as a struct because JSON has no way to write NaN. The NaN axis becomes 0 while the other
  // axis is clamped on its own.
  ASSERT_TRUE(apply_pattern_edit(PatternEdit{PatternEdit::Add{PatternNodeKind::Paramset,
                                                              {1e9f, std::numeric_limits<float>::quiet_NaN()}}},
                                 nan_graph));
  EXPECT_EQ(nan_graph.nodes[0].position, (Float2{10000000, 0}));
  // Snapping goes to the nearest multiple of 32, with halves rounded away from zero: 47.9 / 32 is
  // about 1.497 and gives 32, while -16 / 32 is -0.5 and gives -32.
  EXPECT_EQ(at(R"(["add", "paramset", [47.9, -16], true])"), (Float2{32, -32}));

  g = tree();
  // Id 2 is listed twice but moves once: (110 + 5, 90 - 3) is (115, 87). Applying the offset per
  // entry would give (120, 84).
  ASSERT_TRUE(apply_pattern_edit(edit(R"(["move", [2, 2], [5, -3]])"), g));
  EXPECT_EQ(g.nodes[1].position, (Float2{115, 87}));
  // This form names the child and clears the slot that holds it, here slot 0 of node 2. An id that
  // no node has, such as 99, succeeds and changes nothing.
  ASSERT_TRUE(apply_pattern_edit(edit(R"({"action": "disconnect", "node": 3})"), g));
  ASSERT_TRUE(apply_pattern_edit(edit(R"({"action": "disconnect", "node": 99})"), g));
  EXPECT_EQ(g.nodes[1].children, (Slots{std::nullopt}));
  // The arguments are parent, slot, child. Slot 1 of node 1 held 7, and connecting 3 replaces it
  // without asking for a disconnect first.
  ASSERT_TRUE(apply_pattern_edit(edit(R"(["connect", 1, 1, 3])"), g));
  EXPECT_EQ(g.nodes[0].children, (Slots{2, 3}));
  // This form names a parent and a slot. The slot is emptied, not removed, so the child in slot 1
  // keeps its position.
  ASSERT_TRUE(apply_pattern_edit(edit(R"(["disconnect", 1, 0])"), g));
  EXPECT_EQ(g.nodes[0].children, (Slots{std::nullopt, 3}));
  ASSERT_TRUE(apply_pattern_edit(edit(R"(["root", 7])"), g));
  EXPECT_EQ(g.root, 7u);
  ASSERT_TRUE(apply_pattern_edit(edit(R"(["value", 1, "switch", {"t": "bool", "v": true}])"), g));
  EXPECT_EQ(g.nodes[0].parameters.at("switch"), Value::of_bool(true));
  // A null value erases the parameter entry, so the map ends up empty instead of holding a null.
  ASSERT_TRUE(apply_pattern_edit(edit(R"(["value", 1, "switch", null])"), g));
  ASSERT_TRUE(apply_pattern_edit(edit(R"(["value", 1, "switch", null])"), g));  // nothing to reset
  EXPECT_TRUE(g.nodes[0].parameters.empty());

  // Each row runs on a fresh tree. The order of checks shows in the messages: connecting missing
  // parent 8 to missing child 9 reports the child, and only with a real child does the absent
  // parent surface, as an invalid slot. The move lists valid node 1 before missing 9, so it also
  // shows that no node moves when one id is bad.
  const std::pair<const char*, const char*> refused[] = {
      {R"(["move", [1, 9, 8], [1, 1]])", "no FX-Map node 9"},
      {R"(["connect", 1, 2, 3])", "invalid child slot"},
      {R"(["connect", 8, 0, 9])", "missing child node"},
      {R"(["connect", 8, 0, 3])", "invalid child slot"},
      {R"(["disconnect", 3, 1])", "invalid child slot"},
      {R"(["disconnect", 8, 0])", "invalid child slot"},
      {R"(["root", 8])", "missing root node"},
      {R"(["value", 8, "switch", null])", "missing FX-Map node"},
      {R"(["value", 1, "patterntype", null])", "unknown FX-Map parameter"},
  };
  for (const auto& [text, message] : refused) EXPECT_EQ(failure(edit(text), tree()), message) << text;

  PatternGraph full;
  // Exactly 4096 nodes, so the graph is full and a single add is refused.
  for (std::uint32_t id = 1; id <= 4096; ++id) full.nodes.push_back(pnode(id, PatternNodeKind::Passthrough, {std::nullopt}));
  EXPECT_EQ(failure(edit(R"(["add", "paramset", [0, 0]])"), full), "pattern graph exceeds the 4096-node limit");
}

// Graph 0 holds the FX-map as node 1 with the tree as its "pattern" parameter, and graph 1 is a
// function graph returning a constant. The tests rely on these indexes and on that node id.
Session session_with_fx_map() {
  PackageDocument doc("p");
  Graph g("g");
  (void)g.add_node("fx_map", {0, 0});
  g.find_node(1)->params.insert_or_assign("pattern", Value::of_pattern_graph(tree()));
  doc.graphs.push_back(std::move(g));
  Graph f("f");
  f.function = FunctionGraph::from_constant(Value::of_float(1));
  doc.graphs.push_back(std::move(f));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// Returns a reference into the session's document. Copy it before editing, as set_switch does, so
// that the stored graph changes only through a transaction.
const PatternGraph& stored_pattern(const Session& s) {
  return *std::as_const(s.package.document).graphs[0].find_node(1)->params.at("pattern").as_pattern_graph();
}

TEST(PatternEdits, StoreAsUndoSteps) {
  Session s = session_with_fx_map();
  // Follows the full path of an edit: copy the stored pattern, change the copy, then store the
  // whole copy as one transaction.
  auto set_switch = [&](bool on, std::optional<std::string> key) {
    PatternGraph copy = stored_pattern(s);
    ASSERT_TRUE(apply_pattern_edit(PatternEdit{PatternEdit::SetValue{1, "switch", Value::of_bool(on)}}, copy));
    // The 1 here is the FX-map node in the document graph, unlike the 1 in SetValue, which is a
    // node inside the pattern. The last member is the reply, handed back unchanged once the store
    // succeeds.
    auto r = apply_pattern_edits(s, std::move(key), PatternEditState{1, std::move(copy), Json()});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_null());
  };
  const std::string key = "pattern:0:1:value:1:switch";
  // Two stores under the same key merge into one undo step. Without a key each store is its own
  // step, so the two calls further down bring the count from 1 to 3.
  set_switch(true, key);
  set_switch(false, key);
  ASSERT_EQ(s.package.history.undo.size(), 1u);
  EXPECT_EQ(s.package.history.undo[0].label, "Edit FX-Map graph");
  set_switch(true, std::nullopt);
  set_switch(false, std::nullopt);
  EXPECT_EQ(s.package.history.undo.size(), 3u);
  // Three undos cover four stores, because the first recorded step takes back both merged ones.
  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(stored_pattern(s), tree());

  // The FX-map node gone: nothing recorded.
  auto r = apply_pattern_edits(s, std::nullopt, PatternEditState{5, tree(), Json()});
  EXPECT_EQ(r ? "" : r.error().text(), "no node 5");
  EXPECT_TRUE(s.package.history.undo.empty());
  // Undoing every step has cleared the flag, and the refused store must not set it again.
  EXPECT_FALSE(s.package.modified);

  // Function edits store at their target.
  s.package.active_graph = 1;
  const FunctionGraph edited = FunctionGraph::from_constant(Value::of_float(2));
  // The Graph target means the body of whichever graph is active, so active_graph has to be set to
  // 1 before this call.
  auto f = apply_function_edits(s, std::nullopt, FunctionEditState{{FunctionGraphTarget::Graph{}}, edited, Json(3)});
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, Json(3));
  EXPECT_EQ(*std::as_const(s.package.document).graphs[1].function, edited);
  EXPECT_EQ(s.package.history.undo.back().label, "Edit Function Graph");
  // The same target now resolves against graph 0, which has no function body of its own, so the
  // transaction is refused.
  s.package.active_graph = 0;
  auto gone = transact_function_labelled(s, "Swap links", {FunctionGraphTarget::Graph{}}, edited);
  EXPECT_EQ(gone ? "" : gone.error().text(), "`graph.function.edit`: no Function Graph is open");
}

// Reduces a command to its error text or "ok", pasting at the origin without snapping. The
// resulting graph and selection are dropped.
std::string selection_failure(const PatternGraph& g, Ids selection, std::vector<PatternNode> clip,
                              std::string_view command) {
  auto r = collect_pattern_selection(g, std::move(selection), std::move(clip), command, {0, 0}, false);
  return r ? std::string("ok") : r.error().text();
}

TEST(PatternSelection, CommandsOnTheCanvas) {
  const PatternGraph g = tree();
  // The same message covers several causes: a command that patterns do not support, an empty
  // clipboard for paste, and an empty selection for copy.
  EXPECT_EQ(selection_failure(g, {1}, {}, "edit.deleteRelink"),
            "`edit.deleteRelink`: the selection or clipboard does not support this action");
  EXPECT_EQ(selection_failure(g, {1}, {}, "edit.paste"),
            "`edit.paste`: the selection or clipboard does not support this action");
  EXPECT_EQ(selection_failure(g, {}, {}, "edit.copy"),
            "`edit.copy`: the selection or clipboard does not support this action");
  // A stale id is refused even for a plain select, but selectNone accepts it because it does not
  // use the old selection.
  EXPECT_EQ(selection_failure(g, {1, 5}, {}, "graph.select"), "`graph.select`: selection contains a missing node");
  EXPECT_EQ(selection_failure(g, {5}, {}, "edit.selectNone"), "ok");
  EXPECT_EQ(selection_failure(g, {1}, {}, "graph.node.disable"),
            "`graph.node.disable`: the selection or clipboard does not support this action");

  auto run = [&](const PatternGraph& graph, Ids selection, std::vector<PatternNode> clip, std::string_view command,
                 Float2 at = {0, 0}, bool snap = false) {
    // On failure an empty result is returned so that the test can go on. Callers that dereference
    // the graph need it to be present.
    auto r = collect_pattern_selection(graph, std::move(selection), std::move(clip), command, at, snap);
    EXPECT_TRUE(r) << command;
    return r ? *r : PatternSelectionResult{};
  };
  // Repeated ids collapse and the clipboard follows graph order, not selection order: {2, 1, 2}
  // copies nodes 1 and 2. No graph comes back, which tells the caller there is nothing to store.
  auto copied = run(g, {2, 1, 2}, {}, "edit.copy");
  EXPECT_FALSE(copied.graph);
  EXPECT_EQ(copied.clipboard, (std::vector<PatternNode>{g.nodes[0], g.nodes[1]}));
  // In a pattern, upstream climbs from child to parent (3, 2, 1) and downstream descends into the
  // children (2, 3). The starting node is included both ways.
  EXPECT_EQ(run(g, {3}, {}, "graph.selectUpstream").selection, (Ids{1, 2, 3}));
  EXPECT_EQ(run(g, {2}, {}, "graph.selectDownstream").selection, (Ids{2, 3}));
  EXPECT_EQ(run(g, {}, {}, "edit.selectAll").selection, (Ids{1, 2, 3, 7}));

  // Duplicating 1 and 2: the copy of 1 holds the copy of 2 and still 7.
  auto dup = run(g, {1, 2}, {}, "edit.duplicate");
  ASSERT_TRUE(dup.graph);
  // New ids are the lowest free ones, 4 and 5, and the copies are appended at indexes 4 and 5,
  // each shifted by 32 on both axes.
  EXPECT_EQ(dup.selection, (Ids{4, 5}));
  EXPECT_EQ(dup.graph->nodes[4].children, (Slots{5, 7}));
  EXPECT_EQ(dup.graph->nodes[4].position, (Float2{132, 132}));
  EXPECT_EQ(dup.graph->nodes[5].children, (Slots{3}));
  EXPECT_EQ(dup.graph->root, 1u);
  // Links inside the selection survive even here: the copy of 1 still points to the copy of 2, but
  // its link to 7 and the other copy's link to 3 are emptied.
  auto bare = run(g, {1, 2}, {}, "edit.duplicateWithoutLinks");
  EXPECT_EQ(bare.graph->nodes[4].children, (Slots{5, std::nullopt}));
  EXPECT_EQ(bare.graph->nodes[5].children, (Slots{std::nullopt}));

  // Pasting at (0, 0) a clipboard whose first node sat at (100, 100); slots
  // naming ids the graph lacks are emptied.
  std::vector<PatternNode> clip = {pnode(1, PatternNodeKind::Markov2, {9, 2}, {100, 100}),
                                   pnode(4, PatternNodeKind::Passthrough, {1}, {120, 120})};
  PatternGraph small;
  small.nodes = {pnode(2, PatternNodeKind::Passthrough, {std::nullopt})};
  auto pasted = run(small, {}, clip, "edit.paste", {0, 0}, true);
  EXPECT_EQ(pasted.graph->nodes[1].position, (Float2{0, 0}));
  EXPECT_EQ(pasted.graph->nodes[2].position, (Float2{32, 32}));  // (20, 20) snapped
  // Id 9 is in neither the clipboard nor the graph, so its slot is emptied. Id 2 is not in the
  // clipboard but exists in the graph, so that link is kept.
  EXPECT_EQ(pasted.graph->nodes[1].children, (Slots{std::nullopt, 2}));
  // Child 1 was in the clipboard, so the link follows it to the id its copy received.
  EXPECT_EQ(pasted.graph->nodes[2].children, (Slots{pasted.graph->nodes[1].id}));
  EXPECT_FALSE(pasted.graph->root);
  EXPECT_EQ(pasted.clipboard, clip);

  // Cut: the clipboard holds the cut nodes; deleting the root clears it and
  // empties the slots that held the deleted nodes.
  auto cut = run(g, {1, 3}, {}, "edit.cut");
  EXPECT_EQ(cut.clipboard, (std::vector<PatternNode>{g.nodes[0], g.nodes[2]}));
  ASSERT_TRUE(cut.graph);
  EXPECT_FALSE(cut.graph->root);
  EXPECT_EQ(cut.graph->nodes.size(), 2u);
  EXPECT_EQ(cut.graph->nodes[0].children, (Slots{std::nullopt}));
  EXPECT_TRUE(cut.selection.empty());

  // 4090 nodes take 6 pasted nodes, not 7.
  PatternGraph big;
  for (std::uint32_t id = 1; id <= 4090; ++id) big.nodes.push_back(pnode(id, PatternNodeKind::Passthrough, {std::nullopt}));
  // All seven entries share id 1. The limit counts entries, not distinct ids, so 4090 + 7 is too
  // many while 4090 + 6 fits exactly.
  std::vector<PatternNode> seven(7, pnode(1, PatternNodeKind::Passthrough, {std::nullopt}));
  EXPECT_EQ(selection_failure(big, {}, seven, "edit.paste"), "`edit.paste`: pattern graph exceeds the 4096-node limit");
  seven.pop_back();
  EXPECT_EQ(run(big, {}, seven, "edit.paste").graph->nodes.size(), 4096u);
}

FunctionNode fnode(std::uint32_t id, Slots inputs) {
  FunctionNode n;
  n.id = id;
  n.op = "add";
  n.inputs = std::move(inputs);
  return n;
}

TEST(FunctionSelection, DeleteRelinksAndLinksEdit) {
  // a(1) -> b(2) -> c(3) -> d(4): each node fed through its first input.
  FunctionGraph chain;
  // Node 3 also reads node 1 directly through its second input, which shows whether a deletion
  // touches inputs other than the broken one.
  chain.nodes = {fnode(1, {}), fnode(2, {1}), fnode(3, {2, 1}), fnode(4, {3})};
  chain.output = 3;
  // Each call starts from an untouched chain. The function deletes in place and must also empty
  // the selection it was given, since those ids are gone.
  auto deleted = [&](Ids selection, bool relink) {
    FunctionGraph g = chain;
    EXPECT_TRUE(delete_function_nodes(g, selection, relink));
    EXPECT_TRUE(selection.empty());
    return g;
  };
  // After the deletion index 1 is node 3. Relinking replaces its input 2 with the first input of
  // node 2, giving {1, 1}; without relinking the slot is just emptied.
  EXPECT_EQ(deleted({2}, true).nodes[1].inputs, (Slots{1, 1}));
  EXPECT_EQ(deleted({2}, false).nodes[1].inputs, (Slots{std::nullopt, 1}));
  // Relinking passes through a run of deleted nodes: 4 read 3, 3 read 2 and 2 read 1, so 4 now
  // reads 1. The output is cleared instead of being moved to a surviving node.
  FunctionGraph two = deleted({2, 3}, true);
  EXPECT_EQ(two.nodes[1].inputs, (Slots{1}));
  EXPECT_FALSE(two.output);
  Ids none;
  FunctionGraph unchanged = chain;
  EXPECT_FALSE(delete_function_nodes(unchanged, none, true));

  // Relinking is offered on function canvases and not on pattern ones. A command from outside the
  // canvas gets its own answer, distinct from being unavailable.
  EXPECT_EQ(canvas_command_availability_function(true, false, "edit.deleteRelink"), CanvasCommand::Available);
  EXPECT_EQ(canvas_command_availability_pattern(true, true, "edit.deleteRelink"), CanvasCommand::Unavailable);
  EXPECT_EQ(canvas_command_availability_function(true, true, "file.save"), CanvasCommand::NotCanvasCommand);

  Ids sel = {4};
  std::vector<FunctionNode> clip;
  ASSERT_TRUE(apply_function_selection_command(chain.nodes, sel, clip, "graph.selectUpstream"));
  EXPECT_EQ(sel, (Ids{1, 2, 3, 4}));
  sel = {1};
  ASSERT_TRUE(apply_function_selection_command(chain.nodes, sel, clip, "graph.selectDownstream"));
  EXPECT_EQ(sel, (Ids{1, 2, 3, 4}));
  // Returns false for a command that edits nodes; this call only deals with those that leave the
  // nodes alone.
  EXPECT_FALSE(apply_function_selection_command(chain.nodes, sel, clip, "edit.cut"));

  // Success is flattened to the inputs of all nodes in order, with "-" for an empty slot; the
  // untouched chain reads "1213". On an error the nodes must equal the originals.
  auto links = [&](std::vector<CanvasLink> refs, bool swap) {
    std::vector<FunctionNode> nodes = chain.nodes;
    auto r = edit_function_links(nodes, refs, swap);
    if (!r) {
      EXPECT_EQ(nodes, chain.nodes);
      return r.error();
    }
    std::string out;
    for (const FunctionNode& n : nodes)
      for (const auto& s : n.inputs) out += s ? std::to_string(*s) : "-";
    return out;
  };
  // A link is named by its reading node and input port. The sources 2 and 3 trade places, so node
  // 3 reads {3, 1} and node 4 reads {2}: "1", "31", "2".
  EXPECT_EQ(links({{3, 0}, {4, 0}}, true), "1312");
  EXPECT_EQ(links({{3, 1}}, false), "12-3");
  EXPECT_EQ(links({{3, 0}, {4, 0}, {2, 0}}, true), "select exactly two links to swap");
  EXPECT_EQ(links({}, false), "select between 1 and 4096 links");
  EXPECT_EQ(links({{3, 0}, {3, 0}}, true), "a link is listed twice");
  // The first link is valid and the second is not. The equality check in the lambda proves that
  // the valid one was not removed before the error.
  EXPECT_EQ(links({{2, 0}, {7, 2}}, false), "no link at port 2 of node 7");
}

}  // namespace canvas_edits_test
}  // namespace olv

namespace olv {
namespace canvas_edits_test {

TEST(FunctionInstances, AddToTheTargetGraph) {
  Session s = session_with_fx_map();
  s.package.active_graph = 1;
  const FunctionGraphTarget body{FunctionGraphTarget::Graph{}};
  // Two inputs and one output: the added node gets an empty slot per input and takes its type code
  // from the output, 512.
  GraphInstance instance{"", "other", {{"a", 256}, {"b", 256}}, {{"out", 512}}, {}, {}};
  auto r = transact_add_function_instance(s, body, instance, {5, 6});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(json_text(*r), R"({"id":2})");
  const FunctionNode& added = std::as_const(s.package.document).graphs[1].function->nodes.back();
  EXPECT_EQ(added.op, "instance");
  EXPECT_EQ(added.type_code, 512u);
  EXPECT_EQ(added.inputs, (Slots{std::nullopt, std::nullopt}));
  EXPECT_EQ(added.pos, (Float2{5, 6}));
  // The target is the active graph's own body, so the session selection moves to the new node.
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{2}));
  EXPECT_EQ(s.package.history.undo.back().label, "Add graph instance");

  FunctionGraph full;
  for (std::uint32_t id = 1; id <= 4096; ++id) full.nodes.push_back(fnode(id, {}));
  // Written straight into the document, so the limit is tested without building 4096 nodes through
  // commands. With 4095 nodes the same call succeeds.
  s.package.document.graphs[1].function = full;
  auto refused = transact_add_function_instance(s, body, instance, {0, 0});
  EXPECT_EQ(refused ? "" : refused.error().text(), "`graph.instance.add`: function exceeds the 4096-node limit");
  full.nodes.pop_back();
  s.package.document.graphs[1].function = full;
  EXPECT_TRUE(transact_add_function_instance(s, body, instance, {0, 0}));
  s.package.active_graph = 0;
  // The Dynamic target names a node and a parameter. Node 1 exists in graph 0 but has no function
  // for "x".
  auto gone = transact_add_function_instance(s, {FunctionGraphTarget::Dynamic{1, "x"}}, instance, {0, 0});
  EXPECT_EQ(gone ? "" : gone.error().text(), "`graph.function.edit`: missing parameter function");
}

}  // namespace canvas_edits_test
}  // namespace olv
