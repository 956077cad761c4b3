/*
 * Draws the content of the function editor's two context menus, one frame at a time, and runs what
 * is clicked. function_context_menu draws the node or canvas entries first and the shared
 * selection entries after them. Depending on the entry, a click goes through the editor's action
 * rules, a document command, a function edit or a shell action. Entries that add something read
 * state.menu_position, so it must be set before they are clicked. The node menu reaches the canvas
 * through the hook that install_function_menus sets.
 */
#include "gui/function/function_menus.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "engine/commands/function_edit_commands.hpp"
#include "engine/session.hpp"
#include "gui/function/function_actions.hpp"
#include "gui/function/function_canvas.hpp"
#include "gui/graph/add_node_lists.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/graph/menu_entries.hpp"
#include "gui/graph/wire_actions.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "nodes/function/operations.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace function_menus_detail {

constexpr float kFunctionMenuWidth = 290.f;
constexpr float kOperationListWidth = 220.f;

// JSON has no number for NaN or infinity, so such a value has to be replaced before it becomes
// part of a command.
Json fmenu_coordinate(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

Json fmenu_at(const FunctionEditorState& state) {
  return Json(JsonObject::from_sorted_entries(
      {{"at", Json(JsonArray{fmenu_coordinate(state.menu_position[0]), fmenu_coordinate(state.menu_position[1])})}}));
}

// The shell's rule counts only while the editor's rules are undecided; when they say an id is off,
// the shell cannot turn it on again.
bool fmenu_item_enabled(OlvenicApp& app, const FunctionEditorState& state, std::string_view id) {
  const FunctionActionState s = function_action_state(app.shell, state, id);
  return s == FunctionActionState::Undecided ? action_enabled(app.shell, id) : s == FunctionActionState::Enabled;
}

// Asks in the same order as fmenu_item_enabled, editor first. A true result means the id has been
// dealt with, and without the early return it would go out a second time as a document command.
void fmenu_run(OlvenicApp& app, FunctionEditorState& state, std::string_view id) {
  if (run_function_action(app.shell, state, id)) return;
  (void)run_document_command(app.shell, id, Json(JsonObject{}));
}

// A jump to the next or previous pin of the edited canvas, moving the
// editor's camera; nothing without pins.
void fmenu_pin_jump(OlvenicApp& app, FunctionEditorState& state, bool forward) {
  // The graph itself is not used here; the check stops the jump when the editor's target no longer
  // resolves.
  if (resolve_function_target(state, app.shell) == nullptr) return;
  const auto annotations = app.session.canvas_annotations(app.shell.edit_target);
  if (!annotations) return;
  // The next pin is worked out from the current camera and the canvas size. No result leaves the
  // camera where it is, and a result replaces the pan alone.
  if (const auto pan =
          navigation_pin_pan(annotations->pins, state.camera, app.subgraph_canvas.canvas_rect.size(), forward))
    state.camera.pan = *pan;
}

void fmenu_copy_info(OlvenicApp& app, const FunctionEditorState& state, tk::Ui& ui, std::uint32_t node) {
  const std::optional<FunctionGraphTarget> target = function_editor_target(state);
  const std::optional<Json> reply = run_document_command(
      app.shell, "graph.function.node.info",
      Json(JsonObject::from_sorted_entries({
          {"id", Json(static_cast<std::uint64_t>(node))},
          {"target", target ? function_graph_target_to_json_value(*target) : Json()},
      })));
  // Each step passes a null on to the next, so a failed command, a reply that is not an object or
  // a "text" that is not a string leaves the clipboard as it was.
  const JsonObject* object = reply ? reply->if_object() : nullptr;
  const Json* text = object != nullptr ? object->find("text") : nullptr;
  if (const JsonString* s = text != nullptr ? text->if_string() : nullptr) ui.ctx().copy_text(std::string(*s));
}

// Why `node` may not become the output, or nothing when it may: it is the
// output already, it is not alone in the selection, or the engine's check
// refuses it (a value of another type than the function returns, its
// refusal's own text).
std::optional<std::string> fmenu_output_refusal(OlvenicApp& app, const FunctionEditorState& state,
                                                const FunctionGraph& graph, std::uint32_t node) {
  // The order of the checks decides which reason is shown: for the output node in a selection of
  // three, it is "already the output", not "select only this node".
  if (graph.output == node) return std::string(tr("This node is the output already"));
  if (state.selection.size() != 1) return std::string(tr("Select only this node"));
  const std::optional<FunctionGraphTarget> target = function_editor_target(state);
  const PackageState& package = app.session.package;
  // Guards the index used just below: with two graphs, an active_graph of 2 is refused here
  // instead of reading past the end.
  if (!target || package.active_graph >= package.document.graphs.size())
    return std::string(tr("The edited function is not in the active graph"));
  auto checked = validate_function_output_node(package.document.graphs[package.active_graph], *target, graph, node);
  if (!checked) return std::move(checked.error());
  return std::nullopt;
}

void fmenu_node_entries(OlvenicApp& app, FunctionEditorState& state, tk::Ui& ui, std::uint32_t node) {
  function_annotation_items(app, state, ui);
  if (tk::menu_item(ui, tr("Copy info to clipboard")).primary_clicked()) {
    fmenu_copy_info(app, state, ui, node);
    tk::close_menus(ui.ctx());
  }
  tk::menu_separator(ui);
  // Resolved after the entries above, because a click on one of them may have run a command that
  // changed the document, and a pointer taken earlier might not survive that.
  if (const FunctionGraph* graph = resolve_function_target(state, app.shell)) {
    // Stays null when the node is no longer in the graph; the reference and output entries are
    // then left out while the rest of the menu is still drawn.
    const FunctionNode* n = nullptr;
    for (const FunctionNode& candidate : graph->nodes)
      if (candidate.id == node) n = &candidate;
    if (n != nullptr) {
      if (n->instance && tk::menu_item(ui, tr("Open reference")).primary_clicked()) {
        // The click only notes the node. Nothing is opened here, where `graph` and `n` are still
        // in use.
        state.pending_reference = node;
        tk::close_menus(ui.ctx());
      }
      if (n->instance || is_function_operation(n->op)) {
        const std::optional<std::string> refusal = fmenu_output_refusal(app, state, *graph, node);
        const tk::Response r = tk::menu_item(ui, tr("Set as output node"), {}, !refusal);
        // A greyed entry says on hover why it is off.
        if (refusal) tk::on_hover_text(ui, r, *refusal);
        // The refusal is tested again although the entry is greyed, so the edit cannot be sent
        // whatever the toolkit reports for a disabled entry.
        if (r.primary_clicked() && !refusal) {
          // The edit may change the graph, so `graph` and `n` must not be read after it.
          run_function_edit(state, app.shell, FunctionEdit{FunctionEdit::Output{node}}, false);
          tk::close_menus(ui.ctx());
        }
        tk::menu_separator(ui);
      }
    }
  }
  // The count is added after the translation, so the translated text needs no placeholder: three
  // selected nodes give "Create graph from selection (3)".
  std::string label(tr("Create graph from selection"));
  label += " (" + std::to_string(state.selection.size()) + ")";
  const std::string_view create = "graph.createFromSelection";
  // Undecided counts as off here, unlike in fmenu_item_enabled, because the shell's rule is not
  // asked.
  const bool enabled = function_action_state(app.shell, state, create) == FunctionActionState::Enabled;
  if (tk::menu_item(ui, label, menu_shortcut_text(ui.ctx(), create), enabled).primary_clicked() && enabled) {
    tk::close_menus(ui.ctx());
    (void)run_function_action(app.shell, state, create);
  }
}

void fmenu_shared_entries(OlvenicApp& app, FunctionEditorState& state, tk::Ui& ui) {
  const bool resolves = resolve_function_target(state, app.shell) != nullptr;
  // A clicked list entry is remembered and run after the loop, so an action that changes the
  // selection or the graph cannot alter the entries still to be drawn in this frame.
  std::string_view clicked;
  for (const ActionMenuEntry& e : kSelectionMenuEntries) {
    // The swap entry is placed by this id, just above it. If the id left kSelectionMenuEntries,
    // the swap entry would vanish from both menus.
    if (e.id == "graph.node.disable") {
      const std::optional<FunctionGraphTarget> target = function_editor_target(state);
      if (swap_links_menu_item(app.shell, ui, state.selected_links, WireCanvas{target, std::nullopt})) {
        (void)apply_wire_action(app.shell, state.selected_links, WireCanvas{target, std::nullopt}, "graph.wire.swap");
        tk::close_menus(ui.ctx());
      }
    }
    if (menu_action_item(ui, e.label, e.id, resolves && fmenu_item_enabled(app, state, e.id))) clicked = e.id;
  }
  if (!clicked.empty()) fmenu_run(app, state, clicked);
}

}  // namespace function_menus_detail

void function_menu_action_item(OlvenicApp& app, FunctionEditorState& state, tk::Ui& ui, std::string_view label,
                               std::string_view id) {
  using namespace function_menus_detail;
  if (menu_action_item(ui, label, id, fmenu_item_enabled(app, state, id))) fmenu_run(app, state, id);
}

void function_annotation_items(OlvenicApp& app, FunctionEditorState& state, tk::Ui& ui) {
  using namespace function_menus_detail;
  if (menu_action_item(ui, "Add Comment", "graph.comment.add", true)) {
    (void)run_document_command(app.shell, "graph.comment.add", fmenu_at(state));
    // Emptied whether or not the command succeeded, since its reply is discarded.
    state.selection.clear();
  }
  if (menu_action_item(ui, "Add Frame", "graph.frame.add", true)) {
    // The first two values are the menu position and may be null; the last two are fixed.
    const JsonArray rect{fmenu_coordinate(state.menu_position[0]), fmenu_coordinate(state.menu_position[1]),
                         Json(std::uint64_t{400}), Json(std::uint64_t{260})};
    (void)run_document_command(app.shell, "graph.frame.add",
                               Json(JsonObject::from_sorted_entries({{"rect", Json(rect)}})));
    state.selection.clear();
  }
}

void function_canvas_menu(OlvenicApp& app, FunctionEditorState& state, tk::Ui& ui) {
  using namespace function_menus_detail;
  if (!function_editor_target(state)) return;
  // The operation list and the Dot entry only fill this in. The edit itself runs at the end, after
  // the leading entries are drawn.
  std::optional<std::string> chosen;
  tk::submenu_button(
      ui, tr("Add node"), [&](tk::Ui& menu) { function_add_node_list(app.shell, menu, chosen); }, true,
      kOperationListWidth);
  function_annotation_items(app, state, ui);
  if (menu_action_item(ui, "Add Navigation pin", "graph.pin.add", true)) {
    (void)run_document_command(app.shell, "graph.pin.add", fmenu_at(state));
    state.selection.clear();
  }
  if (tk::menu_item(ui, tr("Add Dot node")).primary_clicked()) {
    chosen = "passthrough";
    tk::close_menus(ui.ctx());
  }
  tk::menu_separator(ui);
  // Enabled by the shell's rule alone and run as a shell action, without passing through the
  // editor's rules.
  if (menu_action_item(ui, "Save package", "file.save", action_enabled(app.shell, "file.save")))
    run_ui_action(app.shell, ui.ctx(), "file.save");
  function_menu_action_item(app, state, ui, "Paste", "edit.paste");
  function_menu_action_item(app, state, ui, "Paste without link", "edit.pasteWithoutLinks");
  function_menu_action_item(app, state, ui, "Select all", "edit.selectAll");
  // The shell decides whether a pin jump is enabled, but the click is handled here because the
  // camera to move belongs to `state`.
  if (menu_action_item(ui, "Previous pin", "ui.graph.previousPin", action_enabled(app.shell, "ui.graph.previousPin")))
    fmenu_pin_jump(app, state, false);
  if (menu_action_item(ui, "Next pin", "ui.graph.nextPin", action_enabled(app.shell, "ui.graph.nextPin")))
    fmenu_pin_jump(app, state, true);
  tk::menu_separator(ui);
  if (chosen)
    run_function_edit(state, app.shell,
                      FunctionEdit{FunctionEdit::Add{*chosen, state.menu_position, app.shell.ui.prefs.snap_to_grid}}, false);
}

void function_context_menu(OlvenicApp& app, FunctionEditorState& state, tk::Ui& ui, FunctionMenuKind kind,
                           std::uint32_t node) {
  using namespace function_menus_detail;
  ui.set_min_width(kFunctionMenuWidth);
  if (kind == FunctionMenuKind::Node)
    fmenu_node_entries(app, state, ui, node);
  else
    function_canvas_menu(app, state, ui);
  // Runs for both kinds, even when function_canvas_menu returned at once for want of a target.
  fmenu_shared_entries(app, state, ui);
}

void install_function_menus(OlvenicApp&) {
  // The lambda captures nothing and is given the app and the state on each call, so the hook holds
  // no reference that could outlive them. Installing again just replaces it.
  function_canvas_hooks().node_menu = [](OlvenicApp& a, tk::Ui& menu, FunctionEditorState& state, std::uint32_t node) {
    function_context_menu(a, state, menu, FunctionMenuKind::Node, node);
  };
}

}  // namespace olv::gui
