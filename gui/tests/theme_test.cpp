/*
 * Checks how a brightness and an accent become a palette, how that palette reaches a toolkit
 * context and its style, and when it is applied again. The first test pins build_theme_colors to
 * literal values, and the tests on a context then use the same function for the palette they
 * expect. apply_theme writes both the stored palette and the style, while update_theme first
 * compares the wanted pair with the one last applied. The checkbox test draws a real frame and
 * judges contrast by perceived lightness instead of by fixed colours.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {
namespace theme_test {

namespace tk = vrell::tk;

// A colour that is not opaque gets a suffix, so it can't equal a plain "#rrggbb" string and a
// wrong alpha fails the comparison as well as a wrong channel.
std::string hex_of(tk::Color32 c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf + std::string(c.a == 255 ? "" : "(translucent)");
}

TEST(Theme, PaletteSlots) {
  struct Case {
    Brightness brightness;
    Accent accent;
    std::size_t slot;
    const char* color;
  };
  // One accent can give different colours by brightness: slot 9 of cyan is #4cc6de on dark but
  // #0e7489 on medium light, while slot 21 keeps #4cc6de on both. For the light 20 % mix, red goes
  // 243 - 69 * 0.2 = 229.2, which rounds to e5.
  const Case cases[] = {
      {Brightness::Dark, Accent::Cyan, 9, "#4cc6de"},
      {Brightness::Dark, Accent::Cyan, 21, "#4cc6de"},
      {Brightness::Dark, Accent::Cyan, 10, "#178a9c"},
      {Brightness::MediumLight, Accent::Cyan, 9, "#0e7489"},
      {Brightness::MediumLight, Accent::Cyan, 10, "#13788f"},
      {Brightness::MediumLight, Accent::Cyan, 21, "#4cc6de"},
      // 24 % of the way from the surface #181b22 to #e58a4e, rounded.
      {Brightness::Dark, Accent::Copper, 4, "#49362d"},
      // 40 %: 24 + 205 * 0.4 = 106, 27 + 111 * 0.4 = 71.4, 34 + 44 * 0.4 = 51.6.
      {Brightness::Dark, Accent::Copper, 11, "#6a4734"},
      // Light palettes mix 20 % and 24 %: #f3f5f8 towards #ae5419.
      {Brightness::Light, Accent::Copper, 4, "#e5d5cb"},
      {Brightness::Light, Accent::Copper, 16, "#e2cec2"},
      {Brightness::MediumDark, Accent::Blue, 0, "#1b1f27"},
      {Brightness::Light, Accent::Blue, 0, "#e6e9ee"},
      {Brightness::MediumDark, Accent::Green, 6, "#e4e9f1"},
      {Brightness::MediumLight, Accent::Pink, 17, "#c8372d"},
      {Brightness::Light, Accent::Amber, 10, "#b06d06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.brightness)) + "/" + std::to_string(static_cast<int>(c.accent)) +
                 " slot " + std::to_string(c.slot));
    const ThemeColors p = build_theme_colors(c.brightness, c.accent);
    EXPECT_EQ(hex_of(p.colors[c.slot]), c.color);
  }
  // Violet has no row in the table above, so this loop covers what must hold whatever the accent:
  // the radius, the dark flag and full opacity in every slot.
  for (Brightness b : {Brightness::Dark, Brightness::MediumLight, Brightness::Light, Brightness::MediumDark}) {
    const ThemeColors p = build_theme_colors(b, Accent::Violet);
    EXPECT_EQ(p.corner_radius, 5);
    EXPECT_EQ(p.dark, b == Brightness::Dark || b == Brightness::MediumDark);
    for (tk::Color32 color : p.colors) EXPECT_EQ(color.a, 255);
  }
}

TEST(Theme, StoredInTheContextAndAppliedToTheStyle) {
  tk::Context ctx;
  // Nothing stored yet: mediumDark with cyan.
  EXPECT_EQ(theme_colors(ctx), build_theme_colors(Brightness::MediumDark, Accent::Cyan));

  tk::Style custom = ctx.style();
  // An extra text style is planted so that its absence later shows that apply_theme replaces the
  // whole set of text styles and doesn't merge into it.
  custom.text_styles[tk::TextStyle::named("Custom")] = {30.0f, tk::FontFamily::Monospace};
  ctx.set_style(custom);

  apply_theme(ctx, Brightness::Dark, Accent::Copper);
  EXPECT_EQ(theme_colors(ctx), build_theme_colors(Brightness::Dark, Accent::Copper));
  // This is a copy, not a reference: the light theme is applied to the same context below, and its
  // text styles are compared with these.
  const tk::Style dark = ctx.style();
  EXPECT_FALSE(dark.text_styles.contains(tk::TextStyle::named("Custom")));
  EXPECT_EQ(dark.text_styles.size(), 5u);
  EXPECT_EQ(dark.font(tk::TextStyle::small()), (tk::FontId{10.0f, tk::FontFamily::Proportional}));
  EXPECT_EQ(dark.font(tk::TextStyle::heading()), (tk::FontId{14.0f, tk::FontFamily::Proportional}));
  EXPECT_EQ(dark.font(tk::TextStyle::monospace()), (tk::FontId{11.5f, tk::FontFamily::Monospace}));
  EXPECT_TRUE(dark.visuals.dark_mode);
  EXPECT_EQ(dark.visuals.popup_shadow, (tk::Shadow{{0, 4}, 14, 0, tk::Color32::black_alpha(120)}));
  EXPECT_EQ(dark.visuals.window_shadow, (tk::Shadow{{0, 8}, 28, 0, tk::Color32::black_alpha(140)}));
  const ThemeColors palette = theme_colors(ctx);
  for (const tk::WidgetVisuals* w : {&dark.visuals.widgets.noninteractive, &dark.visuals.widgets.inactive,
                                     &dark.visuals.widgets.hovered, &dark.visuals.widgets.active,
                                     &dark.visuals.widgets.open}) {
    EXPECT_EQ(w->corner_radius, tk::CornerRadius::same(5.0f));
    EXPECT_EQ(w->bg_stroke.width, 1.0f);
    EXPECT_EQ(w->fg_stroke.width, 1.0f);
  }
  EXPECT_EQ(dark.visuals.widgets.active.bg_stroke.color, palette.colors[slot::accent]);
  EXPECT_EQ(dark.visuals.selection.bg_fill, palette.colors[slot::selection_fill]);
  EXPECT_EQ(dark.spacing.item_spacing, (tk::Vec2{6, 5}));
  EXPECT_EQ(dark.spacing.button_padding, (tk::Vec2{6, 2}));
  EXPECT_EQ(dark.spacing.interact_size, (tk::Vec2{24, 24}));
  EXPECT_EQ(dark.spacing.slider_width, 120.0f);
  EXPECT_EQ(dark.visuals.window_corner_radius, tk::CornerRadius::same(10.0f));
  EXPECT_EQ(dark.visuals.menu_corner_radius, tk::CornerRadius::same(8.0f));

  // A light theme changes the base visuals and the shadows, not the text.
  apply_theme(ctx, Brightness::Light, Accent::Copper);
  const tk::Style light = ctx.style();
  EXPECT_FALSE(light.visuals.dark_mode);
  EXPECT_EQ(light.visuals.popup_shadow.color, tk::Color32::black_alpha(60));
  EXPECT_EQ(light.visuals.window_shadow.color, tk::Color32::black_alpha(70));
  EXPECT_EQ(light.text_styles, dark.text_styles);
  EXPECT_EQ(light.visuals.window_fill, build_theme_colors(Brightness::Light, Accent::Copper).colors[slot::surface]);
}

// CIE L* of an sRGB colour.
double lightness(tk::Color32 c) {
  // Undoes the sRGB transfer curve, which is linear near black and a power curve above. The
  // luminance weights below are only valid on linear values.
  auto lin = [](std::uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const double y = 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  // The two branches meet at the threshold: 116 * 6/29 - 16 and 216/27 are both 8. Black gives 0
  // and white gives 100, because the three weights add up to 1.
  return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}

// A resting checkbox's box stands out from the panel in every brightness.
TEST(Theme, CheckboxBoxesStandOutFromThePanel) {
  for (Brightness b : {Brightness::Dark, Brightness::MediumLight, Brightness::Light, Brightness::MediumDark}) {
    SCOPED_TRACE(static_cast<int>(b));
    // A new harness for each brightness keeps the records and the style of one round out of the
    // next.
    tk::testing::Harness h({200, 100});
    apply_theme(h.ctx(), b, Accent::Blue);
    const tk::Color32 panel = h.ctx().style().visuals.panel_fill;
    bool checked = false;
    h.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("root"), {{0, 0}, {200, 100}});
      tk::checkbox(ui, checked, "Tiled");
    });
    // The first rectangle with a visible stroke counts as the box's outline; later ones are
    // ignored. The assertion below stops the test before an empty value could be read.
    std::optional<tk::Color32> outline;
    for (const tk::PaintRecord& r : h.records())
      if (r.kind == tk::PaintKind::Rect && r.stroke.width > 0 && !outline) outline = r.stroke.color;
    ASSERT_TRUE(outline.has_value());
    // The absolute difference is used because the outline may be lighter or darker than the panel,
    // depending on the brightness.
    EXPECT_GE(std::abs(lightness(*outline) - lightness(panel)), 8.0) << hex_of(*outline) << " on " << hex_of(panel);
  }
}

TEST(Theme, AppliedOnlyWhenThePairChanges) {
  tk::Context ctx;
  std::optional<AppliedTheme> applied;
  Prefs prefs;
  EXPECT_TRUE(update_theme(ctx, applied, prefs));  // the first frame always applies
  EXPECT_EQ(theme_colors(ctx), build_theme_colors(Brightness::MediumDark, Accent::Cyan));
  tk::Style touched = ctx.style();
  // The odd slider width is a marker. It survives the next call, which shows that an unchanged
  // pair leaves the style alone, and it goes back to 120 once the accent changes.
  touched.spacing.slider_width = 1.0f;
  ctx.set_style(touched);
  EXPECT_FALSE(update_theme(ctx, applied, prefs));
  EXPECT_EQ(ctx.style().spacing.slider_width, 1.0f);
  prefs.accent = Accent::Pink;  // the accent alone re-applies everything
  EXPECT_TRUE(update_theme(ctx, applied, prefs));
  EXPECT_EQ(ctx.style().spacing.slider_width, 120.0f);
  EXPECT_EQ(theme_colors(ctx), build_theme_colors(Brightness::MediumDark, Accent::Pink));
  EXPECT_EQ(applied, (AppliedTheme{Brightness::MediumDark, Accent::Pink}));
}

}  // namespace theme_test
}  // namespace olv::gui
