// Combo boxes, scroll areas and collapsing headers.
#include <algorithm>
#include <cmath>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

// ---- scroll areas ----

namespace {

struct ScrollState {
  float offset = 0.f;
  float content_h = 0.f;
  float viewport_h = 0.f;
  bool stuck = true;  // at the bottom at the end of the last frame
  std::optional<Rect> scroll_to;  // content-relative rectangle to bring into view
  bool seen = false;
  Id followed;  // the focused widget inside, once it has been brought into view
};

}  // namespace

void ScrollArea::scroll_to(Context& ctx, Id area, Rect rect) {
  ScrollState& s = ctx.data().get_or_insert_with<ScrollState>(area, [] { return ScrollState{}; });
  s.scroll_to = rect;
  ctx.request_repaint();
}

ScrollArea::Prepared ScrollArea::prepare(Ui& ui) {
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  const Id id = ctx.unique_id(ui.make_id(id_salt));
  ScrollState& s = ctx.data().get_or_insert_with<ScrollState>(id, [] { return ScrollState{}; });
  const Rect avail = ui.available_rect();
  const float max_h = std::isfinite(max_height) && max_height >= 0.f ? max_height : std::numeric_limits<float>::infinity();
  float h;
  // Never taller than the room left (a window cut to a short screen): the
  // rows below would lie outside and the bar could not reach them.
  if (auto_height) h = std::min({s.content_h, max_h, avail.height()});
  else h = std::min(max_h, avail.height());
  if (!std::isfinite(h)) h = s.content_h;
  h = std::max(0.f, h);
  const float w = std::max(0.f, avail.width());
  const Rect outer = ui.allocate_space({w, h});
  const bool bar = s.content_h > h + 0.5f;
  Rect viewport = outer;
  if (bar) viewport.max.x -= st.spacing.scroll_bar_width + 2.f;

  const float max_off = std::max(0.f, s.content_h - h);
  if (stick_to_bottom && s.stuck) s.offset = max_off;
  s.offset = std::clamp(s.offset, 0.f, max_off);
  Ui content = ui.child_in(Rect{{viewport.min.x, viewport.min.y - s.offset}, {viewport.max.x, std::numeric_limits<float>::infinity()}},
                           Layout::top_down());
  content.set_clip_rect(ui.clip_rect().intersect(viewport));
  ctx.push_access_parent(id);
  return {id, outer, viewport, std::move(content), ctx.focused_draws()};
}

ScrollAreaOutput ScrollArea::finish(Ui& ui, Prepared& p) {
  Context& ctx = ui.ctx();
  ctx.pop_access_parent();
  const Style& st = ui.style();
  ScrollState& s = *ctx.data().get<ScrollState>(p.id);
  const float h = p.outer.height();
  const Rect used = p.content.min_rect();
  const float content_h = std::max(0.f, used.max.y - (p.viewport.min.y - s.offset));
  const float old_max = std::max(0.f, s.content_h - s.viewport_h);
  const bool size_changed = content_h != s.content_h || h != s.viewport_h;
  s.content_h = content_h;
  s.viewport_h = h;
  float max_off = std::max(0.f, content_h - h);
  const float before = s.offset;

  // The wheel over the area (inner areas took theirs already).
  Response area = ui.interact(p.outer, p.id, Sense::hover());
  if (area.contains_pointer) {
    const Vec2 d = ctx.input().scroll_delta();
    if (d.y != 0.f && max_off > 0.f) {
      ctx.input_mut().consume_scroll();
      s.offset -= d.y;
      s.stuck = false;
    }
  }
  // The keyboard came to a widget inside: bring it into view (a widget
  // taller than the view shows its top).
  if (ctx.focused_draws() != p.focused_draws) {
    if (s.followed != ctx.focused()) {
      s.followed = ctx.focused();
      const Rect f = ctx.focused_rect().translate({0.f, before - p.viewport.min.y});
      if (f.max.y > s.offset + h) s.offset = f.max.y - h;
      if (f.min.y < s.offset) s.offset = f.min.y;
      if (s.offset != before) s.stuck = false;
    }
  } else {
    s.followed = {};
  }
  if (s.scroll_to) {
    const Rect r = *s.scroll_to;
    if (r.min.y < s.offset) s.offset = r.min.y;
    else if (r.max.y > s.offset + h) s.offset = r.max.y - h;
    s.scroll_to.reset();
    s.stuck = false;
  }

  // The bar: a handle sized by the visible fraction, dragged to scroll.
  if (content_h > h + 0.5f && h > 0.f) {
    const Rect track{{p.outer.max.x - st.spacing.scroll_bar_width, p.outer.min.y}, p.outer.max};
    const float handle_h = std::max(16.f, h * h / content_h);
    const float travel = std::max(1.f, h - handle_h);
    const float top = track.min.y + travel * (max_off > 0.f ? s.offset / max_off : 0.f);
    const Rect handle{{track.min.x, top}, {track.max.x, top + handle_h}};
    Response hr = ui.interact(track, p.id.with("bar"), Sense::drags());
    if (const float moved = hr.drag_motion().y; moved != 0.f) {
      s.offset += moved * (max_off / travel);
      s.stuck = false;
    }
    // The bar is a stop of the Tab round: with the keyboard on it, the
    // arrows, Page Up, Page Down, Home and End scroll, so that a long list
    // of text alone can be read without a pointer.
    if (hr.has_focus) {
      InputState& in = ctx.input_mut();
      const float page = std::max(kKeyScrollLine, h - kKeyScrollLine);
      const float was = s.offset;
      while (in.consume_key({}, Key::ArrowDown)) s.offset += kKeyScrollLine;
      while (in.consume_key({}, Key::ArrowUp)) s.offset -= kKeyScrollLine;
      while (in.consume_key({}, Key::PageDown)) s.offset += page;
      while (in.consume_key({}, Key::PageUp)) s.offset -= page;
      if (in.consume_key({}, Key::Home)) s.offset = 0.f;
      if (in.consume_key({}, Key::End)) s.offset = max_off;
      if (s.offset != was) s.stuck = false;
    }
    const WidgetVisuals& v = widget_visuals(ui, hr);
    Painter pa = ui.painter();
    const CornerRadius round = CornerRadius::same(st.spacing.scroll_bar_width * 0.5f);
    pa.rect_filled(track, round, st.visuals.extreme_bg_color);
    pa.rect_filled(handle, round, v.bg_fill);
    if (hr.has_focus) pa.rect_stroke(track, round, st.visuals.selection.stroke);
    ctx.describe_widget(hr, AccessRole::Slider, kScrollBarName);
    AccessNode& bar_node = ctx.access_node(hr.id);
    bar_node.numeric_value = std::clamp(s.offset, 0.f, max_off);
    bar_node.min_value = 0.0;
    bar_node.max_value = max_off;
    bar_node.orientation = Orientation::Vertical;
  }

  s.offset = std::clamp(s.offset, 0.f, max_off);
  // The room the content asks for (a popup or window sized by its content
  // grows to it): its widest row, beside the bar when there is one, and
  // its whole height up to the area's limit.
  {
    const float bar_w = content_h > h + 0.5f ? st.spacing.scroll_bar_width + 2.f : 0.f;
    const float limit = std::isfinite(max_height) && max_height >= 0.f ? max_height : content_h;
    ui.note_wanted({p.content.wanted_rect().max.x + bar_w, p.outer.min.y + std::min(content_h, limit)});
  }
  // Scrolled back to the end: stick again.
  if (s.offset >= max_off - 0.5f) s.stuck = true;
  if (stick_to_bottom && s.stuck) {
    // Rows added while stuck: stay at the end.
    if (max_off > old_max) s.offset = max_off;
  }
  if (s.offset != before || size_changed) ctx.request_repaint();

  AccessNode& n = ctx.access_node(p.id);
  n.role = AccessRole::ScrollView;
  if (n.label != name.view()) n.label.assign(name.view());
  n.rect = p.outer;
  n.numeric_value = s.offset;
  n.min_value = 0.0;
  n.max_value = max_off;
  n.orientation = Orientation::Vertical;
  n.add_action(AccessAction::ScrollIntoView);
  if (s.offset != before) area.mark_changed();
  return {p.id, p.viewport, {used.width(), content_h}, s.offset, stick_to_bottom && s.stuck, area};
}

// ---- combo boxes ----

namespace {

struct ComboMemory {
  int highlighted = -1;
  int count = 0;  // rows in the last frame
  std::optional<Rect> popup_rect;
};

}  // namespace

ComboBox::State ComboBox::begin(Ui& ui) {
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  State s;
  s.id = id.value_or(ctx.unique_id(ui.make_id(id_salt.empty() ? std::string_view(label) : std::string_view(id_salt))));
  const Id popup_id = s.id.with("popup");
  ComboMemory& mem = ctx.data().get_or_insert_with<ComboMemory>(s.id, [] { return ComboMemory{}; });

  const float box_w = width > 0.f ? width : st.spacing.slider_width;
  const FontId font = st.font(TextStyle::body());
  auto label_g = ctx.layout(label, font, st.visuals.widgets.noninteractive.fg_stroke.color);
  const float label_w = label.empty() ? 0.f : st.spacing.item_spacing.x + label_g->size.x;
  const Rect all = ui.allocate_space({box_w + label_w, st.spacing.interact_size.y});
  const Rect box = Rect::from_min_size(label_first ? Vec2{all.max.x - box_w, all.min.y} : all.min, {box_w, all.height()});

  // Keys of the open list come before the box's own Enter and Space.
  s.open = ctx.is_popup_open(popup_id);
  if (s.open) {
    InputState& in = ctx.input_mut();
    const int last = std::max(0, mem.count - 1);
    const int was = mem.highlighted;
    if (in.consume_key({}, Key::ArrowDown)) mem.highlighted = mem.highlighted < 0 ? 0 : std::min(mem.highlighted + 1, last);
    if (in.consume_key({}, Key::ArrowUp)) mem.highlighted = std::max(0, mem.highlighted - 1);
    if (in.consume_key({}, Key::Home)) mem.highlighted = 0;
    if (in.consume_key({}, Key::End)) mem.highlighted = last;
    s.keyed = mem.highlighted != was;
    if (in.consume_key({}, Key::Enter) || in.consume_key({}, Key::Space)) s.nav.activate = true;
    if (in.consume_key({}, Key::Escape)) {
      ctx.close_popup(popup_id);
      s.open = false;
    }
    // A press outside the box and the list closes it.
    for (const PointerButtonRecord& b : in.pointer().button_events()) {
      if (b.pressed && !box.contains(b.pos) && !(mem.popup_rect && mem.popup_rect->contains(b.pos))) {
        ctx.close_popup(popup_id);
        s.open = false;
      }
    }
  }

  // A closed box with the keyboard opens on Space (its click) or Alt+Down;
  // Enter goes on to the dialog's default button.
  const bool alt_down =
      !s.open && ctx.focused() == s.id && ctx.input_mut().consume_key(Modifiers::with_alt(), Key::ArrowDown);
  s.button = ui.interact(box, s.id, s.open ? Sense::clicks() : Sense::clicks().without_enter());
  if (s.button.primary_clicked() || alt_down) {
    ctx.toggle_popup(popup_id);
    s.open = ctx.is_popup_open(popup_id);
    mem.highlighted = -1;
    mem.popup_rect.reset();
  }
  s.nav.highlighted = mem.highlighted;

  const WidgetVisuals& v = widget_visuals(ui, s.button, s.open);
  Painter p = ui.painter();
  p.rect(box.expand(v.expansion), v.corner_radius, v.weak_bg_fill, v.bg_stroke);
  const float arrow = st.spacing.icon_width * 0.5f;
  Painter inner = p.with_clip_rect(box.shrink(1.f));
  // The text ends with "…" before the arrow rather than running under it
  // (a long or right-to-left text is shaped as one row either way).
  const float text_room =
      std::max(0.f, box.width() - st.spacing.button_padding.x * 3.f - arrow);
  auto sel_g = ctx.layout(selected_text, st.font(TextStyle::button()), v.fg_stroke.color, text_room, true);
  inner.galley({box.min.x + st.spacing.button_padding.x, box.center().y - sel_g->size.y * 0.5f}, sel_g);
  const Vec2 ac{box.max.x - st.spacing.button_padding.x - arrow * 0.5f, box.center().y};
  p.triangle(ac + Vec2{-arrow * 0.5f, -arrow * 0.25f}, ac + Vec2{arrow * 0.5f, -arrow * 0.25f},
             ac + Vec2{0.f, arrow * 0.35f}, v.fg_stroke.color);
  if (!label.empty())
    p.galley({label_first ? all.min.x : box.max.x + st.spacing.item_spacing.x, all.center().y - label_g->size.y * 0.5f},
             label_g);
  return s;
}

Ui ComboBox::popup_ui(Ui& ui, State& s) {
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  const Id popup_id = s.id.with("popup");
  const LayerId layer{Order::Foreground, popup_id};
  const ComboMemory& mem = *ctx.data().get<ComboMemory>(s.id);
  const Margin m = st.spacing.menu_margin;
  const float w = std::max(s.button.rect.width(), kComboMinWidth);
  // The frame goes under the rows; its height is the list's from the last
  // frame (the first frame of an opening list repaints once more). Below
  // the box, or above it when the screen ends first.
  const float h = mem.popup_rect ? mem.popup_rect->height() : 0.f;
  const Rect frame = place_popup({w, h}, s.button.rect, ctx.screen_rect());
  const Vec2 origin = frame.min;
  Painter p = ctx.layer_painter(layer);
  if (h > 0.f) {
    p.shadow(frame, st.visuals.menu_corner_radius, st.visuals.popup_shadow);
    p.rect(frame, st.visuals.menu_corner_radius, st.visuals.window_fill, st.visuals.window_stroke);
  }
  const Rect inner{origin + Vec2{m.left, m.top}, {origin.x + w - m.right, std::numeric_limits<float>::infinity()}};
  Ui pui(ctx, layer, popup_id, inner, Layout::top_down().with_cross_justify(true), ctx.screen_rect());
  pui.set_enabled(ui.is_enabled());
  ctx.push_access_parent(s.id);
  s.content_rect = inner;
  ScrollArea area;
  area.id_salt = "rows";
  area.max_height = kComboPopupMaxHeight - m.top - m.bottom;
  s.scroll = area.prepare(pui);
  s.scroll->content.set_list_nav(&s.nav);
  return s.scroll->content;
}

void ComboBox::end_popup(Ui& ui, State& s, Ui& rows) {
  Context& ctx = ui.ctx();
  // The popup region holding the scroll area, as `popup_ui` made it.
  Ui popup(ctx, {Order::Foreground, s.id.with("popup")}, s.id.with("popup"), s.content_rect,
           Layout::top_down().with_cross_justify(true), ctx.screen_rect());
  s.scroll->content = rows;
  popup.allocate_space({0.f, 0.f});
  // The list is named as its box is.
  ScrollArea list;
  list.name = accessible_name ? accessible_name->view() : label.view();
  const ScrollAreaOutput so = list.finish(popup, *s.scroll);
  if (s.keyed && s.nav.highlighted_rect) {
    const float top = so.inner_rect.min.y - so.offset;
    ScrollArea::scroll_to(ctx, so.id, s.nav.highlighted_rect->translate({0.f, -top}));
  }
  ctx.pop_access_parent();
  const Style& st = ui.style();
  ComboMemory& mem = *ctx.data().get<ComboMemory>(s.id);
  const Margin m = st.spacing.menu_margin;
  const Rect used = s.content_rect;
  (void)used;
  mem.count = s.nav.count;
  if (mem.highlighted < 0) mem.highlighted = s.nav.highlighted;
  const float w = std::max(s.button.rect.width(), kComboMinWidth);
  const float h = std::min(kComboPopupMaxHeight, s.scroll->outer.max.y - (s.content_rect.min.y - m.top) + m.bottom);
  const Rect popup_rect = Rect::from_min_size(s.content_rect.min - Vec2{m.left, m.top}, {w, h});
  if (!mem.popup_rect || *mem.popup_rect != popup_rect) ctx.request_repaint();
  mem.popup_rect = popup_rect;
  ctx.set_layer_area({Order::Foreground, s.id.with("popup")}, popup_rect);
  if (s.nav.changed) s.changed = true;
  if (s.nav.clicked) ctx.close_popup(s.id.with("popup"));
}

Response ComboBox::finish(Ui& ui, State& s) {
  Context& ctx = ui.ctx();
  Response r = s.button;
  if (s.changed) r.mark_changed();
  ctx.describe_widget(r, AccessRole::ComboBox, accessible_name ? accessible_name->view() : label.view());
  AccessNode& n = ctx.access_node(s.id);
  n.value = selected_text;
  n.expanded = ctx.is_popup_open(s.id.with("popup"));
  return r;
}

// ---- collapsing header ----

CollapsingOutput CollapsingHeader::header(Ui& ui) const {
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  const Id hid = id.value_or(ctx.unique_id(ui.make_id(id_salt.empty() ? std::string_view(text) : std::string_view(id_salt))));
  struct Open {
    bool open;
  };
  Open& o = ctx.data().get_or_insert_with<Open>(hid, [&] { return Open{default_open}; });
  const FontId font = st.font(TextStyle::button());
  auto g = ctx.layout(text, font, Color32::white());
  const float w = ui.layout().is_horizontal() ? st.spacing.icon_width + st.spacing.icon_spacing + g->size.x
                                              : std::max(0.f, ui.available_width());
  Response r = ui.allocate_response_with_id({w, std::max(st.spacing.interact_size.y, g->size.y)}, hid, Sense::clicks());
  if (r.primary_clicked()) {
    o.open = !o.open;
    r.mark_changed();
  }
  const WidgetVisuals& v = widget_visuals(ui, r);
  Painter p = ui.painter();
  if (r.hovered) p.rect_filled(r.rect, v.corner_radius, v.weak_bg_fill);
  const float s = st.spacing.icon_width * 0.5f;
  const Vec2 c{r.rect.min.x + st.spacing.icon_width * 0.5f, r.rect.center().y};
  if (o.open) p.triangle(c + Vec2{-s * 0.5f, -s * 0.3f}, c + Vec2{s * 0.5f, -s * 0.3f}, c + Vec2{0.f, s * 0.4f}, v.fg_stroke.color);
  else p.triangle(c + Vec2{-s * 0.3f, -s * 0.5f}, c + Vec2{s * 0.4f, 0.f}, c + Vec2{-s * 0.3f, s * 0.5f}, v.fg_stroke.color);
  p.galley({r.rect.min.x + st.spacing.icon_width + st.spacing.icon_spacing, r.rect.center().y - g->size.y * 0.5f}, g,
           v.fg_stroke.color);
  ctx.describe_widget(r, AccessRole::Button, text);
  ctx.access_node(hid).expanded = o.open;
  return {r, o.open};
}

}  // namespace vrell::tk
