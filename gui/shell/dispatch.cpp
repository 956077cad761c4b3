// The document command dispatcher and the commit of inline attribute edits.
#include "gui/shell/dispatch.hpp"

#include <algorithm>

#include "engine/canvas.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/session.hpp"
#include "gui/cook/background_cook.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/function/function_editor_open.hpp"
#include "gui/graph/panel_lookups.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/property/edit_target.hpp"

namespace olv::gui {

namespace {

bool dispatch_has_prefix(std::string_view id, std::string_view prefix) { return id.starts_with(prefix); }

// Ids for which `run_document_command` merges in the members that describe `app.edit_target`. The
// prefixes take in whole families of commands, while "library.add" has to match exactly.
bool takes_canvas_target(std::string_view id) {
  return dispatch_has_prefix(id, "graph.annotation.") || dispatch_has_prefix(id, "graph.frame.") ||
         dispatch_has_prefix(id, "graph.comment.") || dispatch_has_prefix(id, "graph.pin.") || id == "library.add";
}

// Commands that would save, undo or replace the state a half-typed rename belongs to. The ids that
// a commit itself runs ("folder.attributes", "graph.rename", "graph.attributes") must stay out of
// this set, or a commit would start another commit from inside itself.
bool commits_pending_edit(std::string_view id) {
  if (dispatch_has_prefix(id, "file.") || dispatch_has_prefix(id, "package.")) return true;
  constexpr std::string_view kIds[] = {"edit.undo",     "edit.redo",       "graph.open",     "graph.delete",
                                       "folder.remove", "explorer.paste", "graph.duplicate"};
  return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// Commands that receive the user's grid preference as "snapToGrid" when the caller gave none. The
// ids match whole, so a new command that places or moves things has to be listed here to get it.
bool takes_snap(std::string_view id) {
  constexpr std::string_view kIds[] = {"edit.paste",     "edit.pasteWithoutLinks", "edit.duplicate",
                                       "edit.duplicateWithoutLinks", "graph.node.add", "graph.node.move",
                                       "graph.frame.move", "graph.instance.add", "graph.wire.insertDot"};
  return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// Narrower than `commits_pending_edit`: "file.save" or "edit.undo" commits a rename but keeps the
// view, so neither may appear here. An id listed here makes `after_document_command` empty the
// editors and the inspected items.
bool replaces_shown_package(std::string_view id) {
  if (dispatch_has_prefix(id, "file.new") || dispatch_has_prefix(id, "package.")) return true;
  constexpr std::string_view kIds[] = {"file.open",     "file.reload",    "graph.open",     "graph.delete",
                                       "folder.remove", "explorer.paste", "graph.duplicate"};
  return std::find(std::begin(kIds), std::end(kIds), id) != std::end(kIds);
}

// Sets `key` when the object lacks it; other values pass untouched.
void fill_member(Json& args, std::string_view key, Json value) {
  // Null becomes an object only here, so ids that need no extra member keep their Null. Arguments
  // that are neither Null nor an object, such as an array, pass through unchanged.
  if (args.is_null()) args = Json(JsonObject{});
  if (JsonObject* o = args.if_object(); o != nullptr && !o->contains(key)) o->insert_or_assign(key, std::move(value));
}

// `run_engine`, when set, takes the place of the session's own dispatcher and gets the same id and
// completed arguments.
std::expected<Json, EngineError> run_engine_command(AppShell& app, std::string_view id, const Json& args) {
  if (app.run_engine) return app.run_engine(app.session, id, args);
  return app.session.dispatch_command(id, args);
}

void report_failure(AppShell& app, std::string text) {
  if (app.push_error_toast) app.push_error_toast(app, std::move(text));
  else app.session.log_message(std::move(text));
}

}  // namespace

// The arguments are completed first, then the command runs, then GUI state follows. A failure
// returns before any follow-up, so the view stays as it was, but a rename committed in step 2 is a
// command of its own and remains done.
std::optional<Json> run_document_command(AppShell& app, std::string_view id, Json args) {
  // 1. The canvas being edited.
  if (takes_canvas_target(id)) {
    if (args.is_null()) args = Json(JsonObject{});
    // The owner may consist of several members, so they are merged one by one, and a member the
    // caller already gave keeps its value.
    const Json owner = annotation_owner_to_json(app.edit_target);
    if (JsonObject* o = args.if_object()) {
      if (const JsonObject* from = owner.if_object())
        for (const auto& [key, value] : *from)
          if (!o->contains(key.view())) o->insert_or_assign(key.view(), value);
    }
  }
  // 2. A rename being typed is committed first, so that it is saved,
  // undone or carried along with what follows.
  if (commits_pending_edit(id)) commit_attribute_edit(app);
  // 3. Undo and redo act on the history document.
  if (id == "edit.undo" || id == "edit.redo") fill_member(args, "document", Json(history_document(app)));
  // 4. Snapping.
  if (takes_snap(id)) fill_member(args, "snapToGrid", Json(app.ui.prefs.snap_to_grid));

  // 5. Run, without closing the undo group.
  std::expected<Json, std::string> result =
      run_command_guarded(id, [&] { return run_engine_command(app, id, args); });
  if (!result) {
    report_failure(app, std::move(result.error()));
    return std::nullopt;
  }

  // 6. Follow-ups.
  if (id == "edit.copy" || id == "edit.cut") {
    // A reply without "clip" leaves any text that is already waiting for the clipboard in place.
    if (const Json* clip = result->get("clip")) app.pending_clipboard_text = json_text(*clip);
  }
  // "library.add" does not have to end in a pin, so the selection is checked before the focus
  // moves. The inspected item and graph are cleared before Properties is shown.
  if (id == "graph.pin.add" || id == "library.add") {
    const auto& sel = app.session.package.selected_annotation;
    if (sel && sel->kind == AnnotationRef::Kind::Pin) {
      app.pin_focus_request = sel->id;
      app.inspected_item.reset();
      app.inspected_graph.reset();
      show_panel(app.ui.dock, Panel::Properties);
    }
  }
  // The preferences copy what the session holds after the command, not what the arguments asked
  // for. An unset preview size is stored as 0.
  if (id == "session.history") app.ui.prefs.history.undo_limit = app.session.undo_limit();
  if (id == "view.previewSize") app.ui.prefs.preview_size = app.session.preview_size.value_or(0);
  // This has to come before the function editor opens: for a command that replaces the package it
  // resets `function_editor_target`, which would close the editor again.
  after_document_command(app, id);
  if (id == "view.3d.assign" || id == "view.3d.outputs") show_panel(app.ui.dock, Panel::View3d);
  // The function the command has just created or bound opens in its editor.
  if (auto t = function_editor_target_from_reply(id, *result)) open_function_editor(app, *t);
  return std::move(*result);
}

// An edit whose text equals its initial value runs no command, so leaving a field untouched adds
// no undo step.
void commit_folder_attribute_edit(AppShell& app) {
  std::optional<FolderAttributeEdit> edit = std::move(app.pending_folder_attribute_edit);
  app.pending_folder_attribute_edit.reset();
  if (!edit || edit->edited == edit->initial) return;
  JsonObject args;
  args.insert_or_assign("document", Json(edit->document));
  args.insert_or_assign("folder", Json(edit->folder));
  args.insert_or_assign(edit->attribute, Json(edit->edited));
  const std::optional<Json> r = run_document_command(app, "folder.attributes", Json(std::move(args)));
  // On failure the selection stays on the old path. On success the reply gives the folder's path
  // after the edit, and both the explorer selection and the inspected item move to it, since a
  // rename makes the old path stale.
  if (!r) return;
  if (std::optional<std::string> folder = reply_folder(*r)) {
    const std::string& path = *folder;
    app.selected_explorer_item = ExplorerSelection{ExplorerSelection::Kind::Folder, edit->document, path, 0};
    app.inspected_item = InspectedItem{edit->document, path};
  }
}

void commit_attribute_edit(AppShell& app) {
  commit_folder_attribute_edit(app);
  std::optional<GraphAttributeEdit> edit = std::move(app.pending_graph_attribute_edit);
  app.pending_graph_attribute_edit.reset();
  if (!edit || edit->edited == edit->initial) return;
  // The package may have been closed while the text was being typed; the edit is then dropped
  // without a toast.
  if (!app.session.document_by_id(edit->document)) return;
  JsonObject args;
  args.insert_or_assign("document", Json(edit->document));
  args.insert_or_assign("graph", Json(edit->graph));
  args.insert_or_assign(edit->attribute, Json(edit->edited));
  // A changed name goes through "graph.rename"; any other attribute, such as a description, goes
  // through "graph.attributes".
  run_document_command(app, edit->attribute == "name" ? "graph.rename" : "graph.attributes",
                       Json(std::move(args)));
}

void after_document_command(AppShell& app, std::string_view id) {
  if (replaces_shown_package(id)) {
    app.inspected_graph.reset();
    app.inspected_item.reset();
    app.pending_graph_attribute_edit.reset();
    app.pending_folder_attribute_edit.reset();
    app.graph_stack.clear();
    app.fx_map_editor_target.reset();
    app.function_editor_target.reset();
    // Called once the stack and both editor targets are empty, so that the edit target is worked
    // out from the cleared state.
    refresh_edit_target(app);
    app.active_editor = ActiveEditor::NodeGraph;
    if (app.hooks.shown_package_replaced) app.hooks.shown_package_replaced(app);
    // A row of a package that is no longer the one shown stays selected no
    // more: the explorer marks the shown package's current graph instead.
    const ExplorerSelection& selected = app.selected_explorer_item;
    // A selection in the package now shown is kept. If document 3 was selected and document 4 is
    // now open, the selection is cleared; it is also cleared when no package is open.
    if (selected.kind != ExplorerSelection::Kind::None &&
        !(app.session.package_open && selected.document == app.session.package.document_id))
      app.selected_explorer_item = ExplorerSelection{};
  }
  // Runs after every successful command, since a command that keeps the package can still remove a
  // folder path. The hook comes last and sees the settled state.
  drop_stale_references(app);
  if (app.hooks.after_command) app.hooks.after_command(app, id);
}

void drop_stale_references(AppShell& app) {
  if (app.inspected_item) {
    const auto doc = app.session.document_by_id(app.inspected_item->document);
    bool keep = doc.has_value();
    // An empty path stands for the package itself and needs only an open document; any other path
    // must still be among its folders.
    if (keep && !app.inspected_item->path.empty()) {
      const auto paths = (*doc)->folder_paths();
      keep = paths.contains(app.inspected_item->path);
    }
    if (!keep) {
      app.inspected_item.reset();
      app.pending_folder_attribute_edit.reset();
    }
  }
  if (app.inspected_graph && !app.session.document_by_id(app.inspected_graph->document))
    app.inspected_graph.reset();
}

}  // namespace olv::gui
