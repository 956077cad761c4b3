#pragma once
// The preview sizes offered while editing, in this order: 256, 512, 1024,
// 2048, 4096 pixels ("{n} px") and 0, full size (translated "Full size").
#include <array>
#include <cstdint>
#include <string>

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

inline constexpr std::array<std::uint32_t, 6> kPreviewSizeChoices{256, 512, 1024, 2048, 4096, 0};

// "{n} px", or the translated "Full size" for 0 (any n, listed or not).
std::string preview_size_text(std::uint32_t size);

// The six entries as selectable values bound to `size`; true when a click
// changed it (a click on the selected entry changes nothing).
bool preview_size_choices(vrell::tk::Ui& ui, std::uint32_t& size);

}  // namespace olv::gui
