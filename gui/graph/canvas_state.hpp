#pragma once
// What the node-graph canvas keeps on the application object between
// frames, and the records it writes every frame for its input, the toolbar,
// the panels and the control protocol's inspection.
//
// Geometry of a graph lives in graph units (the nodes' own coordinates);
// screen records are in the toolkit's points. A `CanvasTransform` maps one
// to the other: screen = origin + (graph - pan) * zoom.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/graph.hpp"
#include "engine/canvas_target.hpp"
#include "gui/canvas/frame_hits.hpp"
#include "vrell-libs/toolkit/core/events.hpp"
#include "vrell-libs/toolkit/core/geometry.hpp"
#include "vrell-libs/toolkit/core/response.hpp"
#include "vrell-libs/toolkit/paint/color.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

class OlvenicApp;

// One canvas's camera for one frame.
struct CanvasTransform {
  vrell::tk::Vec2 origin;  // the canvas rectangle's top-left corner, screen points
  std::array<float, 2> pan{0.f, 0.f};
  float zoom = 1.f;

  vrell::tk::Vec2 to_screen(float gx, float gy) const noexcept {
    return {origin.x + (gx - pan[0]) * zoom, origin.y + (gy - pan[1]) * zoom};
  }
  vrell::tk::Vec2 to_screen(vrell::tk::Vec2 g) const noexcept { return to_screen(g.x, g.y); }
  vrell::tk::Vec2 to_graph(vrell::tk::Vec2 s) const noexcept {
    return {pan[0] + (s.x - origin.x) / zoom, pan[1] + (s.y - origin.y) / zoom};
  }
  vrell::tk::Rect to_screen(const vrell::tk::Rect& g) const noexcept { return {to_screen(g.min), to_screen(g.max)}; }
};

// Whether `p` lies in `r`, edges included.
constexpr bool rect_holds(const vrell::tk::Rect& r, vrell::tk::Vec2 p) noexcept {
  return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}

// How near the pointer must come to a port to hover (and so press) it, and
// to drop a dragged wire on it, in screen points: 9 and 12 from zoom 0.36
// on. Zoomed out further both shrink with the zoom, down to 4 and 16/3 at
// zoom 0.16 and below: a node is then narrower than 36 points, and 9
// points around its ports would cover most of it, so that a press on the
// node dragged a wire (and a click opened the node search) instead of
// selecting or moving the node. A quarter of the node's width stays the
// node's own around its middle; the drawn port (at least 2.5 points, 3.5
// hovered) always lies inside the reach.
inline float port_hover_radius(float zoom) noexcept {
  const float r = 25.f * zoom;
  return r >= 9.f ? 9.f : r >= 4.f ? r : 4.f;  // NaN gives 4
}
inline float port_drop_radius(float zoom) noexcept { return port_hover_radius(zoom) * (12.f / 9.f); }

// A wire, named by the input it ends at (an input takes one wire).
struct WireRef {
  NodeId node = 0;
  std::string port;
  bool operator==(const WireRef&) const = default;
};

enum class PortKind : std::uint8_t { Grayscale = 0, Color = 1, Any = 2, TypedValue = 3 };

struct NodePortLayout {
  std::string id;
  std::string label;
  PortKind kind = PortKind::Any;
  vrell::tk::Vec2 pos;  // graph units
};

// One node's place on the canvas for this frame, in graph units.
struct NodeLayout {
  NodeId id = 0;
  vrell::tk::Rect rect;
  std::vector<NodePortLayout> inputs;
  std::vector<NodePortLayout> outputs;
};

// A screen rectangle of a node, frame, comment or pin.
struct NodeRect {
  std::uint64_t id = 0;
  vrell::tk::Rect rect;
  bool operator==(const NodeRect&) const = default;
};

// A drawn port, in screen points.
struct PortLayout {
  std::string port;
  std::string label;
  NodeId node = 0;
  vrell::tk::Vec2 pos;
  std::uint8_t side = 0;  // 0 input, 1 output
  PortKind kind = PortKind::Any;
  bool operator==(const PortLayout&) const = default;
};

// A wire's cubic curve in screen points, named by its destination.
struct WireShape {
  NodeId to = 0;
  std::string to_port;
  std::array<vrell::tk::Vec2, 4> points;
  // The smallest rectangle holding the four points.
  vrell::tk::Rect bounds;
};

// Where a connection's ends are in the node layouts: indices of the source
// layout and its output, and of the destination layout and its input.
struct WireEnds {
  std::size_t connection = 0;
  std::size_t from_node = 0, from_port = 0, to_node = 0, to_port = 0;
};

// The gesture in progress on the node-graph canvas; `drag::None` when idle.
namespace drag {
struct None {};
struct MoveNodes {
  std::array<float, 2> offset{0.f, 0.f};  // graph units
  // A plain press on a node of a larger selection: released without a
  // drag, the click selects that node alone (a drag moves them all).
  std::optional<std::uint64_t> select_alone_on_click{};
};
struct Marquee {
  vrell::tk::Vec2 start;  // screen
};
struct WireFromOutput {
  NodeId node = 0;
  std::string port;
  std::optional<WireRef> detached;  // the input the wire was pulled off
};
struct WireFromInput {
  NodeId node = 0;
  std::string port;
};
struct WirePress {
  WireRef wire;
  vrell::tk::Vec2 press;  // screen
};
struct Pan {
  vrell::tk::PointerButton button = vrell::tk::PointerButton::Middle;
};
struct FrameDrag {
  std::uint64_t id = 0;
  FrameContents contents;
  std::array<float, 2> offset{0.f, 0.f};
  bool resize = false;
};
struct PinDrag {
  std::uint64_t id = 0;
  std::array<float, 2> offset{0.f, 0.f};
};
struct CommentDrag {
  std::uint64_t id = 0;
  std::array<float, 2> offset{0.f, 0.f};
};
}  // namespace drag

using CanvasDrag = std::variant<drag::None, drag::MoveNodes, drag::Marquee, drag::WireFromOutput, drag::WireFromInput,
                                drag::WirePress, drag::Pan, drag::FrameDrag, drag::PinDrag, drag::CommentDrag>;

// One comment or pin drawn.
struct AnnotationHitTarget {
  std::uint64_t id = 0;
  vrell::tk::Rect rect;
};

// A node's interaction record for this frame.
struct NodeWidget {
  NodeId node = 0;
  vrell::tk::Response response;
};

// What one frame's drawing hands to the canvas input.
struct GraphCanvasFrame {
  vrell::tk::Response response;
  vrell::tk::Rect rect;
  CanvasTransform transform;
  std::vector<NodeWidget> node_widgets;
  std::vector<FrameHitArea> frames;
  std::vector<NodeRect> comments;
  std::vector<NodeRect> pins;
  std::optional<PortLayout> hovered_port;
  std::optional<WireRef> hovered_wire;

  void clear() {
    node_widgets.clear();
    frames.clear();
    comments.clear();
    pins.clear();
    hovered_port.reset();
    hovered_wire.reset();
  }
};

// The hit lists the canvas on screen writes every frame, and the node
// graph's gesture state.
struct GraphCanvasState {
  vrell::tk::Rect canvas_rect;
  std::vector<NodeRect> node_rects;
  std::vector<PortLayout> ports;
  std::vector<NodeRect> frame_rects;
  std::vector<NodeRect> comment_rects;
  std::vector<NodeRect> pin_rects;
  std::vector<WireShape> wire_shapes;

  CanvasDrag drag;
  std::vector<WireRef> selected_wires;
  // Where the last context menu of the canvas or a node was asked for, in
  // graph units, and the wire it was asked on (none: not on a wire).
  std::array<float, 2> context_menu_anchor{0.f, 0.f};
  std::optional<WireRef> context_wire;
  // The graph index the view was last framed for; none re-frames. The
  // package it belongs to is remembered too, so that another package
  // shown at the same index is framed as well.
  std::optional<std::size_t> framed_graph;
  std::uint64_t framed_document = 0;
  // "ui.graph.clearThumbnails" until "ui.graph.computeThumbnails".
  bool thumbnails_cleared = false;
  // The cleared pictures' textures are still to be freed.
  bool thumbnails_clear_pending = false;

  // Whether a widget held the keyboard focus when the frame's drawing began.
  bool keyboard_focus_at_frame_start = false;
  // The function editor's canvas, which the Graph panel shows instead of
  // this one while the function editor is open. Empty: the area below the
  // toolbar rows stays blank.
  std::function<void(OlvenicApp&, vrell::tk::Ui&)> function_canvas;

  // The canvas input, run after the drawing with this frame's geometry,
  // and the node search popup, drawn after the drag overlays. Empty: none.
  std::function<void(OlvenicApp&, vrell::tk::Ui&, GraphCanvasFrame&)> input;
  std::function<void(OlvenicApp&, vrell::tk::Ui&, const CanvasTransform&)> search_popup;

  // What the unmoved layout and the wire ends were built from; a frame
  // with the same document revision, graph and thumbnail switch reuses them.
  struct LayoutKey {
    std::uint64_t document = 0;
    std::uint64_t revision = 0;
    std::size_t graph = 0;
    const void* graph_address = nullptr;
    std::size_t nodes = 0;
    std::size_t connections = 0;
    bool thumbnails = false;
    bool operator==(const LayoutKey&) const = default;
  };
  std::optional<LayoutKey> layout_key;
  std::vector<NodeLayout> base_layouts;
  std::vector<NodeLayout> layouts;  // moved by the gesture in progress
  std::vector<std::string> titles;  // per node, as node_title gives them
  // Per node, the text its body shows for a cooked value and the value it
  // was made of: made again only when the value differs.
  struct ValueText {
    std::optional<Value> value;
    std::string text;
  };
  std::vector<ValueText> value_texts;
  std::vector<vrell::tk::Color32> header_colors;
  std::vector<std::size_t> port_starts;  // per node, its first entry in `ports`; one more at the end
  std::optional<WireRef> wire_ends_detached;
  std::vector<WireEnds> wire_ends;
  // Per-frame scratch kept for its storage, so steady frames allocate nothing.
  std::vector<vrell::tk::Rect> dot_rects;
  std::vector<AnnotationHitTarget> annotation_hits;
  std::vector<NodeId> selection_sorted;
  std::vector<std::uint64_t> toolbar_selection;
  std::vector<vrell::tk::Rect> toolbar_rects;
  GraphCanvasFrame frame;
};

}  // namespace olv::gui
