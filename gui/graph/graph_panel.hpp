#pragma once
// The Graph panel: the docked panel that hosts the graph editors. Every
// frame it commits a half-typed rename on a press in the panel (and lets
// the Properties panel follow the canvas again), keeps the FX-map and
// function editors consistent with the active graph, publishes the edit
// target, draws the toolbar row and, unless the FX-map editor is shown, the
// node palette row, and then exactly one canvas below them: the function
// editor's while it is open, else the FX-map editor's while it is open and
// valid, else the node graph's.
#include <optional>

#include "core/graph.hpp"
#include "engine/canvas_target.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;
struct FunctionEditorState;

// Inner margin of a toolbar row, points: left and right, top and bottom.
inline constexpr float kPanelToolbarMarginX = 6.f;
inline constexpr float kPanelToolbarMarginY = 3.f;

// Whether the FX-map editor's node still stands: its graph is the active
// graph of its package and holds a node of its id defined as "fx_map".
bool fx_map_editor_valid(const OlvenicApp& app);

// The function editor's state for `target`, opened in graph `graph`, with
// empty selections and the camera at pan (-40, -40), zoom 1.
FunctionEditorState function_editor_state_for(const FunctionGraphTarget& target, std::size_t graph);

// Steps 1 to 5 of a frame: the press in `panel_rect`, stale Properties
// item, FX-map validity, function graphs followed, edit target. Returns
// whether the FX-map editor is the active editor afterwards.
bool prepare_graph_panel(OlvenicApp& app, vrell::tk::Ui& ui, vrell::tk::Rect panel_rect);

// One frame of the panel in the whole area of `ui`.
void graph_panel(OlvenicApp& app, vrell::tk::Ui& ui);

}  // namespace olv::gui
