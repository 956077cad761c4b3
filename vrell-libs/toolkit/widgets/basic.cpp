// Labels, tooltips, separators, spinners, images, buttons, check boxes and
// selectable rows.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

namespace {
// Draws the basic widgets in immediate mode: a call lays out its text, reserves a rectangle and
// gets a Response, takes colours from that response, paints, and describes the widget to the
// accessibility tree. The caller keeps the values; check boxes and rows get them as arguments.
// Colours depend on the response, so space is reserved before anything is painted. Tooltips
// reserve no space and paint on a layer of their own. Rows of an open list also share the Ui's
// ListNav, which numbers them in call order and turns a keyboard pick into a click.
constexpr float kFocusRingWidth = 1.5f;
}  // namespace

Rect keep_inside(Rect r, Rect bounds) {
  Vec2 min = r.min;
  min.x = std::max(bounds.min.x, std::min(min.x, bounds.max.x - r.width()));
  min.y = std::max(bounds.min.y, std::min(min.y, bounds.max.y - r.height()));
  return Rect::from_min_size(min, r.size());
}

// Prefers the place below the anchor and flips above only when the popup overflows below and fits
// wholly above. With an anchor at y 80..100, bounds 0..120 and gap 4, a height of 60 flips to y =
// 16. A height of 90 fits neither way, so it stays below and keep_inside pulls it up to y = 30,
// over the anchor.
Rect place_popup(Vec2 size, Rect anchor, Rect bounds, float gap) {
  Vec2 origin = anchor.left_bottom() + Vec2{0.f, gap};
  if (origin.y + size.y > bounds.max.y && anchor.min.y - gap - size.y >= bounds.min.y)
    origin.y = anchor.min.y - gap - size.y;
  return keep_inside(Rect::from_min_size(origin, size), bounds);
}

// An explicit weak text colour wins; the fade factor counts only when none is set.
Color32 disabled_text_color(const Visuals& visuals) {
  if (visuals.weak_text_color) return *visuals.weak_text_color;
  return visuals.widgets.noninteractive.fg_stroke.color.gamma_multiply(visuals.weak_text_factor);
}

// Keyboard focus gets the hovered look, and a drag the pressed one. For a disabled widget `open`
// has no effect, and the returned reference is good only until the next call for a disabled widget
// on the same thread, so use it before asking again.
const WidgetVisuals& widget_visuals(const Ui& ui, const Response& r, bool open) {
  const Visuals& vis = ui.style().visuals;
  if (r.enabled) return vis.widget(true, r.hovered || r.has_focus, r.is_pointer_button_down_on || r.dragged, open);
  // The non-interactive look with faded text (one copy per thread, made
  // afresh on each call: the style may change between calls).
  thread_local WidgetVisuals disabled;
  disabled = vis.widgets.noninteractive;
  disabled.fg_stroke.color = disabled_text_color(vis);
  return disabled;
}

Response label(Ui& ui, std::string_view text, TextStyle style, std::optional<Color32> color) {
  const FontId font = ui.style().font(style);
  const bool wrap = !ui.layout().is_horizontal() && !ui.is_grid();
  // An infinite width keeps the text from wrapping in rows and grids. In a column the floor of 1
  // keeps the width positive when no space is left.
  const float wrap_width = wrap ? std::max(1.f, ui.available_width()) : std::numeric_limits<float>::infinity();
  const Color32 c = color.value_or(ui.style().visuals.widgets.noninteractive.fg_stroke.color);
  auto galley = ui.ctx().layout(text, font, c, wrap_width);
  Response r = ui.allocate_response_with_id(galley->size, ui.auto_id("label", text), Sense::hover());
  ui.painter().galley(r.rect.min, galley);
  ui.ctx().describe_widget(r, AccessRole::Label, text);
  return r;
}

Response heading(Ui& ui, std::string_view text) { return label(ui, text, TextStyle::heading()); }

// Returns the response it was given on every path, so calls can be chained. The tooltip's id
// derives from the widget's, which keeps its layer and access node tied to that widget.
Response on_hover_text(Ui& ui, const Response& response, std::string_view text) {
  Context& ctx = ui.ctx();
  if (text.empty() || !ctx.tooltip_due(response)) return response;
  const Style& st = ctx.style();
  const Id id = response.id.with("tooltip");
  const LayerId layer{Order::Tooltip, id};
  const FontId font = st.font(TextStyle::body());
  auto galley = ctx.layout(text, font, st.visuals.widgets.noninteractive.fg_stroke.color, 280.f);
  const Margin m = st.spacing.menu_margin;
  const Vec2 size = galley->size + m.sum();
  // Without a hover position the tooltip hangs from the widget's bottom right corner.
  const Vec2 pointer = ctx.input().pointer().hover_pos().value_or(response.rect.right_bottom());
  Rect r = Rect::from_min_size(pointer + Vec2{12.f, 16.f}, size);
  // Keep it on the screen: flip to the other side of the pointer when needed.
  const Rect screen = ctx.screen_rect();
  // Sideways the box slides rather than flips: on a screen 0..800 wide, a 200 wide box starting at
  // 712 moves to 600, and never past the left edge. Vertically it jumps so that its bottom lies 4
  // above the pointer.
  if (r.max.x > screen.max.x) r = r.translate({std::max(screen.min.x, screen.max.x - size.x) - r.min.x, 0.f});
  if (r.max.y > screen.max.y) r = r.translate({0.f, pointer.y - 4.f - size.y - r.min.y});
  Painter p = ctx.layer_painter(layer);
  p.shadow(r, st.visuals.menu_corner_radius, st.visuals.popup_shadow);
  p.rect(r, st.visuals.menu_corner_radius, st.visuals.window_fill, st.visuals.window_stroke);
  p.galley(r.min + Vec2{m.left, m.top}, galley);
  AccessNode& n = ctx.access_node(id);
  n.role = AccessRole::Tooltip;
  n.label = std::string(text);
  n.rect = r;
  n.parent = response.id;
  return response;
}

Response separator(Ui& ui) {
  // The space reserved across the line; the line itself runs through the middle with the stroke's
  // own width.
  const float thickness = 6.f;
  const bool row = ui.layout().is_horizontal();
  const Vec2 size = row ? Vec2{thickness, ui.style().spacing.interact_size.y}
                        : Vec2{std::max(0.f, ui.available_width()), thickness};
  Response r = ui.allocate_response_with_id(size, ui.auto_id("separator"), Sense::hover());
  ui.ctx().describe_widget(r, AccessRole::Separator, {});
  // The orientation is the line's, so it is the opposite of the layout's: a row is divided by a
  // vertical line.
  ui.ctx().access_node(r.id).orientation = row ? Orientation::Vertical : Orientation::Horizontal;
  const Stroke s = ui.style().visuals.widgets.noninteractive.bg_stroke;
  const Vec2 c = r.rect.center();
  if (row) ui.painter().line_segment({c.x, r.rect.min.y}, {c.x, r.rect.max.y}, s);
  else ui.painter().line_segment({r.rect.min.x, c.y}, {r.rect.max.x, c.y}, s);
  return r;
}

Response spinner(Ui& ui, float size) {
  // Written as a negated comparison so that NaN also falls back to the default size; infinity is
  // caught by the second test.
  if (!(size > 0.f) || !std::isfinite(size)) size = kSpinnerSize;
  Response r = ui.allocate_response_with_id({size, size}, ui.auto_id("spinner"), Sense::hover());
  Context& ctx = ui.ctx();
  // The arc is computed from the input time alone, so it moves only if another frame is drawn.
  ctx.request_repaint();
  const double t = ctx.input().time();
  // The inset of 1 is half the stroke width, which keeps the arc's outer edge inside the reserved
  // square.
  const float radius = size * 0.5f - 1.f;
  const Vec2 c = r.rect.center();
  const double start = t * 2.0 * std::numbers::pi;
  // The arc's length swings between a quarter turn (0.5 pi) and three quarters (1.5 pi) while its
  // start goes round once per unit of time.
  const double sweep = std::numbers::pi * (1.0 + 0.5 * std::sin(t * 3.0));
  std::vector<Vec2> pts;
  constexpr int kPoints = 24;
  // The inclusive bound gives 25 points for 24 segments, so the last point falls exactly at the
  // end of the sweep.
  for (int i = 0; i <= kPoints; ++i) {
    const double a = start + sweep * i / kPoints;
    pts.push_back({c.x + radius * static_cast<float>(std::cos(a)), c.y + radius * static_cast<float>(std::sin(a))});
  }
  ui.painter().line(std::move(pts), {2.f, ui.style().visuals.widgets.inactive.fg_stroke.color});
  ctx.describe_widget(r, AccessRole::ProgressIndicator, "Loading");
  return r;
}

Response Image::show(Ui& ui) const {
  Response r = ui.allocate_response_with_id(size, ui.auto_id("image", alt), sense);
  ui.painter().image(texture, r.rect, uv, tint);
  ui.ctx().describe_widget(r, AccessRole::Image, alt);
  return r;
}

// Padded text size, raised to min_size and, with a frame only, to the style's interact size. Text
// of 30 x 14 with padding 4 x 2 needs 38 x 18; an interact size of 40 x 20 makes a framed button
// 40 x 20 and leaves a frameless one as it is.
Vec2 Button::size(Ui& ui) const {
  const Style& st = ui.style();
  Vec2 out = ui.ctx().layout(text, st.font(TextStyle::button()), Color32::white())->size + st.spacing.button_padding * 2.f;
  out.x = std::max({out.x, min_size.x, frame ? st.spacing.interact_size.x : 0.f});
  out.y = std::max({out.y, min_size.y, frame ? st.spacing.interact_size.y : 0.f});
  return out;
}

Response Button::show(Ui& ui) const {
  const Style& st = ui.style();
  auto galley = ui.ctx().layout(text, st.font(TextStyle::button()), Color32::white());
  // size() lays out the same text in the same font as the galley above; keep the two alike or the
  // text no longer fits the space reserved for it. The argument of value_or is evaluated even when
  // the button has an id.
  Response r = ui.allocate_response_with_id(size(ui), id.value_or(ui.auto_id("button", text)),
                                            takes_enter ? Sense::clicks() : Sense::clicks().without_enter());
  const WidgetVisuals& v = widget_visuals(ui, r);
  Painter p = ui.painter();
  // The expansion changes only what is painted; the reserved rectangle stays the same, so
  // neighbours don't shift.
  const Rect fr = r.rect.expand(v.expansion);
  // Selection takes precedence over a custom fill, and a frameless button has a background only
  // while hovered or pressed.
  if (selected) {
    p.rect(fr, v.corner_radius, st.visuals.selection.bg_fill, st.visuals.selection.stroke);
  } else if (frame) {
    p.rect(fr, v.corner_radius, fill.value_or(v.weak_bg_fill), v.bg_stroke);
  } else if (r.hovered || r.is_pointer_button_down_on) {
    p.rect(fr, v.corner_radius, v.weak_bg_fill, {});
  }
  const Color32 tc = text_color.value_or(selected ? st.visuals.selection.stroke.color : v.fg_stroke.color);
  p.galley(r.rect.center() - galley->size * 0.5f, galley, tc);
  // The keyboard focus: a ring inside the edge in the text's colour, which
  // stands out on any fill the text is readable on.
  if (r.has_focus && fr.width() > 6.f && fr.height() > 6.f)
    p.rect_stroke(fr.shrink(2.f), v.corner_radius, Stroke{kFocusRingWidth, tc});
  ui.ctx().describe_widget(r, AccessRole::Button, text);
  if (selected) ui.ctx().access_node(r.id).selected = true;
  return r;
}

Response button(Ui& ui, std::string_view text) {
  Button b;
  b.text = text;
  return b.show(ui);
}

namespace {

// Writes `out` only on a click and marks the response changed then, so callers copy the value back
// only if `changed` is set. `state` is a copy, which lets checkbox() pass one variable for both.
Response check_widget(Ui& ui, Toggled state, std::string_view text, Toggled& out, bool tristate) {
  const Style& st = ui.style();
  const float box = st.spacing.icon_width;
  const FontId font = st.font(TextStyle::body());
  // In a column the text wraps beside the box, as a label's does.
  const bool wrap = !ui.layout().is_horizontal() && !ui.is_grid();
  const float wrap_width = wrap ? std::max(1.f, ui.available_width() - box - st.spacing.icon_spacing)
                                : std::numeric_limits<float>::infinity();
  auto galley = ui.ctx().layout(text, font, Color32::white(), wrap_width);
  // With no text the widget is just the box, without the spacing beside it.
  const float w = box + (text.empty() ? 0.f : st.spacing.icon_spacing + galley->size.x);
  const float h = std::max({box, galley->size.y, st.spacing.interact_size.y});
  // Space toggles; Enter goes on to the dialog's default button.
  Response r = ui.allocate_response_with_id({w, h}, ui.auto_id("check", text), Sense::clicks().without_enter());
  if (r.primary_clicked()) {
    // Mixed and unchecked become checked; checked becomes unchecked.
    out = state == Toggled::True ? Toggled::False : Toggled::True;
    r.mark_changed();
  }
  // Paints and reports the new value in the frame of the click, before the caller has stored it.
  const Toggled shown = r.changed ? out : state;
  const WidgetVisuals& v = widget_visuals(ui, r);
  Painter p = ui.painter();
  const Rect br = Rect::from_min_size({r.rect.min.x, r.rect.center().y - box * 0.5f}, {box, box});
  p.rect(br.expand(v.expansion), v.corner_radius, v.bg_fill, v.bg_stroke);
  const Stroke mark{2.f, v.fg_stroke.color};
  if (shown == Toggled::True) {
    std::vector<Vec2> tick = ui.ctx().path_points();
    // assign replaces whatever the vector held. For a box of 20 at the origin the tick runs (4.4,
    // 10), (8.4, 15), (16, 4.4).
    tick.assign({{br.min.x + box * 0.22f, br.center().y}, {br.min.x + box * 0.42f, br.max.y - box * 0.25f},
                 {br.max.x - box * 0.2f, br.min.y + box * 0.22f}});
    p.line(std::move(tick), mark);
  } else if (shown == Toggled::Mixed) {
    p.line_segment({br.min.x + box * 0.25f, br.center().y}, {br.max.x - box * 0.25f, br.center().y}, mark);
  }
  if (!text.empty())
    p.galley({br.max.x + st.spacing.icon_spacing, r.rect.center().y - galley->size.y * 0.5f}, galley,
             v.fg_stroke.color);
  ui.ctx().describe_widget(r, AccessRole::CheckBox, text);
  AccessNode& n = ui.ctx().access_node(r.id);
  n.toggled = shown;
  (void)tristate;
  return r;
}

}  // namespace

Response checkbox(Ui& ui, bool& checked, std::string_view text) {
  Toggled t = checked ? Toggled::True : Toggled::False;
  Response r = check_widget(ui, t, text, t, false);
  if (r.changed) checked = t == Toggled::True;
  return r;
}

// A click never produces Mixed; only the caller can set it. From Mixed, clicks give True, False,
// True and so on.
Response checkbox_tristate(Ui& ui, Toggled& state, std::string_view text) {
  Toggled t = state;
  Response r = check_widget(ui, state, text, t, true);
  if (r.changed) state = t;
  return r;
}

void paint_focus_ring(Ui& ui, const Response& r, CornerRadius radius, Color32 color) {
  paint_focus_ring(ui.painter(), r, radius, color);
}

// Draws nothing without focus or when either side is 6 or less, where the ring would crowd the
// content.
void paint_focus_ring(const Painter& p, const Response& r, CornerRadius radius, Color32 color) {
  if (!r.has_focus || r.rect.width() <= 6.f || r.rect.height() <= 6.f) return;
  p.rect_stroke(r.rect.shrink(1.f), radius, Stroke{kFocusRingWidth, color});
}

namespace {

// Shared body of the two selectable labels. The caller owns the selection: a click is only
// reported, and `selected` changes nothing but the look, the access node and the list's starting
// highlight.
Response selectable_row(Ui& ui, bool selected, std::string_view text, AccessRole role, bool elide) {
  const Style& st = ui.style();
  const FontId font = st.font(TextStyle::button());
  const Vec2 pad = st.spacing.button_padding;
  // The padding on both sides is taken off first, so the shortened text plus padding fits the
  // available width.
  const float wrap = elide ? std::max(0.f, ui.available_width() - pad.x * 2.f) : std::numeric_limits<float>::infinity();
  auto galley = ui.ctx().layout(text, font, Color32::white(), wrap, elide);
  Vec2 size = galley->size + pad * 2.f;
  size.y = std::max(size.y, st.spacing.interact_size.y);
  // Rows of a top-down list take its whole width.
  if (!ui.layout().is_horizontal() && !ui.is_grid()) size.x = std::max(size.x, ui.available_width());
  // A radio-like choice marks a value as a check box does: Space picks it
  // and Enter goes on to the dialog's default button. A row of a list is
  // what Enter acts on: Enter and Space click it (in an open list, Enter
  // picks the highlighted row below).
  const Sense sense = role == AccessRole::RadioButton ? Sense::clicks().without_enter() : Sense::clicks();
  Response r = ui.allocate_response_with_id(size, ui.auto_id("selectable", text), sense);
  bool highlighted = false;
  if (ListNav* nav = ui.list_nav()) {
    // The index is the row's place in call order. While nothing is highlighted (below 0) the first
    // selected row takes the highlight: with the second of three rows selected, row 0 passes, row
    // 1 sets it to 1, and row 2 doesn't match.
    const int index = nav->count++;
    if (nav->highlighted < 0 && selected) nav->highlighted = index;
    highlighted = nav->highlighted == index;
    if (highlighted) {
      nav->highlighted_rect = r.rect;
      if (nav->activate && r.enabled) {
        // The request is used up here so that it clicks one row only. A disabled row leaves it
        // pending.
        nav->activate = false;
        r.clicked[0] = true;
        r.fake_primary_click = true;
      }
    }
  }
  // Must follow the block above, so that a pick by keyboard is seen here as well as a pointer
  // click.
  if (ListNav* nav = ui.list_nav(); nav && r.primary_clicked()) nav->clicked = true;
  const WidgetVisuals& v = widget_visuals(ui, r);
  Painter p = ui.painter();
  if (selected) p.rect_filled(r.rect, v.corner_radius, st.visuals.selection.bg_fill);
  else if (r.hovered || highlighted || r.is_pointer_button_down_on) p.rect_filled(r.rect, v.corner_radius, v.weak_bg_fill);
  const Color32 tc = selected ? st.visuals.selection.stroke.color
                              : (highlighted ? st.visuals.widgets.hovered.fg_stroke.color : v.fg_stroke.color);
  p.galley({r.rect.min.x + pad.x, r.rect.center().y - galley->size.y * 0.5f}, galley, tc);
  paint_focus_ring(ui, r, v.corner_radius, tc);
  // The full text appears as a tooltip only where the row had to cut it.
  if (galley->elided && r.hovered) on_hover_text(ui, r, text);
  ui.ctx().describe_widget(r, role, text);
  ui.ctx().access_node(r.id).selected = selected;
  return r;
}

}  // namespace

// Never shortens the text, so a long one can make the row wider than the space available.
Response selectable_label(Ui& ui, bool selected, std::string_view text, AccessRole role) {
  return selectable_row(ui, selected, text, role, false);
}

Response selectable_label_elided(Ui& ui, bool selected, std::string_view text, AccessRole role) {
  return selectable_row(ui, selected, text, role, true);
}

}  // namespace vrell::tk
