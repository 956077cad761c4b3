/*
 * Checks how a Session records, groups, undoes and rolls back edits, mostly by calling the
 * transact_ functions and EditTransaction directly. A successful edit stores a snapshot of the
 * state before it in the package's undo history, unless it merges with the last step by key or
 * falls inside an open compound step. Undo and redo move steps between the two lists of that
 * history and put the snapshots back. The tests build their own sessions from small generated
 * documents, so they can run in any order. Graph indexes count from 0 but node ids from 1, so node
 * 2 is nodes[1].
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"

namespace olv {
namespace session_test {

// A package of `graphs` graphs with three nodes each.
PackageDocument document(std::size_t graphs = 2) {
  // The graphs are named g0, g1 and so on, and the nodes in each take ids 1 to 3. Tests rely on
  // this: the next node added gets id 4, and ids such as 77 or 99 name no node.
  PackageDocument doc("doc");
  for (std::size_t g = 0; g < graphs; ++g) {
    Graph graph("g" + std::to_string(g));
    for (int n = 0; n < 3; ++n) (void)graph.add_node("uniform", {float(n), 0.0f});
    doc.graphs.push_back(std::move(graph));
  }
  return doc;
}

// With `functions` set, an empty package under kFunctionsLibraryKey is enough to keep the session
// from logging that the function library is missing.
std::shared_ptr<const SbsLibrary> library_with(std::vector<std::string> warnings, bool functions) {
  auto lib = std::make_shared<SbsLibrary>();
  lib->warnings = std::move(warnings);
  if (functions) lib->packages.emplace(std::string(kFunctionsLibraryKey), std::make_shared<const PackageDocument>("f"));
  return lib;
}

// The library has no warnings and does have the function package, so the log starts empty.
// LogKeepsTheNewest500 counts on that.
Session new_session(PackageDocument doc = document()) { return Session(std::move(doc), library_with({}, true)); }

// Reads from the active graph, where the node must exist and the parameter, if set, must hold a
// float. An unset parameter reads as -1, so tests that tell "unset" apart store other values.
float value_of(const Session& s, NodeId node, std::string_view param) {
  const Node* n = std::as_const(s.package.document).graphs[s.package.active_graph].find_node(node);
  auto it = n->params.find(param);
  return it == n->params.end() ? -1.0f : *it->second.as_float();
}

// Sets parameter `param` of node 1 to `v`, under `key`.
void set(Session& s, std::string param, float v, std::optional<std::string> key = std::nullopt) {
  // A failed ASSERT returns only from this helper, and the calling test runs on. Without a key
  // each call makes a step of its own.
  ASSERT_TRUE(transact_set_parameter(s, 1, std::move(param), Value::of_float(v), std::move(key)));
}

TEST(Session, StartsWithDefaultsAndLogsLibraryWarnings) {
  PackageDocument doc = document();
  auto own = std::make_shared<const PackageDocument>("own");
  doc.dependencies.emplace("sbs://shared.sbs", own);
  auto lib = std::make_shared<SbsLibrary>();
  lib->warnings = {"Library package sbs://a.sbs: broken", "second"};
  auto libs_copy = std::make_shared<const PackageDocument>("lib");
  lib->packages.emplace("sbs://shared.sbs", libs_copy);
  // This key is absent from the document, so it shows the other case: a library package that is
  // added as a link.
  lib->packages.emplace("sbs://tools.sbs", libs_copy);

  Session s(std::move(doc), lib);
  EXPECT_EQ(s.undo_limit(), 200u);
  EXPECT_EQ(s.preview_size, 512u);
  EXPECT_TRUE(s.package_open && s.cook_pending);
  EXPECT_EQ(s.generation, 0u);
  // The first package took id 0, so the next one to open gets 1.
  EXPECT_EQ(s.next_document_id, 1u);
  EXPECT_EQ(s.package.document_id, 0u);
  EXPECT_EQ(s.package.view_2d.channel, "rgba");
  EXPECT_EQ(s.package.view_3d, View3dState{});
  // Graph 0 is an ordinary graph, so it becomes the material graph; the function graph further
  // down is the contrast.
  EXPECT_EQ(s.package.material_assignment.graph, 0u);
  // The library's own warnings come first and in their order. The missing-library line follows
  // because neither of the two library keys is the function package.
  EXPECT_EQ(s.log, (std::vector<std::string>{"Warning: Library package sbs://a.sbs: broken", "Warning: second",
                                             "Warning: Missing function library: sbs://functions.sbs did not load"}));
  // The document keeps its own package under a library key; the library's
  // other packages join it as library links.
  EXPECT_EQ(s.package.document.dependencies.at("sbs://shared.sbs"), own);
  EXPECT_EQ(s.package.document.dependencies.at("sbs://tools.sbs"), libs_copy);
  EXPECT_FALSE(s.library_links.contains("sbs://shared.sbs"));
  EXPECT_TRUE(s.library_links.contains("sbs://tools.sbs"));
  // The links cover the document's own dependency as well as the one that came from the library.
  EXPECT_EQ(s.package_links, s.package.document.dependencies);

  // A complete library without warnings logs nothing; a first function graph
  // gives no material graph.
  PackageDocument fn = document(1);
  // Giving the graph a function is what makes it a function graph.
  fn.graphs[0].function.emplace();
  Session quiet(std::move(fn), library_with({}, true));
  EXPECT_TRUE(quiet.log.empty());
  EXPECT_FALSE(quiet.package.material_assignment.graph);
}

TEST(Session, LogKeepsTheNewest500) {
  Session s = new_session();
  // Filling the log exactly to its limit must drop nothing; the next message then pushes out "1"
  // and leaves "2" in front.
  for (int i = 1; i <= 500; ++i) s.log_message(std::to_string(i));
  EXPECT_EQ(s.log.size(), 500u);
  EXPECT_EQ(s.log.front(), "1");
  s.log_message("501");
  EXPECT_EQ(s.log.size(), 500u);
  EXPECT_EQ(s.log.front(), "2");
  EXPECT_EQ(s.log.back(), "501");
}

// Two edits share a step only when they follow each other directly under the same key.
TEST(UndoHistory, MergeKeysGroupConsecutiveEdits) {
  // Each entry: a key, or "" for an unkeyed edit, or "finish" for edit.finish.
  struct Case {
    std::vector<std::string> run;
    std::size_t steps;
  };
  // Only the last key counts: A, B, A gives 3 steps because B replaced A's key before A came back.
  // An unkeyed edit between two A's breaks the group as well and is a step itself, so that run
  // gives 3, while a finished gesture only breaks it and gives 2.
  const Case cases[] = {
      {{"A", "A"}, 1},
      {{"A", "B", "A"}, 3},
      {{"A", "finish", "A"}, 2},
      {{"A", "", "A"}, 3},
      {{"A", "A", "A", "B", "B"}, 2},
  };
  for (const Case& c : cases) {
    Session s = new_session();
    // Grows with each edit so that every one stores a new value: the run A, finish, A writes 1 and
    // then 2.
    float v = 0.0f;
    for (const std::string& e : c.run) {
      if (e == "finish") {
        s.finish_edit_gesture();
      } else {
        set(s, "p", v += 1.0f, e.empty() ? std::nullopt : std::optional<std::string>(e));
      }
    }
    EXPECT_EQ(s.package.history.undo.size(), c.steps) << ::testing::PrintToString(c.run);
  }

  // One undo reverts a whole group, to the state before its first edit.
  Session s = new_session();
  set(s, "p", 1.0f, "param:1:p");
  set(s, "p", 2.0f, "param:1:p");
  set(s, "p", 3.0f, "param:1:p");
  // The values went 1, 2, 3 in one group, so a single undo passes over 2 and 1 and leaves the
  // parameter unset.
  EXPECT_EQ(s.undo_active(), "Set parameter");
  EXPECT_EQ(value_of(s, 1, "p"), -1.0f);
  EXPECT_FALSE(s.package.modified);

  // A keyed edit on an empty undo list records a step even when the stored
  // key is its own.
  UndoHistory h;
  h.merge_key = "k";
  // There is no step here to merge into, so going by the key alone would leave this edit with
  // nothing to undo it.
  h.record(UndoStep{}, "k", 10);
  EXPECT_EQ(h.undo.size(), 1u);
}

// Steps hold the state before their edit, so after the edits 1 to 5 the snapshots would read
// unset, 1, 2, 3, 4. A limit of 3 keeps 2, 3 and 4, and three undos therefore end at 2 and not at
// the unset state.
TEST(UndoHistory, LimitsTrimTheOldestSteps) {
  Session s = new_session();
  s.set_undo_limit(3);
  for (int i = 1; i <= 5; ++i) set(s, "p", float(i));
  ASSERT_EQ(s.package.history.undo.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.undo_active());
  EXPECT_EQ(value_of(s, 1, "p"), 2.0f);  // the oldest kept snapshot
  // A fourth undo finds no step; it returns nothing and leaves the redo list as it was.
  EXPECT_FALSE(s.undo_active());
  EXPECT_EQ(s.package.history.redo.size(), 3u);

  // A limit of 0 is raised to 1, and the new limit trims the redo list too, here from 3 steps to
  // 1.
  s.set_undo_limit(0);
  EXPECT_EQ(s.undo_limit(), 1u);
  EXPECT_EQ(s.package.history.redo.size(), 1u);
  // The upper bound is 10000, so larger requests are lowered to it.
  s.set_undo_limit(20000);
  EXPECT_EQ(s.undo_limit(), 10000u);

  // Lowering the limit trims parked packages too.
  ParkedPackage p;
  p.document_id = 1;
  p.document = document();
  // Empty steps are enough, as only their number matters here.
  p.history.undo.resize(4);
  s.parked.emplace(1, std::move(p));
  s.set_undo_limit(2);
  EXPECT_EQ(s.parked.at(1).history.undo.size(), 2u);
}

TEST(EditTransaction, AFailedChangeLeavesNoTrace) {
  Session s = new_session();
  set(s, "p", 1.0f);
  ASSERT_TRUE(s.undo_active());  // leaves one redo step
  // Both marks are cleared first, so that a failed edit which still set one of them would show.
  s.cook_pending = false;
  s.package.modified = false;
  s.package.selection = {2};
  const PackageDocument before = s.package.document;
  const View2dState view = s.package.view_2d;

  // The change damages the nodes, the graph list, the selection and the active graph before it
  // returns its error, so that the rollback has to restore all four.
  auto r = EditTransaction::run(s, "Set parameter", std::nullopt,
                                [](PackageState& p) -> std::expected<void, EngineError> {
                                  p.document.graphs[0].nodes.clear();
                                  p.document.graphs.push_back(Graph("extra"));
                                  p.selection = {1, 2, 3};
                                  p.active_graph = 2;
                                  return std::unexpected(EngineError(GraphError::no_node(9)));
                                });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "no node 9");
  EXPECT_EQ(s.package.document, before);
  EXPECT_EQ(s.package.selection, std::vector<NodeId>{2});
  EXPECT_EQ(s.package.active_graph, 0u);
  EXPECT_EQ(s.package.view_2d, view);
  EXPECT_FALSE(s.package.modified);
  EXPECT_FALSE(s.cook_pending);
  EXPECT_TRUE(s.package.history.undo.empty());
  // A successful edit empties the redo list, so a refused one must leave the earlier redo step in
  // place.
  EXPECT_EQ(s.package.history.redo.size(), 1u);

  // A change that runs out of memory half-way is rolled back the same way.
  auto oom = EditTransaction::run(s, "Set parameter", std::nullopt,
                                  [](PackageState& p) -> std::expected<void, EngineError> {
                                    p.document.graphs[1].name = "half";
                                    throw std::bad_alloc();
                                  });
  // The exception does not escape from run: it comes back as an ordinary error, after the renamed
  // graph has been restored.
  EXPECT_EQ(oom.error().text(), "out of memory");
  EXPECT_EQ(s.package.document, before);
  EXPECT_TRUE(s.package.history.undo.empty());

  // The labelled edits report a missing node or graph the same way.
  EXPECT_EQ(transact_set_parameter(s, 77, "p", Value::of_float(1), std::nullopt).error().text(), "no node 77");
  // No graph has index 5. Creating a folder touches no graph and still succeeds, while setting a
  // base parameter needs the active graph and reports it missing.
  s.package.active_graph = 5;
  EXPECT_EQ(transact_new_folder(s, "x").value(), Json(JsonObject::from_entries({{"folder", Json("x")}})));
  EXPECT_EQ(transact_base_parameter(s, 1, {}, std::nullopt).error().text(), "no graph 5");
}

TEST(EditTransaction, RefusesWithoutAnOpenPackage) {
  Session s = new_session();
  s.package_open = false;
  auto r = transact_set_parameter(s, 1, "p", Value::of_float(1), std::nullopt);
  EXPECT_EQ(r.error().text(), "`edit`: no package is open");
  EXPECT_TRUE(s.package.history.undo.empty());

  // A document id that no open package has.
  s.package_open = true;
  // The change itself would succeed, so the error can only come from looking up document 4. Undo
  // and redo by id make the same lookup and give the same text.
  auto on = EditTransaction::run_on_document(s, 4, "Rename graph", [](PackageState&) -> std::expected<void, EngineError> {
    return {};
  });
  EXPECT_EQ(on.error().text(), "`package`: The inspected package is no longer open");
  EXPECT_EQ(s.undo(4).error().text(), "`package`: The inspected package is no longer open");
  EXPECT_EQ(s.redo(4).error().text(), "`package`: The inspected package is no longer open");
}

TEST(Undo, RestoresDocumentAndSelectionButNotViewsOrClipboards) {
  Session s = new_session();
  // The selection is set before the edit, so the step captures {1}. The later change to {2, 3} is
  // not an edit and is lost on undo.
  s.package.selection = {1};
  set(s, "p", 1.0f);
  s.package.selection = {2, 3};
  // The views and the clipboard are changed after the step was captured. If undo put back the
  // whole package state, these settings would be reset.
  s.package.view_2d.tiled = true;
  s.package.view_3d.yaw = 90.0f;
  s.package.graph_clipboard = Clip{};
  ASSERT_TRUE(s.package.modified);

  EXPECT_EQ(s.undo_active(), "Set parameter");
  EXPECT_EQ(value_of(s, 1, "p"), -1.0f);
  EXPECT_EQ(s.package.selection, std::vector<NodeId>{1});
  EXPECT_FALSE(s.package.modified);
  EXPECT_TRUE(s.package.view_2d.tiled);
  EXPECT_EQ(s.package.view_3d.yaw, 90.0f);
  EXPECT_TRUE(s.package.graph_clipboard);

  // Redo returns the redone edit's label, through further cycles too.
  set(s, "q", 1.0f);  // empties the redo list
  EXPECT_TRUE(s.package.history.redo.empty());
  ASSERT_TRUE(transact_new_folder(s, "F"));
  // Two rounds show that the labels travel with the steps in both directions: a label lost or
  // swapped on the way back would show up in the second round.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(s.undo_active(), "New folder");
    EXPECT_EQ(s.undo_active(), "Set parameter");
    EXPECT_EQ(s.redo_active(), "Set parameter");
    EXPECT_EQ(s.redo_active(), "New folder");
  }
  EXPECT_EQ(s.package.document.folders, std::vector<std::string>{"F"});
  EXPECT_FALSE(s.redo_active());
}

TEST(Undo, ClampsTheActiveGraphAndResetsCookingAcrossGenerations) {
  Session s = new_session();
  ASSERT_TRUE(transact_new_graph(s, Graph("third")));
  // The new graph was appended at index 2 and became active; undo removes it and returns to graph
  // 0.
  EXPECT_EQ(s.package.active_graph, 2u);
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(s.package.active_graph, 0u);
  // The folder edit captures this index in its step. On undo the document has two graphs, so 9 is
  // clamped to 1.
  s.package.active_graph = 9;  // a graph that was deleted
  ASSERT_TRUE(transact_new_folder(s, "F"));
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(s.package.active_graph, 1u);  // clamped to the last graph

  // A step captured in another generation marks the cook as pending.
  ASSERT_TRUE(s.redo_active());
  // The step to be undone was captured at generation 0, so the generations now differ. The two
  // cook fields get settled values so that the reset can be seen.
  s.generation = 7;
  s.cooked_graph = 1;
  s.cook_pending = false;
  ASSERT_TRUE(s.undo_active());
  EXPECT_FALSE(s.cooked_graph);
  EXPECT_TRUE(s.cook_pending);
}

// An edit on a package that is open but not active goes into that package's own history.
TEST(Undo, ParkedPackagesUndoInPlace) {
  Session s = new_session();
  ParkedPackage p;
  p.document_id = 3;
  p.document = document(1);
  s.parked.emplace(3, std::move(p));
  // The open step belongs to the active package and must not take in the edit made on document 3.
  s.open_compound_step("Import bitmap");

  auto r = EditTransaction::run_on_document(s, 3, "Rename graph", [](PackageState& pk) -> std::expected<Json, EngineError> {
    pk.document.graphs[0].name = "renamed";
    return Json();
  });
  ASSERT_TRUE(r);
  // This reference is read again after the undo and the redo, so both have to change the parked
  // package where it stands.
  const ParkedPackage& parked = s.parked.at(3);
  EXPECT_EQ(parked.history.undo.size(), 1u);
  EXPECT_TRUE(parked.modified);
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_FALSE(s.package.modified);
  // The active package's compound step saw no change, although an edit succeeded elsewhere in the
  // session.
  EXPECT_FALSE(s.compound_changed);

  EXPECT_EQ(s.undo(3).value(), "Rename graph");
  EXPECT_EQ(parked.document.graphs[0].name, "g0");
  EXPECT_FALSE(parked.modified);
  EXPECT_EQ(s.redo(3).value(), "Rename graph");
  EXPECT_EQ(parked.document.graphs[0].name, "renamed");
  EXPECT_TRUE(s.compound_step);  // the active package's compound step stays open
  EXPECT_EQ(s.undo(0).value(), std::nullopt);  // the active one: commits it, nothing to undo
  EXPECT_FALSE(s.compound_step);
}

TEST(CompoundStep, RecordsOneStepUnderItsLabel) {
  Session s = new_session();
  s.open_compound_step("Import bitmap");
  set(s, "a", 1.0f);
  set(s, "b", 2.0f, "key");
  ASSERT_TRUE(transact_new_folder(s, "F"));
  // Edits inside the compound step add nothing to the history, keyed or not; they only mark the
  // step as changed.
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_TRUE(s.compound_changed);

  // A failing edit inside leaves the mark as it was.
  s.compound_changed = false;
  EXPECT_FALSE(transact_set_parameter(s, 99, "a", Value::of_float(0), std::nullopt));
  EXPECT_FALSE(s.compound_changed);
  s.compound_changed = true;

  s.close_compound_step();
  // The labels of the three inner edits are gone: the history shows the compound step's label
  // alone, and one undo takes back both parameters and the folder.
  ASSERT_EQ(undo_labels(s.package.history.undo), std::vector<std::string>{"Import bitmap"});
  EXPECT_EQ(s.undo_active(), "Import bitmap");
  EXPECT_EQ(value_of(s, 1, "a"), -1.0f);
  EXPECT_TRUE(s.package.document.folders.empty());

  // An unchanged step is dropped; an abandoned one rolls everything back.
  s.open_compound_step("Nothing");
  // No edit ran in between, so nothing is recorded.
  s.close_compound_step();
  EXPECT_TRUE(s.package.history.undo.empty());
  s.open_compound_step("Fails");
  set(s, "a", 5.0f);
  // Unlike closing, abandoning puts the document back at once and leaves no step that could be
  // undone.
  s.abandon_compound_step();
  EXPECT_EQ(value_of(s, 1, "a"), -1.0f);
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST(Undo, StepsShareTheGraphsAnEditDidNotChange) {
  Session s = new_session(document(3));
  // The edit will touch the middle graph, which leaves an unchanged graph on either side of it.
  s.package.active_graph = 1;
  const PackageDocument before = s.package.document;
  set(s, "p", 1.0f);
  const UndoStep& step = s.package.history.undo.back();
  const auto& live = s.package.document.graphs;
  // Graphs 0 and 2 are still the same storage in the snapshot and the live document; only graph 1
  // was split off by the edit. A step therefore costs about one graph and not the whole package.
  EXPECT_TRUE(step.document.graphs.shares(0, live, 0));
  EXPECT_FALSE(step.document.graphs.shares(1, live, 1));
  EXPECT_TRUE(step.document.graphs.shares(2, live, 2));
  EXPECT_EQ(step.document, before);

  // Merged edits keep sharing with the group's first snapshot only what
  // they did not change.
  set(s, "p", 2.0f, "k");
  set(s, "p", 3.0f, "k");
  // Two undos are enough for three edits: the first takes back the merged pair 2 and 3, the second
  // the unkeyed edit that set 1.
  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(s.package.document, before);
}

}  // namespace session_test
}  // namespace olv

namespace olv {
namespace session_test {

// Gives the reply as JSON text or else the error text, so one comparison covers both outcomes.
std::string text(const EditResult& r) { return r ? json_text(*r) : r.error().text(); }

GraphInstance instance_of(std::string graph) {
  GraphInstance i;
  i.graph = std::move(graph);
  return i;
}

TEST(LabelledEdits, ChangeTheActiveGraphUnderTheirLabels) {
  Session s = new_session();
  Graph& g = s.package.document.graphs[0];
  // This wire, the binding and the function are put in directly, without a step, so that the edits
  // below have something to remove or replace.
  g.connections.push_back({1, "output", 2, "mask"});
  g.nodes[1].bindings.emplace("p", "exposed_p");
  g.nodes[1].functions.emplace("q", FunctionGraph{});

  EXPECT_EQ(text(transact_set_parameter(s, 2, "p", Value::of_float(1), std::nullopt)), "null");
  // With a type the call adds the input; with no type, as in the next call, it removes it.
  EXPECT_EQ(text(transact_value_input(s, 2, "mask", TypeCode(TypeCode::Float))), "null");
  EXPECT_EQ(text(transact_value_input(s, 2, "mask", std::nullopt)), "null");
  const Graph& now = std::as_const(s.package.document).graphs[0];
  EXPECT_TRUE(now.nodes[1].params.contains("p"));
  EXPECT_FALSE(now.nodes[1].bindings.contains("p"));
  EXPECT_TRUE(now.nodes[1].inputValues.empty());
  EXPECT_TRUE(now.connections.empty());  // removing a value input drops its wire

  EXPECT_EQ(text(transact_parameter_function(s, 2, "q", std::nullopt, FunctionGraph{})),
            R"({"target":{"kind":"dynamic","node":2,"parameter":"q"}})");
  // A named parameter is reported with the kind "dynamic", a base parameter with the kind "base"
  // and its own name, even though the name passed in is empty.
  EXPECT_EQ(text(transact_parameter_function(s, 2, "", BaseParameter::Tiling, FunctionGraph{})),
            R"({"target":{"kind":"base","node":2,"parameter":"tiling"}})");
  EXPECT_EQ(text(transact_pattern_graph(s, 3, PatternGraph{})), "{}");
  EXPECT_TRUE(std::as_const(s.package.document).graphs[0].nodes[2].params.at("pattern").as_pattern_graph());
  EXPECT_EQ(text(transact_pattern_edits(s, "pattern:0:3:value:1:x", 3, PatternGraph{}, Json("reply"))), R"("reply")");
  // The graph has nodes 1 to 3, so the instance gets id 4, and it replaces the selection.
  EXPECT_EQ(text(transact_add_graph_instance(s, instance_of("g1"), {1, 2})), R"({"id":4})");
  EXPECT_EQ(s.package.selection, std::vector<NodeId>{4});
  Resource r;
  r.name = "wood.png";
  EXPECT_EQ(text(transact_add_resource_node(s, r, "wood.png", "bitmap", {0, 0})), R"({"id":5})");
  EXPECT_EQ(s.package.document.resources.size(), 1u);
  EXPECT_EQ(text(transact_move_resource(s, "wood.png", "Resources/Wood")), R"({"resource":"wood.png"})");
  EXPECT_EQ(s.package.document.resources[0].folder, "Resources/Wood");
  // The refused edit must leave no label in the list checked at the end.
  EXPECT_EQ(text(transact_pattern_edits(s, std::nullopt, 99, PatternGraph{}, Json())), "no node 99");

  // A paste can carry folders alone. The reply then names no graph and the active graph stays as
  // it was.
  PreparedPaste empty;
  empty.folders = {"Pasted"};
  EXPECT_EQ(text(transact_paste_explorer_item(s, empty)), R"({"graph":null,"graphs":0})");
  EXPECT_EQ(s.package.active_graph, 0u);
  PreparedPaste two;
  // The two graphs are appended at indexes 2 and 3. The reply gives the index of the first, which
  // also becomes active.
  two.graphs = {Graph("x"), Graph("y")};
  two.dependencies.emplace("sbs://new.sbs", std::make_shared<const PackageDocument>("new"));
  EXPECT_EQ(text(transact_paste_explorer_item(s, two)), R"({"graph":2,"graphs":2})");
  EXPECT_EQ(s.package.active_graph, 2u);
  EXPECT_TRUE(s.package.document.dependencies.contains("sbs://new.sbs"));

  // Twelve successful edits give twelve steps. The keyed FX-Map edit stays separate from the
  // unkeyed one before it.
  EXPECT_EQ(undo_labels(s.package.history.undo),
            (std::vector<std::string>{"Set parameter", "Edit value input", "Edit value input",
                                      "Set parameter function", "Set parameter function", "Edit FX-Map graph",
                                      "Edit FX-Map graph", "Add graph instance", "Add resource to graph",
                                      "Move resource", "Paste Explorer item", "Paste Explorer item"}));
}

}  // namespace session_test
}  // namespace olv

namespace olv {
namespace session_test {

// The session is first filled with leftovers of earlier editing, so that a value the install
// should clear starts out set.
TEST(Session, InstallingADocumentStartsItsEditingAfresh) {
  Session s = new_session();
  set(s, "p", 1.0f);
  s.open_compound_step("Open");
  s.package.selection = {1};
  s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Pin, 2};
  s.package.view_2d.node = 1;
  s.package.view_2d.tiled = true;
  s.package.graph_clipboard = Clip{};
  s.package.warnings = {"old"};
  s.package.active_graph = 1;
  // The id is not 0, so the check below can tell that the installed document keeps the id of the
  // package it replaces.
  s.package.document_id = 6;
  s.cooked_graph = 0;
  s.cook_pending = false;

  PackageDocument loaded = document(1);
  loaded.graphs[0].function.emplace();
  auto dep = std::make_shared<const PackageDocument>("dep");
  loaded.dependencies.emplace("/tmp/dep.sbs", dep);
  s.install_package_document(std::move(loaded), "/tmp/new.sbs");

  EXPECT_EQ(s.package.path, "/tmp/new.sbs");
  EXPECT_EQ(s.package.document_id, 6u);
  EXPECT_EQ(s.package.active_graph, 0u);
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_FALSE(s.package.selected_annotation);
  EXPECT_FALSE(s.package.view_2d.node);
  // Display settings such as tiling carry over, while the viewed node is cleared because it
  // belonged to the old document.
  EXPECT_TRUE(s.package.view_2d.tiled);
  EXPECT_FALSE(s.package.graph_clipboard);
  EXPECT_TRUE(s.package.warnings.empty());
  EXPECT_FALSE(s.package.material_assignment.graph);  // its first graph is a function
  // Neither the earlier edit nor the open compound step is carried over: their snapshots describe
  // the replaced document.
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_FALSE(s.compound_step);
  EXPECT_FALSE(s.package.modified);
  EXPECT_TRUE(s.cook_pending);
  EXPECT_FALSE(s.cooked_graph);
  EXPECT_EQ(s.package_links.at("/tmp/dep.sbs"), dep);
}

}  // namespace session_test
}  // namespace olv
