#pragma once
// What an expanded row of the Explorer tree shows underneath it.
//
// `explorer_child_rows`: the next level of a package or folder row, in an
// area widened to the header's far edge (its right edge, its left edge
// right to left), so a body is never narrower than its header.
//
// `graph_io_node_list_body`: under an expanded graph row, widened the same
// way and indented by the style's indent (from the right, right to left),
// the graph's input and output nodes: those whose definition id is exactly
// "input_grayscale", "input_color", "input_value" or "output", in the
// graph's node order, one `graph_io_node_row` each, keyed by node id.
//
// `graph_io_node_row`: glyph U+EBE4 for "input_value", U+E2CA otherwise,
// the node's title; selected when the explorer's selection is this node. A
// primary or secondary click selects it; a primary double click also sets
// the open request. A secondary click opens its context menu, which holds
// the "View in 3D view" section for nodes of the active package only; a
// choice there fills the explorer's view-in-3D slot.
//
// None of them keeps state; the selection, the open request and the slot
// belong to the Explorer panel, which acts on them after drawing the tree.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv {
struct Graph;
struct Node;
struct PackageDocument;
}  // namespace olv

namespace olv::gui {

struct AppShell;
struct ExplorerSelection;

inline constexpr std::string_view kInputValueGlyph = "\xEE\xAF\xA4";  // U+EBE4
inline constexpr std::string_view kIoNodeGlyph = "\xEE\x8B\x8A";      // U+E2CA

// A node row's identity, and the open request the Explorer carries out.
struct ExplorerNodeRef {
  std::uint64_t document = 0;
  std::size_t graph = 0;
  std::uint64_t node = 0;
  bool operator==(const ExplorerNodeRef&) const = default;
};

// Whether a node belongs to a graph's input and output list.
bool is_graph_io_node(const Node& node);

// What the tree hands to the rows of one graph's list.
struct GraphIoRowContext {
  const AppShell& app;
  std::uint64_t document = 0;  // the package's document id
  std::size_t graph = 0;       // the graph's index in that package
  ExplorerSelection& selected;
  std::optional<ExplorerNodeRef>& open_request;
  std::optional<Json>& view_3d_choice;
  // The package the graph belongs to: node titles come from it when no
  // title function is given.
  const PackageDocument* package = nullptr;
  // The Explorer's pieces: a node's display title (none: the package's
  // node title, else the node's label),
  // and one tree row (glyph, text, selected) with its response (required).
  std::string (*title)(const Node&) = nullptr;
  vrell::tk::Response (*row_widget)(vrell::tk::Ui&, std::string_view glyph, std::string_view text,
                                    bool selected) = nullptr;
  // Where each row's title is made, its room kept by the owner from frame
  // to frame (none: a string of the row's own).
  std::string* title_text = nullptr;
};

// The area a body is drawn in: what `ui` has left, reaching `edge`.
vrell::tk::Rect widened_body_rect(const vrell::tk::Ui& ui, float edge, bool right_to_left);
// The header's far edge.
float header_edge(const vrell::tk::Response& header, bool right_to_left);

template <class Children>
void explorer_child_rows(vrell::tk::Ui& ui, const vrell::tk::Response& header, std::uint32_t depth,
                         Children&& children, bool right_to_left = false) {
  const float edge = header_edge(header, right_to_left);
  const vrell::tk::Rect area = widened_body_rect(ui, edge, right_to_left);
  vrell::tk::Ui body = ui.child_in(area, vrell::tk::Layout::top_down());
  body.set_min_width(right_to_left ? area.max.x - edge : edge - area.min.x);
  children(body, depth);
  ui.advance_past(body.min_rect());
}

// The context menu of a node row: the "View in 3D view" section when the
// row's package is the active one, else nothing.
void graph_io_node_menu(vrell::tk::Ui& ui, GraphIoRowContext& row, std::uint64_t node_id);
void graph_io_node_row(vrell::tk::Ui& ui, const Node& node, GraphIoRowContext& row);
void graph_io_node_list(vrell::tk::Ui& ui, const Graph& graph, GraphIoRowContext& row);
void graph_io_node_list_body(vrell::tk::Ui& ui, const vrell::tk::Response& header, const Graph& graph,
                             GraphIoRowContext& row, bool right_to_left = false);

}  // namespace olv::gui
