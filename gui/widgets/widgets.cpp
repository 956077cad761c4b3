/*
 * Draws the themed controls the panels share and holds the number rules behind them. Each control
 * allocates its area first, then fills its accessibility node and paints from the response.
 * drag_value_row joins most of it: a text field and a slider track edit the same float, typed text
 * goes through parse_typed_value and pointer positions through simplest_in_range, and both then
 * pass snap_to_step. State that must outlast a frame, such as half-typed text and the last drawn
 * frame, is kept in the context's data under ids derived from the control.
 */
#include "gui/widgets/widgets.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>
#include <variant>

#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/a11y/access.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace shared_widgets_detail {

constexpr float kIconCornerRadius = 6.f;
// How much of its colour a disabled widget keeps.
constexpr float kDisabledOpacity = 0.5f;
constexpr float kIconGlyphScale = 0.62f;
constexpr float kMaxIconSize = 4096.f;
constexpr float kChipTextSize = 11.f;
// The total for both sides: a label 40 points wide gives a chip of 54, with 7 points on each side.
constexpr float kChipPadding = 14.f;
constexpr float kChipHeight = 20.f;
constexpr float kChipCornerRadius = 5.f;
constexpr float kValueFieldWidth = 44.f;
// The field's inner margins and the caret beside its text.
constexpr float kValueFieldPadding = 12.f;
constexpr float kTrackHeight = 14.f;
// The pointer mapping in drag_value_row writes this inset as the literals 5.0 and 10.0 (both
// sides), so all three must change together or the handle drifts from the pointer.
constexpr float kTrackInset = 5.f;
constexpr float kHandleRadius = 4.5f;
// Changes smaller than one float step near 1 are not stores.
constexpr double kValueEpsilon = 1.1920929e-7;

// A theme colour with all four channels zero counts as "draw nothing".
bool all_zero(tk::Color32 c) { return c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0; }

// The text typed into a row's value field while it has the focus.
struct ValueFieldText {
  std::string text;
};

// Only looks at the events and does not take the key, so other handlers still see it.
bool escape_pressed(const tk::Context& ctx) {
  for (const tk::Event& e : ctx.input().events()) {
    if (const auto* k = std::get_if<tk::ev::Key>(&e); k && k->pressed && k->key == tk::Key::Escape) return true;
  }
  return false;
}

std::string format_fixed(float value, unsigned decimals) {
  if (std::isnan(value)) return "NaN";
  // The limit is applied before the cast, since a huge unsigned count would turn negative as an
  // int.
  return tk::format_number(static_cast<double>(value), static_cast<int>(std::min(decimals, 65535u)));
}

}  // namespace shared_widgets_detail

using namespace shared_widgets_detail;

tk::Response icon_button(tk::Ui& ui, std::string_view glyph, std::string_view hover_text, float size, bool selected) {
  // The id is seeded by the hover text and not by the glyph, so a button that swaps its glyph
  // keeps the same seed.
  return icon_button(ui, ui.auto_id("icon-button", hover_text), glyph, hover_text, size, selected);
}

tk::Response icon_button(tk::Ui& ui, tk::Id id, std::string_view glyph, std::string_view hover_text, float size,
                         bool selected) {
  tk::Context& ctx = ui.ctx();
  const bool valid = std::isfinite(size) && size > 0.f && size <= kMaxIconSize;
  // A size that is NaN, infinite, zero, negative or above the limit still gets a response and an
  // access node, but takes no space, senses no clicks and paints nothing.
  if (!valid) {
    tk::Response r = ui.allocate_response_with_id({0.f, 0.f}, id, tk::Sense::hover());
    r.enabled = false;
    ctx.describe_widget(r, AccessRole::Button, hover_text);
    tk::AccessNode& n = ctx.access_node(r.id);
    n.enabled = false;
    n.selected = selected;
    return r;
  }
  tk::Response r = ui.allocate_response_with_id({size, size}, id, tk::Sense::clicks());
  {
    // The name is copied into the node's kept string: a steady frame of a
    // toolbar allocates nothing for its tooltips.
    tk::AccessNode& n = ctx.access_node(r.id);
    n.role = AccessRole::Button;
    n.label.assign(hover_text);
    n.enabled = r.enabled;
    n.selected = selected;
    if (r.changed) ctx.widget_changed(r.id);
  }
  const ThemeColors theme = theme_colors(ctx);
  const auto& c = theme.colors;
  std::optional<tk::Color32> fill;
  tk::Color32 glyph_color = c[slot::text];
  // Selected or pressed wins over hovered, so a selected button does not change its fill under the
  // pointer.
  if (selected || r.is_pointer_button_down_on) {
    fill = c[slot::selection_fill];
    glyph_color = c[slot::text_strong];
  } else if (r.hovered) {
    fill = c[slot::hover_fill];
    glyph_color = c[slot::text_strong];
  }
  if (!r.enabled) {
    // A disabled button is drawn faded.
    glyph_color = glyph_color.gamma_multiply(kDisabledOpacity);
    if (fill) fill = fill->gamma_multiply(kDisabledOpacity);
  }
  tk::Painter p = ui.painter();
  if (fill && !all_zero(*fill)) p.rect_filled(r.rect, tk::CornerRadius::same(kIconCornerRadius), *fill);
  p.text(r.rect.center(), tk::Align2::center_center(), glyph,
         tk::FontId{size * kIconGlyphScale, tk::FontFamily::Proportional}, glyph_color);
  // The ring is inset by 2 points per side, so anything up to 4 points has no room for it. On a
  // 5-point button the ring is 1 point wide and its stroke narrows to 0.5.
  if (r.has_focus && r.rect.width() > 4.f && r.rect.height() > 4.f && !all_zero(c[slot::accent])) {
    const tk::Rect ring = r.rect.shrink(2.f);
    const float width = std::min(1.f, std::min(ring.width(), ring.height()) * 0.5f);
    p.rect_stroke(ring, tk::CornerRadius::same(kIconCornerRadius), tk::Stroke{width, c[slot::accent]});
  }
  return tk::on_hover_text(ui, r, hover_text);
}

tk::Response chip_toggle(tk::Ui& ui, std::string_view text, bool selected) {
  tk::Context& ctx = ui.ctx();
  const ThemeColors theme = theme_colors(ctx);
  const auto& c = theme.colors;
  const tk::FontId font{kChipTextSize, tk::FontFamily::Proportional};
  const tk::Color32 text_color = selected ? c[slot::text_strong] : c[slot::text_muted];
  // Laid out before the allocation because the chip's width comes from the text. The text colour
  // must therefore not depend on hover, which is known only afterwards.
  auto galley = ctx.layout(text, font, text_color);
  tk::Response r = ui.allocate_response_with_id({galley->size.x + kChipPadding, kChipHeight},
                                                ui.auto_id("chip", text), tk::Sense::clicks());
  set_accessible_label(ctx, r, AccessRole::Button, text);
  const tk::Color32 fill = selected ? c[slot::selection_fill] : r.hovered ? c[slot::hover_fill] : c[slot::widget_fill];
  tk::Painter p = ui.painter();
  p.rect_filled(r.rect, tk::CornerRadius::same(kChipCornerRadius), fill);
  p.galley(r.rect.center() - galley->size * 0.5f, galley, text_color);
  return r;
}

tk::Button accent_button(tk::Ui& ui, std::string_view text) {
  tk::Button b;
  b.text = std::string(text);
  b.fill = theme_colors(ui.ctx()).colors[slot::accent_strong];
  b.text_color = tk::Color32{255, 255, 255, 255};
  return b;
}

bool focus_on_opening(tk::Context& ctx, tk::Id control, tk::Id drawn_as) {
  const tk::Id seen = (drawn_as.is_null() ? control : drawn_as).with("drawn-frame");
  const std::uint64_t* last = ctx.data().get<std::uint64_t>(seen);
  // Opening means no stamp, or a stamp that is not from the previous frame. Stamped in frame 10, a
  // call in frame 11 is no opening and one in frame 15 is. Call it once per frame and key while
  // the control is drawn: a skipped frame or a second call in the same frame counts as a new
  // opening.
  const bool opening = last == nullptr || *last + 1 != ctx.frame_nr();
  ctx.data().insert<std::uint64_t>(seen, ctx.frame_nr());
  if (opening) ctx.request_focus(control);
  return opening;
}

bool take_default_enter(tk::Context& ctx) {
  // Tested before the key is consumed, so an open popup still gets its Enter.
  if (ctx.any_popup_open()) return false;
  return ctx.input_mut().consume_key(tk::Modifiers::none(), tk::Key::Enter);
}

void set_accessible_label(tk::Context& ctx, const tk::Response& response, AccessRole role, std::string_view label) {
  ctx.describe_widget(response, role, label);
  tk::AccessNode& n = ctx.access_node(response.id);
  // Set after describe_widget, so these two hold whatever it wrote to the node.
  n.enabled = true;
  n.selected.reset();
}

double simplest_in_range(double a, double b) {
  // A NaN bound is ignored in favour of the other one; two NaNs give NaN.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  const double lo = std::min(a, b), hi = std::max(a, b);
  // Zero is the simplest value of all. Returning it here also keeps log10 below from seeing an
  // interval of only zeros.
  if (lo <= 0.0 && hi >= 0.0) return 0.0;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return std::isfinite(lo) ? lo : hi;
  // The coarsest power-of-ten grid with a point in the interval gives the
  // value with the fewest significant digits.
  const int top = static_cast<int>(std::floor(std::log10(std::max(std::abs(lo), std::abs(hi))))) + 1;
  // For 0.2337 to 0.2412 the grids of 1 and 0.1 give 1 and 0.3, both too high; the grid of 0.01
  // gives ceil(23.37) / 100 = 0.24, which is returned.
  for (int e = top; e >= -20; --e) {
    double candidate;
    if (e >= 0) {
      const double scale = std::pow(10.0, e);
      candidate = std::ceil(lo / scale) * scale;
    } else {
      // Divides by a whole power of ten because 0.1 has no exact double: 3 / 10 is the double
      // nearest 0.3, while 3 * 0.1 is not.
      const double inv = std::pow(10.0, -e);
      candidate = std::ceil(lo * inv) / inv;
    }
    // The candidate is the lowest grid point not below lo, so if it passes hi this grid has no
    // point inside.
    if (candidate >= lo && candidate <= hi) return candidate;
  }
  // Reached when even the finest grid has no point in the interval; the midpoint is then as good
  // as any.
  return lo + (hi - lo) * 0.5;
}

std::optional<float> parse_typed_value(std::string_view text) {
  const auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  // The sign is read here because std::from_chars does not accept a plus. A second sign is
  // refused, or "+-5" would pass as -5.
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  }
  float v = 0.f;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // The number must use up the whole text, so "12px" is refused, and so is "1e99", which is out of
  // range for a float.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) v = -v;
  // std::from_chars also reads "inf" and "nan", which are refused here.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

double snap_to_step(double v, const ExposedParameter* param) {
  if (!param || !param->step) return v;
  const double step = static_cast<double>(*param->step);
  if (!std::isfinite(step) || !(step > 0.0)) return v;
  // The grid starts at zero, not at the row's minimum: with a step of 0.25, 0.6 becomes round(2.4)
  // * 0.25 = 0.5. The result can leave the row's range, so clamping comes after snapping.
  const double snapped = std::round(v / step) * step;
  return std::isfinite(snapped) ? snapped : v;
}

bool shows_as_count(const ExposedParameter* param, float v) {
  // With a step of 2 the value 3 shows without decimals and 3.5 keeps them; with a step of 0.5
  // even 3 keeps them.
  const bool whole_steps = param != nullptr && param->step && std::isfinite(*param->step) && *param->step >= 1.0f &&
                           std::floor(*param->step) == *param->step;
  return whole_steps && std::isfinite(v) && std::floor(v) == v;
}

tk::Response drag_value_row(tk::Ui& ui, std::string_view label, float& value, unsigned decimals, float min, float max,
                            const ExposedParameter* param) {
  return drag_value_row(ui, label, value, decimals, min, max, param, ValueFieldForm{});
}

tk::Response drag_value_row(tk::Ui& ui, std::string_view label, float& value, unsigned decimals, float min, float max,
                            const ExposedParameter* param, ValueFieldForm form) {
  // The field's text and the accessible value both come from here, so they agree on decimals and
  // on the form's own formatting.
  const auto show = [&](float v) {
    const unsigned d = shows_as_count(param, v) ? 0u : decimals;
    return form.show ? form.show(v, d) : format_fixed(v, d);
  };
  tk::Context& ctx = ui.ctx();
  const ThemeColors theme = theme_colors(ctx);
  const auto& c = theme.colors;
  // A bound that is not finite falls back to 0 or 1, and the bounds may come in either order.
  // std::clamp needs low not above high.
  float a = std::isfinite(min) ? min : 0.f;
  float b = std::isfinite(max) ? max : 1.f;
  const double low = std::min(a, b), high = std::max(a, b);
  const float width = ui.available_width();
  const tk::Id row_id = ui.auto_id("drag-value-row", label);
  const tk::Id field_id = row_id.with("value-field");
  const tk::Id text_id = field_id.with("edit-text");
  // The value at the start of the frame, which the access node reports even when this frame
  // changes it.
  const float before = value;
  bool field_changed = false;

  // The row: label left, value field at the right end. The field is
  // measured first so that a label too long for the space left ends in "…"
  // before the field (and shows whole on hover) instead of running under it.
  ValueFieldText* stored = ctx.data().get<ValueFieldText>(text_id);
  // While the field has the focus its own text is shown again, so a half-typed "1." is not
  // reformatted under the caret.
  std::string text = stored ? stored->text : show(value);
  const tk::FontId field_font = ui.style().font(tk::TextEdit::singleline(text).font);
  const float field_width = std::max(kValueFieldWidth, ctx.fonts().text_width(text, field_font) + kValueFieldPadding);
  ui.horizontal([&](tk::Ui& row) {
    const tk::Style& st = row.style();
    const float room = row.available_width() - field_width - st.spacing.item_spacing.x;
    const auto galley = ctx.layout(label, st.font(tk::TextStyle::body()), c[slot::text], std::max(0.f, room), true);
    const tk::Response name = row.allocate_response_with_id(galley->size, row.auto_id("label", label), tk::Sense::hover());
    row.painter().galley(name.rect.min, galley);
    ctx.describe_widget(name, AccessRole::Label, label);
    if (galley->elided && name.hovered) tk::on_hover_text(row, name, label);
    row.right_to_left([&](tk::Ui& right) {
      tk::TextEdit edit = tk::TextEdit::singleline(text);
      edit.id = field_id;
      edit.desired_width = field_width;
      edit.label = std::string(label);
      edit.role = AccessRole::TextInput;
      edit.select_all_on_focus = true;
      edit.enter_to_default = form.enter_to_default;
      // In a frame with an Escape press the text is not stored, even though the field may lose the
      // focus. Values stored by earlier keystrokes stay.
      const bool escape = escape_pressed(ctx);
      const tk::TextEditOutput out = edit.show(right);
      set_accessible_label(ctx, out.response, AccessRole::TextInput, label);
      if ((out.response.changed || out.response.lost_focus) && !escape) {
        if (const std::optional<float> typed = form.read ? form.read(text) : parse_typed_value(text)) {
          double v = snap_to_step(static_cast<double>(*typed), param);
          // A parameter with clamp off accepts typed values beyond the range: with 0 to 1, typing
          // 1.5 stores 1.5, otherwise 1. The track below clamps in either case.
          if (!param || param->clamp) v = std::clamp(v, low, high);
          const float next = static_cast<float>(v);
          // Written as a negated equality so that a NaN in value is replaced, while an equal
          // number is not reported as a change.
          if (!(next == value)) {
            value = next;
            field_changed = true;
          }
        }
      }
      // The text is dropped with the focus, so the next frame shows the stored value in its normal
      // format, also after text that did not parse.
      if (out.response.has_focus) ctx.data().insert(text_id, ValueFieldText{std::move(text)});
      else ctx.data().remove<ValueFieldText>(text_id);
    });
  });

  tk::Response r = ui.allocate_response_with_id({width, kTrackHeight}, row_id.with("track"),
                                                tk::Sense::click_and_drag().without_enter());
  set_accessible_label(ctx, r, AccessRole::Slider, label);
  {
    tk::AccessNode& n = ctx.access_node(r.id);
    n.value = show(before);
    n.numeric_value = static_cast<double>(before);
    n.min_value = low;
    n.max_value = high;
  }
  // The caller gets only the track's response, so a change made in the field has to be marked on
  // it.
  if (field_changed) r.mark_changed();

  const float left = r.rect.min.x + kTrackInset, right = r.rect.max.x - kTrackInset;
  if ((r.dragged || r.primary_clicked()) && r.interact_pointer_pos) {
    // Half a physical pixel in points. The values between x - half and x + half look the same on
    // screen, so the simplest of them is taken.
    const double half = 0.5 / static_cast<double>(ctx.pixels_per_point());
    // At least 1, so a very narrow row does not divide by zero. For a 210-point row over 0 to 1 at
    // one pixel per point, a pointer 47.3 points in covers 0.209 to 0.214 and gives 0.21.
    const double usable = std::max(1.0, static_cast<double>(r.rect.width()) - 10.0);
    const auto at = [&](double x) {
      const double t = std::clamp((x - static_cast<double>(r.rect.min.x) - 5.0) / usable, 0.0, 1.0);
      return low + t * (high - low);
    };
    const double x = static_cast<double>(r.interact_pointer_pos->x);
    double v = simplest_in_range(at(x - half), at(x + half));
    v = snap_to_step(v, param);
    // Snapping can step over the end: with a step of 0.75 and a maximum of 2, the value 2 snaps to
    // 2.25 and is brought back to 2.
    v = std::clamp(v, low, high);
    // The negated test lets a drag replace a NaN value, for which a plain "greater than" would be
    // false.
    if (!(std::abs(v - static_cast<double>(value)) <= kValueEpsilon)) {
      value = static_cast<float>(v);
      r.mark_changed();
    }
  }
  if (r.changed) ctx.widget_changed(r.id);

  tk::Painter p = ui.painter();
  const float cy = r.rect.center().y;
  p.line_segment({left, cy}, {right, cy}, tk::Stroke{2.f, c[slot::track]});
  // Equal bounds put the handle at the left end instead of dividing by zero.
  double frac = high > low ? (static_cast<double>(value) - low) / (high - low) : 0.0;
  // A typed value beyond the range leaves the handle at the nearer end, and a NaN puts it at the
  // left.
  frac = std::isfinite(frac) ? std::clamp(frac, 0.0, 1.0) : 0.0;
  const float hx = left + static_cast<float>(frac) * (right - left);
  p.line_segment({left, cy}, {hx, cy}, tk::Stroke{2.f, c[slot::accent]});
  const bool active = r.hovered || r.dragged;
  p.circle({hx, cy}, kHandleRadius, c[slot::surface], tk::Stroke{1.5f, active ? c[slot::text_strong] : c[slot::text]});
  return r;
}

}  // namespace olv::gui
