#include "gui/property/edit_target.hpp"

#include <utility>

#include "engine/session.hpp"

namespace olv::gui {

CanvasTarget current_edit_target(const AppShell& app) {
  if (app.function_editor_target) {
    // A whole Function Graph is edited on the graph's own canvas.
    if (std::holds_alternative<FunctionGraphTarget::Graph>(app.function_editor_target->kind)) return GraphCanvas{};
    return FunctionCanvas{*app.function_editor_target};
  }
  if (const auto& fx = app.fx_map_editor_target) {
    const Session& s = app.session;
    if (s.package_open && fx->document == s.package.document_id && fx->graph == s.package.active_graph &&
        fx->graph < s.package.document.graphs.size()) {
      const Node* node = s.package.document.graphs[fx->graph].find_node(fx->node);
      if (node != nullptr && node->def == "fx_map") return PatternCanvas{fx->node};
    }
  }
  return GraphCanvas{};
}

void set_edit_target(AppShell& app, CanvasTarget target) {
  if (!(target == app.edit_target)) {
    // An annotation selected on the previous canvas does not carry over,
    // nor does a popup, pending record or drag started there.
    app.session.package.selected_annotation.reset();
    if (app.hooks.discard_canvas_records) app.hooks.discard_canvas_records(app);
  }
  app.edit_target = std::move(target);
}

}  // namespace olv::gui
