#pragma once
// The option rows of the Export window's MaterialX and OLVMAT tabs, drawn
// into the window's two-column grid and editing `material` of the working
// copy: "Destination" (`archive` on OLVMAT, `folder` on MaterialX),
// "Resolution", "Textures", "Normal orientation", "Displacement scale"
// (0 to 100, 0.01 per point, 3 decimals), "Exposed parameters" and the
// checkbox "Include preview.png". The options are kept and saved; no
// export uses them yet.
//
// "Choose..." queues, on OLVMAT, a save dialog proposing the sanitised
// active graph name with ".olvmat" and the filter "Olvenic material"
// (olvmat); on MaterialX a folder picker.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gui/state/ui_state.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;

// One entry of an export option list: its code and its English label.
template <class E>
struct ExportChoice {
  E value;
  std::string_view label;
};

inline constexpr std::array<ExportChoice<TextureDepth>, 3> TEXTURE_DEPTH_CHOICES{{
    {TextureDepth::Automatic, "Automatic (16 bits for normal and height)"},
    {TextureDepth::Eight, "8 bits"},
    {TextureDepth::Sixteen, "16 bits"},
}};
inline constexpr std::array<ExportChoice<ExposedControls>, 2> EXPOSED_CONTROLS_CHOICES{{
    {ExposedControls::KeepSupported, "Keep supported controls"},
    {ExposedControls::BakeAll, "Bake every control"},
}};
inline constexpr std::array<ExportChoice<NormalOrientation>, 2> NORMAL_ORIENTATION_CHOICES{{
    {NormalOrientation::OpenGl, "OpenGL (Y+)"},
    {NormalOrientation::DirectX, "DirectX (Y-)"},
}};
// Shown as they are in every language.
inline constexpr std::array<ExportChoice<ColorSpace>, 3> COLOR_SPACE_CHOICES{{
    {ColorSpace::Srgb, "sRGB"},
    {ColorSpace::Linear, "Linear"},
    {ColorSpace::Raw, "Raw"},
}};

// The label of `value` in `choices`, empty for a code outside the list.
template <class E, std::size_t N>
constexpr std::string_view export_choice_label(const std::array<ExportChoice<E>, N>& choices, E value) {
  for (const ExportChoice<E>& c : choices)
    if (c.value == value) return c.label;
  return {};
}

// The entries of an open option list: each a selectable label, selected
// while `value` holds its code; clicking another entry stores its code.
// Labels pass through `tr` when `translate` is set. True when `value` changed.
template <class E, std::size_t N>
bool export_choice_entries(vrell::tk::Ui& list, const std::array<ExportChoice<E>, N>& choices, E& value,
                           bool translate);

// The proposed name of the OLVMAT save dialog: the sanitised name of the
// active graph (of an empty text when there is none) and ".olvmat".
std::string olvmat_proposed_name(const OlvenicApp& app);

// The rows; `olvmat` chooses the tab, `value_width` the width of every
// control in the second column.
void material_export_form(OlvenicApp& app, vrell::tk::Ui& grid, bool olvmat, MaterialExportSettings& material,
                          float value_width);

}  // namespace olv::gui
