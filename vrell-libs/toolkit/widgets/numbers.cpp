// Number formatting and parsing, sliders and drag values.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

std::string format_number(double value, std::optional<int> decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[512];
  if (decimals) {
    const int d = std::clamp(*decimals, 0, 17);
    const int n = std::snprintf(buf, sizeof buf, "%.*f", d, value);
    std::string s(buf, static_cast<std::size_t>(std::max(0, n)));
    // No negative zero in the display.
    if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::optional<double> parse_number(std::string_view text) {
  const auto b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return std::nullopt;
  text = text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
  if (text.starts_with('+')) text.remove_prefix(1);
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

namespace {

double clamp_range(double v, double lo, double hi) {
  if (lo > hi) std::swap(lo, hi);
  return std::clamp(v, lo, hi);
}

double round_decimals(double v, std::optional<int> decimals) {
  if (!decimals || !std::isfinite(v)) return v;
  const double f = std::pow(10.0, std::clamp(*decimals, 0, 15));
  const double r = std::round(v * f) / f;
  return std::isfinite(r) ? r : v;
}

// The requests of the accessibility bridge to step or set a value.
std::optional<double> access_value_request(Context& ctx, Id id, double value, double step) {
  std::optional<double> out;
  for (const ev::AccessRequest& rq : ctx.input_mut().take_access_requests(id)) {
    const double cur = out.value_or(value);
    switch (rq.action) {
      case AccessAction::Increment: out = cur + step; break;
      case AccessAction::Decrement: out = cur - step; break;
      case AccessAction::SetValue:
        if (rq.number && std::isfinite(*rq.number)) out = *rq.number;
        else if (auto n = parse_number(rq.value)) out = *n;
        break;
      default: break;
    }
  }
  return out;
}

void publish_number(Context& ctx, Id id, double value, double lo, double hi, double step) {
  AccessNode& n = ctx.access_node(id);
  n.numeric_value = value;
  if (std::isfinite(lo)) n.min_value = std::min(lo, hi);
  if (std::isfinite(hi)) n.max_value = std::max(lo, hi);
  n.step = step;
  n.add_action(AccessAction::Increment);
  n.add_action(AccessAction::Decrement);
  n.add_action(AccessAction::SetValue);
}

}  // namespace

bool NumberRef::is_null() const {
  return std::visit([](auto* p) { return p == nullptr; }, ptr_);
}

double NumberRef::get() const {
  return std::visit([](auto* p) { return p ? static_cast<double>(*p) : 0.0; }, ptr_);
}

double NumberRef::representable(double v) const {
  return std::visit(
      [&](auto* p) -> double {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_integral_v<T>) {
          if (std::isnan(v)) return 0.0;
          const double r = std::round(v);
          // 2^63 is the first double past the int64 range.
          if (r >= static_cast<double>(std::numeric_limits<T>::max())) return static_cast<double>(std::numeric_limits<T>::max());
          if (r <= static_cast<double>(std::numeric_limits<T>::min())) return static_cast<double>(std::numeric_limits<T>::min());
          return r;
        } else {
          return static_cast<double>(static_cast<T>(v));
        }
      },
      ptr_);
}

double NumberRef::set(double v) const {
  return std::visit(
      [&](auto* p) -> double {
        if (!p) return 0.0;
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_integral_v<T>) {
          if (std::isnan(v)) v = 0.0;
          const double r = std::round(v);
          if (r >= static_cast<double>(std::numeric_limits<T>::max())) *p = std::numeric_limits<T>::max();
          else if (r <= static_cast<double>(std::numeric_limits<T>::min())) *p = std::numeric_limits<T>::min();
          else *p = static_cast<T>(r);
        } else {
          *p = static_cast<T>(v);
        }
        return static_cast<double>(*p);
      },
      ptr_);
}

Response Slider::show(Ui& ui) const {
  if (value.is_null()) return ui.allocate_response_with_id({0.f, 0.f}, id.value_or(ui.auto_id("slider", text)), Sense::hover());
  double cur = value.get();
  Context& ctx = ui.ctx();
  const Style& st = ui.style();
  double lo = std::isfinite(min) ? min : 0.0, hi = std::isfinite(max) ? max : 1.0;
  if (lo > hi) std::swap(lo, hi);
  const FontId font = st.font(TextStyle::body());
  const std::string shown = (show_value ? format_number(cur, decimals.value_or(2)) : std::string()) +
                            (text.empty() ? "" : (show_value ? " " : "") + text);
  auto galley = ctx.layout(shown, font, st.visuals.widgets.inactive.fg_stroke.color);
  const float text_w = shown.empty() ? 0.f : st.spacing.item_spacing.x + galley->size.x;
  // Without a width of its own, the track gives up room so that the value
  // and the label beside it stay inside a narrow region.
  float track_w = width > 0.f ? width : st.spacing.slider_width;
  if (!(width > 0.f)) {
    const float room = ui.available_width() - text_w;
    const float least = 2.f * st.spacing.interact_size.y;
    if (std::isfinite(room)) track_w = std::clamp(room, std::min(least, track_w), track_w);
  }
  const Rect all = ui.allocate_space({track_w + text_w, std::max(st.spacing.interact_size.y, galley->size.y)});
  const Rect track = Rect::from_min_size(all.min, {track_w, all.height()});
  Response r = ui.interact(track, id.value_or(ui.auto_id("slider", text)), Sense::click_and_drag());

  const float handle_r = track.height() * 0.3f;
  const float left = track.min.x + handle_r, right = track.max.x - handle_r;
  const double step_key = step && *step > 0.0 ? *step : (hi - lo) / 100.0;
  auto settle = [&](double v) {
    if (step && *step > 0.0) v = lo + std::round((v - lo) / *step) * *step;
    v = clamp_range(round_decimals(v, decimals), lo, hi);
    if (std::isfinite(v)) v = value.representable(v);
    if (v != cur && std::isfinite(v)) {
      cur = value.set(v);
      r.mark_changed();
    }
  };
  // The value follows the pointer while pressed and lands where the press
  // was let go, also when press, motion and release came in one frame.
  std::optional<float> pointer_x;
  if (r.released) pointer_x = r.released->to.x;
  else if ((r.is_pointer_button_down_on || r.dragged) && ctx.input().pointer().interact_pos())
    pointer_x = ctx.input().pointer().interact_pos()->x;
  if (pointer_x) {
    const float x = *pointer_x;
    const double t = right > left ? std::clamp(static_cast<double>((x - left) / (right - left)), 0.0, 1.0) : 0.0;
    settle(lo + t * (hi - lo));
  }
  if (r.has_focus) {
    InputState& in = ctx.input_mut();
    if (in.consume_key({}, Key::ArrowRight) || in.consume_key({}, Key::ArrowUp)) settle(cur + step_key);
    if (in.consume_key({}, Key::ArrowLeft) || in.consume_key({}, Key::ArrowDown)) settle(cur - step_key);
  }
  if (auto v = access_value_request(ctx, r.id, cur, step_key)) settle(*v);

  const WidgetVisuals& v = widget_visuals(ui, r);
  Painter p = ui.painter();
  const float cy = track.center().y;
  const Rect rail{{left, cy - 2.f}, {right, cy + 2.f}};
  p.rect_filled(rail, CornerRadius::same(2.f), st.visuals.extreme_bg_color);
  const double frac = hi > lo ? std::clamp((cur - lo) / (hi - lo), 0.0, 1.0) : 0.0;
  const float hx = left + static_cast<float>(frac) * (right - left);
  p.rect_filled({rail.min, {hx, rail.max.y}}, CornerRadius::same(2.f), st.visuals.selection.bg_fill);
  p.circle({hx, cy}, handle_r, v.bg_fill, v.fg_stroke);
  if (!shown.empty())
    p.galley({track.max.x + st.spacing.item_spacing.x, all.center().y - galley->size.y * 0.5f}, galley);
  ctx.describe_widget(r, AccessRole::Slider, text);
  ctx.access_node(r.id).value = format_number(cur, decimals.value_or(2));
  publish_number(ctx, r.id, cur, lo, hi, step_key);
  return r;
}

namespace {

// A drag value being typed: the text so far and the value to restore on
// Escape.
struct DragValueEdit {
  std::string text;
  double old_value = 0.0;
};

struct DragValueDrag {
  double start_value = 0.0;
  float origin_x = 0.f;
};

}  // namespace

Response DragValue::show(Ui& ui) const {
  if (value.is_null()) return ui.allocate_response_with_id({0.f, 0.f}, id.value_or(ui.auto_id("drag", label)), Sense::hover());
  Context& ctx = ui.ctx();
  double cur = value.get();
  const Style& st = ui.style();
  const Id wid = id.value_or(ui.auto_id("drag", label));
  const Id edit_id = wid.with("edit");
  const double lo = std::min(min, max), hi = std::max(min, max);
  auto limit = [&](double v) { return clamp ? std::clamp(v, lo, hi) : v; };
  const double step = decimals ? std::pow(10.0, -std::clamp(*decimals, 0, 15)) : speed;
  const std::string shown = prefix + format_number(cur, decimals) + suffix;
  const FontId font = st.font(TextStyle::button());
  auto galley = ctx.layout(shown, font, st.visuals.widgets.inactive.fg_stroke.color);
  const Vec2 size{std::max(st.spacing.interact_size.x * 2.f, galley->size.x + st.spacing.button_padding.x * 2.f),
                  std::max(st.spacing.interact_size.y, galley->size.y + st.spacing.button_padding.y * 2.f)};

  if (DragValueEdit* edit = ctx.data().get<DragValueEdit>(wid)) {
    TextEdit te = TextEdit::singleline(edit->text);
    te.id = edit_id;
    te.desired_width = size.x;
    te.select_all_on_focus = true;
    te.label = label;
    te.role = AccessRole::SpinButton;
    const TextEditOutput out = te.show(ui);
    Response r = out.response;
    const double before = cur;
    bool done = false;
    if (out.cancelled) {
      cur = value.set(edit->old_value);
      done = true;
    } else {
      if (out.response.changed || out.submitted || out.response.lost_focus) {
        if (auto n = parse_number(edit->text)) cur = value.set(limit(*n));
      }
      done = out.submitted || out.response.lost_focus || !ctx.has_focus(edit_id);
    }
    if (cur != before) r.mark_changed();
    if (done) ctx.data().remove<DragValueEdit>(wid);
    if (r.changed) ctx.widget_changed(edit_id);
    publish_number(ctx, edit_id, cur, lo, hi, step);
    return r;
  }

  Response r = ui.allocate_response_with_id(size, wid, Sense::click_and_drag());
  const double before = cur;
  if (r.hovered || r.dragged) ctx.set_cursor(CursorIcon::ResizeHorizontal);
  const PointerState& ptr = ctx.input().pointer();
  if (r.drag_started) {
    const float ox = ptr.press_origin().value_or(ptr.hover_pos().value_or(Vec2{})).x;
    ctx.data().insert(wid, DragValueDrag{cur, ox});
  }
  // The drag ends where the press was let go, whether or not the pointer
  // moved on; a press moved and let go within one frame drags as well.
  const std::optional<float> let_go = r.released ? std::optional<float>(r.released->to.x) : std::nullopt;
  const auto drag_to = [&](double start_value, float origin_x, float x) {
    const double v = limit(round_decimals(start_value + static_cast<double>(x - origin_x) * speed, decimals));
    if (std::isfinite(v)) cur = value.set(v);
  };
  if (r.dragged) {
    if (const DragValueDrag* d = ctx.data().get<DragValueDrag>(wid); d && (let_go || ptr.hover_pos()))
      drag_to(d->start_value, d->origin_x, let_go.value_or(ptr.hover_pos().value_or(Vec2{}).x));
    if (r.drag_stopped) ctx.data().remove<DragValueDrag>(wid);
  } else if (const float moved = r.drag_motion().x; moved != 0.f) {
    drag_to(cur, 0.f, moved);
  } else if (r.primary_clicked() || (r.gained_focus && !ptr.any_down())) {
    // A click (or the keyboard focus) turns it into a text field.
    ctx.data().insert(wid, DragValueEdit{format_number(cur, decimals), cur});
    ctx.request_focus(edit_id);
    ctx.request_repaint();
  }
  if (auto v = access_value_request(ctx, wid, cur, step)) cur = value.set(limit(*v));
  if (cur != before) r.mark_changed();

  const WidgetVisuals& v = widget_visuals(ui, r);
  Painter p = ui.painter();
  p.rect(r.rect.expand(v.expansion), v.corner_radius, v.weak_bg_fill, v.bg_stroke);
  const std::string now = r.changed ? prefix + format_number(cur, decimals) + suffix : shown;
  p.text(r.rect.center(), Align2::center_center(), now, font, v.fg_stroke.color);
  ctx.describe_widget(r, AccessRole::SpinButton, label);
  ctx.access_node(wid).value = format_number(cur, decimals);
  publish_number(ctx, wid, cur, lo, hi, step);
  return r;
}

}  // namespace vrell::tk
