// The thumbnail sample pictures.
#include "gui/thumbs/samples.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace olv::gui {

namespace {

// The first channel of `g` at (x, y), edges repeated.
float sample_first_channel(const Image& g, std::uint32_t x, std::uint32_t y) {
  // Past the last column or row the last one is read: x = 100 in a picture 72 wide reads column
  // 71.
  const std::uint32_t cx = std::min(x, g.width() - 1);
  const std::uint32_t cy = std::min(y, g.height() - 1);
  return g.data()[(std::size_t{cy} * g.width() + cx) * g.channels()];
}

std::uint32_t sample_side(std::uint32_t side) { return std::clamp<std::uint32_t>(side, 1, 8192); }

}  // namespace

Image wave_sample() {
  constexpr double kTau = 2.0 * std::numbers::pi;
  constexpr double kSide = kSampleSide;
  return Image::from_pixel_fn(kSampleSide, kSampleSide, false, [](std::uint32_t x, std::uint32_t y) {
    // The half pixel samples at pixel centres. Each wave adds at most 0.25 either way, so v needs
    // no clamp.
    const double v = 0.5 + 0.25 * std::sin(kTau * (x + 0.5) / kSide) + 0.25 * std::cos(kTau * (y + 0.5) / kSide);
    return Rgba{static_cast<float>(v), 0.f, 0.f, 0.f};
  });
}

// Only the width follows the source; a source taller than 72 rows shows just its first 72. A grey
// of 0.5 becomes (0.5, 0.5, 0.55).
Image false_colour_sample(const Image& g) {
  return Image::from_pixel_fn(sample_side(g.width()), kSampleSide, true, [&g](std::uint32_t x, std::uint32_t y) {
    const float s = sample_first_channel(g, x, y);
    return Rgba{0.15f + 0.7f * s, 0.35f + 0.3f * s, 0.8f - 0.5f * s, 1.0f};
  });
}

// Here both sides follow the source, so pixels map one to one unless a side is clamped.
Image inverse_sample(const Image& g) {
  return Image::from_pixel_fn(sample_side(g.width()), sample_side(g.height()), false,
                              [&g](std::uint32_t x, std::uint32_t y) {
                                return Rgba{1.0f - sample_first_channel(g, x, y), 0.f, 0.f, 0.f};
                              });
}

}  // namespace olv::gui
