#pragma once
// Image-based lighting of the preview renderer. Every environment is made
// procedurally from a named preset as an equirectangular radiance map (Y up,
// row 0 at the zenith, column 0 at azimuth 0 along +X, +90° along +Z), then
// reduced to prefiltered specular levels (looked up by roughness) and nine
// spherical-harmonic coefficients per channel (diffuse light).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geom/vec.hpp"

namespace olv {

// The 32 bits of `v` in reverse order (the radical inverse base 2 used for
// low-discrepancy sample sequences).
inline std::uint32_t reverse_bits(std::uint32_t v) noexcept {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

// An equirectangular map of linear RGB radiance, not clamped.
struct EnvironmentMap {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::vector<float> pixels;  // width × height RGB triples, rows top first

  const float* texel(std::uint32_t column, std::uint32_t row) const noexcept {
    return pixels.data() + 3 * (std::size_t{row} * width + column);
  }
};

// Built once per environment change and shared read-only by render jobs.
struct EnvironmentLighting {
  std::string id;  // the id that was asked for, unchanged
  std::vector<EnvironmentMap> specular_levels;  // level k for roughness k / (count − 1)
  std::array<Vec3, 9> irradiance{};             // RGB per coefficient, divided by π
};

// The preset of an id: "night", "sunset", "overcast", "contrast" and
// "warehouse" (exact, lower case); anything else is Studio Soft.
std::shared_ptr<const EnvironmentLighting> build_environment_lighting(std::string_view id);

// The lighting of one of the named ids (and "studio"), built once per
// process and shared: the 3D view, the template previews and the recovery
// previews all ask for it as a window opens. A caller that asks while
// another builds it waits for that build. Any other id is built afresh,
// as build_environment_lighting does.
std::shared_ptr<const EnvironmentLighting> shared_environment_lighting(std::string_view id);

// The map of a preset (by display name; an unknown name is "Studio Soft")
// at a width clamped to 16..4096, height width / 2.
EnvironmentMap generate_environment_map(std::string_view preset, std::uint32_t width);

// Half size in both directions (at least 1), the mean of 2 × 2 pixels with
// columns wrapping and rows clamped.
EnvironmentMap downsample_environment_map(const EnvironmentMap& map);

// 1..8 levels: level 0 an exact copy, the others GGX-prefiltered for
// roughness k / (count − 1) at halving sizes.
std::vector<EnvironmentMap> prefilter_specular(const EnvironmentMap& map, std::uint32_t level_count);

std::array<Vec3, 9> compute_irradiance(const EnvironmentMap& map);

// Bilinear lookup in a unit direction; the seam wraps, the poles clamp.
Vec3 sample_environment(const EnvironmentMap& map, Vec3 direction) noexcept;
// Blend of the two levels that bracket the roughness; black without levels.
Vec3 sample_specular(const std::vector<EnvironmentMap>& levels, Vec3 direction, float roughness) noexcept;
// Diffuse irradiance / π at a unit normal, never negative.
Vec3 evaluate_irradiance(const EnvironmentLighting& lighting, Vec3 normal) noexcept;

}  // namespace olv
