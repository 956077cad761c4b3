// Tabs, title strips, the divider handle and the group drag handles.
#include <algorithm>
#include <cmath>

#include "vrell-libs/toolkit/core/constants.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_helpers.hpp"

namespace vrell {

namespace dock_tabs {

// Pointer focus of a tab: set by a press or click, so that no focus
// outline shows until the keyboard moves the focus.
struct PointerFocus {};
// When a click last expanded a collapsed group.
struct ExpandTime {
  double time = 0;
};
// A primary press on a tab, until it has travelled far enough to start a
// panel drag (then `pending` is empty until the button is released).
struct TabPressState {
  std::optional<PendingTabPress> pending;
};

// draw_bar_tab asks this before it reads PointerFocus, so the press of Tab or an arrow key brings
// the focus outline back in the same frame.
bool frame_has_nav_key(const tk::Context& ctx) {
  const tk::InputState& in = ctx.input();
  return in.key_pressed(tk::Key::Tab) || in.key_pressed(tk::Key::ArrowLeft) || in.key_pressed(tk::Key::ArrowRight) ||
         in.key_pressed(tk::Key::ArrowUp) || in.key_pressed(tk::Key::ArrowDown);
}

// Counts a press of any pointer button and ignores releases. tab_bar_drag_handle leaves keyboard
// mode on it.
bool frame_has_press(const tk::Context& ctx) {
  for (const tk::PointerButtonRecord& r : ctx.input().pointer().button_events())
    if (r.pressed) return true;
  return false;
}

}  // namespace dock_tabs

// The values are matched to the fields by position, so this list has to follow the order in which
// TabVisuals declares them.
TabVisuals TabVisuals::of(const DockStyle& s) {
  return {s.font, s.window_stroke, s.window_fill, s.tab_bar_fill, s.text_color, s.weak_text_color,
          s.accent_color, s.active_fill, s.right_to_left};
}

// Returns a reference to ctx.label, which the next call overwrites. Use the text before asking for
// another tab's label.
const WidgetText& tab_label(DockRenderCtx& ctx, tk::Ui& ui, Panel panel, std::string_view title, Color32 color) {
  // The text goes to the viewer in the room of the last label; a viewer
  // that passes it on gives that room back with its label.
  std::string text = std::move(ctx.label.text);
  text.assign(title);
  ctx.label = ctx.viewer->tab_label_text(ui, panel, std::move(text), ctx.style.font, color);
  return ctx.label;
}

// Lays the title out in the font the viewer chose, or in `font` if it chose none, and falls back
// to `font` when the chosen one can't be elided into the width.
std::shared_ptr<const tk::Galley> elided_tab_title(tk::Ui& ui, const WidgetText& text, FontId font, float max_width) {
  // Laid out from the text in place: a title shown again is not copied.
  const Color32 color = text.color.value_or(Color32::white());
  // fmax turns a negative width into 0, and a NaN as well, since it returns the operand that is a
  // number.
  const float wrap_width = std::fmax(max_width, 0.0f);
  auto g = ui.ctx().layout(text.text, text.font.value_or(font), color, wrap_width, true);
  // Half a point of overshoot is tolerated. With a width of 80, a galley 80.4 wide is kept and one
  // 81 wide is laid out again in `font`. Nothing is gained by a second pass when both fonts are
  // the same, so that case is left out.
  if (g->size.x > wrap_width + 0.5f && text.font && *text.font != font)
    g = ui.ctx().layout(text.text, font, color, wrap_width, true);
  return g;
}

// Draws one tab and turns its input into entries of ctx.ops; the layout itself is not touched
// here. The title is laid out first because painting, the tooltip and the accessibility record
// depend on it, then come interaction, painting, clicks, the start of a drag and the context menu.
// `gc` may be null, and the tab then has no collapse state.
void draw_bar_tab(DockRenderCtx& ctx, tk::Ui& ui, Panel panel, const ScreenRect& tab, bool active,
                  const ScreenRect& group, const TabGroupContext* gc) {
  using namespace dock_tabs;
  tk::Context& tkc = ui.ctx();
  const DockStyle& st = ctx.style;
  // 1. Collapse state.
  std::optional<bool> collapse;
  // `collapse` stays empty for a group that can't be collapsed from its tabs. Host kind 1 always
  // can; kind 2 can only when the active panel sits at the root of its floating tree, that is, its
  // path is empty. The click and double-click code below tests this optional before it touches the
  // minimized state.
  if (gc != nullptr) {
    if (gc->host.kind == 1) {
      collapse = gc->collapsed;
    } else if (gc->host.kind == 2) {
      auto it = ctx.panel_places.find(gc->active);
      if (it != ctx.panel_places.end() && it->second.kind == PanelAddress::Kind::FloatingNode && it->second.path.empty())
        collapse = gc->collapsed;
    }
  }
  const PanelRules rules = ctx.panel_rules(panel);
  const std::string_view title = ctx.viewer->tab_title(panel);
  // The active tab of a collapsed group is drawn like an inactive one, and it is also reported as
  // not selected.
  const bool strong = active && (gc == nullptr || !ctx.viewer->group_collapsed(gc->panels));
  const Color32 label_color = strong ? st.text_color : st.weak_text_color;
  // The 24 points are the 12-point inset used for painting below, once on each side: a tab 100
  // wide leaves 76 for its title.
  const auto galley = elided_tab_title(ui, tab_label(ctx, ui, panel, title, label_color), st.font,
                                       std::fmax(tab.width() - 24.0f, 0.0f));
  const tk::Id id = dock_widget_id(ctx, "tab", panel);
  if (frame_has_nav_key(tkc)) tkc.data().remove<PointerFocus>(id);
  const bool focus_stroke = tkc.data().get<PointerFocus>(id) == nullptr;
  // A tab whose rectangle is unusable is still described to accessibility and has its id
  // remembered, but it is neither painted nor able to take input. The early return further down
  // relies on this order.
  const bool valid = usable(tab);
  tk::Sense sense = tk::Sense::clicks();
  if (rules.movable) sense = sense | tk::Sense::drags();
  if (!valid) sense = tk::Sense::hover();
  const tk::Rect r = valid ? to_tk(tab) : tk::Rect::nothing();
  tk::Response resp = valid ? ui.interact(r, id, sense) : tk::Response{};
  // The default response of an unusable tab carries no id of this tab, so it is set by hand before
  // the widget is described.
  resp.id = id;
  tkc.describe_widget(resp, tk::AccessRole::Tab, title);
  tkc.access_node(id).selected = strong;
  if (valid) {
    const tk::Painter p = ui.painter().with_clip_rect(r);
    p.rect_filled(r, tk::CornerRadius{}, strong || resp.hovered ? st.active_fill : st.tab_bar_fill);
    const tk::Vec2 pos{tab.min_x + 12.0f, (tab.min_y + tab.max_y) * 0.5f - galley->size.y * 0.5f};
    p.galley(pos, galley, label_color);
    if (tab.width() > 4 && tab.height() > 4 && resp.has_focus && focus_stroke) {
      const tk::Rect in = r.shrink(2.0f);
      // The stroke is at most half the smaller side of the inset rectangle, so on a very small tab
      // the two opposite edges don't run over each other. An inset 1 point high gets a stroke of
      // 0.5.
      const float w = std::fmin(1.0f, 0.5f * std::fmin(in.width(), in.height()));
      p.rect_stroke(in, tk::CornerRadius{}, Stroke{w, st.accent_color});
    }
  }
  if (galley->elided && valid) tk::on_hover_text(ui, resp, title);
  remember_dock_widget_id(ctx, tkc, id.value());
  if (!valid) return;
  // Stored on the press already, not only on the click, so no outline flashes up while the button
  // is held.
  if (resp.is_pointer_button_down_on || resp.primary_clicked()) tkc.data().insert(id, PointerFocus{});
  // Activation.
  const tk::Id expand_key = gc != nullptr && !gc->panels.empty()
                                ? dock_widget_id(ctx, "tab-expand", gc->panels.front())
                                : dock_widget_id(ctx, "tab-expand", std::nullopt);
  if (resp.primary_clicked()) {
    ctx.ops.push_back(DockOp::simple(DockOpKind::ActivatePanel, panel));
    ctx.activated_panel = panel;
    // The click on a collapsed group leaves a time stamp for the double-click test below.
    // SetMinimized is queued here only for a tab that isn't the active one; the stamp is stored in
    // both cases.
    if (collapse && *collapse) {
      if (!active) {
        DockOp op = DockOp::simple(DockOpKind::SetMinimized, panel);
        op.flag = false;
        ctx.ops.push_back(op);
      }
      tkc.data().insert(expand_key, ExpandTime{tkc.input().time()});
    }
  }
  if (collapse && resp.double_clicked_by(tk::PointerButton::Primary)) {
    const auto expanded = tkc.data().take<ExpandTime>(expand_key);
    // Without the stamp, the second click of a double click would undo the expansion made by the
    // first. Say a click at 10.0 s expands the group and the double click is reported at 10.2 s:
    // if that is within kDoubleClickTime, nothing is toggled. With no recent stamp the state is
    // flipped.
    if (!(expanded && tkc.input().time() - expanded->time <= tk::constants::kDoubleClickTime)) {
      DockOp op = DockOp::simple(DockOpKind::SetMinimized, panel);
      op.flag = !*collapse;
      ctx.ops.push_back(op);
    }
  }
  if (st.middle_click_closes && rules.closable && resp.clicked_by(tk::PointerButton::Middle))
    ctx.ops.push_back(DockOp::simple(DockOpKind::ClosePanel, panel));
  // A tab drag starts once the pointer is 2 points from the press, well
  // before the toolkit's own drag threshold.
  const tk::Id press_key = id.with("tab-press");
  const tk::PointerState& ptr = tkc.input().pointer();
  // The press state lives from the first frame the button is held on the tab until the else branch
  // below removes it, so one press can start at most one drag.
  if (rules.movable && resp.is_pointer_button_down_on && ptr.primary_down()) {
    TabPressState* press = tkc.data().get<TabPressState>(press_key);
    if (press == nullptr) {
      TabPressState fresh;
      // Without a known press origin `pending` stays empty, and the state is stored all the same.
      if (auto origin = ptr.press_origin()) fresh.pending = PendingTabPress{panel, {origin->x, origin->y}};
      tkc.data().insert(press_key, fresh);
      // Read back after the insert because `press` has to point at the stored copy; resetting
      // `pending` on the local `fresh` would be lost by the next frame.
      press = tkc.data().get<TabPressState>(press_key);
    }
    const std::optional<tk::Vec2> at = ptr.interact_pos();
    const std::optional<PendingTabPress> start =
        at ? tab_drag_start(press->pending, {at->x, at->y}) : std::optional<PendingTabPress>{};
    if (start) {
      press->pending.reset();
      if (begin_panel_drag(tkc, ctx.id, panel, group)) {
        // Undocking is decided once, at the moment the drag starts: the command modifier must be
        // down then, and the tab must not belong to a host of kind 1.
        const bool host_ok = gc == nullptr || gc->host.kind != 1;
        if (st.modifier_undocks && host_ok && tkc.input().modifiers().command)
          if (PanelDrag* d = tkc.data().get<PanelDrag>(panel_drag_key(ctx.id))) d->undocking = true;
      }
    }
  } else {
    tkc.data().remove<TabPressState>(press_key);
  }
  TabMenuRecord rec{panel, rules, group, gc};
  tk::context_menu(ui, resp, [&](tk::Ui& menu) { tab_context_menu(ctx, rec, menu); });
}

// Handles the input of a small button and picks its colour but paints no glyph; the caller draws
// that with the returned stroke. The hit area is cut to the clip rectangle, so a part that is
// scrolled out of view takes no clicks.
IconButtonResult tab_icon_button(tk::Id parent, const TabVisuals& v, tk::Ui& ui, const ScreenRect& rect,
                                 std::string_view name, std::string_view label) {
  const tk::Id id = parent.with(name);
  tk::Response r = ui.interact(to_tk(rect).intersect(ui.clip_rect()), id, tk::Sense::clicks());
  ui.ctx().describe_widget(r, tk::AccessRole::Button, label);
  const Color32 c = r.hovered || r.has_focus ? v.text_color : v.weak_text_color;
  return {r, Stroke{1.2f, c}};
}

// Lays the strip out from left to right and mirrors each part just before it is used, so the
// arithmetic exists once for both reading directions. Space is handed out from the right end: the
// close button, then the menu button, and the title gets the rest. Buttons without a label are
// left out, and the close rectangles then stay empty.
TabStripResult draw_tab(const TabStripRequest& req, tk::Ui& ui, const ScreenRect& strip, const TabVisuals& v) {
  TabStripResult out;
  out.close_rect = out.close_icon = empty_screen_rect();
  const float left = strip.min_x, right = strip.max_x;
  // Reflects a rectangle about the middle of the strip. On a strip from 0 to 200, 180..200 becomes
  // 0..20. Applying it twice gives the first rectangle back, which the computation of `limit`
  // uses.
  auto mirror = [&](ScreenRect r) {
    if (!v.right_to_left) return r;
    return ScreenRect{left + right - r.max_x, r.min_y, left + right - r.min_x, r.max_y};
  };
  const tk::Painter painter = ui.painter();
  painter.rect_filled(to_tk(strip), tk::CornerRadius{}, v.tab_bar_fill);
  const float h = strip.height();
  std::optional<ScreenRect> close, icon;
  if (req.close_label) {
    // Geometry given by the caller is already in its final screen position. It is therefore
    // mirrored back when `limit` is computed and used unmirrored when the button is drawn.
    if (req.close_geometry) {
      close = req.close_geometry->first;
      icon = req.close_geometry->second;
    } else {
      const float cx = right - 10.0f;
      close = ScreenRect{cx - h * 0.5f, strip.min_y, cx + h * 0.5f, strip.max_y};
    }
  }
  // `limit` is the right end of what is left, before mirroring. For a strip from 0 to 200 that is
  // 20 high, the default close button covers 180..200 and `limit` is 178; a menu button then takes
  // 158..178 and the title 0..158. With no close button `limit` is 197.
  const float limit = close ? (req.close_geometry ? mirror(*close).min_x : close->min_x) - 2.0f : right - 3.0f;
  std::optional<ScreenRect> menu;
  if (req.menu_label) menu = ScreenRect{limit - h, strip.min_y, limit, strip.max_y};
  // The outer fmax keeps the title area from ending before it starts when the buttons need more
  // than the whole strip.
  const ScreenRect title_area{left, strip.min_y, std::fmax(menu ? limit - h : limit, left), strip.max_y};
  const ScreenRect title_m = mirror(title_area);
  out.strip = ui.interact(to_tk(title_m).intersect(ui.clip_rect()), req.id, tk::Sense::click_and_drag());
  if (req.draggable && out.strip.hovered) ui.ctx().set_cursor(tk::CursorIcon::Grab);
  ui.ctx().describe_widget(out.strip, tk::AccessRole::Group, req.hover_text);
  if (req.title) {
    auto g = elided_tab_title(ui, *req.title, v.font, std::fmax(title_area.width() - 12.0f, 0.0f));
    // The title keeps 6 points from the edge where reading starts, so right-to-left text is placed
    // by its right end.
    const float x = v.right_to_left ? title_m.max_x - 6.0f - g->size.x : title_area.min_x + 6.0f;
    painter.galley({x, (strip.min_y + strip.max_y) * 0.5f - g->size.y * 0.5f}, g, v.text_color);
  }
  if (out.strip.has_focus)
    painter.rect_stroke(to_tk(title_m).shrink(1.0f), tk::CornerRadius{}, Stroke{1.0f, v.accent_color});
  if (menu) {
    const ScreenRect m = mirror(*menu);
    IconButtonResult b = tab_icon_button(req.id, v, ui, m, "menu", *req.menu_label);
    const float cx = (m.min_x + m.max_x) * 0.5f, cy = (m.min_y + m.max_y) * 0.5f;
    painter.triangle({cx - 3.5f, cy - 1.5f}, {cx + 3.5f, cy - 1.5f}, {cx, cy + 2.5f}, b.icon_stroke.color);
    out.menu = b.response;
  }
  if (close) {
    const ScreenRect c = req.close_geometry ? *close : mirror(*close);
    ScreenRect ic;
    if (icon) {
      ic = *icon;
    } else {
      // Without given geometry the cross is half as wide as the strip is high, but at least 4
      // points: a height of 20 gives 10, a height of 6 gives 4.
      const float side = std::fmax(h / 2.0f, 4.0f);
      const float cx = (c.min_x + c.max_x) * 0.5f, cy = (c.min_y + c.max_y) * 0.5f;
      ic = {cx - side * 0.5f, cy - side * 0.5f, cx + side * 0.5f, cy + side * 0.5f};
    }
    IconButtonResult b = tab_icon_button(req.id, v, ui, c, "close", *req.close_label);
    painter.line_segment({ic.min_x, ic.min_y}, {ic.max_x, ic.max_y}, b.icon_stroke);
    painter.line_segment({ic.max_x, ic.min_y}, {ic.min_x, ic.max_y}, b.icon_stroke);
    out.close = b.response;
    out.close_rect = c;
    out.close_icon = ic;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Splitter

namespace dock_splitters {
// Marks a widget that got the focus from its own drag, so that the end of the drag knows whether
// to give it up.
struct FocusedByDrag {};

bool finite_rect(const ScreenRect& r) {
  return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y);
}
}  // namespace dock_splitters

// Gives the widget the focus for the length of a drag. A widget that was focused beforehand gets
// no mark and keeps its focus afterwards, and if the focus has moved elsewhere meanwhile it is
// left there.
void focus_while_dragged(tk::Context& ctx, const tk::Response& r) {
  using dock_splitters::FocusedByDrag;
  if (r.drag_started && !ctx.has_focus(r.id)) {
    ctx.data().insert(r.id, FocusedByDrag{});
    ctx.request_focus(r.id);
  }
  if (r.drag_stopped) {
    if (ctx.data().remove<FocusedByDrag>(r.id) && ctx.has_focus(r.id)) ctx.surrender_focus(r.id);
  }
}

// Adds one accessibility request to the deltas. The result tells whether the event should stay in
// the queue: false for the three actions handled here, even if a SetValue carries no usable number
// and changes nothing.
bool apply_splitter_action(const tk::ev::AccessRequest& request, const SplitterSpec& s, float& pointer,
                           float& access) {
  switch (request.action) {
    case tk::AccessAction::Increment: access += s.step; return false;
    case tk::AccessAction::Decrement: access -= s.step; return false;
    case tk::AccessAction::SetValue:
      if (s.value && request.number && std::isfinite(*request.number)) {
        // The requested value becomes a distance from the current one: at value 200 with a range
        // of 100 to 300, a request for 350 gives 300 - 200 = 100. It replaces what was collected
        // so far, and the pointer part is cleared, so the divider lands on the value itself.
        access = std::clamp(static_cast<float>(*request.number), s.value->min, s.value->max) - s.value->value;
        pointer = 0;
      }
      return false;
    default: return true;
  }
}

// Reports by how much the divider should move and leaves the moving to the caller. Input is
// collected in two sums, `pointer` for dragging and arrow keys and `access` for accessibility
// requests, because only the second is turned round by `reversed`.
SplitterOutput dock_splitter(tk::Ui& ui, const SplitterSpec& s) {
  using namespace dock_splitters;
  tk::Context& ctx = ui.ctx();
  const bool horizontal = s.axis == SplitAxis::Horizontal;
  // The grab area is wider than the divider only across it; the fill further down still covers
  // just s.rect.
  ScreenRect hit = s.rect;
  if (horizontal) {
    hit.min_x -= s.margin;
    hit.max_x += s.margin;
  } else {
    hit.min_y -= s.margin;
    hit.max_y += s.margin;
  }
  bool ok = finite_rect(s.rect) && s.rect.width() > 0 && s.rect.height() > 0 && finite_rect(hit) &&
            hit.min_x <= hit.max_x && hit.min_y <= hit.max_y && std::isfinite(s.margin) && s.margin >= 0 &&
            s.margin <= 4096.0f && std::isfinite(s.step) && s.step > 0;
  // min must not exceed max, since std::clamp in apply_splitter_action has undefined behaviour
  // otherwise.
  if (ok && s.value)
    ok = std::isfinite(s.value->value) && std::isfinite(s.value->min) && std::isfinite(s.value->max) &&
         s.value->min <= s.value->max;
  SplitterOutput out;
  if (!ok) {
    out.response = ui.allocate_response_with_id({0.0f, 0.0f}, s.id, tk::Sense::hover());
    return out;
  }
  tk::Response r = ui.interact(to_tk(hit), s.id, tk::Sense::drags());
  float pointer = 0, access = 0;
  if (r.enabled) {
    focus_while_dragged(ctx, r);
    const tk::Vec2 moved = r.drag_motion();
    pointer = horizontal ? moved.x : moved.y;
    // Tested after focus_while_dragged, so a drag that has just taken the focus is covered too.
    // The keys are consumed, which keeps the same press from acting elsewhere.
    if (ctx.has_focus(s.id)) {
      const tk::Key less = horizontal ? tk::Key::ArrowLeft : tk::Key::ArrowUp;
      const tk::Key more = horizontal ? tk::Key::ArrowRight : tk::Key::ArrowDown;
      if (ctx.input_mut().consume_key(tk::Modifiers::none(), less)) pointer -= s.step;
      if (ctx.input_mut().consume_key(tk::Modifiers::none(), more)) pointer += s.step;
    }
    // Requests are applied in the order they arrived, and those handled for this id leave the
    // queue; events for other targets stay.
    std::erase_if(ctx.input_mut().events_mut(), [&](tk::Event& e) {
      const auto* a = std::get_if<tk::ev::AccessRequest>(&e);
      return a != nullptr && a->target == s.id && !apply_splitter_action(*a, s, pointer, access);
    });
    // With `reversed` the value grows as the divider moves left or up. A step of 10 on Increment
    // then gives a delta of -10, while dragging and arrow keys keep their direction on the screen.
    if (s.reversed) access = -access;
    out.delta = pointer + access;
    if (!std::isfinite(out.delta)) out.delta = 0;
    if (out.delta != 0) {
      r.mark_changed();
      ctx.widget_changed(s.id);
    }
  }
  ctx.describe_widget(r, tk::AccessRole::Splitter, s.label);
  tk::AccessNode& node = ctx.access_node(s.id);
  // The orientation describes the bar, which stands at right angles to the axis it splits.
  node.orientation = horizontal ? tk::Orientation::Vertical : tk::Orientation::Horizontal;
  if (r.enabled) {
    node.add_action(tk::AccessAction::Increment);
    node.add_action(tk::AccessAction::Decrement);
    if (s.value) {
      node.numeric_value = s.value->value;
      node.min_value = s.value->min;
      node.max_value = s.value->max;
      node.step = s.step;
      node.add_action(tk::AccessAction::SetValue);
    }
    std::optional<Color32> fill;
    if (r.dragged) fill = s.drag_color;
    else if (r.has_focus) fill = s.focus_color;
    else if (r.hovered) fill = s.hover_color;
    if (fill) ui.painter().rect_filled(to_tk(s.rect), tk::CornerRadius{}, *fill);
    if (r.hovered || r.dragged)
      ctx.set_cursor(horizontal ? tk::CursorIcon::ResizeHorizontal : tk::CursorIcon::ResizeVertical);
  }
  out.response = r;
  return out;
}

// ---------------------------------------------------------------------------
// Group drag handles

namespace dock_handles {
// Keyboard mode: the last input was a key without a pointer press.
struct KeyboardMode {
  bool on = false;
};
}  // namespace dock_handles

// One key per dock, so a dock holds one such drag record at a time.
tk::Id dock_drag_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("dock-drag"); }

DragSource drag_source_of(const DockDrag& d) {
  DragSource s;
  s.kind = d.kind;
  s.panel = d.first;
  s.carried = d.panels;
  // A window's record keeps the press in `origin` (its grab offset in
  // `grab`); a group's or column's keeps its grip's corner there and the
  // press in `grab`.
  s.grab_point = d.kind == 0 ? d.origin : d.grab;
  s.start = s.grab_point;
  s.source_rect = d.source;
  return s;
}

// Serves the full bar ("drag-bar") and other grips through one function. Both can start a drag;
// only the bar goes on to collapsing, the focus outline and the group menu. Returns false only for
// an unusable rectangle.
bool tab_bar_drag_handle(DockRenderCtx& ctx, tk::Ui& ui, std::string_view literal, const ScreenRect& rect,
                         const TabGroupContext& group, bool movable, bool announce) {
  using namespace dock_handles;
  if (!usable(rect)) return false;
  tk::Context& tkc = ui.ctx();
  const bool bar = literal == "drag-bar";
  tk::Sense sense = bar ? tk::Sense::click_and_drag() : tk::Sense{false, true, announce};
  // Identified by the first panel and not the active one, so switching tabs doesn't change the id
  // in the middle of a drag or while it is focused.
  const std::optional<Panel> first = group.panels.empty() ? std::nullopt : std::optional<Panel>(group.panels.front());
  const tk::Id id = dock_widget_id(ctx, literal, first);
  remember_dock_widget_id(ctx, tkc, id.value());
  tk::Response r = ui.interact(to_tk(rect), id, sense);
  if (movable && r.hovered) tkc.set_cursor(tk::CursorIcon::Grab);
  if (announce) tkc.describe_widget(r, tk::AccessRole::Group, drag_bar_label(ctx.style.move_tab_group_label,
                                                                             *ctx.viewer, group.active));
  if (movable && r.drag_started) {
    const auto it = first ? ctx.panel_places.find(*first) : ctx.panel_places.end();
    const bool window_root = group.host.kind == 2 && it != ctx.panel_places.end() &&
                             it->second.kind == PanelAddress::Kind::FloatingNode && it->second.path.empty();
    // A group that fills its floating window is dragged with the window's rectangle, any other
    // group with its own.
    const ScreenRect src = window_root ? group.host.window : group.rect;
    DockDrag d;
    d.panels.assign(group.panels.begin(), group.panels.end());
    d.origin = {src.min_x, src.min_y};
    d.size = {src.width(), src.height()};
    // The press point comes first because the pointer has already moved by the time a drag is
    // reported. The hover position and then the middle of the source stand in when it is missing.
    const auto press = tkc.input().pointer().press_origin();
    const auto hover = tkc.input().pointer().hover_pos();
    if (press) d.grab = {press->x, press->y};
    else if (hover) d.grab = {hover->x, hover->y};
    else d.grab = {(src.min_x + src.max_x) * 0.5f, (src.min_y + src.max_y) * 0.5f};
    d.source = src;
    d.kind = 1;
    // An empty group has no first panel, so a filler value is stored. `panels` is empty as well
    // then, and the drop code ignores a source that carries no panels.
    d.first = first.value_or(Panel::Graph);
    d.dock = ctx.id;
    tkc.data().insert(dock_drag_key(ctx.id), std::move(d));
  }
  if (!bar) return true;
  const auto it = ctx.panel_places.find(group.active);
  const bool window_root = group.host.kind == 2 && it != ctx.panel_places.end() &&
                           it->second.kind == PanelAddress::Kind::FloatingNode && it->second.path.empty();
  if ((group.host.kind == 1 || window_root) && r.double_clicked_by(tk::PointerButton::Primary)) {
    DockOp op = DockOp::simple(DockOpKind::SetMinimized, group.active);
    op.flag = !group.collapsed;
    ctx.ops.push_back(op);
  }
  // Kept per dock and shared by its bars. A pointer press wins over a key in the same frame.
  KeyboardMode& mode = tkc.data().get_or_insert_with<KeyboardMode>(tk::Id::from_raw(ctx.id).with("keyboard-mode"),
                                                                   [] { return KeyboardMode{}; });
  bool key = false;
  for (const tk::Event& e : tkc.input().events())
    if (const auto* k = std::get_if<tk::ev::Key>(&e); k != nullptr && k->pressed) key = true;
  if (dock_tabs::frame_has_press(tkc)) mode.on = false;
  else if (key) mode.on = true;
  if (mode.on && r.has_focus) {
    const Color32 a = ctx.style.accent_color;
    // Halves each channel, alpha included, rounding halves up: 255 becomes 128 and 100 becomes 50.
    auto half = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::trunc(c * 0.5f + 0.5f)); };
    ui.painter().rect_stroke(to_tk(rect).shrink(1.0f), tk::CornerRadius{},
                             Stroke{1.0f, Color32{half(a.r), half(a.g), half(a.b), half(a.a)}});
  }
  const tk::Id popup = id.with("context-menu");
  if (r.has_focus && (tkc.input_mut().consume_key(tk::Modifiers::none(), tk::Key::Enter) ||
                      tkc.input_mut().consume_key(tk::Modifiers::none(), tk::Key::Space)))
    tkc.open_popup(popup);
  if (r.primary_clicked() && tkc.is_popup_open(popup)) tkc.close_popup(popup);
  tk::context_menu(ui, r, [&](tk::Ui& menu) { tab_group_menu(ctx, menu, group, group.active); });
  return true;
}

}  // namespace vrell
