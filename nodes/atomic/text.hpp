#pragma once
// Drawing of the text node: white capsule strokes composited over a
// background.
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "image/image.hpp"
#include "nodes/atomic/text_layout.hpp"

namespace olv {

// The error of a text node that names an external font.
inline constexpr std::string_view kExternalFontError =
    "external fonts are not supported yet; clear Font reference to use the built-in stroke font";

// Draws `text` at width × height over `background` (resampled to that size,
// wrapping with tiling) or, when there is none, over a uniform colour. The
// result is RGBA with `color_output`, else its grey (luma) values. Fails when
// the strokes need more grid entries than the raster allows, and with
// "cancelled" once `cancel` is raised (read after each row).
std::expected<Image, std::string> render_text(std::string_view text, const TextLayoutParams& layout,
                                              std::uint32_t width, std::uint32_t height,
                                              bool tiling, const std::optional<Image>& background,
                                              const Rgba& background_color, bool color_output,
                                              const std::atomic<bool>* cancel = nullptr);

}  // namespace olv
