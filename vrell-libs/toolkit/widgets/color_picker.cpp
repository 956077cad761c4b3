// Colour conversions, the colour picker and the colour swatch.
#include "vrell-libs/toolkit/widgets/color_picker.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace vrell::tk {

float decode_srgb_byte(std::uint8_t b) {
  const float s = static_cast<float>(b) / 255.f;
  return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

Srgb8 linear_to_srgb(const LinearRgb& c) { return {linear_to_srgb_byte(c[0]), linear_to_srgb_byte(c[1]), linear_to_srgb_byte(c[2])}; }
LinearRgb srgb_to_linear(const Srgb8& c) { return {decode_srgb_byte(c[0]), decode_srgb_byte(c[1]), decode_srgb_byte(c[2])}; }

Hsv srgb_to_hsv(const Srgb8& c) {
  const float r = c[0] / 255.f, g = c[1] / 255.f, b = c[2] / 255.f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const float d = mx - mn;
  Hsv out;
  out.v = mx;
  out.s = mx > 0.f ? d / mx : 0.f;
  if (d > 0.f) {
    float h;
    if (mx == r) h = (g - b) / d + (g < b ? 6.f : 0.f);
    else if (mx == g) h = (b - r) / d + 2.f;
    else h = (r - g) / d + 4.f;
    out.h = h / 6.f;
  }
  return out;
}

Srgb8 hsv_to_srgb(const Hsv& hsv) {
  const float h = std::clamp(hsv.h, 0.f, 1.f), s = std::clamp(hsv.s, 0.f, 1.f), v = std::clamp(hsv.v, 0.f, 1.f);
  const float hh = (h >= 1.f ? 0.f : h) * 6.f;
  const int i = std::min(5, static_cast<int>(hh));
  const float f = hh - static_cast<float>(i);
  const float p = v * (1.f - s), q = v * (1.f - s * f), t = v * (1.f - s * (1.f - f));
  float r = v, g = t, b = p;
  switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
  auto byte = [](float x) { return static_cast<std::uint8_t>(std::clamp(x * 255.f + 0.5f, 0.f, 255.f)); };
  return {byte(r), byte(g), byte(b)};
}

namespace {

// The square's and the strip's meshes, rebuilt in place while no frame
// output holds them any more.
struct PickerMeshes {
  std::shared_ptr<Mesh> square = std::make_shared<Mesh>();
  std::shared_ptr<Mesh> strip = std::make_shared<Mesh>();
};

struct PickerMemory {
  Srgb8 last{};
  Hsv hsv;
  bool seen = false;
  std::shared_ptr<PickerMeshes> meshes = std::make_shared<PickerMeshes>();
};

constexpr float kSquare = 160.f;
constexpr float kHueBar = 18.f;
// Quads per side of the square: the colour is bilinear in saturation and
// value, a triangle interpolates linearly, so the square is cut finely
// enough that the two differ by less than a byte.
constexpr int kSquareQuads = 24;

Color32 opaque(const Srgb8& c) { return Color32::rgb(c[0], c[1], c[2]); }

// A mesh the caller may refill: the one in `slot`, or a fresh one when a
// painted frame still holds it.
Mesh& writable(std::shared_ptr<Mesh>& slot) {
  if (slot.use_count() > 1) slot = std::make_shared<Mesh>();
  slot->vertices.clear();
  slot->indices.clear();
  slot->texture = {};
  return *slot;
}

// A grid of (cols + 1) x (rows + 1) vertices over `r`, coloured by `color`
// at each vertex's fraction across and down.
template <class F>
void grid_mesh(Mesh& m, Rect r, int cols, int rows, F&& color) {
  for (int y = 0; y <= rows; ++y) {
    const float fy = static_cast<float>(y) / static_cast<float>(rows);
    for (int x = 0; x <= cols; ++x) {
      const float fx = static_cast<float>(x) / static_cast<float>(cols);
      m.vertices.push_back({{r.min.x + fx * r.width(), r.min.y + fy * r.height()}, {0.f, 0.f}, color(fx, fy)});
    }
  }
  const auto at = [&](int x, int y) { return static_cast<std::uint32_t>(y * (cols + 1) + x); };
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x)
      m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)});
}

// Where the pointer picks on a square or strip this frame: where a press
// on it was let go (a press, drag and release may all arrive in one frame),
// else the pointer while it presses or drags there or clicked it.
std::optional<Vec2> picked_at(const Response& r) {
  if (r.released) return r.released->to;
  if (r.dragged || r.is_pointer_button_down_on || r.primary_clicked()) return r.interact_pointer_pos;
  return std::nullopt;
}

}  // namespace

Response color_picker_srgb(Ui& ui, Srgb8& rgb, Id id) {
  Context& ctx = ui.ctx();
  PickerMemory& mem = ctx.data().get_or_insert_with<PickerMemory>(id, [] { return PickerMemory{}; });
  // Follow colours changed from outside; keep the remembered hue (and
  // saturation) where the colour does not define them.
  if (!mem.seen || mem.last != rgb) {
    const Hsv fresh = srgb_to_hsv(rgb);
    if (fresh.s > 0.f && fresh.v > 0.f) mem.hsv = fresh;
    else mem.hsv = {mem.hsv.h, fresh.v > 0.f ? fresh.s : mem.hsv.s, fresh.v};
    mem.seen = true;
  }
  Hsv hsv = mem.hsv;
  const Style& st = ui.style();
  Painter p = ui.painter();

  // Saturation (x) and value (y, top bright) for the hue.
  Response sq = ui.allocate_response_with_id({kSquare, kSquare}, id.with("sv"), Sense::click_and_drag());
  if (const std::optional<Vec2> at = picked_at(sq)) {
    const Vec2 q = *at;
    hsv.s = std::clamp((q.x - sq.rect.min.x) / sq.rect.width(), 0.f, 1.f);
    hsv.v = std::clamp(1.f - (q.y - sq.rect.min.y) / sq.rect.height(), 0.f, 1.f);
  }
  PickerMeshes& meshes = *mem.meshes;
  {
    Mesh& m = writable(meshes.square);
    grid_mesh(m, sq.rect, kSquareQuads, kSquareQuads,
              [&](float fx, float fy) { return opaque(hsv_to_srgb({hsv.h, fx, 1.f - fy})); });
    p.add(MeshShape{meshes.square});
  }
  const Vec2 mark{sq.rect.min.x + hsv.s * sq.rect.width(), sq.rect.min.y + (1.f - hsv.v) * sq.rect.height()};
  p.circle_stroke(mark, 4.f, Stroke{1.5f, hsv.v > 0.5f ? Color32::black() : Color32::white()});
  ctx.describe_widget(sq, AccessRole::Canvas, "Saturation and value");

  // The hue bar.
  Response hb = ui.allocate_response_with_id({kSquare, kHueBar}, id.with("hue"), Sense::click_and_drag());
  if (const std::optional<Vec2> at = picked_at(hb)) hsv.h = std::clamp((at->x - hb.rect.min.x) / hb.rect.width(), 0.f, 1.f);
  for (const ev::AccessRequest& r : ctx.input_mut().take_access_requests(hb.id)) {
    if (r.action == AccessAction::SetValue && r.number && std::isfinite(*r.number))
      hsv.h = std::clamp(static_cast<float>(*r.number) / 360.f, 0.f, 1.f);
  }
  {
    // Hue is linear in the channels between the six primaries and
    // secondaries, so six quads give the strip exactly.
    Mesh& m = writable(meshes.strip);
    grid_mesh(m, hb.rect, 6, 1, [](float fx, float) { return opaque(hsv_to_srgb({fx, 1.f, 1.f})); });
    p.add(MeshShape{meshes.strip});
  }
  const float hx = hb.rect.min.x + hsv.h * hb.rect.width();
  p.rect_stroke(Rect{{hx - 2.f, hb.rect.min.y}, {hx + 2.f, hb.rect.max.y}}, {}, Stroke{1.f, Color32::white()});
  ctx.describe_widget(hb, AccessRole::Slider, "Hue");
  {
    AccessNode& n = ctx.access_node(hb.id);
    n.numeric_value = hsv.h * 360.0;
    n.min_value = 0.0;
    n.max_value = 360.0;
    n.add_action(AccessAction::SetValue);
  }

  // The colour itself.
  Response preview = ui.allocate_response_with_id({kSquare, st.spacing.interact_size.y}, id.with("preview"), Sense::hover());
  const Srgb8 picked = (hsv.h != mem.hsv.h || hsv.s != mem.hsv.s || hsv.v != mem.hsv.v) ? hsv_to_srgb(hsv) : rgb;
  p.rect(preview.rect, CornerRadius::same(2.f), opaque(picked), st.visuals.widgets.noninteractive.bg_stroke);

  mem.hsv = hsv;
  Response out = sq;
  out.rect = sq.rect.union_with(preview.rect);
  if (picked != rgb) {
    rgb = picked;
    out.mark_changed();
    ctx.widget_changed(id);
  }
  mem.last = rgb;
  return out;
}

Response color_swatch(Ui& ui, std::string_view label, LinearRgb& color, float width, std::optional<Color32> border) {
  Context& ctx = ui.ctx();
  const Srgb8 shown = linear_to_srgb(color);
  Response r = ui.allocate_response_with_id({width, kSwatchHeight}, ui.auto_id("swatch", label), Sense::clicks());
  ctx.describe_widget(r, AccessRole::ColorWell, label);
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", shown[0], shown[1], shown[2]);
  ctx.access_node(r.id).value = hex;
  const Stroke edge{1.f, border.value_or(ui.style().visuals.widgets.noninteractive.bg_stroke.color)};
  ui.painter().rect(r.rect, CornerRadius::same(kSwatchCornerRadius), opaque(shown), edge, StrokeKind::Inside);

  const Id popup = ui.id().with(label).with("color-popup");
  if (r.primary_clicked()) ctx.toggle_popup(popup);
  if (!ctx.is_popup_open(popup)) return r;

  const LayerId layer{Order::Foreground, popup};
  const Style& st = ui.style();
  const Margin m = st.spacing.menu_margin;
  // Escape or a press outside the swatch and the popup closes it.
  // Under the swatch, above it when the window ends first, and always
  // inside the window.
  const Rect frame = place_popup(
      Vec2{kSquare, kSquare + kHueBar + st.spacing.interact_size.y + 2.f * st.spacing.item_spacing.y} + m.sum(), r.rect,
      ctx.screen_rect());
  if (ctx.open_popups().back() == popup && ctx.input_mut().consume_key({}, Key::Escape)) {
    ctx.close_popup(popup);
    return r;
  }
  for (const PointerButtonRecord& b : ctx.input().pointer().button_events()) {
    if (b.pressed && !frame.contains(b.pos) && !r.rect.contains(b.pos)) {
      ctx.close_popup(popup);
      return r;
    }
  }
  ctx.move_to_top(layer);
  Painter p = ctx.layer_painter(layer);
  p.shadow(frame, st.visuals.menu_corner_radius, st.visuals.popup_shadow);
  p.rect(frame, st.visuals.menu_corner_radius, st.visuals.window_fill, st.visuals.window_stroke);
  ctx.interact(frame, popup, Sense{true, true, false}, layer);
  ctx.set_layer_area(layer, frame);
  ctx.push_access_parent(r.id);
  Ui pui(ctx, layer, popup, frame.shrink(m.left), Layout::top_down(), ctx.screen_rect());
  Srgb8 bytes = shown;
  const Response pr = color_picker_srgb(pui, bytes, popup.with("picker"));
  ctx.pop_access_parent();
  if (!pr.changed) return r;
  color = srgb_to_linear(bytes);
  ctx.widget_changed(r.id);
  r.mark_changed();
  return r;
}

}  // namespace vrell::tk
