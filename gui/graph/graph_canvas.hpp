#pragma once
// The node-graph canvas: paints the active graph of the active package into
// the graph panel once per frame, writes the canvas hit lists on the
// application object, and hands what it painted to the canvas input.
#include <cstdint>
#include <string>

#include "core/base_parameters.hpp"
#include "gui/control/inspect.hpp"
#include "gui/graph/canvas_state.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;

// Sizes that follow the zoom, in points: title clamp(10.5z, 6, 16), small
// text clamp(9z, 5.5, 13), node corner radius trunc(clamp(5z, 1, 6)), port
// radius clamp(4.5z, 2.5, 7), wire width clamp(2z, 1, 3).
struct CanvasSizes {
  float title = 0, small = 0, radius = 0, port = 0, wire = 0;
  bool operator==(const CanvasSizes&) const = default;
};
CanvasSizes canvas_sizes(float zoom);

// The footer of a node whose first output is an image: "{w}x{h} - {C|L}{depth}"
// (depth "8", "16", "16F", "32F"; inherit reads "16"), or with a preview
// size set "{w}x{h} {Preview}". It is drawn only where it fits: within
// the node's width less 4 points and at most 2 points taller than the
// footer band (far zoomed out it is left out).
std::string image_footer_text(std::uint32_t width, std::uint32_t height, bool color, OutputFormat format,
                              bool preview_size_set);

// One frame of the canvas over the whole remaining area of `ui`: re-framing
// when another graph is shown or framing was asked for, background, camera
// zoom, grid; then (with an active graph) frames, wires, nodes, comments,
// pins, ports and the hovered port's node's labels, the input, the drag
// overlays, the node search popup and the failed and missing status lines.
void draw_graph_canvas(OlvenicApp& app, vrell::tk::Ui& ui);

// The canvas's last frame as the control protocol's inspection reports it.
CanvasRecords graph_canvas_records(const GraphCanvasState& canvas);

}  // namespace olv::gui
