#include <algorithm>
#include <array>
#include <cmath>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_drops.hpp"
#include "vrell-libs/ui/docking/render/dock_overlays.hpp"
#include "vrell-libs/ui/docking/render/dock_services.hpp"
#include "vrell-libs/ui/docking/render/dock_targets.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"
#include "vrell-libs/ui/docking/render/native_window.hpp"

namespace vrell {

namespace dock_drag_machine_detail {

// A release nearer than this to the press is a click.
constexpr float kDropTravel = 2.0f;

struct OverlayShown {
  bool on = false;
};
tk::Id overlay_shown_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("overlay-shown"); }

bool in_blocked(const DockRenderCtx& ctx, Point p) {
  return std::any_of(ctx.blocked_rects.begin(), ctx.blocked_rects.end(),
                     [&](const ScreenRect& r) { return usable(r) && contains(r, p); });
}

bool inside(const ScreenRect& r, Point p) { return usable(r) && contains(r, p); }

float travel(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

DragSource source_of(const DockDrag& d) { return drag_source_of(d); }

Rect rect_of(const ScreenRect& r) { return {r.min_x, r.min_y, r.width(), r.height()}; }

// A drag cancelled by Escape or a lost focus stays cancelled until the
// button is let go: the toolkit would otherwise start it again from the
// same press.
struct DragCancelled {
  bool on = true;
};
tk::Id cancelled_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("drag-cancelled"); }

void cancel_drags(DockRenderCtx& ctx, tk::Context& tkc) {
  clear_dock_memory(tkc, ctx.id);
  tkc.data().insert(cancelled_key(ctx.id), DragCancelled{});
}

// While cancelled, a drag that starts again is undone at once.
bool still_cancelled(DockRenderCtx& ctx, tk::Context& tkc) {
  auto& data = tkc.data();
  if (data.get<DragCancelled>(cancelled_key(ctx.id)) == nullptr) return false;
  if (!tkc.input().pointer().primary_down()) {
    data.remove<DragCancelled>(cancelled_key(ctx.id));
    return false;
  }
  if (const DockDrag* d = data.get<DockDrag>(dock_drag_key(ctx.id)); d != nullptr && d->kind == 0) {
    DockOp back = DockOp::simple(DockOpKind::SetFloatingRect, d->first);
    back.rect = rect_of(d->source);
    ctx.ops.push_back(back);
  }
  clear_dock_memory(tkc, ctx.id);
  return true;
}

// A dragged floating window, tab group or dock column; true when its
// overlay was drawn.
bool advance_source_drag(DockRenderCtx& ctx, tk::Ui& ui) {
  tk::Context& tkc = ui.ctx();
  auto& data = tkc.data();
  const DockDrag* record = data.get<DockDrag>(dock_drag_key(ctx.id));
  if (record == nullptr) return false;
  const DragSource source = source_of(*record);
  const Layout& layout = ctx.drawn_layout();
  // 1. A locked workspace, a panel gone or one that may not move ends it.
  bool cancel = source.carried.empty();
  if (ctx.locked) {
    (void)ctx.viewer->tab_rules(source.panel);
    cancel = true;
  }
  for (Panel p : source.carried)
    if (cancel || !layout.contains_panel(p) || !ctx.panel_rules(p).movable) {
      cancel = true;
      break;
    }
  if (cancel) {
    data.remove<DockDrag>(dock_drag_key(ctx.id));
    return false;
  }
  // 2-4. The pointer; Escape or a lost focus put things back.
  const DockInputSnapshot in = dock_input_snapshot(tkc);
  if (in.escape_pressed || !in.focus_kept) {
    cancel_drags(ctx, tkc);
    if (source.kind == 0) {
      DockOp back = DockOp::simple(DockOpKind::SetFloatingRect, source.panel);
      back.rect = rect_of(source.source_rect);
      ctx.ops.push_back(back);
    }
    return false;
  }
  if (!in.pointer_known) {
    if (!in.primary_down) data.remove<DockDrag>(dock_drag_key(ctx.id));
    return false;
  }
  const Point at = in.pointer;
  const bool off_screen = !inside(ctx.screen_rect, at);
  // 5. While held: the viewer's own feedback, else the overlay.
  if (in.primary_down) {
    if (in_blocked(ctx, at)) return false;
    if (show_drop_feedback(ctx, tkc, source.panel, source.grab_point, at.x, at.y, std::nullopt, false)) return false;
    ctx.overlay_panel = source.panel;
    const bool drawn = draw_source_overlay(ctx, ui, source, off_screen, at.x, at.y);
    return drawn;
  }
  // 6. Released: at most one operation.
  clear_dock_memory(tkc, ctx.id);
  if (in_blocked(ctx, at)) return false;
  if (ctx.viewer->drop_preview(ctx.style, DragState{source.panel, source.grab_point})) return false;
  queue_drop_on_release(ctx, source, in.undock_modifier, at);
  return false;
}

// A native dock window moved over the main window's dock area shows where
// it would dock: it may go beside and into docked groups, as its release
// lets it. True when the overlay was drawn.
bool advance_native_window_overlay(DockRenderCtx& ctx, tk::Ui& ui) {
  auto& data = ui.ctx().data();
  // The window's own frame may not have run this frame: its last report.
  const NativeDragReport* report =
      ctx.native_drag ? &*ctx.native_drag : data.get<NativeDragReport>(native_drag_report_key(ctx.id));
  if (report == nullptr || !report->dragging || report->released || report->cancelled) return false;
  const WindowDrag* drag = data.get<WindowDrag>(window_drag_key(ctx.id));
  if (drag == nullptr || report->target_tree != drag->tree) return false;
  const auto over = native_window_over_dock(ctx, *drag, *report);
  if (!over) return false;
  const auto& [source, at] = *over;
  ctx.window_dock_enabled = ctx.window_tab_enabled = true;
  const bool drawn = !in_blocked(ctx, at) && draw_source_overlay(ctx, ui, source, false, at.x, at.y);
  ctx.window_dock_enabled = ctx.window_tab_enabled = false;
  if (drawn) ctx.overlay_panel = source.panel;
  return drawn;
}

// A single panel dragged out of its group; true when its overlay was drawn.
bool advance_panel_drag(DockRenderCtx& ctx, tk::Ui& ui) {
  tk::Context& tkc = ui.ctx();
  auto& data = tkc.data();
  const PanelDrag* record = data.get<PanelDrag>(panel_drag_key(ctx.id));
  if (record == nullptr) return false;
  const PanelDrag drag = *record;
  const Panel p = drag.panel;
  const Layout& layout = ctx.drawn_layout();
  const DockInputSnapshot in = dock_input_snapshot(tkc);
  const bool ends = !in.primary_down;
  if (!layout.contains_panel(p) || (ends && !in.primary_released && !in.undock_modifier)) {
    clear_dock_memory(tkc, ctx.id);
    return false;
  }
  // Held Ctrl keeps a drag whose release was not seen; it ends on a release.
  if (ends && !in.primary_released) return false;
  if (in.escape_pressed || !in.focus_kept) {
    cancel_drags(ctx, tkc);
    return false;
  }
  if (!in.pointer_known) {
    if (ends) clear_dock_memory(tkc, ctx.id);
    return false;
  }
  const Point at = in.pointer;
  if (in_blocked(ctx, at)) {
    if (ends) clear_dock_memory(tkc, ctx.id);
    return false;
  }
  const bool in_area = inside(ctx.dock_rect, at);
  // The floating wish: off the screen or the dock area, or (with floating
  // by drag) still over its own tab while it sits in a floating window.
  const std::optional<PanelAddress> place = layout.find_panel(p);
  const bool in_window = place && place->kind == PanelAddress::Kind::FloatingNode;
  const bool wish = !inside(ctx.screen_rect, at) || !in_area ||
                    (ctx.style.float_by_drag && in_window && inside(drag.source, at));
  const PanelRules rules = ctx.panel_rules(p);
  const bool undock = in.undock_modifier || drag.undocking;
  std::optional<ScreenRect> float_rect;
  if (rules.floatable && !ctx.locked && (wish || undock)) float_rect = torn_off_window_rect(ctx, drag, at);
  if (show_drop_feedback(ctx, tkc, p, drag.press, at.x, at.y, std::nullopt, ends)) {
    if (ends) clear_dock_memory(tkc, ctx.id);
    return false;
  }
  std::optional<DropTarget> target;
  if (!undock) {
    if (!in_area) {
      target = drop_preview_rect(ctx, p, at);
    } else {
      const ColumnDropResult column = panel_column_drop(ctx, p, at);
      if (!column.none()) {
        if (!ends) {
          const tk::Painter painter = overlay_painter(tkc, ctx.id);
          if (column.op) {
            const std::array<Panel, 1> one{p};
            paint_column_drop_marker(ctx, painter, *column.op, one, column.zone);
          }
          draw_undock_hint(ctx, tkc, at.x, at.y);
          ctx.overlay_panel = p;
          return true;
        }
        clear_dock_memory(tkc, ctx.id);
        if (column.op && travel(drag.press, at) >= kDropTravel) {
          ctx.ops.push_back(*column.op);
          ctx.acted_panel = p;
        }
        return false;
      }
      target = drop_preview_rect(ctx, p, at);
    }
  }
  if (!ends) {
    ctx.overlay_panel = p;
    const tk::Painter painter = overlay_painter(tkc, ctx.id);
    draw_panel_overlay(ctx, painter, drag, target, at.x, at.y);
    if (!target && float_rect) painter.rect_stroke(to_tk(*float_rect), tk::CornerRadius{}, Stroke{2.0f, ctx.style.accent_color});
    return true;
  }
  // Released.
  clear_dock_memory(tkc, ctx.id);
  if (travel(drag.press, at) < kDropTravel) return false;
  std::optional<DockOp> op;
  if (target && !target->no_op) {
    op = DockOp::move_panel(p, target->location, target->target_panel);
  } else if (float_rect && (!target || !in_area)) {
    op = DockOp::float_panel(p, rect_of(*float_rect));
  }
  queue_drag_result(ctx, std::move(op), p);
  return false;
}

}  // namespace dock_drag_machine_detail

bool advance_dock_drags(DockRenderCtx& ctx, tk::Ui& ui) {
  using namespace dock_drag_machine_detail;
  if (ctx.viewer == nullptr) return false;
  tk::Context& tkc = ui.ctx();
  if (still_cancelled(ctx, tkc)) return false;
  bool shown = advance_native_window_overlay(ctx, ui);
  shown = advance_source_drag(ctx, ui) || shown;
  shown = advance_panel_drag(ctx, ui) || shown;
  auto& data = tkc.data();
  if (!shown && data.get<DockDrag>(dock_drag_key(ctx.id)) == nullptr &&
      data.get<PanelDrag>(panel_drag_key(ctx.id)) == nullptr)
    data.remove<OverlayShown>(overlay_shown_key(ctx.id));
  else
    data.insert(overlay_shown_key(ctx.id), OverlayShown{shown});
  return shown;
}

}  // namespace vrell
