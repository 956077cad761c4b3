/*
 * Turns each premultiplied byte pixel into a linear one: divide the colours by alpha, then look
 * them up in the sRGB table, which expects plain encoded bytes.
 */
#include "formats/codecs/svg_raster.hpp"

#include "formats/codecs/srgb_decode.hpp"

namespace olv {

namespace {

// For c = 64 and a = 200, 64 / (200 / 255) + 0.5 = 82.1, giving 82. A colour above its alpha is
// capped at 255.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) noexcept {
  const double alpha = a / 255.0;
  const double v = c / alpha + 0.5;  // c = a = 0 gives NaN, which becomes 0
  if (!(v >= 0.0)) return 0;
  return v >= 255.0 ? 255 : static_cast<std::uint8_t>(v);
}

}  // namespace

Image svg_raster_to_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  const float* decode = codecs::srgb8_table();
  const std::size_t pixels = rgba.size() / 4;
  return Image::from_pixel_fn(width, height, true, [&](std::uint32_t x, std::uint32_t y) -> Rgba {
    std::uint32_t index = 0;
    // A wrapped index could land on a wrong pixel, so overflow counts as outside the raster.
    if (__builtin_mul_overflow(y, width, &index) || __builtin_add_overflow(index, x, &index) || index >= pixels)
      return {0.f, 0.f, 0.f, 0.f};
    const std::uint8_t* p = rgba.data() + 4 * std::size_t{index};
    std::uint8_t r = p[0], g = p[1], b = p[2];
    const std::uint8_t a = p[3];
    if (a != 255) {
      r = unpremultiply(r, a);
      g = unpremultiply(g, a);
      b = unpremultiply(b, a);
    }
    return {decode[r], decode[g], decode[b], static_cast<float>(a) / 255.0f};
  });
}

}  // namespace olv
