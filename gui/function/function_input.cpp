/*
 * Runs one frame of pointer and keyboard input for the function canvas. A press turns the idle
 * interaction into a pan, a wire or a marquee, later frames update and preview it, and the release
 * hands it to the finishing step, which sends an edit, opens the node search or changes the
 * selection. Drops, the search popup and the context menu follow in the same pass. Hit tests and
 * previews work in screen coordinates from the frame's geometry, while edits, drops and menu
 * positions use graph units.
 */
#include "gui/function/function_input.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/library_categories.hpp"
#include "engine/library_entries.hpp"
#include "engine/session.hpp"
#include "gui/canvas/wire_selection.hpp"
#include "gui/explorer/explorer_panel.hpp"
#include "gui/function/function_library.hpp"
#include "gui/function/function_menus.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/graph/graph_canvas.hpp"
#include "gui/graph/wires.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/library/library_entry_widget.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/selection.hpp"
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"

namespace olv::gui {

namespace function_input_detail {

namespace tk = vrell::tk;
namespace fi = function_interaction;

bool idle(const FunctionEditorState& st) { return std::holds_alternative<fi::Idle>(st.interaction); }

// JSON has no form for NaN or infinity, so a non-finite coordinate is sent as null.
Json coordinate(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

Json point(float x, float y) {
  JsonArray a;
  a.push_back(coordinate(x));
  a.push_back(coordinate(y));
  return Json(std::move(a));
}

bool inside(const tk::Rect& r, tk::Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// For an output, `input` is ignored, so callers may pass 0. Returns null when the node has no such
// port in this frame.
const FunctionPortTarget* port_of(std::span<const FunctionPortTarget> ports, std::uint32_t node, bool output,
                                  std::uint64_t input) {
  for (const FunctionPortTarget& p : ports)
    if (p.node == node && p.output == output && (output || p.input == input)) return &p;
  return nullptr;
}

// Whether input `input` of node `node` of the edited graph has a source.
bool input_connected(const FunctionGraph* graph, std::uint32_t node, std::size_t input) {
  // A graph that does not resolve, an unknown node and an input index past the end all count as
  // not connected.
  if (graph == nullptr) return false;
  for (const FunctionNode& n : graph->nodes)
    if (n.id == node) return input < n.inputs.size() && n.inputs[input].has_value();
  return false;
}

// The wires as the shared link-click rule takes them (kept between frames).
std::span<const WireShape> wire_shapes(std::span<const FunctionWireHit> wires) {
  // The returned span points into this per-thread vector, so the next call on the same thread
  // overwrites it; use the result before calling again.
  static thread_local std::vector<WireShape> shapes;
  shapes.resize(wires.size());
  for (std::size_t i = 0; i < wires.size(); ++i) {
    WireShape& s = shapes[i];
    s.to = wires[i].node;
    s.to_port = wires[i].input;
    s.points = wires[i].points;
    // Starting from the first point instead of an empty rectangle keeps the origin out of the box:
    // points (10, 5) and (30, -2) give min (10, -2) and max (30, 5).
    tk::Rect b{wires[i].points[0], wires[i].points[0]};
    for (const tk::Vec2& p : wires[i].points) {
      b.min.x = std::min(b.min.x, p.x);
      b.min.y = std::min(b.min.y, p.y);
      b.max.x = std::max(b.max.x, p.x);
      b.max.y = std::max(b.max.y, p.y);
    }
    s.bounds = b;
  }
  return shapes;
}

// Sends the command only when an annotation is selected, so an ordinary press on the canvas does
// not run one.
void clear_selected_annotation(AppShell& shell) {
  if (shell.session.package.selected_annotation)
    run_document_command(shell, "graph.annotation.select", Json(JsonObject{}));
}

void finish_gesture(OlvenicApp& app, FunctionEditorState& st, const FunctionCanvasFrame& frame,
                    const FunctionInteraction& ended, std::optional<tk::Vec2> p, const tk::Modifiers& mods) {
  AppShell& shell = app.shell;
  const CanvasTransform& t = frame.transform;
  if (const auto* m = std::get_if<fi::MoveNodes>(&ended)) {
    // The offset is in graph units. A click that barely moves sends no edit: (0.3, 0.3) has length
    // 0.42 and is dropped, while (0.4, 0.4) has length 0.57 and is sent.
    if (std::hypot(m->offset[0], m->offset[1]) > 0.5f) {
      std::vector<std::uint32_t> ids = st.selection;
      // The dragged node may lie outside the selection; without this it would stay behind while
      // the selected nodes move.
      if (std::ranges::find(ids, m->anchor) == ids.end()) ids.push_back(m->anchor);
      run_function_edit(st, shell,
                        FunctionEdit{FunctionEdit::Move{std::move(ids), Float2{m->offset[0], m->offset[1]},
                                                        app.ui_state.prefs.snap_to_grid}},
                        false);
    }
    return;
  }
  // A move needs only its accumulated offset and is finished above. The other gestures need an end
  // point, so they are dropped when the pointer has no position.
  if (!p) return;
  const FunctionPortTarget* port = function_port_under(frame.port_targets, *p);
  const tk::Vec2 g = t.to_graph(*p);
  if (const auto* w = std::get_if<fi::WireFromOutput>(&ended)) {
    if (port != nullptr) {
      // A release on an output or on the wire's own node does nothing. It does not open the search
      // either, since that is kept for releases away from any port.
      if (!port->output && port->node != w->node)
        run_function_edit(st, shell, FunctionEdit{FunctionEdit::Connect{w->node, port->node, port->input}}, false);
    } else if (inside(frame.rect, *p)) {
      open_function_search(app, st, PendingLink{PendingLink::FromOutput{w->node}}, Float2{g.x, g.y});
    }
  } else if (const auto* w = std::get_if<fi::WireIntoInput>(&ended)) {
    if (port != nullptr) {
      // The wire was pulled backwards out of an input, so the port under the pointer is the source
      // and the wire's own node the destination.
      if (port->output && port->node != w->node)
        run_function_edit(st, shell,
                          FunctionEdit{FunctionEdit::Connect{port->node, w->node, static_cast<std::size_t>(w->input)}},
                          false);
    } else if (inside(frame.rect, *p)) {
      open_function_search(app, st, PendingLink{PendingLink::IntoInput{w->node, w->input}}, Float2{g.x, g.y});
    }
  } else if (const auto* q = std::get_if<fi::Marquee>(&ended)) {
    static thread_local std::vector<MarqueeItem<std::uint32_t>> items;
    items.clear();
    for (const SubgraphCanvasCache::NodeRect& r : frame.node_rects)
      items.push_back({static_cast<std::uint32_t>(r.node), {r.rect.min.x, r.rect.min.y, r.rect.max.x, r.rect.max.y}});
    // The marquee's start, the pointer and the node rectangles are all in screen coordinates, so
    // nothing is converted here.
    marquee_select<std::uint32_t>(st.selection, items, mods, q->start, *p);
  }
}

void drops(OlvenicApp& app, FunctionEditorState& st, tk::Context& ctx, const FunctionCanvasFrame& frame,
           std::optional<tk::Vec2> p) {
  if (!ctx.has_drag_payload()) return;
  AppShell& shell = app.shell;
  const bool snap = app.ui_state.prefs.snap_to_grid;
  if (std::optional<FunctionAddEntry> entry = tk::drag_release_payload<FunctionAddEntry>(ctx, frame.response)) {
    if (!p) return;
    const tk::Vec2 g = frame.transform.to_graph(*p);
    // The add reports a new node by emptying the wire list it is given.
    std::vector<SelectedWire> marker(1);
    add_function_entry(shell, app.editor_selections, *entry, {g.x - 50.f, g.y - 20.f}, &marker);
    // Both conditions matter: the emptied marker tells that a node was added, and the shared
    // selection supplies its id. Otherwise the editor keeps its selection.
    if (marker.empty() && app.editor_selections.function_single) {
      st.selection.assign(1, *app.editor_selections.function_single);
      st.selected_links.clear();
      st.current_node = st.selection.front();
    }
  } else if (std::optional<GraphDragPayload> graph = tk::drag_release_payload<GraphDragPayload>(ctx, frame.response)) {
    // The target is worked out at the moment of the drop; without one, or without a pointer
    // position, the dropped graph is ignored.
    const std::optional<FunctionGraphTarget> target = function_editor_target(st);
    if (!target || !p) return;
    const tk::Vec2 g = frame.transform.to_graph(*p);
    JsonObject args;
    args.insert_or_assign("document", Json(graph->document));
    args.insert_or_assign("graph", Json(graph->path));
    args.insert_or_assign("function", function_graph_target_to_json_value(*target));
    args.insert_or_assign("at", point(g.x - 50.f, g.y - 20.f));
    args.insert_or_assign("snapToGrid", Json(snap));
    if (const std::optional<Json> reply = run_document_command(shell, "graph.instance.add", Json(std::move(args))))
      if (const std::optional<std::uint32_t> id = reply_node_id(*reply)) {
        st.selection.assign(1, *id);
        st.selected_links.clear();
        st.current_node = *id;
      }
  } else if (std::optional<LibraryEntryPayload> lib = tk::drag_release_payload<LibraryEntryPayload>(ctx, frame.response)) {
    if (!p) return;
    const tk::Vec2 g = frame.transform.to_graph(*p);
    JsonObject args;
    args.insert_or_assign("entry", Json(lib->id));
    args.insert_or_assign("at", point(g.x, g.y));
    args.insert_or_assign("snapToGrid", Json(snap));
    if (const std::optional<Json> reply = run_document_command(shell, "library.add", Json(std::move(args)))) {
      st.selection.clear();
      // An entry can leave an annotation selected instead of a node; the node selection then stays
      // empty. Here the id sits inside the reply's "result" object, not at its top level.
      if (!app.session.package.selected_annotation)
        if (const Json* result = reply->get("result"))
          if (const std::optional<std::uint32_t> id = reply_node_id(*result)) st.selection.push_back(*id);
      st.selected_links.clear();
    }
  }
}

}  // namespace function_input_detail

// Picks the nearest port among those whose own radius reaches the point, edge included; on equal
// distance the earlier one wins. With two ports of radius 6 at distances 4 and 3, the second is
// returned. Null means that no port is in reach.
const FunctionPortTarget* function_port_under(std::span<const FunctionPortTarget> ports, vrell::tk::Vec2 point) {
  const FunctionPortTarget* best = nullptr;
  float best_d = 0.f;
  for (const FunctionPortTarget& p : ports) {
    const float d = std::hypot(point.x - p.pos.x, point.y - p.pos.y);
    if (d <= p.radius && (best == nullptr || d < best_d)) {
      best = &p;
      best_d = d;
    }
  }
  return best;
}

void open_function_search(const OlvenicApp& app, FunctionEditorState& state, PendingLink link, Float2 at) {
  FunctionSearchPopup popup;
  popup.link = std::move(link);
  popup.position = at;
  popup.search.opened = true;
  popup.search.focus_request = true;
  // Stands in when the session has no library, so the list can still be built from the document's
  // dependencies.
  static const SbsLibrary no_library;
  const Session& s = app.session;
  popup.list = function_search_list(
      build_library_entries(s.library ? *s.library : no_library, s.package.document.dependencies, library_entry_rules()));
  // The popup is stored only once its candidate list is complete, replacing any popup that was
  // open together with its query and pending link.
  state.search_popup = std::move(popup);
}

std::optional<tk::ContextMenuPlace> function_menu_place(const OlvenicApp& app, const tk::Ui& ui,
                                                       const FunctionEditorState& st, const FunctionCanvasFrame& frame,
                                                       const tk::Response& target, std::optional<std::uint32_t> node) {
  // Only the widget with the keyboard focus gives a place, so one key press does not open menus
  // for several targets.
  if (!target.has_focus) return std::nullopt;
  const tk::Rect shown = frame.rect.intersect(ui.clip_rect());
  // The node below whose header the menu opens: the target's, or for the
  // canvas the first selected node with a part on the canvas.
  const SubgraphCanvasCache::NodeRect* at = nullptr;
  if (node) {
    for (const SubgraphCanvasCache::NodeRect& r : frame.node_rects)
      if (r.node == *node) at = &r;
  } else {
    // Follows selection order, not drawing order, and skips nodes scrolled out of the visible
    // part, so the menu is not tied to a node the user can't see.
    for (const std::uint32_t id : st.selection) {
      for (const SubgraphCanvasCache::NodeRect& r : frame.node_rects)
        if (r.node == id && r.rect.intersects(shown)) at = &r;
      if (at != nullptr) break;
    }
  }
  if (at == nullptr) return keyboard_menu_place(ui, shown, nullptr, 0.f);
  // The header height is in graph units and the rectangles are in screen units, hence the zoom
  // factor. A passthrough node is treated as having no header, so its offset is 0.
  float header = kFunctionHeader * frame.transform.zoom;
  if (const FunctionGraph* g = resolve_function_target(st, app.shell))
    for (const FunctionNode& n : g->nodes)
      if (n.id == at->node && n.op == "passthrough") header = 0.f;
  return keyboard_menu_place(ui, shown, &at->rect, header);
}

// The order of the steps matters: each start checks that the interaction is still idle, so one
// press starts at most one gesture, and the release comes after the update, so the last frame's
// movement counts. A node move arrives here already started; this function only advances and
// finishes it.
void function_canvas_input(OlvenicApp& app, vrell::tk::Ui& ui, FunctionEditorState& st,
                           const FunctionCanvasFrame& frame, bool over_annotation) {
  using namespace function_input_detail;
  tk::Context& ctx = ui.ctx();
  AppShell& shell = app.shell;
  const auto& ptr = ctx.input().pointer();
  const tk::Modifiers mods = ctx.input().modifiers();
  const std::optional<tk::Vec2> p = ptr.hover_pos();
  const tk::Response& canvas = frame.response;
  const float zoom = frame.transform.zoom;
  const bool primary_press = ptr.button_pressed(tk::PointerButton::Primary);
  const bool secondary_click = canvas.secondary_clicked();

  // 1. Cancel (the open context menu is still drawn: its Escape closes it).
  if (canvas_cancel_requested(ctx)) {
    // The gesture is discarded without the finishing step, so a move or wire in progress sends no
    // edit.
    st.interaction = fi::Idle{};
    function_context_menu_at_place(app, ui, st, frame, canvas, std::nullopt, [&](tk::Ui& menu) {
      function_context_menu(app, st, menu, FunctionMenuKind::Canvas, 0);
    });
    return;
  }

  // 2. Wire clicks.
  bool taken = false;
  // `taken` records that this press belongs to a wire, which keeps it from also starting a marquee
  // or counting as a double click on empty canvas.
  if (!over_annotation && idle(st) && !mods.alt) {
    taken = select_wire_at_pointer(st.selected_links, st.selection, ctx, canvas.hovered, wire_shapes(frame.wires));
    if (taken && shell.session.package.selected_annotation && (primary_press || secondary_click))
      run_document_command(shell, "graph.annotation.select", Json(JsonObject{}));
  }

  // 3-5. Gesture starts.
  const tk::Rect visible = frame.rect.intersect(ui.clip_rect());
  // An annotation being dragged is tracked in the graph canvas state, not in `st.interaction`, so
  // the idle check alone would let a wire or marquee start on top of it.
  const bool annotation_drag = !std::holds_alternative<drag::None>(app.graph_canvas.drag);
  if (idle(st) && canvas_pan_drag_started(ui, frame.rect)) {
    // The button is remembered because the pan ends on the release of that same button, not always
    // the primary one.
    st.interaction = fi::Pan{ptr.button_pressed(tk::PointerButton::Middle) ? tk::PointerButton::Middle
                                                                           : tk::PointerButton::Primary};
  } else {
    // Ports are looked up where the button went down, since the pointer may have moved off a small
    // port by the time this frame runs.
    const std::optional<tk::Vec2> pressed_at = canvas_press_point(ctx);
    if (primary_press && idle(st) && !annotation_drag && pressed_at && pointer_over_canvas(ui, visible))
      if (const FunctionPortTarget* port = function_port_under(frame.port_targets, *pressed_at)) {
        // An output can always start a wire, but an input only while it has no source; a press on
        // a connected input starts no wire.
        if (port->output)
          st.interaction = fi::WireFromOutput{port->node};
        else if (!input_connected(resolve_function_target(st, shell), port->node, port->input))
          st.interaction = fi::WireIntoInput{port->node, port->input};
      }
    // Idle is tested again because the port check just above may have started a wire from this
    // same press.
    if (idle(st) && !annotation_drag && canvas.hovered && primary_press && !over_annotation && p && !taken) {
      clear_selected_annotation(shell);
      st.interaction = fi::Marquee{*p};
      update_link_selection(st.selected_links, nullptr, mods);
    }
  }

  // 6. Gesture update and preview.
  const tk::Vec2 d = ptr.held_delta();
  const tk::Color32 accent = theme_colors(ctx).colors[slot::accent];
  const tk::Painter painter = ui.painter();
  if (auto* m = std::get_if<fi::MoveNodes>(&st.interaction)) {
    // Screen movement is divided by the zoom to get graph units: 10 pixels at zoom 2 add 5.
    // Nothing is sent to the engine until the release.
    m->offset[0] += d.x / zoom;
    m->offset[1] += d.y / zoom;
  } else if (std::holds_alternative<fi::Pan>(st.interaction)) {
    // The pan is subtracted so that the content follows the pointer: dragging 10 pixels right at
    // zoom 2 lowers the horizontal pan by 5.
    st.camera.pan[0] -= d.x / zoom;
    st.camera.pan[1] -= d.y / zoom;
  } else if (const auto* w = std::get_if<fi::WireFromOutput>(&st.interaction); w && p) {
    if (const FunctionPortTarget* o = port_of(frame.port_targets, w->node, true, 0))
      painter.cubic_bezier(wire_curve(o->pos, *p), tk::Stroke{2.f, accent});
  } else if (const auto* w = std::get_if<fi::WireIntoInput>(&st.interaction); w && p) {
    // The ends are swapped compared with the case above, so the curve still runs from the output
    // side to the input side.
    if (const FunctionPortTarget* q = port_of(frame.port_targets, w->node, false, w->input))
      painter.cubic_bezier(wire_curve(*p, q->pos), tk::Stroke{2.f, accent});
  } else if (const auto* q = std::get_if<fi::Marquee>(&st.interaction); q && p) {
    painter.rect(tk::Rect::from_two_points(q->start, *p), tk::CornerRadius{}, accent.gamma_multiply(0.12f),
                 tk::Stroke{1.f, accent}, tk::StrokeKind::Inside);
  }

  // 7. Release.
  const tk::PointerButton button = std::holds_alternative<fi::Pan>(st.interaction)
                                       ? std::get<fi::Pan>(st.interaction).button
                                       : tk::PointerButton::Primary;
  if (!idle(st) && ptr.button_released(button)) {
    // The state is idle again before the finishing step runs, so the gesture ends even when that
    // step returns early or its command fails.
    const FunctionInteraction ended = std::exchange(st.interaction, fi::Idle{});
    finish_gesture(app, st, frame, ended, p, mods);
  }

  // 8. Drops.
  drops(app, st, ctx, frame, p);

  // 9. Context position.
  if (secondary_click && p) {
    // Stored in graph units because the canvas actions send this position as their "at" argument.
    const tk::Vec2 g = frame.transform.to_graph(*p);
    st.menu_position = {g.x, g.y};
  }

  // 10. The search popup: a double click on empty canvas, or Space or Tab
  // over it. A double click on a port never opens it.
  if (!st.search_popup && p && action_gate(shell, ctx) == 255) {
    // An open popup is left alone. This also protects one opened by a wire released earlier in
    // this frame, which would otherwise lose its pending link.
    bool on_node = false;
    for (const SubgraphCanvasCache::NodeRect& r : frame.node_rects) on_node = on_node || inside(r.rect, *p);
    const bool on_port = function_port_under(frame.port_targets, *p) != nullptr;
    const bool double_click = canvas.double_clicked_by(tk::PointerButton::Primary) && !over_annotation && !on_node &&
                              !taken && !on_port;
    const bool no_focus = ctx.focused().is_null();
    const bool space = ctx.input().key_pressed(tk::Key::Space) && no_focus;
    // Tab also requires that nothing had the keyboard at the start of the frame, since the key may
    // itself have moved the focus by now.
    const bool tab =
        ctx.input().key_pressed(tk::Key::Tab) && !app.graph_canvas.keyboard_focus_at_frame_start && no_focus;
    if (double_click || (canvas.hovered && (space || tab))) {
      const tk::Vec2 g = frame.transform.to_graph(*p);
      st.menu_position = {g.x, g.y};
      open_function_search(app, st, PendingLink{}, Float2{g.x, g.y});
    }
  }

  // 11. The canvas context menu (the Menu key over the canvas while no
  // widget has the keyboard opens it at the pointer).
  if (const std::optional<tk::ContextMenuPlace> key = canvas_menu_key_place(ui, frame.rect)) {
    // The place is in screen coordinates; the menu position is set before the menu opens so that
    // its actions apply at that point.
    const tk::Vec2 g = frame.transform.to_graph(key->at);
    st.menu_position = {g.x, g.y};
    tk::open_context_menu(ctx, canvas, *key);
  }
  // Called on every pass that was not cancelled, not just when the menu opens, and after the
  // position updates above.
  function_context_menu_at_place(app, ui, st, frame, canvas, std::nullopt, [&](tk::Ui& menu) {
    function_context_menu(app, st, menu, FunctionMenuKind::Canvas, 0);
  });
}

}  // namespace olv::gui
