/*
 * Pins the values a default Style starts with and what sets the dark visuals apart from the light
 * ones. The expected numbers are written out rather than read from the style code, so a changed
 * default fails here until its number is changed too.
 */
#include <gtest/gtest.h>

#include "vrell-libs/toolkit/style/style.hpp"

namespace vrell::tk {
namespace style_test {

TEST(ToolkitStyle, DefaultsAndTextStyles) {
  const Style s;
  // Asserted first: this count and the six lookups below describe the same table.
  ASSERT_EQ(s.text_styles.size(), 6u);
  EXPECT_EQ(s.font(TextStyle::small()), (FontId{10.f, FontFamily::Proportional}));
  EXPECT_EQ(s.font(TextStyle::body()), (FontId{12.f, FontFamily::Proportional}));
  EXPECT_EQ(s.font(TextStyle::button()), (FontId{12.f, FontFamily::Proportional}));
  EXPECT_EQ(s.font(TextStyle::heading()), (FontId{14.f, FontFamily::Proportional}));
  EXPECT_EQ(s.font(TextStyle::monospace()), (FontId{11.5f, FontFamily::Monospace}));
  EXPECT_EQ(s.font(TextStyle::strong()), (FontId{12.f, FontFamily::Strong}));
  // "caption" is not among the six styles looked up above, so font() has to answer an unknown name
  // with the body font.
  EXPECT_EQ(s.font(TextStyle::named("caption")), s.font(TextStyle::body()));
  EXPECT_EQ(s.spacing.item_spacing, (Vec2{6.f, 5.f}));
  EXPECT_EQ(s.spacing.button_padding, (Vec2{6.f, 2.f}));
  EXPECT_EQ(s.spacing.interact_size, (Vec2{24.f, 24.f}));
  EXPECT_EQ(s.spacing.slider_width, 120.f);
  EXPECT_EQ(s.spacing.window_margin, Margin::same(8.f));
  EXPECT_EQ(s.spacing.menu_margin, Margin::same(6.f));
  EXPECT_EQ(s.visuals.window_corner_radius, CornerRadius::same(10.f));
  EXPECT_EQ(s.visuals.menu_corner_radius, CornerRadius::same(8.f));
  EXPECT_FLOAT_EQ(s.visuals.animation_time, 0.08f);
}

TEST(ToolkitStyle, DarkAndLightVisuals) {
  const Visuals dark = Visuals::dark(), light = Visuals::light();
  EXPECT_TRUE(dark.dark_mode);
  EXPECT_FALSE(light.dark_mode);
  EXPECT_EQ(dark.popup_shadow, (Shadow{{0.f, 4.f}, 14.f, 0.f, Color32::black_alpha(120)}));
  EXPECT_EQ(dark.window_shadow, (Shadow{{0.f, 8.f}, 28.f, 0.f, Color32::black_alpha(140)}));
  EXPECT_EQ(light.popup_shadow.color.a, 60);
  EXPECT_EQ(light.window_shadow.color.a, 70);
  // Compares red alone, which orders the two fills without fixing either colour.
  EXPECT_LT(dark.window_fill.r, light.window_fill.r);
  // Every state has strokes of one point; the state follows the interaction.
  for (const WidgetVisuals* w : {&dark.widgets.noninteractive, &dark.widgets.inactive, &dark.widgets.hovered,
                                 &dark.widgets.active, &dark.widgets.open}) {
    EXPECT_EQ(w->bg_stroke.width, 1.f);
    EXPECT_EQ(w->fg_stroke.width, 1.f);
  }
  // widget() returns a reference into the widgets table, so comparing addresses tells which entry
  // was chosen even where two entries hold equal values. The five calls fix the precedence: a
  // false first argument beats everything, then the third argument wins over the second, the
  // second over the fourth, and with none of them set the result is inactive.
  EXPECT_EQ(&dark.widget(false, true, true, true), &dark.widgets.noninteractive);
  EXPECT_EQ(&dark.widget(true, true, true, false), &dark.widgets.active);
  EXPECT_EQ(&dark.widget(true, true, false, true), &dark.widgets.hovered);
  EXPECT_EQ(&dark.widget(true, false, false, true), &dark.widgets.open);
  EXPECT_EQ(&dark.widget(true, false, false, false), &dark.widgets.inactive);
}

}  // namespace style_test
}  // namespace vrell::tk
