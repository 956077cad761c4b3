#pragma once
// Fitting the graph camera to a graph, and two small canvas routines the
// canvases share: a text label on a dark plate, and whether the pointer is
// near a rectangle.
#include <span>
#include <string_view>

#include "gui/state/ui_state.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"

namespace olv::gui {

struct AppShell;

// The camera that shows `boxes` (graph units) in a view of `view` points:
// with w, h the bounds' size, zoom = min(W / (w + 80), H / (h + 80)) in
// [0.1, 1.5], the bounds padded by 40 centred. Bounds that are not finite
// or not wider than nothing give pan (-60, -60), zoom 0.8.
GraphCamera framed_camera(std::span<const vrell::tk::Rect> boxes, vrell::tk::Vec2 view);

// Moves the graph camera so that the active graph's nodes (only the
// selected ones with `selection_only`), and without it also its frames with
// 32 units of title above each, fill `canvas` (screen points). Node boxes
// are those the canvas draws. Nothing without an active graph.
void frame_graph_view(AppShell& app, vrell::tk::Rect canvas, bool selection_only);

// The plate behind a canvas label in `text`'s colour: black at alpha 160
// behind light text, white at alpha 200 behind dark text (a light theme's),
// so the label reads on either.
vrell::tk::Color32 canvas_label_plate(vrell::tk::Color32 text);
// `text` on its plate (radius 2, 2 points around it) at a screen anchor:
// left, centred or right of it by `align`'s horizontal part, vertically
// centred; at zoom × 10.5 points within [6, 14].
void draw_canvas_label(const vrell::tk::Painter& painter, vrell::tk::Align2 align, std::string_view text,
                       vrell::tk::Color32 color, float x, float y, float zoom);

// The pointer is known, lies in `rect` grown by 8 points and clipped to the
// ui's clip rectangle, and the ui's layer is the topmost there.
bool pointer_near_rect(const vrell::tk::Ui& ui, vrell::tk::Rect rect);

}  // namespace olv::gui
