/*
 * Moves the canvas from one graph to another by running document commands, and keeps around them
 * the state those commands would disturb: the stack of places left, the 3D view's material and the
 * open sub-editors. A step first records the current place with leave_current_graph, then opens
 * the target, and pushes the record only if that worked. install_graph_navigation ties this to the
 * shell through two hooks, one for stepping into a node and one for reopening a remembered place.
 * The rest turns command replies into a file path, a selection or an editor to show.
 */
#include "gui/graph/graph_navigation.hpp"

#include <filesystem>
#include <utility>

#include "engine/package_paths.hpp"
#include "engine/session.hpp"
#include "formats/library/sbs_library_folder.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/function/function_editor_open.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"

namespace olv::gui {

namespace graph_navigation_detail {

// A JSON integer that is not negative.
std::optional<std::uint64_t> unsigned_member(const Json& v) {
  // An integer held as signed may still be a valid id, so it gets a second try: a signed 7 yields
  // 7, while -1 and non-integers yield nothing.
  if (auto u = v.as_u64()) return u;
  if (v.type() == JsonType::Int)
    if (auto i = v.as_i64(); i && *i >= 0) return static_cast<std::uint64_t>(*i);
  return std::nullopt;
}

Json graph_index_args(std::size_t index) {
  JsonObject o;
  o.insert_or_assign("graph", Json(static_cast<std::uint64_t>(index)));
  return Json(std::move(o));
}

// Puts the sub-editors of `view` back, whatever the application holds.
void restore_sub_editors(AppShell& app, SavedGraphView& view) {
  // Moves both targets out of `view`, so its sub-editor fields are spent afterwards. The targets
  // must be in place before refresh_edit_target runs. If both are set, the function editor becomes
  // the active one.
  app.function_editor_target = std::move(view.function_editor);
  app.fx_map_editor_target = std::move(view.fx_map_editor);
  refresh_edit_target(app);
  app.active_editor = app.function_editor_target ? ActiveEditor::Function
                      : app.fx_map_editor_target ? ActiveEditor::Pattern
                                                 : ActiveEditor::NodeGraph;
}

// The graph a reference reply names, opened; see `navigate_to_reference`.
bool open_referenced_graph(AppShell& app, const Json& reply, std::size_t index) {
  if (!reply.is_object()) return false;
  // An integer "document" decides the result alone: if opening that package's graph fails, "path"
  // is not tried.
  if (const Json* doc = reply.get("document"); doc != nullptr)
    if (auto id = doc->as_u64()) return open_package_graph(app, *id, index);
  const Json* path = reply.get("path");
  if (path == nullptr || !path->is_string()) return false;
  Session& s = app.session;
  const bool had_package = s.package_open;
  const std::uint64_t previous = s.package.document_id;
  // Points into the session's package, so it is used up in building the arguments, before
  // "file.open" can change that package.
  const std::string* package_path = s.package.path ? &*s.package.path : nullptr;
  JsonObject args;
  args.insert_or_assign("path", Json(reference_file_path(path->if_string()->view(), package_path)));
  if (!run_document_command(app, "file.open", Json(std::move(args)))) return false;
  if (open_graph_keeping_context(app, index)) return true;
  // The file opened but the graph did not. Going back makes sense only if a package was open
  // before and another one is active now; the result is false either way.
  if (had_package && s.package.document_id != previous) {
    JsonObject back;
    back.insert_or_assign("document", Json(previous));
    run_document_command(app, "package.activate", Json(std::move(back)));
  }
  return false;
}

}  // namespace graph_navigation_detail

// The stack and the material are put back whether or not the command succeeded, so a failed open
// leaves both as they were.
bool open_graph_keeping_context(AppShell& app, std::size_t index) {
  using namespace graph_navigation_detail;
  std::vector<SavedGraphView> stack = std::exchange(app.graph_stack, {});
  const MaterialAssignment material = app.session.package.material_assignment;
  const bool opened = run_document_command(app, "graph.open", graph_index_args(index)).has_value();
  app.graph_stack = std::move(stack);
  app.session.package.material_assignment = material;
  return opened;
}

bool open_package_graph(AppShell& app, std::uint64_t document, std::size_t index) {
  // Taken out here as well, because "package.activate" runs before the nested call protects
  // anything. The nested call then swaps an empty stack for an empty one, and the real one returns
  // at the end.
  std::vector<SavedGraphView> stack = std::exchange(app.graph_stack, {});
  bool opened = false;
  if (app.session.package_open && app.session.package.document_id == document) {
    opened = open_graph_keeping_context(app, index);
  } else {
    JsonObject args;
    args.insert_or_assign("document", Json(document));
    if (run_document_command(app, "package.activate", Json(std::move(args)))) opened = open_graph_keeping_context(app, index);
  }
  app.graph_stack = std::move(stack);
  return opened;
}

// Copies the document, graph, selection and camera but moves the two editor targets out, leaving
// them empty. It must run before any command that changes the active graph, or the record would
// describe the new place. refresh_edit_target comes after the targets are cleared so that it sees
// none.
SavedGraphView leave_current_graph(AppShell& app) {
  const Session& s = app.session;
  SavedGraphView view;
  view.document = s.package.document_id;
  view.graph = s.package.active_graph;
  view.selection = s.package.selection;
  view.camera = app.ui.graph_camera;
  view.function_editor = std::exchange(app.function_editor_target, std::nullopt);
  view.fx_map_editor = std::exchange(app.fx_map_editor_target, std::nullopt);
  refresh_edit_target(app);
  app.active_editor = ActiveEditor::NodeGraph;
  return view;
}

void navigate_to_graph(AppShell& app, std::size_t index) {
  SavedGraphView view = leave_current_graph(app);
  if (!open_graph_keeping_context(app, index)) return;
  app.graph_stack.push_back(std::move(view));
  show_panel(app.ui.dock, Panel::Graph);
}

void navigate_to_reference(AppShell& app, const Json& reply, std::size_t index) {
  using namespace graph_navigation_detail;
  SavedGraphView view = leave_current_graph(app);
  std::vector<SavedGraphView> stack = std::exchange(app.graph_stack, {});
  // The place was recorded before this call, since opening may change both the active package and
  // the active graph. The stack is back before the push below; pushing earlier would lose the
  // entry when the saved stack is assigned.
  const bool opened = open_referenced_graph(app, reply, index);
  app.graph_stack = std::move(stack);
  if (opened) app.graph_stack.push_back(std::move(view));
  else restore_sub_editors(app, view);
}

std::string reference_file_path(std::string_view path, const std::string* package_path) {
  namespace fs = std::filesystem;
  const fs::path p{std::string(path)};
  // A library address names a package of the library wherever the referring
  // package lives; a reference made inside a library package is resolved
  // by the library too.
  if (package_path == nullptr || p.empty() || is_url_reference(path)) return std::string(path);
  if (package_path->starts_with(kSbsAliasPrefix)) return resolve_dependency_reference(*package_path, path);
  if (p.is_absolute()) return std::string(path);
  // From package "/work/a/main.pkg", the reference "../lib/x.pkg" becomes "/work/a/../lib/x.pkg"
  // and then "/work/lib/x.pkg". The normalising is purely textual and does not touch the disk.
  return (fs::path(*package_path).parent_path() / p).lexically_normal().string();
}

void run_canvas_command(AppShell& app, std::vector<std::uint32_t>& selection, std::string_view id, Json args) {
  using namespace graph_navigation_detail;
  const std::optional<Json> reply = run_document_command(app, id, std::move(args));
  if (!reply) return;
  const Json* ids = reply->get("ids");
  const JsonArray* list = ids != nullptr ? ids->if_array() : nullptr;
  if (list == nullptr) return;
  // Collected apart from `selection` so that one bad id changes nothing: [5, 4294967296] is
  // dropped as a whole. An empty "ids" array is valid and clears the selection.
  std::vector<std::uint32_t> picked;
  picked.reserve(list->size());
  for (const Json& v : *list) {
    const std::optional<std::uint64_t> n = unsigned_member(v);
    if (!n || *n > 0xFFFFFFFFull) return;
    picked.push_back(static_cast<std::uint32_t>(*n));
  }
  selection = std::move(picked);
}

void follow_node_edit_reply(AppShell& app, const Json& reply) {
  using namespace graph_navigation_detail;
  const Json* kind = reply.get("kind");
  const Json* node = reply.get("node");
  // A plain value and a flag: GCC 12 warns on the optional's use below.
  std::uint64_t node_id = 0;
  bool has_node = false;
  if (const std::optional<std::uint64_t> n = node != nullptr ? node->as_u64() : std::nullopt) {
    node_id = *n;
    has_node = true;
  }
  if (kind == nullptr || !kind->is_string()) return;
  const std::string_view k = kind->if_string()->view();
  if (k == "graph") {
    const Json* graph = reply.get("graph");
    const std::optional<std::uint64_t> index = graph != nullptr ? graph->as_u64() : std::nullopt;
    if (!index) return;
    const Json* doc = reply.get("document");
    const std::optional<std::uint64_t> document = doc != nullptr ? doc->as_u64() : std::nullopt;
    // Only a reply that names the active package takes the short way. One without a "document", or
    // with another one, goes through the reference path, which can activate a package or open a
    // file.
    if (document && app.session.package_open && *document == app.session.package.document_id)
      navigate_to_graph(app, *index);
    else
      navigate_to_reference(app, reply, *index);
    show_panel(app.ui.dock, Panel::Graph);
  } else if (k == "function" && has_node) {
    open_function_editor(app, FunctionGraphTarget{FunctionGraphTarget::Parameter{node_id, "function"}});
  } else if (k == "pattern" && has_node) {
    // The function target is cleared and the pattern target set before refresh_edit_target, so
    // only one sub-editor is set when it runs.
    app.function_editor_target.reset();
    app.fx_map_editor_target =
        FxMapEditorTarget{app.session.package.document_id, app.session.package.active_graph, node_id};
    refresh_edit_target(app);
    app.active_editor = ActiveEditor::Pattern;
    show_panel(app.ui.dock, Panel::Graph);
  }
}

void install_graph_navigation(OlvenicApp& app) {
  // The earlier handler is moved into the lambda before the assignment replaces it, so it stays
  // reachable for other ids. "graph.node.edit" always reports true, even when disabled or failed,
  // and so never reaches that handler.
  app.shell.hooks.graph_action = [before = std::move(app.shell.hooks.graph_action)](AppShell& shell,
                                                                                    std::string_view id) {
    if (id == "graph.node.edit") {
      // Disabled (no node to edit): nothing runs and nothing is reported.
      if (!action_enabled(shell, id)) return true;
      if (std::optional<Json> reply = run_document_command(shell, id, Json(JsonObject{})))
        follow_node_edit_reply(shell, *reply);
      return true;
    }
    return before ? before(shell, id) : false;
  };
  // Holds `app` by reference, so the application must outlive the hook. The framed graph and
  // document are set only after a successful open; a failed one leaves the canvas's record alone.
  app.shell.hooks.open_graph_view = [&app](AppShell& shell, const SavedGraphView& view) {
    if (!open_package_graph(shell, view.document, view.graph)) return false;
    app.graph_canvas.framed_graph = view.graph;
    app.graph_canvas.framed_document = view.document;
    return true;
  };
}

}  // namespace olv::gui
