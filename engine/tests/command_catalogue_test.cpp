/*
 * Pins the command catalogue, with its ids, labels, order, menus and shortcuts, and checks how a
 * session finds, refuses and lists commands. The expected table is compared row by row with
 * command_catalogue(), so adding, removing, renaming or moving a command means changing that
 * table, and a new total also changes the counts in the listing test. The dispatch tests start
 * from a session with one graph of two unselected nodes, then set its selection, history or open
 * package directly to switch availability on or off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/command_catalogue.hpp"
#include "engine/session.hpp"

namespace olv {
namespace command_catalogue_test {

// The views point at string literals, which live as long as the program, so the table can be
// constexpr and own nothing.
struct Row {
  std::string_view id;
  std::string_view label;
};

// The catalogue in order, as the product documents it.
constexpr Row kGolden[] = {
      {"file.new", "Graph..."},
      {"file.newPackage", "Empty package"},
      {"file.open", "Open..."},
      {"file.save", "Save"},
      {"file.saveAs", "Save as..."},
      {"file.export", "Export outputs..."},
      {"file.importBitmap", "Import bitmap..."},
      {"graph.templates", "Graph templates"},
      {"file.importVector", "Import vector graphics..."},
      {"graph.resource.add", "Add resource to graph"},
      {"package.activate", "Open package"},
      {"package.close", "Close package"},
      {"package.closeAll", "Close all packages"},
      {"file.reload", "Reload package"},
      {"file.saveCopyAs", "Save a copy as..."},
      {"folder.create", "New folder"},
      {"folder.rename", "Rename folder"},
      {"folder.remove", "Remove folder"},
      {"explorer.move", "Move Explorer item"},
      {"folder.properties", "Inspect folder properties"},
      {"folder.attributes", "Folder attributes"},
      {"explorer.copy", "Copy Explorer item"},
      {"explorer.paste", "Paste Explorer item"},
      {"graph.instance.reference", "Open graph reference"},
      {"graph.instance.add", "Add graph instance"},
      {"library.functions", "List library functions"},
      {"library.function.add", "Add library function"},
      {"library.tree", "Library categories"},
      {"library.add", "Add library entry"},
      {"library.reload", "Reload library"},
      {"graph.node.info", "Copy node info"},
      {"file.newAtomicSample", "Atomic sample"},
      {"file.exportMaterial", "Export material..."},
      {"file.sendToDunmere", "Send to Dunmere"},
      {"graph.input.bind", "Set input preview image"},
      {"graph.input.unbind", "Clear input preview image"},
      {"edit.copy", "Copy selection"},
      {"edit.cut", "Cut selection"},
      {"edit.paste", "Paste"},
      {"edit.duplicate", "Duplicate selection"},
      {"edit.pasteWithoutLinks", "Paste without link"},
      {"edit.duplicateWithoutLinks", "Duplicate selection without link"},
      {"edit.delete", "Delete selection"},
      {"edit.deleteRelink", "Delete and relink"},
      {"edit.selectAll", "Select all"},
      {"edit.selectNone", "Deselect"},
      {"session.history", "History preferences"},
      {"edit.undo", "Undo"},
      {"edit.redo", "Redo"},
      {"graph.function.edit", "Edit function node"},
      {"graph.pattern.edit", "Edit FX-Map node"},
      {"edit.finish", "Finish edit gesture"},
      {"graph.open", "Open graph"},
      {"graph.delete", "Delete graph"},
      {"graph.duplicate", "Duplicate graph"},
      {"graph.size", "Graph size"},
      {"graph.seed", "Random seed"},
      {"graph.format", "Output format"},
      {"graph.cook", "Compute graph"},
      {"graph.exposed.set", "Set input value"},
      {"graph.exposed.delete", "Delete input"},
      {"graph.preset.save", "Save preset"},
      {"graph.preset.apply", "Apply preset"},
      {"graph.preset.delete", "Delete preset"},
      {"graph.select", "Select nodes"},
      {"graph.selectUpstream", "Select upstream nodes"},
      {"graph.selectDownstream", "Select downstream nodes"},
      {"graph.createFromSelection", "Create graph from selection"},
      {"graph.exposed.prepare", "Prepare graph input"},
      {"graph.exposed.add", "Expose parameter"},
      {"graph.rename", "Rename graph"},
      {"graph.properties", "Inspect graph properties"},
      {"graph.attributes", "Graph attributes"},
      {"graph.align", "Align nodes"},
      {"graph.annotation.select", "Select annotation"},
      {"graph.frame.add", "Add Frame"},
      {"graph.frame.edit", "Edit frame"},
      {"graph.frame.delete", "Delete frame"},
      {"graph.frame.move", "Move frame and contents"},
      {"graph.function.set", "Edit Function Graph"},
      {"graph.function.node.info", "Copy function node info"},
      {"graph.function.variables", "List function variables"},
      {"session.environment", "Evaluation environment"},
      {"graph.context", "Graph evaluation context"},
      {"graph.comment.add", "Add Comment"},
      {"graph.comment.edit", "Edit comment"},
      {"graph.comment.delete", "Delete comment"},
      {"graph.pin.add", "Add Navigation pin"},
      {"graph.pin.edit", "Edit Navigation pin"},
      {"graph.pin.delete", "Delete pin"},
      {"graph.node.add", "Add node"},
      {"graph.node.move", "Move nodes"},
      {"graph.node.rename", "Rename node"},
      {"graph.node.disable", "Disable selection"},
      {"graph.node.param", "Set parameter"},
      {"graph.node.base", "Set base parameters"},
      {"graph.node.function", "Set parameter function"},
      {"graph.node.function.edit", "Edit parameter function"},
      {"graph.node.reset", "Reset parameters"},
      {"graph.node.bind", "Bind parameter to input"},
      {"graph.node.parameterInfo", "Inspect parameter"},
      {"graph.node.edit", "Edit node graph"},
      {"graph.pattern.set", "Edit FX-Map graph"},
      {"graph.connect", "Connect"},
      {"graph.disconnect", "Disconnect"},
      {"graph.node.value_input", "Edit value input"},
      {"view.2d", "View output in 2D view"},
      {"view.3d", "3D view settings"},
      {"view.3d.loadMesh", "Load mesh..."},
      {"view.3d.reset", "Reset scene"},
      {"view.previewSize", "Preview size"},
      {"library.list", "Library"},
      {"session.inspect", "Inspect"},
      {"view.3d.outputs", "View outputs in 3D view"},
      {"view.3d.assign", "View output in 3D view"},
      {"view.3d.clear", "Clear material assignments"},
      {"graph.wire.insertDot", "Insert reroute dot"},
      {"graph.wire.delete", "Delete links"},
      {"graph.wire.swap", "Swap links"},
};

// The nodes get ids 1 and 2. Nothing is selected, the history is empty and the package has no
// path, and the refusals expected below depend on each of these.
Session session_with_graph() {
  PackageDocument doc("doc");
  Graph g("g");
  (void)g.add_node("uniform", {0.0f, 0.0f});
  (void)g.add_node("uniform", {10.0f, 0.0f});
  doc.graphs.push_back(std::move(g));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// Meant for literals that are valid JSON, since the result is opened without a check.
Json parse(std::string_view text) { return *parse_json(text); }

TEST(CommandCatalogue, RowsMatchTheDocumentedTableInOrder) {
  auto table = command_catalogue();
  // This has to stop the test and not just record a failure: the loop runs over the catalogue's
  // size, so a longer catalogue would read past the end of kGolden.
  ASSERT_EQ(table.size(), std::size(kGolden));
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].id, kGolden[i].id) << i;
    EXPECT_EQ(table[i].label, kGolden[i].label) << i;
    // A row is complete only with an availability function, a handler and a help text. The text
    // may not be empty even for a command that needs no arguments.
    EXPECT_NE(table[i].availability, nullptr) << table[i].id;
    EXPECT_FALSE(table[i].params.empty()) << table[i].id;
    EXPECT_NE(table[i].handler, nullptr) << table[i].id;
  }
  // Equal addresses mean that the second call returned the same storage, so a pointer to a row
  // taken earlier still points at that row.
  EXPECT_EQ(command_catalogue().data(), table.data()) << "built once";
}

TEST(CommandCatalogue, MenusAndShortcuts) {
  // menu is the path from the top menu downwards. An empty path or an empty shortcut is an
  // expectation too: the command must have none.
  struct Expect {
    std::string_view id;
    std::vector<std::string_view> menu;
    std::optional<std::string_view> shortcut;
  };
  const std::vector<Expect> rows = {
      {"file.new", {"File", "New"}, "Ctrl+N"},       {"file.newPackage", {"File", "New"}, {}},
      {"file.open", {"File"}, "Ctrl+O"},             {"file.save", {"File"}, "Ctrl+S"},
      {"file.saveAs", {"File"}, "Ctrl+Shift+S"},     {"file.export", {"File"}, "Ctrl+Shift+E"},
      {"file.importBitmap", {"File"}, {}},           {"file.importVector", {"File"}, {}},
      {"file.newAtomicSample", {"File", "New"}, {}}, {"file.exportMaterial", {"File"}, {}},
      {"file.sendToDunmere", {"File"}, {}},          {"edit.copy", {}, "Ctrl+C"},
      {"edit.cut", {}, "Ctrl+X"},                    {"edit.paste", {}, "Ctrl+V"},
      {"edit.duplicate", {}, "Ctrl+D"},              {"edit.pasteWithoutLinks", {}, "Ctrl+Shift+V"},
      {"edit.duplicateWithoutLinks", {}, "Ctrl+Shift+D"}, {"edit.delete", {}, "Delete"},
      {"edit.deleteRelink", {}, "Backspace"},        {"edit.selectAll", {}, "Ctrl+A"},
      {"edit.undo", {"Edit"}, "Ctrl+Z"},             {"edit.redo", {"Edit"}, "Ctrl+Y"},
      {"graph.node.disable", {}, "Shift+D"},         {"graph.node.edit", {"Edit"}, "Ctrl+E"},
      {"view.3d.outputs", {"Tools"}, {}},
  };
  // These counts run over the whole catalogue and equal those of the rows above, where 15 have a
  // menu and 18 a shortcut. A menu or shortcut given to a command that is not in the list is
  // therefore caught here, though the loop below would not see it.
  std::size_t with_menu = 0, with_key = 0;
  for (const CommandSpec& spec : command_catalogue()) {
    with_menu += !spec.menu.empty();
    with_key += spec.shortcut.has_value();
  }
  EXPECT_EQ(with_menu, 15u);
  EXPECT_EQ(with_key, 18u);
  for (const Expect& e : rows) {
    const CommandSpec* spec = find_command(e.id);
    ASSERT_NE(spec, nullptr) << e.id;
    // The path is copied into a vector so that it can be compared as a whole, length and order
    // included.
    EXPECT_EQ(std::vector<std::string_view>(spec->menu.begin(), spec->menu.end()), e.menu) << e.id;
    EXPECT_EQ(spec->shortcut, e.shortcut) << e.id;
  }
  // One handler serves both ids, so a change made to it for one command reaches the other.
  EXPECT_EQ(find_command("file.save")->handler, find_command("file.saveAs")->handler);
}

TEST(CommandCatalogue, LookupIsExact) {
  EXPECT_NE(find_command("file.new"), nullptr);
  // The ids are near misses of a real one: a capital letter, a trailing space, a missing last
  // letter and an added prefix. Lookup neither folds case nor trims nor matches on part of an id.
  for (std::string_view id : {"File.new", "file.new ", "file.ne", "ui.file.new", ""}) EXPECT_EQ(find_command(id), nullptr) << id;
}

TEST(CommandDispatch, UnknownAndUnavailable) {
  Session s = session_with_graph();
  // A default Json is null, which dispatch accepts as a call without arguments.
  const Json none;
  EXPECT_EQ(s.execute_command("File.new", none).error().text(), "unknown command `File.new`");
  EXPECT_EQ(s.execute_command("edit.undo", none).error().text(), "`edit.undo` is not available: nothing to undo");
  EXPECT_EQ(s.execute_command("edit.copy", none).error().text(),
            "`edit.copy` is not available: no node is selected");
  // An `id` does not stand for a selection: the message says how to make one.
  EXPECT_EQ(s.execute_command("graph.node.rename", parse(R"({"id": 1, "label": "x"})")).error().text(),
            R"(`graph.node.rename` is not available: no node is selected: select the node first )"
            R"((graph.select {"ids": [id]}), then rename it)");
  // The document still holds its graph, but index 5 names none, so the command counts as having no
  // open graph.
  s.package.active_graph = 5;
  EXPECT_EQ(s.execute_command("graph.node.add", none).error().text(),
            "`graph.node.add` is not available: no graph is open");
}

TEST(CommandDispatch, AvailabilityChecks) {
  Session s = session_with_graph();
  // An availability check returns the reason for a refusal, and nullopt when the command may run.
  // The result reads the other way round from a bool: a filled optional means no.
  EXPECT_EQ(delete_available(s), std::optional<std::string_view>("no node is selected"));
  // A selected annotation is enough for delete while no node is selected. The document has no
  // frame 4, so the check looks at the selection and not at whether its target exists.
  s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Frame, 4};
  EXPECT_EQ(delete_available(s), std::nullopt);
  EXPECT_EQ(reload_available(s), std::optional<std::string_view>("the package has no file to reload"));
  // The test writes no such file. Setting the path is what makes reload available.
  s.package.path = "/tmp/x.sbs";
  EXPECT_EQ(reload_available(s), std::nullopt);
  EXPECT_EQ(explorer_paste_available(s), std::optional<std::string_view>("the Explorer clipboard is empty"));
  // A parked package's undo step makes undo available.
  s.parked[7].history.undo.push_back(UndoStep{});
  EXPECT_EQ(undo_available(s), std::nullopt);
  // The parked step counts for undo only, since undo and redo are judged separately.
  EXPECT_EQ(redo_available(s), std::optional<std::string_view>("nothing to redo"));
  // Closing the package is imitated by hand in two parts, the flag and a document without graphs,
  // so that both checks below see a session with nothing open.
  s.package_open = false;
  s.package.document = PackageDocument("");
  EXPECT_EQ(require_open_package(s), std::optional<std::string_view>("no package is open"));
  EXPECT_EQ(require_open_graph(s), std::optional<std::string_view>("no graph is open"));
}

TEST(CommandDispatch, MergeKeepsTheUndoGroupOpen) {
  // kept tells whether the merge key should survive the command. Only the JSON value true keeps
  // it: the number 1, the text "true" and null arguments all count as no merge.
  const struct {
    const char* args;
    bool kept;
  } cases[] = {{R"({"merge": true})", true}, {R"({"merge": false})", false}, {R"({"merge": 1})", false},
               {R"({"merge": "true"})", false}, {"null", false}};
  for (const auto& c : cases) {
    // Each row needs its own session, because a key cleared by one row would stay cleared for the
    // next.
    Session s = session_with_graph();
    s.package.history.merge_key = "param:1:x";
    (void)s.execute_command("session.inspect", parse(c.args));
    // The reply was dropped because the key alone matters here: a command run without merge
    // empties it, and the open undo group ends.
    EXPECT_EQ(s.package.history.merge_key.has_value(), c.kept) << c.args;
  }
}

TEST(CommandDispatch, CanvasTargetsOfSelectionCommands) {
  Session s = session_with_graph();
  // Nothing is selected, so edit.copy would be refused as unavailable in any case. Getting the
  // target's message instead shows that the target is read before availability is checked. In the
  // last row the empty function object is not decoded, since giving both targets is refused first.
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {R"({"pattern": 3.0})", "`graph selection`: pattern must be an owner node id"},
      {R"({"graph": 0.0})", "`graph selection`: the owning graph is no longer active"},
      {R"({"function": {}, "pattern": 1})", "`graph selection`: specify function or pattern, not both"},
  };
  for (const auto& c : cases) EXPECT_EQ(s.execute_command("edit.copy", parse(c.args)).error().text(), c.error) << c.args;
}

TEST(CommandDispatch, NodeIdOrSelection) {
  Session s = session_with_graph();
  // Node 1 is the fallback, so a result of 1 for an unusable id means the selection was used, and
  // 2 means the argument was.
  s.package.selection = {1};
  // A fractional id is rounded, so 1.5 gives node 2. -1 and the text "7" are not taken as ids and
  // fall back to the selection. 9 is a proper id, so it does not fall back and fails because no
  // such node exists. An empty id in a row marks the case where the error text is compared.
  const struct {
    const char* args;
    std::optional<NodeId> id;
    const char* error;
  } cases[] = {
      {R"({"id": 2})", 2, ""},   {R"({"id": 1.5})", 2, ""},    {R"({"id": -1})", 1, ""},
      {R"({"id": "7"})", 1, ""}, {R"({"id": 9})", {}, "`graph.node.rename`: no node 9"},
  };
  for (const auto& c : cases) {
    auto r = node_id_or_selection(s, "graph.node.rename", parse(c.args));
    if (c.id) {
      EXPECT_EQ(r.value(), *c.id) << c.args;
    } else {
      EXPECT_EQ(r.error().text(), c.error) << c.args;
    }
  }
  // With the selection cleared and null arguments neither source is left, and the message names
  // both.
  s.package.selection.clear();
  EXPECT_EQ(node_id_or_selection(s, "graph.node.rename", Json()).error().text(),
            "`graph.node.rename`: no node selected and no `id` given");
}

TEST(CommandDispatch, ListCommands) {
  Session s = session_with_graph();
  // 119 is the number of rows in kGolden, so this changes together with that table. Without a
  // filter the list also holds commands that cannot run at the moment, as the undo row below
  // shows.
  EXPECT_EQ(list_commands(s, std::nullopt).if_array()->size(), 119u);
  EXPECT_EQ(list_commands(s, "").if_array()->size(), 119u);
  // The filter ignores case: both spellings must give the same rows in the same order.
  EXPECT_EQ(list_commands(s, "NODE"), list_commands(s, "node"));
  EXPECT_TRUE(list_commands(s, "no such command").if_array()->empty());
  // The whole id is used as the filter, and the wanted row is expected at the front of the result.
  const Json undo = list_commands(s, "edit.undo").if_array()->front();
  // The entire row is compared, so a key added to the listing has to be added here as well.
  // enabled is false because this session has nothing to undo, which means a list describes the
  // session at the time of the call.
  EXPECT_EQ(undo, parse(R"({"enabled": false, "id": "edit.undo", "label": "Undo", "menu": ["Edit"],
      "params": "{document?} defaults to the active package", "shortcut": "Ctrl+Z"})"));
  const Json frame = list_commands(s, "graph.frame.delete").if_array()->front();
  // The help of an annotation command also tells how to name an embedded canvas, by a function
  // target or by the node that owns the pattern.
  EXPECT_EQ(*frame.get("params")->if_string(), "{id}; optional function: FunctionGraphTarget or pattern: owner node id");
  const Json cut = list_commands(s, "edit.cut").if_array()->front();
  EXPECT_TRUE(cut.get("params")->if_string()->ends_with("embedded targets use explicit ids; copy returns clip"));
  EXPECT_TRUE(cut.get("shortcut")->if_string());
  // A command without a shortcut still has the key, with null as its value, so a reader of the
  // list need not handle a missing key.
  EXPECT_TRUE(list_commands(s, "graph.delete").if_array()->front().get("shortcut")->is_null());
}

}  // namespace command_catalogue_test
}  // namespace olv
