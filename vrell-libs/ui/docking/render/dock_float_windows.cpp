/*
 * Draws the floating windows and the flyout of an icon strip on toolkit layers, and turns what the
 * pointer does to them into operations on ctx.ops; the layout itself is only read. Floating
 * windows are handled back to front, each with its frame, title strip, tree and resize handles in
 * that order. A title drag is kept between frames as a DockDrag in the toolkit's data store, and
 * every frame derives the window's place from the drag's starting rectangle and the pointer's
 * travel. The flyout is placed beside its strip from the frame's request and closes when there is
 * no request.
 */
#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_helpers.hpp"
#include "vrell-libs/ui/docking/render/dock_iconic.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"

namespace vrell {

namespace {
// Scales the colour channels together with alpha, so 200 at an opacity of 0.75 becomes 150. The
// opacity has to lie between 0 and 1 for the product to fit a byte; the callers here pass 0.75 or
// 1.
Color32 faded(Color32 c, float opacity) {
  auto f = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * opacity)); };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

// A window is addressed by its first panel, and the operation carries position and size instead of
// corners: (10, 20) to (110, 70) becomes 10, 20, 100, 50.
DockOp window_rect_op(Panel first, const ScreenRect& r) {
  DockOp op = DockOp::simple(DockOpKind::SetFloatingRect, first);
  op.rect = {r.min_x, r.min_y, r.width(), r.height()};
  return op;
}

// Moved by (dx, dy) and kept inside the bounds (when usable).
ScreenRect moved_within(const ScreenRect& r, float dx, float dy, const ScreenRect& bounds) {
  return fit_rect_into({r.min_x + dx, r.min_y + dy, r.max_x + dx, r.max_y + dy}, bounds);
}
}  // namespace

// A height in the request overrides both the viewer's size and the content's height. The limits at
// the end apply in either case.
float flyout_height(const DockRenderCtx& ctx, const IconicFlyoutRequest& req, Panel panel) {
  float h = 0;
  if (req.height) {
    h = *req.height;
  } else {
    // The fallback, kept when there is no viewer or its size for the panel is missing, not finite
    // or not positive.
    h = 320.0f;
    if (ctx.viewer != nullptr)
      if (auto s = ctx.viewer->tab_floating_size(panel); s && std::isfinite((*s)[1]) && (*s)[1] > 0) h = (*s)[1];
    // Content that fits pulls the height down to what it needs plus the tab bar, but not below
    // 120. With a bar of 24, content of 200 turns 320 into 224, while content of 50 would give 74
    // and ends at 120.
    if (auto it = ctx.content_heights.find(panel); it != ctx.content_heights.end() && it->second.fits)
      h = std::fmax(std::fmin(h, it->second.height + ctx.style.tab_bar_height), 120.0f);
  }
  h = std::fmax(h, ctx.style.tab_bar_height + ctx.style.min_panel_size);
  // The column is applied last, so it wins over the minimum when it is shorter.
  return std::fmin(h, req.column.height());
}

ScreenRect flyout_rect_of(const DockRenderCtx& ctx, const IconicFlyoutRequest& req) {
  // req.active must be a valid index; draw_iconic_flyout checks it before calling.
  const Panel panel = req.panels[req.active];
  float w = req.flyout_width ? *req.flyout_width : req.column_width;
  // The screen's width is applied after the minimum panel size and wins on a very narrow screen.
  w = std::fmin(std::fmax(w, ctx.style.min_panel_size), ctx.screen_rect.width());
  const float h = flyout_height(ctx, req, panel);
  // Beside the icon strip, on the side away from the screen edge, so that
  // the strip's icons stay reachable while the flyout is open.
  float x0 = req.side == Side::Start ? req.column.max_x : req.column.min_x - w;
  // Starts level with the icon and moves up as far as needed to end inside the column. In a column
  // from 0 to 600, a flyout 320 high for an icon at 400 starts at 280.
  float y0 = std::fmax(std::fmin(req.anchor.min_y, req.column.max_y - h), req.column.min_y);
  auto cap = [](float v) { return std::clamp(v, -kMaxExtent, kMaxExtent); };
  return {cap(x0), cap(y0), cap(x0 + w), cap(y0 + h)};
}

void draw_iconic_flyout(DockRenderCtx& ctx, tk::Ui& parent) {
  tk::Context& tkc = parent.ctx();
  const tk::Id fid = iconic_flyout_id(ctx.id);
  if (!ctx.flyout_request) {
    close_iconic_flyout(tkc, ctx.id);
    return;
  }
  const IconicFlyoutRequest& req = *ctx.flyout_request;
  if (req.active >= req.panels.size()) return;
  const Panel panel = req.panels[req.active];
  const ScreenRect rect = flyout_rect_of(ctx, req);
  // A primary press outside the rectangle closes the flyout before anything is drawn or queued for
  // it in this frame. Without a known pointer position it stays open.
  if (ctx.flyout_auto_close && tkc.input().pointer().button_pressed(tk::PointerButton::Primary)) {
    auto p = tkc.input().pointer().interact_pos();
    if (p && !contains(rect, {p->x, p->y})) {
      close_iconic_flyout(tkc, ctx.id);
      return;
    }
  }
  const tk::LayerId layer{tk::Order::Middle, fid};
  tkc.set_layer_area(layer, to_tk(rect));
  tk::Ui ui(tkc, layer, fid, to_tk(rect));
  ui.painter().rect_filled(to_tk(rect), tk::CornerRadius{}, ctx.style.window_fill);
  const ScreenRect bar{rect.min_x, rect.min_y, rect.max_x, std::fmin(rect.min_y + ctx.style.tab_bar_height, rect.max_y)};
  draw_tab_bar(ctx, ui, req.panels, req.active, false, bar, TabGroupHost{1, {}});
  draw_panel_body(ctx, ui, panel, {rect.min_x, bar.max_y, rect.max_x, rect.max_y});
  // The frame resizes the flyout shared by the whole group, so one panel that refuses to move
  // takes the handles away for all.
  const bool movable =
      std::all_of(req.panels.begin(), req.panels.end(), [&](Panel p) { return ctx.panel_rules(p).movable; });
  if (movable) {
    ResizeFrame f;
    f.min_size = {ctx.style.min_panel_size, ctx.style.tab_bar_height + ctx.style.min_panel_size};
    f.max_size = {kMaxExtent, kMaxExtent};
    f.label = ctx.style.resize_window_label;
    f.base_id = fid;
    const ResizeHandlesResult res = show_resize_handles(ui, f, rect, ctx.screen_rect, ctx.style.accent_color);
    for (const tk::Response& r : res.responses) remember_dock_widget_id(ctx, tkc, r.id.value());
    if (res.changed) {
      // Height and width go out as separate operations, each only when it really changed. Pulling
      // a side edge thus does not also record a height that was merely derived from content or
      // defaults.
      if (res.rect.height() != rect.height()) {
        DockOp op = DockOp::simple(DockOpKind::SetPanelHeight, panel);
        op.value = res.rect.height();
        ctx.ops.push_back(op);
      }
      if (!(res.rect.width() == rect.width())) {
        DockOp op = DockOp::simple(DockOpKind::SetGroupFlyoutWidth, panel);
        op.value = res.rect.width();
        ctx.ops.push_back(op);
      }
    }
  }
  if (ctx.style.window_stroke.width > 0)
    ui.painter().rect_stroke(to_tk(rect), tk::CornerRadius{}, ctx.style.window_stroke, tk::StrokeKind::Inside);
  // Set only once the flyout has been drawn; the early returns above do not touch it.
  ctx.flyout_rect = rect;
}

void draw_floating_windows(DockRenderCtx& ctx, tk::Ui& parent) {
  tk::Context& tkc = parent.ctx();
  const Layout& layout = ctx.drawn_layout();
  const tk::Id base = tk::Id::from_raw(ctx.id);
  // Back to front in the toolkit's layer order; windows it does not know
  // yet come last, in the layout's order.
  const std::vector<tk::Id>& order = tkc.layer_order(tk::Order::Middle);
  // Indices are sorted instead of trees, because native_shown is looked up by a tree's position in
  // the layout.
  std::vector<std::size_t> sorted(layout.floating.size());  // tree indices
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    return floating_order(layout.floating[a], layout.floating[b], order, ctx.id);
  });
  for (std::size_t index : sorted) {
    // native_shown may be shorter than the list of windows; those beyond its end are drawn here.
    if (index < ctx.native_shown.size() && ctx.native_shown[index]) continue;  // in an OS window
    const FloatingTree& tree = layout.floating[index];
    std::vector<Panel> panels;
    tree.root.collect_panels(panels);
    // front() below needs at least one panel, and a rectangle that is not finite or has no area
    // cannot be drawn.
    if (panels.empty() || !floating_rect_valid(tree.rect)) continue;
    const Panel first = panels.front();
    // The window's ids come from its first panel and not from its index, so they survive a change
    // in the order of the windows. Adding one keeps the salt above zero for a panel with value 0.
    const std::uint64_t salt = static_cast<std::uint64_t>(first) + 1;
    const ScreenRect outer = floating_outer_rect(ctx, tree);
    const float hh = floating_header_height(ctx, tree);
    const ScreenRect content{outer.min_x, std::fmin(outer.min_y + hh, outer.max_y), outer.max_x, outer.max_y};
    const tk::LayerId layer{tk::Order::Middle, floating_area_id(ctx.id, first)};
    if (ctx.raise_panel && std::find(panels.begin(), panels.end(), *ctx.raise_panel) != panels.end())
      tkc.move_to_top(layer);
    // A press on the window brings it to the front, as for any toolkit window.
    for (const tk::PointerButtonRecord& b : tkc.input().pointer().button_events())
      if (b.pressed && contains(outer, {b.pos.x, b.pos.y}) && tkc.layer_id_at(b.pos) == layer) tkc.move_to_top(layer);
    // Movable unless a panel refuses (a locked workspace refuses for all).
    bool movable = true;
    if (ctx.locked) {
      (void)ctx.viewer->tab_rules(first);
      movable = false;
    } else {
      for (Panel p : panels)
        if (!ctx.panel_rules(p).movable) {
          movable = false;
          break;
        }
    }
    const bool closable = ctx.style.window_close_button && !ctx.locked &&
                          std::all_of(panels.begin(), panels.end(), [&](Panel p) { return ctx.panel_rules(p).closable; });
    const tk::Id strip_id = base.with("move-group").with(salt);
    const DockDrag* drag = tkc.data().get<DockDrag>(dock_drag_key(ctx.id));
    // A stored drag alone is not enough: it must be a window drag, belong to this window, and the
    // toolkit must still report this strip as the dragged widget.
    const bool dragged_now = drag != nullptr && drag->kind == 0 && drag->first == first && tkc.dragged_id() == strip_id;
    const float opacity = dragged_now ? 0.75f : 1.0f;
    ctx.window_opacity.emplace_back(first, opacity);

    tkc.set_layer_area(layer, to_tk(outer));
    tk::Ui ui(tkc, layer, layer.id, to_tk(outer));
    const tk::Painter painter = ui.painter();
    painter.rect(to_tk(outer), tk::CornerRadius{}, faded(ctx.style.window_fill, opacity),
                 Stroke{ctx.style.window_stroke.width, faded(ctx.style.window_stroke.color, opacity)},
                 tk::StrokeKind::Outside);
    // The title strip.
    TabStripRequest req;
    req.title = WidgetText{std::string(ctx.viewer->tab_title(first))};
    req.id = strip_id;
    req.hover_text = ctx.style.move_window_label;
    if (closable) req.close_label = ctx.style.close_window_label;
    req.draggable = movable;
    const ScreenRect strip{outer.min_x, outer.min_y, outer.max_x, content.min_y};
    TabStripResult title = draw_tab(req, ui, strip, TabVisuals::of(ctx.style));
    remember_dock_widget_id(ctx, tkc, strip_id.value());
    if (title.close) remember_dock_widget_id(ctx, tkc, title.close->id.value());
    // Title interactions.
    const tk::PointerState& ptr = tkc.input().pointer();
    if (movable && title.strip.drag_started) {
      if (auto origin = ptr.press_origin()) {
        DockDrag d;
        d.panels = panels;
        d.origin = {origin->x, origin->y};
        d.size = {outer.width(), outer.height()};
        // The offset of the press inside the window: a press at (130, 60) on a window at (100, 50)
        // gives (30, 10).
        d.grab = {origin->x - outer.min_x, origin->y - outer.min_y};
        d.source = outer;
        d.kind = 0;
        d.first = first;
        d.dock = ctx.id;
        tkc.data().insert(dock_drag_key(ctx.id), d);
        // Fetched again after the insert, since the earlier pointer may be null or refer to the
        // replaced record. The move below can then act in the same frame.
        drag = tkc.data().get<DockDrag>(dock_drag_key(ctx.id));
      }
    }
    if (movable && drag != nullptr && drag->kind == 0 && drag->first == first && ptr.primary_down()) {
      if (auto pos = ptr.interact_pos()) {
        // Always measured from the start of the drag, not from the last frame, so rounding and
        // clamping at the screen edge do not add up. A window that began at x 100 with the press
        // at 130 sits at 120 once the pointer reaches 150.
        const ScreenRect moved =
            moved_within(drag->source, pos->x - drag->origin.x, pos->y - drag->origin.y, ctx.screen_rect);
        // A pointer at rest queues nothing.
        if (!(moved == outer)) ctx.ops.push_back(window_rect_op(first, moved));
      }
    }
    if (title.strip.double_clicked_by(tk::PointerButton::Primary)) {
      DockOp op = DockOp::simple(DockOpKind::SetMinimized, first);
      op.flag = !tree.minimized;
      ctx.ops.push_back(op);
    }
    if (title.close &&
        (title.close->primary_clicked() ||
         (title.close->hovered && ptr.button_clicked(tk::PointerButton::Primary))))
      ctx.ops.push_back(DockOp::simple(DockOpKind::CloseWindow, first));
    // The tree.
    draw_floating_tree(ctx, ui, tree, content, outer);
    // The resize frame.
    if (movable && !tree.minimized) {
      SizeLimits lim = node_size_limits(tree.root, ctx.style, *ctx.viewer);
      ResizeFrame f;
      // The tree's limits leave out the header, while the frame encloses the whole window, so the
      // header is added to both heights: a minimum of 80 with a header of 24 becomes 104.
      f.min_size = {lim.min_w, lim.min_h + hh};
      f.max_size = {std::fmin(lim.max_w, kMaxExtent), std::fmin(lim.max_h + hh, kMaxExtent)};
      f.label = ctx.style.resize_window_label;
      f.base_id = base.with("floating-resize").with(salt);
      f.has_drag_bar = true;
      const ResizeHandlesResult res = show_resize_handles(ui, f, outer, ctx.screen_rect, ctx.style.accent_color);
      for (const tk::Response& r : res.responses) remember_dock_widget_id(ctx, tkc, r.id.value());
      if (res.changed) ctx.ops.push_back(window_rect_op(first, res.rect));
    }
  }
}

}  // namespace vrell
