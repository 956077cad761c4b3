/*
 * Exercises stepping between graphs on an in-memory Session held by AppHarness, checking the
 * commands that ran as well as the state they left. A successful step into a graph pushes the view
 * being left onto shell.graph_stack, and "ui.graph.parent" takes it off again to restore
 * selection, camera and open editors. References and node-edit replies arrive as JSON and end in
 * the same step, after a file is opened where needed. The canvas command test swaps the shell's
 * run_engine for a stub, so only the handling of the reply is under test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/function/function_editor_open.hpp"
#include "gui/graph/graph_navigation.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/testing/app_harness.hpp"

namespace olv::gui {
namespace graph_navigation_test {

namespace fs = std::filesystem;
using testing::AppHarness;

// Graphs "a", "b" and "c", each with two blend nodes (ids 1 and 2).
Session three_graphs() {
  PackageDocument doc("p");
  for (const char* name : {"a", "b", "c"}) {
    Graph g(name);
    (void)g.add_node("blend", {0.f, 0.f});
    (void)g.add_node("blend", {200.f, 0.f});
    doc.graphs.push_back(std::move(g));
  }
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// The ids in the order the commands ran, so a comparison covers order and count as well as names.
std::vector<std::string> command_ids(const AppHarness& h) {
  std::vector<std::string> out;
  for (const auto& c : h.commands()) out.push_back(c.id);
  return out;
}

// Dereferences the parse result unchecked, so the text must be valid JSON. Replies of the wrong
// shape are fine, malformed text is not.
Json reply(const char* text) { return *parse_json(text); }

// Walks graph 0 to 1 to 2, giving the graph a distinct selection and camera before leaving it,
// then goes back twice. Distinct values show which saved view was restored.
TEST(GraphNavigation, StepsInAndBackRestoreSelectionAndCamera) {
  AppHarness h(three_graphs(), UiState{});
  OlvenicApp& app = h.app();
  AppShell& shell = app.shell;
  PackageState& pkg = app.session.package;
  // Deliberately not in ascending order: the comparison on the way back also proves that the
  // selection order survives.
  pkg.selection = {2, 1};
  app.ui_state.graph_camera = {{10.f, 20.f}, 1.5f};
  const MaterialAssignment material = pkg.material_assignment;

  navigate_to_graph(shell, 1);
  ASSERT_EQ(pkg.active_graph, 1u);
  EXPECT_EQ(pkg.material_assignment, material);
  pkg.selection = {1};
  app.ui_state.graph_camera = {{-5.f, 7.f}, 0.5f};
  navigate_to_graph(shell, 2);
  ASSERT_EQ(pkg.active_graph, 2u);
  ASSERT_EQ(shell.graph_stack.size(), 2u);

  struct Back {
    std::size_t graph;
    std::vector<NodeId> selection;
    GraphCamera camera;
  };
  // Views come back last in, first out: the first pass returns to graph 1 with zoom 0.5, the
  // second to graph 0 with zoom 1.5.
  for (const Back& b : {Back{1, {1}, {{-5.f, 7.f}, 0.5f}}, Back{0, {2, 1}, {{10.f, 20.f}, 1.5f}}}) {
    run_ui_action(shell, h.ctx(), "ui.graph.parent");
    EXPECT_EQ(pkg.active_graph, b.graph);
    EXPECT_EQ(pkg.selection, b.selection);
    EXPECT_EQ(app.ui_state.graph_camera, b.camera);
    // The canvas keeps the restored camera instead of framing anew.
    EXPECT_EQ(app.graph_canvas.framed_graph, std::optional<std::size_t>(b.graph));
  }
  EXPECT_TRUE(shell.graph_stack.empty());
  EXPECT_FALSE(action_enabled(shell, "ui.graph.parent"));
}

// Index 9 is past the three graphs, so graph.open runs and fails. The editor is closed although
// the step did not happen.
TEST(GraphNavigation, AFailedStepPushesNothingAndLeavesTheEditorsClosed) {
  AppHarness h(three_graphs(), UiState{});
  AppShell& shell = h.app().shell;
  // One entry is there beforehand, so a final size of 1 rules out both a push and a clearing of
  // the stack.
  shell.graph_stack.push_back(SavedGraphView{});
  shell.fx_map_editor_target = FxMapEditorTarget{shell.session.package.document_id, 0, 1};
  navigate_to_graph(shell, 9);
  EXPECT_EQ(command_ids(h), std::vector<std::string>{"graph.open"});
  EXPECT_EQ(shell.graph_stack.size(), 1u);
  EXPECT_FALSE(shell.fx_map_editor_target);
  EXPECT_EQ(shell.session.package.active_graph, 0u);
}

TEST(GraphNavigation, ReferenceByDocumentKeepsTheMaterialAndUnusableRepliesRunNothing) {
  AppHarness h(three_graphs(), UiState{});
  OlvenicApp& app = h.app();
  AppShell& shell = app.shell;
  PackageState& pkg = app.session.package;
  pkg.material_assignment = MaterialAssignment{0, {}};
  const std::uint64_t doc = pkg.document_id;

  // Neither a usable "document" nor a string "path": no command, editors kept.
  const FunctionGraphTarget fn{FunctionGraphTarget::Parameter{1, "function"}};
  const FxMapEditorTarget fx{doc, 0, 2};
  // In turn: not an object, a null document without a path, a negative id with a numeric path, a
  // float where an integer id is needed, and an empty object. 1.0 is refused even though its value
  // is whole.
  for (const char* bad : {R"([1])", R"({"document":null})", R"({"document":-1,"path":3})",
                          R"({"document":1.0})", R"({})"}) {
    // Set again for each case, so one that wrongly closed an editor cannot affect the next. The
    // values of the last pass also stay open for the valid reference below, which must save the
    // function editor in its stack entry.
    shell.function_editor_target = fn;
    shell.fx_map_editor_target = fx;
    navigate_to_reference(shell, reply(bad), 1);
    EXPECT_TRUE(h.commands().empty()) << bad;
    EXPECT_EQ(shell.function_editor_target, std::optional(fn)) << bad;
    EXPECT_EQ(shell.fx_map_editor_target, std::optional(fx)) << bad;
    EXPECT_TRUE(shell.graph_stack.empty()) << bad;
  }

  // Built in code because the document id is known only at run time.
  JsonObject by_doc;
  by_doc.insert_or_assign("document", Json(doc));
  navigate_to_reference(shell, Json(std::move(by_doc)), 2);
  EXPECT_EQ(command_ids(h), std::vector<std::string>{"graph.open"});
  EXPECT_EQ(pkg.active_graph, 2u);
  EXPECT_EQ(pkg.material_assignment, (MaterialAssignment{0, {}}));
  ASSERT_EQ(shell.graph_stack.size(), 1u);
  EXPECT_EQ(shell.graph_stack[0].function_editor, std::optional(fn));
  EXPECT_FALSE(shell.function_editor_target);
}

TEST(GraphNavigation, ReferenceByPathOpensTheFileBesideThePackageThenItsGraph) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory; leftovers under that name are removed first.
  const fs::path dir = fs::temp_directory_path() / ("olv-navigation-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  AppHarness h(three_graphs(), UiState{});
  AppShell& shell = h.app().shell;
  Session& s = h.app().session;
  // Only the path is set and main.sbs is not written: the folder is what "sub/ref.sbs" is resolved
  // against.
  s.package.path = (dir / "main.sbs").string();
  JsonObject copy;
  copy.insert_or_assign("path", Json((dir / "sub" / "ref.sbs").string()));
  // Writes the three graphs to sub/ref.sbs, giving the reference a real file to open. It goes
  // straight to the session, so it is not among the ids the harness lists below.
  ASSERT_TRUE(s.dispatch_command("file.saveCopyAs", Json(std::move(copy))).has_value());
  const std::uint64_t main_doc = s.package.document_id;

  // A graph the file does not have: the first package is active again.
  navigate_to_reference(shell, reply(R"({"document":null,"path":"sub/ref.sbs"})"), 7);
  // Index 7 does not exist in the opened file, so graph.open fails after file.open has already
  // switched packages. package.activate then undoes that switch, and nothing is pushed.
  EXPECT_EQ(command_ids(h), (std::vector<std::string>{"file.open", "graph.open", "package.activate"}));
  EXPECT_EQ(json_text(*h.commands()[0].args.get("path")), json_text(Json((dir / "sub" / "ref.sbs").string())));
  EXPECT_EQ(s.package.document_id, main_doc);
  EXPECT_TRUE(shell.graph_stack.empty());

  h.clear_commands();
  navigate_to_reference(shell, reply(R"({"document":null,"path":"sub/ref.sbs"})"), 1);
  EXPECT_EQ(command_ids(h), (std::vector<std::string>{"file.open", "graph.open"}));
  EXPECT_NE(s.package.document_id, main_doc);
  EXPECT_EQ(s.package.active_graph, 1u);
  ASSERT_EQ(shell.graph_stack.size(), 1u);
  // The entry names the document that was left, not just a graph index, because index 0 exists in
  // both packages.
  EXPECT_EQ(shell.graph_stack[0].document, main_doc);
  fs::remove_all(dir);

  EXPECT_EQ(reference_file_path("/abs/x.sbs", nullptr), "/abs/x.sbs");
  const std::string pkg = "/p/q/main.sbs";
  EXPECT_EQ(reference_file_path("/abs/x.sbs", &pkg), "/abs/x.sbs");
  // The package's folder is /p/q, and ".." is folded away: /p/q/../x.sbs becomes /p/x.sbs. With no
  // package path, a relative reference comes back unchanged.
  EXPECT_EQ(reference_file_path("../x.sbs", &pkg), "/p/x.sbs");
  EXPECT_EQ(reference_file_path("x.sbs", nullptr), "x.sbs");
  // Library addresses go to the library wherever the package is saved.
  EXPECT_EQ(reference_file_path("sbs://materials/brick_wall.sbs", &pkg), "sbs://materials/brick_wall.sbs");
  EXPECT_EQ(reference_file_path("sbs://materials/brick_wall.sbs", nullptr), "sbs://materials/brick_wall.sbs");
  // Inside a library package, a plain reference is the library's too.
  const std::string library = "sbs://materials/brick_wall.sbs";
  EXPECT_EQ(reference_file_path("noise.sbs", &library), "sbs://materials/noise.sbs");
}

TEST(GraphNavigation, CanvasCommandAdoptsOnlyValidIds) {
  AppHarness h(three_graphs(), UiState{});
  AppShell& shell = h.app().shell;
  Json canned;
  // Captures canned by reference, so each pass of the loop can set the next reply without
  // replacing the stub.
  shell.run_engine = [&](Session&, std::string_view, const Json&) -> std::expected<Json, EngineError> {
    return canned;
  };
  struct Case {
    const char* reply;
    std::vector<std::uint32_t> selection;
  };
  // Not empty, so adopting an empty list can be told apart from keeping the old selection.
  const std::vector<std::uint32_t> before{5};
  // Ids are adopted all or none: in [3,-1] the valid 3 is dropped too. The range is that of
  // uint32, so 4294967295 is accepted while 4294967296, one more, is refused rather than wrapped
  // to 0.
  for (const Case& c : std::vector<Case>{{R"({"ids":[3,7]})", {3, 7}},
                                         {R"({"ids":[]})", {}},
                                         {R"({"ids":[3,-1]})", before},
                                         {R"({"ids":[3,4294967296]})", before},
                                         {R"({"ids":[4294967295]})", {4294967295u}},
                                         {R"({"ids":[1.0]})", before},
                                         {R"({"ids":"3"})", before},
                                         {R"({})", before},
                                         {R"([3])", before}}) {
    canned = reply(c.reply);
    std::vector<std::uint32_t> selection = before;
    run_canvas_command(shell, selection, "graph.align", Json(JsonObject{}));
    EXPECT_EQ(selection, c.selection) << c.reply;
  }
  // A failed command keeps the selection.
  shell.run_engine = [](Session&, std::string_view, const Json&) -> std::expected<Json, EngineError> {
    return std::unexpected(EngineError(CommandError{"graph.align", "no"}));
  };
  std::vector<std::uint32_t> selection = before;
  run_canvas_command(shell, selection, "graph.align", Json(JsonObject{}));
  EXPECT_EQ(selection, before);
}

// Node 1 is a blend and node 2 an FX map; graph "b" is empty and serves only as a place to step
// into. The state carries over from block to block, so their order matters.
TEST(GraphNavigation, NodeEditRepliesStepInOrOpenTheSubEditors) {
  PackageDocument doc("p");
  Graph a("a");
  (void)a.add_node("blend", {0.f, 0.f});
  (void)a.add_node("fx_map", {200.f, 0.f});
  doc.graphs.push_back(std::move(a));
  doc.graphs.push_back(Graph("b"));
  AppHarness h(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{});
  AppShell& shell = h.app().shell;
  const std::uint64_t id = shell.session.package.document_id;

  // Through the action: the FX-map node's pattern opens in its editor.
  shell.session.package.selection = {2};
  run_ui_action(shell, h.ctx(), "graph.node.edit");
  EXPECT_EQ(shell.fx_map_editor_target, std::optional(FxMapEditorTarget{id, 0, 2}));
  EXPECT_EQ(shell.active_editor, ActiveEditor::Pattern);

  // A pattern node's function keeps the FX-map editor; a node's does not.
  const FunctionGraphTarget pattern_fn{FunctionGraphTarget::Pattern{2, 1, "x"}};
  open_function_editor(shell, pattern_fn);
  EXPECT_TRUE(shell.fx_map_editor_target);
  follow_node_edit_reply(shell, reply(R"({"kind":"function","node":1})"));
  EXPECT_FALSE(shell.fx_map_editor_target);
  EXPECT_EQ(shell.function_editor_target,
            std::optional(FunctionGraphTarget{FunctionGraphTarget::Parameter{1, "function"}}));

  // A graph of the active package is stepped into, the editors remembered.
  JsonObject step;
  step.insert_or_assign("kind", Json("graph"));
  step.insert_or_assign("document", Json(id));
  step.insert_or_assign("graph", Json(std::uint64_t{1}));
  follow_node_edit_reply(shell, Json(std::move(step)));
  EXPECT_EQ(shell.session.package.active_graph, 1u);
  ASSERT_EQ(shell.graph_stack.size(), 1u);
  EXPECT_TRUE(shell.graph_stack[0].function_editor);
  EXPECT_FALSE(shell.function_editor_target);
  // Going back reopens the function editor on node 1, which the step had closed and saved in the
  // stack entry.
  run_ui_action(shell, h.ctx(), "ui.graph.parent");
  EXPECT_EQ(shell.session.package.active_graph, 0u);
  EXPECT_EQ(shell.function_editor_target,
            std::optional(FunctionGraphTarget{FunctionGraphTarget::Parameter{1, "function"}}));
}

}  // namespace graph_navigation_test
}  // namespace olv::gui
