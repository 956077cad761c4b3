/*
 * Draws text as white strokes and blends them over a background. The cook gathers the node's
 * parameters into a layout and passes it on; the renderer then splits the text, lays it out as
 * segments, builds a raster from them and asks that raster for the coverage of each pixel.
 * Failures travel back as error strings, from the font check, the raster build or the row loop.
 */
#include "nodes/atomic/text.hpp"

#include <algorithm>
#include <string>

#include "core/numeric.hpp"
#include "core/parallel.hpp"
#include "nodes/atomic/cooks.hpp"
#include "nodes/raster/capsule_raster.hpp"

namespace olv {

std::expected<Image, std::string> render_text(std::string_view text, const TextLayoutParams& layout,
                                              std::uint32_t width, std::uint32_t height,
                                              bool tiling, const std::optional<Image>& background,
                                              const Rgba& background_color, bool color_output,
                                              const std::atomic<bool>* cancel) {
  // Layout, stroke radius, raster, background and output buffer must all agree on one size, so the
  // sides are clamped before anything else and only w and h are used from here on.
  const std::uint32_t w = clamp_image_side(width);
  const std::uint32_t h = clamp_image_side(height);
  std::expected<CapsuleRaster, std::string> built =
      CapsuleRaster::build(layout_text(split_text_lines(text), layout, w, h), w, h,
                           text_stroke_radius(layout.fontsize, h), tiling);
  // Leaving here avoids resampling the background for a raster that could not be built.
  if (!built) return std::unexpected(std::move(built.error()));
  const CapsuleRaster& raster = *built;
  const Image back = background ? resample_image(*background, w, h, tiling)
                                : new_filled_image(w, h, true, background_color);

  // White strokes over the background, unpremultiplied.
  auto pixel = [&](std::uint32_t x, std::uint32_t y) -> Rgba {
    // Coverage acts as the alpha of a white stroke, so its colour term is just s. Over opaque
    // black, s = 0.5 gives grey 0.5 with alpha 1; over a transparent background it gives white
    // with alpha 0.5.
    const float s = raster.coverage(x, y);
    const Rgba b = back.texel(x, y, false);
    const float a = fclamp_num(b[3], 0.0f, 1.0f);
    const float u = (1.0f - s) * a;
    const float v = s + u;
    // Without stroke or background there is no colour to recover, and v would be a zero divisor.
    if (v <= 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {(s + b[0] * u) / v, (s + b[1] * u) / v, (s + b[2] * u) / v, v};
  };
  // Rows in parallel; the cancel flag is read after each row. The grey
  // result is the luma of the RGBA result, computed per pixel.
  ImageBuffer out(w, h, color_output);
  // Each index writes only its own row and otherwise reads shared data, so the rows need no lock.
  // The row body itself never reports an error.
  std::optional<std::string> err = par::try_for_each_index(
      h,
      [&](std::size_t yi) -> std::optional<std::string> {
        const auto y = static_cast<std::uint32_t>(yi);
        float* row = out.row(y);
        for (std::uint32_t x = 0; x < w; ++x) {
          const Rgba p = pixel(x, y);
          if (color_output) {
            std::copy(p.begin(), p.end(), row + 4 * std::size_t{x});
          } else {
            row[x] = luma(p);
          }
        }
        return std::nullopt;
      },
      cancel);
  if (err) return std::unexpected(std::move(*err));
  return std::move(out).publish();
}

CookResult cook_text(const CookContext& context) {
  const Value* font = context.parameter("fontdata");
  // A missing, non-text or empty font reference passes; any other text is refused before layout
  // starts.
  if (font != nullptr && font->as_text() != nullptr && !font->as_text()->empty())
    return std::unexpected(std::string(kExternalFontError));

  const Value* text_value = context.parameter("text");
  // Missing text is drawn as an empty string, which has no strokes and so shows only the
  // background.
  const std::string* text = text_value != nullptr ? text_value->as_text() : nullptr;

  TextLayoutParams layout;
  layout.fontsize = context.float_("fontsize");
  if (const std::optional<Float4> p = context.float4("position")) {
    layout.position_x = (*p)[0];
    layout.position_y = (*p)[1];
  }
  // Without a matrix all four entries are zero, which places every stroke point on the anchor.
  if (const std::optional<Float4> m = context.float4("matrix"))
    layout.matrix = {(*m)[0], (*m)[1], (*m)[2], (*m)[3]};
  else
    layout.matrix = {0.0f, 0.0f, 0.0f, 0.0f};
  layout.alignment = context.int_("alignment");

  Rgba back_color{0.0f, 0.0f, 0.0f, 0.0f};
  if (const std::optional<Float4> b = context.float4("background"))
    back_color = {(*b)[0], (*b)[1], (*b)[2], (*b)[3]};

  // The list may be empty, or its first entry may hold no image; both lead to the uniform
  // background colour.
  const std::optional<Image> background =
      context.inputs.empty() ? std::nullopt : context.inputs[0];
  std::expected<Image, std::string> image =
      render_text(text != nullptr ? std::string_view(*text) : std::string_view(), layout,
                  context.width, context.height, context.tiling, background, back_color,
                  context.flag("color_mode"), context.cancel);
  if (!image) return std::unexpected(std::move(image.error()));
  return single_output(std::move(*image));
}

}  // namespace olv
