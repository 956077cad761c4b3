/*
 * Turns pointer presses, moves and releases on the node canvas into gestures, and finished
 * gestures into document commands. The single gesture in progress is the variant
 * app.graph_canvas.drag: press chooses it while the canvas is idle, update gathers movement in it,
 * and release empties it and commits the result. All three can run in one frame, in that order,
 * followed by the click handling. Moves stay in the gesture as an offset until release, whereas
 * panning changes the camera at once. The hooks installed at the end connect this, the context
 * menus and the node search popup to the canvas.
 */
#include "gui/graph/canvas_input.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/session.hpp"
#include "gui/graph/annotation_drags.hpp"
#include "gui/graph/canvas_clicks.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/graph/canvas_context_open.hpp"
#include "gui/graph/graph_actions.hpp"
#include "gui/graph/node_search_popup.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/widgets/selection.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace canvas_input_detail {

// In screen units, so the pointer travel needed to pull a dot out of a wire is the same at every
// zoom.
constexpr float kWireDotDistance = 4.f;
// In graph units, as it is compared with the gathered offset: at zoom 2 one screen unit of travel
// is 0.5 and still counts as a click.
constexpr float kMoveThreshold = 0.5f;

bool ctrl_held(const tk::Modifiers& m) { return m.ctrl || m.command; }

// Coordinates that are not finite become empty Json values, since JSON cannot hold NaN or
// infinity.
Json point_array(float x, float y) {
  JsonArray out;
  out.push_back(std::isfinite(x) ? Json(static_cast<double>(x)) : Json());
  out.push_back(std::isfinite(y) ? Json(static_cast<double>(y)) : Json());
  return Json(std::move(out));
}

// Names one end of a wire under keys chosen by the caller. The calls here pass the input end,
// which is how a WireRef identifies its wire.
Json wire_end(std::string_view to_key, NodeId node, std::string_view port_key, std::string_view port) {
  JsonObject o;
  o.insert_or_assign(to_key, Json(static_cast<std::uint64_t>(node)));
  o.insert_or_assign(port_key, Json(port));
  return Json(std::move(o));
}

const Graph* shown_graph(const OlvenicApp& app) {
  const PackageState& p = app.session.package;
  if (!app.session.package_open || p.active_graph >= p.document.graphs.size()) return nullptr;
  return &p.document.graphs[p.active_graph];
}

// The wire click rule: Ctrl toggles, Shift adds, a plain click makes it the
// only selected wire unless it is already selected; no wire empties the
// selection unless Shift or Ctrl is held.
void click_wire(std::vector<WireRef>& wires, const WireRef* wire, const tk::Modifiers& m) {
  // A null wire yields end(), so "selected" is false for it and the branches below must test for
  // null before they dereference.
  const auto it = wire != nullptr ? std::find(wires.begin(), wires.end(), *wire) : wires.end();
  const bool selected = it != wires.end();
  if (ctrl_held(m)) {
    if (wire == nullptr) return;
    if (selected) std::erase(wires, *wire);
    else wires.push_back(*wire);
  } else if (m.shift) {
    if (wire != nullptr && !selected) wires.push_back(*wire);
  } else if (wire == nullptr) {
    wires.clear();
  } else if (!selected) {
    wires.assign(1, *wire);
  }
}

// Walks backwards so that the last of several overlapping rectangles is the one hit.
template <class Rects>
const NodeRect* last_holding(const Rects& rects, tk::Vec2 p) {
  for (auto it = rects.rbegin(); it != rects.rend(); ++it)
    if (rect_holds(it->rect, p)) return &*it;
  return nullptr;
}

// The "from" side must be the output and the "to" side the input, whichever end the drag began at.
// With "detach" given, pulling the wire off its old input and plugging it in elsewhere travel as
// one command.
void connect(OlvenicApp& app, NodeId from, std::string_view from_port, NodeId to, std::string_view to_port,
             const std::optional<WireRef>& detach) {
  JsonObject args;
  args.insert_or_assign("from", Json(static_cast<std::uint64_t>(from)));
  args.insert_or_assign("fromPort", Json(from_port));
  args.insert_or_assign("to", Json(static_cast<std::uint64_t>(to)));
  args.insert_or_assign("toPort", Json(to_port));
  if (detach) args.insert_or_assign("detach", wire_end("to", detach->node, "toPort", detach->port));
  run_document_command(app.shell, "graph.connect", Json(std::move(args)));
}

// Picks the gesture for a new press by testing targets in a fixed order: pan, wire, port, pin,
// comment, node, frame, and last the empty canvas. The first match returns, so reordering the
// tests changes which of two overlapping things is grabbed.
void press(OlvenicApp& app, tk::Ui& ui, const GraphCanvasFrame& frame, tk::Vec2 pointer) {
  tk::Context& ctx = ui.ctx();
  GraphCanvasState& canvas = app.graph_canvas;
  // Tested before the primary-button check because a pan can start with another button. The button
  // is stored so that release waits for that same one.
  if (canvas_pan_drag_started(ui, frame.rect)) {
    canvas.drag = drag::Pan{middle_button_pressed(ctx)};
    return;
  }
  if (!ctx.input().pointer().button_pressed(tk::PointerButton::Primary)) return;
  const tk::Modifiers mods = ctx.input().modifiers();
  // Any press with the primary button drops the annotation selection first; empty arguments name
  // no annotation.
  if (app.session.package.selected_annotation)
    run_document_command(app.shell, "graph.annotation.select", Json(JsonObject()));

  // Frames are left out on purpose of this test's reach: a wire that crosses a frame can still be
  // pressed, while nodes, comments and pins cover the wires under them.
  bool over_item = false;
  for (const NodeWidget& w : frame.node_widgets) over_item = over_item || rect_holds(w.response.rect, pointer);
  over_item = over_item || last_holding(frame.comments, pointer) != nullptr || last_holding(frame.pins, pointer) != nullptr;
  // Returns before the wire selection is touched, because only the release or further movement
  // tells whether this is a click on the wire or a pull.
  if (!over_item && frame.hovered_wire && !frame.hovered_port) {
    canvas.drag = drag::WirePress{*frame.hovered_wire, pointer};
    return;
  }
  // Any other target empties the wire selection, unless Shift or Ctrl is held.
  click_wire(canvas.selected_wires, nullptr, mods);

  if (frame.hovered_port) {
    const PortLayout& port = *frame.hovered_port;
    if (port.side == static_cast<std::uint8_t>(PortSide::Output)) {
      canvas.drag = drag::WireFromOutput{port.node, port.port, std::nullopt};
      return;
    }
    const Graph* graph = shown_graph(app);
    // An occupied input hands its wire over to the drag. With a wire from node 3 "out" to node 7
    // "in", pressing 7 "in" starts a drag from 3 "out" that remembers 7 "in" as detached. The
    // document keeps the wire until release. A free input starts a drag that looks for an output.
    const std::optional<Connection> wire =
        graph != nullptr ? connection_into_port(graph->connections, port.node, port.port) : std::nullopt;
    if (wire)
      canvas.drag = drag::WireFromOutput{wire->from, wire->fromPort, WireRef{port.node, port.port}};
    else
      canvas.drag = drag::WireFromInput{port.node, port.port};
    return;
  }
  if (const NodeRect* pin = last_holding(frame.pins, pointer)) {
    begin_pin_drag(app, pin->id);
    return;
  }
  if (const NodeRect* comment = last_holding(frame.comments, pointer)) {
    begin_comment_drag(app, comment->id);
    return;
  }
  for (auto it = frame.node_widgets.rbegin(); it != frame.node_widgets.rend(); ++it) {
    if (!rect_holds(it->response.rect, pointer)) continue;
    std::vector<std::uint64_t>& selection = app.session.package.selection;
    const bool plain = !mods.shift && !ctrl_held(mods);
    // Read before update_id_selection is given the selection to change. A plain press on one of
    // several selected nodes may begin a group move, so narrowing the selection to that node waits
    // until release shows that it was a click.
    const bool in_group = selection.size() > 1 && std::ranges::find(selection, it->node) != selection.end();
    update_id_selection<std::uint64_t>(selection, it->node, mods);
    canvas.drag = drag::MoveNodes{};
    if (plain && in_group) std::get<drag::MoveNodes>(canvas.drag).select_alone_on_click = it->node;
    return;
  }
  // Frames come after nodes, so a node lying on a frame is grabbed first. A press on the handle
  // resizes the frame instead of moving it.
  if (const FrameHitArea* f = find_frame_hit(frame.frames, pointer.x, pointer.y)) {
    begin_frame_drag(app, f->id, rect_holds(f->handle, pointer));
    return;
  }
  canvas.drag = drag::Marquee{pointer};
}

// Adds this frame's pointer movement to the gesture in graph units: 30 screen units at zoom 2 add
// 15. Gestures that only need their end point, such as the marquee and the wire drags, have no
// branch here.
void update(OlvenicApp& app, const tk::Context& ctx, const GraphCanvasFrame& frame) {
  const float zoom = frame.transform.zoom;
  const tk::Vec2 moved = ctx.input().pointer().held_delta();
  const std::array<float, 2> delta{moved.x / zoom, moved.y / zoom};
  const auto add = [&](std::array<float, 2>& offset) {
    offset[0] += delta[0];
    offset[1] += delta[1];
  };
  CanvasDrag& gesture = app.graph_canvas.drag;
  if (auto* m = std::get_if<drag::MoveNodes>(&gesture)) add(m->offset);
  else if (auto* f = std::get_if<drag::FrameDrag>(&gesture)) add(f->offset);
  else if (auto* p = std::get_if<drag::PinDrag>(&gesture)) add(p->offset);
  else if (auto* c = std::get_if<drag::CommentDrag>(&gesture)) add(c->offset);
  else if (std::holds_alternative<drag::Pan>(gesture)) {
    // The camera moves against the pointer, hence the subtraction where the offsets add.
    app.ui_state.graph_camera.pan[0] -= delta[0];
    app.ui_state.graph_camera.pan[1] -= delta[1];
  } else if (auto* w = std::get_if<drag::WirePress>(&gesture)) {
    const std::optional<tk::Vec2> pointer = ctx.input().pointer().hover_pos();
    // Up to and including 4 units from the press the gesture stays a wire press, which release
    // treats as a click.
    if (!pointer || tk::distance(*pointer, w->press) <= kWireDotDistance) return;
    // Moved out first, because assigning None on the next line destroys the object that w points
    // to.
    const drag::WirePress taken = std::move(*w);
    gesture = drag::None{};
    // The dot goes where the wire was pressed, not where the pointer is by now.
    const tk::Vec2 at = frame.transform.to_graph(taken.press);
    JsonObject args;
    args.insert_or_assign("to", Json(static_cast<std::uint64_t>(taken.wire.node)));
    args.insert_or_assign("toPort", Json(taken.wire.port));
    args.insert_or_assign("at", point_array(at.x, at.y));
    // On success the drag goes on as a node move that starts with the travel already made: pressed
    // at x 100, pointer now at 106, zoom 2 gives an offset of 3. If the command fails, the gesture
    // stays None.
    if (run_document_command(app.shell, "graph.wire.insertDot", Json(std::move(args))))
      app.graph_canvas.drag = drag::MoveNodes{{(pointer->x - taken.press.x) / zoom, (pointer->y - taken.press.y) / zoom}};
  }
}

// Ends the gesture once its own button is released. A pan has no branch below, as the camera has
// already moved.
void release(OlvenicApp& app, const tk::Context& ctx, const GraphCanvasFrame& frame) {
  GraphCanvasState& canvas = app.graph_canvas;
  const tk::PointerButton button = std::holds_alternative<drag::Pan>(canvas.drag)
                                       ? std::get<drag::Pan>(canvas.drag).button
                                       : tk::PointerButton::Primary;
  if (!ctx.input().pointer().button_released(button)) return;
  // The canvas is made idle before any command runs, and the finished gesture lives on only in
  // this local.
  CanvasDrag gesture = std::exchange(canvas.drag, drag::None{});
  // Where the button was released, which the pointer may have left since.
  std::optional<tk::Vec2> pointer = ctx.input().pointer().hover_pos();
  for (const tk::PointerButtonRecord& r : ctx.input().pointer().button_events())
    if (!r.pressed && r.button == button) {
      pointer = r.pos;
      break;
    }
  const bool inside = pointer && rect_holds(frame.rect, *pointer);
  const tk::Modifiers mods = ctx.input().modifiers();
  const float reach = port_drop_radius(frame.transform.zoom);

  if (const auto* m = std::get_if<drag::MoveNodes>(&gesture)) {
    // A shorter move is a click and sends no command: an offset of (0.3, 0.3) is about 0.42 long
    // and ignored, (0.4, 0.4) is about 0.57 and moves the nodes.
    if (std::sqrt(m->offset[0] * m->offset[0] + m->offset[1] * m->offset[1]) <= kMoveThreshold) {
      if (m->select_alone_on_click) app.session.package.selection.assign(1, *m->select_alone_on_click);
      return;
    }
    JsonObject args;
    args.insert_or_assign("by", point_array(m->offset[0], m->offset[1]));
    run_document_command(app.shell, "graph.node.move", Json(std::move(args)));
  } else if (const auto* q = std::get_if<drag::Marquee>(&gesture)) {
    // Without a release position there is no rectangle to close, so the selection stays as it was.
    if (!pointer) return;
    std::vector<MarqueeItem<std::uint64_t>> items;
    items.reserve(canvas.node_rects.size());
    for (const NodeRect& r : canvas.node_rects)
      items.push_back({r.id, {r.rect.min.x, r.rect.min.y, r.rect.max.x, r.rect.max.y}});
    marquee_select<std::uint64_t>(app.session.package.selection, items, mods, q->start, *pointer);
  } else if (const auto* o = std::get_if<drag::WireFromOutput>(&gesture)) {
    // The order matters for a detached wire: dropped away from an input it is disconnected, and
    // only a newly drawn wire reaches the node search.
    if (const std::optional<PortLayout> to = find_port_near(canvas.ports, pointer, PortSide::Input, reach)) {
      connect(app, o->node, o->port, to->node, to->port, o->detached);
    } else if (o->detached) {
      run_document_command(app.shell, "graph.disconnect", wire_end("to", o->detached->node, "toPort", o->detached->port));
    } else if (inside) {
      open_node_search(app, ctx, NodeSearchLink{o->node, o->port}, frame.transform.to_graph(*pointer));
    }
  } else if (const auto* i = std::get_if<drag::WireFromInput>(&gesture)) {
    // An output of the same node is refused, and such a drop does nothing. The search opens only
    // when no port of either side is within reach.
    const std::optional<PortLayout> from = find_port_near(canvas.ports, pointer, PortSide::Output, reach);
    if (from && from->node != i->node) {
      connect(app, from->node, from->port, i->node, i->port, std::nullopt);
    } else if (!from && inside && !nearest_port(canvas.ports, *pointer, reach)) {
      open_node_search_to(app, ctx, NodeSearchLink{i->node, i->port}, frame.transform.to_graph(*pointer));
    }
  } else if (const auto* w = std::get_if<drag::WirePress>(&gesture)) {
    // Still a wire press at release means a click. Without Shift or Ctrl the node selection is
    // emptied, leaving only wires selected.
    click_wire(canvas.selected_wires, &w->wire, mods);
    if (!mods.shift && !ctrl_held(mods)) app.session.package.selection.clear();
  } else if (std::holds_alternative<drag::FrameDrag>(gesture) || std::holds_alternative<drag::PinDrag>(gesture) ||
             std::holds_alternative<drag::CommentDrag>(gesture)) {
    finish_annotation_drag(app, std::move(gesture));
  }
}

}  // namespace canvas_input_detail

// Compares squared distances, which saves the square root. No value is returned for an empty list
// or when every port is out of reach.
std::optional<PortLayout> nearest_port(std::span<const PortLayout> ports, tk::Vec2 pointer, float radius) {
  const PortLayout* best = nullptr;
  float best_d2 = radius * radius;
  for (const PortLayout& p : ports) {
    const float dx = p.pos.x - pointer.x;
    const float dy = p.pos.y - pointer.y;
    const float d2 = dx * dx + dy * dy;
    // A port exactly at the radius is accepted as the first hit; after that only a strictly nearer
    // one replaces it, so the earlier of two equally near ports wins.
    if (d2 <= best_d2 && (best == nullptr || d2 < best_d2)) {
      best = &p;
      best_d2 = d2;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

// The side is checked after the nearest port is chosen. With an output 3 away and an input 5 away,
// asking for an input gives nothing, as the nearer output hides it.
std::optional<PortLayout> find_port_near(std::span<const PortLayout> ports, std::optional<tk::Vec2> pointer,
                                         PortSide side, float radius) {
  if (!pointer) return std::nullopt;
  std::optional<PortLayout> p = nearest_port(ports, *pointer, radius);
  if (!p || p->side != static_cast<std::uint8_t>(side)) return std::nullopt;
  return p;
}

// Returns a copy of the first match, so the result does not depend on the list staying unchanged.
std::optional<Connection> connection_into_port(const ConnectionList& connections, NodeId node,
                                               std::string_view port) {
  for (const Connection& c : connections)
    if (c.to == node && c.toPort == port) return c;
  return std::nullopt;
}

// Meant for a pan that has just started: if the middle button was not pressed in this frame, the
// primary button is taken to be the one panning.
tk::PointerButton middle_button_pressed(const tk::Context& ctx) {
  return ctx.input().pointer().button_pressed(tk::PointerButton::Middle) ? tk::PointerButton::Middle
                                                                          : tk::PointerButton::Primary;
}

void graph_canvas_input(OlvenicApp& app, tk::Ui& ui, const GraphCanvasFrame& frame) {
  using namespace canvas_input_detail;
  tk::Context& ctx = ui.ctx();
  if (canvas_cancel_requested(ctx)) {
    // Offsets gathered so far vanish with the gesture and no command is sent; a pan already
    // applied to the camera remains.
    app.graph_canvas.drag = drag::None{};
    return;
  }
  // A press is applied where it was made (the pointer may have moved on
  // within the frame).
  const std::optional<tk::Vec2> pointer = canvas_press_point(ctx);
  // A new press is ignored while a gesture is running or the node search is open, so it cannot
  // replace an unfinished drag.
  if (std::holds_alternative<drag::None>(app.graph_canvas.drag) && pointer && rect_holds(frame.rect, *pointer) &&
      pointer_over_canvas(ui, frame.rect) && !app.node_search)
    press(app, ui, frame, *pointer);
  // Tested afresh and not as an else, so a press, its movement and its release within one frame
  // are all handled.
  if (!std::holds_alternative<drag::None>(app.graph_canvas.drag)) {
    update(app, ctx, frame);
    // update can end the gesture itself, when inserting a dot fails, and then there is nothing to
    // commit.
    if (!std::holds_alternative<drag::None>(app.graph_canvas.drag)) release(app, ctx, frame);
  }
  graph_canvas_clicks(app, ui, frame);
}

// The hooks capture nothing and receive the app on each call, so they hold no reference that could
// outlive it.
void install_graph_canvas_input(OlvenicApp& app) {
  app.graph_canvas.input = [](OlvenicApp& a, tk::Ui& ui, GraphCanvasFrame& frame) {
    release_cleared_thumbnails(a, ui.ctx());
    graph_canvas_input(a, ui, frame);
    // Drawn also in a frame that cancels the gesture: Escape closes the
    // open context menu.
    canvas_context_menus(a, ui, frame);
  };
  app.graph_canvas.search_popup = [](OlvenicApp& a, tk::Ui& ui, const CanvasTransform& t) {
    draw_node_search_popup(a, ui.ctx(), t);
  };
}

}  // namespace olv::gui
