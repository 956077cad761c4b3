// Menu bar, menus, submenus and context menus.
#include "vrell-libs/toolkit/widgets/menus.hpp"

#include <algorithm>
#include <vector>

namespace vrell::tk {

namespace {

struct MenuMemory {
  std::optional<Rect> frame;  // last frame's, as shown (cut to the screen)
  // A menu taller than the screen shows a screen's height of it and
  // scrolls: the whole height of the last frame (margins included), how
  // far it is scrolled, and the focused item's rectangle of this frame
  // and the last item scrolled to, so that keyboard focus brings its item
  // into sight once per move.
  float full_height = 0.f;
  float scroll = 0.f;
  float strip = 0.f;  // of each scroll arrow, 0 while it fits
  std::optional<Rect> cur_focus_rect;
  Id scrolled_to;
  float items_width = 0.f;    // widest item of the last frame
  float cur_items_width = 0.f;
  std::optional<Rect> opener;  // the title or entry that opened it
  Id opener_id;
  bool from_bar = false;
  // A bar menu opened as the pointer moved onto its title: the click that
  // follows on the title keeps it open instead of closing it.
  bool opened_by_hover = false;
  // Enabled items in order, of the last frame and of this one, for the
  // arrow keys; the first gets the focus when the menu was opened by a key.
  std::vector<Id> items, cur_items;
  bool focus_first = false;
  Vec2 origin;  // context menus: where the secondary click was
  // A context menu opened from the keyboard: the area it is kept inside
  // as far as it fits (the screen always).
  std::optional<Rect> keep_in;
  // The last frame it was drawn in: in the first frame of an opening, the
  // press of the click that opened it (a right click whose press and
  // release came in one frame) is no press outside it.
  std::uint64_t drawn_frame = 0;
};

// A menu that does not fit the screen shows a strip above and below its
// items, with an arrow where there is more to scroll to; the pointer
// resting on an arrow scrolls that way at kArrowSpeed points a second (the
// wheel and the arrow keys scroll too).
constexpr float kArrowStrip = 14.f;
constexpr float kArrowSpeed = 480.f;

// The menus being drawn, innermost last.
struct MenuStack {
  std::vector<Id> drawing;
};

const Id kStackId = Id::of("vrell.tk.menu-stack");

MenuMemory& memory(Context& ctx, Id popup) {
  return ctx.data().get_or_insert_with<MenuMemory>(popup, [] { return MenuMemory{}; });
}

MenuStack& stack(Context& ctx) { return ctx.data().get_or_insert_with<MenuStack>(kStackId, [] { return MenuStack{}; }); }

std::optional<Id> current_menu(Context& ctx) {
  const MenuStack& s = stack(ctx);
  if (s.drawing.empty()) return std::nullopt;
  return s.drawing.back();
}

// Closes the submenus opened from `menu`.
void close_children(Context& ctx, Id menu) {
  const auto& open = ctx.open_popups();
  const auto it = std::ranges::find(open, menu);
  if (it != open.end() && it + 1 != open.end()) ctx.close_popup(*(it + 1));
}

void note_item(Context& ctx, Id id, float w, bool enabled) {
  if (auto m = current_menu(ctx)) {
    MenuMemory& mem = memory(ctx, *m);
    mem.cur_items_width = std::max(mem.cur_items_width, w);
    if (enabled) mem.cur_items.push_back(id);
  }
}

// Up and Down move the keyboard focus through the innermost menu's items
// (wrapping); Left closes a submenu and gives the focus back to its entry.
void menu_keys(Context& ctx, Id popup, MenuMemory& mem) {
  InputState& in = ctx.input_mut();
  const int dir = in.consume_key(Modifiers::none(), Key::ArrowDown) ? 1 : in.consume_key(Modifiers::none(), Key::ArrowUp) ? -1 : 0;
  if (dir != 0 && !mem.items.empty()) {
    const auto n = static_cast<std::ptrdiff_t>(mem.items.size());
    const auto it = std::ranges::find(mem.items, ctx.focused());
    std::ptrdiff_t i = it == mem.items.end() ? (dir > 0 ? 0 : n - 1) : ((it - mem.items.begin()) + dir + n) % n;
    ctx.request_focus(mem.items[static_cast<std::size_t>(i)]);
    ctx.request_repaint();
  }
  if (ctx.open_popups().size() > 1 && in.consume_key(Modifiers::none(), Key::ArrowLeft)) {
    ctx.close_popup(popup);
    if (!mem.opener_id.is_null()) ctx.request_focus(mem.opener_id);
    ctx.request_repaint();
  }
}

}  // namespace

namespace menu_detail {

std::optional<MenuArea> begin_menu(Context& ctx, Id popup, Vec2 origin, float min_width, bool enabled,
                                   std::string_view name) {
  const auto& open = ctx.open_popups();
  const LayerId layer{Order::Foreground, popup};
  MenuMemory& mem = memory(ctx, popup);
  // The outermost menu closes the chain on a press outside all of it
  // (not on the press of the click that opened it in this frame).
  const bool opening = mem.drawn_frame + 1 < ctx.frame_nr() || mem.drawn_frame == 0;
  mem.drawn_frame = ctx.frame_nr();
  if (!open.empty() && open.front() == popup && !opening) {
    for (const PointerButtonRecord& b : ctx.input().pointer().button_events()) {
      if (!b.pressed) continue;
      const std::optional<LayerId> at = ctx.layer_id_at(b.pos);
      const bool inside = at && at->order == Order::Foreground && std::ranges::find(open, at->id) != open.end();
      const bool on_opener = mem.opener && mem.opener->contains(b.pos);
      if (!inside && !on_opener) {
        ctx.close_all_popups();
        return std::nullopt;
      }
    }
  }
  if (!open.empty() && open.back() == popup && ctx.input_mut().consume_key(Modifiers::none(), Key::Escape)) {
    ctx.close_innermost_popup();
    if (!mem.opener_id.is_null() && mem.items.end() != std::ranges::find(mem.items, ctx.focused()))
      ctx.request_focus(mem.opener_id);
    ctx.request_repaint();
    return std::nullopt;
  }
  if (!open.empty() && open.back() == popup) {
    menu_keys(ctx, popup, mem);
    if (!ctx.is_popup_open(popup)) return std::nullopt;
  }

  const Style& st = ctx.style();
  ctx.move_to_top(layer);
  Painter p = ctx.layer_painter(layer);
  const Margin m = st.spacing.menu_margin;
  // Keep the menu on the screen (from its size in the last frame): a
  // submenu that does not fit to the right of its entry opens to its left,
  // anything else is shifted in.
  const Rect screen = ctx.screen_rect();
  if (!mem.frame) {  // measured afresh for each opening
    mem.items_width = 0.f;
    mem.scroll = 0.f;
    mem.scrolled_to = Id{};
  }
  const float width = std::max(min_width, mem.items_width);
  // The frame: this frame's width around last frame's height of items, at
  // most the screen's height.
  const float full_height = mem.frame ? mem.full_height : 0.f;
  const Vec2 frame_size{width + m.left + m.right, std::min(full_height, screen.height())};
  mem.strip = full_height > frame_size.y ? kArrowStrip : 0.f;
  const float max_scroll = full_height > frame_size.y ? full_height - frame_size.y + 2.f * mem.strip : 0.f;
  if (mem.frame) {
    const bool submenu = open.size() > 1 && open.front() != popup && mem.opener;
    if (submenu && origin.x + frame_size.x > screen.max.x && mem.opener->min.x - frame_size.x - 2.f >= screen.min.x)
      origin.x = mem.opener->min.x - frame_size.x - 2.f;
    if (mem.keep_in) origin = keep_inside(Rect::from_min_size(origin, frame_size), *mem.keep_in).min;
    origin = keep_inside(Rect::from_min_size(origin, frame_size), screen).min;
  }
  // The items' part of the frame, between the arrows; the wheel over the
  // menu and the pointer on an arrow scroll a menu that does not fit.
  const Rect fr = Rect::from_min_size(origin, frame_size);
  const Rect items_view{{origin.x, origin.y + m.top + mem.strip},
                        {origin.x + frame_size.x, origin.y + frame_size.y - m.bottom - mem.strip}};
  const Rect up_arrow{{origin.x, origin.y + m.top}, {origin.x + frame_size.x, items_view.min.y}};
  const Rect down_arrow{{origin.x, items_view.max.y}, {origin.x + frame_size.x, items_view.max.y + mem.strip}};
  if (max_scroll > 0.f) {
    const std::optional<Vec2> pointer = ctx.input().pointer().hover_pos();
    const Vec2 wheel = ctx.input().scroll_delta();
    const bool over = pointer && fr.contains(*pointer) && ctx.layer_id_at(*pointer) == layer;
    if (wheel.y != 0.f && over) {
      ctx.input_mut().consume_scroll();
      mem.scroll -= wheel.y;
      ctx.request_repaint();
    }
    const float step = kArrowSpeed * std::min(ctx.input().dt(), 0.1f);
    if (over && up_arrow.contains(*pointer) && mem.scroll > 0.f) {
      mem.scroll -= step;
      ctx.request_repaint();
    } else if (over && down_arrow.contains(*pointer) && mem.scroll < max_scroll) {
      mem.scroll += step;
      ctx.request_repaint();
    }
  }
  mem.scroll = std::clamp(mem.scroll, 0.f, max_scroll);
  if (mem.frame) {
    p.shadow(fr, st.visuals.menu_corner_radius, st.visuals.popup_shadow);
    p.rect(fr, st.visuals.menu_corner_radius, st.visuals.window_fill, st.visuals.window_stroke);
    // The frame swallows presses between the items.
    Response r = ctx.interact(fr, popup, Sense{true, true, false}, layer);
    ctx.describe_widget(r, AccessRole::Menu, name);
    const Color32 arrow = st.visuals.widgets.noninteractive.fg_stroke.color;
    const float a = mem.strip * 0.7f;
    if (mem.scroll > 0.f) {
      const Vec2 c = up_arrow.center();
      p.triangle(c + Vec2{-a * 0.5f, a * 0.25f}, c + Vec2{a * 0.5f, a * 0.25f}, c + Vec2{0.f, -a * 0.25f}, arrow);
    }
    if (mem.scroll < max_scroll) {
      const Vec2 c = down_arrow.center();
      p.triangle(c + Vec2{-a * 0.5f, -a * 0.25f}, c + Vec2{a * 0.5f, -a * 0.25f}, c + Vec2{0.f, a * 0.25f}, arrow);
    }
  } else {
    ctx.request_repaint();
  }
  const Rect inner = Rect::from_min_size(origin + Vec2{m.left, m.top + mem.strip - mem.scroll},
                                         {width, std::max(screen.height(), full_height)});
  mem.cur_items_width = 0.f;
  mem.cur_items.clear();
  mem.cur_focus_rect.reset();
  stack(ctx).drawing.push_back(popup);
  ctx.push_access_parent(popup);
  // Scrolled items are cut at the frame's margins, and what is cut off
  // takes no clicks.
  const Rect clip = max_scroll > 0.f ? items_view.intersect(screen) : screen;
  Ui content(ctx, layer, popup, inner, Layout::top_down().with_cross_justify(true), clip);
  content.set_enabled(enabled);
  return MenuArea{popup, layer, std::move(content)};
}

void end_menu(Context& ctx, MenuArea& area) {
  ctx.pop_access_parent();
  auto& drawing = stack(ctx).drawing;
  if (!drawing.empty()) drawing.pop_back();
  MenuMemory& mem = memory(ctx, area.popup);
  const Margin m = ctx.style().spacing.menu_margin;
  const Rect used = area.content.min_rect();
  const Rect inner = area.content.max_rect();
  const float h = used.is_empty() ? 0.f : used.max.y - inner.min.y;
  const float full_height = h + m.top + m.bottom;
  const Rect screen = ctx.screen_rect();
  const Rect frame = Rect::from_min_size(inner.min + Vec2{-m.left, mem.scroll - m.top - mem.strip},
                                         {inner.width() + m.left + m.right, std::min(full_height, screen.height())});
  // The keyboard moved the focus to an item out of sight: scroll it in.
  if (mem.cur_focus_rect && mem.scrolled_to != ctx.focused()) {
    const float top = frame.min.y + m.top + mem.strip;
    const float bottom = frame.max.y - m.bottom - mem.strip;
    const float before = mem.scroll;
    if (mem.cur_focus_rect->min.y < top) mem.scroll -= top - mem.cur_focus_rect->min.y;
    else if (mem.cur_focus_rect->max.y > bottom) mem.scroll += mem.cur_focus_rect->max.y - bottom;
    mem.scrolled_to = ctx.focused();
    if (mem.scroll != before) ctx.request_repaint();
  }
  if (full_height != mem.full_height) ctx.request_repaint();
  mem.full_height = full_height;
  // As wide as the widest item and whatever else the content asked for
  // (lists with a minimum width, rows in scroll areas).
  const float wanted = std::max(mem.cur_items_width, area.content.wanted_rect().width());
  if (!mem.frame || *mem.frame != frame || mem.items_width != wanted) ctx.request_repaint();
  mem.frame = frame;
  mem.items_width = wanted;
  mem.items = mem.cur_items;
  if (mem.focus_first && !mem.items.empty()) {
    ctx.request_focus(mem.items.front());
    mem.focus_first = false;
  }
  ctx.set_layer_area(area.layer, frame);
}

std::optional<Vec2> context_origin(Context& ctx, const Response& target, Id popup, const ContextMenuPlace* place) {
  MenuMemory& mem = memory(ctx, popup);
  // Assistive tools open it through the "ShowContextMenu" action, at the
  // widget's centre (or the caller's place).
  ctx.access_node(target.id).add_action(AccessAction::ShowContextMenu);
  const bool by_access = !ctx.input_mut().take_access_requests(target.id, AccessAction::ShowContextMenu).empty();
  // With the keyboard on the target, the Menu key or Shift+F10 opens it at
  // the target with its first item focused; Escape gives the keyboard back.
  InputState& in = ctx.input_mut();
  const bool by_key = target.has_focus && target.enabled && !ctx.is_popup_open(popup) &&
                      (in.consume_key(Modifiers::none(), Key::ContextMenu) ||
                       in.consume_key(Modifiers::with_shift(), Key::F10));
  if (target.secondary_clicked() || (by_access && target.enabled) || by_key) {
    const auto& ptr = ctx.input().pointer();
    const bool by_pointer = target.secondary_clicked();
    const Vec2 at = by_pointer ? target.interact_pointer_pos.value_or(ptr.interact_pos().value_or(target.rect.center()))
                    : place    ? place->at
                               : target.rect.center();
    std::optional<Rect> keep_in;
    if (!by_pointer && place) keep_in = place->within;
    open_context(ctx, popup, at, keep_in, by_key ? target.id : Id{});
  }
  if (!ctx.is_popup_open(popup)) return std::nullopt;
  return mem.origin;
}

void open_context(Context& ctx, Id popup, Vec2 at, std::optional<Rect> keep_in, Id key_opener) {
  MenuMemory& mem = memory(ctx, popup);
  ctx.open_popup(popup);
  mem.opener.reset();
  mem.opener_id = key_opener;
  mem.focus_first = !key_opener.is_null();
  mem.from_bar = false;
  mem.origin = at;
  mem.keep_in = keep_in;
  mem.frame.reset();
  ctx.request_repaint();
}

}  // namespace menu_detail

void open_context_menu(Context& ctx, const Response& target, const ContextMenuPlace& place) {
  menu_detail::open_context(ctx, context_menu_id(target), place.at, place.within, Id{});
}

void open_menu_with_keyboard(Context& ctx, Id popup) {
  MenuMemory& mem = memory(ctx, popup);
  ctx.close_all_popups();
  ctx.open_popup(popup);
  mem.frame.reset();
  mem.focus_first = true;
  ctx.request_repaint();
}

Response menu_button_header(Ui& ui, std::string_view title, Id popup, bool enabled) {
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  auto g = ctx.layout(title, st.font(TextStyle::button()), Color32::white());
  const Vec2 pad = st.spacing.button_padding;
  const Rect rect = ui.allocate_space({g->size.x + pad.x * 2.f, std::max(g->size.y + pad.y * 2.f, st.spacing.interact_size.y)});
  Response r = ctx.interact(rect, popup.with("header"), Sense::clicks(), ui.layer_id(), ui.is_enabled() && enabled, ui.clip_rect());
  MenuMemory& mem = memory(ctx, popup);
  const auto& open = ctx.open_popups();
  if (r.primary_clicked()) {
    // A user who clicks a title while another bar menu is open wants this
    // one: moving onto the title opened it already, and the click must not
    // close it again.
    if (!(mem.opened_by_hover && ctx.is_popup_open(popup))) ctx.toggle_popup(popup);
    mem.opened_by_hover = false;
    mem.frame.reset();
    mem.focus_first = r.fake_primary_click;
  } else if (r.has_focus && ctx.input_mut().consume_key(Modifiers::none(), Key::ArrowDown)) {
    ctx.open_popup(popup);
    mem.frame.reset();
    mem.focus_first = true;
  } else if (r.hovered && !open.empty() && open.front() != popup && memory(ctx, open.front()).from_bar) {
    // Moving along the bar while a menu is open switches menus.
    ctx.open_popup(popup);
    mem.frame.reset();
    mem.opened_by_hover = true;
  } else if (!r.hovered && !r.is_pointer_button_down_on) {
    mem.opened_by_hover = false;
  }
  mem.opener = rect;
  mem.opener_id = r.id;
  mem.from_bar = true;
  const bool is_open = ctx.is_popup_open(popup);
  const WidgetVisuals& v = widget_visuals(ui, r, is_open);
  Painter p = ui.painter();
  if (is_open || r.hovered)
    p.rect_filled(rect, v.corner_radius, is_open ? st.visuals.widgets.hovered.weak_bg_fill : v.weak_bg_fill);
  p.galley(rect.center() - g->size * 0.5f, g, v.fg_stroke.color);
  ctx.describe_widget(r, AccessRole::MenuItem, title);
  ctx.access_node(r.id).expanded = is_open;
  return r;
}

namespace {

// One row of a menu: text on the left, `right` (shortcut) right-aligned,
// an optional check mark; returns the row's rectangle and response.
Response menu_row(Ui& ui, Id id, std::string_view text, std::string_view right, bool enabled, bool checked, bool arrow,
                  bool open) {
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  const FontId font = st.font(TextStyle::button());
  auto g = ctx.layout(text, font, Color32::white());
  std::shared_ptr<const Galley> rg;
  if (!right.empty()) rg = ctx.layout(right, font, Color32::white());
  const Vec2 pad = st.spacing.button_padding;
  const float check_w = st.spacing.icon_width + st.spacing.icon_spacing;
  const float right_w = (rg ? rg->size.x + 3.f * st.spacing.item_spacing.x : 0.f) + (arrow ? st.spacing.icon_width : 0.f);
  const float want = check_w + g->size.x + right_w + pad.x * 2.f;
  note_item(ctx, id, want, ui.is_enabled() && enabled);
  Rect rect = ui.allocate_space({want, std::max(g->size.y + pad.y * 2.f, st.spacing.interact_size.y)});
  // A row spans its menu, also inside a region of its own (a vertical
  // group of rows), so that shortcuts and submenu arrows line up at the
  // menu's right edge. Only `want` counts towards the menu's width.
  if (is_in_menu(ui)) rect.max.x = std::max(rect.max.x, ui.max_rect().max.x);
  Response r = ctx.interact(rect, id, Sense::clicks(), ui.layer_id(), ui.is_enabled() && enabled, ui.clip_rect());
  if (r.has_focus)
    if (const std::optional<Id> menu = current_menu(ctx)) memory(ctx, *menu).cur_focus_rect = rect;
  const WidgetVisuals& v = widget_visuals(ui, r, open);
  Painter p = ui.painter();
  if (r.enabled && (r.hovered || open || r.has_focus)) p.rect_filled(rect, v.corner_radius, v.weak_bg_fill);
  const float x0 = rect.min.x + pad.x;
  if (checked) {
    const float cy = rect.center().y;
    const float s = st.spacing.icon_width * 0.5f;
    p.line({{x0 + s * 0.3f, cy}, {x0 + s * 0.8f, cy + s * 0.5f}, {x0 + s * 1.7f, cy - s * 0.6f}}, Stroke{1.5f, v.fg_stroke.color});
  }
  p.galley({x0 + check_w, rect.center().y - g->size.y * 0.5f}, g, v.fg_stroke.color);
  const Color32 right_color = r.enabled ? st.visuals.widgets.noninteractive.fg_stroke.color : v.fg_stroke.color;
  float rx = rect.max.x - pad.x;
  if (arrow) {
    const float a = st.spacing.icon_width * 0.5f;
    const Vec2 c{rx - a * 0.5f, rect.center().y};
    p.triangle(c + Vec2{-a * 0.3f, -a * 0.5f}, c + Vec2{-a * 0.3f, a * 0.5f}, c + Vec2{a * 0.4f, 0.f}, v.fg_stroke.color);
    rx -= st.spacing.icon_width;
  }
  if (rg) p.galley({rx - rg->size.x, rect.center().y - rg->size.y * 0.5f}, rg, right_color);
  return r;
}

}  // namespace

Response submenu_header(Ui& ui, std::string_view title, Id popup, bool enabled) {
  Context& ctx = ui.ctx();
  const bool was_open = ctx.is_popup_open(popup);
  Response r = menu_row(ui, ui.make_id(title).with("entry"), title, {}, enabled, false, true, was_open);
  const std::optional<Id> parent = current_menu(ctx);
  // Hovering opens it when the pointer moves onto it (so that Escape,
  // which closed it, is not undone while the pointer rests there).
  const Vec2 moved = ctx.input().pointer().delta();
  const bool hover_open = r.hovered && (moved.x != 0.f || moved.y != 0.f);
  const bool key_open = r.has_focus && ctx.input_mut().consume_key(Modifiers::none(), Key::ArrowRight);
  if (enabled && parent && (hover_open || r.primary_clicked() || key_open) && !was_open) {
    ctx.open_sub_popup(*parent, popup);
    MenuMemory& mem = memory(ctx, popup);
    mem.frame.reset();
    mem.from_bar = false;
    mem.focus_first = key_open || r.fake_primary_click;
    ctx.request_repaint();
  }
  memory(ctx, popup).opener = r.rect;
  memory(ctx, popup).opener_id = r.id;
  ctx.describe_widget(r, AccessRole::MenuItem, title);
  ctx.access_node(r.id).expanded = ctx.is_popup_open(popup);
  return r;
}

bool is_in_menu(const Ui& ui) {
  const std::optional<Id> menu = current_menu(ui.ctx());
  return menu && ui.layer_id() == LayerId{Order::Foreground, *menu};
}

Response MenuItem::show(Ui& ui) const {
  Context& ctx = ui.ctx();
  Response r = menu_row(ui, ui.auto_id("menu-item", text), text, shortcut, enabled, selected.value_or(false), false, false);
  if (const std::optional<Id> parent = current_menu(ctx); parent && r.hovered) close_children(ctx, *parent);
  if (r.primary_clicked()) {
    ctx.close_all_popups();
    ctx.request_repaint();
  }
  ctx.describe_widget(r, AccessRole::MenuItem, text);
  if (selected) ctx.access_node(r.id).selected = *selected;
  return r;
}

Response menu_item(Ui& ui, std::string_view text, std::string_view shortcut, bool enabled) {
  return MenuItem{std::string(text), std::string(shortcut), enabled, std::nullopt}.show(ui);
}

Response menu_separator(Ui& ui) {
  const Style& st = ui.style();
  Response r = ui.allocate_response_with_id({0.f, st.spacing.item_spacing.y}, ui.auto_id("menu-separator"),
                                            Sense::hover());
  ui.ctx().describe_widget(r, AccessRole::Separator, {});
  ui.ctx().access_node(r.id).orientation = Orientation::Horizontal;
  const float y = r.rect.center().y;
  ui.painter().line_segment({r.rect.min.x, y}, {r.rect.max.x, y}, st.visuals.widgets.noninteractive.bg_stroke);
  return r;
}

void close_menus(Context& ctx) { ctx.close_all_popups(); }

}  // namespace vrell::tk
