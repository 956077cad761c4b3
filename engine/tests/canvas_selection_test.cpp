/*
 * Runs canvas commands against one session and compares their JSON replies or error texts, then
 * checks the document, clipboard, selection and undo history. Most tests call run_canvas_command
 * with an explicit canvas; the last one goes through the session's dispatcher, which picks the
 * canvas from the arguments or the active graph. The canvases share one stored clipboard, so a
 * copy on one affects a paste on another. Canvases embedded in a node take their selection from
 * the arguments, while the body of an active function graph uses the session's.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/canvas.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/commands/canvas_selection_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace canvas_selection_test {

using T = FunctionGraphTarget;
using Slots = std::vector<std::optional<std::uint32_t>>;

FunctionNode fnode(std::uint32_t id, Slots inputs, Float2 pos) {
  FunctionNode n;
  n.id = id;
  n.op = "add";
  n.inputs = std::move(inputs);
  n.pos = pos;
  return n;
}

// 1 -> 2 -> 3 (the output), 4 and 9 alone.
FunctionGraph chain() {
  FunctionGraph f;
  // The gap between 4 and 9 matters: new function nodes are numbered from the highest id plus one,
  // so the tests expect 10 although 5 to 8 are free.
  f.nodes = {fnode(1, {}, {0, 0}), fnode(2, {1}, {100, 0}), fnode(3, {2}, {200, 0}), fnode(4, {}, {0, 100}),
             fnode(9, {}, {0, 200})};
  f.output = 3;
  return f;
}

// Graph "Main": node 1 (blend) carries the chain as the function of
// "opacity" and a one-node function of "mode"; node 2 is an FX-map with a
// pattern of three nodes. Graph "Body" is a function graph whose body is the
// chain.
PackageDocument document() {
  // Builds an equal document on every call, so a test can compare a session after undo with a
  // fresh one.
  PackageDocument doc("p");
  Graph g("Main");
  (void)g.add_node("blend", {0, 0});
  (void)g.add_node("fx_map", {0, 0});
  g.find_node(1)->functions.insert_or_assign("opacity", chain());
  FunctionGraph single;
  // Its only node shares id 1 with the first node of the chain. The paste test uses this to show
  // that a matching id on another canvas does not bring a wire back.
  single.nodes = {fnode(1, {}, {0, 0})};
  g.find_node(1)->functions.insert_or_assign("mode", single);
  PatternGraph pattern;
  pattern.nodes = {PatternNode{1, PatternNodeKind::Markov2, {2, 3}, {}, {0, 0}},
                   PatternNode{2, PatternNodeKind::Passthrough, {std::nullopt}, {}, {10, 10}},
                   PatternNode{3, PatternNodeKind::Passthrough, {std::nullopt}, {}, {20, 20}}};
  pattern.root = 1;
  g.find_node(2)->params.insert_or_assign("pattern", Value::of_pattern_graph(std::move(pattern)));
  doc.graphs.push_back(std::move(g));
  Graph body("Body");
  body.function = chain();
  doc.graphs.push_back(std::move(body));
  return doc;
}

Session new_session() { return Session(document(), std::make_shared<SbsLibrary>()); }

using test::args;

// These targets name a node or a body but no graph, and they are resolved against the session's
// active graph. The first three need graph 0 to be active.
const CanvasTarget kOpacity = FunctionCanvas{T{T::Dynamic{1, "opacity"}}};
const CanvasTarget kMode = FunctionCanvas{T{T::Dynamic{1, "mode"}}};
const CanvasTarget kPattern = PatternCanvas{2};
// Needs active_graph to be 1, the function graph; graph 0 has no body of its own.
const CanvasTarget kBody = FunctionCanvas{T{T::Graph{}}};

// Puts reply and error into one string, so one comparison checks both the outcome and its text.
std::string run(Session& s, std::string_view id, const CanvasTarget& canvas, std::string_view arguments) {
  auto r = run_canvas_command(s, id, canvas, args(arguments));
  return r ? json_text(*r) : r.error().text();
}

// For function canvases whose target exists, since neither is checked first. The reference points
// into the document, so fetch it again after a command that changes the function.
const FunctionGraph& function_at(const Session& s, const CanvasTarget& canvas) {
  return **s.function_target_graph(std::get<FunctionCanvas>(canvas).target);
}

std::vector<std::uint32_t> ids_of(const FunctionGraph& f) {
  std::vector<std::uint32_t> out;
  for (const FunctionNode& n : f.nodes) out.push_back(n.id);
  return out;
}

TEST(CanvasSelection, SelectionCommandsChangeNoDocument) {
  Session s = new_session();
  // A selection that differs from the ids in the arguments, so a command that wrote to it by
  // mistake would show at the end.
  s.package.selection = {1};
  const PackageDocument before = s.package.document;
  // All rows start from ids 3 and 2. Plain select returns them in the given order, while the
  // upstream and downstream walks answer in graph order. Asking to add changes nothing, as an
  // embedded canvas has no earlier selection to add to.
  const std::pair<const char*, const char*> cases[] = {
      {"edit.selectAll", R"({"ids":[1,2,3,4,9],"selected":5})"},
      {"edit.selectNone", R"({"ids":[],"selected":0})"},
      {"graph.select", R"({"ids":[3,2],"selected":2})"},
      {"graph.selectUpstream", R"({"ids":[1,2,3],"selected":3})"},
      {"graph.selectDownstream", R"({"ids":[2,3],"selected":2})"},
  };
  for (const auto& [id, want] : cases) EXPECT_EQ(run(s, id, kOpacity, R"({"ids": [3, 2], "add": true})"), want) << id;
  EXPECT_EQ(run(s, "graph.selectDownstream", kOpacity, R"({"ids": [1]})"), R"({"ids":[1,2,3],"selected":3})");
  // The pattern's children lead towards the root.
  EXPECT_EQ(run(s, "edit.selectAll", kPattern, "{}"),
            R"({"ids":[1,2,3],"selected":3})");
  // A missing node is refused, except by the two commands that ignore the selection.
  EXPECT_EQ(run(s, "graph.select", kOpacity, R"({"ids": [7]})"),
            "`graph.select`: selection contains a missing node");
  EXPECT_EQ(run(s, "edit.selectNone", kPattern, R"({"ids": [7]})"), R"({"ids":[],"selected":0})");
  EXPECT_EQ(run(s, "edit.selectAll", kOpacity, R"({"ids": [7]})"), R"({"ids":[1,2,3,4,9],"selected":5})");
  EXPECT_EQ(s.package.document, before);
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{1})) << "embedded canvases keep no selection in the session";
}

TEST(CanvasSelection, CopyAndPasteRemembersTheCanvas) {
  Session s = new_session();
  // Only the start of the reply is compared, enough to tell a clip from an error text.
  EXPECT_EQ(run(s, "edit.copy", kOpacity, R"({"ids": [2, 3]})").substr(0, 8), R"({"clip":)");
  ASSERT_TRUE(s.package.canvas_clipboard);
  // Copying again replaces the stored clip. The repeated id counts once in "copied", which is 2,
  // but "selected" reports the 3 ids as they were given.
  auto reply = run_canvas_command(s, "edit.copy", kOpacity, args(R"({"ids": [3, 2, 3]})"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(json_text(*reply->get("copied")), "2");
  EXPECT_EQ(json_text(*reply->get("selected")), "3");
  // The source names the graph and the function within it. Paste compares it with the target
  // canvas to decide whether links to nodes outside the clip may be kept.
  EXPECT_EQ(json_text(*reply->get("clip")->get("source")), R"x("Main:Function({\"kind\":\"dynamic\",\"node\":1,\"parameter\":\"opacity\"})")x");
  EXPECT_TRUE(s.package.history.undo.empty());

  // Same canvas: the copy of 2 keeps its wire from 1; the copy of 3 reads the copy of 2.
  EXPECT_EQ(run(s, "edit.paste", kOpacity, R"({"at": [10, 20]})"), R"({"ids":[10,11],"selected":2})");
  const FunctionGraph& f = function_at(s, kOpacity);
  ASSERT_EQ(f.nodes.size(), 7u);
  EXPECT_EQ(f.nodes[5].inputs, (Slots{1}));
  EXPECT_EQ(f.nodes[6].inputs, (Slots{10}));
  EXPECT_EQ(f.nodes[5].pos, (Float2{10, 20}));
  // The first copied node lands on the requested point and the rest keep their offsets: node 2
  // moves from (100, 0) to (10, 20), so node 3 moves from (200, 0) to (110, 20).
  EXPECT_EQ(f.nodes[6].pos, (Float2{110, 20}));
  // Pasting a copy of the output node does not move the output to it.
  EXPECT_EQ(f.output, 3u);
  ASSERT_EQ(s.package.history.undo.size(), 1u);
  EXPECT_EQ(s.package.history.undo.back().label, "Edit Function Graph");

  // Another canvas: run as a paste without links, though node 1 exists there too.
  EXPECT_EQ(run(s, "edit.paste", kMode, "{}"), R"({"ids":[2,3],"selected":2})");
  EXPECT_EQ(function_at(s, kMode).nodes[1].inputs, (Slots{std::nullopt}));
  // The link between the two pasted nodes survives, renumbered: the copy of 3 reads the copy of 2,
  // which got id 2 here.
  EXPECT_EQ(function_at(s, kMode).nodes[2].inputs, (Slots{2}));
  // A function clip means nothing on an FX-map canvas; the failure names the effective command.
  EXPECT_EQ(run(s, "edit.paste", kPattern, "{}"),
            "`edit.pasteWithoutLinks`: the selection or clipboard does not support this action");
  // A clip given in the arguments wins over the stored one.
  EXPECT_EQ(run(s, "edit.paste", kPattern,
                R"({"clip": {"kind": "pattern", "source": "x", "nodes": [{"id": 5, "kind": "passthrough", "children": [2], "parameters": {}, "position": [0, 0]}]}})"),
            R"({"ids":[4],"selected":1})");
  const PatternGraph& pattern = **s.fx_map_pattern(2);
  // Pattern node 2 exists on this canvas, but the clip's source is a different one, so the link to
  // it is dropped.
  EXPECT_EQ(pattern.nodes.back().children, (Slots{std::nullopt}));
  EXPECT_EQ(s.package.history.undo.back().label, "Edit FX-Map graph");
}

TEST(CanvasSelection, PastePositions) {
  // An unusable position falls back to (0, 0) instead of failing the paste: too few numbers, a
  // string, or 1e39, which is beyond the float range. Snapping picks the nearest multiple of 32,
  // so 47.9 gives 32, 48.1 gives 64 and the halves at 16 and -16 move away from zero. It needs a
  // real true; the number 1 leaves it off.
  const std::pair<const char*, Float2> cases[] = {
      {R"({"at": [10]})", {0, 0}},
      {R"({"at": [1, "x"]})", {0, 0}},
      {R"({"at": [1, 1e39]})", {0, 0}},
      {R"({"at": [47.9, 48.1], "snapToGrid": true})", {32, 64}},
      {R"({"at": [16, -16], "snapToGrid": true})", {32, -32}},
      {R"({"at": [16, -16], "snapToGrid": 1})", {16, -16}},
      {R"({"at": [1e9, -1e9]})", {10000000, -10000000}},
  };
  for (const auto& [text, want] : cases) {
    // A new session per row keeps the pasted id at 10. Node 4 is the only one copied, so its final
    // position is the corrected point itself.
    Session s = new_session();
    ASSERT_EQ(run(s, "edit.copy", kOpacity, R"({"ids": [4]})").substr(0, 8), R"({"clip":)");
    ASSERT_EQ(run(s, "edit.paste", kOpacity, text), R"({"ids":[10],"selected":1})");
    EXPECT_EQ(function_at(s, kOpacity).nodes.back().pos, want) << text;
  }
}

TEST(CanvasSelection, CutDeleteAndDuplicate) {
  Session s = new_session();
  auto cut = run_canvas_command(s, "edit.cut", kOpacity, args(R"({"ids": [3]})"));
  ASSERT_TRUE(cut);
  EXPECT_EQ(json_text(*cut->get("ids")), "[]");
  EXPECT_EQ(json_text(*cut->get("selected")), "0");
  // "selected" is 0 because the cut nodes are gone, while "copied" still counts what went to the
  // clipboard.
  EXPECT_EQ(json_text(*cut->get("copied")), "1");
  EXPECT_EQ(ids_of(function_at(s, kOpacity)), (std::vector<std::uint32_t>{1, 2, 4, 9}));
  // Node 3 was the output, so cutting it leaves the function without one.
  EXPECT_EQ(function_at(s, kOpacity).output, std::nullopt);
  ASSERT_TRUE(s.package.canvas_clipboard);
  EXPECT_EQ(std::get<EmbeddedClipboard::Function>(s.package.canvas_clipboard->payload).nodes.size(), 1u);

  EXPECT_EQ(run(s, "edit.deleteRelink", kOpacity, R"({"ids": [2]})"), R"({"ids":[],"selected":0})");
  // Nodes 2 and 3 are gone by now, but 9 is still the highest id, so the copy becomes 10. It is
  // placed 32 units from the original on both axes.
  EXPECT_EQ(run(s, "edit.duplicate", kOpacity, R"({"ids": [1]})"), R"({"ids":[10],"selected":1})");
  EXPECT_EQ(function_at(s, kOpacity).nodes.back().pos, (Float2{32, 32}));
  // Cut, delete and duplicate are one undo step each, so three undos must give back the starting
  // document.
  EXPECT_EQ(s.package.history.undo.size(), 3u);
  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(s.package.document, document());

  // Duplicates keep outside wires unless told not to.
  EXPECT_EQ(run(s, "edit.duplicate", kOpacity, R"({"ids": [3]})"), R"({"ids":[10],"selected":1})");
  EXPECT_EQ(function_at(s, kOpacity).nodes.back().inputs, (Slots{2}));
  EXPECT_EQ(run(s, "edit.duplicateWithoutLinks", kOpacity, R"({"ids": [3]})"), R"({"ids":[11],"selected":1})");
  EXPECT_EQ(function_at(s, kOpacity).nodes.back().inputs, (Slots{std::nullopt}));

  EXPECT_EQ(run(s, "edit.deleteRelink", kPattern, R"({"ids": [2]})"),
            "`edit.deleteRelink`: the selection or clipboard does not support this action");
  EXPECT_EQ(run(s, "edit.duplicate", kPattern, R"({"ids": [2, 3]})"), R"({"ids":[4,5],"selected":2})");
  // Index 3 is the copy of pattern node 2, moved from (10, 10) by the same 32 units as a function
  // node.
  EXPECT_EQ((**s.fx_map_pattern(2)).nodes[3].position, (Float2{42, 42}));
}

TEST(CanvasSelection, OwnFunctionBodyUsesTheSessionSelection) {
  Session s = new_session();
  s.package.active_graph = 1;
  // This canvas is the active graph's own body, so its selection lives in the session, and
  // commands read it when the arguments give no ids.
  s.package.selection = {9, 4};
  s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Pin, 1};
  // Adding puts the given ids first and then the held ones that are not yet listed: [3, 9] onto
  // {9, 4} gives [3, 9, 4]. Selecting nodes also drops the selected annotation.
  EXPECT_EQ(run(s, "graph.select", kBody, R"({"ids": [3, 9], "add": true})"), R"({"ids":[3,9,4],"selected":3})");
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{3, 9, 4}));
  EXPECT_EQ(s.package.selected_annotation, std::nullopt);
  // Without ids the walk starts from the stored 3, 9 and 4, and only 3 has anything feeding it.
  EXPECT_EQ(run(s, "graph.selectUpstream", kBody, "{}"), R"({"ids":[1,2,3,4,9],"selected":5})");
  s.package.selection = {2};
  EXPECT_EQ(run(s, "edit.delete", kBody, "{}"), R"({"ids":[],"selected":0})");
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(ids_of(*std::as_const(s.package.document).graphs[1].function), (std::vector<std::uint32_t>{1, 3, 4, 9}));
  // Session ids are wider than the 32-bit ids of function nodes. This one must be refused: cut
  // down to 32 bits it would turn into 0.
  s.package.selection = {NodeId{1} << 40};
  EXPECT_EQ(run(s, "edit.copy", kBody, "{}"), "`graph selection`: invalid function node id");
}

TEST(CanvasSelection, NodeLimit) {
  Session s = new_session();
  FunctionGraph big;
  // One node short of the limit. The function is put straight into the document, so no undo step
  // is recorded for the setup.
  for (std::uint32_t i = 1; i <= 4095; ++i) big.nodes.push_back(fnode(i, {}, {0, 0}));
  s.package.document.graphs[0].find_node(1)->functions.insert_or_assign("opacity", big);
  const std::string two =
      R"({"clip": {"kind": "function", "source": "", "nodes": [{"id": 1, "op": "add", "inputs": [], "pos": [0, 0]}, {"id": 2, "op": "add", "inputs": [], "pos": [0, 0]}]}})";
  // 4095 + 2 passes the limit, and the paste is refused as a whole instead of adding the one node
  // that would fit. The error names the command that was actually run.
  EXPECT_EQ(run(s, "edit.paste", kOpacity, two), "`edit.pasteWithoutLinks`: function exceeds the 4096-node limit");
  EXPECT_EQ(function_at(s, kOpacity).nodes.size(), 4095u);
  // A single copy fills the last place, and 4096 is also the next id after the highest.
  EXPECT_EQ(run(s, "edit.duplicate", kOpacity, R"({"ids": [7]})"), R"({"ids":[4096],"selected":1})");
}

TEST(CanvasSelection, PastedClipsThatBreakTheGraphAreRefused) {
  Session s = new_session();
  const PackageDocument before = s.package.document;
  // Nodes wired to each other in a ring: the pasted copies keep their links.
  const std::pair<CanvasTarget, const char*> cases[] = {
      {kOpacity,
       R"({"clip": {"kind": "function", "source": "Main:x", "nodes": [{"id": 1, "op": "add", "inputs": [2, null], "pos": [0, 0]}, {"id": 2, "op": "add", "inputs": [1, null], "pos": [0, 0]}]}})"},
      {kPattern,
       R"({"clip": {"kind": "pattern", "source": "x", "nodes": [{"id": 5, "kind": "passthrough", "children": [6], "parameters": {}, "position": [0, 0]}, {"id": 6, "kind": "passthrough", "children": [5], "parameters": {}, "position": [0, 0]}]}})"},
  };
  for (const auto& [canvas, clip] : cases) {
    const std::string reply = run(s, "edit.paste", canvas, clip);
    // Checks only the command prefix and the word "cycle", so the rest of the wording can differ
    // between the two kinds of graph.
    EXPECT_TRUE(reply.starts_with("`edit.pasteWithoutLinks`: ")) << reply;
    EXPECT_NE(reply.find("cycle"), std::string::npos) << reply;
  }
  EXPECT_EQ(s.package.document, before);
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST(CanvasSelection, MalformedArgumentsChangeNothing) {
  Session s = new_session();
  const PackageDocument before = s.package.document;
  // Cut would change both the document and the clipboard, so a partial run would show in either.
  // Bad ids are reported under "graph selection" and a bad clip under the command, even though cut
  // does not paste it. An id of -1 is refused, not wrapped, and empty arguments mean an empty
  // selection here.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"ids": "x"})", "`graph selection`: invalid type: string \"x\", expected a sequence"},
      {R"({"ids": [-1]})", "`graph selection`: invalid value: integer `-1`, expected u32"},
      {R"({"ids": [1], "clip": 5})", "`edit.cut`: invalid type: integer `5`, expected internally tagged enum EmbeddedClipboard"},
      {R"({"ids": [77]})", "`edit.cut`: selection contains a missing node"},
      {R"({})", "`edit.cut`: the selection or clipboard does not support this action"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(run(s, "edit.cut", kOpacity, text), want) << text;
  EXPECT_EQ(run(s, "edit.cut", FunctionCanvas{T{T::Dynamic{1, "nothing"}}}, R"({"ids": [1]})"),
            "`graph.function.edit`: missing parameter function");
  // Node 1 exists but is a blend node, so it has no pattern to edit.
  EXPECT_EQ(run(s, "edit.cut", PatternCanvas{1}, R"({"ids": [1]})"), "`graph selection`: the node is not an FX-Map");
  // The canvas is looked up in the active graph, so an index past the end fails before the
  // selection matters.
  s.package.active_graph = 4;
  EXPECT_EQ(run(s, "edit.cut", kOpacity, R"({"ids": [1]})"), "no graph 4");
  s.package.active_graph = 0;
  EXPECT_EQ(s.package.document, before);
  EXPECT_FALSE(s.package.canvas_clipboard);
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST(CanvasSelection, EnabledWithEmptyArguments) {
  Session s = new_session();
  EXPECT_TRUE(canvas_command_enabled(s, "edit.selectAll", kOpacity));
  // The check assumes empty arguments. An embedded canvas then has no selection, so copy reads as
  // disabled although it works when ids are passed.
  EXPECT_FALSE(canvas_command_enabled(s, "edit.copy", kOpacity)) << "embedded canvases start with nothing selected";
  EXPECT_FALSE(canvas_command_enabled(s, "edit.paste", kOpacity));
  ASSERT_TRUE(run_canvas_command(s, "edit.copy", kOpacity, args(R"({"ids": [1]})")));
  // Only the kind of the stored clip counts: one copied from "opacity" can be pasted into "mode",
  // another function, but not into a pattern.
  EXPECT_TRUE(canvas_command_enabled(s, "edit.paste", kMode));
  EXPECT_FALSE(canvas_command_enabled(s, "edit.paste", kPattern));
  EXPECT_FALSE(canvas_command_enabled(s, "edit.selectAll", FunctionCanvas{T{T::Dynamic{1, "nothing"}}}));
  // A canvas that cannot be resolved reads as disabled instead of raising an error, and so does
  // the graph canvas, which these commands do not serve.
  EXPECT_FALSE(canvas_command_enabled(s, "edit.selectAll", GraphCanvas{}));
  s.package.active_graph = 1;
  s.package.selection = {2};
  // Here the session selection {2} counts, because the target is the active graph's own body.
  EXPECT_TRUE(canvas_command_enabled(s, "edit.deleteRelink", kBody));
  EXPECT_FALSE(canvas_command_enabled(s, "edit.deleteRelink", kPattern));
}

}  // namespace canvas_selection_test
}  // namespace olv

namespace olv {
namespace canvas_selection_test {

// Unlike run, this takes no canvas; the dispatcher has to find it from the arguments or the active
// graph.
std::string execute(Session& s, std::string_view id, std::string_view arguments) {
  auto r = s.execute_command(id, args(arguments));
  return r ? json_text(*r) : r.error().text();
}

// Through the dispatcher: "function" and "pattern" route a selection command
// here, as does an active function graph; its availability check is not asked.
TEST(CanvasSelection, RoutedByTheDispatcher) {
  Session s = new_session();
  // A fragment without its outer braces, so each call can add its own ids after it.
  const std::string opacity = R"("function": {"kind": "dynamic", "node": 1, "parameter": "opacity"})";
  EXPECT_EQ(execute(s, "edit.copy", "{" + opacity + R"(, "ids": [1]})").substr(0, 8), R"({"clip":)");
  // "graph" names the graph the caller believes is active. Graph 0 is active, so the mismatch with
  // 1 stops the paste before it touches another graph's node.
  EXPECT_EQ(execute(s, "edit.paste", R"({"function": {"kind": "dynamic", "node": 1, "parameter": "mode"}, "graph": 1})"),
            "`graph selection`: the owning graph is no longer active");
  EXPECT_EQ(execute(s, "edit.paste", R"({"pattern": 2})"),
            "`edit.pasteWithoutLinks`: the selection or clipboard does not support this action");
  EXPECT_EQ(execute(s, "edit.deleteRelink", R"({"pattern": 2, "ids": [2]})"),
            "`edit.deleteRelink`: the selection or clipboard does not support this action");
  EXPECT_EQ(execute(s, "edit.duplicate", "{" + opacity + R"(, "ids": [4]})"), R"({"ids":[10],"selected":1})");
  EXPECT_EQ(s.package.history.undo.back().label, "Edit Function Graph");

  // Rows are matched on the exact id, whatever else the listing returns for that query. A missing
  // row fails the test and then counts as disabled.
  auto enabled = [&](std::string_view id) {
    const Json rows = list_commands(s, id);
    for (const Json& row : *rows.if_array())
      if (*row.get("id") == Json(id)) return row.get("enabled")->bool_unchecked();
    ADD_FAILURE() << id;
    return false;
  };
  // With a function graph active, the commands reach its body without a "function" argument. The
  // selection is cleared first so that copy starts out disabled.
  s.package.active_graph = 1;
  s.package.selection.clear();
  EXPECT_TRUE(enabled("edit.selectAll"));
  EXPECT_FALSE(enabled("edit.copy"));
  EXPECT_TRUE(enabled("edit.paste")) << "a function clip is stored";
  EXPECT_EQ(execute(s, "graph.select", R"({"ids": [2]})"), R"({"ids":[2],"selected":1})");
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{2}));
  EXPECT_TRUE(enabled("edit.deleteRelink"));
  EXPECT_EQ(execute(s, "edit.deleteRelink", "{}"), R"({"ids":[],"selected":0})");
  EXPECT_EQ(ids_of(*std::as_const(s.package.document).graphs[1].function), (std::vector<std::uint32_t>{1, 3, 4, 9}));
  // Index 1 is now node 3. It read the deleted node 2, whose first input was 1, so it now reads 1.
  EXPECT_EQ(std::as_const(s.package.document).graphs[1].function->nodes[1].inputs, (Slots{1}));
}

}  // namespace canvas_selection_test
}  // namespace olv
