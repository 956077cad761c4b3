#include "gui/graph/graph_outputs.hpp"

#include "eval/graph_outputs.hpp"
#include "eval/ports.hpp"
#include "gui/i18n/i18n.hpp"

namespace olv::gui {

std::vector<GraphOutputEntry> list_graph_outputs(const NodeList& nodes) {
  std::vector<GraphOutputEntry> out;
  for (const Node& node : nodes)
    if (node.def == "output")
      // A node without a stored usage is a base colour, as Properties shows
      // it, the 3D view uses it and the export writes it.
      out.push_back({std::string(node_identifier(node)), std::string(output_usages(node))});
  return out;
}

void no_graph_outputs_note(vrell::tk::Ui& ui) {
  vrell::tk::label(ui, tr("No graph with outputs"), vrell::tk::TextStyle::body(),
                   theme_colors(ui.ctx()).colors[slot::text_muted]);
}

}  // namespace olv::gui
