#pragma once
// The node-graph canvas's gestures: one input step per frame, run by the
// canvas drawing with the geometry it has just drawn, so every hit test
// uses what is on screen.
//
// Press (no gesture yet, pointer over the canvas, node search closed):
// a middle press or Alt + primary pans; a primary press first clears a
// selected annotation ("graph.annotation.select" {}), then, over a wire
// and nothing else, starts a wire press; otherwise the wire selection is
// emptied (kept with Shift or Ctrl) and the press starts, first match
// wins: a wire from an output port; from an input port its wire pulled
// off (or, unwired, a wire from the input); a pin, comment (last drawn
// first) drag; a node move (after the click rule on the node selection);
// a frame move or resize (on its handle); a marquee.
//
// Every frame the gesture follows the pointer (delta / zoom). A wire press
// that moves more than 4 points inserts a dot at the press point
// ("graph.wire.insertDot") and moves it on.
//
// Release of the gesture's button: a move of more than 0.5 units sends
// "graph.node.move" {"by"}; a marquee selects the nodes it touches; a wire
// from an output connects to the input port within 12 points ("detach"
// naming the input it was pulled off), else a pulled wire is disconnected,
// else the node search opens at the pointer to feed a new node; a wire
// from an input connects from an output port of another node, or over
// empty canvas opens the node search to feed it; a wire press that did
// not move is a click on the wire (and empties the node selection without
// Shift or Ctrl). Escape or the window losing the focus drops the gesture
// and ends the step.
#include <optional>
#include <span>
#include <string_view>

#include "core/graph.hpp"
#include "gui/graph/canvas_state.hpp"

namespace vrell::tk {
class Context;
class Ui;
}  // namespace vrell::tk

namespace olv::gui {

class OlvenicApp;

enum class PortSide : std::uint8_t { Input = 0, Output = 1 };

// The nearest port within `radius` points of `pointer` (ties: the
// earlier), when it is on `side`; none otherwise or without a pointer. The
// canvas passes port_drop_radius of its zoom (12 points from zoom 0.36 on).
std::optional<PortLayout> find_port_near(std::span<const PortLayout> ports, std::optional<vrell::tk::Vec2> pointer,
                                         PortSide side, float radius = 12.f);
// The nearest port within `radius` points, on either side.
std::optional<PortLayout> nearest_port(std::span<const PortLayout> ports, vrell::tk::Vec2 pointer,
                                       float radius = 12.f);
// The wire plugged into input `port` of node `node`.
std::optional<Connection> connection_into_port(const ConnectionList& connections, NodeId node,
                                               std::string_view port);
// The button that starts a pan: middle when one was pressed this frame.
vrell::tk::PointerButton middle_button_pressed(const vrell::tk::Context& ctx);

// The canvas input step: the gesture half, then the clicks, drops and keys
// (canvas_clicks.hpp).
void graph_canvas_input(OlvenicApp& app, vrell::tk::Ui& ui, const GraphCanvasFrame& frame);

// Hands the canvas drawing its input step and its node search popup.
void install_graph_canvas_input(OlvenicApp& app);

}  // namespace olv::gui
