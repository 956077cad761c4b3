/*
 * Turns the wire selection of the shown editor into document commands and reports which of them
 * are available. The three editors keep their selections in different places, so
 * with_shown_selection and the hooks map each to a list of wires plus a WireCanvas, and the rest
 * works on that pair alone. A shortcut or menu click goes through run_wire_action to
 * apply_wire_action, which checks, sends and then updates the selection.
 */
#include "gui/graph/wire_actions.hpp"

#include "engine/commands/wire_edit_commands.hpp"
#include "engine/session.hpp"
#include "gui/canvas/canvas_helpers.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace wire_actions_detail {

// Asks the engine with the same arguments the real command would get, so what is offered and what
// is run cannot disagree about the wires meant.
bool swap_accepted(const AppShell& app, std::span<const WireRef> wires, const WireCanvas& canvas) {
  if (wires.size() != 2) return false;
  return can_swap_wires(app.session, wire_action_arguments(app.session.package.active_graph, wires, canvas));
}

// Takes the shown editor's selection out, runs `f` on it with the editor's
// canvas, and puts the selection back.
template <class F>
void with_shown_selection(OlvenicApp& app, F&& f) {
  // While `f` runs, the app's own copy is empty, so `f` must use the list it is given. Whatever is
  // stored in the app's place meanwhile is overwritten when the selection is put back.
  switch (active_editor(app.shell)) {
    case EditorKind::NodeGraph: {
      std::vector<WireRef> wires = std::move(app.graph_canvas.selected_wires);
      app.graph_canvas.selected_wires.clear();
      f(wires, WireCanvas{});
      app.graph_canvas.selected_wires = std::move(wires);
      return;
    }
    case EditorKind::FunctionGraph: {
      // A closed editor has no selection, so `f` is not called at all.
      if (!app.function_editor) return;
      FunctionEditorState state = std::move(*app.function_editor);
      app.function_editor.reset();
      // The target is read from the moved-out state, as the app's editor is already reset at this
      // point.
      f(state.selected_links, WireCanvas{function_editor_target(state), std::nullopt});
      app.function_editor = std::move(state);
      return;
    }
    case EditorKind::FxMap: {
      if (!app.pattern_editor) return;
      PatternEditorState state = std::move(*app.pattern_editor);
      app.pattern_editor.reset();
      // The whole editor state moves with its links, and the FX-map node in it tells which pattern
      // they belong to.
      f(state.selected_links, WireCanvas{std::nullopt, state.node});
      app.pattern_editor = std::move(state);
      return;
    }
  }
}

}  // namespace wire_actions_detail

Json wire_action_arguments(std::size_t graph, std::span<const WireRef> wires, const WireCanvas& canvas) {
  JsonObject args;
  args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(graph)));
  JsonArray list;
  for (const WireRef& w : wires) {
    JsonObject one;
    // A wire is named by its receiving end alone: the node and the input port it enters.
    one.insert_or_assign("to", Json(w.node));
    one.insert_or_assign("toPort", Json(w.port));
    list.push_back(Json(std::move(one)));
  }
  args.insert_or_assign("wires", Json(std::move(list)));
  // At most one of the two keys is written, the pattern winning if both are set; with neither, the
  // wires are those of the graph itself.
  if (canvas.pattern) args.insert_or_assign("pattern", Json(static_cast<std::uint64_t>(*canvas.pattern)));
  else if (canvas.function) args.insert_or_assign("function", function_graph_target_to_json_value(*canvas.function));
  return Json(std::move(args));
}

std::uint8_t wire_action_state(const AppShell& app, std::string_view id, std::span<const WireRef> wires,
                               const WireCanvas& canvas) {
  // With no wires selected this one is left to the ordinary rules, while "graph.wire.delete" is
  // firmly disabled, as it has no other meaning.
  if (id == "edit.delete") return wires.empty() ? 2 : 1;
  if (id == "graph.wire.delete") return wires.empty() ? 0 : 1;
  if (id == "graph.wire.swap") return wire_actions_detail::swap_accepted(app, wires, canvas) ? 1 : 0;
  return 2;
}

bool apply_wire_action(AppShell& app, std::vector<WireRef>& wires, const WireCanvas& canvas, std::string_view id) {
  if (wires.empty()) return false;
  // Checked again here because a shortcut can arrive without the menu's own check.
  if (id == "graph.wire.swap" && !wire_actions_detail::swap_accepted(app, wires, canvas)) return false;
  const std::optional<Json> reply =
      run_document_command(app, id, wire_action_arguments(app.session.package.active_graph, wires, canvas));
  // The swapped wires still exist (with exchanged sources): they stay selected.
  if (reply && id == "graph.wire.delete") wires.clear();
  // Tells that a command was sent, not that it succeeded; a failed delete also returns true and
  // keeps its selection.
  return true;
}

void run_wire_action(OlvenicApp& app, std::string_view id) {
  wire_actions_detail::with_shown_selection(
      app, [&](std::vector<WireRef>& wires, const WireCanvas& canvas) { apply_wire_action(app.shell, wires, canvas, id); });
}

std::size_t selected_wire_count(const OlvenicApp& app) {
  switch (active_editor(app.shell)) {
    case EditorKind::NodeGraph: return app.graph_canvas.selected_wires.size();
    case EditorKind::FunctionGraph: return app.function_editor ? app.function_editor->selected_links.size() : 0;
    case EditorKind::FxMap: return app.pattern_editor ? app.pattern_editor->selected_links.size() : 0;
  }
  return 0;
}

bool swap_links_menu_item(const AppShell& app, vrell::tk::Ui& ui, std::span<const WireRef> wires,
                          const WireCanvas& canvas) {
  // The item is left out instead of greyed when the swap is not possible.
  if (!wire_actions_detail::swap_accepted(app, wires, canvas)) return false;
  return vrell::tk::menu_item(ui, tr("Swap links"), "X").primary_clicked();
}

// The hooks hold `app` by reference, so it must outlive their use and stay at the same address.
void install_wire_action_hooks(OlvenicApp& app) {
  app.shell.hooks.selected_wire_count = [&app](const AppShell&) { return selected_wire_count(app); };
  app.shell.hooks.run_wire_action = [&app](AppShell&, std::string_view id) { run_wire_action(app, id); };
  app.shell.hooks.wire_action_state = [&app](const AppShell& shell, std::string_view id) -> std::optional<bool> {
    // Stays 2 when the shown editor is closed, which becomes "no answer" below, as for an id that
    // is not a wire action.
    std::uint8_t state = 2;
    switch (active_editor(shell)) {
      case EditorKind::NodeGraph: state = wire_action_state(shell, id, app.graph_canvas.selected_wires, {}); break;
      case EditorKind::FunctionGraph:
        if (app.function_editor)
          state = wire_action_state(shell, id, app.function_editor->selected_links,
                                    WireCanvas{function_editor_target(*app.function_editor), std::nullopt});
        break;
      case EditorKind::FxMap:
        if (app.pattern_editor)
          state = wire_action_state(shell, id, app.pattern_editor->selected_links,
                                    WireCanvas{std::nullopt, app.pattern_editor->node});
        break;
    }
    if (state == 2) return std::nullopt;
    return state == 1;
  };
}

}  // namespace olv::gui
