/*
 * Computes the boxes and port positions of a graph's nodes in graph units, in two passes. The base
 * pass derives them from the node definitions, ports and thumbnail setting; the displacement pass
 * then shifts them by the drag in progress. The second pass writes rectangles and port positions
 * but no ids or labels, so its output has to start as a copy of the base. Both passes rely on
 * index k meaning the same node in the graph, the base and the output.
 */
#include "gui/graph/node_layout.hpp"

#include <algorithm>
#include <cmath>

#include "engine/canvas.hpp"
#include "eval/ports.hpp"
#include "gui/widgets/list_filters.hpp"

namespace olv::gui {
namespace node_layout_detail {

using vrell::tk::Rect;
using vrell::tk::Vec2;

// Every entry is a single bit, which lets typed_input_label look up the lowest set bit of a
// combined code here.
constexpr std::uint32_t kNamedTypeCodes[] = {4, 16, 32, 64, 128, 256, 512, 1024, 2048, 16384};

bool named_type_code(std::uint32_t code) {
  return std::find(std::begin(kNamedTypeCodes), std::end(kNamedTypeCodes), code) != std::end(kNamedTypeCodes);
}

void place_ports(std::vector<NodePortLayout>& ports, const Rect& r, float x, bool dot) {
  const float n = static_cast<float>(ports.size());
  const float height = r.max.y - r.min.y;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // The rows are centred as a block between header and footer. With a body of 100 and rows of
    // 20, three ports would sit 30, 50 and 70 below the header. Ports of a dot all share its
    // middle height.
    const float y = dot ? (r.min.y + r.max.y) * 0.5f
                        : r.min.y + kNodeHeader + ((height - kNodeHeader - kNodeFooter) - n * kPortRow) / 2.f +
                              kPortRow / 2.f + static_cast<float>(i) * kPortRow;
    ports[i].pos = {x, y};
  }
}

void fill_ports(std::vector<NodePortLayout>& out, const std::vector<NodePort>& ports) {
  // Resizing keeps the existing elements, so a vector reused between frames keeps their storage.
  // Positions are not touched here and stay stale until place_ports runs.
  out.resize(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    out[i].id = ports[i].id;
    out[i].label = ports[i].label;
    out[i].kind = static_cast<PortKind>(ports[i].kind);
  }
}

// The overload below casts the recorded kind straight to PortKind, so the numbers of both sets
// have to agree. Renumbering one of them stops the build here.
static_assert(kInstancePortGray == static_cast<std::uint8_t>(PortKind::Grayscale) &&
              kInstancePortColor == static_cast<std::uint8_t>(PortKind::Color) &&
              kInstancePortOther == static_cast<std::uint8_t>(PortKind::Any) &&
              kInstancePortStored == static_cast<std::uint8_t>(PortKind::TypedValue));

void fill_ports(std::vector<NodePortLayout>& out, const std::vector<InstancePort>& ports) {
  out.resize(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    out[i].id = ports[i].identifier;
    out[i].label = ports[i].label;
    out[i].kind = static_cast<PortKind>(ports[i].kind);
  }
}

}  // namespace node_layout_detail

using node_layout_detail::Rect;
using node_layout_detail::Vec2;

std::string typed_input_label(std::string_view identifier, std::uint32_t code) {
  std::string label = input_label_from_identifier(identifier);
  std::uint32_t named = code;
  // A code that is not in the list is reduced to its lowest set bit: 48 is 32 + 16 and is labelled
  // as 16. Code 0 stays 0, and code 1 is not in the list, so both leave the label without a
  // suffix.
  if (!node_layout_detail::named_type_code(code)) named = code & (~code + 1);
  if (named == 0 || !node_layout_detail::named_type_code(named)) return label;
  label += " (";
  label += type_code_name(named);
  label += ')';
  return label;
}

Rect node_box(const Node& node, std::size_t inputs, std::size_t outputs, bool show_thumbnails) {
  // A dot's position is its centre, while that of any other node is its top-left corner.
  if (node.def == "dot")
    return {{node.pos[0] - kDotHalf, node.pos[1] - kDotHalf}, {node.pos[0] + kDotHalf, node.pos[1] + kDotHalf}};
  // Inputs and outputs stand side by side, so the longer column sets the row count. The box grows
  // only once the rows need more than the body height.
  const float rows = static_cast<float>(std::max(inputs, outputs)) * kPortRow + kPortRowsExtra;
  const float body = show_thumbnails ? kBodyWithThumbnails : kBodyWithoutThumbnails;
  const float height = kNodeHeader + std::max(rows, body) + kNodeFooter;
  return {{node.pos[0], node.pos[1]}, {node.pos[0] + kNodeWidth, node.pos[1] + height}};
}

void base_node_layouts(const Graph& graph, const PackageDocument& package, const GraphIndex& index,
                       bool show_thumbnails, std::vector<NodeLayout>& out) {
  out.resize(graph.nodes.size());
  for (std::size_t k = 0; k < graph.nodes.size(); ++k) {
    const Node& node = graph.nodes[k];
    NodeLayout& l = out[k];
    l.id = node.id;
    // An instance shows the instanced graph's interface, or the one its
    // record keeps for a graph of another package. A record of a graph of
    // this package is shown as recorded too, as the evaluator reads it.
    const auto fill = [&l](const auto& ports) {
      node_layout_detail::fill_ports(l.inputs, ports.inputs);
      node_layout_detail::fill_ports(l.outputs, ports.outputs);
    };
    // An instance without a record, or whose record names a package, takes its ports from
    // instance_ports. One whose record has an empty package name goes through node_ports like the
    // other definitions.
    if (node.def == "graph_instance" && !(node.instance && node.instance->package.empty()))
      fill(instance_ports(package, node));
    else
      fill(node_ports(package, node, index.wires_in(node.id)));
    // Value inputs come first, in identifier order (as the map holds them).
    if (!node.inputValues.empty() && node.def != "graph_instance" && node.def != "missing_node") {
      std::size_t i = 0;
      for (const auto& [id, type] : node.inputValues) {
        // Inputs and map are walked in step, and the first id that differs ends the walk. With
        // values a and b but inputs a and x, a gets its type suffix and x keeps its label.
        if (i >= l.inputs.size() || l.inputs[i].id != id) break;
        l.inputs[i++].label = typed_input_label(id, type.code());
      }
    }
    // The order matters: the box needs the port counts, and the ports can be placed only inside
    // the finished box.
    l.rect = node_box(node, l.inputs.size(), l.outputs.size(), show_thumbnails);
    const bool dot = node.def == "dot";
    node_layout_detail::place_ports(l.inputs, l.rect, l.rect.min.x, dot);
    node_layout_detail::place_ports(l.outputs, l.rect, l.rect.max.x, dot);
  }
}

Vec2 node_move_delta(Vec2 position, std::array<float, 2> offset, bool snap_to_grid) {
  // Offsets of up to half a unit do not count as a move, so (0.3, 0.3) yields no delta. The
  // negated comparison also catches a NaN offset.
  if (!(std::hypot(offset[0], offset[1]) > 0.5f)) return {};
  // The destination is placed and the delta taken from it, rather than the offset being snapped.
  // If the grid step were 10, a node at 13 dragged by 9 would land on 20, a delta of 7, and so
  // reach the grid even from an off-grid start.
  return {place_canvas_coordinate(position.x + offset[0], snap_to_grid) - position.x,
          place_canvas_coordinate(position.y + offset[1], snap_to_grid) - position.y};
}

// `sorted_selection` has to be in ascending order for the binary search, and each entry of `out`
// needs at least as many ports as its base entry, because they are written by index.
void displace_node_layouts(const std::vector<NodeLayout>& base, const Graph& graph,
                           std::span<const NodeId> sorted_selection,
                           const CanvasDrag& drag, bool snap_to_grid, std::vector<NodeLayout>& out) {
  const auto* move = std::get_if<drag::MoveNodes>(&drag);
  const auto* frame = std::get_if<drag::FrameDrag>(&drag);
  // Resizing a frame leaves the nodes inside it where they are.
  if (frame != nullptr && frame->resize) frame = nullptr;
  // Here the offset itself is placed, and all the frame's contents share the one delta, so they
  // keep their spacing. Selected nodes get a delta of their own instead.
  const Vec2 frame_delta = frame == nullptr ? Vec2{}
                                            : Vec2{place_canvas_coordinate(frame->offset[0], snap_to_grid),
                                                   place_canvas_coordinate(frame->offset[1], snap_to_grid)};
  for (std::size_t k = 0; k < base.size() && k < out.size(); ++k) {
    const NodeLayout& b = base[k];
    NodeLayout& o = out[k];
    Vec2 d{};
    if (move != nullptr && std::binary_search(sorted_selection.begin(), sorted_selection.end(), b.id)) {
      const Node& node = graph.nodes[k];
      d = node_move_delta({node.pos[0], node.pos[1]}, move->offset, snap_to_grid);
    } else if (frame != nullptr && std::find(frame->contents.node_ids.begin(), frame->contents.node_ids.end(),
                                             b.id) != frame->contents.node_ids.end()) {
      d = frame_delta;
    }
    // Positions are computed from the base and not from the previous output, so repeated calls
    // during a drag do not add up, and a node that is no longer dragged returns to its base place.
    o.rect = {b.rect.min + d, b.rect.max + d};
    for (std::size_t i = 0; i < b.inputs.size(); ++i) o.inputs[i].pos = b.inputs[i].pos + d;
    for (std::size_t i = 0; i < b.outputs.size(); ++i) o.outputs[i].pos = b.outputs[i].pos + d;
  }
}

std::vector<NodeLayout> layout_graph_nodes(const Graph& graph, const PackageDocument& package,
                                           const GraphIndex& index, std::span<const NodeId> selection,
                                           const CanvasDrag& drag, bool show_thumbnails, bool snap_to_grid) {
  std::vector<NodeLayout> base;
  base_node_layouts(graph, package, index, show_thumbnails, base);
  std::vector<NodeLayout> out = base;
  // A copy is sorted, which leaves the caller's selection order intact.
  std::vector<NodeId> sorted(selection.begin(), selection.end());
  std::sort(sorted.begin(), sorted.end());
  displace_node_layouts(base, graph, sorted, drag, snap_to_grid, out);
  return out;
}

}  // namespace olv::gui
