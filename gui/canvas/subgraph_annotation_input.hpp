#pragma once
// The annotation input the sub-graph canvases (FX-map and function graph)
// share: a right click on a pin selects it; a primary press over the
// canvas and no node starts a pin, comment or frame drag (pins first, then
// comments, then the topmost frame, each list from the last drawn; a frame
// resizes from its handle), or clears the selected annotation on empty
// canvas; the drag grows by the pointer motion / zoom every frame and is
// committed on the primary release. Escape or a lost focus drops it.
//
// Reads the canvas and node rectangles the canvas stored in the sub-graph
// canvas cache this frame; a press counts only where the canvas's layer is
// the topmost (not through an open menu). Points on an edge count as inside.
#include <span>

#include "gui/graph/canvas_state.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;

void subgraph_annotation_input(OlvenicApp& app, vrell::tk::Ui& ui, std::span<const FrameHitArea> frames,
                               std::span<const AnnotationHitTarget> comments,
                               std::span<const AnnotationHitTarget> pins, float zoom);

}  // namespace olv::gui
