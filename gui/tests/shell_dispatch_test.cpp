/*
 * Exercises run_document_command and its helpers history_document and commit_attribute_edit over a
 * real Session whose engine calls pass through a recording hook. A command goes from the shell,
 * which completes its arguments and sends pending attribute edits ahead of it, to that hook; the
 * answer then drives follow-ups on the shell's state: clipboard, preferences, inspected items,
 * editors and panels. The tests set shell or session state by hand, run a command, and compare the
 * recorded ids and argument texts and the state left behind. Answers in `fake` must be in place
 * before the command that reads them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/shell/dispatch.hpp"

namespace olv::gui {
namespace shell_dispatch_test {

// Dereferences the result unchecked, so the text must be valid JSON.
Json parse(std::string_view text) { return *parse_json(text); }

// The tests count on this shape: graph "a" is index 0 of document 0, so a graph index such as 3 or
// a document such as 5 names nothing that is open.
PackageDocument one_graph() {
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("a"));
  doc.folders.push_back("f");
  return doc;
}

// The shell over a real session; what reaches the engine is recorded, and
// `fake` answers the ids it holds without running them.
struct Shell {
  // Members are built in declaration order and `app` is constructed from `session` and `ui`, so
  // both must stay above it.
  Session session{one_graph(), std::make_shared<SbsLibrary>()};
  UiState ui;
  AppShell app{session, ui};
  std::vector<std::pair<std::string, std::string>> sent;
  std::vector<std::string> toasts;
  // std::less<> lets find() take the string_view id without building a std::string.
  std::map<std::string, Json, std::less<>> fake;
  // When set, an id that `fake` does not hold succeeds with a null Json and the session is not
  // run.
  bool fake_all = false;

  Shell() {
    // The call is recorded before it is answered, so a command the engine refuses still shows in
    // `sent`. An entry in `fake` wins over fake_all, and what neither covers runs in the real
    // session. The lambda holds `this`, so a Shell must stay where it was built.
    app.run_engine = [this](Session& s, std::string_view id, const Json& args) -> std::expected<Json, EngineError> {
      sent.emplace_back(std::string(id), json_text(args));
      if (auto it = fake.find(id); it != fake.end()) return it->second;
      if (fake_all) return Json();
      return s.dispatch_command(id, args);
    };
    app.push_error_toast = [this](AppShell&, std::string t) { toasts.push_back(std::move(t)); };
  }
  std::string last_args() const { return sent.empty() ? "" : sent.back().second; }
  std::vector<std::string> sent_ids() const {
    std::vector<std::string> ids;
    for (const auto& [id, args] : sent) ids.push_back(id);
    return ids;
  }
};

TEST(DocumentCommands, FillsWhatOnlyTheGuiKnowsAndNeverOverwritesTheCaller) {
  struct Case {
    const char* id;
    const char* args;
    CanvasTarget target;
    const char* reaches;
  };
  const CanvasTarget graph = GraphCanvas{};
  const CanvasTarget pattern = PatternCanvas{3};
  // Null arguments become an object where the command takes a fill-in: graph.frame.move on pattern
  // 3 gains both "pattern" and "snapToGrid", while graph.frame.add on the plain graph has nothing
  // to add and sends {}. An array or a number passes through unchanged, and so does null for a
  // command that takes no fill-in, such as graph.cook.
  const Case cases[] = {
      {"edit.undo", R"({"document":7})", graph, R"({"document":7})"},
      {"edit.undo", "null", graph, R"({"document":0})"},
      {"edit.redo", "{}", graph, R"({"document":0})"},
      {"graph.node.add", R"({"snapToGrid":false})", graph, R"({"snapToGrid":false})"},
      {"graph.node.move", "null", graph, R"({"snapToGrid":true})"},
      {"graph.node.add", "[1]", graph, "[1]"},
      {"graph.node.add", "5", graph, "5"},
      {"graph.cook", "null", graph, "null"},
      {"edit.copy", "null", pattern, "null"},
      {"graph.frame.add", "null", graph, "{}"},
      {"graph.frame.move", "null", pattern, R"({"pattern":3,"snapToGrid":true})"},
      {"graph.pin.add", R"({"pattern":9})", pattern, R"({"pattern":9})"},
      {"graph.pin.add", R"({"function":"mine"})", CanvasTarget{FunctionCanvas{}}, R"({"function":"mine"})"},
      {"library.add", "[]", pattern, "[]"},
      {"graph.annotationsX", "null", pattern, "null"},
  };
  for (const Case& c : cases) {
    // A new Shell for each case keeps last_args() from reading an earlier case's command.
    Shell s;
    s.fake_all = true;
    s.app.edit_target = c.target;
    ASSERT_TRUE(run_document_command(s.app, c.id, parse(c.args))) << c.id;
    EXPECT_EQ(s.last_args(), c.reaches) << c.id << " " << c.args;
  }
  // A function canvas fills its target in when the caller gave none.
  Shell s;
  s.fake_all = true;
  s.app.edit_target = FunctionCanvas{};
  run_document_command(s.app, "graph.comment.add", Json());
  EXPECT_NE(s.last_args().find("\"function\""), std::string::npos) << s.last_args();
}

TEST(DocumentCommands, HistoryDocumentFollowsTheInspectedPackageWhileItIsOpen) {
  Shell s;
  s.fake_all = true;
  // The pair is document id, then graph index. Document 5 is not open, so the undo falls back to
  // document 0, the open one.
  s.app.inspected_graph = InspectedGraph{5, 0};
  run_document_command(s.app, "edit.undo", Json());
  EXPECT_EQ(s.last_args(), R"({"document":0})") << "package 5 is not open";
  s.app.inspected_graph = InspectedGraph{0, 3};
  EXPECT_EQ(history_document(s.app), 0u) << "no graph 3";
  // history_document is called directly here, so no command has run that would have dropped a
  // reference to a closed package, as FollowUpsAfterSuccess shows for package 6.
  s.app.inspected_item = InspectedItem{4, "f"};
  EXPECT_EQ(history_document(s.app), 4u) << "the inspected item comes first";
}

TEST(DocumentCommands, FailuresToastAndLeaveTheClipboardAndPrefs) {
  // fake_all stays off, so the first two commands meet the real session, which refuses both: the
  // graph has no nodes to copy, and "no.such" is not a command.
  Shell s;
  s.app.pending_clipboard_text = "kept";
  EXPECT_FALSE(run_document_command(s.app, "edit.copy", Json()));
  EXPECT_EQ(s.app.pending_clipboard_text, "kept");
  EXPECT_FALSE(run_document_command(s.app, "no.such", Json()));
  ASSERT_EQ(s.toasts.size(), 2u);
  EXPECT_EQ(s.toasts[1], "unknown command `no.such`");

  // A success without "clip" keeps it too; one with it replaces it.
  s.fake["edit.copy"] = parse(R"({"other":1})");
  EXPECT_TRUE(run_document_command(s.app, "edit.copy", Json()));
  EXPECT_EQ(s.app.pending_clipboard_text, "kept");
  // The clipboard gets the text of the "clip" value written anew, not a slice of the answer: "[1,
  // 2]" comes out as "[1,2]".
  s.fake["edit.cut"] = parse(R"({"clip":{"nodes":[1, 2]}})");
  run_document_command(s.app, "edit.cut", Json());
  EXPECT_EQ(s.app.pending_clipboard_text, R"({"nodes":[1,2]})");

  // Preferences mirror what the session holds after the command.
  ASSERT_TRUE(run_document_command(s.app, "session.history", parse(R"({"undoLimit":5})")));
  EXPECT_EQ(s.ui.prefs.history.undo_limit, 5u);
  EXPECT_FALSE(run_document_command(s.app, "session.history", parse(R"({"undoLimit":0})")));
  EXPECT_EQ(s.ui.prefs.history.undo_limit, 5u) << "a refusal leaves the preference";
  // Size 0 is a valid preview size and is stored as such, unlike an undo limit of 0, which the
  // session refuses.
  ASSERT_TRUE(run_document_command(s.app, "view.previewSize", parse(R"({"size":0})")));
  EXPECT_EQ(s.ui.prefs.preview_size, 0u);
  ASSERT_TRUE(run_document_command(s.app, "view.previewSize", parse(R"({"size":1024})")));
  EXPECT_EQ(s.ui.prefs.preview_size, 1024u);
}

TEST(DocumentCommands, OneCommitSendsTheFolderCommandFirstAndNeverRepeats) {
  Shell s;
  s.fake_all = true;
  // The engine answers with another folder than the "f" that was sent, so the selection checked
  // below can come from the answer alone.
  s.fake["folder.attributes"] = parse(R"({"folder":"g/f"})");
  s.app.pending_folder_attribute_edit = FolderAttributeEdit{"f", "a", "b", "description", 1, 0};
  s.app.pending_graph_attribute_edit = GraphAttributeEdit{"a", "renamed", "name", 2, 0, 0};
  // Both edits are waiting when the save runs, so they have to reach the engine before it. Each is
  // cleared once sent, which keeps a later command from sending it again.
  run_document_command(s.app, "file.save", Json());
  EXPECT_EQ(s.sent_ids(), (std::vector<std::string>{"folder.attributes", "graph.rename", "file.save"}));
  EXPECT_EQ(s.sent[0].second, R"({"description":"b","document":0,"folder":"f"})");
  EXPECT_EQ(s.sent[1].second, R"({"document":0,"graph":0,"name":"renamed"})");
  EXPECT_FALSE(s.app.pending_folder_attribute_edit);
  EXPECT_FALSE(s.app.pending_graph_attribute_edit);
  EXPECT_EQ(s.app.selected_explorer_item,
            (ExplorerSelection{ExplorerSelection::Kind::Folder, 0, "g/f", 0}));

  // Another attribute goes to graph.attributes; a restored text, a closed
  // package or a command outside the list sends nothing.
  s.sent.clear();
  // The attribute picks the command: "name" became graph.rename above, "description" becomes
  // graph.attributes.
  s.app.pending_graph_attribute_edit = GraphAttributeEdit{"x", "y", "description", 2, 0, 0};
  commit_attribute_edit(s.app);
  EXPECT_EQ(s.sent_ids(), (std::vector<std::string>{"graph.attributes"}));
  s.sent.clear();
  s.app.pending_graph_attribute_edit = GraphAttributeEdit{"same", "same", "name", 2, 0, 0};
  run_document_command(s.app, "edit.undo", Json());
  // The 9 is the document id and no such package is open, so the edit is dropped without a command
  // of its own.
  s.app.pending_graph_attribute_edit = GraphAttributeEdit{"a", "b", "name", 2, 9, 0};
  run_document_command(s.app, "graph.open", Json());
  EXPECT_FALSE(s.app.pending_graph_attribute_edit);
  s.app.pending_graph_attribute_edit = GraphAttributeEdit{"a", "b", "name", 2, 0, 0};
  // graph.cook does not commit attribute edits, so the edit is still pending at the end.
  run_document_command(s.app, "graph.cook", Json());
  EXPECT_EQ(s.sent_ids(), (std::vector<std::string>{"edit.undo", "graph.open", "graph.cook"}));
  EXPECT_TRUE(s.app.pending_graph_attribute_edit);
}

TEST(DocumentCommands, FollowUpsAfterSuccess) {
  Shell s;
  s.fake_all = true;
  s.app.inspected_item = InspectedItem{0, "f"};
  s.app.inspected_graph = InspectedGraph{0, 0};
  s.app.graph_stack.push_back({});
  s.app.function_editor_target = FunctionGraphTarget{};
  s.app.fx_map_editor_target = FxMapEditorTarget{};
  run_document_command(s.app, "graph.cook", Json());
  // A plain command leaves references to an open package and the function editor in place;
  // file.open below clears them all together with the graph stack.
  EXPECT_TRUE(s.app.inspected_item && s.app.inspected_graph && s.app.function_editor_target);
  run_document_command(s.app, "file.open", Json());
  EXPECT_FALSE(s.app.inspected_item || s.app.inspected_graph || s.app.function_editor_target ||
               s.app.fx_map_editor_target);
  EXPECT_TRUE(s.app.graph_stack.empty());

  // A package that closed takes the inspected references with it.
  s.app.inspected_item = InspectedItem{6, "f"};
  s.app.inspected_graph = InspectedGraph{6, 0};
  // The references to package 6 go after an ordinary command too, since that package is not open.
  run_document_command(s.app, "graph.cook", Json());
  EXPECT_FALSE(s.app.inspected_item || s.app.inspected_graph);

  // A new pin takes the focus of the Properties panel.
  s.app.inspected_graph = InspectedGraph{0, 0};
  // The faked command adds no pin, so the selection the engine would leave is set by hand; the
  // follow-up reads the id 12 from it.
  s.session.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Pin, 12};
  run_document_command(s.app, "graph.pin.add", Json());
  EXPECT_EQ(s.app.pin_focus_request, 12u);
  EXPECT_FALSE(s.app.inspected_graph);
  EXPECT_TRUE(s.ui.dock.workspace.layout.contains_panel(Panel::Properties));

  // The function editor opens on a driving or base-parameter function only,
  // over a cleared FX-map editor and with the Graph panel shown.
  for (const char* kept : {R"({"kind":"parameter","node":5,"parameter":"opacity"})", R"({"kind":"graph"})",
                           R"({"kind":"pattern","owner":5,"node":1,"parameter":"x"})", R"({"kind":"nonsense"})"}) {
    SCOPED_TRACE(kept);
    s.fake["graph.node.function.edit"] = parse(std::string(R"({"target":)") + kept + "}");
    EXPECT_TRUE(run_document_command(s.app, "graph.node.function.edit", Json()));
    EXPECT_FALSE(s.app.function_editor_target);
  }
  s.app.fx_map_editor_target = FxMapEditorTarget{};
  // Emptied first, so that the request found below must come from this command.
  s.ui.dock.focus_request.reset();
  const Json dynamic = parse(R"({"target":{"kind":"dynamic","node":5,"parameter":"opacity"}})");
  s.fake["graph.node.function.edit"] = dynamic;
  // The caller gets the engine's answer back unchanged, whatever the follow-up did with it.
  EXPECT_EQ(run_document_command(s.app, "graph.node.function.edit", Json()), std::optional(dynamic));
  EXPECT_EQ(s.app.function_editor_target, (FunctionGraphTarget{FunctionGraphTarget::Dynamic{5, "opacity"}}));
  EXPECT_EQ(s.app.active_editor, ActiveEditor::Function);
  EXPECT_FALSE(s.app.fx_map_editor_target);
  EXPECT_EQ(s.ui.dock.focus_request, std::optional(Panel::Graph));
}

}  // namespace shell_dispatch_test
}  // namespace olv::gui
