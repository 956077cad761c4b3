// One native dock window: its content (title strip with the close button,
// the tree, the blocked state) and the keeping in step of the OS window and
// the tree's stored window rectangle.
#include <algorithm>
#include <cmath>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"
#include "vrell-libs/ui/docking/render/body_drag.hpp"
#include "vrell-libs/ui/docking/render/native_edges.hpp"
#include "vrell-libs/ui/docking/render/native_input.hpp"
#include "vrell-libs/toolkit/widgets/text_focus.hpp"
#include "vrell-libs/ui/docking/render/native_window.hpp"

namespace vrell {

namespace native_window {

bool all_grant(DockRenderCtx& ctx, const std::vector<Panel>& panels, bool PanelRules::*flag) {
  return std::all_of(panels.begin(), panels.end(), [&](Panel p) { return ctx.panel_rules(p).*flag; });
}

// Movable: every panel grants it and the workspace is not locked (the
// first panel's rules are still asked); a tree without panels is movable.
bool tree_movable(DockRenderCtx& ctx, const std::vector<Panel>& panels) {
  if (panels.empty()) return true;
  if (ctx.locked) {
    (void)ctx.viewer->tab_rules(panels.front());
    return false;
  }
  return all_grant(ctx, panels, &PanelRules::movable);
}

bool is_keyboard_event(const tk::Event& e) {
  return std::holds_alternative<tk::ev::Key>(e) || std::holds_alternative<tk::ev::Text>(e) ||
         std::holds_alternative<tk::ev::Copy>(e) || std::holds_alternative<tk::ev::Cut>(e) ||
         std::holds_alternative<tk::ev::Paste>(e);
}

void draw_blocked_overlay(DockRenderCtx& ctx, tk::Ui& ui, tk::Id id, const ScreenRect& area) {
  tk::Ui child = ui.child_in(to_tk(area), tk::Layout::top_down());
  child.painter().rect_filled(to_tk(area), tk::CornerRadius{}, ctx.style.dim_fill);
  (void)child.interact(to_tk(area), id.with("cover"), tk::Sense::click_and_drag());
}

std::optional<Rect> inner_rect_of(const tk::ViewportInfo& info) {
  if (!info.inner_rect || !info.outer_rect) return std::nullopt;
  const tk::Rect& r = *info.inner_rect;
  const tk::Vec2 o = info.outer_rect->min;
  if (!std::isfinite(r.min.x) || !std::isfinite(r.min.y) || !std::isfinite(o.x) || !std::isfinite(o.y) ||
      !std::isfinite(r.width()) || !std::isfinite(r.height()))
    return std::nullopt;
  const auto lim = [](float v) { return std::fmin(std::fmax(v, -100000.0f), 100000.0f); };
  return Rect{lim(r.min.x), lim(r.min.y), lim(r.width()), lim(r.height())};
}

std::optional<std::array<float, 2>> monitor_size_of(const tk::Frame& window) {
  const std::string& name = window.info().monitor;
  if (name.empty()) return std::nullopt;
  for (const tk::MonitorInfo& m : window.monitors())
    if (m.name == name) return std::array<float, 2>{m.rect.width(), m.rect.height()};
  return std::nullopt;
}

// Whether the widget holding the keyboard focus was drawn in the window
// being drawn (focus is shared by all windows of the context).
bool focus_in_this_window(tk::Context& tkc) {
  const tk::Id focused = tkc.focused();
  return !focused.is_null() && tkc.widget_rect(focused).has_value();
}

// The files over and dropped on the window, for the panel under the
// pointer (else the title panel); one record per window viewport.
void record_file_drops(DockRenderCtx& ctx, tk::Context& tkc, const tk::Frame& window, const FloatingTree& tree,
                       tk::ViewportId viewport) {
  const std::vector<tk::DroppedFile>& files = window.dropped_files();
  // The shell reports no files that are only hovered.
  if (files.empty()) return;
  std::optional<Panel> target = ctx.hovered_panel;
  if (!target) target = tree_lead_panel(tree.root);
  if (!target) return;
  std::optional<Point> pointer;
  if (auto p = tkc.input().pointer().hover_pos()) pointer = Point{p->x, p->y};
  auto it = std::find_if(ctx.native_file_drops.begin(), ctx.native_file_drops.end(),
                         [&](const NativeFileDrop& d) { return d.viewport == viewport.value; });
  if (it == ctx.native_file_drops.end()) {
    ctx.native_file_drops.push_back({{}, {}, viewport.value, tree.id, pointer, *target});
    it = std::prev(ctx.native_file_drops.end());
  } else {
    it->target = *target;
    it->pointer = pointer;
    it->hovered.clear();
  }
  for (const tk::DroppedFile& f : files) it->dropped.push_back(f.path);
}

template <class T>
void move_tail(std::vector<T>& from, std::size_t start, std::vector<T>& to) {
  if (start >= from.size()) return;
  to.insert(to.end(), std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(start)),
            std::make_move_iterator(from.end()));
  from.resize(start);
}

}  // namespace native_window

ScreenRect native_close_button_rect(float x1, float y0) { return {x1 - 25.0f, y0, x1 - 7.0f, y0 + 18.0f}; }
ScreenRect native_close_icon_rect(float x1, float y0) { return {x1 - 20.5f, y0 + 4.5f, x1 - 11.5f, y0 + 13.5f}; }

NativeWindowReport show_native_panel_window(const NativeWindowRequest& request, tk::Ui& ui, NativeWindowClass cls) {
  using namespace native_window;
  DockRenderCtx& ctx = request.ctx;
  const FloatingTree& tree = request.tree;
  tk::Context& tkc = ui.ctx();
  const bool own = cls == NativeWindowClass::Own && request.window != nullptr;
  const tk::Id base = tk::Id::from_raw(ctx.id);
  const ScreenRect area = to_screen(ui.max_rect());
  // 2. A blocked window keeps its key releases for the application and
  // reacts to nothing else: its input of this frame is forgotten, but for
  // the focus changes and input-method reset notices, which the toolkit
  // must still see.
  std::vector<tk::Event> pending;
  if (own && ctx.blocked()) {
    std::vector<tk::Event> kept = tkc.input().events();
    for (const tk::Event& e : kept)
      if (const auto* k = std::get_if<tk::ev::Key>(&e); k != nullptr && !k->pressed) pending.push_back(e);
    keep_focus_events(kept);
    tkc.input_mut().reset_frame_input();
    tkc.input_mut().events_mut() = std::move(kept);
  }
  // 3. Background.
  ui.painter().rect_filled(to_tk(area), tk::CornerRadius{}, ctx.style.window_fill);
  // 4-9. The title strip.
  const std::vector<Panel> panels = dock_tree_panels(tree.root);
  std::vector<ScreenRect> buttons;
  const float strip_h = std::isnan(area.height()) ? kNativeStripHeight : std::fmin(area.height(), kNativeStripHeight);
  if (!panels.empty()) {
    const ScreenRect strip{area.min_x, area.min_y, area.max_x, area.min_y + strip_h};
    ui.painter().rect_filled(to_tk(strip), tk::CornerRadius{}, ctx.style.tab_bar_fill);
    const bool movable = tree_movable(ctx, panels);
    const bool closable = ctx.style.window_close_button && !ctx.locked && all_grant(ctx, panels, &PanelRules::closable);
    TabStripRequest req;
    req.id = base.with("native-bar").with(tree.id);
    req.hover_text = ctx.style.move_window_label;
    if (closable) {
      req.close_label = ctx.style.close_window_label;
      ScreenRect button = native_close_button_rect(strip.max_x, strip.min_y);
      ScreenRect icon = native_close_icon_rect(strip.max_x, strip.min_y);
      if (ctx.style.right_to_left) {
        const float m = strip.min_x + strip.max_x;
        button = {m - button.max_x, button.min_y, m - button.min_x, button.max_y};
        icon = {m - icon.max_x, icon.min_y, m - icon.min_x, icon.max_y};
      }
      req.close_geometry = std::pair{button, icon};
    }
    req.draggable = movable;
    const TabStripResult title = draw_tab(req, ui, strip, TabVisuals::of(ctx.style));
    remember_dock_widget_id(ctx, tkc, req.id.value());
    if (title.close) {
      remember_dock_widget_id(ctx, tkc, title.close->id.value());
      if (title.close->primary_clicked()) ctx.ops.push_back(DockOp::simple(DockOpKind::CloseWindow, panels.front()));
      buttons.push_back(to_screen(title.close->rect));
    }
    if (own && movable && title.strip.drag_started) begin_window_move(ctx, tkc, *request.window, tree.id, 0);
  }
  // 10-11. The tree below the strip.
  const float content_top = std::isnan(area.max_y) ? area.min_y + kNativeStripHeight
                                                   : std::fmin(area.min_y + kNativeStripHeight, area.max_y);
  const ScreenRect content{area.min_x, content_top, area.max_x, area.max_y};
  ctx.hovered_panel.reset();
  draw_floating_tree(ctx, ui, tree, content, area);
  // 12. Editing shortcuts typed in the main window while this window has
  // the OS focus reach a text field being edited here (next frame's hook).
  if (own) {
    ctx.viewer->after_native_window(ui);
    if (!ctx.blocked() && tk::text_field_has_focus(tkc) && focus_in_this_window(tkc)) {
      const NativeDockInputRef input = native_dock_input_state(tkc);
      std::lock_guard lock(input->mutex);
      input->state.text_focus.insert(request.viewport.value);
    }
  }
  // 13.
  if (ctx.widget_id_set.contains(tkc.dragged_id().value())) ctx.native_widget_dragged = true;
  if (read_dock_debug_close())
    for (const ScreenRect& b : buttons)
      ui.painter().rect_stroke(to_tk(b), tk::CornerRadius{}, tk::Stroke{1.0f, Color32{255, 0, 0, 255}},
                               tk::StrokeKind::Inside);
  // 14. Embedded: drawn, nothing to report.
  if (!own) return NativeWindowReport{};
  tk::Frame& window = *request.window;
  // 15. Resize edges.
  if (tree_movable(ctx, panels))
    show_native_window_edges(ui, window, base.with("native-edges").with(tree.id), area, buttons);
  // 16. The records drawn here belong to this window.
  NativeWindowReport report;
  report.has_lists = true;
  move_tail(ctx.regions, request.targets_start, report.targets);
  move_tail(ctx.drop_zones, request.columns_start, report.column_records);
  move_tail(ctx.drawn_trees, request.trees_start, report.drawn_trees);
  // 17. Window moves.
  std::optional<Point> moved_position;
  bool advanced = false;
  convert_tab_drag_to_window_move(ctx, tkc, window, tree);
  cancel_foreign_drag_on_escape(ctx, tkc, true, tree.id);
  if (const WindowDrag* d = tkc.data().get<WindowDrag>(window_drag_key(ctx.id)); d != nullptr && d->tree == tree.id) {
    moved_position = advance_window_move(ctx, tkc, window, tree);
    advanced = true;
  } else {
    report_window_panel_drag(ctx, tkc, window, tree);
  }
  if (ctx.blocked()) {
    // 18. A blocked window offers no drop targets and hands its key
    // releases on.
    report.targets.clear();
    report.column_records.clear();
    report.drawn_trees.clear();
    draw_blocked_overlay(ctx, ui, base.with("native-blocked").with(tree.id), area);
    if (!pending.empty()) {
      ctx.forwarded_modifiers = tkc.input().modifiers();
      ctx.forwarded_events.insert(ctx.forwarded_events.end(), pending.begin(), pending.end());
    }
  } else {
    // 19.
    preview_drop_in_native_window(ctx, ui, tree, report);
    update_native_body_drag(ctx, tkc, 1, tree.id);
  }
  if (!ctx.blocked() && !focus_in_this_window(tkc)) {
    // 19. Keys nobody here takes go to the application too.
    bool any = false;
    for (const tk::Event& e : tkc.input().events())
      if (is_keyboard_event(e)) {
        ctx.forwarded_events.push_back(e);
        any = true;
      }
    if (any) ctx.forwarded_modifiers = tkc.input().modifiers();
  }
  // 20. Files dropped on the window.
  record_file_drops(ctx, tkc, window, tree, request.viewport);
  // The hook of the next input pass routes body drags by where the window is.
  note_native_viewport_info(tkc, window.info());
  // 21. The report.
  report.tree = tree.id;
  report.content = area;
  const tk::ViewportInfo& info = window.info();
  const std::optional<WindowCorners> corners = window_corners(info);
  if (advanced) {
    report.window_position = moved_position;
  } else if (corners) {
    report.window_position = corners->inner;
  }
  if (corners) report.frame_offset = corners->offset;
  report.window_rect = inner_rect_of(info);
  report.monitor_size = monitor_size_of(window);
  report.close_requested = info.close_requested;
  return report;
}

}  // namespace vrell
