// The colour convention: cooked images hold linear values, and only the
// exports and the 3D preview encode them to sRGB, at the very end. The
// library's materials author their base colours as linear albedos on the
// strength of it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/export_settings.hpp"
#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/codecs/export_image.hpp"
#include "geom/primitives.hpp"
#include "image/image.hpp"
#include "render/preview_render.hpp"

namespace olv {
namespace colour_convention_test {

// The linear value whose preview shows `byte`: the sRGB encoding undone,
// then the filmic curve t = c (2.51 c + 0.03) / (c (2.43 c + 0.59) + 0.14),
// a quadratic in c.
double preview_byte_to_linear(std::uint8_t byte) {
  const double s = byte / 255.0;
  const double t = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  const double a = 2.43 * t - 2.51, b = 0.59 * t - 0.03, c = 0.14 * t;
  return (-b - std::sqrt(b * b - 4 * a * c)) / (2 * a);
}

TEST(ColourConvention, LinearAlbedoRendersAndExportsAsSrgb) {
  const float albedo[3] = {0.2f, 0.05f, 0.6f};
  const Image base = new_filled_image(4, 4, true, {albedo[0], albedo[1], albedo[2], 1.0f});

  // An 8-bit export of a base colour holds the sRGB bytes of the linear values.
  const ColorSpace space = export_color_space(OutputExportSettings{}, "basecolor", "baseColor");
  EXPECT_EQ(space, ColorSpace::srgb);
  auto png = encode_export_image(base, "png", ExportSampleBits::Eight, space == ColorSpace::srgb);
  ASSERT_TRUE(png.has_value()) << png.error();
  auto decoded = codecs::decode_png(*png, [](std::uint64_t, std::uint64_t) { return std::expected<void, std::string>(); });
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  ASSERT_GE(decoded->channels, 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(decoded->u8[k], quantize_byte(linear_to_srgb(albedo[k]))) << "channel " << k;
    EXPECT_NE(decoded->u8[k], quantize_byte(albedo[k])) << "channel " << k << " is stored linear";
  }

  // The preview of a diffuse plane in a light of radiance 1 from everywhere
  // (no specular levels, so no reflection), its tone curve undone, shows
  // the albedo itself.
  EnvironmentLighting white;
  white.irradiance[0] = Vec3{1, 1, 1} / 0.282095f;
  PreviewMaterialMaps maps;
  maps.base_color = base;
  maps.roughness = new_filled_image(4, 4, false, {1, 1, 1, 1});
  PreviewRenderSettings s;
  s.pitch = 89;
  const PreviewMesh plane = prepare_preview_mesh(build_plane(1, 2.0f));
  const std::vector<std::uint8_t> px = render_preview_image_or_blank(plane, maps, white, s, 1, 1);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(preview_byte_to_linear(px[k]), albedo[k], albedo[k] * 0.03) << "channel " << k;
}

}  // namespace colour_convention_test
}  // namespace olv
