// Framed groups, panels, anchored areas, hyperlinks, strong text and
// labels with their parts apart.
#include "vrell-libs/toolkit/widgets/frames.hpp"

#include <algorithm>
#include <cmath>

#include "vrell-libs/toolkit/text/selectable.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

// ---- frames ----

BoxFrame BoxFrame::popup(const Style& style) {
  BoxFrame f;
  f.inner_margin = style.spacing.menu_margin;
  f.rounding = style.visuals.menu_corner_radius;
  f.fill = style.visuals.window_fill;
  f.stroke = style.visuals.window_stroke;
  f.shadow = style.visuals.popup_shadow;
  return f;
}

namespace {

// Each side moves by its own margin: with left and right at 8, x from 0 to 100 becomes 8 to 92.
// grow_by is the inverse for the same margin.
Rect shrink_by(Rect r, const Margin& m) { return {{r.min.x + m.left, r.min.y + m.top}, {r.max.x - m.right, r.max.y - m.bottom}}; }
Rect grow_by(Rect r, const Margin& m) { return {{r.min.x - m.left, r.min.y - m.top}, {r.max.x + m.right, r.max.y + m.bottom}}; }

}  // namespace

BoxFrame::Prepared BoxFrame::begin(Ui& ui) const {
  const Rect avail = ui.available_rect();
  // begin_at sets no clip limits of its own, so the next lines narrow the result to this region.
  // The painter put in here is the one end_at later fills the reserved slots through.
  Prepared p = begin_at(ui.ctx(), ui.layer_id(), ui.auto_id("frame"), avail);
  p.painter = ui.painter();
  p.content.set_clip_rect(ui.clip_rect());
  if (!ui.is_enabled()) p.content.set_enabled(false);
  return p;
}

BoxFrame::Output BoxFrame::end(Ui& ui, Prepared& p) const {
  Output out = end_at(ui.ctx(), p);
  // The cursor moves past the outer margin as well, while the response below covers only the frame
  // itself, so the outer margin does not count as hovered. That response replaces the plain one
  // from end_at, which carries just an id and a rectangle.
  ui.advance_past(grow_by(out.frame_rect, outer_margin));
  out.response = ui.interact(out.frame_rect, p.id, Sense::hover());
  ui.ctx().describe_widget(out.response, AccessRole::Group, "");
  return out;
}

BoxFrame::Prepared BoxFrame::begin_at(Context& ctx, LayerId layer, Id id, Rect rect) const {
  Painter painter(ctx, layer, Rect::everything());
  // The background's places come before anything the content paints.
  const std::size_t shadow_slot = painter.reserve();
  // Reserved after the shadow's place, so that the fill and stroke are painted over the shadow.
  const std::size_t fill_slot = painter.reserve();
  const Rect inner = shrink_by(shrink_by(rect, outer_margin), inner_margin);
  Ui content(ctx, layer, id, inner, Layout::top_down(), Rect::everything());
  return Prepared{id, rect, std::move(content), shadow_slot, fill_slot, painter};
}

BoxFrame::Output BoxFrame::end_at(Context& ctx, Prepared& p) const {
  (void)ctx;
  // The frame follows what the content used, not the rectangle it was offered: content of 100 by
  // 20 with an inner margin of 8 on each side gives a frame of 116 by 36.
  const Rect used = p.content.min_rect();
  const Rect frame_rect = grow_by(used, inner_margin);
  if (!shadow.color.is_transparent()) p.painter.set(p.shadow_slot, shadow.as_shape(frame_rect, rounding));
  RectShape bg;
  bg.rect = frame_rect;
  bg.radius = rounding;
  bg.fill = fill;
  bg.stroke = stroke;
  p.painter.set(p.fill_slot, bg);
  Output out;
  out.frame_rect = frame_rect;
  out.content_rect = used;
  out.response.id = p.id;
  out.response.rect = frame_rect;
  return out;
}

// ---- areas ----

namespace {

// Kept per area id between frames. The size includes the outer margin, and `sized` stays false
// until end has run once.
struct AreaMemory {
  Vec2 size;
  bool sized = false;
};

Vec2 anchor_point(Rect screen, Align2 a) {
  const auto pick = [](Align al, float lo, float hi) {
    return al == Align::Min ? lo : al == Align::Center ? (lo + hi) * 0.5f : hi;
  };
  return {pick(a.x, screen.min.x, screen.max.x), pick(a.y, screen.min.y, screen.max.y)};
}

}  // namespace

Area::Prepared Area::begin(Context& ctx) const {
  const BoxFrame box = frame.value_or(BoxFrame::none());
  const AreaMemory& mem = ctx.data().get_or_insert_with<AreaMemory>(id, [] { return AreaMemory{}; });
  Vec2 size = mem.size;
  // A fixed width replaces only the remembered width; the height still comes from the last frame.
  if (width) size.x = *width;
  const Rect screen = ctx.screen_rect();
  // On a screen of 800 by 600, a right bottom anchor with offset (-16, -36) gives the point (784,
  // 564); a remembered size of 200 by 40 then puts the top left corner at (584, 524).
  Rect rect = anchor.anchor_size(anchor_point(screen, anchor) + offset, size);
  if (constrain) rect = keep_inside(rect, screen);
  const LayerId layer{order, id};
  // The content lays out from the area's corner with room to grow.
  const float w = width ? *width : std::numeric_limits<float>::infinity();
  BoxFrame::Prepared fp = box.begin_at(ctx, layer, id.with("content"),
                                       Rect::from_min_size(rect.min, {w, std::numeric_limits<float>::infinity()}));
  if (width) {
    // A fixed width is the content's too (less the margins).
    fp.content.set_min_width(std::max(0.f, *width - box.inner_margin.sum().x - box.outer_margin.sum().x));
  }
  // Popped in end, so each begin needs its end, and the widgets added in between are described
  // under this area.
  ctx.push_access_parent(id);
  return Prepared{rect, box, std::move(fp)};
}

AreaOutput Area::end(Context& ctx, Prepared& p) const {
  // Popped before the area is described below, or the area would be described as a child of
  // itself.
  ctx.pop_access_parent();
  const BoxFrame::Output fo = p.box.end_at(ctx, p.frame);
  const Rect outer{fo.frame_rect.min - Vec2{p.box.outer_margin.left, p.box.outer_margin.top},
                   fo.frame_rect.max + Vec2{p.box.outer_margin.right, p.box.outer_margin.bottom}};
  // The entry was inserted by begin, which is why the pointer is used unchecked; end may only
  // follow a begin for the same id.
  AreaMemory& mem = *ctx.data().get<AreaMemory>(id);
  const Vec2 size = outer.size();
  // This frame was placed from the old size, so a change needs another frame to put the area
  // right. `sized` also forces that second frame when the first measured size is zero and so
  // equals the initial one.
  if (!mem.sized || size != mem.size) ctx.request_repaint();
  mem.size = size;
  mem.sized = true;
  const LayerId layer{order, id};
  Response r;
  if (interactable) {
    // Input uses the rectangle from begin, which has the last frame's size, not the one just
    // measured.
    ctx.set_layer_area(layer, p.rect);
    r = ctx.interact(p.rect, id, Sense::hover(), layer);
    ctx.describe_widget(r, AccessRole::Group, "");
  } else {
    // Without interaction the layer gets no area and the response carries only its identity and
    // place, with nothing sensed.
    r.id = id;
    r.rect = p.rect;
    r.layer = layer;
  }
  return {r, p.rect};
}

// ---- text ----

Response hyperlink(Ui& ui, std::string_view text, std::string_view url) {
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  const FontId font = st.font(TextStyle::body());
  auto galley = ctx.layout(text, font, st.visuals.hyperlink_color);
  Response r = ui.allocate_response_with_id(galley->size, ui.auto_id("link", url), Sense::clicks());
  Painter p = ui.painter();
  p.galley(r.rect.min, galley);
  // Keyboard focus shows the same underline and cursor as hovering.
  if (r.hovered || r.has_focus) {
    ctx.set_cursor(CursorIcon::PointingHand);
    const float y = r.rect.max.y - 1.f;
    p.line_segment({r.rect.min.x, y}, {r.rect.max.x, y}, {1.f, st.visuals.hyperlink_color});
  }
  if (r.primary_clicked()) ctx.open_url(std::string(url));
  ctx.describe_widget(r, AccessRole::Button, text);
  ctx.access_node(r.id).value = std::string(url);
  return r;
}

Response strong(Ui& ui, std::string_view text) { return label(ui, text, TextStyle::strong()); }

Response Label::show(Ui& ui) const {
  Context& ctx = ui.ctx();
  const FontId font = ui.style().font(style);
  const bool wraps = wrap && !ui.layout().is_horizontal() && !ui.is_grid();
  // Infinity turns wrapping off in horizontal rows and grids. The minimum of 1 keeps the wrap
  // width positive when no space is left.
  const float wrap_width = wraps ? std::max(1.f, ui.available_width()) : std::numeric_limits<float>::infinity();
  const Color32 c = color.value_or(ui.style().visuals.widgets.noninteractive.fg_stroke.color);
  auto galley = ctx.layout(text, font, c, wrap_width);
  const Id wid = id.value_or(ui.auto_id("label", text));
  Response r;
  if (selectable) {
    // Only space is taken here, because selectable_label makes the response itself from the id and
    // the galley; the other branch senses and paints on its own.
    const Rect rect = ui.allocate_space(galley->size);
    r = text::selectable_label(ctx, ui.layer_id(), wid, rect.min, galley, ui.style().visuals.selection.bg_fill);
    if (ui.is_enabled() && r.hovered) ctx.set_cursor(CursorIcon::Text);
  } else {
    r = ui.allocate_response_with_id(galley->size, wid, Sense::hover());
    ui.painter().galley(r.rect.min, galley);
  }
  ctx.describe_widget(r, AccessRole::Label, accessible_name.value_or(text));
  return r;
}

}  // namespace vrell::tk
