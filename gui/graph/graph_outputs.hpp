#pragma once
// The outputs of a graph as the views, the export dialogs and the export
// job talk about them: an output is a node defined as "output", named by
// its identifier and tagged with its usage.
#include <span>
#include <string>
#include <vector>

#include "core/graph.hpp"
#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

struct GraphOutputEntry {
  std::string identifier;
  std::string usage;  // a material usage id such as "baseColor", or "any"
  bool operator==(const GraphOutputEntry&) const = default;
};

// One entry per "output" node, in node order (no sorting, no merging of
// equal identifiers); a node without a usage parameter has the usage "any".
std::vector<GraphOutputEntry> list_graph_outputs(const NodeList& nodes);

inline constexpr float kGraphOutputsMaxHeight = 240.f;
inline constexpr float kGraphOutputsMinScrolled = 64.f;

// The note "No graph with outputs" in the weak text colour.
void no_graph_outputs_note(vrell::tk::Ui& ui);

// The caller's rows for `graphs` (the graphs that have outputs) in a
// vertical scroll area at most 240 points high, or the note when there is
// none. `rows` is called as rows(ui, graphs).
template <class Graphs, class Rows>
void graph_outputs_or_note(vrell::tk::Ui& ui, const Graphs& graphs, Rows&& rows) {
  if (std::empty(graphs)) {
    no_graph_outputs_note(ui);
    return;
  }
  vrell::tk::ScrollArea area;
  area.id_salt = "graph-outputs";
  area.name = "Graph outputs";
  area.max_height = kGraphOutputsMaxHeight;
  area.show(ui, [&](vrell::tk::Ui& content) {
    content.set_min_width(kGraphOutputsMinScrolled);
    rows(content, graphs);
  });
}

}  // namespace olv::gui
