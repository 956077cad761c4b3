#include "gui/canvas/canvas_helpers.hpp"

#include "engine/canvas.hpp"
#include "engine/session.hpp"
#include "gui/shell/app_shell.hpp"

namespace olv::gui {

EditorKind active_editor(const AppShell& app) {
  const Session& s = app.session;
  if (app.function_editor_target && s.function_target_graph(*app.function_editor_target).has_value())
    return EditorKind::FunctionGraph;
  const PackageState& pkg = s.package;
  const std::size_t graph = pkg.active_graph;
  if (graph >= pkg.document.graphs.size()) return EditorKind::NodeGraph;
  const Graph& g = pkg.document.graphs[graph];
  if (const auto& fx = app.fx_map_editor_target; fx && fx->graph == graph && fx->document == pkg.document_id)
    if (const Node* n = g.find_node(fx->node); n != nullptr && n->def == "fx_map") return EditorKind::FxMap;
  return g.function ? EditorKind::FunctionGraph : EditorKind::NodeGraph;
}

void SubgraphCanvasCache::store(std::vector<NodeRect> nodes, std::vector<PortAnchor> ports,
                                std::vector<WireCurve> wires, SubgraphCanvasCache& cache, vrell::tk::Rect canvas_rect) {
  cache.canvas_rect = canvas_rect;
  cache.nodes = std::move(nodes);
  cache.ports = std::move(ports);
  cache.wires = std::move(wires);
}

}  // namespace olv::gui
