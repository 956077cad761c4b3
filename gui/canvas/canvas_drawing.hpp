#pragma once
// Drawing the three editing canvases share: the background grid, the node
// box with its header and title, and the annotations (frames, comments,
// navigation pins) with the hit rectangles drawn.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/annotations.hpp"
#include "engine/reply_records.hpp"
#include "gui/graph/canvas_state.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"

namespace olv::gui {

// What the annotation drawing reads besides the annotations: the canvas
// rectangle (the painters are clipped to it), the session's selected
// annotation, the gesture in progress, the snap preference and the theme's
// text, weak text, strong text and accent colours.
struct AnnotationDrawState {
  vrell::tk::Rect canvas_rect;
  std::optional<AnnotationRef> selected;
  const CanvasDrag* drag = nullptr;
  bool snap_to_grid = false;
  vrell::tk::Color32 text, weak_text, strong_text, accent;
};

// Lines 1 point wide: every 32 units in (10, 10, 10, 10) when 32 × zoom ≥ 8
// points, every 256 units in (22, 22, 22, 22) when 256 × zoom ≥ 8; vertical
// lines first, from the line at or just before the rectangle's edge.
void draw_canvas_grid(const vrell::tk::Painter& painter, const CanvasTransform& t, vrell::tk::Rect rect);

// Texts on a node's body: it stays dark in every theme, so they are light
// in every theme too (the value of a value node, the footer, marks).
inline constexpr vrell::tk::Color32 kNodeBodyText = vrell::tk::Color32::rgb(226, 228, 232);
inline constexpr vrell::tk::Color32 kNodeBodyWeakText = vrell::tk::Color32::rgb(150, 154, 162);

// Corner radius trunc(clamp(5 × zoom, 1, 6)), shared with the node outline.
float node_corner_radius(float zoom);
// Body (30, 32, 36) with the radius, a header 18 × zoom high in `header`
// (top corners rounded), and the title in white at clamp(10.5 × zoom, 6,
// 16) points on one row cut with "…" at the width less 8, 4 points in,
// centred on the header; no title where its row is more than 2 points
// taller than the header (far zoomed out).
void draw_node_box(const vrell::tk::Painter& painter, vrell::tk::Rect rect, std::string_view title,
                   vrell::tk::Color32 header, float zoom);

// A linear float channel as an 8-bit sRGB byte (alpha: × 255), rounded
// and clamped.
std::uint8_t linear_to_srgb_byte(float linear);
std::uint8_t unit_to_byte(float value);

// The annotation offsets of the gesture in progress: a frame move carries
// the frame and what it captured by the placed offset (snapped with the
// preference), a pin or comment drag moves that one, a frame resize
// changes the size to at least 10 × 10.
Float4 displaced_frame_rect(const Frame& f, const CanvasDrag* drag, bool snap);
Float2 displaced_comment_pos(const Comment& c, const CanvasDrag* drag, bool snap);
Float2 displaced_pin_pos(const Pin& p, const CanvasDrag* drag, bool snap);

// Frames from the largest to the smallest (document order among equals):
// fill in the frame's colour, stroke 2 points accent when selected else 1
// point (0, 0, 0, 180), the visible title above it, the description inside,
// the resize handle's diagonal. `out` receives one record per frame drawn.
void draw_canvas_frames(const AnnotationDrawState& s, vrell::tk::Ui& ui, std::span<const Frame> frames,
                        const CanvasTransform& t, std::vector<FrameHitArea>& out);
// The comments' wrapped texts; hit rectangles at least 24 × 16 points.
void draw_canvas_comments(const AnnotationDrawState& s, vrell::tk::Ui& ui, std::span<const Comment> comments,
                          const CanvasTransform& t, std::vector<AnnotationHitTarget>& out);
// The pins at a fixed size: glyph U+E316 (18 points, accent) above the
// point, the name (11 points) to its upper right; the selected one outlined.
void draw_canvas_pins(const AnnotationDrawState& s, vrell::tk::Ui& ui, std::span<const Pin> pins,
                      const CanvasTransform& t, std::vector<AnnotationHitTarget>& out);

}  // namespace olv::gui
