/*
 * Tests copy, cut, paste, duplicate and delete on graph nodes, mostly by calling the handlers
 * directly and once through the command catalogue. A command first resolves its target nodes from
 * `ids`, `id` or the selection. Copying stores a clip in the active package, and pasting reads
 * that clip or one given as JSON, assigns new ids and rebuilds the wires. Helpers set up graphs
 * without making undo steps, so the history shows just what the commands did. Two randomised tests
 * compare the handlers with a plain loop over the graph's own methods, and another feeds them
 * damaged clips.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/document_json.hpp"
#include "core/json.hpp"
#include "engine/canvas_records.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/commands/edit_commands.hpp"
#include "engine/commands/node_arguments.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "eval/ports.hpp"

namespace olv {
namespace edit_cmds_test {

using test::args;

std::shared_ptr<const SbsLibrary> library() {
  auto lib = std::make_shared<SbsLibrary>();
  // The session gets a library that holds a single package, an otherwise empty one under the
  // functions key.
  lib->packages.emplace(std::string(kFunctionsLibraryKey), std::make_shared<const PackageDocument>("f"));
  return lib;
}

// Graph "Mat" with nodes 1..n of `def` at (100 k, 10 k).
Graph mat(int n, std::string def = "levels") {
  Graph g("Mat");
  // Ids run from 1 to n, so node 2 sits at (200, 20). With n = 0 the graph is empty, and the first
  // node added gets id 1.
  for (int k = 1; k <= n; ++k) (void)g.add_node(def, {100.0f * float(k), 10.0f * float(k)});
  return g;
}

Session session_of(std::vector<Graph> graphs) {
  PackageDocument doc("doc");
  for (Graph& g : graphs) doc.graphs.push_back(std::move(g));
  return Session(std::move(doc), library());
}

const Graph& active(const Session& s) { return std::as_const(s.package.document.graphs)[s.package.active_graph]; }
// Changes the graph directly, so neither the undo history nor the modified flag takes notice.
Graph& active_mut(Session& s) { return s.package.document.graphs[s.package.active_graph]; }

void connect(Session& s, NodeId from, NodeId to, std::string to_port = "input") {
  // A failing assertion here leaves this helper only; the calling test runs on with the wire
  // missing.
  ASSERT_TRUE(active_mut(s).connect(from, "output", to, to_port));
}

// Keeps the node ids and drops the ports, in the order of the graph's wire list.
std::vector<std::pair<NodeId, NodeId>> wires(const Graph& g) {
  std::vector<std::pair<NodeId, NodeId>> out;
  for (const Connection& c : g.connections) out.emplace_back(c.from, c.to);
  return out;
}

std::string error_text(const std::expected<Json, EngineError>& r) { return r ? std::string() : r.error().text(); }

std::vector<NodeId> ids_of(const Json& reply) {
  std::vector<NodeId> out;
  // Needs a successful reply whose `ids` is an array of unsigned numbers; anything else would
  // dereference nothing.
  for (const Json& j : *reply.get("ids")->if_array()) out.push_back(*j.as_u64());
  return out;
}

std::vector<std::string> undo_labels_of(const Session& s) { return undo_labels(s.package.history.undo); }

// ---------------------------------------------------------------------------
// Target nodes and arguments

TEST(EditTargets, IdsIdAndSelection) {
  Session s = session_of({mat(6)});
  // The selection 5, 6 is the fallback, so any row that yields it shows that its arguments were
  // ignored.
  s.package.selection = {5, 6};
  struct Case {
    const char* args;
    std::vector<NodeId> ids;
    const char* error = "";
  };
  // An `ids` array wins over `id` even when empty, keeps repeats, and drops entries that are not
  // plain unsigned integers, 2.0 included. An `ids` of another type is ignored. `id` on its own is
  // more lenient: 2.5 rounds to 3 and 1e30 saturates, and the resulting number must then name a
  // node. A negative or textual `id` falls back to the selection. With several unknown ids the
  // first one is reported.
  const Case cases[] = {
      {R"({"ids": [3, 3]})", {3, 3}},
      {R"({"ids": [2.0, -1, "4", null, 1e0]})", {}},
      {R"({"ids": [], "id": 2})", {}},
      {R"({"ids": "3"})", {5, 6}},
      {R"({"ids": "3", "id": 4})", {4}},
      {R"({"id": 2.5})", {3}},
      {R"({"id": 1.4999})", {1}},
      {R"({"id": -2})", {5, 6}},
      {R"({"id": "2"})", {5, 6}},
      {R"([1, 2])", {5, 6}},
      {"null", {5, 6}},
      {R"({"id": -0.0})", {}, "`edit.copy`: no node 0"},
      {R"({"id": 1e30})", {}, "`edit.copy`: no node 18446744073709551615"},
      {R"({"ids": [1, 9, 10]})", {}, "`edit.copy`: no node 9"},
  };
  for (const Case& c : cases) {
    auto r = target_node_ids(s, "edit.copy", args(c.args));
    // An empty error text in the table marks a row that must succeed.
    if (*c.error) {
      EXPECT_EQ(r ? std::string() : r.error().text(), c.error) << c.args;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.args << ": " << r.error().text();
    EXPECT_EQ(*r, c.ids) << c.args;
  }
  EXPECT_EQ(target_node_ids(s, "edit.delete", args(R"({"id": 7})")).error().text(), "`edit.delete`: no node 7");
  // With no active graph even an empty list of ids fails, so the graph is looked up whatever the
  // targets are.
  s.package.active_graph = 4;
  EXPECT_EQ(target_node_ids(s, "edit.copy", args(R"({"ids": []})")).error().text(), "no graph 4");
}

TEST(EditTargets, PositionAndTextArguments) {
  struct Case {
    const char* args;
    std::optional<Float2> at;
  };
  // The first two numbers are used and extra ones ignored. 1e39 is a valid JSON number but exceeds
  // the range of a float, so the whole position is dropped, not just that coordinate.
  const Case cases[] = {
      {R"({"at": [1, 2, 3]})", Float2{1, 2}},
      {R"({"at": [-5, 0.5]})", Float2{-5, 0.5f}},
      {R"({"at": [1e39, 0]})", std::nullopt},
      {R"({"at": [0, -1e39]})", std::nullopt},
      {R"({"at": [5]})", std::nullopt},
      {R"({"at": [1, "2"]})", std::nullopt},
      {R"({"at": {"x": 1, "y": 2}})", std::nullopt},
      {R"([[1, 2]])", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(position_argument(args(c.args)), c.at) << c.args;
  EXPECT_EQ(text_argument(args(R"({"label": "x"})"), "label"), "x");
  EXPECT_EQ(text_argument(args(R"({"label": 1})"), "label"), std::nullopt);
  EXPECT_EQ(text_argument(args(R"(["label"])"), "label"), std::nullopt);
}

// ---------------------------------------------------------------------------
// Copy

TEST(EditCopy, ClipHoldsTheNodesAndTheWiresIntoThem) {
  // The three wires cover the cases a copy of nodes 2 and 3 must tell apart.
  Session s = session_of({mat(4)});
  connect(s, 1, 2);  // outside into the copy
  connect(s, 2, 3);  // inside
  connect(s, 3, 4);  // from the copy to outside
  active_mut(s).find_node(3)->disabled = true;
  active_mut(s).find_node(2)->label = "two";

  auto r = handle_edit_copy(s, args(R"({"ids": [3, 2, 3]})"));
  ASSERT_TRUE(r.has_value()) << r.error().text();
  // The count follows the requested ids, repeats included, so it says 3 while the clip holds two
  // nodes.
  EXPECT_EQ(*r->get("copied"), Json(3));
  const Clip& clip = *s.package.graph_clipboard;
  ASSERT_EQ(clip.nodes.size(), 2u);
  EXPECT_EQ(clip.nodes[0].id, 2u);  // graph order, each once
  // The wire between the copied nodes goes to `connections` and the one arriving from node 1 goes
  // to `inputs`. The wire leaving for node 4 appears in neither.
  EXPECT_EQ(clip.connections, (std::vector<Connection>{{2, "output", 3, "input"}}));
  EXPECT_EQ(clip.inputs, (std::vector<Connection>{{1, "output", 2, "input"}}));
  EXPECT_EQ(clip.source_graph, "Mat");
  // Copying changes no document, so it makes no undo step and does not mark the package as
  // modified.
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_FALSE(s.package.modified);

  // The reply's clip is the JSON form: three keys; optional node keys only
  // when set.
  const JsonObject& form = *r->get("clip")->if_object();
  // The keys are nodes, connections and inputs; the name of the source graph stays in the
  // clipboard and is not part of the reply.
  ASSERT_EQ(form.size(), 3u);
  const JsonArray& nodes = *form.find("nodes")->if_array();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(*nodes[0].get("label"), Json("two"));
  EXPECT_EQ(nodes[0].get("disabled"), nullptr);
  EXPECT_EQ(nodes[1].get("label"), nullptr);
  EXPECT_EQ(*nodes[1].get("disabled"), Json(true));
  for (const char* key : {"id", "def", "pos", "base"}) EXPECT_NE(nodes[1].get(key), nullptr) << key;
  // Reading the JSON form back must give equal nodes, since a client may send this clip to paste.
  EXPECT_EQ(read_json_value<Clip>(*r->get("clip")).value().nodes, clip.nodes);
}

TEST(EditCopy, EmptyTargetsAndFailures) {
  Session s = session_of({mat(2)});
  // Selected on purpose: the unusable entries below leave an empty list, which must not fall back
  // to this node.
  s.package.selection = {1};
  auto r = handle_edit_copy(s, args(R"({"ids": [2.0, -1, "4"]})"));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(json_text(*r), R"({"clip":{"connections":[],"inputs":[],"nodes":[]},"copied":0})");

  // Fills the clipboard by hand so that the failed copy has something it could wrongly overwrite.
  s.package.graph_clipboard = Clip{{*active(s).find_node(1)}, {}, {}, "Mat"};
  const Clip before = *s.package.graph_clipboard;
  EXPECT_EQ(error_text(handle_edit_copy(s, args(R"({"ids": [1, 9]})"))), "`edit.copy`: no node 9");
  EXPECT_EQ(s.package.graph_clipboard, before);
}

TEST(EditCopy, EachPackageHasItsOwnClipboard) {
  Session s = session_of({mat(2)});
  ASSERT_TRUE(handle_edit_copy(s, args(R"({"id": 1})")));
  PackageDocument other("other");
  other.graphs.push_back(mat(1));
  // The new package becomes active with an empty clipboard, while the copied node stays with the
  // first package, where it is found again after switching back.
  ASSERT_TRUE(s.add_package(std::move(other), std::nullopt));
  EXPECT_EQ(error_text(handle_edit_paste(s, Json())), "`edit.paste`: the clipboard is empty");
  ASSERT_TRUE(s.activate_package(0));
  EXPECT_TRUE(handle_edit_paste(s, Json()).has_value());
}

// ---------------------------------------------------------------------------
// Paste and duplicate

std::vector<Float2> positions_of(const Session& s, const std::vector<NodeId>& ids) {
  std::vector<Float2> out;
  // Each id must exist in the active graph, as the lookup result is dereferenced unchecked.
  for (NodeId id : ids) out.push_back(active(s).find_node(id)->pos);
  return out;
}

TEST(EditPaste, PlacesTheClip) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<Float2> from;
    const char* args;
    std::vector<Float2> to;
  };
  // With a valid `at`, the clip's smallest x and y move there: the corner of the first row is
  // (100, 10), so (100, 50) lands on (0, 40). Otherwise nodes shift by 40 each way. Snapping
  // follows the shift: 10 becomes 50, then 64. `snapToGrid` needs a real `true`; 1 leaves 50. In
  // the sixth row 20000000 is cut to 10000000. In the last row NaN does not count towards the
  // corner, which is (7, 5), and itself ends up as 0.
  const Case cases[] = {
      {{{100, 50}, {300, 10}}, R"({"at": [0, 0]})", {{0, 40}, {200, 0}}},
      {{{100, 50}, {300, 10}}, R"({"at": [0]})", {{140, 90}, {340, 50}}},
      {{{10, 10}}, R"({"snapToGrid": true})", {{64, 64}}},
      {{{10, 10}}, R"({"snapToGrid": 1})", {{50, 50}}},
      {{{-88, 8}}, R"({"snapToGrid": true})", {{-64, 64}}},  // -48 and 48: halves away from zero
      {{{19999960, 0}}, "{}", {{10000000, 40}}},
      {{{kNan, 5}, {7, 9}}, R"({"at": [1, 1]})", {{0, 1}, {1, 5}}},
  };
  for (const Case& c : cases) {
    Session s = session_of({mat(0)});
    Clip clip;
    for (std::size_t k = 0; k < c.from.size(); ++k) {
      Node& n = clip.nodes.emplace_back();
      n.id = k + 1;
      n.def = "levels";
      n.pos = c.from[k];
    }
    // The clip goes straight into the clipboard, as some positions, such as NaN, cannot be written
    // in JSON.
    s.package.graph_clipboard = clip;
    auto r = handle_edit_paste(s, args(c.args));
    ASSERT_TRUE(r.has_value()) << c.args << ": " << r.error().text();
    EXPECT_EQ(positions_of(s, ids_of(*r)), c.to) << c.args;
  }
}

TEST(EditPaste, RefusedClipsChangeNothing) {
  Session s = session_of({mat(2)});
  std::string many = R"({"clip": {"nodes": [)";
  // The loop includes its upper bound and so writes 10001 nodes.
  for (int k = 0; k <= 10000; ++k) many += std::string(k ? "," : "") + R"({"id": 1, "def": "levels", "pos": [0, 0]})";
  many += R"(], "connections": [], "inputs": []}})";
  struct Case {
    std::string args;
    const char* error;
  };
  // A `clip` key that is present is used even when `null`, with no fallback to the clipboard, and
  // a string holding JSON is not parsed. A clip may also be an array, but then it needs exactly
  // three elements.
  const Case cases[] = {
      {"{}", "`edit.paste`: the clipboard is empty"},
      {R"({"clip": null})", "`edit.paste`: bad clip: invalid type: null, expected struct Clip"},
      {R"({"clip": "{\"nodes\": []}"})",
       R"(`edit.paste`: bad clip: invalid type: string "{\"nodes\": []}", expected struct Clip)"},
      {R"({"clip": [[], []]})", "`edit.paste`: bad clip: invalid length 2, expected struct Clip with 3 elements"},
      {R"({"clip": [[], [], [], []]})", "`edit.paste`: bad clip: invalid length 4, expected fewer elements in array"},
      {R"({"clip": {"nodes": [], "connections": []}})", "`edit.paste`: bad clip: missing field `inputs`"},
      {R"({"clip": {"nodes": [{"id": 1, "pos": [0, 0]}], "connections": [], "inputs": []}})",
       "`edit.paste`: bad clip: missing field `def`"},
      {many, "`edit.paste`: too many nodes"},
  };
  const Graph before = active(s);
  for (const Case& c : cases) {
    EXPECT_EQ(error_text(handle_edit_paste(s, args(c.args))), c.error);
    EXPECT_EQ(active(s), before);
    EXPECT_TRUE(s.package.history.undo.empty());
  }
  // The clip is a valid empty one, so the closed package is the sole reason for the refusal.
  s.package_open = false;
  EXPECT_EQ(error_text(handle_edit_paste(s, args(R"({"clip": [[], [], []]})"))), "`edit`: no package is open");
}

TEST(EditPaste, IdsFollowTheOldIds) {
  Session s = session_of({mat(2)});
  const NodeId n = active(s).nextId;
  // Both the clip and its first node use the positional form, a list instead of named fields.
  auto r = handle_edit_paste(s, args(R"({"clip": [[[7, "levels", null, "", [0, 0]], {"id": 3, "def": "blur", "pos": [0, 0]}], [], []]})"));
  ASSERT_TRUE(r.has_value());
  // New ids are given out in clip order, so old node 7, a `levels`, gets n and old node 3 gets n +
  // 1. The reply lists them by ascending old id, 3 before 7, which turns them round. The selection
  // uses the same order.
  EXPECT_EQ(ids_of(*r), (std::vector<NodeId>{n + 1, n}));
  EXPECT_EQ(active(s).find_node(n)->def, "levels");
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{n + 1, n}));

  // Two nodes with old id 5: both are inserted, wires and the reply name
  // the second.
  const NodeId m = active(s).nextId;
  r = handle_edit_paste(s, args(R"({"clip": [[{"id": 5, "def": "levels", "pos": [0, 0]}, {"id": 5, "def": "blur", "pos": [0, 0]},
                                                         {"id": 6, "def": "levels", "pos": [0, 0]}],
                                              [[5, "output", 6, "input"]], []]})"));
  ASSERT_TRUE(r.has_value());
  // The nodes become m, m + 1 and m + 2. Old id 5 is taken over by its second owner, so m exists
  // in the graph but is missing from the reply.
  EXPECT_EQ(ids_of(*r), (std::vector<NodeId>{m + 1, m + 2}));
  EXPECT_NE(active(s).find_node(m), nullptr);
  EXPECT_EQ(wires(active(s)).back(), (std::pair<NodeId, NodeId>{m + 1, m + 2}));

  // An empty clip still makes an undo step and empties the selection.
  r = handle_edit_paste(s, args(R"({"clip": [[], [[1, "output", 2, "input"]], []]})"));
  ASSERT_TRUE(r.has_value());
  // The wire names nodes the clip does not hold and is dropped without an error.
  EXPECT_EQ(json_text(*r), R"({"ids":[]})");
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(undo_labels_of(s), (std::vector<std::string>{"Paste", "Paste", "Paste"}));
}

// Copy 1 -> 2 where 1 is fed by 9 from outside.
Session fed_pair() {
  Graph g = mat(9);
  // The folder makes this graph's path `lib/Mat`, which is what tells it from the second graph of
  // the same name.
  g.folder = "lib";
  Session s = session_of({g, mat(9)});  // the same name at the root
  connect(s, 9, 1);
  connect(s, 1, 2);
  // The clip gets the wire from 1 to 2 as a connection and the one from 9 to 1 as an input.
  EXPECT_TRUE(handle_edit_copy(s, args(R"({"ids": [1, 2]})")));
  return s;
}

TEST(EditPaste, RelinksOnlyIntoTheGraphCopiedFrom) {
  struct Case {
    std::size_t graph;
    const char* command;
    const char* args;
    bool relinked;
  };
  // `withoutLinks` needs a real `true`; the string "true" has no effect. Nor can `false` bring the
  // links back for the commands that leave them out by name. Pasting into the other graph keeps
  // the inner wire but drops the outer one, since node 9 there is a different node.
  const Case cases[] = {
      {0, "paste", "{}", true},
      {0, "paste", R"({"withoutLinks": true})", false},
      {0, "paste", R"({"withoutLinks": "true"})", true},
      {0, "pasteWithoutLinks", "{}", false},
      {0, "pasteWithoutLinks", R"({"withoutLinks": false})", false},
      {1, "paste", "{}", false},  // "Mat" at the root, not "lib/Mat"
      {0, "duplicate", R"({"ids": [1, 2]})", true},
      {0, "duplicate", R"({"ids": [1, 2], "withoutLinks": true})", false},
      {0, "duplicateWithoutLinks", R"({"ids": [1, 2]})", false},
      {0, "duplicateWithoutLinks", R"({"ids": [1, 2], "withoutLinks": false})", false},
  };
  for (const Case& c : cases) {
    // A fresh session per row, so the copies get the ids 10 and 11 each time.
    Session s = fed_pair();
    s.package.active_graph = c.graph;
    const std::string cmd = c.command;
    auto r = cmd == "paste"               ? handle_edit_paste(s, args(c.args))
             : cmd == "pasteWithoutLinks" ? handle_edit_paste_without_links(s, args(c.args))
             : cmd == "duplicate"         ? handle_edit_duplicate(s, args(c.args))
                                          : handle_edit_duplicate_without_links(s, args(c.args));
    ASSERT_TRUE(r.has_value()) << cmd << " " << c.args << ": " << r.error().text();
    const NodeId a = 10, b = 11;
    EXPECT_EQ(ids_of(*r), (std::vector<NodeId>{a, b}));
    auto w = wires(active(s));
    // The wire inside the copy must survive in each row; `withoutLinks` concerns wires from
    // outside.
    EXPECT_NE(std::ranges::find(w, std::pair<NodeId, NodeId>{a, b}), w.end()) << cmd << " " << c.args;
    EXPECT_EQ(std::ranges::find(w, std::pair<NodeId, NodeId>{9, a}) != w.end(), c.relinked) << cmd << " " << c.args;
    EXPECT_EQ(s.package.selection, (std::vector<NodeId>{a, b}));
  }
}

TEST(EditDuplicate, IgnoresAtAndShiftsBy40) {
  Session s = session_of({mat(2)});
  auto r = handle_edit_duplicate(s, args(R"({"id": 2, "at": [0, 0], "snapToGrid": false})"));
  ASSERT_TRUE(r.has_value());
  // Node 2 stands at (200, 20), so the copy lands at (240, 60), and the `at` argument is ignored.
  EXPECT_EQ(positions_of(s, ids_of(*r)), (std::vector<Float2>{{240, 60}}));
  EXPECT_EQ(undo_labels_of(s), (std::vector<std::string>{"Duplicate"}));
  // Duplicating does not go through the package's clipboard, so an earlier copy would still be
  // there to paste.
  EXPECT_FALSE(s.package.graph_clipboard.has_value());
  EXPECT_EQ(error_text(handle_edit_duplicate(s, args(R"({"ids": [9]})"))), "`edit.duplicate`: no node 9");
}

// Wires of a clip read from JSON may repeat inputs, loop and close cycles:
// the result is what adding them one by one with Graph::connect gives.
TEST(EditPaste, WiresAsConnectAddsThemOneByOne) {
  // The fixed seed makes each run use the same clips, so a reported round number can be
  // reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int n = 2 + int(rng() % 11);
    const int w = int(rng() % 30);
    JsonArray nodes, connections, inputs;
    for (int k = 0; k < n; ++k) nodes.push_back(args(R"({"id": )" + std::to_string(k) + R"(, "def": "blend", "pos": [0, 0]})"));
    const char* ports[] = {"foreground", "background", "mask"};
    for (int k = 0; k < w; ++k) {
      const std::string port = ports[rng() % 3];
      // The source id may be n, one past the last node of the clip, while the target is always a
      // node of the clip. With three ports and up to 29 wires, repeated inputs are frequent.
      connections.push_back(args("[" + std::to_string(rng() % (n + 1)) + R"(, "output", )" +
                                 std::to_string(rng() % n) + R"(, ")" + port + R"("])"));
    }
    Session s = session_of({mat(0)});
    Graph reference = active(s);
    std::vector<NodeId> made;
    // Nodes are added in clip order to an equal empty graph, so their ids match those the paste
    // gives out and the wire lists can be compared directly.
    for (int k = 0; k < n; ++k) made.push_back(*reference.add_node("blend", {40, 40}));
    for (const Json& c : connections) {
      const auto& a = *c.if_array();
      const NodeId from = *a[0].as_u64(), to = *a[2].as_u64();
      // A wire whose source is not in the clip is expected to be skipped; calling connect for it
      // would index past the end of `made`.
      if (from >= NodeId(n)) continue;
      (void)reference.connect(made[from], "output", made[to], *a[3].if_string());
    }
    JsonObject clip;
    clip.insert_or_assign("nodes", Json(nodes));
    clip.insert_or_assign("connections", Json(connections));
    clip.insert_or_assign("inputs", Json(inputs));
    JsonObject a;
    a.insert_or_assign("clip", Json(std::move(clip)));
    auto r = handle_edit_paste(s, Json(std::move(a)));
    ASSERT_TRUE(r.has_value()) << r.error().text();
    // Compares the order too: a replaced wire has to end up where repeated calls to connect would
    // put it.
    EXPECT_EQ(active(s).connections, reference.connections) << "round " << round;
  }
}

// Every kind of node content survives copy, JSON text and paste.
TEST(EditPaste, NodesComeBackWhole) {
  Graph g = mat(0);
  // The reference points into the node list, and adding another node may move that list. Each use
  // below is therefore kept to its own block.
  auto add = [&](std::string def, Float2 pos) -> Node& {
    (void)g.add_node(std::move(def), pos);
    return g.nodes.back();
  };
  // A small function whose output is its one constant node, reused below as a parameter function
  // and as a base parameter function.
  FunctionGraph fn;
  fn.nodes.push_back(FunctionNode{});
  fn.nodes[0].id = 1;
  fn.nodes[0].op = "const_float";
  fn.nodes[0].value = Value::of_float(0.25f);
  fn.output = 1;
  {
    Node& n = add("levels", {10.5f, -3});
    n.functions.emplace("in_low", fn);
    n.params.insert_or_assign("in_mid", Value::of_float4({0.1f, 0.2f, 0.3f, 1}));
  }
  {
    Node& n = add("graph_instance", {-7, 200});
    // An instance carries its own package, graph path and port lists, which have to come back
    // without the named graph being in the library.
    n.instance = GraphInstance{"sbs://lib.sbs", "fx/noise", {{"in", 1}}, {{"out", 512}}, {}, {}};
    n.label = "noise";
  }
  {
    Node& n = add("blur", {0.1f, 0.2f});
    n.base.functions.emplace(BaseParameter::RandomSeed, fn);
    n.base.sizeMode = SizeMode::Absolute;
    n.base.size = {11, 9};
    n.base.pixelSize = {0.5f, 2};
    n.disabled = true;
  }
  {
    Node& n = add("pixel_processor", {1e6f, 1e-3f});
    n.bindings.emplace("intensity", "amount");
    n.inputValues.emplace("scale", TypeCode(TypeCode::Float2));
  }
  {
    // A clip may carry base parameters on an output, which no package keeps.
    Node& n = add("output", {40, 40});
    n.base.seed = 9;
    n.base.seedMode = Inheritance::Absolute;
  }
  Session s = session_of({g});
  auto copied = handle_edit_copy(s, args(R"({"ids": [1, 2, 3, 4, 5]})"));
  ASSERT_TRUE(copied.has_value());
  const std::string text = json_text(*copied->get("clip"));
  // (-7, -3) is the smallest x and y among the five nodes, so the paste moves them by zero and
  // positions can be compared exactly. The clip passes through JSON text, not the clipboard.
  auto pasted = handle_edit_paste(s, args(R"({"at": [-7, -3], "clip": )" + text + "}"));
  ASSERT_TRUE(pasted.has_value()) << pasted.error().text();
  const std::vector<NodeId> ids = ids_of(*pasted);
  ASSERT_EQ(ids.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    Node back = *active(s).find_node(ids[k]);
    EXPECT_EQ(back.id, 6 + k);
    // The new ids are 6 to 10. Setting the old one back leaves any other difference to show in the
    // comparison.
    back.id = k + 1;
    Node want = active(s).nodes[k];
    // The fifth node is the output: its base parameters come back as defaults, so the expected
    // node takes those over before the full comparison.
    if (k == 4) {
      EXPECT_EQ(back.base, BaseParameters{}) << "the output's base parameters";
      want.base = back.base;
    }
    EXPECT_EQ(back, want) << "node " << k + 1;
  }
}

// ---------------------------------------------------------------------------
// Delete, delete-relink and cut

TEST(EditDelete, RemovesNodesWiresAndTheirMarks) {
  Session s = session_of({mat(4)});
  connect(s, 1, 3);
  connect(s, 3, 4);
  s.package.selection = {2, 3, 1};
  // The 2D view shows the node about to go, so its reference has to be cleared with the node.
  s.package.view_2d.node = 3;
  auto r = handle_edit_delete(s, args(R"({"ids": [3, 3]})"));
  ASSERT_TRUE(r.has_value());
  // Counts the requested ids, repeats included, although a single node was removed.
  EXPECT_EQ(json_text(*r), R"({"deleted":2})");
  EXPECT_EQ(active(s).find_node(3), nullptr);
  EXPECT_TRUE(active(s).connections.empty());
  // The deleted node leaves the selection and the others keep their order.
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{2, 1}));
  EXPECT_FALSE(s.package.view_2d.node.has_value());

  s.package.view_2d.node = 4;
  r = handle_edit_delete(s, args(R"({"ids": []})"));
  // Deleting nothing succeeds, leaves the view alone and still records a step, as the labels below
  // show.
  EXPECT_EQ(json_text(*r), R"({"deleted":0})");
  EXPECT_EQ(s.package.view_2d.node, 4u);
  EXPECT_EQ(undo_labels_of(s), (std::vector<std::string>{"Delete", "Delete"}));
  EXPECT_EQ(active(s).nodes.size(), 3u);
}

TEST(EditDeleteRelink, JoinsWhatFedTheFirstInputToWhatTheNodeFed) {
  // X=1 -> A=2 -> B=3 -> Y=4 collapses whatever the order of the ids.
  for (const char* ids : {R"({"ids": [2, 3]})", R"({"ids": [3, 2]})"}) {
    Session s = session_of({mat(4)});
    connect(s, 1, 2);
    connect(s, 2, 3);
    connect(s, 3, 4);
    s.package.view_2d.node = 2;
    auto r = handle_edit_delete_relink(s, args(ids));
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(json_text(*r), R"({"deleted":2})");
    // With ids 2, 3: removing 2 joins 1 to 3, then removing 3 joins 1 to 4. With 3, 2: removing 3
    // joins 2 to 4, then removing 2 joins 1 to 4.
    EXPECT_EQ(active(s).connections, (std::vector<Connection>{{1, "output", 4, "input"}})) << ids;
    // Unlike plain deletion, this command keeps the view's node id, even though node 2 is gone.
    EXPECT_EQ(s.package.view_2d.node, 2u);
    EXPECT_EQ(undo_labels_of(s), (std::vector<std::string>{"Delete and relink"}));
  }

  // A blend (foreground, background, mask) fed by S=1 on its first input and
  // feeding P=3 and Q=4 leaves S feeding both; fed only on its second input
  // it leaves nothing.
  for (const char* port : {"foreground", "background"}) {
    Graph g = mat(4);
    // Changing the definition gives node 2 the inputs of a blend, with `foreground` as the first.
    g.find_node(2)->def = "blend";
    Session s = session_of({g});
    connect(s, 1, 2, port);
    connect(s, 2, 3);
    connect(s, 2, 4);
    ASSERT_TRUE(handle_edit_delete_relink(s, args(R"({"id": 2})")));
    using Wires = std::vector<std::pair<NodeId, NodeId>>;
    // Just the wire into the first input is carried over, and it goes to each node that was fed. A
    // wire into `background` disappears with the node.
    const Wires want = std::string_view(port) == "foreground" ? Wires{{1, 3}, {1, 4}} : Wires{};
    EXPECT_EQ(wires(active(s)), want) << port;
  }
}

// Deleting with relinking gives what the plain loop over the ids gives with
// Graph::remove_nodes and Graph::connect, on graphs that may hold cycles,
// repeated wires into one input and wires from nodes that do not exist.
TEST(EditDeleteRelink, AsRemovingAndConnectingNodeByNode) {
  std::mt19937 rng(5);
  const char* defs[] = {"levels", "blend", "uniform"};
  const char* ports[] = {"input", "foreground", "background", "mask"};
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + int(rng() % 10);
    Graph g = mat(0);
    for (int k = 0; k < n; ++k) (void)g.add_node(defs[rng() % 3], {0, 0});
    const bool cyclic = rng() % 3 == 0;
    for (int w = int(rng() % (2 * n)); w > 0; --w) {
      // The source may be n + 1, which no node has. In rounds without cycles such a wire is
      // dropped by the next line, as n + 1 exceeds each possible target.
      NodeId from = 1 + rng() % (n + 1), to = 1 + rng() % n;
      if (!cyclic && from >= to) continue;  // forward only: no cycle
      // Added to the list directly, because connect would refuse or replace just the odd wires
      // this test is meant to contain, such as cycles and second wires into one input.
      g.connections.push_back({from, "output", to, ports[rng() % 4]});
    }
    std::vector<NodeId> ids;
    // Draws between 1 and n ids, and the same one may come up more than once.
    for (int k = int(rng() % n); k >= 0; --k) ids.push_back(1 + rng() % n);

    Session s = session_of({g});
    Graph reference = g;
    for (NodeId id : ids) {
      std::optional<Connection> source;
      // For a repeated id the node is already gone, so there is no source and the rest of the loop
      // does nothing for it.
      if (const Node* node = reference.find_node(id)) {
        const NodePorts p = node_ports(s.package.document, reference, *node);
        // A definition may have no inputs at all, and then nothing can be relinked.
        if (!p.inputs.empty())
          if (const Connection* c = reference.connection_to(id, p.inputs[0].id)) source = *c;
      }
      // The outgoing wires are copied first, because removing the node deletes them from the list.
      std::vector<Connection> targets;
      for (const Connection& c : reference.connections)
        if (c.from == id) targets.push_back(c);
      reference.remove_nodes({id});
      // Connecting may fail, for instance where it would close a cycle; that wire is then left out
      // and the loop goes on.
      if (source)
        for (const Connection& t : targets) (void)reference.connect(source->from, source->fromPort, t.to, t.toPort);
    }

    JsonArray list;
    for (NodeId id : ids) list.emplace_back(id);
    JsonObject a;
    a.insert_or_assign("ids", Json(std::move(list)));
    auto r = handle_edit_delete_relink(s, Json(std::move(a)));
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(active(s).nodes, reference.nodes) << "round " << round;
    EXPECT_EQ(active(s).connections, reference.connections) << "round " << round;
  }
}

TEST(EditDelete, SelectedAnnotationGoesFirst) {
  // Both a pin and node 2 are selected, so each block shows which of the two the command picks.
  auto with_pin = [] {
    Graph g = mat(4);
    g.pins.push_back(Pin{7, "p", {0, 0}});
    g.frames.push_back(Frame{8, "f", true, "", {0, 0, 1, 1}, {1, 1, 1, 1}});
    Session s = session_of({g});
    s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Pin, 7};
    s.package.selection = {2};
    return s;
  };
  {
    Session s = with_pin();
    // `id` alone does not steer the command away from the annotation: the pin goes and node 4
    // stays.
    auto r = handle_edit_delete(s, args(R"({"id": 4})"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(json_text(*r), R"({"deleted":1})");
    EXPECT_TRUE(active(s).pins.empty());
    EXPECT_EQ(active(s).frames.size(), 1u);
    EXPECT_NE(active(s).find_node(4), nullptr);
    EXPECT_FALSE(s.package.selected_annotation.has_value());
    EXPECT_EQ(undo_labels_of(s), (std::vector<std::string>{"Delete annotation"}));
  }
  {
    Session s = with_pin();
    // Delete with relinking takes the nodes it is given and ignores the selected pin.
    ASSERT_TRUE(handle_edit_delete_relink(s, args(R"({"ids": [4]})")));
    EXPECT_EQ(active(s).find_node(4), nullptr);
    EXPECT_EQ(active(s).pins.size(), 1u);
  }
  {
    Session s = with_pin();
    // The presence of the `ids` key is enough to choose nodes over the annotation. As `null` is
    // not a list, the node selection then decides, and node 2 goes.
    ASSERT_TRUE(handle_edit_delete(s, args(R"({"ids": null})")));
    EXPECT_EQ(active(s).find_node(2), nullptr);
    EXPECT_EQ(active(s).pins.size(), 1u);
  }
  {
    // A selected frame no longer on its canvas still counts as deleted.
    Session s = with_pin();
    s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Frame, 99};
    auto r = handle_edit_delete(s, args("{}"));
    EXPECT_EQ(json_text(*r), R"({"deleted":1})");
    EXPECT_EQ(undo_labels_of(s), (std::vector<std::string>{"Delete annotation"}));
    EXPECT_EQ(active(s).frames.size(), 1u);
  }
  {
    // The canvas of the selection resolves no more: nothing changes.
    Session s = with_pin();
    // Node 4 is a `levels` node and so has no pattern canvas to offer.
    s.package.annotation_canvas = PatternCanvas{4};
    EXPECT_EQ(error_text(handle_edit_delete(s, args("{}"))), "`graph selection`: the node is not an FX-Map");
    EXPECT_TRUE(s.package.history.undo.empty());
    EXPECT_TRUE(s.package.selected_annotation.has_value());
  }
}

TEST(EditCut, CopiesThenDeletes) {
  Session s = session_of({mat(3)});
  connect(s, 1, 2);
  auto r = handle_edit_cut(s, args(R"({"ids": [2]})"));
  ASSERT_TRUE(r.has_value());
  // The reply is that of the copy, with no `deleted` count, and the one undo step carries the
  // label of the deletion.
  EXPECT_EQ(*r->get("copied"), Json(1));
  EXPECT_EQ(r->get("deleted"), nullptr);
  EXPECT_EQ(s.package.graph_clipboard->nodes.size(), 1u);
  EXPECT_EQ(s.package.graph_clipboard->inputs.size(), 1u);
  EXPECT_EQ(active(s).find_node(2), nullptr);
  EXPECT_EQ(undo_labels_of(s), (std::vector<std::string>{"Delete"}));

  // Pasting back into the same graph re-links the outside wire.
  auto pasted = handle_edit_paste(s, Json());
  ASSERT_TRUE(pasted.has_value());
  // The new node gets id 4, as the freed id 2 is not used again. Its input wire was kept in the
  // clip when node 2 was copied, before the deletion.
  EXPECT_EQ(wires(active(s)), (std::vector<std::pair<NodeId, NodeId>>{{1, 4}}));

  // An unknown id fails as the copy and keeps the clipboard.
  const Clip before = *s.package.graph_clipboard;
  // The copy half runs first, so its name appears in the message and nothing has been stored or
  // deleted yet.
  EXPECT_EQ(error_text(handle_edit_cut(s, args(R"({"ids": [9]})"))), "`edit.copy`: no node 9");
  EXPECT_EQ(*s.package.graph_clipboard, before);

  // A cut failing in its delete half leaves the clipboard replaced and the
  // document as it was.
  const Graph graph_before = active(s);
  s.package_open = false;
  EXPECT_EQ(error_text(handle_edit_cut(s, args(R"({"id": 3})"))), "`edit`: no package is open");
  // Node 3 has replaced the earlier clip, which shows that the copy half had already finished when
  // the deletion was refused.
  EXPECT_EQ(s.package.graph_clipboard->nodes.at(0).id, 3u);
  EXPECT_EQ(active(s), graph_before);
}

// Through the dispatcher: each command is one undo step, and the selections
// are tidied after it.
TEST(EditCommands, RunThroughTheCatalogue) {
  Graph g = mat(3);
  g.frames.push_back(Frame{8, "f", true, "", {0, 0, 1, 1}, {1, 1, 1, 1}});
  Session s = session_of({g});
  connect(s, 1, 2);
  s.package.selection = {2};
  // With `null` arguments the selection decides, so node 2 is copied along with its incoming wire
  // from node 1.
  ASSERT_TRUE(s.execute_command("edit.copy", Json()));
  s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Frame, 8};
  auto r = s.execute_command("edit.paste", args(R"({"at": [0, 0]})"));
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(ids_of(*r), (std::vector<NodeId>{4}));
  EXPECT_EQ(wires(active(s)).back(), (std::pair<NodeId, NodeId>{1, 4}));
  // The paste selects the new node, and the frame selected just before is let go.
  EXPECT_FALSE(s.package.selected_annotation.has_value());
  ASSERT_EQ(s.undo_active(), "Paste");
  EXPECT_EQ(active(s).nodes.size(), 3u);

  // With a frame selected and no node, delete takes the frame.
  s.package.selection.clear();
  s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Frame, 8};
  r = s.execute_command("edit.delete", Json());
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_TRUE(active(s).frames.empty());
  // The frame was the last thing selected, so a second delete has no target and is refused before
  // its handler runs.
  EXPECT_EQ(s.execute_command("edit.delete", Json()).error().text(),
            "`edit.delete` is not available: no node is selected");
  // Availability looks at the selection and not at the arguments, so explicit ids do not help.
  // With node 3 selected the same call gets through, and then fails on the unknown id.
  EXPECT_EQ(s.execute_command("edit.cut", args(R"({"ids": [9]})")).error().text(),
            "`edit.cut` is not available: no node is selected");
  s.package.selection = {3};
  EXPECT_EQ(s.execute_command("edit.cut", args(R"({"ids": [9]})")).error().text(), "`edit.copy`: no node 9");
}

// ---------------------------------------------------------------------------
// Malformed clips

// Replaces a random value somewhere in `j` with a random other value, or
// drops the last element of a random array.
void mutate(Json& j, std::mt19937& rng) {
  // Points into the value itself, so the change at the end alters `j` in place.
  Json* at = &j;
  while (true) {
    // At each level there is a one in three chance of stopping, so the change can hit anything
    // from the whole value down to a single leaf.
    const bool stop = rng() % 3 == 0;
    if (JsonArray* a = at->if_array(); a != nullptr && !a->empty() && !stop) {
      at = &(*a)[rng() % a->size()];
    } else if (JsonObject* o = at->if_object(); o != nullptr && !o->empty() && !stop) {
      // The key is copied out first, then looked up to get a value that can be changed.
      auto key = o->entries()[rng() % o->size()].first;
      at = o->find(key);
    } else {
      break;
    }
  }
  static const char* const replacements[] = {"null", "true", "-1", "1.5", "4294967296", "\"x\"", "[]", "{}",
                                             "[1]", "[1, 2, 3, 4, 5]", "{\"t\": \"float\"}", "\"absolute\""};
  // Half of the time a non-empty array loses its last element, which gives lists that are too
  // short; otherwise the value is replaced below.
  if (JsonArray* a = at->if_array(); a != nullptr && !a->empty() && rng() % 2 == 0) {
    a->pop_back();
    return;
  }
  *at = *parse_json(replacements[rng() % std::size(replacements)]);
}

TEST(EditPaste, MalformedClipsGiveOneMessage) {
  Graph g = mat(0);
  (void)g.add_node("levels", {0, 0});
  g.nodes.back().base.functions.emplace(BaseParameter::Tiling, FunctionGraph{});
  g.nodes.back().params.insert_or_assign("in_mid", Value::of_float4({0.5f, 0.5f, 0.5f, 1}));
  (void)g.add_node("graph_instance", {5, 5});
  g.nodes.back().instance = GraphInstance{"p", "g", {{"in", 1}}, {}, {}, {}};
  (void)g.connect(1, "output", 2, "in");
  Session s = session_of({g});
  // Starting from a clip that reads correctly means each refusal is due to the mutations. The two
  // nodes include a base function, a vector parameter and an instance, so that the changes reach
  // many readers.
  const Json valid = *handle_edit_copy(s, args(R"({"ids": [1, 2]})"))->get("clip");
  std::mt19937 rng(11);
  int refused = 0;
  for (int round = 0; round < 1000; ++round) {
    Json clip = valid;
    for (int k = 1 + int(rng() % 3); k > 0; --k) mutate(clip, rng);
    JsonObject a;
    a.insert_or_assign("clip", clip);
    Session copy = session_of({g});
    auto r = handle_edit_paste(copy, Json(std::move(a)));
    // Some changes leave a readable clip, for example when a list merely gets shorter. Those
    // pastes are not examined further.
    if (r) continue;
    ++refused;
    const std::string text = r.error().text();
    EXPECT_TRUE(text.starts_with("`edit.paste`: bad clip: ")) << text;
    // Something must follow the prefix, so a reader that fails without giving a reason is caught.
    EXPECT_GT(text.size(), std::string_view("`edit.paste`: bad clip: ").size()) << text;
    // Messages have to fit on one line, even where they quote part of the input.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    // A refused paste leaves the graph equal to the one the session started with.
    EXPECT_EQ(active(copy), g);
  }
  // Guards the test itself: if most mutated clips were accepted, the checks above would hardly
  // run.
  EXPECT_GT(refused, 500);

  // Base parameters alone, through their reader.
  const Json base = to_json(g.nodes[0].base);
  // Going straight to the reader gives base parameters 1000 changes of their own, as few of the
  // changes to a whole clip land there. A refusal must come with some text.
  for (int round = 0; round < 1000; ++round) {
    Json b = base;
    mutate(b, rng);
    auto r = read_json_value<BaseParameters>(b);
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  }
}

}  // namespace edit_cmds_test
}  // namespace olv
