// Actions by id, the action gate and enabled states.
#include "gui/shell/ui_actions.hpp"

#include <charconv>

#include "engine/command_catalogue.hpp"
#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace {

bool function_editor_open(const AppShell& app) { return app.function_editor_target.has_value(); }

// The target can outlast a switch of graph or package, so it counts only while its document and
// graph are the active ones and its node is still an "fx_map". The graph comparison comes before
// the lookup, so graphs is indexed with the active graph's own index.
bool fx_map_editor_on_active_graph(const AppShell& app) {
  if (!app.fx_map_editor_target || !has_active_graph(app)) return false;
  const FxMapEditorTarget& t = *app.fx_map_editor_target;
  const Session& s = app.session;
  if (t.document != s.package.document_id || t.graph != s.package.active_graph) return false;
  const Node* node = s.package.document.graphs[t.graph].find_node(t.node);
  return node != nullptr && node->def == "fx_map";
}

// Indexes graphs without a check: call it only after has_active_graph holds, as action_enabled
// does.
bool active_graph_is_function(const AppShell& app) {
  return app.session.package.document.graphs[app.session.package.active_graph].function.has_value();
}

// The open package is tried first, then the parked ones; null when the document is neither. The
// pointer refers into the session, so use it before the session changes.
const UndoHistory* history_of(const Session& s, std::uint64_t document) {
  if (s.package_open && s.package.document_id == document) return &s.package.history;
  const auto it = s.parked.find(document);
  return it == s.parked.end() ? nullptr : &it->second.history;
}

// "ui.graph.parent": leave a nested function or FX-map editor, else go back
// to the graph the user came from; the Graph panel is shown in every case.
void parent_graph_step(AppShell& app) {
  // A target of kind Graph is not nested, so it falls through to the steps below instead of being
  // closed here.
  if (app.function_editor_target &&
      !std::holds_alternative<FunctionGraphTarget::Graph>(app.function_editor_target->kind)) {
    app.function_editor_target.reset();
    refresh_edit_target(app);
    app.active_editor = ActiveEditor::NodeGraph;
  } else if (fx_map_editor_on_active_graph(app)) {
    app.fx_map_editor_target.reset();
    refresh_edit_target(app);
    app.active_editor = ActiveEditor::NodeGraph;
  } else if (!app.graph_stack.empty()) {
    // The entry leaves the stack before the hook runs, so it is used up even when the hook is
    // absent or returns false; the next step then goes one view further back.
    SavedGraphView view = std::move(app.graph_stack.back());
    app.graph_stack.pop_back();
    if (app.hooks.open_graph_view && app.hooks.open_graph_view(app, view)) {
      Session& s = app.session;
      // Nodes may have gone since the view was saved. A saved selection of 3 and 7 with node 7
      // deleted comes back as 3 alone; without an active graph it comes back empty.
      std::vector<NodeId> kept;
      if (has_active_graph(app)) {
        const Graph& g = s.package.document.graphs[s.package.active_graph];
        for (NodeId id : view.selection)
          if (g.find_node(id) != nullptr) kept.push_back(id);
      }
      s.package.selection = std::move(kept);
      app.function_editor_target = view.function_editor;
      app.fx_map_editor_target = view.fx_map_editor;
      app.ui.graph_camera = view.camera;
    }
  }
  show_panel(app.ui.dock, Panel::Graph);
}

void open_help_page(AppShell& app, vrell::tk::Context& ctx, std::string_view id) {
  const HelpLinks& l = app.help_links;
  const std::string& url = id == "ui.help.docs"      ? l.docs
                           : id == "ui.help.bug"     ? l.bug
                           : id == "ui.help.website" ? l.website
                                                     : l.discord;
  ctx.open_url(url);
}

// The fixed "ui." ids; false for any other id.
bool run_fixed_action(AppShell& app, vrell::tk::Context& ctx, std::string_view id) {
  Windows& w = app.ui.windows;
  if (id == "ui.quit") {
    if (app.hooks.close_window) app.hooks.close_window(app);
  } else if (id == "ui.home") {
    w.home = true;
  } else if (id == "ui.about") {
    w.about = true;
  } else if (id == "ui.export") {
    app.ui.export_tab = ExportTab::FromGraph;
    w.export_window = true;
  } else if (id == "ui.newGraph") {
    app.ui.new_graph_kind = GraphKind::Material;
    w.new_graph = true;
  } else if (id == "ui.newFunctionGraph") {
    app.ui.new_graph_kind = GraphKind::Function;
    w.new_graph = true;
  } else if (id == "ui.closeAll") {
    if (app.hooks.guarded_menu_action) app.hooks.guarded_menu_action(app, id);
  } else if (id == "ui.preferences") {
    w.preferences = true;
  } else if (id == "ui.help.shortcuts") {
    w.shortcuts = true;
  } else if (id == "ui.resetLayout") {
    reset_layout(app.ui.dock);
  } else if (id == "ui.clearCache" || id == "ui.reloadResources") {
    // A cook under way keeps the cache it holds; the session starts afresh.
    Session& s = app.session;
    // The budget is read before the old cache is let go, so a changed budget survives the
    // clearing; the default serves only when there was no cache.
    const std::uint64_t budget = s.cook_cache ? s.cook_cache->budget() : CookCache::kDefaultBudget;
    s.cook_cache = std::make_shared<CookCache>(budget);
    s.cook_pending = true;
  } else if (id == "ui.help.checkForUpdates") {
    if (app.hooks.request_update_check) app.hooks.request_update_check(app);
  } else if (id == "ui.help.docs" || id == "ui.help.bug" || id == "ui.help.website" || id == "ui.help.discord") {
    open_help_page(app, ctx, id);
  } else if (id == "file.newPackage") {
    // The command gets an empty object as its arguments here, whereas ids that reach the end of
    // run_ui_action get a default Json.
    run_document_command(app, id, Json(JsonObject{}));
  } else if (id == "ui.view.graph") {
    // The Graph panel cannot be hidden.
  } else {
    // Lets run_ui_action go on to the file hook and then the engine.
    return false;
  }
  return true;
}

}  // namespace

// "ui.preview.+512" loses its prefix and one plus and gives 512. "ui.preview.++5" fails on the
// second plus, and "ui.preview.4294967296" is one past the 32-bit range, so from_chars reports an
// error and the answer is none. Zero is accepted.
std::optional<std::uint32_t> preview_size_of_action(std::string_view id) {
  constexpr std::string_view kPrefix = "ui.preview.";
  if (!id.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = id.substr(kPrefix.size());
  if (rest.starts_with('+')) rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  for (char c : rest)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  return n;
}

// The first match wins, and the numbers are no ranking. The file dialog is tested last because its
// value 1 still lets some ids through: with a toolkit modal open as well, the answer is 4 and
// "file.open" is held too.
std::uint8_t action_gate(const AppShell& app, const vrell::tk::Context& ctx) {
  const Windows& w = app.ui.windows;
  if (w.unsaved || app.pending_guard) return 0;
  if (app.update_offer_open || app.updater_installing) return 2;
  if (w.new_graph || w.export_window || w.about || w.preferences || app.expose_dialog_open ||
      app.rename_dialog_open || app.expose_dialog || app.rename_dialog)
    return 3;
  if (ctx.is_modal_open()) return 4;
  if (app.file_dialog_busy) return 1;
  return 255;
}

// Offers the id to one handler after another and stops at the first that takes it, so the order
// decides who wins: an active editor can claim an id before the graph editor sees it, and the
// engine gets only what is left. "ui.preview.512", if no editor claims it, matches no view prefix
// and ends as a preview size.
void run_ui_action(AppShell& app, vrell::tk::Context& ctx, std::string_view id) {
  if (!action_gate_allows(action_gate(app, ctx), id)) return;
  if (id == "ui.graph.parent") {
    parent_graph_step(app);
    return;
  }
  if (app.active_editor == ActiveEditor::Function && function_editor_open(app) && app.hooks.function_editor_action &&
      app.hooks.function_editor_action(app, id))
    return;
  if (app.active_editor == ActiveEditor::Pattern && app.hooks.fx_map_action) {
    // Only Pass hands the id on. An answer that is neither Pass nor Take ends the action here, and
    // action_enabled reports the same answer as disabled.
    const EditorAnswer a = app.hooks.fx_map_action(app, id);
    if (a != EditorAnswer::Pass) return;
  }
  if (app.hooks.graph_action && app.hooks.graph_action(app, id)) return;
  if (id.starts_with("ui.view.")) {
    // An id that names no panel continues down the chain.
    if (const std::optional<Panel> p = panel_for_view_action(id)) {
      toggle_panel(app.ui.dock, *p);
      return;
    }
  }
  if (const std::optional<std::uint32_t> size = preview_size_of_action(id)) {
    // Stored before the sync, which has to see the new size.
    app.ui.prefs.preview_size = *size;
    if (app.hooks.sync_prefs) app.hooks.sync_prefs(app);
    else sync_prefs_to_session(app);
    return;
  }
  if (run_fixed_action(app, ctx, id)) return;
  if (app.hooks.file_action && app.hooks.file_action(app, id)) return;
  run_document_command(app, id, Json());
}

// Follows the precedence of run_ui_action where editors can answer, but changes nothing. Specific
// ids must stay above the prefix tests that would otherwise swallow them.
bool action_enabled(const AppShell& app, std::string_view id) {
  const Session& s = app.session;
  if (id == "edit.undo" || id == "edit.redo") {
    // The document whose history counts may be a parked one, so its own stacks are asked; a
    // document without a history disables both ids.
    const UndoHistory* h = history_of(s, history_document(app));
    if (h == nullptr) return false;
    return id == "edit.undo" ? !h->undo.empty() : !h->redo.empty();
  }
  if (id == "ui.graph.parent") {
    // The same three cases as in parent_graph_step; change them together, or the action would be
    // offered with nothing to do.
    if (app.function_editor_target &&
        !std::holds_alternative<FunctionGraphTarget::Graph>(app.function_editor_target->kind))
      return true;
    if (fx_map_editor_on_active_graph(app)) return true;
    return !app.graph_stack.empty();
  }
  if (app.active_editor == ActiveEditor::Pattern && app.hooks.fx_map_filter) {
    const EditorAnswer a = app.hooks.fx_map_filter(app, id);
    if (a != EditorAnswer::Pass) return a == EditorAnswer::Take;
  }
  if (app.active_editor == ActiveEditor::Function && function_editor_open(app) && app.hooks.function_editor_enabled) {
    // No answer from the hook leaves the decision to the general rules below.
    if (const std::optional<bool> on = app.hooks.function_editor_enabled(app, id)) return *on;
  }
  // While a wire is selected, its state decides these ids; with none selected, or no answer, they
  // are judged as engine commands further down.
  if ((id == "edit.delete" || id == "graph.wire.delete" || id == "graph.wire.swap") && app.hooks.selected_wire_count &&
      app.hooks.selected_wire_count(app) > 0 && app.hooks.wire_action_state) {
    if (const std::optional<bool> on = app.hooks.wire_action_state(app, id)) return *on;
  }
  if (id == "ui.graph.viewOutputs" || id == "ui.graph.resetViewOutputs")
    return has_active_graph(app) && !active_graph_is_function(app);
  // Stepping between pins needs at least one pin in the edit target, a stricter rule than the
  // general "ui.graph." one below.
  if (id == "ui.graph.nextPin" || id == "ui.graph.previousPin") {
    const auto annotations = s.canvas_annotations(app.edit_target);
    return annotations && !annotations->pins.empty();
  }
  if (id.starts_with("ui.graph.")) return has_active_graph(app);
  if (id == "edit.paste" || id == "edit.pasteWithoutLinks")
    return has_active_graph(app) && s.package.graph_clipboard && !s.package.graph_clipboard->nodes.empty();
  // Any other "ui." id counts as enabled, even one the shell does not know, so the catalogue below
  // is asked only about the remaining ids.
  if (id.starts_with("ui.")) return true;
  const CommandSpec* c = find_command(id);
  if (c == nullptr) return false;
  // The availability function returns a value when the command cannot run, so an empty result
  // means enabled; a command without such a function is always enabled.
  return c->availability == nullptr || !c->availability(s).has_value();
}

void show_history_buttons(AppShell& app, vrell::tk::Ui& ui) {
  ui.horizontal([&](vrell::tk::Ui& row) {
    const bool undo = action_enabled(app, "edit.undo");
    if (row.add_enabled(undo, [](vrell::tk::Ui& u) { return vrell::tk::button(u, "\uE08A Undo"); }).primary_clicked())
      run_document_command(app, "edit.undo", Json(JsonObject{}));
    // Asked after the Undo button has been handled, so an undo clicked just now already counts for
    // Redo.
    const bool redo = action_enabled(app, "edit.redo");
    if (row.add_enabled(redo, [](vrell::tk::Ui& u) { return vrell::tk::button(u, "\uE08C Redo"); }).primary_clicked())
      run_document_command(app, "edit.redo", Json(JsonObject{}));
  });
}

}  // namespace olv::gui
