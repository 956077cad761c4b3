/*
 * Answers whether an action can act on the selected pattern nodes, links or annotation, and runs
 * it with the same tests. An answer of 2 passes the question on: from the wire rules to the canvas
 * commands, and from the gate to the shell. Running sends a document, wire or canvas command and
 * leaves the editor's state holding the new selection.
 */
#include "gui/pattern/fxmap_actions.hpp"

#include <array>
#include <cmath>

#include "engine/canvas_edits.hpp"
#include "engine/session.hpp"
#include "gui/graph/graph_navigation.hpp"
#include "gui/graph/wire_actions.hpp"
#include "gui/pattern/fxmap_canvas.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"

namespace olv::gui {

namespace fxmap_actions_detail {

bool pattern_resolves(const AppShell& app, const PatternEditorState& st) {
  return fxmap_pattern_value(st.node, st.graph, app) != nullptr;
}

// The pattern clipboard holds nodes.
bool pattern_clip(const Session& s) {
  const auto& clip = s.package.canvas_clipboard;
  if (!clip) return false;
  const auto* p = std::get_if<EmbeddedClipboard::Pattern>(&clip->payload);
  // A clipboard with another payload gives null here and counts as holding no nodes.
  return p != nullptr && !p->nodes.empty();
}

// JSON has no number for NaN or infinity, so such a value is sent as null.
Json fxmap_finite_or_null(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

}  // namespace fxmap_actions_detail

std::uint8_t fxmap_action_available(const AppShell& app, const PatternEditorState& st, std::string_view id) {
  using namespace fxmap_actions_detail;
  // Asked first, so Delete means the annotation even while nodes or links are selected too.
  if (app.session.package.selected_annotation && (id == "edit.delete" || id == "edit.deleteRelink")) return 1;
  switch (wire_action_state(app, id, st.selected_links, WireCanvas{std::nullopt, st.node})) {
    case 0: return 0;
    case 1: return pattern_resolves(app, st) ? 1 : 0;
    default: break;
  }
  switch (canvas_command_availability_pattern(!st.selection.empty(), pattern_clip(app.session), id)) {
    case CanvasCommand::NotCanvasCommand: return 2;
    case CanvasCommand::Unavailable: return 0;
    case CanvasCommand::Available: return pattern_resolves(app, st) ? 1 : 0;
  }
  return 2;
}

std::uint8_t fxmap_action_gate(const OlvenicApp& app, std::string_view id) {
  const AppShell& shell = app.shell;
  const PackageState& pkg = app.session.package;
  if (!shell.fx_map_editor_target) return 2;
  // Before the canvas has drawn, the editor is its opening state.
  const FxMapEditorTarget& target = *shell.fx_map_editor_target;
  // A named local, because `st` may refer to it until the function returns.
  const PatternEditorState opening = opened_pattern_editor(target.node, target.graph);
  const PatternEditorState& st =
      app.pattern_editor && app.pattern_editor->node == target.node ? *app.pattern_editor : opening;
  // The bound on `st.graph` is tested here because the next line indexes with it.
  if (target.document != pkg.document_id || st.graph != pkg.active_graph || st.graph >= pkg.document.graphs.size())
    return 2;
  const Node* node = pkg.document.graphs[st.graph].find_node(st.node);
  if (node == nullptr || node->def != "fx_map") return 2;
  if (const std::uint8_t a = fxmap_action_available(shell, st, id); a != 2) return a;
  // "ui.graph.parent" among them: the shell's step back leaves the FX-map
  // editor first.
  static constexpr std::array<std::string_view, 9> kShellDecides = {
      "graph.cook",         "edit.finish",          "graph.pin.add",       "graph.frame.add", "graph.comment.add",
      "ui.graph.nextPin",   "ui.graph.previousPin", "ui.graph.snapToGrid", "ui.graph.parent"};
  // These ids must pass before the prefix tests below, which would answer 0 for "graph.cook".
  for (std::string_view k : kShellDecides)
    if (id == k) return 2;
  // The 0 becomes Swallow in `install_fxmap_editor`, which keeps node-graph actions from running
  // behind the open editor.
  if (id.starts_with("graph.") || id.starts_with("ui.graph.")) return 0;
  if (id.starts_with("edit.") && id != "edit.undo" && id != "edit.redo") return 0;
  return 2;
}

void run_fxmap_action(AppShell& app, PatternEditorState& st, std::string_view id) {
  using namespace fxmap_actions_detail;
  if (app.session.package.selected_annotation && (id == "edit.deleteRelink" || id == "edit.delete")) {
    run_document_command(app, id, Json(JsonObject{}));
    return;
  }
  if (fxmap_action_available(app, st, id) != 1) return;
  const WireCanvas canvas{std::nullopt, st.node};
  if (id.starts_with("graph.wire.")) {
    apply_wire_action(app, st.selected_links, canvas, id);
    return;
  }
  // With links selected Delete takes the links alone and returns; nodes selected at the same time
  // stay.
  if (id == "edit.delete" && !st.selected_links.empty()) {
    apply_wire_action(app, st.selected_links, canvas, "graph.wire.delete");
    return;
  }
  JsonObject args;
  args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(st.graph)));
  args.insert_or_assign("pattern", Json(static_cast<std::uint64_t>(st.node)));
  JsonArray ids;
  // Select all and select none send an empty "ids", as they do not depend on the present
  // selection.
  if (id != "edit.selectAll" && id != "edit.selectNone")
    for (std::uint32_t n : st.selection) ids.push_back(Json(static_cast<std::uint64_t>(n)));
  args.insert_or_assign("ids", Json(std::move(ids)));
  // The point where the menu last opened, in pattern units.
  JsonArray at;
  at.push_back(fxmap_finite_or_null(st.menu_position[0]));
  at.push_back(fxmap_finite_or_null(st.menu_position[1]));
  args.insert_or_assign("at", Json(std::move(at)));
  run_canvas_command(app, st.selection, id, Json(std::move(args)));
  // Links left selected would catch the next Delete (see above) in place of the newly selected
  // nodes.
  if (id == "edit.paste" || id == "edit.pasteWithoutLinks" || id == "edit.duplicate" ||
      id == "edit.duplicateWithoutLinks" || id == "edit.selectAll" || id == "edit.selectNone")
    st.selected_links.clear();
}

}  // namespace olv::gui
