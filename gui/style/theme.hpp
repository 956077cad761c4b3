#pragma once
// The GUI's look: the 22-colour palette built from the brightness and accent
// preferences, kept in the toolkit context for everything that draws, and
// the toolkit style (text sizes, spacing, widget visuals, shadows) built from
// it.
//
// Slots with names: 1 surface, 2 widget_fill, 3 hover_fill, 6 text,
// 7 text_muted, 8 text_strong, 9 accent, 10 accent_strong, 13 border,
// 15 track, 16 selection_fill, 17 error, 18 warning. Slots 9, 10 and 21 are
// the accent's colours A, B and C (A and B depend on the dark flag, C does
// not); slots 4, 11 and 16 mix the surface towards A by 0.24 (0.2 on light
// palettes), 0.4 and 0.3 (0.24 on light palettes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "gui/state/ui_state.hpp"
#include "vrell-libs/toolkit/paint/color.hpp"
#include "vrell-libs/toolkit/style/style.hpp"

namespace vrell::tk {
class Context;
}

namespace olv::gui {

inline constexpr std::size_t kThemeSlots = 22;

// Named slots of ThemeColors::colors.
namespace slot {
inline constexpr std::size_t background = 0;
inline constexpr std::size_t surface = 1;
inline constexpr std::size_t widget_fill = 2;
inline constexpr std::size_t hover_fill = 3;
inline constexpr std::size_t accent_weak = 4;
inline constexpr std::size_t raised_fill = 5;
inline constexpr std::size_t text = 6;
inline constexpr std::size_t text_muted = 7;
inline constexpr std::size_t text_strong = 8;
inline constexpr std::size_t accent = 9;
inline constexpr std::size_t accent_strong = 10;
inline constexpr std::size_t accent_mid = 11;
inline constexpr std::size_t extreme_fill = 12;
inline constexpr std::size_t border = 13;
inline constexpr std::size_t faint_fill = 14;
inline constexpr std::size_t track = 15;
inline constexpr std::size_t selection_fill = 16;
inline constexpr std::size_t error = 17;
inline constexpr std::size_t warning = 18;
inline constexpr std::size_t neutral_dark = 19;
inline constexpr std::size_t neutral_light = 20;
inline constexpr std::size_t accent_bright = 21;
}  // namespace slot

struct ThemeColors {
  // Opaque colours (alpha 255).
  std::array<vrell::tk::Color32, kThemeSlots> colors{};
  std::uint8_t corner_radius = 5;
  // True for dark and mediumDark.
  bool dark = true;
  bool operator==(const ThemeColors&) const = default;
};

// The brightness column before the accent step (slots 4, 9, 10, 11, 16 and
// 21 are left black).
ThemeColors brightness_palette(Brightness brightness);
// Fills the accent slots of a palette.
ThemeColors accent_palette(ThemeColors palette, Accent accent);
// Both steps.
ThemeColors build_theme_colors(Brightness brightness, Accent accent);

// Stores the palette in the context's memory (what theme_colors reads) and
// installs the style built from it.
void apply_theme(vrell::tk::Context& ctx, Brightness brightness, Accent accent);
// The pair of preferences a theme was applied for.
struct AppliedTheme {
  Brightness brightness = Brightness::MediumDark;
  Accent accent = Accent::Cyan;
  bool operator==(const AppliedTheme&) const = default;
};
// The frame update's theme step: applies the theme of `prefs` unless that
// pair is the one applied last (none before the first frame, so the first
// frame always applies it); whether it applied.
bool update_theme(vrell::tk::Context& ctx, std::optional<AppliedTheme>& applied, const Prefs& prefs);

// The palette stored by apply_theme, or mediumDark with cyan when none is.
ThemeColors theme_colors(vrell::tk::Context& ctx);

// Fills `style` from the palette: the five text styles (Small 10, Body 12,
// Button 12, Heading 14 proportional, Monospace 11.5) replacing the whole
// map, the fixed spacing, the dark or light base visuals overwritten from
// the palette, and the two shadows.
void build_gui_style(vrell::tk::Style& style, const ThemeColors& palette);
// The same on the context's style.
void apply_theme_style(vrell::tk::Context& ctx, const ThemeColors& palette);

}  // namespace olv::gui
