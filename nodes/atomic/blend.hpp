#pragma once
// The blend node's pixel maths: a foreground composed over a background
// channel by channel with one of sixteen modes, weighted by opacity, an
// optional mask and optionally the foreground's alpha.
#include <cstdint>
#include <optional>

#include "image/image.hpp"

namespace olv {

struct BlendParams {
  // 0 "Copy" .. 15 "Hard light"; any other number blends like "Copy" on the
  // colour channels and keeps the background's alpha.
  std::int32_t mode = 0;
  float opacity = 1.0f;  // not clamped
  bool use_alpha = true;  // weight by the foreground's alpha (colour foreground only)
};

// Blends at width × height (sides clamped to 1..8192). Present inputs are
// resampled to that size with `tiling` as the wrap flag, the mask is reduced
// to grey; a missing foreground is transparent black and a missing
// background opaque black, each colour when the other input is present and
// colour. The result is colour when either present input is colour.
// Throws std::bad_alloc when a buffer cannot be allocated.
Image blend_images(const std::optional<Image>& foreground, const std::optional<Image>& background,
                   const std::optional<Image>& mask, const BlendParams& params,
                   std::uint32_t width, std::uint32_t height, bool tiling);

}  // namespace olv
