#include "gui/property/fxmap_node_properties.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "gui/function/function_editor_open.hpp"
#include "gui/graph/pattern_edits.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/instances.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace fxmap_node_properties_detail {

constexpr float kRowGap = 6.f;

// The FX-map editor goes with its pattern: its target and state are
// dropped, and the node graph shows again.
void close_fx_map_editor(OlvenicApp& app) {
  app.shell.fx_map_editor_target.reset();
  if (app.shell.active_editor == ActiveEditor::Pattern) app.shell.active_editor = ActiveEditor::NodeGraph;
}

}  // namespace fxmap_node_properties_detail

void pattern_parameter_row(tk::Ui& ui, const PatternNode& node, const ParameterDefinition& definition,
                           std::optional<PatternFunctionRequest>& function_request,
                           std::vector<PatternParamEdit>& pending) {
  tk::label(ui, tr(definition.label));
  const float width = ui.available_width();
  ui.row_centered(ui.style().spacing.interact_size.y, [&](tk::Ui& row) {
    row.set_min_width(width);
    pattern_parameter_control(row, node, definition, function_request, pending);
  });
  ui.add_space(fxmap_node_properties_detail::kRowGap);
}

void fxmap_node_properties(OlvenicApp& app, tk::Ui& ui) {
  using namespace fxmap_node_properties_detail;
  // 1. The editor's state is lent for the branch.
  std::optional<PatternEditorState> state = std::exchange(app.pattern_editor, std::nullopt);
  if (!state) return;
  // 2. A pattern that cannot be read any more ends the editor.
  const PatternGraph* pattern = fxmap_pattern_value(state->node, state->graph, app.shell);
  if (pattern == nullptr) {
    close_fx_map_editor(app);
    return;
  }
  // 3-5. The node shown.
  const std::optional<std::uint32_t> shown =
      state->selection.empty() ? state->focus : std::optional<std::uint32_t>(state->selection.back());
  const auto found = shown ? std::ranges::find(pattern->nodes, *shown, &PatternNode::id) : pattern->nodes.end();
  const PatternNode* node = found != pattern->nodes.end() ? &*found : nullptr;
  std::vector<PatternParamEdit> pending;
  std::optional<PatternFunctionRequest> request;
  if (node == nullptr) {
    tk::heading(ui, tr("FX-Map"));
    tk::label(ui, tr("Select a node to edit its parameters"));
  } else {
    // The rows read a copy: the pattern may change under them once the
    // edits run.
    const PatternNode copy = *node;
    tk::heading(ui, tr(pattern_kind_label(copy.kind)));
    if (pattern->root && *pattern->root == copy.id) tk::label(ui, tr("Root node"));
    if (const NodeDefinition* definition = pattern_node_definition(copy.kind))
      for (const ParameterDefinition& p : definition->parameters)
        ui.with_id(p.id, [&](tk::Ui& scoped) { pattern_parameter_row(scoped, copy, p, request, pending); });
  }
  // 6. The edits in row order, then the function editor.
  for (PatternParamEdit& e : pending)
    run_pattern_edit(*state, app.shell, PatternEdit{std::move(e.edit)}, e.from_editor);
  if (request)
    open_function_editor(app.shell, FunctionGraphTarget{FunctionGraphTarget::Pattern{
                                        state->node, request->node, std::move(request->parameter)}});
  // 7. The state goes back, over any the calls above made.
  app.pattern_editor = std::move(state);
}

}  // namespace olv::gui
