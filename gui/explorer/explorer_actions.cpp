/*
 * Turns an action id chosen on an Explorer item into document commands, dialogs, windows or
 * toasts. `run_explorer_action` is the entry: apart from adding a resource, it first makes the
 * item's package active, then finds the document and folder and hands over to a helper. That order
 * matters because the helpers read `app.session.package` and pass graph indices that carry no
 * document id. Most changes go through `run_document_command`, whose empty reply means failure, so
 * selection and window state are written only after a reply has come.
 */
#include "gui/explorer/explorer_actions.hpp"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/package.hpp"
#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/graph/panel_lookups.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/files.hpp"
#include "gui/shell/guarded.hpp"
#include "vrell-libs/update/process.hpp"

namespace olv::gui {

namespace explorer_actions_detail {

using K = ExplorerItem::Kind;

// Looks only at the first path segment and ignores ASCII case. "Resources/Wood" and "RESOURCES"
// match, while "Resources2" fails on length and "Materials/resources" on its first segment.
bool starts_with_resources(std::string_view folder) {
  const std::size_t slash = folder.find('/');
  const std::string_view first = slash == std::string_view::npos ? folder : folder.substr(0, slash);
  if (first.size() != 9) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    char c = first[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "resources"[i]) return false;
  }
  return true;
}

// The item's JSON must be an object, since the pointer from `if_object` is used unchecked. An
// existing value under the key is replaced.
Json item_args_with(const ExplorerItem& item, std::string_view key, Json value) {
  Json args = explorer_item_to_json(item);
  args.if_object()->insert_or_assign(std::string(key), std::move(value));
  return args;
}

void new_graph_action(OlvenicApp& app, const ExplorerItem& item, const std::string& folder, bool function) {
  JsonObject args;
  args.insert_or_assign("folder", Json(folder));
  args.insert_or_assign("kind", Json(std::string(function ? "function" : "material")));
  args.insert_or_assign("name", Json(std::string(function ? "Untitled_Function_Graph_1" : "Untitled_Graph_1")));
  args.insert_or_assign("template", Json(std::string("empty")));
  if (!run_document_command(app.shell, "file.new", Json(std::move(args)))) return;
  // Read after the command, when the active graph is the new one. Taken earlier, the index would
  // select the previously active graph.
  app.shell.selected_explorer_item = explorer_graph_item(item.document, app.session.package.active_graph);
}

void create_folder_action(OlvenicApp& app, const ExplorerItem& item, const std::string& folder) {
  JsonObject args;
  args.insert_or_assign("name", Json(std::string("Untitled_Folder_1")));
  args.insert_or_assign("parent", Json(folder));
  const std::optional<Json> reply = run_document_command(app.shell, "folder.create", Json(std::move(args)));
  if (!reply) return;
  const std::optional<std::string> created = reply_folder(*reply);
  // The path comes from the reply rather than from the name asked for. Without one the selection
  // stays, even though the command itself succeeded.
  if (!created) return;
  const std::string& path = *created;
  app.shell.inspected_item = InspectedItem{item.document, path};
  app.shell.inspected_graph.reset();
  app.shell.selected_explorer_item = explorer_folder_item(item.document, path);
}

// Only opens the dialog; nothing is renamed here. An item whose document or label can't be found
// is ignored.
void start_rename(OlvenicApp& app, const ExplorerItem& item) {
  const PackageDocument* doc = explorer_document(app.session, item.document);
  if (doc == nullptr) return;
  std::optional<std::string> label = explorer_item_label(item, *doc);
  if (!label) return;
  app.shell.rename_dialog = RenameDialog{item, std::move(*label)};
}

void open_dependencies(OlvenicApp& app) {
  // The id and the path are taken now because opening files can change the active package.
  const std::uint64_t remembered = app.session.package.document_id;
  std::vector<std::string> files;
  const std::optional<std::string> base = app.session.package.path;
  for (const auto& [reference, loaded] : app.session.package.document.dependencies) {
    if (reference.empty() || reference.starts_with("sbs://") || reference.starts_with("unsaved:")) continue;
    std::filesystem::path p(reference);
    // With the package at "/work/a/main.sbs", the reference "../lib/noise.sbs" becomes
    // "/work/lib/noise.sbs". A package without a path has no base, so its relative references stay
    // relative.
    if (p.is_relative() && base) p = std::filesystem::path(*base).parent_path() / p;
    files.push_back(p.lexically_normal().string());
  }
  // Runs after the list is complete, since opening a package while walking the dependencies could
  // replace the map being walked.
  for (const std::string& f : files) open_recent_package(app, f);
  (void)ensure_package_active(app.shell, remembered);
}

void export_action(OlvenicApp& app, const ExplorerItem& item, bool material) {
  if (item.kind != K::Graph) return;
  // The export window works from the active graph, so another graph is opened first, and a failure
  // there leaves the window and its page untouched.
  if (item.graph != app.session.package.active_graph) {
    JsonObject args;
    args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(item.graph)));
    if (!run_document_command(app.shell, "graph.open", Json(std::move(args)))) return;
  }
  app.ui_state.export_tab = material ? ExportTab::Olvmat : ExportTab::FromGraph;
  app.ui_state.windows.export_window = true;
}

}  // namespace explorer_actions_detail
using namespace explorer_actions_detail;

bool ensure_package_active(AppShell& app, std::uint64_t document) {
  // The id is compared only while a package is open; otherwise a leftover match could skip the
  // activation.
  if (app.session.package_open && app.session.package.document_id == document) return true;
  JsonObject args;
  args.insert_or_assign("document", Json(document));
  return run_document_command(app, "package.activate", Json(std::move(args))).has_value();
}

// Returns a reference to one shared function, so assigning to the result replaces it for later
// calls. It must not be left empty, as calling an empty `std::function` throws.
RevealFn& explorer_reveal_function() {
  static RevealFn fn = [](std::string_view path) { return vrell::update::reveal_in_file_manager(path); };
  return fn;
}

void run_explorer_action(OlvenicApp& app, const ExplorerItem& item, std::string_view action) {
  AppShell& shell = app.shell;
  if (action == "graph.resource.add") {
    // Handled before the activation below, because these arguments name the document themselves.
    Json args = item_args_with(item, "document", Json(item.document));
    commit_attribute_edit(shell);
    if (run_document_command(shell, action, std::move(args))) {
      shell.inspected_item.reset();
      shell.inspected_graph.reset();
    }
    return;
  }
  if (!ensure_package_active(shell, item.document)) return;
  // Looked up after the activation, which may change what the session holds.
  const PackageDocument* doc = explorer_document(app.session, item.document);
  if (doc == nullptr) return;
  const std::optional<std::string> folder = explorer_item_folder(item, *doc);
  if (!folder) return;

  // The file actions receive only the id, not the item, so they rely on the package having been
  // made active above.
  if (action == "file.save" || action == "file.saveAs" || action == "file.saveCopyAs" ||
      action == "file.exportMaterial" || action == "file.sendToDunmere") {
    (void)run_file_action(app, action);
  } else if (action == "file.reload" || action == "package.close") {
    // The flag tells reload (true) from close (false); both take the same guarded route.
    request_guarded_action(app, Guarded{Guarded::Package{item.document, action == "file.reload"}});
  } else if (action == "ui.newGraph" || action == "ui.newFunctionGraph") {
    new_graph_action(app, item, *folder, action == "ui.newFunctionGraph");
  } else if (action == "folder.create") {
    create_folder_action(app, item, *folder);
  } else if (action == "graph.rename" || action == "folder.rename") {
    start_rename(app, item);
  } else if (action == "explorer.paste") {
    JsonObject args;
    args.insert_or_assign("folder", Json(*folder));
    (void)run_document_command(shell, action, Json(std::move(args)));
  } else if (action == "file.importBitmap" || action == "file.importVector") {
    // A folder item "Resources/Wood" keeps its own folder as the target. A folder "Materials", or
    // an item that is no folder, imports into "Resources".
    const bool into_item = item.kind == K::Folder && starts_with_resources(item.folder);
    start_import(app, action == "file.importVector" ? ImportKind::Vector : ImportKind::Bitmap,
                 into_item ? std::string_view(item.folder) : std::string_view("Resources"));
  } else if (action == "ui.explorer.viewOutputs") {
    if (item.kind != K::Graph) return;
    JsonObject args;
    args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(item.graph)));
    // The panel is brought up only once the command has succeeded, and `show_panel` may still
    // refuse and log it.
    if (run_document_command(shell, "view.3d.outputs", Json(std::move(args)))) show_panel(app.ui_state.dock, Panel::View3d);
  } else if (action == "ui.explorer.exportOutputs" || action == "ui.explorer.exportMaterial") {
    export_action(app, item, action == "ui.explorer.exportMaterial");
  } else if (action == "ui.explorer.computeOutputs") {
    compute_explorer_outputs(app, item.kind, item.graph);
  } else if (action == "ui.explorer.showInFolder") {
    reveal_active_package_file(app);
  } else if (action == "ui.explorer.openDependencies") {
    open_dependencies(app);
  } else {
    (void)run_document_command(shell, action, explorer_item_to_json(item));
  }
}

void reveal_active_package_file(OlvenicApp& app) {
  const Session& s = app.session;
  if (!s.package_open || !s.package.path) return;
  // Goes through the replaceable function, so a substitute sees the same path and its error text
  // ends up in the toast.
  const std::expected<void, std::string> shown = explorer_reveal_function()(*s.package.path);
  if (shown) return;
  std::string text(tr("Could not show the package file"));
  text += ": ";
  text += shown.error();
  push_toast(app.messages, app.session, std::move(text), true);
}

// Times of 1234.6 ms with 3 graphs and 2 failed nodes give "Computed 3 graph(s) in 1235 ms; 2
// node(s) failed: see the graph", before translation.
std::string explorer_cook_summary(std::size_t graphs, double ms, std::size_t failed_nodes) {
  char whole[64];
  std::snprintf(whole, sizeof whole, "%.0f", ms);
  std::string summary = tr_args("Computed {count} graph(s) in {ms} ms", {{"count", graphs}, {"ms", whole}});
  if (failed_nodes == 0) return summary;
  summary += "; ";
  summary += tr_args("{count} node(s) failed: see the graph", {{"count", failed_nodes}});
  return summary;
}

// For any kind but a graph the `graph` argument is ignored and the whole active package is
// computed. The graphs are cooked one after another, adding up times and failures.
void compute_explorer_outputs(OlvenicApp& app, ExplorerItem::Kind kind, std::size_t graph) {
  std::vector<std::size_t> graphs;
  if (kind == K::Graph) {
    graphs.push_back(graph);
  } else {
    const PackageDocument& doc = app.session.package.document;
    for (std::size_t i = 0; i < doc.graphs.size(); ++i)
      if (!doc.graphs[i].function.has_value()) graphs.push_back(i);
  }
  double total = 0.0;
  std::size_t failed = 0;
  for (std::size_t g : graphs) {
    JsonObject args;
    args.insert_or_assign("full", Json(true));
    args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(g)));
    const std::optional<Json> reply = run_document_command(app.shell, "graph.cook", Json(std::move(args)));
    if (!reply) return;
    // A reply without a numeric time adds nothing to the total and is not treated as a failure.
    if (const Json* ms = reply->get("ms"); ms != nullptr && ms->is_number()) total += ms->as_f64().value_or(0.0);
    if (const Json* nodes = reply->get("nodes"); nodes != nullptr && nodes->if_array() != nullptr)
      for (const Json& n : *nodes->if_array())
        if (const Json* e = n.get("error"); n.is_object() && e != nullptr && !e->is_null()) ++failed;
  }
  // Reached only when each cook replied, so the list's size is the number computed. With no graphs
  // to cook the toast reports 0 graphs in 0 ms.
  push_toast(app.messages, app.session, explorer_cook_summary(graphs.size(), total, failed), failed != 0);
}

}  // namespace olv::gui
