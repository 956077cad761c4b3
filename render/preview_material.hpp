#pragma once
// What a preview render is given besides mesh and lighting: the material's
// maps and the view settings, plus the texture samplers that read the maps.
#include <cmath>
#include <cstdint>
#include <optional>

#include "geom/vec.hpp"
#include "image/image.hpp"

namespace olv {

// An absent map takes its default: base colour 0.5 grey, roughness 0.5,
// metallic 0, occlusion 1, the mesh normal, no emission, and the opacity
// of a four-channel base colour map (else 1). `height` only feeds the
// relief mesh.
struct PreviewMaterialMaps {
  std::optional<Image> base_color;
  std::optional<Image> normal;
  std::optional<Image> roughness;
  std::optional<Image> metallic;
  std::optional<Image> height;
  std::optional<Image> ambient_occlusion;
  std::optional<Image> emissive;
  std::optional<Image> opacity;
};

struct PreviewRenderSettings {
  float yaw = 0;       // degrees about the vertical axis
  float pitch = 0;     // degrees, clamped to −89..89
  float distance = 3;  // mesh radii, clamped to 1.05..50
  Vec3 target;         // orbit centre offset from the mesh centre, in mesh radii
  float tiling = 1;    // texture coordinate factor
  float exposure = 0;  // stops
  float env_rotation = 0;  // degrees
  std::uint32_t samples_per_axis = 1;  // 0 is 1, above 4 is 4
  std::uint32_t ao_samples = 0;        // 0 turns ambient occlusion off
  float key_light = 0;                 // 0 or less turns the key light off
  bool normal_y_flip = false;
  bool show_environment = false;
  bool transparency = false;
  bool alpha_view = false;
};

// Bilinear read wrapping in both directions; pixel c sits at u = (c + 0.5) / W.
// A grey pixel g reads (g, g, g, 1); a non-finite position reads (0, 0, 0, 1).
inline Rgba sample_image_wrapped(const Image& image, float u, float v) noexcept {
  return image.sample_bilinear(u, v, true);
}

// The map's grey value (luma of a colour map), or `fallback` without a map.
inline float sample_scalar_map(const std::optional<Image>& map, float fallback, float u, float v) noexcept {
  if (!map) return fallback;
  const Rgba c = sample_image_wrapped(*map, u, v);
  return map->color() ? luma(c) : c[0];
}

// Opacity in 0..1: the opacity map, else the alpha of a four-channel base
// colour map, else 1; a non-finite value is 1.
inline float sample_opacity(const PreviewMaterialMaps& maps, float u, float v) noexcept {
  float o = 1.0f;
  if (maps.opacity)
    o = sample_scalar_map(maps.opacity, 1.0f, u, v);
  else if (maps.base_color && maps.base_color->color())
    o = sample_image_wrapped(*maps.base_color, u, v)[3];
  if (!std::isfinite(o)) return 1.0f;
  return o < 0.0f ? 0.0f : (o > 1.0f ? 1.0f : o);
}

}  // namespace olv
