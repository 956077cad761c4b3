/*
 * Decides what a shell action id does while the function editor is active, and runs it. The
 * shell's two hooks both rest on `function_action_state`, so what is shown as enabled and what
 * runs cannot differ. For a run, the editor state is moved out of the application, changed, and
 * handed to `run_function_editor_actions`, which puts it back and follows any pending reference.
 */
#include "gui/function/function_actions.hpp"

#include <array>
#include <utility>

#include "engine/canvas_edits.hpp"
#include "engine/session.hpp"
#include "gui/function/function_canvas.hpp"
#include "gui/function/function_input.hpp"
#include "gui/graph/graph_navigation.hpp"
#include "gui/graph/wire_actions.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"

namespace olv::gui {

namespace function_actions_detail {

using S = FunctionActionState;

// The canvas clipboard holds function nodes.
bool function_clip(const Session& s) {
  // A clipboard with another kind of payload, or with an empty node list, counts as nothing to
  // paste.
  const auto& clip = s.package.canvas_clipboard;
  if (!clip) return false;
  const auto* f = std::get_if<EmbeddedClipboard::Function>(&clip->payload);
  return f != nullptr && !f->nodes.empty();
}

S enabled_if(bool resolves) { return resolves ? S::Enabled : S::Disabled; }

// The ids the shell keeps deciding while the function editor is active.
constexpr std::array<std::string_view, 11> kShellDecides = {
    "edit.undo",       "edit.redo",         "edit.finish",          "graph.cook",
    "graph.pin.add",   "graph.frame.add",   "graph.comment.add",    "ui.graph.nextPin",
    "ui.graph.previousPin", "ui.graph.snapToGrid", "ui.graph.parent"};

bool empties_wires(std::string_view id) {
  return id == "edit.selectNone" || id == "edit.paste" || id == "edit.selectAll" || id == "edit.duplicate" ||
         id == "edit.pasteWithoutLinks" || id == "edit.duplicateWithoutLinks";
}

}  // namespace function_actions_detail

// The order of the tests matters, because an id such as "edit.delete" can match several rules and
// the first match decides.
FunctionActionState function_action_state(const AppShell& app, const FunctionEditorState& st, std::string_view id) {
  using namespace function_actions_detail;
  const FunctionGraph* graph = resolve_function_target(st, app);
  if (id == "graph.node.edit") {
    if (st.selection.size() != 1 || graph == nullptr) return S::Disabled;
    for (const FunctionNode& n : graph->nodes)
      if (n.id == st.selection.front()) return n.instance ? S::Enabled : S::Disabled;
    // The selected id may no longer exist in the graph.
    return S::Disabled;
  }
  const std::optional<FunctionGraphTarget> target = function_editor_target(st);
  // 0 and 1 are final verdicts of the wire rules; any other result passes the id on to the rules
  // below.
  switch (wire_action_state(app, id, st.selected_links, WireCanvas{target, std::nullopt})) {
    case 0: return S::Disabled;
    case 1: return enabled_if(graph != nullptr);
    default: break;
  }
  // Must come before the canvas rule, which could otherwise claim the id for the node selection.
  if (app.session.package.selected_annotation && (id == "edit.delete" || id == "edit.deleteRelink"))
    return S::Undecided;
  if (target) switch (canvas_command_availability_function(!st.selection.empty(), function_clip(app.session), id)) {
      case CanvasCommand::Available: return enabled_if(graph != nullptr);
      case CanvasCommand::Unavailable: return S::Disabled;
      case CanvasCommand::NotCanvasCommand: break;
    }
  for (std::string_view k : kShellDecides)
    if (id == k) return S::Undecided;
  // Disabling the rest of these families keeps them from falling through to the shell, which would
  // act on the active graph.
  if (id.starts_with("graph.") || id.starts_with("ui.graph.") || id.starts_with("edit.")) return S::Disabled;
  return S::Undecided;
}

bool run_function_action(AppShell& app, FunctionEditorState& st, std::string_view id) {
  using namespace function_actions_detail;
  switch (function_action_state(app, st, id)) {
    // A disabled id is reported as handled, so the shell does not run it either.
    case S::Disabled: return true;
    case S::Undecided: return false;
    case S::Enabled: break;
  }
  const WireCanvas canvas{function_editor_target(st), std::nullopt};
  if (id.starts_with("graph.wire.")) {
    apply_wire_action(app, st.selected_links, canvas, id);
    return true;
  }
  // Selected wires take precedence over selected nodes: with both selected, this deletes the wires
  // and leaves the nodes.
  if (id == "edit.delete" && !st.selected_links.empty()) {
    apply_wire_action(app, st.selected_links, canvas, "graph.wire.delete");
    return true;
  }
  if (id == "graph.node.edit") {
    // Only a request is left here; the command runs in `run_function_editor_actions`.
    st.pending_reference = st.selection.empty() ? std::nullopt : std::optional<std::uint32_t>(st.selection.front());
    return true;
  }
  run_canvas_command(app, st.selection, id, editor_action_arguments(st, id));
  if (empties_wires(id)) st.selected_links.clear();
  return true;
}

void run_function_editor_actions(OlvenicApp& app, FunctionEditorState&& st) {
  // Taking the request out with `exchange` makes it run once, even if the command fails.
  const std::optional<std::uint32_t> pending = std::exchange(st.pending_reference, std::nullopt);
  std::optional<Json> reply;
  if (pending) {
    const std::optional<FunctionGraphTarget> target = function_editor_target(st);
    JsonObject args;
    args.insert_or_assign("id", Json(static_cast<std::uint64_t>(*pending)));
    args.insert_or_assign("function", target ? function_graph_target_to_json_value(*target) : Json());
    reply = run_document_command(app.shell, "graph.instance.reference", Json(std::move(args)));
  }
  // The state goes back before the early return and before navigation, so it is kept when the
  // command gives no usable reply.
  app.function_editor = std::move(st);
  if (!reply || !reply->is_object()) return;
  const Json* g = reply->get("graph");
  // A missing or non-numeric "graph" leaves the view where it is.
  const std::optional<std::uint64_t> index = g != nullptr ? g->as_u64() : std::nullopt;
  if (index) navigate_to_reference(app.shell, *reply, static_cast<std::size_t>(*index));
}

void install_function_editor_input(OlvenicApp& app) {
  FunctionCanvasHooks& hooks = function_canvas_hooks();
  hooks.input = &function_canvas_input;
  hooks.actions = &run_function_editor_actions;
  AppShell& shell = app.shell;
  // `app` is captured by reference, so it must outlive the shell's hooks. No answer means that the
  // shell applies its own rule.
  shell.hooks.function_editor_enabled = [&app](const AppShell& s, std::string_view id) -> std::optional<bool> {
    if (!app.function_editor) return std::nullopt;
    switch (function_action_state(s, *app.function_editor, id)) {
      case FunctionActionState::Enabled: return true;
      case FunctionActionState::Disabled: return false;
      case FunctionActionState::Undecided: break;
    }
    return std::nullopt;
  };
  shell.hooks.function_editor_action = [&app](AppShell& s, std::string_view id) {
    if (!app.function_editor) return false;
    // While the action runs the application holds no editor, so these hooks decline if they are
    // called again. The state is handed back even when the id was not taken; otherwise the editor
    // would be lost.
    FunctionEditorState st = std::move(*app.function_editor);
    app.function_editor.reset();
    const bool taken = run_function_action(s, st, id);
    run_function_editor_actions(app, std::move(st));
    return taken;
  };
}

}  // namespace olv::gui
