#pragma once
// Where every node of the shown graph sits on the canvas, how large it is,
// which ports it has and where each port is, in graph units.
//
// Box of an ordinary node: top-left at its position, 100 wide and
// 18 + max(18 × max(inputs, outputs) + 8, B) + 14 high, B = 100 with
// thumbnails and 26 without. A "dot" is the 14 × 14 square centred on its
// position. Ports sit on the left (inputs) and right (outputs) edges, one
// 18-unit row each, the rows centred between header and footer; a dot's at
// its vertical centre.
#include <cstdint>
#include <span>
#include <vector>

#include "core/graph.hpp"
#include "core/package.hpp"
#include "gui/graph/canvas_state.hpp"

namespace olv::gui {

inline constexpr float kNodeWidth = 100.f;
inline constexpr float kNodeHeader = 18.f;
inline constexpr float kNodeFooter = 14.f;
inline constexpr float kPortRow = 18.f;
inline constexpr float kPortRowsExtra = 8.f;
inline constexpr float kBodyWithThumbnails = 100.f;
inline constexpr float kBodyWithoutThumbnails = 26.f;
inline constexpr float kDotHalf = 7.f;
inline constexpr float kGridStep = 32.f;

// The label of a value input "{identifier label} ({type})"; a code outside
// the ten named types takes the name of its lowest set bit when that is one
// of them, else the label has no suffix.
std::string typed_input_label(std::string_view identifier, std::uint32_t code);

// The unmoved box of a node with `inputs` and `outputs` ports.
vrell::tk::Rect node_box(const Node& node, std::size_t inputs, std::size_t outputs, bool show_thumbnails);

// Every node of `graph` in graph order, moved by the gesture in progress:
// a node move (offset above 0.5 units) moves the selected nodes to the
// placed position (clamped, snapped to 32 with `snap_to_grid`), a frame move
// moves the nodes the frame carries by the placed offset.
std::vector<NodeLayout> layout_graph_nodes(const Graph& graph, const PackageDocument& package,
                                           const GraphIndex& index, std::span<const NodeId> selection,
                                           const CanvasDrag& drag, bool show_thumbnails, bool snap_to_grid);

// The same in two halves, for callers that keep the unmoved layout across
// frames: the unmoved layout into `out` (storage reused) ...
void base_node_layouts(const Graph& graph, const PackageDocument& package, const GraphIndex& index,
                       bool show_thumbnails, std::vector<NodeLayout>& out);
// ... and `base` moved by the gesture into `out`, which must have been
// copied from `base` (same nodes and ports); writes positions only.
// `sorted_selection` holds the selected ids in ascending order.
void displace_node_layouts(const std::vector<NodeLayout>& base, const Graph& graph,
                           std::span<const NodeId> sorted_selection,
                           const CanvasDrag& drag, bool snap_to_grid, std::vector<NodeLayout>& out);

// The displacement of a moved node's position: zero unless the offset's
// length is above 0.5; else placed(position + offset) - position.
vrell::tk::Vec2 node_move_delta(vrell::tk::Vec2 position, std::array<float, 2> offset, bool snap_to_grid);

}  // namespace olv::gui
