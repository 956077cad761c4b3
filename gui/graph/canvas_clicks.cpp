/*
 * Turns one frame's clicks, drops and keys on the node graph canvas into document commands, node
 * search openings and view framing. graph_canvas_clicks reads the pointer once and passes it with
 * the GraphCanvasFrame to the handlers, in the order nodes, output ports, background, drops, keys.
 * Hit tests use the frame's screen rectangles, while points sent in commands first go through its
 * transform to graph units. Without a hover position the handlers that need a point do nothing.
 */
#include "gui/graph/canvas_clicks.hpp"

#include <algorithm>
#include <cmath>

#include "engine/session.hpp"
#include "eval/ports.hpp"
#include "gui/explorer/explorer_panel.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/graph/node_search_popup.hpp"
#include "gui/graph/view_framing.hpp"
#include "gui/library/library_entry_widget.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace canvas_clicks_detail {

// Non-finite values become null, as JSON cannot hold them.
Json coordinate(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

Json graph_point(tk::Vec2 p) {
  JsonArray a;
  a.push_back(coordinate(p.x));
  a.push_back(coordinate(p.y));
  return Json(std::move(a));
}

// Null when no package is open or the active index lies past the last graph, so callers must test
// it.
const Graph* active_graph(const OlvenicApp& app) {
  const PackageState& p = app.session.package;
  if (!app.session.package_open || p.active_graph >= p.document.graphs.size()) return nullptr;
  return &p.document.graphs[p.active_graph];
}

void show_in_2d(OlvenicApp& app, NodeId node, std::optional<std::uint32_t> port) {
  JsonObject args;
  args.insert_or_assign("node", Json(static_cast<std::uint64_t>(node)));
  // The argument is left out rather than sent as null: a double click names port 0, a single click
  // names no port.
  if (port) args.insert_or_assign("port", Json(static_cast<std::uint64_t>(*port)));
  run_document_command(app.shell, "view.2d", Json(std::move(args)));
}

template <class Rects>
const NodeRect* topmost_rect(const Rects& rects, tk::Vec2 p) {
  // Searches from the back, so where rectangles overlap the later entry wins.
  for (auto it = rects.rbegin(); it != rects.rend(); ++it)
    if (rect_holds(it->rect, p)) return &*it;
  return nullptr;
}

// Wires are not counted as items, which lets a double click on a wire reach the background
// handler.
bool over_item(const GraphCanvasFrame& frame, tk::Vec2 p) {
  for (const NodeWidget& w : frame.node_widgets)
    if (rect_holds(w.response.rect, p)) return true;
  if (find_frame_hit(frame.frames, p.x, p.y) != nullptr) return true;
  return topmost_rect(frame.comments, p) != nullptr || topmost_rect(frame.pins, p) != nullptr;
}

void node_clicks(OlvenicApp& app, const GraphCanvasFrame& frame) {
  const Graph* graph = active_graph(app);
  for (const NodeWidget& w : frame.node_widgets) {
    const tk::Response& r = w.response;
    // Space or Enter on the node with the keyboard selects it alone, as a
    // press on it does (the pointer's selection comes with its press).
    if (r.fake_primary_click) app.session.package.selection.assign(1, w.node);
    // Tested before the single click, so a double click asks for port 0 and does not also run the
    // branch below. Nodes of kind graph_instance are passed over here.
    if (r.double_clicked_by(tk::PointerButton::Primary)) {
      const Node* node = graph != nullptr ? graph->find_node(w.node) : nullptr;
      if (node != nullptr && node->def != "graph_instance") show_in_2d(app, w.node, 0);
    } else if (r.primary_clicked()) {
      const auto& selection = app.session.package.selection;
      const bool selected = std::find(selection.begin(), selection.end(), w.node) != selection.end();
      // A click on a node outside the selection leaves the view alone, and a node already shown
      // sends no second command.
      if (selected && app.session.package.view_2d.node != std::optional<std::uint64_t>(w.node))
        show_in_2d(app, w.node, std::nullopt);
    }
  }
}

void background_clicks(OlvenicApp& app, tk::Ui& ui, const GraphCanvasFrame& frame, std::optional<tk::Vec2> pointer) {
  tk::Context& ctx = ui.ctx();
  GraphCanvasState& canvas = app.graph_canvas;
  const tk::Response& bg = frame.response;
  // The background response alone does not settle it: an item's rectangle under the pointer also
  // rules the double click out.
  const bool on_item = pointer && over_item(frame, *pointer);
  if (bg.double_clicked_by(tk::PointerButton::Primary) && pointer && !on_item) {
    const tk::Vec2 at = frame.transform.to_graph(*pointer);
    if (frame.hovered_wire) {
      JsonObject args;
      // The wire is named by the node and port held in hovered_wire; the dot goes to the clicked
      // graph point.
      args.insert_or_assign("to", Json(static_cast<std::uint64_t>(frame.hovered_wire->node)));
      args.insert_or_assign("toPort", Json(frame.hovered_wire->port));
      args.insert_or_assign("at", graph_point(at));
      run_document_command(app.shell, "graph.wire.insertDot", Json(std::move(args)));
      // Emptied whatever the command returned, so no earlier wire selection outlives the
      // insertion.
      canvas.selected_wires.clear();
    } else {
      open_node_search(app, ctx, std::nullopt, at);
    }
  }
}

// The graph point a dropped item's corner goes to.
Json drop_point(const GraphCanvasFrame& frame, tk::Vec2 pointer) {
  const tk::Vec2 at = frame.transform.to_graph(pointer);
  // Subtracted after the conversion, so the shift is in graph units and does not depend on the
  // zoom: a pointer at {300, 200} gives {250, 180}.
  return graph_point({at.x - 50.f, at.y - 20.f});
}

void drops(OlvenicApp& app, tk::Context& ctx, const GraphCanvasFrame& frame, std::optional<tk::Vec2> pointer) {
  if (!ctx.has_drag_payload()) return;
  // The payload types are tried in turn and the first that matches ends the search, so one release
  // sends at most one add command.
  if (std::optional<GraphDragPayload> graph = tk::drag_release_payload<GraphDragPayload>(ctx, frame.response)) {
    if (!pointer) return;
    JsonObject args;
    args.insert_or_assign("document", Json(graph->document));
    args.insert_or_assign("graph", Json(graph->path));
    args.insert_or_assign("at", drop_point(frame, *pointer));
    run_document_command(app.shell, "graph.instance.add", Json(std::move(args)));
  } else if (std::optional<ExplorerItem> item = tk::drag_release_payload<ExplorerItem>(ctx, frame.response)) {
    // Explorer items of other kinds end here without a command.
    if (!pointer || item->kind != ExplorerItem::Kind::Resource) return;
    // Comes before the add, so that an attribute edit still in progress is committed ahead of it.
    commit_attribute_edit(app.shell);
    JsonObject args;
    args.insert_or_assign("document", Json(item->document));
    args.insert_or_assign("resource", Json(item->resource));
    args.insert_or_assign("at", drop_point(frame, *pointer));
    // The inspected item and graph are cleared only when the add succeeds; a refused drop leaves
    // them in place.
    if (run_document_command(app.shell, "graph.resource.add", Json(std::move(args)))) {
      app.shell.inspected_item.reset();
      app.shell.inspected_graph.reset();
    }
  } else if (std::optional<LibraryEntryPayload> entry =
                 tk::drag_release_payload<LibraryEntryPayload>(ctx, frame.response)) {
    if (!pointer) return;
    JsonObject args;
    args.insert_or_assign("entry", Json(entry->id));
    args.insert_or_assign("at", drop_point(frame, *pointer));
    args.insert_or_assign("snapToGrid", Json(app.ui_state.prefs.snap_to_grid));
    run_document_command(app.shell, "library.add", Json(std::move(args)));
  }
}

void keys(OlvenicApp& app, tk::Ui& ui, const GraphCanvasFrame& frame, std::optional<tk::Vec2> pointer) {
  tk::Context& ctx = ui.ctx();
  // Keys act only with the pointer over the canvas, no node search open and the action gate free.
  if (!pointer || !rect_holds(frame.rect, *pointer) || app.node_search || action_gate(app.shell, ctx) != 255) return;
  const bool no_focus = ctx.focused().is_null();
  const bool space = ctx.input().key_pressed(tk::Key::Space) && no_focus;
  // Tab can itself move the keyboard focus, so it must also have been absent at the start of the
  // frame; Space needs only the present state.
  const bool tab =
      ctx.input().key_pressed(tk::Key::Tab) && !app.graph_canvas.keyboard_focus_at_frame_start && no_focus;
  if (space || tab) {
    open_node_search(app, ctx, std::nullopt, frame.transform.to_graph(*pointer));
    // Leaves before the framing key is looked at, so opening the search and pressing F in one
    // frame does not also move the view.
    return;
  }
  if (canvas_frame_key_pressed(ui, frame.rect))
    frame_graph_view(app.shell, frame.rect, !app.session.package.selection.empty());
}

}  // namespace canvas_clicks_detail

// The position of the port among the node's current outputs: for outputs a and b, port b gives 1.
// A missing graph, node or port also gives 0, so the result cannot tell an unknown port from the
// first one.
std::uint32_t output_port_index(const OlvenicApp& app, NodeId node, std::string_view port) {
  const Graph* graph = canvas_clicks_detail::active_graph(app);
  const Node* n = graph != nullptr ? graph->find_node(node) : nullptr;
  if (n == nullptr) return 0;
  const NodePorts ports = node_ports(app.session.package.document, *graph, *n);
  for (std::size_t i = 0; i < ports.outputs.size(); ++i)
    if (ports.outputs[i].id == port) return static_cast<std::uint32_t>(i);
  return 0;
}

void graph_canvas_clicks(OlvenicApp& app, tk::Ui& ui, const GraphCanvasFrame& frame) {
  using namespace canvas_clicks_detail;
  tk::Context& ctx = ui.ctx();
  const std::optional<tk::Vec2> pointer = ctx.input().pointer().hover_pos();
  node_clicks(app, frame);
  // Side 1 is the output side, which is why the port is looked up among the outputs. The layer
  // test keeps a click on a popup above the canvas from reaching the port.
  if (frame.hovered_port && frame.hovered_port->side == 1 && pointer_over_canvas(ui, frame.rect) &&
      ctx.input().pointer().button_clicked(tk::PointerButton::Primary))
    show_in_2d(app, frame.hovered_port->node, output_port_index(app, frame.hovered_port->node, frame.hovered_port->port));
  background_clicks(app, ui, frame, pointer);
  drops(app, ctx, frame, pointer);
  keys(app, ui, frame, pointer);
}

}  // namespace olv::gui
