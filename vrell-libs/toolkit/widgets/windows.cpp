// Toolkit windows and modals.
#include "vrell-libs/toolkit/widgets/windows.hpp"

#include <algorithm>
#include <vector>

namespace vrell::tk {

namespace {

struct ModalStack {
  std::uint64_t frame = 0;
  // The modal on top at the end of the previous frame (highest in paint
  // order), and the modals of that frame.
  std::optional<LayerId> top;
  std::vector<LayerId> cur, prev;
};

struct WindowMemory {
  Rect rect;
  // The size the contents asked for in the last frame (`fit_content`).
  std::optional<Vec2> content;
  // Moved by its title since it opened; until then it stays centred (also
  // when its size or the screen's changes).
  bool moved = false;
};

// The windows shown in this frame and the last, in the order drawn, and
// whether a popup was open when the frame's first window began.
struct WindowStack {
  std::uint64_t frame = 0;
  std::vector<LayerId> cur, prev;
  bool popup_open = false;
};

WindowStack& window_stack(Context& ctx) {
  WindowStack& st = ctx.data().get_or_insert_with<WindowStack>(Id::of("vrell.tk.window-stack"), [] { return WindowStack{}; });
  const std::uint64_t frame = ctx.frame_nr();
  if (st.frame != frame) {
    if (st.frame + 1 == frame) st.prev = std::move(st.cur);
    else st.prev.clear();
    st.cur.clear();
    st.frame = frame;
    st.popup_open = ctx.any_popup_open();
  }
  return st;
}

// Whether `layer` is the highest of the last frame's windows.
bool is_topmost_window(const Context& ctx, const WindowStack& st, LayerId layer) {
  if (std::ranges::find(st.prev, layer) == st.prev.end()) return false;
  const std::vector<Id>& order = ctx.layer_order(layer.order);
  const auto mine = std::ranges::find(order, layer.id);
  if (mine == order.end()) return false;
  for (auto it = mine + 1; it != order.end(); ++it)
    if (std::ranges::find(st.prev, LayerId{layer.order, *it}) != st.prev.end()) return false;
  // A modal window of the foreground lies above every plain one.
  if (layer.order == Order::Middle)
    for (const LayerId& other : st.prev)
      if (other.order == Order::Foreground) return false;
  return true;
}

struct ModalMemory {
  Vec2 content_size;
};

constexpr float kMinWindowWidth = 60.f;
constexpr float kMinWindowHeight = kWindowTitleHeight + 20.f;
constexpr float kResizeGrip = 12.f;
constexpr float kCloseFocusRingWidth = 1.5f;
// Backdrops and cards take clicks (so that nothing below gets them) but
// never the keyboard focus.
constexpr Sense kBackdropSense{true, false, false};

bool escape_pressed(Context& ctx) { return ctx.input_mut().consume_key(Modifiers::none(), Key::Escape); }

void paint_close_cross(const Painter& p, Rect r, Color32 color) {
  const Rect c = r.shrink(r.width() * 0.3f);
  const Stroke s{1.5f, color};
  p.line_segment(c.left_top(), c.right_bottom(), s);
  p.line_segment(c.right_top(), c.left_bottom(), s);
}

}  // namespace

bool enter_modal(Context& ctx, LayerId layer) {
  ModalStack& st = ctx.data().get_or_insert_with<ModalStack>(Id::of("vrell.tk.modal-stack"), [] { return ModalStack{}; });
  const std::uint64_t frame = ctx.frame_nr();
  if (st.frame != frame) {
    // Before any modal of this frame is declared, the context's modal layer
    // is the topmost of the previous frame.
    st.top = st.frame + 1 == frame ? ctx.modal_layer() : std::nullopt;
    if (st.frame + 1 == frame) st.prev = std::move(st.cur);
    else st.prev.clear();
    st.cur.clear();
    st.frame = frame;
  }
  const bool was_shown = std::ranges::find(st.prev, layer) != st.prev.end();
  // A modal that opens goes above everything of its order.
  if (!was_shown) ctx.move_to_top(layer);
  st.cur.push_back(layer);
  ctx.set_modal_layer(layer);
  return st.top == layer;
}

// ---- windows ----

Window::Prepared Window::begin(Context& ctx) {
  const Style& style = ctx.style();
  const LayerId layer{modal ? Order::Foreground : Order::Middle, id};
  const Rect screen = ctx.screen_rect();
  const Margin m = style.spacing.window_margin;
  WindowStack& stack = window_stack(ctx);
  const bool opening = std::ranges::find(stack.prev, layer) == stack.prev.end();
  stack.cur.push_back(layer);
  WindowMemory& mem = ctx.data().get_or_insert_with<WindowMemory>(id, [&] { return WindowMemory{}; });
  // The size: the default, or what the contents asked for; at most the screen's.
  Vec2 size{std::max(default_size.x, kMinWindowWidth), std::max(default_size.y, kMinWindowHeight)};
  if (fit_content) {
    // The size its contents asked for when last shown: the first frame of
    // an opening is right unless they changed meanwhile.
    if (mem.content)
      size = {std::max(size.x, mem.content->x + m.left + m.right),
              std::max(kMinWindowHeight, mem.content->y + kWindowTitleHeight + m.top + m.bottom)};
  } else if (!opening) {
    size = mem.rect.size();  // a resizable window keeps what it was given
  }
  size = {std::min(size.x, screen.width()), std::min(size.y, screen.height())};
  if (opening) {
    // A window opens centred, and the menus open under it close.
    mem.moved = false;
    ctx.move_to_top(layer);
    ctx.close_all_popups();
    ctx.request_repaint();
  }
  mem.rect = mem.moved ? Rect::from_min_size(mem.rect.min, size) : Rect::from_center_size(screen.center(), size);
  if (anchor_center) mem.rect = Rect::from_center_size(*anchor_center, mem.rect.size());

  bool topmost = false;
  Painter p = ctx.layer_painter(layer);
  if (modal) {
    topmost = enter_modal(ctx, layer);
    p.rect_filled(screen, {}, Color32::black_alpha(backdrop_alpha));
    // The backdrop takes the pointer so that nothing below reacts.
    ctx.interact(screen, id.with("backdrop"), kBackdropSense, layer);
    ctx.set_layer_area(layer, screen);
  }

  // A press on the window raises it.
  for (const PointerButtonRecord& b : ctx.input().pointer().button_events()) {
    if (b.pressed && mem.rect.contains(b.pos) && ctx.layer_id_at(b.pos) == layer) ctx.move_to_top(layer);
  }

  Response frame = ctx.interact(mem.rect, id, Sense::hover(), layer);
  const Rect title_rect = Rect::from_min_size(mem.rect.min, {mem.rect.width(), kWindowTitleHeight});
  // The title bar and the close cross take no keyboard focus: Tab walks
  // the contents only, and Escape closes.
  Response bar = ctx.interact(title_rect, id.with("title"), anchor_center ? Sense::hover() : Sense{.drag = true},
                              layer);
  if (const Vec2 moved = bar.drag_motion(); !anchor_center && (moved.x != 0.f || moved.y != 0.f)) {
    mem.rect = mem.rect.translate(moved);
    mem.moved = true;
  }
  // The whole window stays on the screen.
  mem.rect = keep_inside(mem.rect, screen);
  const Vec2 sz = mem.rect.size();
  const Rect title_now = Rect::from_min_size(mem.rect.min, {sz.x, kWindowTitleHeight});

  p.shadow(mem.rect, style.visuals.window_corner_radius, style.visuals.window_shadow);
  p.rect(mem.rect, style.visuals.window_corner_radius, style.visuals.window_fill, style.visuals.window_stroke);
  p.line_segment({mem.rect.min.x, title_now.max.y}, {mem.rect.max.x, title_now.max.y}, style.visuals.window_stroke);
  const Color32 title_color = style.visuals.widgets.noninteractive.fg_stroke.color;
  auto g = ctx.layout(title, style.font(TextStyle::heading()), title_color);
  const float pad = style.spacing.window_margin.left;
  p.with_clip_rect(title_now.shrink(2.f)).galley({title_now.min.x + pad, title_now.center().y - g->size.y * 0.5f}, g);

  ctx.describe_widget(frame, modal ? AccessRole::Dialog : AccessRole::Window, title);
  ctx.push_access_parent(id);
  bool close = false;
  const bool keyed_close = closable && close_takes_keyboard;
  // A cross that takes the keyboard is the first stop of the window's Tab
  // round; it has it as the window opens.
  if (keyed_close) ctx.begin_focus_scope();
  if (closable) {
    const float s = kWindowTitleHeight - 8.f;
    const Rect cr = Rect::from_center_size({title_now.max.x - 4.f - s * 0.5f, title_now.center().y}, {s, s});
    const Id close_id = id.with("close");
    if (keyed_close && opening) ctx.request_focus(close_id);
    Response c = ctx.interact(cr, close_id, keyed_close ? Sense::clicks() : Sense{.click = true}, layer);
    const WidgetVisuals& v = style.visuals.widget(c.enabled, c.hovered, c.is_pointer_button_down_on, false);
    if (c.hovered) p.rect_filled(cr, v.corner_radius, v.weak_bg_fill);
    paint_close_cross(p, cr, v.fg_stroke.color);
    if (c.has_focus) p.rect_stroke(cr, v.corner_radius, Stroke{kCloseFocusRingWidth, v.fg_stroke.color});
    ctx.describe_widget(c, AccessRole::Button, kCloseButtonName);
    close = c.primary_clicked();
  }

  const Rect inner{{mem.rect.min.x + m.left, title_now.max.y + m.top}, {mem.rect.max.x - m.right, mem.rect.max.y - m.bottom}};
  Prepared out{WindowOutput{mem.rect, inner, layer, close, frame}, Ui(ctx, layer, id.with("contents"), inner, Layout::top_down(), inner)};
  // Escape is looked at in `end`, after the contents (their popups close first).
  ctx.data().insert<bool>(id.with("topmost"), topmost);
  if (!keyed_close) ctx.begin_focus_scope();
  return out;
}

WindowOutput Window::end(Context& ctx, Prepared& p) {
  ctx.end_focus_scope();
  ctx.pop_access_parent();
  WindowOutput out = p.out;
  WindowMemory& mem = *ctx.data().get<WindowMemory>(id);
  if (resizable) {
    const Rect grip = Rect::from_min_size(mem.rect.max - Vec2{kResizeGrip, kResizeGrip}, {kResizeGrip, kResizeGrip});
    Response g = ctx.interact(grip, id.with("resize"), Sense::drags(), out.layer);
    if (g.hovered || g.dragged) ctx.set_cursor(CursorIcon::ResizeSouthEast);
    if (const Vec2 moved = g.drag_motion(); moved.x != 0.f || moved.y != 0.f) {
      Vec2 size = mem.rect.size() + moved;
      size.x = std::max(size.x, kMinWindowWidth);
      size.y = std::max(size.y, kMinWindowHeight);
      mem.rect = Rect::from_min_size(mem.rect.min, size);
    }
    const Stroke s = ctx.style().visuals.widgets.noninteractive.fg_stroke;
    Painter pt = ctx.layer_painter(out.layer);
    for (float d : {4.f, 8.f}) pt.line_segment(mem.rect.max - Vec2{d, 2.f}, mem.rect.max - Vec2{2.f, d}, s);
  }
  if (fit_content) {
    const Vec2 wanted = p.content.wanted_rect().size();
    if (!mem.content || *mem.content != wanted) ctx.request_repaint();
    mem.content = wanted;
  }
  if (!modal) ctx.set_layer_area(out.layer, mem.rect);
  const bool topmost = ctx.data().get<bool>(id.with("topmost")) && *ctx.data().get<bool>(id.with("topmost"));
  if (modal && topmost && escape_pressed(ctx)) out.close_requested = true;
  // A plain window closes on Escape while it is the topmost and no popup
  // or modal is open (they take the key first).
  const WindowStack& stack = window_stack(ctx);
  if (!modal && closable && !stack.popup_open && !ctx.any_popup_open() && !ctx.any_modal_open() &&
      is_topmost_window(ctx, stack, out.layer) && escape_pressed(ctx))
    out.close_requested = true;
  if (out.close_requested && open) *open = false;
  if (out.close_requested) ctx.request_repaint();
  return out;
}

// ---- modals ----

Modal::Prepared Modal::begin(Context& ctx) {
  const LayerId layer{Order::Foreground, id};
  const Rect screen = ctx.screen_rect();
  const bool topmost = enter_modal(ctx, layer);
  ctx.data().insert<bool>(id.with("topmost"), topmost);
  const ModalMemory& mem = ctx.data().get_or_insert_with<ModalMemory>(id, [] { return ModalMemory{}; });
  const Style& style = ctx.style();
  Painter p = ctx.layer_painter(layer);
  p.rect_filled(screen, {}, Color32::black_alpha(backdrop_alpha));
  Response backdrop = ctx.interact(screen, id.with("backdrop"), kBackdropSense, layer);
  ctx.set_layer_area(layer, screen);

  const Vec2 outer_size = mem.content_size + margin.sum();
  const Rect card = Rect::from_center_size(screen.center(), outer_size);
  if (mem.content_size.x > 0.f || mem.content_size.y > 0.f) {
    p.shadow(card, style.visuals.window_corner_radius, style.visuals.window_shadow);
    p.rect(card, style.visuals.window_corner_radius, style.visuals.window_fill, style.visuals.window_stroke);
  } else {
    ctx.request_repaint();  // sized on the next frame
  }
  // The card itself swallows clicks so that only the backdrop closes.
  Response card_r = ctx.interact(card, id, kBackdropSense, layer);
  ctx.describe_widget(card_r, AccessRole::Dialog, "");
  ctx.push_access_parent(id);
  ctx.begin_focus_scope();
  const Rect inner = Rect::from_min_size(card.min + Vec2{margin.left, margin.top},
                                         {std::max(mem.content_size.x, 1.f), screen.height()});
  return Prepared{ModalOutput{card, layer, false}, backdrop, Ui(ctx, layer, id.with("contents"), inner, Layout::top_down(), screen)};
}

ModalOutput Modal::end(Context& ctx, Prepared& p) {
  ctx.end_focus_scope();
  ctx.pop_access_parent();
  ModalMemory& mem = *ctx.data().get<ModalMemory>(id);
  const Rect used = p.content.min_rect();
  const Vec2 size = used.is_positive() ? used.size() : Vec2{0.f, 0.f};
  if (size != mem.content_size) {
    mem.content_size = size;
    ctx.request_repaint();
  }
  ModalOutput out = p.out;
  const bool* topmost = ctx.data().get<bool>(id.with("topmost"));
  if (p.backdrop.primary_clicked() && !p.backdrop.fake_primary_click) out.should_close = true;
  if (topmost && *topmost && escape_pressed(ctx)) out.should_close = true;
  return out;
}

}  // namespace vrell::tk
