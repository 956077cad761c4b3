// Moving a native dock window by its title strip or its only tab, and the
// drag report that the frame reads about dock drags and window moves.
#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_overlays.hpp"
#include "vrell-libs/ui/docking/render/dock_services.hpp"
#include "vrell-libs/ui/docking/render/native_placement.hpp"
#include "vrell-libs/ui/docking/render/native_window.hpp"

namespace vrell {

namespace native_move {

bool finite_point(tk::Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Looks at presses alone and ignores modifiers. It reads the frame's event list, so it must run
// before the key is consumed.
bool escape_pressed(const tk::InputState& in) {
  for (const tk::Event& e : in.events())
    if (const auto* k = std::get_if<tk::ev::Key>(&e); k != nullptr && k->pressed && k->key == tk::Key::Escape)
      return true;
  return false;
}

bool tree_holds(const FloatingTree& tree, Panel p) {
  const std::vector<Panel> panels = dock_tree_panels(tree.root);
  return std::find(panels.begin(), panels.end(), p) != panels.end();
}

// The window system places the outer frame, while the drag code reckons with the content corner.
// Content at (110, 230) with offset (10, 30) is sent as (100, 200).
void send_outer_position(tk::Frame& window, Point inner, Point offset) {
  window.send(tk::vc::OuterPosition{{inner.x - offset.x, inner.y - offset.y}});
}

}  // namespace native_move

// While this object lives, the context's lists are those of the native window, and the previous
// ones are parked in the report and in this object. Code that records or looks up drop places then
// works on the native window unchanged.
WindowRecordsSwap::WindowRecordsSwap(DockRenderCtx& ctx, NativeWindowReport& report) : ctx_(ctx), report_(report) {
  exchange();
  bounds_ = ctx_.screen_rect;
  ctx_.screen_rect = report_.content;
}

// Swapping a second time undoes the first. What was added to the regions, drop zones and drawn
// trees meanwhile ends up in the report; additions to the other three lists go away with this
// object.
WindowRecordsSwap::~WindowRecordsSwap() {
  exchange();
  ctx_.screen_rect = bounds_;
}

void WindowRecordsSwap::exchange() {
  std::swap(ctx_.regions, report_.targets);
  std::swap(ctx_.drop_zones, report_.column_records);
  std::swap(ctx_.drawn_trees, report_.drawn_trees);
  std::swap(ctx_.group_slot_zones, slots_);
  std::swap(ctx_.iconic_rects, iconic_);
  std::swap(ctx_.node_rect_queries, queries_);
}

// `panels` must not be empty, since its first entry becomes the source's panel. The rectangle
// changes from position and size to two corners: (100, 50, 300, 200) becomes (100, 50, 400, 250).
DragSource native_window_source(const FloatingTree& t, const std::vector<Panel>& panels) {
  DragSource s;
  s.kind = 0;
  s.panel = panels.front();
  s.carried = panels;
  s.source_rect = {t.rect.x, t.rect.y, t.rect.x + t.rect.w, t.rect.y + t.rect.h};
  return s;
}

tk::Id native_drag_report_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("native-drag-report"); }
tk::Id dock_cancel_flag_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("native-drag-cancel"); }

// Gives the content corner and its distance from the outer corner, or nothing when either
// rectangle is missing or not finite. Inner (110, 230) and outer (100, 200) give the offset (10,
// 30).
std::optional<WindowCorners> window_corners(const tk::ViewportInfo& info) {
  if (!info.inner_rect || !info.outer_rect) return std::nullopt;
  const tk::Vec2 in = info.inner_rect->min, out = info.outer_rect->min;
  if (!native_move::finite_point(in) || !native_move::finite_point(out)) return std::nullopt;
  return WindowCorners{{in.x, in.y}, {in.x - out.x, in.y - out.y}};
}

void begin_window_move(DockRenderCtx& ctx, tk::Context& tkc, tk::Frame& window, std::uint64_t tree,
                       std::uint8_t origin) {
  const tk::Id key = window_drag_key(ctx.id);
  // A repeated call for the window already moving keeps its start and grab point; a drag of
  // another tree is replaced.
  if (const WindowDrag* d = tkc.data().get<WindowDrag>(key); d != nullptr && d->tree == tree) return;
  const tk::PointerState& ptr = tkc.input().pointer();
  // The pointer may have travelled before the drag was recognised. Grabbing at the press point
  // keeps the spot that was pressed under the pointer.
  std::optional<tk::Vec2> pos = ptr.press_origin();
  if (!pos) pos = ptr.hover_pos();
  const std::optional<WindowCorners> corners = window_corners(window.info());
  if (!pos || !native_move::finite_point(*pos) || !corners) {
    // Without a usable grab point or window corner the move is left to the window system. No drag
    // is stored, so `advance_window_move` does nothing for it.
    window.send(tk::vc::StartDrag{});
    return;
  }
  // Start and target begin equal, so nothing is sent until the pointer has moved.
  tkc.data().insert(key, WindowDrag{tree, {pos->x, pos->y}, corners->inner, corners->inner, origin});
}

void convert_tab_drag_to_window_move(DockRenderCtx& ctx, tk::Context& tkc, tk::Frame& window,
                                     const FloatingTree& tree) {
  const PanelDrag* pd = tkc.data().get<PanelDrag>(panel_drag_key(ctx.id));
  const DockDrag* dd = tkc.data().get<DockDrag>(dock_drag_key(ctx.id));
  const std::vector<Panel> panels = dock_tree_panels(tree.root);
  const bool single = panels.size() == 1 && pd != nullptr && native_move::tree_holds(tree, pd->panel);
  // Dragging the only panel of a window converts, and so does a qualifying group drag on a tree
  // whose root is a tab group. Dragging one panel out of a two-panel window does not by itself.
  bool convert = single;
  if (dd != nullptr && native_move::tree_holds(tree, dd->first) && tree.root.as_tabs() != nullptr)
    convert = single || dd->kind == 1;
  if (!convert) return;
  // Getting here means the tree held the dragged panel, so the panel list is not empty.
  if (ctx.locked) {
    (void)ctx.viewer->tab_rules(panels.front());
    return;
  }
  // One immovable panel keeps the whole window in place. The return comes before the removals, so
  // the tab drag goes on as it was.
  for (Panel p : panels)
    if (!ctx.panel_rules(p).movable) return;
  // Both drags are dropped before the move begins, otherwise one press would drive a tab drag and
  // a window move together. The last argument, 1, is what later makes the report say
  // `from_tab_drag`.
  tkc.data().remove<PanelDrag>(panel_drag_key(ctx.id));
  tkc.data().remove<DockDrag>(dock_drag_key(ctx.id));
  begin_window_move(ctx, tkc, window, tree.id, 1);
}

NativeDragReport publish_drag_report(DockRenderCtx& ctx, tk::Context& tkc, std::optional<std::uint64_t> source,
                                     std::optional<Point> position, const WindowDrag* target) {
  const tk::Id key = native_drag_report_key(ctx.id);
  const tk::InputState& in = tkc.input();
  const tk::PointerState& ptr = in.pointer();
  std::optional<Point> kept;
  // An old grab point is reused only for the same source. Two reports without a source tree count
  // as the same too.
  if (const NativeDragReport* stored = tkc.data().get<NativeDragReport>(key);
      stored != nullptr && stored->source_tree == source)
    kept = stored->grab_point;
  NativeDragReport r;
  r.source_tree = source;
  r.position = position;
  if (auto p = ptr.hover_pos(); p && native_move::finite_point(*p)) {
    r.grab_point = Point{p->x, p->y};
  } else if (auto q = ptr.interact_pos(); q && native_move::finite_point(*q)) {
    r.grab_point = Point{q->x, q->y};
  } else {
    r.grab_point = kept;
  }
  r.dragging = ptr.primary_down();
  // Taken from the button events, so a press and release within one frame still counts as
  // released.
  for (const tk::PointerButtonRecord& b : ptr.button_events())
    if (!b.pressed && b.button == tk::PointerButton::Primary) r.released = true;
  // The flag carries an Escape that another window received; see `cancel_foreign_drag_on_escape`.
  const bool* cancel = tkc.data().get<bool>(dock_cancel_flag_key(ctx.id));
  r.cancelled = (cancel != nullptr && *cancel) || native_move::escape_pressed(in);
  const tk::Modifiers m = in.modifiers();
  r.undock_modifier = m.ctrl || m.command || m.mac_cmd;
  if (target != nullptr) {
    r.target_tree = target->tree;
    r.from_tab_drag = target->origin == 1;
  }
  // Stored for the other windows to read and also set on the context for this one. A later call
  // for the same dock replaces it.
  tkc.data().insert(key, r);
  ctx.native_drag = r;
  return r;
}

std::optional<Point> advance_window_move(DockRenderCtx& ctx, tk::Context& tkc, tk::Frame& window,
                                         const FloatingTree& tree) {
  const tk::Id key = window_drag_key(ctx.id);
  const WindowDrag* stored = tkc.data().get<WindowDrag>(key);
  if (stored == nullptr || stored->tree != tree.id) return std::nullopt;
  // Works on a copy, because the entry is rewritten and removed under the same key further down.
  WindowDrag d = *stored;
  const std::optional<WindowCorners> corners = window_corners(window.info());
  const Point offset = corners ? corners->offset : Point{};
  // 2. The last pointer move of the frame gives the new target.
  bool changed = false;
  const std::vector<tk::Event>& events = tkc.input().events();
  // Searched from the back: the newest move wins and the older ones are skipped.
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    const auto* mv = std::get_if<tk::ev::PointerMoved>(&*it);
    if (mv == nullptr) continue;
    if (corners) {
      // Pointer positions are relative to the window, which itself moves. With the corner at (500,
      // 300), the grab at (40, 10) and the pointer at (55, 18), the target is (515, 308). Once the
      // window is there the pointer reads (40, 10) again, the result is the same target, and
      // nothing is sent.
      const Point t{mv->pos.x - d.grab.x + corners->inner.x, mv->pos.y - d.grab.y + corners->inner.y};
      if (!(t == d.target)) {
        d.target = t;
        changed = true;
        tkc.data().insert(key, d);
      }
    }
    break;
  }
  // 3. The report, with the window corner the pointer implies.
  std::optional<Point> position;
  if (auto latest = tkc.input().pointer().hover_pos(); latest && native_move::finite_point(*latest)) {
    // Chosen so that position plus pointer equals target plus grab, the pointer's place on the
    // screen. In the example above, (515, 308) + (40, 10) - (55, 18) gives (500, 300), the corner
    // the reading was relative to, even if the window has moved on since.
    position = Point{d.target.x + d.grab.x - latest->x, d.target.y + d.grab.y - latest->y};
  } else if (corners) {
    position = corners->inner;
  }
  // Published before the exits below, so the frame that cancels or ends the move is reported too.
  const NativeDragReport report = publish_drag_report(ctx, tkc, tree.id, position, &d);
  // 4. Cancelled: back to the start.
  if (report.cancelled) {
    native_move::send_outer_position(window, d.start, offset);
    ctx.moved_window_position = d.start;
    // Consumed after the report has read it, to keep the same press from triggering something else
    // in this window.
    tkc.input_mut().consume_key(tk::Modifiers::none(), tk::Key::Escape);
    tkc.data().remove<WindowDrag>(key);
    return position;
  }
  // 5. Lost focus ends the move where it is; a changed target moves the window.
  if (ctx.app_focus_lost) {
    // A target changed in this frame is not sent, and no drop is recorded.
    tkc.data().remove<WindowDrag>(key);
    return position;
  }
  if (changed) {
    native_move::send_outer_position(window, d.target, offset);
    ctx.moved_window_position = d.target;
  }
  if (report.dragging) return position;
  // 6. The end: back onto the monitors when the strip is out of reach.
  tkc.data().remove<WindowDrag>(key);
  if (const auto& inner = window.info().inner_rect) {
    const Rect limited = clamp_native_window_rect({d.target.x, d.target.y, inner->width(), inner->height()},
                                                 ctx.monitors);
    // The half-unit tolerance keeps rounding from causing a needless move: a correction of 0.3 is
    // ignored, one of 20 is sent.
    if (std::hypot(limited.x - d.target.x, limited.y - d.target.y) > 0.5f) {
      native_move::send_outer_position(window, {limited.x, limited.y}, offset);
      ctx.moved_window_position = Point{limited.x, limited.y};
    }
  }
  // Set only at an ordinary release, not after a cancel or lost focus. The drag still holds the
  // target from before the correction, which is where the pointer let go.
  ctx.native_drop = std::pair{d, report};
  return position;
}

void report_window_panel_drag(DockRenderCtx& ctx, tk::Context& tkc, tk::Frame& window, const FloatingTree& tree) {
  std::optional<Panel> dragged;
  // A panel drag takes precedence over a group drag. If the dragged panel belongs to another tree,
  // nothing is published, so the report of the window that owns the drag is not overwritten.
  if (const PanelDrag* pd = tkc.data().get<PanelDrag>(panel_drag_key(ctx.id))) {
    dragged = pd->panel;
  } else if (const DockDrag* dd = tkc.data().get<DockDrag>(dock_drag_key(ctx.id))) {
    dragged = dd->first;
  }
  if (!dragged || !native_move::tree_holds(tree, *dragged)) return;
  std::optional<Point> position;
  if (auto c = window_corners(window.info())) position = c->inner;
  // No window is moving here, so the report gets no target tree.
  const NativeDragReport r = publish_drag_report(ctx, tkc, tree.id, position, nullptr);
  if (r.cancelled) tkc.input_mut().consume_key(tk::Modifiers::none(), tk::Key::Escape);
}

void preview_drop_in_native_window(DockRenderCtx& ctx, tk::Ui& ui, const FloatingTree& tree,
                                   NativeWindowReport& report) {
  tk::Context& tkc = ui.ctx();
  const NativeDragReport* stored = tkc.data().get<NativeDragReport>(native_drag_report_key(ctx.id));
  // A release or cancel ends the preview at once, even though the report itself stays stored.
  if (stored == nullptr || !stored->dragging || stored->released || stored->cancelled) return;
  const NativeDragReport drag = *stored;
  // 1. Only for the window under the drag's pointer (a moving window is
  // not under its own pointer).
  WindowPointer where;
  where.window_pos = drag.position;
  where.pointer_pos = drag.grab_point;
  where.skip = drag.target_tree;
  const PointerWindow at = locate_pointer_window(ctx, where);
  if (at.kind != 1 || at.window != tree.id) return;
  // Must stay alive for all the drawing below; each return restores the context's own records.
  const WindowRecordsSwap swapped(ctx, report);
  const Layout& layout = ctx.drawn_layout();
  if (drag.target_tree) {
    // 2. A native window being moved onto this one.
    const WindowDrag* wd = tkc.data().get<WindowDrag>(window_drag_key(ctx.id));
    // The stored report can outlive the move it describes, so the drag is checked again, and then
    // that its tree is still in the layout.
    if (wd == nullptr || wd->tree != *drag.target_tree) return;
    const auto moving = std::find_if(layout.floating.begin(), layout.floating.end(),
                                     [&](const FloatingTree& t) { return t.id == *drag.target_tree; });
    if (moving == layout.floating.end()) return;
    const std::vector<Panel> panels = dock_tree_panels(moving->root);
    if (panels.empty()) return;
    // These switches hold for the one overlay call and are cleared right after it, so later
    // drawing does not inherit them. Asking to dock and tabbing are on only for a move that began
    // as a tab drag.
    ctx.docking_requested = drag.from_tab_drag;
    ctx.window_dock_enabled = true;
    ctx.window_tab_enabled = drag.from_tab_drag;
    const bool handled = draw_source_overlay(ctx, ui, native_window_source(*moving, panels), drag.undock_modifier,
                                             at.pos.x, at.pos.y);
    ctx.docking_requested = ctx.window_dock_enabled = ctx.window_tab_enabled = false;
    // Joined with the earlier value, so a drop already handled is not forgotten.
    ctx.drop_handled = ctx.drop_handled || handled;
    return;
  }
  if (const PanelDrag* pd = tkc.data().get<PanelDrag>(panel_drag_key(ctx.id))) {
    // 3. A single panel: its landing place, painted over the content.
    if (pd->undocking || drag.undock_modifier) return;
    const PanelDrag panel_drag = *pd;
    const std::optional<DropTarget> target = drop_preview_rect(ctx, panel_drag.panel, at.pos);
    draw_panel_overlay(ctx, overlay_painter(tkc, ctx.id), panel_drag, target, at.pos.x, at.pos.y);
    return;
  }
  if (const DockDrag* dd = tkc.data().get<DockDrag>(dock_drag_key(ctx.id))) {
    // 4. A group.
    const DragSource source = drag_source_of(*dd);
    const bool handled = draw_source_overlay(ctx, ui, source, drag.undock_modifier, at.pos.x, at.pos.y);
    ctx.drop_handled = ctx.drop_handled || handled;
  }
}

void cancel_foreign_drag_on_escape(DockRenderCtx& ctx, tk::Context& tkc, bool in_native_window, std::uint64_t tree) {
  const NativeDragReport* r = tkc.data().get<NativeDragReport>(native_drag_report_key(ctx.id));
  if (r == nullptr || !r->dragging) return;
  // True when the drag belongs to a window other than the one running. In the native window of
  // tree 7, a source of 3 or none counts, while 7 is left to that window's own handling; in the
  // main window any source tree counts.
  const bool elsewhere = in_native_window ? (!r->source_tree || *r->source_tree != tree) : r->source_tree.has_value();
  if (!elsewhere) return;
  // The key press reaches the window with the keyboard, which need not be the one dragging. The
  // flag passes it on, and `publish_drag_report` turns it into a cancel.
  if (tkc.input_mut().consume_key(tk::Modifiers::none(), tk::Key::Escape))
    tkc.data().insert(dock_cancel_flag_key(ctx.id), true);
}

}  // namespace vrell
