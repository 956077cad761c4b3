#pragma once
// The node-graph canvas: paints the active graph of the active package into
// the graph panel once per frame, writes the canvas hit lists on the
// application object, and hands what it painted to the canvas input.
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;

// One frame of the canvas over the whole remaining area of `ui`: re-framing
// when another graph is shown or framing was asked for, background, camera
// zoom, grid; then (with an active graph) frames, wires, nodes, comments,
// pins, ports and the hovered port's node's labels, the input, the drag
// overlays, the node search popup and the failed and missing status lines.
void draw_graph_canvas(OlvenicApp& app, vrell::tk::Ui& ui);

}  // namespace olv::gui
