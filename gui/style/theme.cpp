#include "gui/style/theme.hpp"

#include <algorithm>
#include <cmath>

#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {

constexpr tk::Color32 hex(std::uint32_t rgb) {
  return tk::Color32::rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
}

// Slot colours by brightness (dark, mediumLight, light, mediumDark); 0 marks
// the slots the accent step fills.
constexpr std::uint32_t kBrightnessColumns[kThemeSlots][4] = {
    {0x0b0d12, 0xc4cad4, 0xe6e9ee, 0x1b1f27},  // 0
    {0x181b22, 0xd3d8e0, 0xf3f5f8, 0x272c36},  // 1 surface
    {0x13161c, 0xc9cfd8, 0xe9ecf1, 0x21262f},  // 2 widget_fill
    {0x262b35, 0xc5ccd6, 0xe3e7ed, 0x353c49},  // 3 hover_fill
    {0, 0, 0, 0},                              // 4 accent step
    {0x232832, 0xbcc3ce, 0xdde1e8, 0x323946},  // 5
    {0xdfe4ec, 0x1b1f27, 0x1b1f27, 0xe4e9f1},  // 6 text
    {0x969faf, 0x4a5160, 0x58606e, 0x99a2b2},  // 7 text_muted
    {0xffffff, 0x000000, 0x000000, 0xffffff},  // 8 text_strong
    {0, 0, 0, 0},                              // 9 accent
    {0, 0, 0, 0},                              // 10 accent_strong
    {0, 0, 0, 0},                              // 11 accent step
    {0x0f1116, 0xe9ecf1, 0xffffff, 0x1a1e26},  // 12
    {0x2c323e, 0x9aa2b0, 0xc3c9d3, 0x3a414e},  // 13 border
    {0x282d37, 0xc9d0da, 0xe3e7ed, 0x39404d},  // 14
    {0x4a5363, 0x8a93a2, 0xa4abb8, 0x5a6476},  // 15 track
    {0, 0, 0, 0},                              // 16 selection_fill
    {0xe0554a, 0xc8372d, 0xc8372d, 0xe0554a},  // 17 error
    {0xe0b040, 0x8f5f00, 0x8f5f00, 0xe0b040},  // 18 warning
    {0x2a2a2a, 0x2a2a2a, 0x2a2a2a, 0x2a2a2a},  // 19
    {0x969696, 0x969696, 0x969696, 0x969696},  // 20
    {0, 0, 0, 0},                              // 21 accent C
};

struct AccentColors {
  std::uint32_t a_dark, a_light, b_dark, b_light, c;
};
// In Accent's order: copper, coral, blue, violet, green, amber, pink, cyan.
constexpr AccentColors kAccents[] = {
    {0xe58a4e, 0xae5419, 0xc2672b, 0xb85c22, 0xe58a4e}, {0xf06a52, 0xd9472f, 0xe8573f, 0xd14a33, 0xf06a52},
    {0x5b96ff, 0x2563eb, 0x2f74f0, 0x1f5ad6, 0x5b96ff}, {0xa98bff, 0x7146dc, 0x7c55f0, 0x6a3fd4, 0xa98bff},
    {0x3fcf8e, 0x16955a, 0x1f9d63, 0x14874f, 0x3fcf8e}, {0xf5b544, 0xb06d06, 0xc47f0e, 0xb06d06, 0xf5b544},
    {0xf36aa3, 0xcc3672, 0xdb3f7c, 0xc22e69, 0xf36aa3}, {0x4cc6de, 0x0e7489, 0x178a9c, 0x13788f, 0x4cc6de},
};

std::uint8_t mix_channel(std::uint8_t from, std::uint8_t to, float f) {
  const float v = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * f;
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
}

tk::Color32 mix_towards(tk::Color32 from, tk::Color32 to, float f) {
  return tk::Color32::rgb(mix_channel(from.r, to.r, f), mix_channel(from.g, to.g, f), mix_channel(from.b, to.b, f));
}

// The palette's place in the toolkit memory.
constexpr tk::Id kThemeMemoryId = tk::Id::of("olvenic-theme-colors");

tk::WidgetVisuals widget_state(const ThemeColors& p, std::size_t fill, std::size_t weak, std::size_t stroke,
                               std::size_t fg, float expansion) {
  tk::WidgetVisuals w;
  w.bg_fill = p.colors[fill];
  w.weak_bg_fill = p.colors[weak];
  w.bg_stroke = {1.0f, p.colors[stroke]};
  w.corner_radius = tk::CornerRadius::same(static_cast<float>(p.corner_radius));
  w.fg_stroke = {1.0f, p.colors[fg]};
  w.expansion = expansion;
  return w;
}

}  // namespace

ThemeColors brightness_palette(Brightness brightness) {
  const auto column = static_cast<std::size_t>(brightness);
  ThemeColors p;
  for (std::size_t s = 0; s < kThemeSlots; ++s) p.colors[s] = hex(kBrightnessColumns[s][column]);
  p.corner_radius = 5;
  p.dark = brightness == Brightness::Dark || brightness == Brightness::MediumDark;
  return p;
}

ThemeColors accent_palette(ThemeColors p, Accent accent) {
  const AccentColors& c = kAccents[static_cast<std::size_t>(accent)];
  const tk::Color32 a = hex(p.dark ? c.a_dark : c.a_light);
  p.colors[slot::accent] = a;
  p.colors[slot::accent_strong] = hex(p.dark ? c.b_dark : c.b_light);
  p.colors[slot::accent_bright] = hex(c.c);
  const tk::Color32 surface = p.colors[slot::surface];
  p.colors[slot::accent_weak] = mix_towards(surface, a, p.dark ? 0.24f : 0.2f);
  p.colors[slot::accent_mid] = mix_towards(surface, a, 0.4f);
  p.colors[slot::selection_fill] = mix_towards(surface, a, p.dark ? 0.3f : 0.24f);
  return p;
}

ThemeColors build_theme_colors(Brightness brightness, Accent accent) {
  return accent_palette(brightness_palette(brightness), accent);
}

void apply_theme(tk::Context& ctx, Brightness brightness, Accent accent) {
  const ThemeColors palette = build_theme_colors(brightness, accent);
  ctx.data().insert<ThemeColors>(kThemeMemoryId, palette);
  // The toolkit keeps one style, not one per system dark/light choice, so
  // the style built here is what every window shows.
  apply_theme_style(ctx, palette);
}

bool update_theme(tk::Context& ctx, std::optional<AppliedTheme>& applied, const Prefs& prefs) {
  const AppliedTheme wanted{prefs.brightness, prefs.accent};
  if (applied == wanted) return false;
  apply_theme(ctx, wanted.brightness, wanted.accent);
  applied = wanted;
  return true;
}

ThemeColors theme_colors(tk::Context& ctx) {
  if (const ThemeColors* p = ctx.data().get<ThemeColors>(kThemeMemoryId)) return *p;
  return build_theme_colors(Brightness::MediumDark, Accent::Cyan);
}

void build_gui_style(tk::Style& style, const ThemeColors& p) {
  style.text_styles = {
      {tk::TextStyle::small(), {10.0f, tk::FontFamily::Proportional}},
      {tk::TextStyle::body(), {12.0f, tk::FontFamily::Proportional}},
      {tk::TextStyle::button(), {12.0f, tk::FontFamily::Proportional}},
      {tk::TextStyle::heading(), {14.0f, tk::FontFamily::Proportional}},
      {tk::TextStyle::monospace(), {11.5f, tk::FontFamily::Monospace}},
  };

  tk::Spacing& sp = style.spacing;
  sp.item_spacing = {6.0f, 5.0f};
  sp.button_padding = {6.0f, 2.0f};
  sp.interact_size = {24.0f, 24.0f};
  sp.slider_width = 120.0f;
  sp.window_margin = tk::Margin::same(8.0f);
  sp.menu_margin = tk::Margin::same(6.0f);

  tk::Visuals v = p.dark ? tk::Visuals::dark() : tk::Visuals::light();
  v.animation_time = 0.08f;
  v.window_corner_radius = tk::CornerRadius::same(10.0f);
  v.menu_corner_radius = tk::CornerRadius::same(8.0f);
  using namespace slot;
  v.widgets.noninteractive = widget_state(p, surface, surface, border, text, 0.0f);
  v.widgets.inactive = widget_state(p, widget_fill, raised_fill, faint_fill, text, 0.0f);
  // On a light surface the faint outline all but vanishes, and a checkbox's
  // box with it: resting widgets are outlined in the border colour there.
  if (!p.dark) v.widgets.inactive.bg_stroke.color = p.colors[border];
  v.widgets.hovered = widget_state(p, hover_fill, hover_fill, track, text_strong, 1.0f);
  v.widgets.active = widget_state(p, accent_weak, accent_weak, accent, text_strong, 1.0f);
  v.widgets.open = widget_state(p, raised_fill, widget_fill, border, text, 0.0f);
  v.selection = {p.colors[selection_fill], {1.0f, p.colors[accent]}};
  v.hyperlink_color = p.colors[accent];
  v.faint_bg_color = p.colors[faint_fill];
  v.extreme_bg_color = p.colors[extreme_fill];
  v.code_bg_color = p.colors[widget_fill];
  v.warn_fg_color = p.colors[warning];
  v.error_fg_color = p.colors[error];
  v.window_fill = p.colors[surface];
  v.panel_fill = p.colors[surface];
  v.window_stroke = {1.0f, p.colors[border]};
  v.text_cursor = {2.0f, p.colors[accent]};
  v.popup_shadow = {{0.0f, 4.0f}, 14.0f, 0.0f, tk::Color32::black_alpha(p.dark ? 120 : 60)};
  v.window_shadow = {{0.0f, 8.0f}, 28.0f, 0.0f, tk::Color32::black_alpha(p.dark ? 140 : 70)};
  style.visuals = v;
}

void apply_theme_style(tk::Context& ctx, const ThemeColors& palette) {
  tk::Style style = ctx.style();
  build_gui_style(style, palette);
  ctx.set_style(std::move(style));
}

}  // namespace olv::gui
