#pragma once
// The style object: named text styles, spacing, and the visuals (colours,
// strokes, radii and shadows per widget state), starting from the toolkit's
// dark or light visuals. Widgets read it each frame from the context.
#include <map>
#include <optional>
#include <string>

#include "vrell-libs/toolkit/core/geometry.hpp"
#include "vrell-libs/toolkit/paint/color.hpp"
#include "vrell-libs/toolkit/paint/shapes.hpp"
#include "vrell-libs/toolkit/paint/text.hpp"

namespace vrell::tk {

// A named text style: one of the built-in names or a custom one.
struct TextStyle {
  enum class Kind : std::uint8_t { Small, Body, Button, Heading, Monospace, Strong, Name };
  Kind kind = Kind::Body;
  std::string name;  // for Kind::Name

  static TextStyle small() { return {Kind::Small, {}}; }
  static TextStyle body() { return {Kind::Body, {}}; }
  static TextStyle button() { return {Kind::Button, {}}; }
  static TextStyle heading() { return {Kind::Heading, {}}; }
  static TextStyle monospace() { return {Kind::Monospace, {}}; }
  // Body text in the bold face.
  static TextStyle strong() { return {Kind::Strong, {}}; }
  static TextStyle named(std::string n) { return {Kind::Name, std::move(n)}; }
  auto operator<=>(const TextStyle&) const = default;
};

struct Margin {
  float left = 0.f, right = 0.f, top = 0.f, bottom = 0.f;
  static constexpr Margin same(float m) { return {m, m, m, m}; }
  constexpr Vec2 sum() const { return {left + right, top + bottom}; }
  constexpr bool operator==(const Margin&) const = default;
};

struct Spacing {
  // Gap between neighbouring widgets.
  Vec2 item_spacing{6.f, 5.f};
  // Room between a button's frame and its content.
  Vec2 button_padding{6.f, 2.f};
  // Minimum size of an interactive widget (the height of a row of them).
  Vec2 interact_size{24.f, 24.f};
  // Default width of sliders and of the track of a drag value.
  float slider_width = 120.f;
  // Inner margins of windows and of menus and popups.
  Margin window_margin = Margin::same(8.f);
  Margin menu_margin = Margin::same(6.f);
  float indent = 18.f;
  float scroll_bar_width = 8.f;
  float icon_width = 14.f;
  float icon_spacing = 4.f;
  bool operator==(const Spacing&) const = default;
};

// How a widget looks in one interaction state.
struct WidgetVisuals {
  Color32 bg_fill;
  // Fill of widgets that draw a lighter frame (buttons, combo boxes).
  Color32 weak_bg_fill;
  Stroke bg_stroke;
  CornerRadius corner_radius;
  // Text and icon colour.
  Stroke fg_stroke;
  // Grow the widget's frame by this much in this state.
  float expansion = 0.f;
  bool operator==(const WidgetVisuals&) const = default;
};

struct WidgetStates {
  WidgetVisuals noninteractive;
  WidgetVisuals inactive;
  WidgetVisuals hovered;
  WidgetVisuals active;
  WidgetVisuals open;
  bool operator==(const WidgetStates&) const = default;
};

struct Selection {
  Color32 bg_fill;
  Stroke stroke;
  bool operator==(const Selection&) const = default;
};

struct Visuals {
  bool dark_mode = true;
  WidgetStates widgets;
  Selection selection;
  Color32 hyperlink_color;
  Color32 faint_bg_color;
  Color32 extreme_bg_color;
  Color32 code_bg_color;
  Color32 warn_fg_color;
  Color32 error_fg_color;
  Color32 window_fill;
  Stroke window_stroke;
  CornerRadius window_corner_radius = CornerRadius::same(10.f);
  CornerRadius menu_corner_radius = CornerRadius::same(8.f);
  Color32 panel_fill;
  // Text colour for every widget when set (else each state's foreground),
  // and the colour of weak text when set (else the text colour with its
  // four channels scaled by `weak_text_factor`).
  std::optional<Color32> override_text_color;
  std::optional<Color32> weak_text_color;
  float weak_text_factor = 0.6f;
  // The larger shadow (windows) and the smaller one (popups and menus).
  Shadow window_shadow;
  Shadow popup_shadow;
  // Backdrop painted behind a modal window.
  Color32 modal_backdrop;
  Stroke text_cursor;
  // Seconds an expanding or fading animation takes.
  float animation_time = 0.08f;

  static Visuals dark();
  static Visuals light();
  // The visuals of a widget in its state.
  const WidgetVisuals& widget(bool enabled, bool hovered, bool active, bool open) const;
  bool operator==(const Visuals&) const = default;
};

struct Style {
  // Replaced as a whole by applications that bring their own table.
  std::map<TextStyle, FontId> text_styles = default_text_styles();
  Spacing spacing;
  Visuals visuals = Visuals::dark();

  static std::map<TextStyle, FontId> default_text_styles();
  // The font of a text style; the body font when the name is unknown.
  FontId font(const TextStyle& ts) const;
};

}  // namespace vrell::tk
