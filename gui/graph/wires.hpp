#pragma once
// Wires on the node-graph canvas: horizontal-leaving cubic curves from an
// output port to an input port, and which wire the pointer hovers.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "core/graph.hpp"
#include "gui/graph/canvas_state.hpp"

namespace olv::gui {

inline constexpr float kWireHoverTolerance = 5.f;
inline constexpr float kPortExclusionRadius = 9.f;

// The control points between two screen points: d = max(|P3.x − P0.x| / 2,
// 30); P1 = P0 + (d, 0), P2 = P3 − (d, 0).
std::array<vrell::tk::Vec2, 4> wire_curve(vrell::tk::Vec2 p0, vrell::tk::Vec2 p3);

// A shape with its bounds filled in.
WireShape make_wire_shape(NodeId to, std::string to_port, const std::array<vrell::tk::Vec2, 4>& points);

// The connections that get a shape, in connection order: both nodes laid
// out with the named ports, and not the wire being pulled off its input
// (a `WireFromOutput` gesture carrying it as detached). Storage reused.
void find_wire_ends(const ConnectionList& connections, const std::vector<NodeLayout>& layouts,
                    const CanvasDrag& drag, std::vector<WireEnds>& out);
// The shapes of those wires under `t` (storage reused).
void shape_wires(const ConnectionList& connections, std::span<const WireEnds> ends,
                 const std::vector<NodeLayout>& layouts, const CanvasTransform& t, std::vector<WireShape>& out);

// Both steps: one shape per drawable connection, in connection order,
// into `out`. The ends are found again unless `ends_fresh` says those in
// `ends` still hold (same layouts, connections and pulled wire).
void build_wire_shapes(const ConnectionList& connections, const std::vector<NodeLayout>& layouts,
                       const CanvasTransform& t, const CanvasDrag& drag, bool ends_fresh, std::vector<WireEnds>& ends,
                       std::vector<WireShape>& out);

// The nearest shape whose curve passes within 5 points of `q` (shapes
// whose bounds grown by 5 miss `q` are skipped); the earlier on ties.
const WireShape* hit_test_wires(std::span<const WireShape> shapes, vrell::tk::Vec2 q);

// The hovered wire of the frame: the pressed wire while a `WirePress` goes
// on; else, when idle and the pointer is in the canvas rectangle, outside
// every node rectangle and more than 9 points from every port, the wire
// `hit_test_wires` finds there; else none.
std::optional<WireRef> pick_wire(std::span<const WireShape> shapes, const CanvasDrag& drag,
                                 std::optional<vrell::tk::Vec2> pointer, vrell::tk::Rect canvas_rect,
                                 std::span<const NodeRect> node_rects, std::span<const PortLayout> ports);

}  // namespace olv::gui
