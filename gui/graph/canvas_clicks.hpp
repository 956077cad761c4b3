#pragma once
// The click, drop and key half of the node-graph canvas input, run after
// the gesture half in the same step (and skipped with it when Escape or a
// lost focus cancelled the frame).
//
// Clicks: a double click on a node shows its first output in the 2D view
// (not for graph instances), a click on a selected node shows the node; a
// click on an output port shows that output. A double click on empty
// canvas opens the node search there, on a wire it inserts a dot at the
// pointer. (Secondary clicks and the context menus are
// canvas_context_open.hpp's.)
//
// Drops on the canvas (the item's corner placed at the drop point moved
// by (-50, -20)): a graph from the explorer is instanced, a resource from
// the explorer added, a library entry added.
//
// Keys, with the pointer over the canvas and nothing holding the actions:
// Space (or Tab with no focused widget) opens the node search at the
// pointer; F fits the view to the selection, else to the whole graph.
#include <array>

#include "gui/graph/canvas_state.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

class OlvenicApp;

// The index of `port` among the node's output ports, 0 when it is none of them.
std::uint32_t output_port_index(const OlvenicApp& app, NodeId node, std::string_view port);

void graph_canvas_clicks(OlvenicApp& app, vrell::tk::Ui& ui, const GraphCanvasFrame& frame);

}  // namespace olv::gui
