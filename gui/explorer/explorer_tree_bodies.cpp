/*
 * Draws the input and output node rows under an expanded graph row and turns clicks and Enter into
 * writes on the row context. The list body sizes a child area, the list walks the graph's nodes,
 * and each row draws itself through the caller's `row_widget`. A selection is written at once, so
 * rows drawn later in the same frame already see it, while opening a node is only recorded as a
 * request.
 */
#include "gui/explorer/explorer_tree_bodies.hpp"

#include <algorithm>

#include "core/graph.hpp"
#include "engine/session.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/shell/app_shell.hpp"
#include "gui/view3d/menu_bodies.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

bool is_graph_io_node(const Node& node) {
  return node.def == "input_grayscale" || node.def == "input_color" || node.def == "input_value" ||
         node.def == "output";
}

// A header spanning x 20 to 180 gives 180 left to right and 20 right to left.
float header_edge(const tk::Response& header, bool right_to_left) {
  return right_to_left ? header.rect.min.x : header.rect.max.x;
}

// Only grows the area: with 10 to 150 available, an edge of 180 gives 10 to 180, while an edge of
// 120 leaves 10 to 150.
tk::Rect widened_body_rect(const tk::Ui& ui, float edge, bool right_to_left) {
  tk::Rect r = ui.available_rect();
  if (right_to_left) r.min.x = std::min(r.min.x, edge);
  else r.max.x = std::max(r.max.x, edge);
  return r;
}

void graph_io_node_menu(tk::Ui& ui, GraphIoRowContext& row, std::uint64_t node_id) {
  explorer_view_in_3d_entries(ui, row.app, row.document, row.graph, node_id, row.view_3d_choice);
}

void graph_io_node_row(tk::Ui& ui, const Node& node, GraphIoRowContext& row) {
  const std::string_view glyph = node.def == "input_value" ? kInputValueGlyph : kIoNodeGlyph;
  const ExplorerSelection& sel = row.selected;
  // Worked out before the click is handled, so a row clicked now is drawn selected from the next
  // frame on.
  const bool selected = sel.kind == ExplorerSelection::Kind::Node && sel.document == row.document &&
                        sel.graph == row.graph && sel.node == node.id;
  std::string own_title;
  std::string& title = row.title_text != nullptr ? *row.title_text : own_title;
  // A buffer lent by the owner still holds the previous row's title, and the text below is
  // appended.
  title.clear();
  if (row.title != nullptr) title.append(row.title(node));
  else if (row.package != nullptr) append_node_title(title, node);
  else title.append(node.label);
  const tk::Response r = row.row_widget(ui, glyph, title, selected);
  tk::context_menu(ui, r, [&](tk::Ui& menu) { graph_io_node_menu(menu, row, node.id); });
  // A secondary click selects as well as opening the menu; the frame of a
  // double click also reports its click, so both happen then.
  // With the keyboard on the row, Enter opens the node as a double click does.
  const bool entered =
      r.has_focus && ui.ctx().input_mut().consume_key(tk::Modifiers::none(), tk::Key::Enter);
  if (r.primary_clicked() || r.secondary_clicked() || entered) {
    // Starting from a default selection drops whatever an earlier selection of another kind left
    // in the other fields.
    row.selected = ExplorerSelection{};
    row.selected.kind = ExplorerSelection::Kind::Node;
    row.selected.document = row.document;
    row.selected.graph = row.graph;
    row.selected.node = node.id;
  }
  if (r.double_clicked_by(tk::PointerButton::Primary) || entered)
    row.open_request = ExplorerNodeRef{row.document, row.graph, node.id};
}

void graph_io_node_list(tk::Ui& ui, const Graph& graph, GraphIoRowContext& row) {
  for (const Node& node : graph.nodes) {
    if (!is_graph_io_node(node)) continue;
    // Keyed by node id instead of position, so a row keeps its widget identity when nodes before
    // it come or go.
    tk::IdScope scope(ui, static_cast<std::uint64_t>(node.id));
    graph_io_node_row(ui, node, row);
  }
}

void graph_io_node_list_body(tk::Ui& ui, const tk::Response& header, const Graph& graph, GraphIoRowContext& row,
                             bool right_to_left) {
  const float edge = header_edge(header, right_to_left);
  const tk::Rect area = widened_body_rect(ui, edge, right_to_left);
  const float indent = ui.style().spacing.indent;
  tk::Rect inner = area;
  if (right_to_left) inner.max.x -= indent;
  else inner.min.x += indent;
  tk::Ui list = ui.child_in(inner, tk::Layout::top_down(right_to_left ? tk::Align::Max : tk::Align::Min));
  graph_io_node_list(list, graph, row);
  // The body reaches the header's edge, and the indent is reserved even
  // when the list is empty.
  const float near = right_to_left ? area.max.x : area.min.x;
  // Zero height, so the union gains width without adding space below the rows.
  const tk::Rect reach = tk::Rect::from_two_points({near, area.min.y}, {edge, area.min.y});
  ui.advance_past(list.min_rect().union_with(reach));
}

}  // namespace olv::gui
