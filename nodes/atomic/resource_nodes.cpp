/*
 * Turns a resource name into a node-sized image for two cooks. The bitmap cook builds a
 * colour-tagged key, asks the context's loader for it, resamples the result and converts it to the
 * node's colour mode. The SVG cook asks by the plain name and blends the drawing over its input or
 * a uniform fill. A context without a loader is handled like a loader that finds nothing. In both
 * cooks a name that yields no image is an error, while an empty name still gives a picture.
 */
#include "nodes/atomic/resource_nodes.hpp"

#include "core/numeric.hpp"
#include "nodes/atomic/cooks.hpp"

namespace olv {
namespace {

constexpr char kTag = '\x01';

std::string_view text_parameter(const CookContext& context, std::string_view id) {
  const Value* v = context.parameter(id);
  const std::string* text = v != nullptr ? v->as_text() : nullptr;
  return text != nullptr ? std::string_view(*text) : std::string_view();
}

}  // namespace

// A name that itself begins with the tag byte gets an explicit 'S' tag, so its own first bytes
// can't be mistaken for a tag. In colour space 0, "wood" stays "wood", while a name starting with
// 0x01 'L' becomes 0x01 'S' 0x01 'L' and so on.
std::string bitmap_resource_key(std::string_view name, std::int32_t colour_space) {
  std::string key;
  if (colour_space == 1) {
    key.reserve(name.size() + 2);
    key += kTag;
    key += 'L';
  } else if (!name.empty() && name.front() == kTag) {
    key.reserve(name.size() + 2);
    key += kTag;
    key += 'S';
  }
  key += name;
  return key;
}

Image placeholder_checkerboard(std::uint32_t width, std::uint32_t height) {
  // At least 1 in the divisor, so a zero side doesn't divide by zero.
  const float inv_w = 1.0f / static_cast<float>(std::max<std::uint32_t>(width, 1));
  const float inv_h = 1.0f / static_cast<float>(std::max<std::uint32_t>(height, 1));
  return Image::from_pixel_fn(width, height, true, [&](std::uint32_t x, std::uint32_t y) -> Rgba {
    // The pixel centre picks the square: at width 16, x = 2 gives 2.5 / 16 · 8 = 1.25, column 1,
    // which is dark in row 0.
    const auto i = saturating_cast<std::int64_t>((static_cast<float>(x) + 0.5f) * inv_w * 8.0f);
    const auto j = saturating_cast<std::int64_t>(inv_h * (static_cast<float>(y) + 0.5f) * 8.0f);
    const float v = (i + j) % 2 == 0 ? 0.8f : 0.2f;
    return {v, v, v, 1.0f};
  });
}

Image composite_over(const std::optional<Image>& drawing, const Image& background,
                     std::uint32_t width, std::uint32_t height, bool color_output) {
  auto pixel = [&](std::uint32_t x, std::uint32_t y) -> Rgba {
    const Rgba f = drawing ? drawing->texel(x, y, false) : Rgba{0.0f, 0.0f, 0.0f, 0.0f};
    const Rgba b = background.texel(x, y, false);
    const float a = fclamp_num(f[3], 0.0f, 1.0f);
    // The background shows only through what the drawing leaves open. With both alphas 0.5, a =
    // 0.5, u = 0.25 and v = 0.75, so the drawing supplies two thirds of the colour.
    const float u = (1.0f - a) * fclamp_num(b[3], 0.0f, 1.0f);
    const float v = a + u;
    // Also keeps the divisions below from dividing by zero.
    if (v <= 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {(f[0] * a + b[0] * u) / v, (f[1] * a + b[1] * u) / v, (f[2] * a + b[2] * u) / v, v};
  };
  if (color_output) return Image::from_pixel_fn(width, height, true, pixel);
  // Grey comes from the unpremultiplied colour, so partial alpha doesn't darken it.
  return Image::from_pixel_fn(width, height, false, [&](std::uint32_t x, std::uint32_t y) -> Rgba {
    const Rgba p = pixel(x, y);
    return {luma(p), 0.0f, 0.0f, 0.0f};
  });
}

CookResult cook_bitmap(const CookContext& context) {
  const std::string_view name = text_parameter(context, "resource");
  const std::string key = bitmap_resource_key(name, context.int_("colour_space"));
  std::optional<Image> loaded;
  // The loader is asked even when the name is empty; the checkerboard is used only if it returns
  // nothing.
  if (context.resource_loader) loaded = context.resource_loader(key);
  Image image;
  if (loaded) {
    image = resample_image(*loaded, context.width, context.height, context.tiling);
  } else if (name.empty()) {
    image = placeholder_checkerboard(context.width, context.height);
  } else {
    return std::unexpected("no bitmap resource `" + std::string(name) + "`");
  }
  return single_output(context.flag("color_mode") ? image.to_color() : image.to_grayscale());
}

CookResult cook_svg(const CookContext& context) {
  const std::string_view name = text_parameter(context, "resource");
  // Stays empty for an empty name, which leaves the background alone in the result.
  std::optional<Image> drawing;
  if (!name.empty()) {
    std::optional<Image> loaded;
    if (context.resource_loader) loaded = context.resource_loader(name);
    if (!loaded)
      return std::unexpected("SVG resource `" + std::string(name) + "` could not be decoded");
    // The document is rendered at its own size; only the background tiles.
    drawing = resample_image(*loaded, context.width, context.height, false);
  }
  Image background;
  // A connected input takes precedence over the background parameter; with neither, the fill is
  // transparent black.
  if (std::optional<Image> in = context.input(0)) {
    background = *std::move(in);
  } else {
    Rgba fill{0.0f, 0.0f, 0.0f, 0.0f};
    if (const std::optional<Float4> c = context.float4("background"))
      fill = {(*c)[0], (*c)[1], (*c)[2], (*c)[3]};
    background = new_filled_image(context.width, context.height, true, fill);
  }
  return single_output(composite_over(drawing, background, context.width, context.height,
                                      context.flag("color_mode")));
}

}  // namespace olv
