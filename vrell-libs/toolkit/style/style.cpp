/*
 * Supplies the built-in text styles and the dark and light visuals, and picks from them at lookup
 * time. Both themes start from the defaults in the Visuals declaration and overwrite the colours,
 * strokes and shadows, so radii, weak text factor and animation time are common to both. Each
 * widget state is built by one helper. Widgets then get their look from `widget` and their font
 * from `font`, neither of which changes the style.
 */
#include "vrell-libs/toolkit/style/style.hpp"

namespace vrell::tk {
namespace {

// Outline and foreground strokes are both 1 wide in each state, so states differ in colour, radius
// and expansion only.
WidgetVisuals state(Color32 bg, Color32 weak, Color32 stroke, Color32 fg, float radius, float expansion = 0.f) {
  return {bg, weak, {1.f, stroke}, CornerRadius::same(radius), {1.f, fg}, expansion};
}

}  // namespace

std::map<TextStyle, FontId> Style::default_text_styles() {
  return {
      {TextStyle::small(), {10.f, FontFamily::Proportional}},
      {TextStyle::body(), {12.f, FontFamily::Proportional}},
      {TextStyle::button(), {12.f, FontFamily::Proportional}},
      {TextStyle::heading(), {14.f, FontFamily::Proportional}},
      {TextStyle::monospace(), {11.5f, FontFamily::Monospace}},
      {TextStyle::strong(), {12.f, FontFamily::Strong}},
  };
}

// Falls back in two steps, because an application's own table may lack even the body style; then a
// default FontId is returned rather than a failure.
FontId Style::font(const TextStyle& ts) const {
  if (auto it = text_styles.find(ts); it != text_styles.end()) return it->second;
  if (auto it = text_styles.find(TextStyle::body()); it != text_styles.end()) return it->second;
  return {};
}

Visuals Visuals::dark() {
  Visuals v;
  v.dark_mode = true;
  // The fill equals window_fill and panel_fill, so a noninteractive widget blends into what it
  // lies on. The light theme keeps the same rule with 248; change the three together.
  v.widgets.noninteractive = state(Color32::gray(27), Color32::gray(27), Color32::gray(60), Color32::gray(140), 4.f);
  // The transparent stroke keeps its width of 1, so only its colour changes when hovering makes
  // the outline visible.
  v.widgets.inactive = state(Color32::gray(60), Color32::gray(60), Color32::transparent(), Color32::gray(180), 4.f);
  v.widgets.hovered = state(Color32::gray(70), Color32::gray(70), Color32::gray(150), Color32::gray(240), 4.f, 1.f);
  v.widgets.active = state(Color32::gray(55), Color32::gray(55), Color32::white(), Color32::white(), 4.f, 1.f);
  v.widgets.open = state(Color32::gray(45), Color32::gray(27), Color32::gray(60), Color32::gray(210), 4.f);
  v.selection = {Color32::rgb(0, 92, 128), {1.f, Color32::rgb(192, 222, 255)}};
  v.hyperlink_color = Color32::rgb(90, 170, 255);
  // A premultiplied tint that lightens whatever is below: over gray 27 it gives 5 + 27 × 250 /
  // 255, about 31. The light theme uses an opaque gray instead.
  v.faint_bg_color = Color32::premultiplied(5, 5, 5, 5);
  v.extreme_bg_color = Color32::gray(10);
  v.code_bg_color = Color32::gray(64);
  v.warn_fg_color = Color32::rgb(255, 143, 0);
  v.error_fg_color = Color32::rgb(255, 0, 0);
  v.window_fill = Color32::gray(27);
  v.window_stroke = {1.f, Color32::gray(60)};
  v.panel_fill = Color32::gray(27);
  v.window_shadow = {{0.f, 8.f}, 28.f, 0.f, Color32::black_alpha(140)};
  v.popup_shadow = {{0.f, 4.f}, 14.f, 0.f, Color32::black_alpha(120)};
  v.modal_backdrop = Color32::black_alpha(100);
  // Same colour as the selection stroke, in both themes.
  v.text_cursor = {2.f, Color32::rgb(192, 222, 255)};
  return v;
}

Visuals Visuals::light() {
  Visuals v;
  v.dark_mode = false;
  v.widgets.noninteractive = state(Color32::gray(248), Color32::gray(248), Color32::gray(190), Color32::gray(80), 4.f);
  v.widgets.inactive = state(Color32::gray(230), Color32::gray(230), Color32::transparent(), Color32::gray(60), 4.f);
  // Here interaction darkens the fill, 230 to 220 to 165, whereas the dark theme brightens on
  // hover, 60 to 70, and drops to 55 when active.
  v.widgets.hovered = state(Color32::gray(220), Color32::gray(220), Color32::gray(105), Color32::black(), 4.f, 1.f);
  v.widgets.active = state(Color32::gray(165), Color32::gray(165), Color32::black(), Color32::black(), 4.f, 1.f);
  // Shares its fill with the hovered state; the paler outline and the missing expansion tell them
  // apart.
  v.widgets.open = state(Color32::gray(220), Color32::gray(220), Color32::gray(160), Color32::black(), 4.f);
  v.selection = {Color32::rgb(144, 209, 255), {1.f, Color32::rgb(0, 83, 125)}};
  v.hyperlink_color = Color32::rgb(0, 155, 255);
  v.faint_bg_color = Color32::gray(245);
  v.extreme_bg_color = Color32::gray(255);
  v.code_bg_color = Color32::gray(230);
  v.warn_fg_color = Color32::rgb(255, 100, 0);
  v.error_fg_color = Color32::rgb(255, 0, 0);
  v.window_fill = Color32::gray(248);
  v.window_stroke = {1.f, Color32::gray(190)};
  v.panel_fill = Color32::gray(248);
  // Both shadows have half the alpha of the dark theme's, 70 for 140 and 60 for 120.
  v.window_shadow = {{0.f, 8.f}, 28.f, 0.f, Color32::black_alpha(70)};
  v.popup_shadow = {{0.f, 4.f}, 14.f, 0.f, Color32::black_alpha(60)};
  v.modal_backdrop = Color32::black_alpha(100);
  v.text_cursor = {2.f, Color32::rgb(0, 83, 125)};
  return v;
}

// The order of the tests is the priority. A disabled widget looks noninteractive whatever else
// holds, and a pressed one that is also hovered and open gets the active look.
const WidgetVisuals& Visuals::widget(bool enabled, bool hovered, bool active, bool open) const {
  if (!enabled) return widgets.noninteractive;
  if (active) return widgets.active;
  if (hovered) return widgets.hovered;
  if (open) return widgets.open;
  return widgets.inactive;
}

}  // namespace vrell::tk
