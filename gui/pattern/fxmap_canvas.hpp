#pragma once
// The FX-map editor's canvas: the pattern graph of one "fx_map" node drawn
// in the graph panel in place of the node graph, with its own camera,
// selection and gestures. Every change leaves as one pattern edit
// ("graph.pattern.edit") or one engine command; the canvas never edits the
// document itself.
//
// Geometry, in pattern units: a node's position with non-finite
// coordinates taken as 0 and the others clamped to ±10,000,000; Quadrant,
// Switch and Iterate are 96 × 96 squares with that top-left corner, a Dot a
// 20 × 20 square centred on it. The input port sits at the middle of the
// top edge; child slot i of n at x = left + (i + 0.5) × width / max(n, 1)
// on the bottom edge. Slot ports are named "output" (Dot) or "output0" to
// "output3"; a slot beyond the kind's count has an empty name and the
// label "Child".
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/pattern_graph.hpp"
#include "gui/graph/canvas_state.hpp"
#include "gui/graph/pattern_edits.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;

inline constexpr float kPatternNodeSize = 96.f;
inline constexpr float kPatternDotSize = 20.f;
inline constexpr float kPatternPositionLimit = 10'000'000.f;

// One coordinate made safe: non-finite 0, else clamped to ±10,000,000.
float safe_pattern_coordinate(float v) noexcept;
// The node's rectangle in pattern units with its top-left (or, for a Dot,
// centre) at `pos`.
vrell::tk::Rect pattern_node_rect(PatternNodeKind kind, std::array<float, 2> pos) noexcept;
// The port name and label of child slot `slot` of a node of `kind`.
std::string_view pattern_slot_name(PatternNodeKind kind, std::size_t slot) noexcept;
std::string_view pattern_slot_label(PatternNodeKind kind, std::size_t slot) noexcept;
// The slot a port name gives: "output" 0, "output" and a decimal number
// that number; none for any other name (the node's input port).
std::optional<std::size_t> pattern_port_slot(std::string_view name) noexcept;

// The camera that shows `box` (pattern units) in a canvas of `size`
// points: the box grown by 40 units on each side, zoom the smaller of the
// two ratios clamped to 0.1..1.5, the box centred. An empty or non-finite
// box gives zoom 0.8 with (-60, -60) at the top-left corner.
struct PatternCamera {
  std::array<float, 2> pan{0.f, 0.f};
  float zoom = 1.f;
};
PatternCamera fit_pattern_camera(std::optional<vrell::tk::Rect> box, vrell::tk::Vec2 size) noexcept;

// The editor as it opens on FX-map node `node` of graph `graph`: no
// gesture, no selection, pan (0, 0), zoom 1, the camera still to be fitted.
PatternEditorState opened_pattern_editor(NodeId node, std::size_t graph);

// One frame of the FX-map canvas over the whole remaining area of `ui`
// (at least 100 × 100 points): fits the camera when asked, draws grid,
// frames, links, nodes, comments and pins, writes the canvas hit lists,
// runs the gestures, library drops, the context menu and the annotation
// input. Nothing while no FX-map editor is open; an editor whose pattern
// no longer resolves is closed silently and nothing is drawn.
//
// The context menu opens at the pointer on a secondary click on the canvas
// or a node, or on Space over the canvas. From the keyboard (the Menu key
// or Shift+F10 with the canvas or a node holding it) a node's menu opens
// below its header and makes a node outside the selection the selection;
// the canvas's opens at the first selected node shown, else at the pointer
// over the canvas, else at its centre. Such a menu is kept inside the
// canvas where it fits, and what it adds goes to the point it opened at.
void fxmap_canvas(OlvenicApp& app, vrell::tk::Ui& ui);

// Installs the FX-map editor's action filter on the shell and makes
// "graph.node.edit" open a fresh editor state (pan (0, 0), zoom 1, no
// selection) when it opens the FX-map editor.
void install_fxmap_editor(OlvenicApp& app);

}  // namespace olv::gui
