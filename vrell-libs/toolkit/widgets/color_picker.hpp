#pragma once
// Colour picking: conversions between linear light and 8-bit sRGB, the
// colour picker for an opaque sRGB colour (a saturation/value square and a
// hue bar), and the colour swatch that opens it in a popup.
#include <array>
#include <cstdint>
#include <string_view>

#include "vrell-libs/toolkit/paint/color.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

using Srgb8 = std::array<std::uint8_t, 3>;
using LinearRgb = std::array<float, 3>;

// A linear channel becomes an sRGB byte with linear_to_srgb_byte
// (paint/color.hpp).
// An sRGB byte as a linear channel: s / 12.92 up to s = 0.04045, else
// ((s + 0.055) / 1.055)^2.4, with s = b / 255.
float decode_srgb_byte(std::uint8_t b);
Srgb8 linear_to_srgb(const LinearRgb& c);
LinearRgb srgb_to_linear(const Srgb8& c);

// Hue, saturation and value (each 0..1) of an sRGB colour, and back.
struct Hsv {
  float h = 0.f, s = 0.f, v = 0.f;
};
Hsv srgb_to_hsv(const Srgb8& c);
Srgb8 hsv_to_srgb(const Hsv& hsv);

// The picker for an opaque sRGB colour, editing `rgb` in place. The hue is
// remembered under the picker's id while the colour is grey (where the
// colour alone does not keep it). Returns changed when the bytes changed.
Response color_picker_srgb(Ui& ui, Srgb8& rgb, Id id);

inline constexpr float kSwatchHeight = 18.f;
inline constexpr float kSwatchCornerRadius = 4.f;

// A swatch showing a linear colour (as sRGB bytes, opaque) `width` by 18
// points, named `label` for accessibility (the label is not drawn; it also
// keys the popup). A click toggles the picker popup below it; when the
// picker changes the colour, the bytes are decoded back to linear into
// `color` and the response reports changed.
Response color_swatch(Ui& ui, std::string_view label, LinearRgb& color, float width,
                  std::optional<Color32> border = std::nullopt);

}  // namespace vrell::tk
