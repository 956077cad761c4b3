#pragma once
// The colour swatch of the property panels: a document colour (linear RGB)
// shown as a filled rounded rectangle in sRGB, with the toolkit's sRGB
// colour picker in a popup under it.
#include <string_view>

#include "vrell-libs/toolkit/widgets/color_picker.hpp"

namespace olv::gui {

// `width` by 18 points, outlined in the theme's `border`; `label` names it
// for accessibility and keys its popup but is not drawn. A primary click
// opens or closes the picker; when the picker changes the colour, the
// bytes are decoded back to linear into `color` and the result is true.
bool color_swatch(vrell::tk::Ui& ui, std::string_view label, vrell::tk::LinearRgb& color, float width);

}  // namespace olv::gui
