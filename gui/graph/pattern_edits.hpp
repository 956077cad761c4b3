#pragma once
// The FX-map editor's side of the engine: the pattern graph it shows and
// the one function through which every pattern edit leaves the GUI, as one
// "graph.pattern.edit" command applied in one undoable step.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/graph.hpp"
#include "core/pattern_graph.hpp"
#include "engine/edit_records.hpp"
#include "gui/graph/canvas_state.hpp"

namespace olv::gui {

struct AppShell;

struct PatternEditorState {
  // The FX-map node whose pattern is edited.
  NodeId node = 0;
  // The index of the graph that held it when the editor opened.
  std::size_t graph = 0;
  std::vector<std::uint32_t> selection;
  std::vector<WireRef> selected_links;
};

// The pattern graph of FX-map node `node` of graph `graph`, or null: the
// graph must be the active one, the node an "fx_map" the catalogue knows;
// its own "pattern" value, else its definition's default, else the shared
// empty pattern; a value of another kind gives null. Valid until the
// document changes.
const PatternGraph* fxmap_pattern_value(NodeId node, std::size_t graph, const AppShell& app);

// Sends "graph.pattern.edit" {"edit", "id": the FX-map node, "merge"};
// nothing when the pattern does not resolve. A reply {"id": n} with
// n < 2^32 makes n the whole node selection and empties the link selection.
void run_pattern_edit(PatternEditorState& state, AppShell& app, PatternEdit edit, bool merge);

}  // namespace olv::gui
